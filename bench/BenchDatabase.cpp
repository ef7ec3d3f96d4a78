/*
 * Builds repeatable lists of file paths for the benchmarks and turns them into database files. One
 * seeded generator drives every random choice, first a pool of folders and then the entries that
 * pick from it; the entries are then scrambled into one string and written to disk in a temporary
 * folder. LargeDatabase runs that whole chain, or takes a ready file named in the environment
 * instead. A failure to write the file or to make the folder ends the process with status 2, so
 * callers have no error to check.
 */
#include "BenchDatabase.h"

#include "core/Crypt.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tessaryn::bench {

namespace {

constexpr std::size_t kShortest = 40;
constexpr std::size_t kLongest = 160;

constexpr std::array<std::string_view, 10> kRoots = {
    "/home/anna/Music",      "/home/anna/Pictures", "/home/bernd/Documents", "/srv/media/photos",
    "/mnt/archive/backup",   "/home/anna/Videos",   "/usr/share/doc",        "/var/lib/collection",
    "/home/bernd/Downloads", "/media/usb/DCIM"};

constexpr std::array<std::string_view, 48> kWords = {
    "Live",     "Album",    "Holiday",  "Summer",  "Winter",  "Project",  "Report",    "Draft",
    "Final",    "Vacation", "Family",   "Concert", "Session", "Remaster", "Disc",      "Part",
    "Beach",    "Mountain", "City",     "Night",   "Morning", "Archive",  "Scan",      "Invoice",
    "Letter",   "Notes",    "Export",   "Backup",  "Old",     "New",      "Best",      "Of",
    "Greatest", "Hits",     "Acoustic", "Demo",    "Mix",     "Edit",     "Version",   "Chapter",
    "Trip",     "Birthday", "Wedding",  "Garden",  "Kitchen", "Studio",   "Rehearsal", "Tour"};

// None of these holds the byte 0x8D (a carriage return once scrambled, written twice), so the
// file's size stays the entries' bytes plus two per line, as the figures assume.
constexpr std::array<std::string_view, 12> kUtf8Words = {
    "Café",  "Übersicht", "Mötley Crüe", "東京", "Ελλάδα", "Réunion",
    "naïve", "Björk",     "Sigur Rós",   "Дом",  "Straße", "Søren"};

constexpr std::array<std::string_view, 12> kExtensions = {".mp3", ".flac", ".jpg",  ".JPG",
                                                          ".png", ".pdf",  ".txt",  ".mkv",
                                                          ".ogg", ".odt",  ".jpeg", ".wav"};

// All draws advance one engine, so their number and order decide the output: adding, dropping or
// swapping a single draw changes the entries after it, even with the same seed.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    // Uniform in [0, bound); the engine's raw output keeps the entries the same on every library.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(engine_() % bound); }
    // Keeps the top 53 bits, as many as a double's significand holds, so the result is exact and
    // stays below 1.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_;
};

std::string_view PickWord(Dice& dice) {
    if (dice.Below(20) == 0) {
        return kUtf8Words[dice.Below(kUtf8Words.size())];
    }
    return kWords[dice.Below(kWords.size())];
}

std::vector<std::string> MakeFolders(Dice& dice, std::size_t count) {
    std::vector<std::string> folders;
    folders.reserve(count);
    while (folders.size() < count) {
        std::string folder(kRoots[dice.Below(kRoots.size())]);
        const std::size_t depth = 1 + dice.Below(3);
        for (std::size_t level = 0; level < depth; ++level) {
            folder += '/';
            folder += PickWord(dice);
            if (dice.Below(2) == 0) {
                folder += ' ';
                folder += std::to_string(1990 + dice.Below(35));
            }
        }
        // The 24 bytes are room for what an entry adds: a folder of 136 bytes, a slash, a track
        // prefix of 5 and at least 8 for the name with its extension make 150, still under
        // kLongest.
        if (folder.size() <= kLongest - 24) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

// Cuts the text to at most the size, never inside a UTF-8 sequence.
void CutTo(std::string& text, std::size_t size) {
    if (text.size() <= size) {
        return;
    }
    // text[size] is the first byte to go. If it continues a character, the cut moves back to that
    // character's start: "Café" has 5 bytes, and cut to 4 it becomes "Caf".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0u) == 0x80u) {
        --size;
    }
    text.resize(size);
}

} // namespace

std::size_t LargeEntryCount() {
    const char* count = std::getenv("TESSARYN_BENCH_ENTRIES");
    // An empty variable counts as unset; a text that does not begin with a number gives 0.
    return count != nullptr && *count != '\0' ? std::strtoull(count, nullptr, 10) : 1'000'000;
}

std::size_t ReadAndFindLineEnds(const std::string& path) {
    // On a page: this machine's kernel copied into the 16-byte-aligned buffer a std::vector
    // gets at under half the speed, and a floor should be the fast way.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    // Allocated on the first call and kept for later ones, so repeated measurements do not pay for
    // it again. Calls share it and must not overlap in time.
    static const std::unique_ptr<char, decltype(&std::free)> chunk(
        static_cast<char*>(std::aligned_alloc(4096, kChunk)), &std::free);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.get(), kChunk);
        // A read error ends the loop just as the end of the file does.
        if (got <= 0) {
            break;
        }
        const char* position = chunk.get();
        const char* const end = position + got;
        // Looks for the carriage return alone, so a CR LF pair split between two chunks is still
        // counted once and nothing has to be carried over.
        while (const void* found =
                   std::memchr(position, '\r', static_cast<std::size_t>(end - position))) {
            ++lines;
            position = static_cast<const char*>(found) + 1;
        }
    }
    ::close(fd);
    return lines;
}

EntryBuffer MakeRealisticEntries(std::size_t count, std::uint64_t seed) {
    Dice dice(seed);
    // The pool has the same size for any count, so with one seed a shorter list is the beginning
    // of a longer one.
    const std::vector<std::string> folders = MakeFolders(dice, 20'000);
    EntryBuffer entries;
    entries.Reserve(count, count * 82);
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        // Squaring a uniform draw leans towards short paths: about 80 bytes on average.
        const double u = dice.Unit();
        // The square of a uniform draw averages one third, which gives 40 + 120 / 3 = 80; a draw
        // of 0.5 gives 70.
        const std::size_t target =
            kShortest + static_cast<std::size_t>(u * u * static_cast<double>(kLongest - kShortest));
        const std::string_view extension = kExtensions[dice.Below(kExtensions.size())];
        path = folders[dice.Below(folders.size())];
        path += '/';
        if (dice.Below(3) == 0) {
            const std::size_t track = 1 + dice.Below(99);
            path += static_cast<char>('0' + track / 10);
            path += static_cast<char>('0' + track % 10);
            path += " - ";
        }
        // Keeps at least 8 bytes for the name and extension when the folder already uses up the
        // target: with a target of 50, a path of 60 and ".mp3", the name ends at 68 - 4 = 64.
        const std::size_t nameEnd = std::max(target, path.size() + 8) - extension.size();
        while (path.size() < nameEnd) {
            path += PickWord(dice);
            path += " _-"[dice.Below(3)];
            if (dice.Below(4) == 0) {
                path += std::to_string(dice.Below(10'000));
            }
        }
        // The loop above may overshoot by part of a word or number, so the surplus is cut here and
        // separators left at the end are then dropped; an entry can therefore end slightly under
        // its target.
        CutTo(path, nameEnd);
        while (!path.empty() && (path.back() == ' ' || path.back() == '_' || path.back() == '-')) {
            path.pop_back();
        }
        path += extension;
        entries.Append(path);
    }
    return entries;
}

std::string DatabaseBytes(const EntryList& entries) {
    std::string bytes;
    std::size_t size = 0;
    // Adds up the exact size first, so that the second pass can write through a bare pointer
    // without growing the string.
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        size += entries.EntryAt(i).size() + 2;
    }
    bytes.resize(size);
    char* out = bytes.data();
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const std::string_view entry = entries.EntryAt(i);
        CryptCopy(entry.data(), entry.size(), out);
        out += entry.size();
        // The line end itself is stored as it is.
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

void WriteFileOrDie(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        // A write may take fewer bytes than asked for; the next one goes on from where it stopped.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // Some file systems report a failed write only on closing, so the result of close counts too.
    if (fd < 0 || done != bytes.size() || ::close(fd) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tessaryn-bench-XXXXXX";
    // mkdtemp replaces the X's in the string itself, which afterwards holds the folder's real
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The path is built from the folder, so the folder has to stay declared before it in the struct.
LargeDatabase::LargeDatabase(std::size_t entries) : path(folder.File("Large.dtb")) {
    if (const char* made = std::getenv("TESSARYN_BENCH_DATABASE");
        made != nullptr && *made != '\0') {
        // The number of entries asked for is not compared with this file.
        path = made;
        fileSize = static_cast<std::size_t>(std::filesystem::file_size(path));
        return;
    }
    const std::string bytes = DatabaseBytes(MakeRealisticEntries(entries));
    WriteFileOrDie(path, bytes);
    fileSize = bytes.size();
}

} // namespace tessaryn::bench
