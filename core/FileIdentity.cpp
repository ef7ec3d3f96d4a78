#include "core/FileIdentity.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

// A list or a value can grow between asking for its size and reading it; a few rounds settle it.
constexpr int kSizeRounds = 8;

std::optional<std::vector<std::string>> AttributeNames(int fd) {
    for (int round = 0; round < kSizeRounds; ++round) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return std::vector<std::string>{}; // a file system without them has none
            }
            return std::nullopt;
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got < 0) {
            if (errno == ERANGE) {
                continue;
            }
            return std::nullopt;
        }
        std::vector<std::string> result;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            std::string name(names.data() + at);
            at += name.size() + 1;
            result.push_back(std::move(name));
        }
        return result;
    }
    return std::nullopt;
}

std::optional<std::vector<char>> AttributeValue(int fd, const std::string& name) {
    for (int round = 0; round < kSizeRounds; ++round) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got =
            size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0) {
            if (errno == ERANGE) {
                continue;
            }
            return std::nullopt;
        }
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
    return std::nullopt;
}

bool CopyAttributes(int from, int to) {
    const auto names = AttributeNames(from);
    const auto present = AttributeNames(to);
    if (!names || !present) {
        return false;
    }
    // The new file may have been given attributes of its own, such as an ACL inherited from the
    // folder's default ACL; the old file's set must be reproduced exactly, so those go.
    for (const std::string& name : *present) {
        bool kept = false;
        for (const std::string& wanted : *names) {
            kept = kept || wanted == name;
        }
        if (!kept && ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    for (const std::string& name : *names) {
        const auto value = AttributeValue(from, name);
        if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CopyIdentity(int from, int to) noexcept {
    try {
        struct stat wanted {};
        if (::fstat(from, &wanted) != 0) {
            return false;
        }
        // Owner first: a change of owner clears the set-user-ID and set-group-ID bits, and
        // setting an ACL rewrites the group bits, so the mode is set last.
        if (::fchown(to, wanted.st_uid, wanted.st_gid) != 0 || !CopyAttributes(from, to) ||
            ::fchmod(to, wanted.st_mode & 07777) != 0) {
            return false;
        }
        // The system may quietly drop a bit it does not grant (set-group-ID for a group the
        // user is not in); only what is really there counts.
        struct stat got {};
        return ::fstat(to, &got) == 0 && got.st_uid == wanted.st_uid &&
               got.st_gid == wanted.st_gid && (got.st_mode & 07777) == (wanted.st_mode & 07777);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tessaryn
