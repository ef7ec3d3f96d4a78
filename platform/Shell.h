#pragma once

#include <string>

namespace tessaryn {

// Asks the desktop to open a file with the program associated with its type.
class Shell {
public:
    virtual ~Shell() = default;

    // The path is the entry's own bytes. Returns whether the desktop took the request.
    virtual bool OpenWithAssociatedProgram(const std::string& path) = 0;

protected:
    Shell() = default;
};

} // namespace tessaryn
