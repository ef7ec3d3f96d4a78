#include "core/LateCloser.h"

#include "core/FileCloser.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace tessaryn {

namespace {

// Owns the program's closing thread. After a fork the child has none of the parent's threads, and
// the parent's lock may have been held at that moment: the child forgets that closing thread
// (its descriptors close when the child ends) and starts its own when it needs one.
class Closers {
public:
    Closers() {
        ::pthread_atfork(nullptr, nullptr, [] { Get().current_.store(nullptr); });
    }
    Closers(const Closers&) = delete;
    Closers& operator=(const Closers&) = delete;
    ~Closers() { delete current_.exchange(nullptr); }

    static Closers& Get() {
        static Closers closers;
        return closers;
    }

    FileCloser& Current() {
        FileCloser* current = current_.load();
        if (current != nullptr) {
            return *current;
        }
        auto* created = new FileCloser([](UniqueFd fd) { fd.Close(); });
        if (current_.compare_exchange_strong(current, created)) {
            return *created;
        }
        delete created; // another thread was first
        return *current;
    }

private:
    std::atomic<FileCloser*> current_{nullptr};
};

} // namespace

void LateCloser::Close(UniqueFd fd) noexcept {
    try {
        Closers::Get().Current().Hand(std::move(fd));
    } catch (const std::bad_alloc&) {
        fd.Close();
    }
}

void LateCloser::Drain() {
    Closers::Get().Current().WaitForCloses();
}

} // namespace tessaryn
