// Cmd.dat and QUOVA.dat lie in the application folder, which several users may share. Whatever
// someone put in their place, writing them must change nothing but the state file itself.
#include "core/StateFiles.h"

#include "support/CaseName.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaryn {
namespace {

struct PlantedCase {
    const char* name;
    const char* file; // the state file written
    // Puts something in the state file's place that leads to `victim`.
    int (*plant)(const std::string& victim, const std::string& file);
    bool victimExists;

    friend void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }
};

class PlantedStateFile : public testing::TestWithParam<PlantedCase> {
protected:
    test::TempFolder app_;
    test::TempFolder elsewhere_; // another user's files
};

TEST_P(PlantedStateFile, IsReplacedByARegularFileAndNothingElseChanges) {
    const PlantedCase& c = GetParam();
    const std::string file = app_.Path(c.file);
    const std::string victim = elsewhere_.Path("notes.txt");
    if (c.victimExists) {
        test::WriteBytes(victim, "someone's notes\n");
    }
    ASSERT_EQ(c.plant(victim, file), 0);

    EXPECT_TRUE(WriteScrambledLine(file, "/home/u/music.dtb"));

    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(test::ReadBytes(file), test::ScrambledLine("/home/u/music.dtb"));
    if (c.victimExists) {
        EXPECT_EQ(test::ReadBytes(victim), "someone's notes\n");
        EXPECT_EQ(elsewhere_.Names(), std::vector<std::string>{"notes.txt"});
    } else {
        EXPECT_EQ(elsewhere_.Names(), std::vector<std::string>{});
    }
    EXPECT_EQ(app_.Names(), std::vector<std::string>{c.file});
}

int SymbolicLink(const std::string& victim, const std::string& file) {
    return ::symlink(victim.c_str(), file.c_str());
}

int HardLink(const std::string& victim, const std::string& file) {
    return ::link(victim.c_str(), file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedStateFile,
    testing::Values(PlantedCase{"HandOffLinkedToAFile", "Cmd.dat", SymbolicLink, true},
                    PlantedCase{"MarkerLinkedToAFile", "QUOVA.dat", SymbolicLink, true},
                    PlantedCase{"HandOffLinkedToNoFileYet", "Cmd.dat", SymbolicLink, false},
                    PlantedCase{"HandOffHardLinkedToAFile", "Cmd.dat", HardLink, true},
                    PlantedCase{"MarkerHardLinkedToAFile", "QUOVA.dat", HardLink, true}),
    test::CaseName());

} // namespace
} // namespace tessaryn
