#pragma once

#include "platform/ProgramContext.h"

#include <QString>

#include <string>

namespace tessaryn {

// The application folder for an executable that runs from exeFolder: that folder, except when it
// is the folder the program was installed into, which belongs to the system, or a folder its user
// may not create files in (another prefix, a read-only mount, a bundle); then the user's data
// folder for the program, created when missing.
[[nodiscard]] std::string ApplicationFolderFor(const QString& exeFolder,
                                               const QString& installedBinFolder);

// Where the databases live in the same cases, in which the application folder is the user's
// data folder, hidden from file managers: "Tessaryn" in the user's documents folder (often
// ~/Documents/Tessaryn), created when missing, so the lists sit where the user keeps documents.
// Empty otherwise: a copy that runs from its own writable folder keeps them beside itself.
[[nodiscard]] std::string DatabaseFolderFor(const QString& exeFolder,
                                            const QString& installedBinFolder);

class QtProgramContext final : public ProgramContext {
public:
    // The arguments after the program's name, copied before Qt sees them and joined with single
    // spaces: Qt strips its own options (-style, -reverse ...) from what it is given, so a
    // database named like one of them would otherwise vanish.
    static std::string JoinArguments(int argc, const char* const* argv);

    explicit QtProgramContext(std::string commandLineText);

    [[nodiscard]] std::string CommandLineText() const override { return commandLineText_; }

    // ApplicationFolderFor the executable's folder and the configured install bin folder.
    [[nodiscard]] std::string ReportedApplicationFolder() const override;
    // DatabaseFolderFor the same two folders.
    [[nodiscard]] std::string ReportedDatabaseFolder() const override;

    // $XDG_STATE_HOME/Tessaryn, or ~/.local/state/Tessaryn; never the application folder.
    [[nodiscard]] std::string UserStateFolder() const override;

private:
    std::string commandLineText_;
};

} // namespace tessaryn
