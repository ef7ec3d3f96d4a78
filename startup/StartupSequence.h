#pragma once

#include "core/AppFolders.h"

#include <string>

namespace tessaryn {

class ProgramContext;

// What start-up learns and keeps for the rest of the run. The folders are worked out here once
// and handed to both windows, which keep their own copies.
struct StartupState {
    std::string commandLineText; // also the hand-off text: what this run wrote into Cmd.dat
    AppFolders folders;
};

// The first steps of every start: find the folders, make sure the database folder exists and
// record the command-line text in the hand-off file. Nothing here is reported to the user; a
// step that fails is passed over.
StartupState RunStartupSequence(const ProgramContext& context);

// Whether the command line asks for the command-line branch.
[[nodiscard]] bool HasCommandLine(const StartupState& state);

// The part of the command-line branch before the database window is shown: read the text again
// and write the hand-off file once more. False when that write fails, and then the database
// window must not be opened.
[[nodiscard]] bool PrepareCommandLineHandOff(const ProgramContext& context, StartupState& state);

} // namespace tessaryn
