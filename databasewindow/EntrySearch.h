#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaryn {

class EntryListModel;

// Finds the next entry whose shown text contains a text, ignoring letter case, on a thread of
// its own: ten million entries take a second or two to go through, and the user types on
// meanwhile. The thread is started by the first search and then waits for the next one, so a
// keystroke only hands it the new text. A new search makes the running one give up; any change
// to the model's rows first waits until the thread has stopped reading entries. While it reads
// them it holds the list (ListUse::Kind::Search).
class EntrySearch final : public QObject {
    Q_OBJECT

public:
    explicit EntrySearch(const EntryListModel& model, QObject* parent = nullptr);
    ~EntrySearch() override;

    enum class Direction { Forward, Backward };

    // From `start` (included) on, wrapping round at the end, until every row was looked at.
    void Start(const QString& text, int start, Direction direction);
    // Drops the running search, and waits until the thread reads no entry.
    void Stop();

    // Whether `entry`, as its row shows it, contains `text` ignoring letter case.
    [[nodiscard]] static bool Matches(std::string_view entry, const QString& text);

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
    [[nodiscard]] std::optional<int> Run(const Job& job) const;

    const EntryListModel& model_;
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
};

} // namespace tessaryn
