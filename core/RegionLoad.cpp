#include "core/RegionLoad.h"

#include "core/ChunkFiller.h"
#include "core/Crypt.h"
#include "core/EntrySink.h"
#include "core/FileReaders.h"
#include "core/LineFormat.h"
#include "core/ReadableFile.h"
#include "core/SaveRecovery.h"
#include "core/SideThread.h"
#include "core/UsableCores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

// The line-end bytes as the file stores them: they are never scrambled.
constexpr char kCr = '\r';
constexpr char kLf = '\n';
// No line starts in the region; and the end of the last region, which reads on to the end.
constexpr std::uint64_t kNone = UINT64_MAX;

constexpr unsigned kMostThreads = 8;
constexpr std::size_t kSmallestRegion = std::size_t{4} << 20;
constexpr std::size_t kLargestRegion = std::size_t{32} << 20;
// Each thread should find this many regions to take, so that one slow region holds up little.
constexpr std::size_t kRegionsPerThread = 4;

// Page-aligned, as the read-ahead's are: the kernel copies into such a buffer fastest.
constexpr std::align_val_t kAlignment{4096};

struct BufferFree {
    void operator()(char* buffer) const noexcept { ::operator delete(buffer, kAlignment); }
};
using Buffer = std::unique_ptr<char, BufferFree>;

// Up to `size` bytes from `offset` on, however many calls the source takes; fewer only at the end.
Result<std::size_t> ReadWhole(const PositionalSource& source, char* buffer, std::size_t size,
                              std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const Result<std::size_t> read = source(buffer + got, size - got, offset + got);
        if (!read) {
            return read.Error();
        }
        if (*read == 0) {
            break;
        }
        got += *read;
    }
    return got;
}

// Passes a region's lines on, and stops the splitting once the line that runs past the
// region's end has ended: what follows belongs to the next region.
class RegionLines final : public LinePieces {
public:
    explicit RegionLines(LinePieces& entries) : entries_(entries) {}
    void PastEnd() noexcept { pastEnd_ = true; }

    bool Piece(std::string_view bytes) override { return entries_.Piece(bytes); }
    bool Line(std::string_view bytes) override { return entries_.Line(bytes) && !pastEnd_; }
    bool EndOfLine() override { return entries_.EndOfLine() && !pastEnd_; }

private:
    LinePieces& entries_;
    bool pastEnd_ = false;
};

// What one region gave: its chunks, in order, and how its reading ended.
struct RegionOutcome {
    std::vector<EntryChunk> chunks;
    Result<void> read;
    bool stopped = false; // the load was abandoned, or an earlier region failed
};

class RegionWork {
public:
    RegionWork(const PositionalSource& source, std::uint64_t size, const std::string& name,
               const RegionLayout& layout, const std::function<void(EntryChunk&&)>& hand,
               const std::atomic<bool>& abandon, PreparedChunks* prepared)
        : source_(source), size_(size), name_(name), layout_(layout), hand_(hand),
          abandon_(abandon), prepared_(prepared),
          regions_(
              std::max<std::uint64_t>(1, (size + layout.regionBytes - 1) / layout.regionBytes)) {}

    Result<std::size_t> Run();

private:
    void Work(char* buffer);
    RegionOutcome LoadRegion(std::uint64_t region, char* buffer);
    Result<std::uint64_t> LineStartFrom(std::uint64_t from, std::uint64_t end, char* buffer);
    Result<std::uint64_t> CarriageReturnsBefore(std::uint64_t end, char* buffer);
    void Deliver(std::uint64_t region, RegionOutcome&& outcome);
    void Hand(RegionOutcome& outcome);
    [[nodiscard]] bool Stopping();

    const PositionalSource& source_;
    const std::uint64_t size_;
    const std::string& name_;
    const RegionLayout layout_;
    const std::function<void(EntryChunk&&)>& hand_;
    const std::atomic<bool>& abandon_;
    PreparedChunks* prepared_;
    const std::uint64_t regions_;

    std::atomic<std::uint64_t> next_{0}; // the next region no thread has taken
    std::atomic<bool> stop_{false};      // the fillers' abandon: set once the load has ended
    std::mutex mutex_;                   // guards what follows
    std::map<std::uint64_t, RegionOutcome> waiting_; // finished, after one still being read
    std::uint64_t handed_ = 0;                       // the regions handed over, in order
    bool ended_ = false;                             // a failure or the abandon came first
    bool abandoned_ = false;
    std::optional<FileError> failure_;
    std::size_t count_ = 0;
};

bool RegionWork::Stopping() {
    if (abandon_.load(std::memory_order_relaxed) && !stop_.load(std::memory_order_relaxed)) {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        abandoned_ = true;
        stop_ = true;
    }
    return stop_.load(std::memory_order_relaxed);
}

Result<std::size_t> RegionWork::Run() {
    // No more threads than regions: the rest would find nothing to take.
    const auto threads =
        static_cast<unsigned>(std::clamp<std::uint64_t>(layout_.threads, 1, regions_));
    std::vector<Buffer> buffers;
    try {
        for (unsigned each = 0; each < threads; ++each) {
            buffers.emplace_back(
                static_cast<char*>(::operator new(layout_.pieceBytes, kAlignment)));
        }
    } catch (const std::bad_alloc&) {
        if (buffers.empty()) {
            return FileError::FromErrno(name_, ENOMEM);
        }
    }
    {
        // Ended, and joined, before the buffers and the outcomes go.
        std::vector<std::unique_ptr<SideThread>> helpers;
        for (std::size_t each = 1; each < buffers.size(); ++each) {
            try {
                helpers.push_back(std::make_unique<SideThread>());
            } catch (const std::bad_alloc&) {
                break; // fewer threads do the same work
            }
            if (!helpers.back()->Start([this, buffer = buffers[each].get()] { Work(buffer); })) {
                helpers.pop_back();
                break;
            }
        }
        Work(buffers.front().get());
    }
    if (abandoned_) {
        throw LoadAbandoned{};
    }
    if (failure_) {
        return *failure_;
    }
    return count_;
}

void RegionWork::Work(char* buffer) {
    while (!Stopping()) {
        const std::uint64_t region = next_.fetch_add(1);
        if (region >= regions_) {
            return;
        }
        Deliver(region, LoadRegion(region, buffer));
    }
}

// The first of the carriage returns that come right before `end`, where at least one does.
Result<std::uint64_t> RegionWork::CarriageReturnsBefore(std::uint64_t end, char* buffer) {
    std::uint64_t at = end;
    while (at > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(layout_.pieceBytes, at));
        const Result<std::size_t> got = ReadWhole(source_, buffer, want, at - want);
        if (!got) {
            return got.Error();
        }
        if (*got < want) {
            return at; // the file shrank under the load: what it no longer holds ends the run
        }
        std::size_t i = want;
        while (i > 0 && buffer[i - 1] == kCr) {
            --i;
        }
        if (i > 0) {
            return at - want + i;
        }
        at -= want;
    }
    return 0;
}

// The first line start at or after `from` and before `end`, or kNone. Where a line starts
// depends only on the bytes near it: a line ends at a carriage return that is left over once a
// run of them, counted from its first, is taken in pairs (the doubled ones of the text), and
// the line feed right after it belongs to that line end. So the reading starts at the first of
// the carriage returns that run up to `from`, where the splitting is in no line end, and looks
// for the first such line end.
Result<std::uint64_t> RegionWork::LineStartFrom(std::uint64_t from, std::uint64_t end,
                                                char* buffer) {
    char before[2] = {};
    const std::uint64_t back = std::min<std::uint64_t>(from, 2);
    const Result<std::size_t> got = ReadWhole(source_, before, back, from - back);
    if (!got) {
        return got.Error();
    }
    if (*got < back) {
        return kNone; // the file ended before the region
    }
    std::uint64_t position = from;
    const char last = before[back - 1];
    if (last == kCr) {
        const Result<std::uint64_t> run = CarriageReturnsBefore(from, buffer);
        if (!run) {
            return run.Error();
        }
        position = *run;
    } else if (last == kLf && back == 2 && before[0] == kCr) {
        const Result<std::uint64_t> run = CarriageReturnsBefore(from - 1, buffer);
        if (!run) {
            return run.Error();
        }
        if ((from - 1 - *run) % 2 == 1) {
            return from < end ? from : kNone; // a line end's line feed: the line starts here
        }
    }
    std::optional<std::uint64_t> run; // where the run of carriage returns being read began
    for (;;) {
        // Every line start still to come lies at or after `position`.
        if (position >= end || stop_.load(std::memory_order_relaxed)) {
            return kNone;
        }
        const Result<std::size_t> read = source_(buffer, layout_.pieceBytes, position);
        if (!read) {
            return read.Error();
        }
        if (*read == 0) {
            return kNone; // the file ends inside a line, or right after its end
        }
        const std::size_t size = *read;
        std::size_t i = 0;
        while (i < size) {
            if (!run) {
                const void* cr = std::memchr(buffer + i, kCr, size - i);
                if (cr == nullptr) {
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer);
                run = position + i;
            }
            while (i < size && buffer[i] == kCr) {
                ++i;
            }
            if (i == size) {
                break; // the run may go on in the next piece
            }
            const std::uint64_t after = position + i;
            if ((after - *run) % 2 == 1) {
                const std::uint64_t start = buffer[i] == kLf ? after + 1 : after;
                return start < end ? start : kNone;
            }
            run.reset();
        }
        position += size;
    }
}

RegionOutcome RegionWork::LoadRegion(std::uint64_t region, char* buffer) {
    RegionOutcome outcome;
    const std::uint64_t begin = region * layout_.regionBytes;
    const std::uint64_t end = region + 1 == regions_ ? kNone : begin + layout_.regionBytes;
    std::uint64_t position = 0;
    if (region > 0) {
        const Result<std::uint64_t> start = LineStartFrom(begin, end, buffer);
        if (!start) {
            outcome.read = start.Error();
            return outcome;
        }
        if (*start == kNone) {
            return outcome; // a line from an earlier region runs through this one
        }
        position = *start;
    }
    std::optional<ChunkFiller> filler;
    try {
        outcome.chunks.reserve(layout_.regionBytes / layout_.chunkBytes + 2);
        filler.emplace(
            [&outcome](EntryChunk&& chunk) { outcome.chunks.push_back(std::move(chunk)); }, stop_,
            prepared_, false, layout_.chunkBytes);
        if (size_ > position) {
            filler->ExpectAppending(static_cast<std::size_t>(size_ - position));
        }
        EntrySink entries(*filler);
        RegionLines lines(entries);
        LineSplitter splitter;
        bool pastEnd = false;
        for (;;) {
            if (Stopping()) {
                throw LoadAbandoned{};
            }
            std::size_t want = layout_.pieceBytes;
            if (!pastEnd && end != kNone) {
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, end - position));
            }
            const Result<std::size_t> got = source_(buffer, want, position);
            if (!got) {
                filler->DropEntry(); // the line the failure cut is no entry
                outcome.read = got.Error();
                break;
            }
            if (*got == 0) {
                splitter.Finish(lines);
                break;
            }
            CryptInPlace(buffer, *got);
            if (!splitter.Feed(std::string_view(buffer, *got), lines)) {
                break; // the line that ran past the end has ended
            }
            position += *got;
            if (!pastEnd && position >= end) {
                if (splitter.AtLineStart()) {
                    break;
                }
                pastEnd = true;
                lines.PastEnd();
            }
        }
        filler->Flush();
    } catch (const LoadAbandoned&) {
        outcome.stopped = true;
    } catch (const std::bad_alloc&) {
        outcome.read = FileError::FromErrno(name_, ENOMEM);
        if (filler) {
            filler->DropEntry();
            try {
                filler->Flush(); // the entries before the shortage stay
            } catch (const std::bad_alloc&) {
            }
        }
    }
    return outcome;
}

void RegionWork::Hand(RegionOutcome& outcome) {
    for (EntryChunk& chunk : outcome.chunks) {
        const std::size_t entries = chunk.Count();
        hand_(std::move(chunk));
        count_ += entries;
    }
}

// Hands over every finished region that comes next in file order. A region that failed is
// handed over as far as it got, and everything after it is let go.
void RegionWork::Deliver(std::uint64_t region, RegionOutcome&& outcome) {
    const std::lock_guard lock(mutex_);
    try {
        waiting_.emplace(region, std::move(outcome));
    } catch (const std::bad_alloc&) {
        ended_ = true;
        failure_ = FileError::FromErrno(name_, ENOMEM);
        stop_ = true;
        return;
    }
    for (auto next = waiting_.find(handed_); next != waiting_.end();
         next = waiting_.find(handed_)) {
        RegionOutcome ready = std::move(next->second);
        waiting_.erase(next);
        ++handed_;
        if (ended_) {
            continue;
        }
        if (ready.stopped) {
            ended_ = true; // only the abandon stops a region that nothing before it ended
            abandoned_ = true;
            stop_ = true;
            continue;
        }
        try {
            Hand(ready);
        } catch (const std::bad_alloc&) {
            ready.read = FileError::FromErrno(name_, ENOMEM);
        }
        if (!ready.read) {
            ended_ = true;
            failure_ = ready.read.Error();
            stop_ = true;
        }
    }
}

} // namespace

RegionLayout RegionLayoutFor(std::uint64_t size) {
    RegionLayout layout;
    layout.threads = std::min(kMostThreads, UsableCores());
    const std::uint64_t share = size / (std::uint64_t{layout.threads} * kRegionsPerThread);
    const std::uint64_t region = std::clamp<std::uint64_t>(share, kSmallestRegion, kLargestRegion);
    layout.regionBytes = static_cast<std::size_t>(region & ~((std::uint64_t{1} << 20) - 1));
    return layout;
}

Result<std::size_t> LoadRegions(const PositionalSource& source, std::uint64_t size,
                                const std::string& name, const RegionLayout& layout,
                                const std::function<void(EntryChunk&&)>& hand,
                                const std::atomic<bool>& abandon, PreparedChunks* prepared) {
    try {
        RegionWork work(source, size, name, layout, hand, abandon, prepared);
        return work.Run();
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(name, ENOMEM);
    }
}

Result<std::size_t> LoadDatabaseInRegions(const std::string& path,
                                          const std::function<void(EntryChunk&&)>& hand,
                                          const std::atomic<bool>& abandon) {
    // A save of it that was killed is finished first, or its half-written file would load as whole.
    if (auto recovered = RecoverInterruptedSave(path); !recovered) {
        return recovered.Error();
    }
    std::uint64_t size = 0;
    auto opened = OpenRegularFileForReading(path, &size);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);
    const std::uint64_t limit = size + kGrowthAllowance;
    const PositionalSource source = [&](char* buffer, std::size_t room,
                                        std::uint64_t offset) -> Result<std::size_t> {
        for (;;) {
            const ssize_t got = ::pread(fd.Get(), buffer, room, static_cast<off_t>(offset));
            if (got >= 0) {
                if (offset + static_cast<std::uint64_t>(got) > limit) {
                    return FileDoesNotEnd(path);
                }
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return FileError::FromErrno(path, errno);
            }
        }
    };
    const RegionLayout layout = RegionLayoutFor(size);
    std::optional<PreparedChunks> prepared;
    try {
        prepared.emplace(layout.chunkBytes, static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // The threads then reserve their chunks themselves.
    }
    return LoadRegions(source, size, path, layout, hand, abandon, prepared ? &*prepared : nullptr);
}

} // namespace tessaryn
