#pragma once

#include "core/Crypt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tessaryn::fuzz {

// The fuzzer's bytes as a file the readers can open by path. A memory file reached through
// /proc keeps every run off the disk, and opening it by name gives the reader its own offset,
// as a real file would.
class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size) {
        fd_ = ::memfd_create("tessaryn-fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0) {
            std::abort();
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = ::write(fd_, data + done, size - done);
            if (written <= 0) {
                std::abort();
            }
            done += static_cast<std::size_t>(written);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { ::close(fd_); }

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The line rules written out the plainest way, byte by byte, as the oracle the chunked reader
// must agree with: two raw carriage returns in a row are one byte of the line; a single one ends
// the line and takes a line feed right after it along; the end of the file ends a last line that
// has bytes.
inline std::vector<std::string> ReferenceLines(std::string_view raw) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\r') {
            line.push_back('\r');
            open = true;
            ++i;
            continue;
        }
        if (raw[i] == '\r') {
            lines.push_back(Crypt(line));
            line.clear();
            open = false;
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        line.push_back(raw[i]);
        open = true;
    }
    if (open) {
        lines.push_back(Crypt(line));
    }
    return lines;
}

// The bytes one line of this text takes in a file, by the same rules: scrambled, each carriage
// return doubled, then CR LF.
inline std::string ReferenceLine(std::string_view text) {
    std::string line;
    for (const char c : Crypt(text)) {
        line.push_back(c);
        if (c == '\r') {
            line.push_back('\r');
        }
    }
    return line + "\r\n";
}

// Any bytes as a list of entries of any bytes: each entry is a length byte and that many bytes.
inline std::vector<std::string> EntriesFrom(std::string_view raw) {
    std::vector<std::string> entries;
    while (!raw.empty()) {
        const std::size_t length =
            std::min<std::size_t>(static_cast<unsigned char>(raw[0]), raw.size() - 1);
        entries.emplace_back(raw.substr(1, length));
        raw.remove_prefix(1 + length);
    }
    return entries;
}

inline bool IsBlank(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// The entries a database of these bytes holds: its lines that are not blank once unscrambled.
inline std::vector<std::string> ReferenceEntries(std::string_view raw) {
    std::vector<std::string> entries;
    for (std::string& line : ReferenceLines(raw)) {
        if (!IsBlank(line)) {
            entries.push_back(std::move(line));
        }
    }
    return entries;
}

// The field rules, likewise: spaces passed over, then up to a comma or a line-end byte, or in
// quotes up to the next quote; nothing but spaces is no field.
inline std::optional<std::string> ReferenceField(std::string_view raw) {
    const std::size_t first = raw.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    if (raw[first] == '"') {
        const std::size_t close = raw.find('"', first + 1);
        return std::string(raw.substr(first + 1, close == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : close - first - 1));
    }
    const std::size_t stop = raw.find_first_of(",\r\n", first);
    return std::string(
        raw.substr(first, stop == std::string_view::npos ? std::string_view::npos : stop - first));
}

} // namespace tessaryn::fuzz
