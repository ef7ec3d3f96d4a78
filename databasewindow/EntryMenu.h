#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QAction;
class QPoint;
class QWidget;

namespace tessaryn {

// The list's context menu. A right-click opens it over the row under the pointer, which it
// selects unless that row is selected already (so it acts on a selection of many); the Menu
// key and Shift+F10 open it at the current row, for the selection as it is.
class EntryMenu final : public QObject {
    Q_OBJECT

public:
    // The actions in menu order; a null one stands for a separator.
    EntryMenu(QAbstractItemView& view, QList<QAction*> actions);

    // Called before the menu shows (to set which actions apply) and after it has closed.
    void SetAboutToShow(std::function<void()> call) { aboutToShow_ = std::move(call); }
    void SetClosed(std::function<void()> call) { closed_ = std::move(call); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowAtPointer(const QPoint& viewportPosition);
    void ShowAtCurrentRow();
    void Show(const QPoint& globalPosition);

    QAbstractItemView& view_;
    // Asked of the view once: while the view is being destroyed its viewport still sends
    // events here, and the view can no longer be asked for it.
    QWidget* const viewport_;
    QList<QAction*> actions_;
    std::function<void()> aboutToShow_ = [] {};
    std::function<void()> closed_ = [] {};
    bool showing_ = false;
};

} // namespace tessaryn
