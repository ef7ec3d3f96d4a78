#include "core/ParallelScramble.h"

#include "core/UsableCores.h"

#include "core/Crypt.h"
#include "core/EntryList.h"
#include "core/FileError.h"
#include "core/ScramblingWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaryn {

namespace {

static_assert(ParallelScramble::kWriteChunk == ScramblingWriter::kWriteChunk);

constexpr std::size_t kPieceSize = ParallelScramble::kWriteChunk;
// A run is cut where its entries and line ends reach this, so that it mostly fills one piece
// and the entry that ends it rarely spills into a second one.
constexpr std::size_t kRunBytes = kPieceSize - kPieceSize / 16;
// Below this many entries a save is over before threads would pay for themselves.
constexpr std::size_t kParallelEntries = 16384;
// Two keep ahead of the writes; more only crowd the thread that writes, whose writes then
// slowed (10M entries: 0.41 s with one or two, 0.47 s with four, against 0.38 s for the floor).
constexpr unsigned kMostThreads = 2;

constexpr char kBecomesCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
constexpr std::string_view kUnscrambledLineEnd = "\x8D\x8A";
static_assert(kUnscrambledLineEnd[0] == kBecomesCarriageReturn &&
              kUnscrambledLineEnd[1] == static_cast<char>('\n' ^ kScrambleOffset));

struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

Piece NewPiece() {
    return Piece{std::unique_ptr<char[]>(new char[kPieceSize]), 0};
}

// What the threads share, under one lock: the runs handed out so far, the pieces made ready for
// the writer, the run it writes, and the first failure.
class Pipeline {
public:
    Pipeline(const ByteSink& sink, std::string name, const EntryList& list, unsigned threads)
        : sink_(sink), name_(std::move(name)), list_(list), count_(list.Count()),
          slots_(threads + 1) {}

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline() {
        Stop();
        threads_.clear(); // joins them, before what they use goes
    }

    // False when not one thread could be started.
    bool Start(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { Scramble(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return !threads_.empty();
    }

    // On the calling thread: each run's pieces in turn, in the list's order.
    Result<void> WriteAll() {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return failure_ || (writing_ == nextRun_ && nextEntry_ >= count_) ||
                           (writing_ < nextRun_ && SlotOf(writing_).ready);
                });
                if (failure_) {
                    return *failure_;
                }
                if (writing_ == nextRun_) {
                    return {}; // every run written
                }
                Slot& slot = SlotOf(writing_);
                piece = std::move(*slot.ready);
                slot.ready.reset();
                if (slot.last) {
                    ++writing_; // its slot is free for a later run
                }
                changed_.notify_all();
            }
            Result<void> written = sink_(std::string_view(piece.bytes.get(), piece.size));
            std::lock_guard lock(mutex_);
            if (!written) {
                Fail(written.Error());
                return *failure_;
            }
            piece.size = 0;
            spare_.push_back(std::move(piece));
        }
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    struct Slot {
        std::optional<Piece> ready; // scrambled, for the writer
        bool last = false;          // the run's last piece is the one ready
    };

    Slot& SlotOf(std::uint64_t run) { return slots_[run % slots_.size()]; }

    // Under the lock.
    void Fail(FileError error) {
        if (!failure_) {
            failure_ = std::move(error);
        }
        stopped_ = true;
        changed_.notify_all();
    }

    // One scrambling thread: run after run until none is left.
    void Scramble() {
        try {
            std::unique_lock lock(mutex_);
            for (;;) {
                // A run may start once its slot is free: no more runs ahead of the writer than
                // there are slots.
                changed_.wait(lock, [this] {
                    return stopped_ || nextEntry_ >= count_ || nextRun_ < writing_ + slots_.size();
                });
                if (stopped_ || nextEntry_ >= count_) {
                    return;
                }
                const std::uint64_t run = nextRun_++;
                const std::size_t begin = nextEntry_;
                std::size_t end = begin;
                for (std::size_t bytes = 0; end < count_ && bytes < kRunBytes; ++end) {
                    bytes += list_.EntryAt(end).size() + kUnscrambledLineEnd.size();
                }
                nextEntry_ = end;
                SlotOf(run) = Slot{};
                Piece piece = TakeSpare();
                lock.unlock();
                if (!ScrambleRun(run, begin, end, piece)) {
                    return;
                }
                lock.lock();
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex_);
            Fail(FileError::FromErrno(name_, ENOMEM));
        }
    }

    // Under the lock: a piece written already, or a new one.
    Piece TakeSpare() {
        if (spare_.empty()) {
            return NewPiece();
        }
        Piece piece = std::move(spare_.back());
        spare_.pop_back();
        return piece;
    }

    // Without the lock: the run's lines, scrambled, into pieces for the writer. False once the
    // work has stopped.
    bool ScrambleRun(std::uint64_t run, std::size_t begin, std::size_t end, Piece& piece) {
        for (std::size_t i = begin; i < end; ++i) {
            std::string_view text = list_.EntryAt(i);
            while (!text.empty()) {
                // A part may grow to twice its size where carriage returns are doubled.
                if (kPieceSize - piece.size < 2 && !Publish(run, piece, false)) {
                    return false;
                }
                const std::size_t take = std::min((kPieceSize - piece.size) / 2, text.size());
                AppendDoubled(piece, text.substr(0, take));
                text.remove_prefix(take);
            }
            if (kPieceSize - piece.size < kUnscrambledLineEnd.size() &&
                !Publish(run, piece, false)) {
                return false;
            }
            std::memcpy(piece.bytes.get() + piece.size, kUnscrambledLineEnd.data(),
                        kUnscrambledLineEnd.size());
            piece.size += kUnscrambledLineEnd.size();
        }
        return Publish(run, piece, true);
    }

    // As the line format wants them once scrambled: a line end goes in unscrambled, and a byte
    // that scrambles to a carriage return goes in twice. The caller leaves room for twice the text.
    static void AppendDoubled(Piece& piece, std::string_view text) {
        char* out = piece.bytes.get() + piece.size;
        for (;;) {
            const void* found = std::memchr(text.data(), kBecomesCarriageReturn, text.size());
            if (found == nullptr) {
                std::memcpy(out, text.data(), text.size());
                out += text.size();
                break;
            }
            const auto through =
                static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
            std::memcpy(out, text.data(), through);
            out += through;
            *out++ = kBecomesCarriageReturn;
            text.remove_prefix(through);
        }
        piece.size = static_cast<std::size_t>(out - piece.bytes.get());
    }

    // Scrambles the piece and leaves it for the writer once its slot has room; `piece` is then
    // an empty one to fill next, unless this was the run's last. False once the work has stopped.
    bool Publish(std::uint64_t run, Piece& piece, bool last) {
        CryptInPlace(piece.bytes.get(), piece.size);
        std::unique_lock lock(mutex_);
        Slot& slot = SlotOf(run);
        changed_.wait(lock, [&] { return stopped_ || !slot.ready; });
        if (stopped_) {
            return false;
        }
        slot.ready = std::move(piece);
        slot.last = last;
        changed_.notify_all();
        if (!last) {
            piece = TakeSpare();
        }
        return true;
    }

    const ByteSink& sink_;
    const std::string name_;
    const EntryList& list_;
    const std::size_t count_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;   // run r waits in slot r % size
    std::vector<Piece> spare_;  // written, to be filled again
    std::size_t nextEntry_ = 0; // where the next run starts
    std::uint64_t nextRun_ = 0;
    std::uint64_t writing_ = 0; // the run whose pieces the writer takes
    bool stopped_ = false;
    std::optional<FileError> failure_;
    std::vector<std::jthread> threads_; // declared last: they end before the rest goes
};

} // namespace

Result<void> ParallelScramble::Write(const ByteSink& sink, const std::string& name,
                                     const EntryList& list, unsigned threads) {
    {
        Pipeline pipeline(sink, name, list, std::max(threads, 1U));
        if (pipeline.Start(std::max(threads, 1U))) {
            return pipeline.WriteAll();
        }
    }
    return ScramblingWriter::WriteAll(sink, name, list);
}

unsigned ParallelScramble::ThreadsFor(const EntryList& list) {
    if (list.Count() < kParallelEntries) {
        return 0;
    }
    const unsigned usable = UsableCores();
    if (usable < 2) {
        return 0;
    }
    return std::min(kMostThreads, usable - 1);
}

} // namespace tessaryn
