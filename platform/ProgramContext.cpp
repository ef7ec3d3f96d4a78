#include "platform/ProgramContext.h"

#include "core/AppFolders.h"

namespace tessaryn {

std::string PathFixFor(const ProgramContext& context) {
    return ApplyFolderRule(context.ReportedApplicationFolder());
}

} // namespace tessaryn
