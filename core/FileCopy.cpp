/*
 * Copies and hashes by explicit offsets with pread and pwrite, so the descriptors' own file
 * positions are neither used nor moved. CopyOver() builds on CopyBytes() and takes its count as
 * the new length.
 */
#include "core/FileCopy.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace tessaryn {

int CopyBytes(int from, off_t fromAt, int to, off_t toAt, char* buffer, ContentHash* hash,
              std::uint64_t& copied) noexcept {
    copied = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer, kCopyBufferSize, fromAt);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        // A write may take less than asked. If 1000 bytes were read and 600 written, the next
        // round writes the other 400 from buffer + 600 at toAt + 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), toAt + done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += written;
        }
        // Hashed only once the whole piece is written, so after a failed write the hash lacks that
        // piece, as does `copied`.
        if (hash != nullptr) {
            hash->Add(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        fromAt += got;
        toAt += got;
        copied += static_cast<std::uint64_t>(got);
    }
}

int CopyOver(int from, off_t fromAt, int to, char* buffer) noexcept {
    std::uint64_t copied = 0;
    if (const int error = CopyBytes(from, fromAt, to, 0, buffer, nullptr, copied); error != 0) {
        return error;
    }
    // Cut only after the copy succeeded: a longer old file would otherwise keep its tail past the
    // new end.
    if (::ftruncate(to, static_cast<off_t>(copied)) != 0 || ::fsync(to) != 0) {
        return errno;
    }
    return 0;
}

int HashFrom(int fd, off_t from, char* buffer, ContentHash& hash) noexcept {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, kCopyBufferSize, from);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        hash.Add(std::string_view(buffer, static_cast<std::size_t>(got)));
        from += got;
    }
}

} // namespace tessaryn
