/*
 * Turns the folders a context reports into the program's own. A reported database folder goes
 * through the folder rule as well and replaces only MainDataPath.
 */
#include "platform/ProgramContext.h"

#include "core/AppFolders.h"

namespace tessaryn {

std::string PathFixFor(const ProgramContext& context) {
    return ApplyFolderRule(context.ReportedApplicationFolder());
}

AppFolders FoldersFor(const ProgramContext& context) {
    AppFolders folders = AppFolders::For(PathFixFor(context));
    if (const std::string databases = context.ReportedDatabaseFolder(); !databases.empty()) {
        folders.MainDataPath = ApplyFolderRule(databases);
    }
    return folders;
}

} // namespace tessaryn
