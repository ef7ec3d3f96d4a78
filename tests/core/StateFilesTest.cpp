/*
 * Checks the two small state files a run leaves on disk, a hand-off line and a marker, by writing
 * them into a temporary folder and reading them back. Both go through the same writer,
 * WriteScrambledLine, but are read by different rules: ReadHandOffText gives back the whole first
 * line, while ReadMarkerText takes its first field. The raw bytes are compared with the test
 * helpers' own ScrambledLine, so a writer and a reader that err in the same way still show.
 * Parameter tables then cover awkward bytes, the size cap and the caseless first-run comparison.
 */
#include "core/StateFiles.h"

#include "core/Crypt.h"
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LineData.h"
#include "support/ReadResult.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace tessaryn {
namespace {

class StateFiles : public testing::Test {
protected:
    // Declared before the two paths because members are initialised in declaration order and both
    // paths are asked of it. The paths are names alone: no file exists until a test writes one.
    test::TempFolder folder_;
    const std::string handOff_ = folder_.Path("Cmd.dat");
    const std::string marker_ = folder_.Path("QUOVA.dat");
};

TEST_F(StateFiles, ScrambledLineIsTheTextScrambledAndOneLineEnd) {
    ASSERT_TRUE(WriteScrambledLine(handOff_, "\"/home/u/a b.dtb\""));
    EXPECT_EQ(test::ReadBytes(handOff_), test::ScrambledLine("\"/home/u/a b.dtb\""));

    ASSERT_TRUE(WriteScrambledLine(handOff_, ""));
    EXPECT_EQ(test::ReadBytes(handOff_), "\r\n");
}

// The old 5000 bytes must be gone, not just overwritten at the front; a writer that did not
// truncate would leave a tail of q behind the short line.
TEST_F(StateFiles, ScrambledLineReplacesLongerContent) {
    test::WriteBytes(handOff_, std::string(5000, 'q'));
    ASSERT_TRUE(WriteScrambledLine(handOff_, "x"));
    EXPECT_EQ(test::ReadBytes(handOff_), test::ScrambledLine("x"));
}

struct HandOffCase {
    const char* name;
    std::string text;

    friend void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }
};

// Takes its parameter through WithParamInterface because StateFiles already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class HandOffText : public StateFiles, public testing::WithParamInterface<HandOffCase> {};

// A path must come back as it was written, whatever bytes it holds: a field reader would cut
// or shorten every one of these.
TEST_P(HandOffText, ComesBackWhole) {
    ASSERT_TRUE(WriteScrambledLine(handOff_, GetParam().text));
    EXPECT_EQ(test::TextOrNothing(ReadHandOffText(handOff_)), GetParam().text);
}

// The case names pair a byte with what it is stored as: 0xAC becomes a comma (0x2C), 0xA2 a quote
// (0x22), 0x8A a line feed (0x0A). In HanHalf, 0x8D 0x8A thus look like the line end itself, yet
// must not cut the text. Some literals are split because a hex escape takes in all hex digits that
// follow: the b of b.dtb would join \x8A.
INSTANTIATE_TEST_SUITE_P(
    Paths, HandOffText,
    testing::Values(HandOffCase{"Plain", "/home/u/list.dtb"}, HandOffCase{"Empty", ""},
                    HandOffCase{"Quoted", "\"/home/u/my list.dtb\""},
                    HandOffCase{"ByteScramblingToComma", "/home/u/Pi\xC3\xAC/list.dtb"},
                    HandOffCase{"ByteScramblingToQuote", "/tmp/\xA2quoted\xA2.dtb"},
                    HandOffCase{"ByteScramblingToLineFeed", "/tmp/a\x8A"
                                                            "b.dtb"},
                    HandOffCase{"LeadingBytesScramblingToSpaces", "\xA0\xA0/tmp/x.dtb"},
                    HandOffCase{"RealCommaAndSpaces", "  /tmp/a, b.dtb  "},
                    // Letters whose UTF-8 form holds 0x8D, which is stored as a carriage return.
                    HandOffCase{"CzechCWithCaron", "/home/u/\xC4\x8D"
                                                   "e\xC5\xA1tina.dtb"},
                    HandOffCase{"CyrillicE", "/home/u/\xD1\x8D.dtb"},
                    HandOffCase{"CapitalIWithAcute", "/home/u/\xC3\x8D.dtb"},
                    HandOffCase{"HanHalf", "/home/u/\xE5\x8D\x8A.dtb"},
                    HandOffCase{"HanHalfOnly", "\xE5\x8D\x8A"}),
    test::CaseName());

TEST_F(StateFiles, HandOffTextHoldsEveryByteInEveryPlace) {
    for (const test::PlacedByte& placed : test::EveryByteInEveryPlace()) {
        ASSERT_TRUE(WriteScrambledLine(handOff_, placed.entry)) << placed.name;
        // A wrong file stops the loop, since reading it back would prove nothing; a wrong read
        // below is reported and the loop goes on to the next byte.
        ASSERT_EQ(test::ReadBytes(handOff_), test::ScrambledLine(placed.entry)) << placed.name;
        EXPECT_EQ(test::TextOrNothing(ReadHandOffText(handOff_)), placed.entry) << placed.name;
    }
}

TEST_F(StateFiles, HandOffTextIsOnlyTheFirstLine) {
    test::WriteBytes(handOff_, test::ScrambledLine("/first") + test::ScrambledLine("/second"));
    EXPECT_EQ(test::TextOrNothing(ReadHandOffText(handOff_)), "/first");
}

// Each failure keeps its reason; an empty file has no line to give.
TEST_F(StateFiles, HandOffTextFailsWithoutALine) {
    EXPECT_EQ(test::Describe(ReadHandOffText(handOff_)),
              test::Describe(handOff_, std::errc::no_such_file_or_directory));
    test::WriteBytes(handOff_, "");
    EXPECT_EQ(test::Describe(ReadHandOffText(handOff_)),
              test::Describe(handOff_, std::errc::no_message_available));
    // The file has to go first, as mkdir fails on a path that already exists.
    ASSERT_EQ(::remove(handOff_.c_str()), 0);
    ASSERT_EQ(::mkdir(handOff_.c_str(), 0700), 0);
    EXPECT_EQ(test::Describe(ReadHandOffText(handOff_)),
              test::Describe(handOff_, std::errc::is_a_directory));
}

struct MarkerCase {
    const char* name;
    std::string bytes;
    // Empty optional where the read must fail, which differs from an empty text: a lone line end
    // gives "", a file of no bytes gives nothing.
    std::optional<std::string> text;

    friend void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }
};

class MarkerText : public StateFiles, public testing::WithParamInterface<MarkerCase> {};

// In the Quoted case the quotes keep the raw comma and line end inside the field. They are then
// unscrambled like the rest, so they come out as Crypt(",\r\n") between a and b, and the c after
// the closing quote is dropped.
TEST_P(MarkerText, IsTheFirstFieldUnscrambled) {
    test::WriteBytes(marker_, GetParam().bytes);
    EXPECT_EQ(test::TextOrNothing(ReadMarkerText(marker_)), GetParam().text);
}

// Raw quotes, commas and spaces in the file are field syntax; their scrambled look-alikes are
// text.
INSTANTIATE_TEST_SUITE_P(
    Files, MarkerText,
    testing::Values(
        MarkerCase{"LaterRunText", test::ScrambledLine(kLaterRunText), std::string(kLaterRunText)},
        MarkerCase{"FirstRunText", test::ScrambledLine(kFirstRunText), std::string(kFirstRunText)},
        MarkerCase{"OnlyLineEnd", "\r\n", ""}, MarkerCase{"EmptyFile", "", std::nullopt},
        MarkerCase{"LeadingSpaces", "   " + test::ScrambledLine("abc"), "abc"},
        MarkerCase{"CommaCuts", Crypt("ab") + "," + test::ScrambledLine("cd"), "ab"},
        MarkerCase{"Quoted", "\"" + Crypt("a") + ",\r\n" + Crypt("b") + "\"" + Crypt("c"),
                   "a" + Crypt(",\r\n") + "b"},
        MarkerCase{"NoLineEnd", Crypt("abc"), "abc"}),
    test::CaseName());

TEST_F(StateFiles, MarkerTextFailsWithoutAFile) {
    EXPECT_EQ(test::Describe(ReadMarkerText(marker_)),
              test::Describe(marker_, std::errc::no_such_file_or_directory));
}

TEST_F(StateFiles, MarkerWrittenIsReadBack) {
    ASSERT_TRUE(WriteScrambledLine(marker_, kLaterRunText));
    const Result<std::string> text = ReadMarkerText(marker_);
    // Stops here on a failed read, because the lines below dereference the result.
    ASSERT_TRUE(text) << text.Error().Reason();
    EXPECT_EQ(*text, kLaterRunText);
    EXPECT_FALSE(IsFirstRunText(*text));
}

// Both state files hold at most 64 KiB of text; the sizes are written out here, not taken from
// the program, so that a changed cap shows.
struct CapCase {
    const char* name;
    std::size_t bytes;
    bool kept;

    friend void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }
};

class StateTextCap : public StateFiles, public testing::WithParamInterface<CapCase> {
protected:
    // The text back whole, or the failure of a file that holds more than its text can be.
    void ExpectReadBack(const Result<std::string>& read, const std::string& path,
                        const std::string& text) const {
        // The assertion returns from this helper alone, not from the calling test, so the call
        // should stay the test's last step.
        if (GetParam().kept) {
            ASSERT_EQ(test::Describe(read), "ok");
            // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 64 KiB of
            // text.
            EXPECT_TRUE(*read == text) << read->size() << " bytes";
        } else {
            EXPECT_EQ(test::Describe(read), test::Describe(path, std::errc::file_too_large));
        }
    }
};

TEST_P(StateTextCap, HandOffTextIsReadUpToTheCap) {
    const std::string text(GetParam().bytes, 'x');
    // The write must succeed even for the sizes that cannot be read back: the cap is the reader's.
    ASSERT_TRUE(WriteScrambledLine(handOff_, text));
    ExpectReadBack(ReadHandOffText(handOff_), handOff_, text);
}

TEST_P(StateTextCap, MarkerTextIsReadUpToTheCap) {
    const std::string text(GetParam().bytes, 'x');
    ASSERT_TRUE(WriteScrambledLine(marker_, text));
    ExpectReadBack(ReadMarkerText(marker_), marker_, text);
}

// The cap counts text, not file size: 65,536 bytes of text make a file of 65,538 with CR and LF,
// and it must still be read. One byte more fails outright instead of coming back cut.
INSTANTIATE_TEST_SUITE_P(Sizes, StateTextCap,
                         testing::Values(CapCase{"OneByteUnder64KiB", 65'535, true},
                                         CapCase{"Exactly64KiB", 65'536, true},
                                         CapCase{"OneByteOver64KiB", 65'537, false},
                                         CapCase{"OneMiB", 1'048'576, false}),
                         test::CaseName());

struct FirstRunCase {
    const char* text;
    bool firstRun;

    friend void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.text; }
};

// Needs no folder, since IsFirstRunText works on a string alone.
class FirstRunText : public testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunText, IsComparedWithoutRegardToCase) {
    EXPECT_EQ(IsFirstRunText(GetParam().text), GetParam().firstRun) << GetParam().text;
}

// Letter case is the one difference allowed; a missing mark or an extra space makes another text.
// The \x01 case catches folding by clearing bit 0x20 in every byte, which would turn '!' (0x21)
// into 0x01 and call the two equal. Without a name generator the cases are numbered from 0, as the
// texts hold spaces that test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Texts, FirstRunText,
    testing::Values(FirstRunCase{"Die Anwendung wird zum Ersten Mal gestartet!", true},
                    FirstRunCase{"DIE ANWENDUNG WIRD ZUM ERSTEN MAL GESTARTET!", true},
                    FirstRunCase{"die anwendung wird zum ersten mal gestartet!", true},
                    FirstRunCase{"dIE aNWENDUNG WIRD zUM eRSTEN mAL GESTARTET!", true},
                    FirstRunCase{"Die Anwendung wird nicht zum Ersten Mal gestartet!", false},
                    FirstRunCase{"Die Anwendung wird zum Ersten Mal gestartet", false},
                    FirstRunCase{"Die Anwendung wird zum Ersten Mal gestartet! ", false},
                    FirstRunCase{" Die Anwendung wird zum Ersten Mal gestartet!", false},
                    FirstRunCase{"Die Anwendung wird zum Ersten Mal gestartet\x01", false},
                    FirstRunCase{"", false}));

} // namespace
} // namespace tessaryn
