#include "databasewindow/EntrySearch.h"

#include "core/ThreadCrew.h"
#include "core/WorkerPriority.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/SearchText.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tessaryn {

namespace {

constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// A dropped search is noticed at the latest after this many rows of a worker's block.
constexpr std::size_t kRowsBetweenChecks = 2'048;

// The rows in the order a search looks at them, from its start round to the row before it, cut
// into blocks. Going forward: [start, count) and then [0, start); going backward: [0, start]
// from its top down, and then (start, count) from its top down. No block spans the wrap.
class SearchOrder {
public:
    SearchOrder(std::size_t count, std::size_t start, bool forward, std::size_t blockRows)
        : count_(count), start_(start), forward_(forward),
          block_(std::max<std::size_t>(blockRows, 1)) {
        const std::size_t firstPart = forward ? count - start : start + 1;
        firstBlocks_ = (firstPart + block_ - 1) / block_;
        const std::size_t secondPart = count - firstPart;
        blocks_ = firstBlocks_ + (secondPart + block_ - 1) / block_;
    }

    [[nodiscard]] std::size_t Blocks() const { return blocks_; }

    // Block i's rows [first, end).
    [[nodiscard]] std::pair<std::size_t, std::size_t> Block(std::size_t i) const {
        if (forward_) {
            if (i < firstBlocks_) {
                const std::size_t first = start_ + i * block_;
                return {first, std::min(first + block_, count_)};
            }
            const std::size_t first = (i - firstBlocks_) * block_;
            return {first, std::min(first + block_, start_)};
        }
        if (i < firstBlocks_) {
            const std::size_t end = start_ + 1 - i * block_;
            return {end > block_ ? end - block_ : 0, end};
        }
        const std::size_t end = count_ - (i - firstBlocks_) * block_;
        return {end - (start_ + 1) > block_ ? end - block_ : start_ + 1, end};
    }

private:
    std::size_t count_;
    std::size_t start_;
    bool forward_;
    std::size_t block_;
    std::size_t firstBlocks_ = 0;
    std::size_t blocks_ = 0;
};

} // namespace

SearchSplit SearchSplit::ForThisMachine() {
    return {std::clamp(UsableCores(), 1U, 8U), SearchSplit{}.blockRows};
}

EntrySearch::EntrySearch(const EntryListModel& model, QObject* parent)
    : EntrySearch(model, SearchSplit::ForThisMachine(), parent) {}

EntrySearch::EntrySearch(const EntryListModel& model, SearchSplit split, QObject* parent)
    : QObject(parent), model_(model), split_(split) {
    // Any change to the rows stops the worker before the change is made.
    for (auto signal :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved}) {
        connect(&model_, signal, this, &EntrySearch::Stop, Qt::DirectConnection);
    }
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, &EntrySearch::Stop,
            Qt::DirectConnection);
    connect(&model_, &QAbstractItemModel::layoutAboutToBeChanged, this, &EntrySearch::Stop,
            Qt::DirectConnection);
}

EntrySearch::~EntrySearch() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        next_.reset();
        ++generation_;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void EntrySearch::Stop() {
    std::unique_lock lock(mutex_);
    next_.reset();
    // A result already on its way belongs to the stopped search.
    ++generation_;
    idle_.wait(lock, [this] { return !busy_; });
}

bool EntrySearch::Matches(std::string_view entry, const QString& text) {
    return SearchText(text).In(entry);
}

void EntrySearch::Start(const QString& text, int start, Direction direction) {
    {
        const std::lock_guard lock(mutex_);
        const unsigned generation = ++generation_;
        next_ = Job{text, start, direction, model_.Count(), generation};
        if (!worker_.joinable()) {
            worker_ = std::thread([this] {
                YieldToWindowThread();
                Work();
            });
        }
    }
    wake_.notify_one();
}

void EntrySearch::Work() {
    // The workers start with the first search and end with this thread.
    ThreadCrew crew(std::max(split_.workers, 1U));
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || next_.has_value(); });
        if (quit_) {
            return;
        }
        const Job job = std::move(*next_);
        next_.reset();
        busy_ = true;
        std::optional<int> found;
        {
            // Held while the entries are read, and let go before Stop hears of it.
            const ListUse::Hold reading(model_.Use(), ListUse::Kind::Search);
            lock.unlock();
            found = Run(job, crew);
            lock.lock();
        }
        busy_ = false;
        idle_.notify_all();
        if (!found) {
            continue;
        }
        // Handed over under the lock, which orders it before Deliver reads it.
        result_ = Result{*found, job.generation};
        QMetaObject::invokeMethod(this, &EntrySearch::Deliver, Qt::QueuedConnection);
    }
}

void EntrySearch::Deliver() {
    std::optional<Result> result;
    {
        const std::lock_guard lock(mutex_);
        result = std::exchange(result_, std::nullopt);
    }
    // A result of a search that a newer one or a stop has replaced is dropped.
    if (result && result->generation == generation_.load()) {
        emit Found(result->row);
    }
}

std::optional<int> EntrySearch::Run(const Job& job, ThreadCrew& crew) {
    const SearchText text(job.text);
    const auto count = static_cast<long long>(job.count);
    if (count == 0) {
        return -1;
    }
    const bool forward = job.direction == Direction::Forward;
    const auto start = static_cast<std::size_t>(((job.start % count) + count) % count);
    const SearchOrder order(job.count, start, forward, split_.blockRows);

    // Blocks are taken in the search's order, so every block before one that is taken has been
    // taken too: once all workers are done, the lowest block with a match holds the match.
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<std::size_t> matchBlock{kNoRow}; // lowered only under matchLock
    std::mutex matchLock;
    std::size_t matchRow = kNoRow; // guarded by matchLock
    std::atomic<bool> dropped{false};
    const std::function<void(unsigned)> work = [&](unsigned) {
        for (;;) {
            const std::size_t block = nextBlock.fetch_add(1, std::memory_order_relaxed);
            // A block after one with a match cannot hold the match.
            if (block >= order.Blocks() || block > matchBlock.load(std::memory_order_relaxed)) {
                return;
            }
            blocksLookedAt_.fetch_add(1, std::memory_order_relaxed);
            const auto [first, end] = order.Block(block);
            const std::optional<std::size_t> row =
                FindIn(text, first, end, forward, job.generation);
            if (!row) {
                dropped.store(true, std::memory_order_relaxed);
                return;
            }
            if (*row != kNoRow) {
                const std::lock_guard lock(matchLock);
                if (block < matchBlock.load(std::memory_order_relaxed)) {
                    matchBlock.store(block, std::memory_order_relaxed);
                    matchRow = *row;
                }
                return;
            }
        }
    };
    crew.Run(static_cast<unsigned>(std::min<std::size_t>(crew.Size(), order.Blocks())), work);
    if (dropped.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    return matchRow == kNoRow ? -1 : static_cast<int>(matchRow);
}

std::optional<std::size_t> EntrySearch::FindIn(const SearchText& text, std::size_t first,
                                               std::size_t end, bool forward,
                                               unsigned generation) const {
    const auto droppedSince = [&] {
        return generation_.load(std::memory_order_relaxed) != generation;
    };
    if (forward) {
        for (std::size_t row = first; row < end;) {
            if (droppedSince()) {
                return std::nullopt;
            }
            const EntryRun run = model_.RunAt(row, std::min(end - row, kRowsBetweenChecks));
            const std::size_t found = text.FirstIn(run);
            if (found != SearchText::kNone) {
                return row + found;
            }
            row += run.Count();
        }
        return kNoRow;
    }
    // Backward, a piece at a time from the top; within a piece its last match.
    for (std::size_t top = end; top > first;) {
        if (droppedSince()) {
            return std::nullopt;
        }
        const std::size_t bottom =
            top - first > kRowsBetweenChecks ? top - kRowsBetweenChecks : first;
        std::size_t match = kNoRow;
        for (std::size_t row = bottom; row < top;) {
            const EntryRun run = model_.RunAt(row, top - row);
            const std::size_t found = text.LastIn(run);
            if (found != SearchText::kNone) {
                match = row + found;
            }
            row += run.Count();
        }
        if (match != kNoRow) {
            return match;
        }
        top = bottom;
    }
    return kNoRow;
}

} // namespace tessaryn
