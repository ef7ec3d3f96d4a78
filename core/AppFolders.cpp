/*
 * Turns the folder reported for the executable into a prefix without a trailing separator, then
 * builds the program's own paths from it by plain joining.
 */
#include "core/AppFolders.h"

namespace tessaryn {

std::string ApplyFolderRule(std::string_view reportedFolder, char separator) {
    // Only the length is tested: the 3 characters of "D:\" are cut to 2.
    if (separator == '\\' && reportedFolder.size() == 3) {
        return std::string(reportedFolder.substr(0, 2));
    }
    if (separator == '/' && reportedFolder == "/") {
        return {};
    }
    return std::string(reportedFolder);
}

std::string JoinPath(std::string_view folder, std::string_view name, char separator) {
    std::string path;
    // One allocation covers both parts and the separator, which is added unconditionally.
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path.push_back(separator);
    path.append(name);
    return path;
}

AppFolders AppFolders::For(std::string_view PathFix, char separator) {
    return AppFolders{std::string(PathFix), JoinPath(PathFix, kDatabaseFolderName, separator),
                      JoinPath(PathFix, kHandOffFileName, separator),
                      JoinPath(PathFix, kMarkerFileName, separator)};
}

} // namespace tessaryn
