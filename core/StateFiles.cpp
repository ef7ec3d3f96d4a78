#include "core/StateFiles.h"

#include "core/AtomicFile.h"
#include "core/Crypt.h"
#include "core/FileReaders.h"
#include "core/LineFormat.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace tessaryn {

namespace {

char AsciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string ScrambledLine(std::string_view text) {
    std::string line;
    AppendScrambled(line, text);
    line.append(kLineEnd);
    return line;
}

Result<void> WriteScrambledLine(const std::string& path, std::string_view text) {
    std::string line;
    try {
        line = ScrambledLine(text);
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
    // Both files are written anew at every start and read back within it; losing one to a
    // power cut costs nothing, while waiting for the disk cost every start some 17 ms. They lie
    // in a folder others may share: a link planted in their place is replaced, not written through.
    return AtomicFile::WriteWhole(path, line, AtomicFile::Durability::ReplaceOnly,
                                  AtomicFile::Links::Replace);
}

Result<std::string> ReadHandOffText(const std::string& path) {
    return ReadFirstLine(path, kStateTextLimit);
}

Result<std::string> ReadMarkerText(const std::string& path) {
    const Result<std::string> field = ReadFirstField(path, kStateTextLimit);
    if (!field) {
        return field.Error();
    }
    return Crypt(*field);
}

bool IsFirstRunText(std::string_view text) noexcept {
    return std::ranges::equal(text, kFirstRunText,
                              [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

} // namespace tessaryn
