#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QAbstractItemView;

namespace tessaryn {

class EntryListModel;
class FilePresence;

// Asks again, at a steady pace, whether the files of the rows in view still exist. A row is
// otherwise looked up only when it is painted, so a file deleted while the window sits idle
// stayed undimmed until something happened to repaint its row. The checks run on
// FilePresence's threads; their answers repaint the rows. Nothing is asked while the list is
// hidden, the window minimized included.
class PresenceRefresh final : public QObject {
    Q_OBJECT

public:
    PresenceRefresh(QAbstractItemView& view, const EntryListModel& model, FilePresence& presence,
                    std::chrono::milliseconds interval);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RecheckRowsInView();

    QAbstractItemView& view_;
    const EntryListModel& model_;
    FilePresence& presence_;
    QTimer timer_;
};

} // namespace tessaryn
