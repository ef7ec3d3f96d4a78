#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace tessaryn {

class EntryListModel;

// Finds the next entry whose shown text contains a text, ignoring letter case, on a thread of
// its own: ten million entries take a second or two to go through, and the user types on
// meanwhile. A new search, and any change to the model's rows, first stops the running one, so
// the worker never reads entries while they change.
class EntrySearch final : public QObject {
    Q_OBJECT

public:
    explicit EntrySearch(const EntryListModel& model, QObject* parent = nullptr);
    ~EntrySearch() override;

    enum class Direction { Forward, Backward };

    // From `start` (included) on, wrapping round at the end, until every row was looked at.
    void Start(const QString& text, int start, Direction direction);
    void Stop();

    // Whether `entry`, as its row shows it, contains `text` ignoring letter case.
    [[nodiscard]] static bool Matches(std::string_view entry, const QString& text);

signals:
    // The row found, or -1 when no row matches. Only the last search started reports.
    void Found(int row);

private:
    const EntryListModel& model_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    unsigned generation_ = 0;
};

} // namespace tessaryn
