#pragma once

#include <string>
#include <system_error>

namespace tessaryn {

// Why a file could not be read or written: the file as the caller named it, and the system's
// reason, so a window can tell the user both.
struct FileError {
    std::string path;
    std::error_code code;
    std::string detail; // replaces the system's text where it would mislead

    [[nodiscard]] std::string Reason() const;

    static FileError FromErrno(std::string path, int error);
    // A FIFO, a device or a socket: reading one could block the program, writing one is no save.
    static FileError NotRegularFile(std::string path);
};

} // namespace tessaryn
