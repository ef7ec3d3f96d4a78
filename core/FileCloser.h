#pragma once

#include "core/SideThread.h"
#include "core/UniqueFd.h"

#include <deque>
#include <functional>

namespace tessaryn {

// Closes files on a thread beside the caller's. The last close of a large file gives its blocks
// back to the file system: for an undo step's file of a few hundred megabytes that held the
// window's thread for over 20 ms. Files are closed in the order they were handed over; the
// destructor closes what is still waiting and joins the thread. The program's own closer is
// LateCloser's; tests make their own to watch the closes.
class FileCloser {
public:
    // What closing a file takes; by default the descriptor just goes.
    using CloseFile = std::function<void(UniqueFd)>;

    explicit FileCloser(CloseFile close = [](UniqueFd) {});
    ~FileCloser();
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

    // Closes `fd` on the closer's thread; here and now where no thread could be started.
    void Hand(UniqueFd fd);
    // Returns once every file handed over before is closed.
    void WaitForCloses();

private:
    void Run();

    CloseFile close_;
    std::deque<UniqueFd> waiting_; // guarded by the side thread's lock
    bool closing_ = false;         // guarded by the side thread's lock
    SideThread side_;              // declared last: it ends before what it works on goes
};

} // namespace tessaryn
