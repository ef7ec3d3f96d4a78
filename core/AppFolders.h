#pragma once

#include <string>
#include <string_view>

namespace tessaryn {

inline constexpr char kNativeSeparator = '/';

inline constexpr std::string_view kDatabaseFolderName = "Databases";
inline constexpr std::string_view kHandOffFileName = "Cmd.dat";
inline constexpr std::string_view kMarkerFileName = "QUOVA.dat";

// The application folder from the folder the platform reports for the executable, with no
// trailing separator: a drive root such as "D:\" becomes "D:", and the Unix root "/" becomes "",
// so that joining a name to it gives "/Cmd.dat".
[[nodiscard]] std::string ApplyFolderRule(std::string_view reportedFolder,
                                          char separator = kNativeSeparator);

[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name,
                                   char separator = kNativeSeparator);

// The places of the program's own files, given the application folder.
struct AppFolders {
    std::string PathFix;
    std::string MainDataPath;
    std::string HandOffFile;
    std::string MarkerFile;

    static AppFolders For(std::string_view PathFix, char separator = kNativeSeparator);
};

} // namespace tessaryn
