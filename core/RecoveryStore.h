#pragma once

#include "core/EntryList.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaryn {

// What tells a database file apart from the same file changed since: a file that was written,
// replaced or removed in between has another stamp. "Not there" is a stamp too, so a list made
// for a name that named no file is still its own.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
    // The file as it stands now; a link is followed to its file, as a load follows it.
    [[nodiscard]] static FileStamp Of(const std::string& path);
};

// One list kept for a database whose window closed with edits that were never saved.
struct Recovery {
    std::string databasePath;
    FileStamp base;          // the database as it stood when the list was loaded or saved
    std::int64_t keptAt = 0; // seconds since 1970, UTC
    std::string listFile;    // the kept list, a database of its own
    std::uint64_t listBytes = 0;
};

// The folder of kept lists: for each database path at most one, in the database format beside
// a small record of where it belongs. Every file is written aside and renamed into place, and
// the record last, so a kill at any moment leaves the earlier recovery or the new one whole.
class RecoveryStore {
public:
    // At most this many databases have a kept list, the newest; and together their lists hold
    // at most this many bytes. A list larger than that alone is not kept.
    struct Bounds {
        std::size_t lists = 20;
        std::uint64_t bytes = std::uint64_t{1} << 30;
    };

    // The folder is created, for its user alone, when a list is first kept.
    explicit RecoveryStore(std::string folder) : folder_(std::move(folder)) {}
    RecoveryStore(std::string folder, Bounds bounds)
        : folder_(std::move(folder)), bounds_(bounds) {}

    [[nodiscard]] const std::string& Folder() const { return folder_; }

    // The whole kept list of this database, if there is one.
    [[nodiscard]] std::optional<Recovery> Find(const std::string& databasePath) const;
    // Keeps the list for the database in place of any earlier one, then lets go of the oldest
    // others beyond the bounds.
    Result<void> Keep(const std::string& databasePath, const FileStamp& base, const EntryList& list,
                      std::int64_t keptAt);
    // Forgets the kept list of this database; nothing happens when there is none.
    void Discard(const std::string& databasePath);

    // The name the files of a database's recovery start with: a hash of its path.
    [[nodiscard]] static std::string KeyOf(const std::string& databasePath);
    // The bytes a save of the list writes, without writing them.
    [[nodiscard]] static std::uint64_t SavedBytes(const EntryList& list);

private:
    [[nodiscard]] std::string RecordPath(const std::string& key) const;
    [[nodiscard]] std::optional<Recovery> ReadRecord(const std::string& recordPath) const;
    void RemoveListsOf(const std::string& key, const std::string& keep) const;
    void Trim(const std::string& newest) const;

    std::string folder_;
    Bounds bounds_;
};

// The program's folder in the user's state folder: $XDG_STATE_HOME/Tessaryn, or
// ~/.local/state/Tessaryn where that is unset or not an absolute path. Empty when neither is
// known. Arguments are the variables' values, null when unset.
[[nodiscard]] std::string UserStateFolder(const char* xdgStateHome, const char* home);

} // namespace tessaryn
