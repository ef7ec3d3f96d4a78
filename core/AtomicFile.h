#pragma once

#include "core/ReleasedCache.h"
#include "core/Result.h"
#include "core/UniqueFd.h"

#include <string>
#include <string_view>

namespace tessaryn {

// Replaces a file all at once: the new content goes to a temporary file beside it, is flushed
// to disk and renamed over the old one, so a failed or interrupted write leaves the old file
// whole. The new file takes the old one's owner, group, mode and extended attributes (ACLs
// included). Where a new file cannot be given all of that, or cannot take the old one's place
// (a second hard link, a file mounted on its own), the content is written over the old file in
// place, with a rollback journal of the old content beside it until the new content is on disk
// (see InPlaceWrite.h). Opening first finishes a save of the file that was cut short and removes
// the temporary files such saves left (see SaveRecovery.h); the temporary file of a running save
// is locked, so no other open takes it for one of those. A file without any write permission is
// refused, whoever saves it.
class AtomicFile {
public:
    // Whether the new content must survive a crash or power loss right after the commit, or
    // only replace the old content whole for every reader.
    enum class Durability { FlushToDisk, ReplaceOnly };

    // A symbolic link at the path is followed to its file the way the system follows it
    // (permissions and the protection of links in shared folders apply), or, for the program's
    // own state files, replaced by a regular file, so nothing planted there is written through.
    enum class Links { Follow, Replace };

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // discards an uncommitted temporary file

    Result<void> Open(const std::string& path, Links links = Links::Follow);
    Result<void> Write(std::string_view bytes);
    Result<void> Commit(Durability durability = Durability::FlushToDisk);

    // Open, one write and commit: for the small files written in one piece.
    static Result<void> WriteWhole(const std::string& path, std::string_view bytes,
                                   Durability durability = Durability::FlushToDisk,
                                   Links links = Links::Follow);

private:
    void Discard() noexcept;
    Result<void> OpenExisting(const std::string& path, bool create, mode_t& mode);
    Result<void> CommitOverExisting();

    std::string path_;   // as the caller named it, for messages
    std::string target_; // where the content ends up: the file's real location
    std::string temporary_;
    UniqueFd fd_;             // the temporary file
    UniqueFd existing_;       // the file being replaced, when links are followed and it exists
    ReleasedCache releasing_; // the old file's cached pages, dropped while the new is written
};

} // namespace tessaryn
