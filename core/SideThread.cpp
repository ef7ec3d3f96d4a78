/*
 * Runs an owner's body on a second thread, and ends it by setting a flag that its waits must look
 * at, then joining.
 */
#include "core/SideThread.h"

#include "core/WorkerPriority.h"

#include <new>
#include <system_error>

namespace tessaryn {

SideThread::~SideThread() {
    Stop();
    Join();
}

bool SideThread::Start(std::function<void()> body) noexcept {
    try {
        thread_ = std::thread([body = std::move(body)] {
            YieldToWindowThread();
            body();
        });
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

void SideThread::Stop(const std::function<void()>& alongside) {
    {
        // Setting the flag under the lock keeps a waiter from missing the wake between its check
        // and its sleep.
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (alongside) {
            alongside();
        }
    }
    changed_.notify_all();
}

void SideThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace tessaryn
