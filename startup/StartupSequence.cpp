#include "startup/StartupSequence.h"

#include "core/AppFolders.h"
#include "core/FileOps.h"
#include "core/StateFiles.h"
#include "platform/ProgramContext.h"

namespace tessaryn {

StartupState RunStartupSequence(const ProgramContext& context) {
    StartupState state;
    state.commandLineText = context.CommandLineText();
    const AppFolders folders = AppFolders::For(PathFixFor(context));
    state.pathFix = folders.pathFix;
    // Usually the folder exists already; that and every other failure here stays silent.
    (void)CreateFolder(folders.mainDataPath);
    state.mainDataPath = folders.mainDataPath;
    state.handOffFile = folders.handOffFile;
    (void)WriteScrambledLine(state.handOffFile, state.commandLineText);
    return state;
}

bool HasCommandLine(const StartupState& state) {
    return !state.commandLineText.empty();
}

bool PrepareCommandLineHandOff(const ProgramContext& context, StartupState& state) {
    state.commandLineText = context.CommandLineText();
    return static_cast<bool>(WriteScrambledLine(state.handOffFile, state.commandLineText));
}

} // namespace tessaryn
