#pragma once

#include "core/AppFolders.h"

#include <string>

namespace tessaryn {

// What the program learns from its process: the command-line text and where it lives.
class ProgramContext {
public:
    virtual ~ProgramContext() = default;

    // Everything after the program's name, as one text of bytes.
    [[nodiscard]] virtual std::string CommandLineText() const = 0;

    // The application folder, bytes, before the folder rule is applied.
    [[nodiscard]] virtual std::string ReportedApplicationFolder() const = 0;

    // The program's folder among the user's state files, where it keeps what must outlive a
    // run but is no database; empty where there is none, and nothing is kept then.
    [[nodiscard]] virtual std::string UserStateFolder() const = 0;

    // Where the databases are kept when that is not the application folder's Databases, bytes;
    // empty when it is.
    [[nodiscard]] virtual std::string ReportedDatabaseFolder() const { return {}; }

protected:
    ProgramContext() = default;
};

// The application folder by the folder rule; both windows ask this one function.
[[nodiscard]] std::string PathFixFor(const ProgramContext& context);

// The places of the program's own files for this context: those of AppFolders::For(PathFix),
// with the database folder the context reports, when it reports one.
[[nodiscard]] AppFolders FoldersFor(const ProgramContext& context);

} // namespace tessaryn
