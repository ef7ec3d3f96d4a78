/*
 * Keeps unsaved entry lists in one folder, so that a later run can find the list that belongs to a
 * database path. A hash of the path names a small text record and starts the name of the list file
 * beside it; the record holds the path, the list's name and size, and the database's stamp.
 * Keeping writes the list, then the record that points to it, and only then removes older lists
 * and trims to the bounds. Finding goes the other way, from hash to record to list, and gives
 * nothing as soon as one of them does not match.
 */
#include "core/RecoveryStore.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

// Must be the record's whole first line, or ReadRecord refuses the record.
constexpr std::string_view kRecordHeader = "Tessaryn unsaved list 1";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kListSuffix = ".dtb";
// A record is a few hundred bytes; a path is at most 4 KiB, written out twice as long.
constexpr std::size_t kRecordLimit = 16 * 1024;

// Written as hex, a path can hold a line feed or a space without breaking the record's lines: "/a"
// becomes "2f61". The cast to unsigned char keeps bytes from 0x80 up from turning into negative
// indexes.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

// Undoes Hex. An odd length or a pair that is not two hex digits gives nothing.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // For a pair such as "4g" from_chars succeeds after one digit, so the end is checked as
        // well as the error.
        if (error != std::errc() || end != hex.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// The whole text must be the number: an empty text, "12x" or a value too large for the type is
// refused.
template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Gathers the names before anything is done with them, so callers can remove files without
// changing a folder that is still being read. A folder that cannot be opened counts as empty.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Each missing folder on the way, for its user alone.
Result<void> MakeFolders(const std::string& folder) {
    // The search starts at 1 to skip the leading slash of an absolute path. "/a/b" makes "/a",
    // then "/a/b", where no slash is left and substr takes the whole path.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // A folder that is already there is no failure, which is the usual case for the upper
        // ones.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return FileError::FromErrno(part, errno);
        }
        if (slash == std::string::npos) {
            return {};
        }
    }
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    // The folder is the user's own; a link in it was put there by someone else.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.IsOpen()) {
        return std::nullopt;
    }
    // One byte more than the limit, so that a file of exactly the limit can be told from a longer
    // one, which is refused.
    std::string bytes(kRecordLimit + 1, '\0');
    std::size_t held = 0;
    while (held < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + held, bytes.size() - held);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        held += static_cast<std::size_t>(got);
    }
    if (held > kRecordLimit) {
        return std::nullopt;
    }
    bytes.resize(held);
    return bytes;
}

// Two lists kept within one clock tick still get names of their own.
std::string UniqueSuffix(std::int64_t keptAt) {
    // The process id keeps two running programs apart, the counter two calls within one of them.
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::to_string(keptAt) + "-" + std::to_string(::getpid()) + "-" + std::to_string(now) +
           "-" + std::to_string(counter++);
}

} // namespace

// When the path is empty or stat fails, the stamp is the default one, with exists false and zeros
// elsewhere. The time joins seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
FileStamp FileStamp::Of(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return FileStamp{
        true, static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
        static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// FNV-1a: short, stable across runs and builds, and plenty for telling a user's databases apart;
// the record names its path, so two paths of one hash are still never mixed up.
std::string RecoveryStore::KeyOf(const std::string& databasePath) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : databasePath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    std::string key(16, '0');
    static constexpr char kDigits[] = "0123456789abcdef";
    // Fills the key from its last digit back, four bits at a time. Leading zeros stay, so a key is
    // 16 characters long, which Trim relies on to recognise records.
    for (std::size_t i = 0; i < 16; ++i) {
        key[15 - i] = kDigits[(hash >> (4 * i)) & 0x0F];
    }
    return key;
}

// Entries of 3 and 5 bytes give 5 + 7 = 12.
std::uint64_t RecoveryStore::SavedBytes(const EntryList& list) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        bytes += list.EntryAt(i).size() + 2; // each entry and its line end
    }
    return bytes;
}

std::string RecoveryStore::RecordPath(const std::string& key) const {
    return folder_ + "/" + key + std::string(kRecordSuffix);
}

// Strict on purpose: a line without a space, an unknown name or a value that does not parse
// refuses the whole record, so callers never see a half-filled Recovery.
std::optional<Recovery> RecoveryStore::ReadRecord(const std::string& recordPath) const {
    const std::optional<std::string> text = ReadSmallFile(recordPath);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream lines(*text);
    std::string line;
    if (!std::getline(lines, line) || line != kRecordHeader) {
        return std::nullopt;
    }
    Recovery recovery;
    std::string listName;
    int fields = 0;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            return std::nullopt;
        }
        const std::string_view name = std::string_view(line).substr(0, space);
        const std::string_view value = std::string_view(line).substr(space + 1);
        // Stays false for a name that none of the branches below knows.
        bool read = false;
        if (name == "path") {
            auto path = FromHex(value);
            read = path.has_value();
            recovery.databasePath = path.value_or(std::string());
        } else if (name == "list") {
            listName = value;
            // Without a slash or a leading dot, the name can only mean an entry directly in the
            // folder, never one outside it.
            read =
                !listName.empty() && listName.find('/') == std::string::npos && listName[0] != '.';
        } else if (name == "list-bytes") {
            read = ParseNumber(value, recovery.listBytes);
        } else if (name == "kept-at") {
            read = ParseNumber(value, recovery.keptAt);
        } else if (name == "exists") {
            read = value == "0" || value == "1";
            recovery.base.exists = value == "1";
        } else if (name == "size") {
            read = ParseNumber(value, recovery.base.size);
        } else if (name == "device") {
            read = ParseNumber(value, recovery.base.device);
        } else if (name == "inode") {
            read = ParseNumber(value, recovery.base.inode);
        } else if (name == "modified-ns") {
            read = ParseNumber(value, recovery.base.modifiedNs);
        }
        if (!read) {
            return std::nullopt;
        }
        ++fields;
    }
    // Keep writes nine lines after the header; a record cut off after fewer whole lines is refused
    // here. A field added there needs a branch above and a new count here.
    if (fields != 9) {
        return std::nullopt;
    }
    recovery.listFile = folder_ + "/" + listName;
    return recovery;
}

std::optional<Recovery> RecoveryStore::Find(const std::string& databasePath) const {
    if (folder_.empty() || databasePath.empty()) {
        return std::nullopt;
    }
    const std::string key = KeyOf(databasePath);
    std::optional<Recovery> recovery = ReadRecord(RecordPath(key));
    // Two paths can share a hash, so the path in the record decides.
    if (!recovery || recovery->databasePath != databasePath) {
        return std::nullopt;
    }
    // The list the record names, whole: a list of another size is no list this record kept.
    struct stat info {};
    // Takes off the folder and slash that ReadRecord put in front. Keep starts a list's name with
    // its key, so another start means the list is not this database's. As lstat does not follow
    // links, a link fails the regular-file test.
    const std::string name = recovery->listFile.substr(folder_.size() + 1);
    if (!name.starts_with(key) || ::lstat(recovery->listFile.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != recovery->listBytes) {
        return std::nullopt;
    }
    return recovery;
}

// The order matters: until the new record is in place, the earlier record and its list stay
// untouched, so a failure while saving leaves the earlier recovery usable.
Result<void> RecoveryStore::Keep(const std::string& databasePath, const FileStamp& base,
                                 const EntryList& list, std::int64_t keptAt) {
    if (folder_.empty() || databasePath.empty()) {
        return FileError::FromErrno(folder_, ENOENT);
    }
    const std::string key = KeyOf(databasePath);
    // Checked before anything is written; a list of exactly the bound is still kept.
    if (SavedBytes(list) > bounds_.bytes) {
        Discard(databasePath); // an earlier, smaller list of it is older than these edits
        return FileError::FromErrno(databasePath, EFBIG);
    }
    if (auto made = MakeFolders(folder_); !made) {
        return made;
    }
    // A new name each time, so that saving never overwrites the list the current record names.
    const std::string listName = key + "-" + UniqueSuffix(keptAt) + std::string(kListSuffix);
    const std::string listFile = folder_ + "/" + listName;
    if (auto saved = SaveDatabase(listFile, list); !saved) {
        return saved;
    }
    struct stat info {};
    // The size is taken from the file as written, since Find compares it with the file's size
    // later.
    if (::lstat(listFile.c_str(), &info) != 0) {
        return FileError::FromErrno(listFile, errno);
    }
    std::ostringstream record;
    record << kRecordHeader << '\n'
           << "path " << Hex(databasePath) << '\n'
           << "list " << listName << '\n'
           << "list-bytes " << info.st_size << '\n'
           << "kept-at " << keptAt << '\n'
           << "exists " << (base.exists ? 1 : 0) << '\n'
           << "size " << base.size << '\n'
           << "device " << base.device << '\n'
           << "inode " << base.inode << '\n'
           << "modified-ns " << base.modifiedNs << '\n';
    // If this fails, no record names the new list, so it is removed again.
    if (auto written =
            AtomicFile::WriteWhole(RecordPath(key), record.str(),
                                   AtomicFile::Durability::FlushToDisk, AtomicFile::Links::Replace);
        !written) {
        ::unlink(listFile.c_str());
        return written;
    }
    // Only now does no record name the earlier lists.
    RemoveListsOf(key, listName);
    Trim(key);
    return {};
}

void RecoveryStore::Discard(const std::string& databasePath) {
    if (folder_.empty() || databasePath.empty()) {
        return;
    }
    const std::string key = KeyOf(databasePath);
    const std::optional<Recovery> recovery = ReadRecord(RecordPath(key));
    // A record that is missing or cannot be read names no other database, so the removal goes on.
    if (recovery && recovery->databasePath != databasePath) {
        return; // another database's, whose path has the same hash
    }
    ::unlink(RecordPath(key).c_str());
    // The record goes first: a kill in between leaves a list without a record, which the next Keep
    // for this key clears, and not a record without its list. The empty name spares none.
    RemoveListsOf(key, {});
}

// Lists of the key other than the one its record names now: earlier ones, and any that a kill
// left before its record was written.
void RecoveryStore::RemoveListsOf(const std::string& key, const std::string& keep) const {
    for (const std::string& name : NamesIn(folder_)) {
        if (name != keep && name.starts_with(key + "-") && EndsWith(name, kListSuffix)) {
            ::unlink((folder_ + "/" + name).c_str());
        }
    }
}

// Drops records and their lists beyond the bounds, sparing the key just kept from the byte bound.
void RecoveryStore::Trim(const std::string& newest) const {
    struct Kept {
        std::string key;
        Recovery recovery;
    };
    std::vector<Kept> kept;
    for (const std::string& name : NamesIn(folder_)) {
        // 16 key digits and the suffix; other names, lists among them, are passed over.
        if (name.size() != 16 + kRecordSuffix.size() || !EndsWith(name, kRecordSuffix)) {
            continue;
        }
        const std::string key = name.substr(0, 16);
        if (auto recovery = ReadRecord(RecordPath(key))) {
            kept.push_back({key, std::move(*recovery)});
        }
    }
    // The list just kept first, then the newest.
    std::sort(kept.begin(), kept.end(), [&newest](const Kept& a, const Kept& b) {
        // Puts the new list first even if the clock was set back and others carry later times.
        if ((a.key == newest) != (b.key == newest)) {
            return a.key == newest;
        }
        return a.recovery.keptAt > b.recovery.keptAt;
    });
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bytes += kept[i].recovery.listBytes;
        // A dropped list's bytes are taken off again, so an older, smaller one may still fit. With
        // a bound of 100 and lists of 60, 50 and 30, the second makes 110 and goes, and the third
        // makes 90 and stays.
        if (i >= bounds_.lists || (i > 0 && bytes > bounds_.bytes)) {
            ::unlink(RecordPath(kept[i].key).c_str());
            RemoveListsOf(kept[i].key, {});
            bytes -= kept[i].recovery.listBytes;
        }
    }
}

std::string UserStateFolder(const char* xdgStateHome, const char* home) {
    // A relative value is to be ignored, as if it were unset.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
        return std::string(xdgStateHome) + "/Tessaryn";
    }
    if (home != nullptr && home[0] == '/') {
        std::string folder(home);
        // Stops at a single slash, so "/home/u//" becomes "/home/u". A home of "/" is then
        // dropped, or the result would begin with two slashes.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return (folder == "/" ? std::string() : folder) + "/.local/state/Tessaryn";
    }
    // A RecoveryStore given this empty folder finds nothing, refuses to keep with ENOENT and
    // discards nothing.
    return {};
}

} // namespace tessaryn
