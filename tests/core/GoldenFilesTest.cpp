// The files of tests/data, whose bytes were written by hand from the line format: loading and
// saving must agree with them byte for byte, and so must the bytes the other tests build with
// their helper. Which file gives which entries is listed in tests/data/golden.txt.
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/FileReaders.h"
#include "core/StateFiles.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

// Holds loading, saving and state-file reading to the results listed in a hand-written manifest.
// ReadManifest turns each line of golden.txt that is not blank or a comment into a GoldenCase,
// Manifest keeps that table for the whole run, and Of splits it by kind to feed the two
// parameterized suites. A database case names a file whose bytes and entries must match in the
// directions its kind asks for. A state case names no file: its test writes one from a repeated
// pattern and expects each of two readers to return the text or refuse the size.
const std::string kData = TESSARYN_TEST_DATA_DIR;

struct GoldenCase {
    std::string name;
    std::string kind; // load, save, both or state
    std::string file; // a database in tests/data
    std::vector<std::string> entries;
    // A state file: a text of `size` bytes of `pattern`, scrambled, or of `text`, plain.
    std::string pattern;
    std::string text;
    std::size_t size = 0;
    // The CRLF comes on top of `size`: with it the file is size + 2 bytes long.
    bool lineEnd = false;
    // False means the reader must refuse the file with file_too_large, not merely fail; the same
    // holds for markerReads.
    bool handOffReads = false;
    bool markerReads = false;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a
    // dump of its bytes.
    friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    throw std::runtime_error(std::string("not a hex digit: ") + c);
}

std::string FromHex(const std::string& hex) {
    // Checked first because the loop takes digits in pairs and reads hex[i + 1].
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex: " + hex);
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // For "8D": 8 * 16 + 13 = 141, kept as the single byte 0x8D.
        bytes += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
    }
    return bytes;
}

// One word of a manifest line: bare, or in double quotes with escapes.
std::string NextWord(std::istream& in) {
    in >> std::ws;
    // At the end of the line nothing can be extracted, so the word is empty and the stream is left
    // failed. A quoted "" is empty too but leaves the stream good, which is how ReadManifest tells
    // an empty entry from no entry.
    if (in.peek() != '"') {
        std::string word;
        in >> word;
        return word;
    }
    in.get();
    std::string word;
    for (char c = 0; in.get(c);) {
        if (c == '"') {
            return word;
        }
        if (c != '\\') {
            word += c;
            continue;
        }
        const char escaped = static_cast<char>(in.get());
        switch (escaped) {
        case 'r':
            word += '\r';
            break;
        case 'n':
            word += '\n';
            break;
        case 'x': {
            std::string hex(2, '\0');
            // If fewer than two characters are left, the zero bytes already in `hex` stay there
            // and HexDigit throws on them.
            in.read(hex.data(), 2);
            word += FromHex(hex);
            break;
        }
        case '"':
        case '\\':
            word += escaped;
            break;
        default:
            throw std::runtime_error(std::string("unknown escape \\") + escaped);
        }
    }
    throw std::runtime_error("unclosed quote");
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "a-b.dtb"
// becomes "a_b_dtb". Names must also differ within a suite, so two files that differ only in
// punctuation would clash.
std::string CaseNameOf(std::string name) {
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

// Takes the words after "state" in a fixed order: pattern in hex, plain text, size, line end,
// hand-off result, marker result.
GoldenCase StateCase(std::istringstream& words) {
    GoldenCase c;
    c.kind = "state";
    c.pattern = FromHex(NextWord(words));
    c.text = NextWord(words);
    c.size = std::stoul(NextWord(words));
    const std::string end = NextWord(words);
    const std::string handOff = NextWord(words);
    const std::string marker = NextWord(words);
    // Pattern and text need equal lengths so that cutting both at `size` stops at the same place
    // in each. Misspelt words are refused here because the comparisons below would quietly read
    // them as false.
    if (c.pattern.size() != c.text.size() || (end != "crlf" && end != "none") ||
        (handOff != "text" && handOff != "too-long") ||
        (marker != "text" && marker != "too-long")) {
        throw std::runtime_error("bad state line");
    }
    c.lineEnd = end == "crlf";
    c.handOffReads = handOff == "text";
    c.markerReads = marker == "text";
    // Built from size and line end alone, as in "state_100_crlf", so two state lines may not share
    // both.
    c.name = CaseNameOf("state " + std::to_string(c.size) + " " + end);
    return c;
}

std::vector<GoldenCase> ReadManifest() {
    std::ifstream manifest(kData + "/golden.txt");
    if (!manifest) {
        throw std::runtime_error("cannot read " + kData + "/golden.txt");
    }
    std::vector<GoldenCase> cases;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        const std::string kind = NextWord(words);
        if (kind.empty() || kind[0] == '#') {
            continue;
        }
        if (kind == "state") {
            cases.push_back(StateCase(words));
            continue;
        }
        if (kind != "load" && kind != "save" && kind != "both") {
            throw std::runtime_error("unknown kind: " + line);
        }
        GoldenCase c;
        c.kind = kind;
        c.file = NextWord(words);
        c.name = CaseNameOf(c.file);
        // Ends on the stream's failure and not on an empty word, so a line ending in a "" keeps
        // that empty entry.
        for (std::string entry = NextWord(words); !words.fail(); entry = NextWord(words)) {
            c.entries.push_back(entry);
        }
        cases.push_back(c);
    }
    return cases;
}

// Read once, before the tests run; a manifest that cannot be read fails the listing test below
// instead of leaving the table empty.
const std::vector<GoldenCase>& Manifest() {
    static const std::vector<GoldenCase> cases = [] {
        try {
            return ReadManifest();
        } catch (const std::exception&) {
            // With no cases the suites have nothing to run; the listing test calls ReadManifest
            // itself, and there the exception shows.
            return std::vector<GoldenCase>{};
        }
    }();
    return cases;
}

std::vector<GoldenCase> Of(bool state) {
    std::vector<GoldenCase> cases;
    std::copy_if(Manifest().begin(), Manifest().end(), std::back_inserter(cases),
                 [&](const GoldenCase& c) { return (c.kind == "state") == state; });
    return cases;
}

// The last copy is cut to fit: "ab" at size 5 gives "ababa". The pattern must not be empty unless
// `size` is 0, since the loop ends only by growing `bytes`.
std::string Repeated(const std::string& pattern, std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        bytes += pattern.substr(0, size - bytes.size());
    }
    return bytes;
}

struct Name {
    std::string operator()(const testing::TestParamInfo<GoldenCase>& row) const {
        return row.param.name;
    }
};

} // namespace

TEST(GoldenFiles, TheManifestReadsAndNamesEveryFile) {
    std::vector<GoldenCase> cases;
    ASSERT_NO_THROW(cases = ReadManifest());
    std::vector<std::string> listed;
    for (const GoldenCase& c : cases) {
        // State cases leave `file` empty.
        if (!c.file.empty()) {
            listed.push_back(c.file);
        }
    }
    for (const auto& file : std::filesystem::directory_iterator(kData)) {
        if (file.path().extension() == ".dtb") {
            const std::string name = file.path().filename().string();
            EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
                << name << " has no line in golden.txt";
        }
    }
    // An empty half would give its suite no tests, and nothing else here would report that.
    EXPECT_FALSE(Of(false).empty());
    EXPECT_FALSE(Of(true).empty());
}

class GoldenDatabase : public testing::TestWithParam<GoldenCase> {
protected:
    test::TempFolder folder_;
};

TEST_P(GoldenDatabase, LoadsAndSavesAsWrittenByHand) {
    const GoldenCase& c = GetParam();
    const std::string golden = kData + "/" + c.file;
    const std::string bytes = test::ReadBytes(golden);
    // A "both" case goes through this block and the saving one below.
    if (c.kind != "save") {
        EntryBuffer list;
        const Result<std::size_t> loaded = LoadDatabase(golden, list);
        ASSERT_TRUE(loaded) << loaded.Error().Reason();
        EXPECT_EQ(list.ToVector(), c.entries) << "loading the file";
        // The same bytes a byte at a time, so every pair and line end is cut.
        std::size_t at = 0;
        const ByteSource oneByOne = [&](char* buffer, std::size_t size) -> Result<std::size_t> {
            // Once `at` reaches the end, n is 0 and the source hands out nothing more.
            const std::size_t n = std::min(size, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return n;
        };
        EntryBuffer pieces;
        ASSERT_TRUE(LoadDatabase(oneByOne, 1, c.file, pieces));
        EXPECT_EQ(pieces.ToVector(), c.entries) << "loading it a byte at a time";
    }
    if (c.kind != "load") {
        EntryBuffer list;
        for (const std::string& entry : c.entries) {
            list.Append(entry);
        }
        const std::string saved = folder_.Path("saved.dtb");
        ASSERT_TRUE(SaveDatabase(saved, list));
        EXPECT_EQ(test::ReadBytes(saved), bytes) << "saving the entries";
        // The helper the other tests build their bytes with must agree with the hand.
        EXPECT_EQ(test::ScrambledLines(c.entries), bytes) << "the tests' own helper";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenDatabase, testing::ValuesIn(Of(false)), Name());

class GoldenStateFile : public testing::TestWithParam<GoldenCase> {
protected:
    test::TempFolder folder_;
};

TEST_P(GoldenStateFile, IsReadUpToTheLimitAndNoFurther) {
    const GoldenCase& c = GetParam();
    const std::string path = folder_.Path("state.dat");
    test::WriteBytes(path, Repeated(c.pattern, c.size) + (c.lineEnd ? "\r\n" : ""));
    // Leaves out the line end, so a reader that accepts the file must return the text without its
    // CRLF.
    const std::string text = Repeated(c.text, c.size);

    const Result<std::string> handOff = ReadHandOffText(path);
    // Stops the test on a mismatch, so the branches below look at a value or an error only where
    // the case expects it.
    ASSERT_EQ(bool(handOff), c.handOffReads) << "the hand-off reader";
    if (handOff) {
        EXPECT_TRUE(*handOff == text) << "the hand-off reader gave other bytes";
    } else {
        EXPECT_EQ(handOff.Error().code, std::errc::file_too_large);
    }

    // Reads the same file again: the manifest gives each reader its own expected result, so one
    // may accept a size the other refuses.
    const Result<std::string> marker = ReadMarkerText(path);
    ASSERT_EQ(bool(marker), c.markerReads) << "the marker reader";
    if (marker) {
        EXPECT_TRUE(*marker == text) << "the marker reader gave other bytes";
    } else {
        EXPECT_EQ(marker.Error().code, std::errc::file_too_large);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenStateFile, testing::ValuesIn(Of(true)), Name());

} // namespace tessaryn
