#include "databasewindow/PresenceRefresh.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/FilePresence.h"

#include <QAbstractItemView>
#include <QEvent>

namespace tessaryn {

PresenceRefresh::PresenceRefresh(QAbstractItemView& view, const EntryListModel& model,
                                 FilePresence& presence, std::chrono::milliseconds interval)
    : QObject(&view), view_(view), model_(model), presence_(presence) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &PresenceRefresh::RecheckRowsInView);
    view_.installEventFilter(this);
    if (view_.isVisible()) {
        timer_.start();
    }
}

// A hidden window hides the list, and minimizing one hides it too (as a spontaneous event):
// either way the list gets a Hide, and a Show when it comes back.
bool PresenceRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_) {
        if (event->type() == QEvent::Show) {
            timer_.start();
        } else if (event->type() == QEvent::Hide) {
            timer_.stop();
        }
    }
    return false;
}

void PresenceRefresh::RecheckRowsInView() {
    const int rows = model_.rowCount();
    const QModelIndex top = view_.indexAt(QPoint(0, 0));
    if (rows == 0 || !top.isValid() || top.model() != &model_) {
        return;
    }
    const QModelIndex bottom = view_.indexAt(QPoint(0, view_.viewport()->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    for (int row = top.row(); row <= last; ++row) {
        const std::string_view entry = model_.EntryAt(static_cast<std::size_t>(row));
        if (FilePresence::NamesAFile(entry)) {
            presence_.Recheck(entry);
        }
    }
}

} // namespace tessaryn
