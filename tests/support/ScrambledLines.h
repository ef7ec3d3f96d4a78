#pragma once

#include "core/Crypt.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::test {

// The bytes a line takes in a database, hand-off or marker file: the text scrambled, each
// carriage return of the scrambled text twice, then CR LF. Written out here rather than by the
// program's writer, so a test compares against the format itself.
inline std::string ScrambledLine(std::string_view plain) {
    std::string line;
    for (const char c : Crypt(plain)) {
        line += c;
        if (c == '\r') {
            line += '\r';
        }
    }
    return line + "\r\n";
}

// A whole file of such lines, one per entry.
inline std::string ScrambledLines(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) {
        bytes += ScrambledLine(entry);
    }
    return bytes;
}

} // namespace tessaryn::test
