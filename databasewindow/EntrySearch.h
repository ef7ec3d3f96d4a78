#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaryn {

class EntryListModel;
class SearchText;
class ThreadCrew;

// How a search shares out the list: the rows in the order it looks at them, cut into blocks,
// each looked at by whichever of the workers is free next.
struct SearchSplit {
    unsigned workers = 1;
    std::size_t blockRows = 16'384;

    // A worker for each core this process may use, up to eight: past that the memory, not the
    // cores, sets the pace.
    [[nodiscard]] static SearchSplit ForThisMachine();
};

// Finds the next entry whose shown text contains a text, ignoring letter case, on threads of
// its own: ten million entries are 800 MB to go through, and the user types on meanwhile. The
// thread is started by the first search and then waits for the next one, so a keystroke only
// hands it the new text; it shares each search out among a few workers (the first match in the
// order of the search wins, whoever finds it first). A new search makes the running one give up,
// every worker at once; any change to the model's rows first waits until no worker reads
// entries. While they read them the search holds the list (ListUse::Kind::Search).
class EntrySearch final : public QObject {
    Q_OBJECT

public:
    explicit EntrySearch(const EntryListModel& model, QObject* parent = nullptr);
    EntrySearch(const EntryListModel& model, SearchSplit split, QObject* parent = nullptr);
    ~EntrySearch() override;

    enum class Direction { Forward, Backward };

    // From `start` (included) on, wrapping round at the end, until every row was looked at.
    void Start(const QString& text, int start, Direction direction);
    // Drops the running search, and waits until the thread reads no entry.
    void Stop();

    // Whether `entry`, as its row shows it, contains `text` ignoring letter case.
    [[nodiscard]] static bool Matches(std::string_view entry, const QString& text);

    // How many blocks of rows the searches have looked at so far, stopped ones included.
    [[nodiscard]] std::size_t BlocksLookedAt() const {
        return blocksLookedAt_.load(std::memory_order_relaxed);
    }

signals:
    // The row found, or -1 when no row matches. Only the last search started reports.
    void Found(int row);

private:
    struct Job {
        QString text;
        int start = 0;
        Direction direction = Direction::Forward;
        std::size_t count = 0;
        unsigned generation = 0;
    };

    struct Result {
        int row = -1;
        unsigned generation = 0;
    };

    void Work();
    // Emits the result the worker handed over, unless a newer search or a stop came since.
    void Deliver();
    // The row found, -1 for none, or nothing when a newer search or a stop came first.
    [[nodiscard]] std::optional<int> Run(const Job& job, ThreadCrew& crew);
    // The match in rows [first, end) nearest the search's start: the first one going forward,
    // the last going backward. SIZE_MAX for none, nothing when the search was dropped.
    [[nodiscard]] std::optional<std::size_t> FindIn(const SearchText& text, std::size_t first,
                                                    std::size_t end, bool forward,
                                                    unsigned generation) const;

    const EntryListModel& model_;
    const SearchSplit split_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> next_;      // guarded by mutex_
    bool busy_ = false;            // guarded by mutex_: the worker is reading entries
    bool quit_ = false;            // guarded by mutex_
    std::optional<Result> result_; // guarded by mutex_: the last one, until delivered
    // Raised by every Start and Stop; a search that sees it change gives up.
    std::atomic<unsigned> generation_{0};
    std::atomic<std::size_t> blocksLookedAt_{0};
};

} // namespace tessaryn
