// A save must leave the file the same file for everyone who had a claim on it: its owner, its
// group, its permission bits, its ACL and other extended attributes, and every hard link to it.
#include "core/Database.h"

#include "core/EntryBuffer.h"
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sched.h>
#include <span>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {
namespace {

using test::ScrambledLine;

// What a reader, the owner or the other links would notice of a file, its bytes apart.
struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    std::map<std::string, std::string> attributes;

    bool operator==(const Identity&) const = default;

    friend void PrintTo(const Identity& id, std::ostream* os) {
        *os << "uid " << id.uid << " gid " << id.gid << " mode 0" << std::oct << id.mode << std::dec
            << " links " << id.links << " attributes";
        for (const auto& [name, value] : id.attributes) {
            *os << " " << name << "(" << value.size() << " bytes)";
        }
    }
};

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

Identity IdentityOf(const std::string& path) {
    const struct stat info = StatOf(path);
    Identity id{info.st_uid, info.st_gid, info.st_mode & 07777, info.st_nlink, {}};
    std::vector<char> names(64 * 1024);
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(64 * 1024);
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        id.attributes[name] =
            length < 0 ? "unreadable" : std::string(value.data(), static_cast<std::size_t>(length));
    }
    return id;
}

// A POSIX access ACL in the kernel's xattr form: version 2, then (tag, permissions, id) each.
std::string AccessAcl(uid_t namedReader) {
    constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
    struct Entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, kUndefined},  // user::rw-
                             {0x02, 4, namedReader}, // user:<reader>:r--
                             {0x04, 0, kUndefined},  // group::---
                             {0x10, 4, kUndefined},  // mask::r--
                             {0x20, 0, kUndefined}}; // other::---
    std::string blob;
    const auto put = [&blob](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            blob.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return blob;
}

// A group the saver may hand a file it owns, other than its own: any group for root, else one
// of the user's supplementary groups. 0 when there is none.
gid_t OtherGroupOfSaver() {
    if (test::RunningAsRoot()) {
        return 29; // Debian's "audio"; only the number matters
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (const gid_t group :
         std::span(groups).first(static_cast<std::size_t>(std::max(count, 0)))) {
        if (group != ::getegid()) {
            return group;
        }
    }
    return 0;
}

class SaveKeepsIdentity;

struct IdentityCase {
    const char* name;
    test::RunAs saver;
    bool needsRoot; // the file's owner or group can only be set up by a root test run
    bool inPlace;   // written over the old file rather than replacing it
    // Prepares the file at path; returns why the case cannot run here, or "".
    std::string (*prepare)(const std::string& path);

    friend void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }
};

class SaveKeepsIdentity : public testing::TestWithParam<IdentityCase> {
protected:
    test::TempFolder folder_;
    const std::string path_ = folder_.Path("list.dtb");
};

TEST_P(SaveKeepsIdentity, OwnerGroupModeAttributesAndLinksStay) {
    const IdentityCase& c = GetParam();
    if (c.needsRoot && !test::RunningAsRoot()) {
        GTEST_SKIP() << "setting another owner or group up needs a root test run";
    }
    const bool dropped = c.saver == test::RunAs::Unprivileged && test::RunningAsRoot();
    if (dropped) {
        // The saver must be able to write beside the file: its folder is the saver's.
        const test::UserIds user = test::UnprivilegedUser();
        ASSERT_EQ(::chown(folder_.Path().c_str(), user.uid, user.gid), 0);
    }
    test::WriteBytes(path_, ScrambledLine("/old/1") + ScrambledLine("/old/2"));
    if (const std::string skip = c.prepare(path_); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const Identity before = IdentityOf(path_);
    const ino_t inode = StatOf(path_).st_ino;
    const std::vector<std::string> names = folder_.Names();

    const test::ChildOutcome outcome = test::RunInChild(
        [&] {
            return test::Describe(SaveDatabase(path_, EntryBuffer{"/new/1", "/new/2"}));
        },
        c.saver);

    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, "ok");
    const std::string saved = ScrambledLine("/new/1") + ScrambledLine("/new/2");
    EXPECT_EQ(test::ReadBytes(path_), saved);
    EXPECT_EQ(IdentityOf(path_), before);
    EXPECT_EQ(StatOf(path_).st_ino == inode, c.inPlace)
        << (c.inPlace ? "expected the old file written in place" : "expected a new file");
    for (const std::string& name : names) {
        if (name != "list.dtb") { // another link to the same file
            EXPECT_EQ(test::ReadBytes(folder_.Path(name)), saved) << name;
        }
    }
    EXPECT_EQ(folder_.Names(), names); // no copy or temporary file left beside it
}

std::string ChangeOwner(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) {
        return "cannot set owner and mode: " + std::string(std::strerror(errno));
    }
    return {};
}

std::string SetAttribute(const std::string& path, const char* name, const std::string& value) {
    if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
        if (errno == ENOTSUP) {
            return std::string("this file system keeps no ") + name + " attribute";
        }
        return std::string("setxattr ") + name + ": " + std::strerror(errno);
    }
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveKeepsIdentity,
    testing::Values(
        IdentityCase{"GroupThatReadsTheFile", test::RunAs::Caller, false, false,
                     [](const std::string& path) -> std::string {
                         const gid_t group = OtherGroupOfSaver();
                         if (group == 0) {
                             return "the test user belongs to no second group";
                         }
                         return ChangeOwner(path, ::geteuid(), group, 0640);
                     }},
        IdentityCase{"GroupTheSaverIsNotIn", test::RunAs::Unprivileged, true, true,
                     [](const std::string& path) {
                         return ChangeOwner(path, test::UnprivilegedUser().uid, 29, 0640);
                     }},
        IdentityCase{"AclWithANamedReader", test::RunAs::Caller, false, false,
                     [](const std::string& path) {
                         return SetAttribute(path, "system.posix_acl_access", AccessAcl(12345));
                     }},
        IdentityCase{"AclOnTheSaversOwnFile", test::RunAs::Unprivileged, true, false,
                     [](const std::string& path) {
                         const test::UserIds user = test::UnprivilegedUser();
                         if (auto skip = ChangeOwner(path, user.uid, user.gid, 0600);
                             !skip.empty()) {
                             return skip;
                         }
                         return SetAttribute(path, "system.posix_acl_access", AccessAcl(12345));
                     }},
        // A file made in the folder takes the folder's default ACL, which the old file lacks.
        IdentityCase{"FolderWithADefaultAcl", test::RunAs::Caller, false, false,
                     [](const std::string& path) {
                         return SetAttribute(path.substr(0, path.rfind('/')),
                                             "system.posix_acl_default", AccessAcl(12345));
                     }},
        IdentityCase{"UserAttribute", test::RunAs::Caller, false, false,
                     [](const std::string& path) {
                         return SetAttribute(path, "user.origin", "shared by ann");
                     }},
        IdentityCase{"SecondHardLink", test::RunAs::Caller, false, true,
                     [](const std::string& path) -> std::string {
                         const std::string other = path.substr(0, path.rfind('/')) + "/other.dtb";
                         if (::link(path.c_str(), other.c_str()) != 0) {
                             return "link: " + std::string(std::strerror(errno));
                         }
                         return {};
                     }},
        IdentityCase{"UsersFileSavedByRoot", test::RunAs::Caller, true, false,
                     [](const std::string& path) {
                         const test::UserIds user = test::UnprivilegedUser();
                         return ChangeOwner(path, user.uid, user.gid, 0600);
                     }},
        IdentityCase{"AnotherOwnersWritableFile", test::RunAs::Unprivileged, true, true,
                     [](const std::string& path) { return ChangeOwner(path, 0, 0, 0666); }}),
    test::CaseName());

class SaveReadOnly : public testing::TestWithParam<mode_t> {};

// No write bit for anyone means "leave it alone"; root, who passes every permission check,
// must honour it as well, so this runs as the caller (root in CI).
TEST_P(SaveReadOnly, IsRefusedForEveryoneRootIncluded) {
    test::TempFolder folder;
    const std::string path = folder.Path("list.dtb");
    const std::string old = ScrambledLine("/old");
    test::WriteBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);

    const std::string refused = test::Describe(path, std::errc::permission_denied);
    EXPECT_EQ(test::Describe(SaveDatabase(path, EntryBuffer{"/new"})), refused);
    EXPECT_EQ(test::Describe(WriteEmptyDatabase(path)), refused);
    EXPECT_EQ(StatOf(path).st_mode & 07777, GetParam());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"list.dtb"});
    // A normal user may not read a file of mode 0000 either; the owner's read bit comes back
    // only to compare the content.
    ASSERT_EQ(::chmod(path.c_str(), GetParam() | S_IRUSR), 0);
    EXPECT_EQ(test::ReadBytes(path), old);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveReadOnly, testing::Values(0444, 0400, 0555, 0000));

// A file mounted over another one cannot be renamed over; it is written in place instead.
TEST(SaveMountedFile, IsWrittenInPlace) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "mounting needs a root test run";
    }
    test::TempFolder folder;
    const std::string source = folder.Path("source.dtb");
    const std::string mounted = folder.Path("list.dtb");
    test::WriteBytes(source, ScrambledLine("/old"));
    test::WriteBytes(mounted, ScrambledLine("/underneath"));

    const test::ChildOutcome outcome = test::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return "skip: cannot bind-mount here: " + std::string(std::strerror(errno));
        }
        const std::string saved = test::Describe(SaveDatabase(mounted, EntryBuffer{"/new"}));
        return saved + " | " + test::ReadBytes(mounted);
    });
    if (outcome.output.starts_with("skip: ")) {
        GTEST_SKIP() << outcome.output;
    }
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, "ok | " + ScrambledLine("/new"));
    EXPECT_EQ(test::ReadBytes(source),
              ScrambledLine("/new")); // the mounted file took the new content
    EXPECT_EQ(test::ReadBytes(mounted), ScrambledLine("/underneath"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"list.dtb", "source.dtb"}));
}

// In a sticky folder anyone may write, such as /tmp, the system refuses to follow a link that
// another user planted; a save must be refused with it rather than write where the link points.
TEST(SaveThroughPlantedLink, InASharedFolderIsRefusedByTheSystem) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "planting a link as another user needs a root test run";
    }
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    if (!(setting >> protectedLinks) || protectedLinks == 0) {
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine";
    }
    test::TempFolder folder;
    const std::string shared = folder.Path("shared");
    const std::string victim = folder.Path("notes.txt");
    const std::string path = shared + "/list.dtb";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    test::WriteBytes(victim, "root's notes\n");
    const test::ChildOutcome planted =
        test::RunInChild([&] { return std::to_string(::symlink(victim.c_str(), path.c_str())); },
                         test::RunAs::Unprivileged);
    ASSERT_EQ(planted.output, "0");

    EXPECT_EQ(test::Describe(SaveDatabase(path, EntryBuffer{"/new"})),
              test::Describe(path, std::errc::permission_denied));
    EXPECT_EQ(test::ReadBytes(victim), "root's notes\n");
}

} // namespace
} // namespace tessaryn
