/*
 * Turns the program folder as the system reports it into the paths of the files kept there, and
 * checks both steps. ApplyFolderRule first strips the separator from a root; AppFolders::For then
 * puts one separator between that result and each name. For therefore has to be given the rule's
 * result: "D:\" becomes "D:", which gives "D:\Cmd.dat".
 */
#include "core/AppFolders.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessaryn {
namespace {

struct FolderCase {
    const char* name;
    const char* reported;
    // Passed explicitly to both steps, so the Windows cases run on Unix too.
    char separator;
    // Expected from the rule and again, unchanged, in the AppFolders built from it; empty for the
    // Unix root.
    const char* PathFix;
    const char* databases;
    const char* handOff;
    const char* marker;

    // GoogleTest finds this friend through its argument's type and prints the case name in a
    // failure, instead of the raw bytes of the struct.
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class AppFolderRule : public testing::TestWithParam<FolderCase> {};

TEST_P(AppFolderRule, GivesTheFolderAndTheFilesInIt) {
    const FolderCase& c = GetParam();
    const std::string PathFix = ApplyFolderRule(c.reported, c.separator);
    EXPECT_EQ(PathFix, c.PathFix);

    const AppFolders folders = AppFolders::For(PathFix, c.separator);
    EXPECT_EQ(folders.PathFix, c.PathFix);
    EXPECT_EQ(folders.MainDataPath, c.databases);
    EXPECT_EQ(folders.HandOffFile, c.handOff);
    EXPECT_EQ(folders.MarkerFile, c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AppFolderRule,
    testing::Values(
        // A drive root is the only three-character folder Windows reports; it loses its separator.
        FolderCase{"DriveRoot", "D:\\", '\\', "D:", "D:\\Databases", "D:\\Cmd.dat",
                   "D:\\QUOVA.dat"},
        FolderCase{"OtherDriveRoot", "c:\\", '\\', "c:", "c:\\Databases", "c:\\Cmd.dat",
                   "c:\\QUOVA.dat"},
        FolderCase{"FolderOnDrive", "C:\\Program Files\\X", '\\', "C:\\Program Files\\X",
                   "C:\\Program Files\\X\\Databases", "C:\\Program Files\\X\\Cmd.dat",
                   "C:\\Program Files\\X\\QUOVA.dat"},
        FolderCase{"FourCharacters", "C:\\A", '\\', "C:\\A", "C:\\A\\Databases", "C:\\A\\Cmd.dat",
                   "C:\\A\\QUOVA.dat"},
        FolderCase{"UnixRoot", "/", '/', "", "/Databases", "/Cmd.dat", "/QUOVA.dat"},
        FolderCase{"UnixFolder", "/opt/app", '/', "/opt/app", "/opt/app/Databases",
                   "/opt/app/Cmd.dat", "/opt/app/QUOVA.dat"},
        // Three characters on Unix are an ordinary folder name, not a drive root.
        FolderCase{"UnixThreeCharacters", "/ab", '/', "/ab", "/ab/Databases", "/ab/Cmd.dat",
                   "/ab/QUOVA.dat"},
        FolderCase{"UnixFolderWithSpaces", "/home/u/My Apps", '/', "/home/u/My Apps",
                   "/home/u/My Apps/Databases", "/home/u/My Apps/Cmd.dat",
                   "/home/u/My Apps/QUOVA.dat"}),
    test::CaseName());

// Leaves out the separator in both calls, so their defaults are what is tested: "/" becomes "",
// and the hand-off file still starts with "/".
TEST(AppFolders, NativeSeparatorIsTheUnixOne) {
    EXPECT_EQ(ApplyFolderRule("/"), "");
    EXPECT_EQ(AppFolders::For(ApplyFolderRule("/")).HandOffFile, "/Cmd.dat");
}

} // namespace
} // namespace tessaryn
