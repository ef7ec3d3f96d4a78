#pragma once

#include "platform/Shell.h"

namespace tessaryn {

// Hands the desktop's opener one file:// URL, never a command line, so no entry text can become
// a command or an option.
class QtShell final : public Shell {
public:
    bool OpenWithAssociatedProgram(const std::string& path) override;
};

} // namespace tessaryn
