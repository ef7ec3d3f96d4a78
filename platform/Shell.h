#pragma once

#include "core/Result.h"

#include <functional>
#include <string>

namespace tessaryn {

// Asks the desktop to open a file with the program associated with its type.
class Shell {
public:
    // Told once, later, on the GUI thread: success when a program was started on the file, or
    // the FileError that names the file and why nothing could open it.
    using Outcome = std::function<void(Result<void>)>;

    virtual ~Shell() = default;

    // The path is the entry's own bytes. Returns at once: neither the desktop's answer nor the
    // opened program is waited for.
    virtual void OpenWithAssociatedProgram(const std::string& path, Outcome outcome) = 0;

    // Asks the desktop's file manager to show the file selected in its folder; where no file
    // manager answers, the folder itself is opened as OpenWithAssociatedProgram opens a file.
    // Returns at once, and tells the outcome as OpenWithAssociatedProgram does.
    virtual void ShowInFolder(const std::string& path, Outcome outcome) = 0;

protected:
    Shell() = default;
};

} // namespace tessaryn
