#pragma once

#include "core/Result.h"
#include "core/UniqueFd.h"

#include <string>
#include <string_view>

namespace tessaryn {

// Replaces a file all at once: the new content goes to a temporary file beside it, is flushed
// to disk and renamed over the old one, so a failed or interrupted write leaves the old file
// whole. A symbolic link is written through to its target, and the target keeps its mode.
class AtomicFile {
public:
    // Whether the new content must survive a crash or power loss right after the commit, or
    // only replace the old content whole for every reader.
    enum class Durability { FlushToDisk, ReplaceOnly };

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // discards an uncommitted temporary file

    Result<void> Open(const std::string& path);
    Result<void> Write(std::string_view bytes);
    Result<void> Commit(Durability durability = Durability::FlushToDisk);

    // Open, one write and commit: for the small files written in one piece.
    static Result<void> WriteWhole(const std::string& path, std::string_view bytes,
                                   Durability durability = Durability::FlushToDisk);

private:
    void Discard() noexcept;

    std::string path_;   // as the caller named it, for messages
    std::string target_; // where the content ends up, after following a link
    std::string temporary_;
    UniqueFd fd_;
};

} // namespace tessaryn
