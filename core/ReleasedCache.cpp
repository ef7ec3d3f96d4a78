/*
 * Runs the page-dropping call on one background thread at a time, joined before another starts.
 */
#include "core/ReleasedCache.h"

#include <fcntl.h>
#include <system_error>

namespace tessaryn {

void ReleasedCache::Start(int fd) noexcept {
    Wait();
    try {
        thread_ = std::jthread([fd] { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
    } catch (const std::system_error&) {
        // Left to the file's last close.
    }
}

void ReleasedCache::Wait() noexcept {
    // join() without a thread would throw, which noexcept makes fatal.
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace tessaryn
