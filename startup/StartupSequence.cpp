/*
 * Writes the command-line text to the hand-off file at start and again on the command-line branch,
 * with StartupState carrying the text and folders between the two.
 */
#include "startup/StartupSequence.h"

#include "core/FileOps.h"
#include "core/StateFiles.h"
#include "platform/ProgramContext.h"

namespace tessaryn {

StartupState RunStartupSequence(const ProgramContext& context) {
    StartupState state{context.CommandLineText(), FoldersFor(context)};
    // Usually the folder exists already; that and every other failure here stays silent.
    (void)CreateFolder(state.folders.MainDataPath);
    (void)WriteScrambledLine(state.folders.HandOffFile, state.commandLineText);
    return state;
}

bool HasCommandLine(const StartupState& state) {
    return !state.commandLineText.empty();
}

bool PrepareCommandLineHandOff(const ProgramContext& context, StartupState& state) {
    // Stored before the write, so the state holds the text just read even when the write fails.
    state.commandLineText = context.CommandLineText();
    return static_cast<bool>(WriteScrambledLine(state.folders.HandOffFile, state.commandLineText));
}

} // namespace tessaryn
