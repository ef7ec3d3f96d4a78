#pragma once

#include <thread>

namespace tessaryn {

// Drops the pages of a file that the system keeps cached, on a thread of its own. A save that
// replaces a large file starts this before it writes: the old content is on disk and is about to
// go, and its pages, given back at once, are the memory the new content is written into, where
// otherwise the system would have to reclaim other memory for it while the save waits.
class ReleasedCache {
public:
    ReleasedCache() = default;
    ReleasedCache(const ReleasedCache&) = delete;
    ReleasedCache& operator=(const ReleasedCache&) = delete;
    ~ReleasedCache() { Wait(); }

    // Starts dropping the pages of `fd`, which must stay open until Wait() returns. Without a
    // thread nothing is dropped: the file's last close drops them, as it always would.
    void Start(int fd) noexcept;
    void Wait() noexcept;

private:
    std::jthread thread_;
};

} // namespace tessaryn
