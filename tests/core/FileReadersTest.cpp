#include "core/FileReaders.h"

#include "core/StateFiles.h"

#include "core/Crypt.h"
#include "support/CaseName.h"
#include "support/LineData.h"
#include "support/ReadResult.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

using test::ExpectSameLines;
using test::Filler;
using test::kReadChunk;
using test::ScrambledLine;

std::string S(const std::string& plain) {
    return Crypt(plain);
}

class FileReaders : public testing::Test {
protected:
    // Every line the reader hands over, blank ones included.
    std::vector<std::string> LinesOf(const std::string& bytes) {
        const std::string path = folder_.Path("lines.dtb");
        test::WriteBytes(path, bytes);
        std::vector<std::string> lines;
        const Result<void> read = ReadScrambledLines(path, [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
        EXPECT_TRUE(read) << read.Error().Reason();
        return lines;
    }

    std::optional<std::string> FieldOf(const std::string& bytes) {
        const std::string path = folder_.Path("field.dat");
        test::WriteBytes(path, bytes);
        const Result<std::string> field = ReadFirstField(path, kStateTextLimit);
        if (!field) {
            EXPECT_EQ(field.Error().path, path);
        }
        return test::TextOrNothing(field);
    }

    test::TempFolder folder_;
};

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;

    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class LineReading : public FileReaders, public testing::WithParamInterface<LinesCase> {};

TEST_P(LineReading, SplitsAsTheFormatSays) {
    ExpectSameLines(LinesOf(GetParam().bytes), GetParam().lines);
}

// Files of the form older writers gave, with no carriage return inside a line, read as they
// always did. A raw line feed in the file unscrambles to 0x8A, which is how it shows inside a
// line.
INSTANTIATE_TEST_SUITE_P(
    Format, LineReading,
    testing::Values(
        LinesCase{"EmptyFile", "", {}}, LinesCase{"OneLineEnd", "\r\n", {""}},
        LinesCase{"TwoLines", ScrambledLine("a") + ScrambledLine("b"), {"a", "b"}},
        LinesCase{"LastLineWithoutEnd", ScrambledLine("a") + S("b"), {"a", "b"}},
        LinesCase{"OnlyTextNoEnd", S("abc"), {"abc"}},
        LinesCase{"LoneLineFeedInsideLine",
                  S("a") + "\n" + S("b") + "\r\n",
                  {"a\x8A"
                   "b"}},
        LinesCase{"LoneCarriageReturnSplits", S("a") + "\r" + S("b") + "\r\n", {"a", "b"}},
        LinesCase{"LineFeedBeforeCarriageReturn", S("a") + "\n\r" + S("b"), {"a\x8A", "b"}},
        LinesCase{"OnlyLineFeed", "\n", {"\x8A"}},
        LinesCase{"LineFeedAfterLineEnd", "\r\n\n", {"", "\x8A"}},
        LinesCase{"BlankLinesKept", "\r\n\r\n" + ScrambledLine("  "), {"", "", "  "}},
        LinesCase{"UntrimmedSpaces", ScrambledLine("  a b  "), {"  a b  "}},
        // Neither a zero byte nor the old end-of-file mark stops the reading.
        LinesCase{"ZeroAndCtrlZInside",
                  std::string("\x80\x00\x1A", 3) + "\r\n" + ScrambledLine("z"),
                  {std::string("\x00\x80\x9A", 3), "z"}},
        LinesCase{"LoneCarriageReturnEndsTheFile", S("a") + "\r", {"a"}},
        LinesCase{"LoneCarriageReturnsOnly", "\r" + S("a") + "\r", {"", "a"}}),
    test::CaseName());

// Two carriage returns in a row are one byte of the line (0x8D once unscrambled); a single one
// ends the line whatever follows it.
INSTANTIATE_TEST_SUITE_P(
    DoubledCarriageReturns, LineReading,
    testing::Values(LinesCase{"InsideALine",
                              S("a") + "\r\r" + S("b") + "\r\n",
                              {"a\x8D"
                               "b"}},
                    LinesCase{"ThenALineFeedInsideTheLine",
                              S("a") + "\r\r\n" + S("b"),
                              {"a\x8D\x8A"
                               "b"}},
                    LinesCase{"FirstInALine", "\r\r" + ScrambledLine("x"), {"\x8Dx"}},
                    LinesCase{"LastInALine", S("a") + "\r\r\r\n" + S("b"), {"a\x8D", "b"}},
                    LinesCase{
                        "ThenALoneOneEndingTheLine", S("a") + "\r\r\r" + S("b"), {"a\x8D", "b"}},
                    LinesCase{"TwoPairs", "\r\r\r\r\r\n", {"\x8D\x8D"}},
                    LinesCase{"AtTheEndOfTheFile", S("a") + "\r\r", {"a\x8D"}},
                    LinesCase{"PairOnlyAtTheEndOfTheFile", "\r\n\r\r", {"", "\x8D"}}),
    test::CaseName());

// Files written before carriage returns were doubled: an entry whose last byte is 0x8D has
// its carriage return meet the line end's, and the pair reads as one byte of the entry. Older
// readers gave "kl\xC3\xAD\xC4" and "b", and "x\xE5" and "b"; this reader gives what follows.
INSTANTIATE_TEST_SUITE_P(
    OlderWriters, LineReading,
    testing::Values(
        // "klíč" (6B 6C C3 AD C4 8D), then "b": the line feed and the next entry join it.
        LinesCase{"EntryEndingIn8DTakesInTheNext",
                  "\xEB\xEC\x43\x2D\x44\x0D\x0D\x0A\xE2\x0D\x0A",
                  {"\x6B\x6C\xC3\xAD\xC4\x8D\x8A\x62"}},
        // "x卍" (78 E5 8D 8D), then "b": one 0x8D stays, the line ends where it did.
        LinesCase{"EntryEndingIn8D8DKeepsOne",
                  "\xF8\x65\x0D\x0D\x0D\x0A\xE2\x0D\x0A",
                  {"\x78\xE5\x8D", "\x62"}}),
    test::CaseName());

// The file is read in chunks; a line end or a line may straddle where one chunk stops.
TEST_F(FileReaders, LinesAcrossReadChunkBoundaries) {
    const std::string first = Filler(kReadChunk - 1, 1); // its CR is the chunk's last byte
    const std::string exact = Filler(kReadChunk, 2);     // fills the chunk, no line end in it
    const std::string longLine = Filler(kReadChunk * 5 / 2, 3);
    const std::string carried = Filler(2 * kReadChunk - 4, 4); // after "a\r\n", ends at 2 MiB
    const std::string endsAtChunk = Filler(kReadChunk - 2, 5);

    const std::vector<LinesCase> cases = {
        {"LineFeedFirstInNextChunk", ScrambledLine(first) + ScrambledLine("next"), {first, "next"}},
        {"OnlyOneLineFeedBelongsToTheEnd",
         ScrambledLine(first) + "\n" + S("x"),
         {first, "\x8A"
                 "x"}},
        {"LoneCarriageReturnAtChunkEnd", S(first) + "\r" + ScrambledLine("x"), {first, "x"}},
        {"FileEndsWithTheChunk", S(first) + "\r", {first}},
        {"LineEndFillsChunk", ScrambledLine(endsAtChunk) + ScrambledLine("x"), {endsAtChunk, "x"}},
        {"LineFeedAfterFullChunkIsText",
         S(exact) + "\n" + ScrambledLine("x"),
         {exact + "\x8A"
                  "x"}},
        {"LineLongerThanChunk", ScrambledLine(longLine) + S("b"), {longLine, "b"}},
        {"CarriedLineEndsAtNextBoundary",
         ScrambledLine("a") + ScrambledLine(carried) + ScrambledLine("c"),
         {"a", carried, "c"}},
        {"LastLineLongerThanChunkWithoutEnd", ScrambledLine("a") + S(longLine), {"a", longLine}},
        // A doubled carriage return cut by the chunk: the first one is the chunk's last byte.
        {"PairAcrossChunks", S(first) + "\r\r" + ScrambledLine("x"), {first + "\x8Dx"}},
        {"PairAcrossChunksThenLineEnd", S(first) + "\r\r\r\n" + S("x"), {first + "\x8D", "x"}},
        {"PairAcrossChunksThenLineFeed",
         S(first) + "\r\r\n" + ScrambledLine("x"),
         {first + "\x8D\x8Ax"}},
        {"PairAcrossChunksAtTheEnd", S(first) + "\r\r", {first + "\x8D"}},
        {"PairFillsTheChunk", S(endsAtChunk) + "\r\r\r\n" + S("x"), {endsAtChunk + "\x8D", "x"}},
        {"PairThenLineEndAcrossChunks",
         S(Filler(kReadChunk - 3, 6)) + "\r\r\r\n" + S("x"),
         {Filler(kReadChunk - 3, 6) + "\x8D", "x"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameLines(LinesOf(c.bytes), c.lines);
    }
}

TEST_F(FileReaders, ManyShortLinesOverSeveralChunks) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 300000; ++i) {
        expected.push_back("/data/" + std::to_string(i));
        bytes += ScrambledLine(expected.back());
    }
    ASSERT_GT(bytes.size(), 3 * kReadChunk);
    ExpectSameLines(LinesOf(bytes), expected);
}

TEST_F(FileReaders, HandlerCanStopTheReading) {
    const std::string path = folder_.Path("stop.dtb");
    test::WriteBytes(path, ScrambledLine("a") + ScrambledLine("b") + ScrambledLine("c"));
    std::vector<std::string> lines;
    const Result<void> read = ReadScrambledLines(path, [&](std::string_view line) {
        lines.emplace_back(line);
        return lines.size() < 2;
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

struct FieldCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> field; // as stored, still scrambled

    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
};

class FieldReading : public FileReaders, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldReading, TakesTheFirstField) {
    EXPECT_EQ(FieldOf(GetParam().bytes), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Format, FieldReading,
    testing::Values(FieldCase{"EmptyFileHoldsNoField", "", std::nullopt},
                    FieldCase{"OnlyLineEndGivesEmpty", "\r\n", ""},
                    FieldCase{"WholeLine", "abc\r\nnext\r\n", "abc"},
                    FieldCase{"NoLineEnd", "abc", "abc"},
                    FieldCase{"LeadingSpacesPassedOver", "   abc\r\n", "abc"},
                    FieldCase{"TrailingSpacesKept", "ab  ,cd", "ab  "},
                    FieldCase{"CommaCuts", "ab,cd\r\n", "ab"},
                    FieldCase{"CommaFirstGivesEmpty", "  ,cd\r\n", ""},
                    FieldCase{"LineFeedCuts", "ab\ncd", "ab"},
                    FieldCase{"CarriageReturnCuts", "ab\rcd", "ab"},
                    FieldCase{"QuotedStopsAtQuote", "\"ab\"cd", "ab"},
                    FieldCase{"QuotedHoldsCommaAndLineEnd", "\"a,b\r\nc\",d", "a,b\r\nc"},
                    FieldCase{"SpacesThenQuoted", "  \"a b\"\r\n", "a b"},
                    FieldCase{"UnclosedQuoteRunsToEnd", "\"abc\r\n", "abc\r\n"},
                    FieldCase{"HighBytesAreText", "\xC1\xA0\xE2\r\n", "\xC1\xA0\xE2"}),
    test::CaseName());

// The field reader reads on only until the field ends, in pieces; a field may cross them.
TEST_F(FileReaders, FieldsLongerThanOneRead) {
    const std::string longField = std::string(40000, 'x') + "y";
    const std::string spaces(20000, ' ');
    const std::vector<FieldCase> cases = {
        {"Unquoted", longField + ",rest", longField},
        {"Quoted", "\"" + longField + ",z\"rest", longField + ",z"},
        {"AfterManySpaces", spaces + "ab,c", "ab"},
        {"ToEndOfFile", longField, longField},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> field = FieldOf(c.bytes);
        ASSERT_TRUE(field.has_value());
        EXPECT_TRUE(*field == *c.field) << field->size() << " bytes, expected " << c.field->size();
    }
}

} // namespace
} // namespace tessaryn
