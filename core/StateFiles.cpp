#include "core/StateFiles.h"

#include "core/AtomicFile.h"
#include "core/Crypt.h"
#include "core/FileReaders.h"

#include <algorithm>

namespace tessaryn {

namespace {

char AsciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

FileFailure WriteScrambledLine(const std::string& path, std::string_view text) {
    std::string line = Crypt(text);
    line.append("\r\n");
    // Both files are written anew at every start and read back within it; losing one to a
    // power cut costs nothing, while waiting for the disk cost every start some 17 ms.
    return AtomicFile::WriteWhole(path, line, AtomicFile::Durability::ReplaceOnly);
}

std::optional<std::string> ReadHandOffText(const std::string& path) {
    std::optional<std::string> firstLine;
    const FileFailure failure = ReadScrambledLines(path, [&](std::string_view line) {
        firstLine.emplace(line);
        return false;
    });
    if (failure) {
        return std::nullopt;
    }
    return firstLine;
}

std::optional<std::string> ReadMarkerText(const std::string& path) {
    auto field = ReadFirstField(path);
    if (!field) {
        return std::nullopt;
    }
    return Crypt(*field);
}

bool IsFirstRunText(std::string_view text) noexcept {
    return std::ranges::equal(text, kFirstRunText,
                              [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

} // namespace tessaryn
