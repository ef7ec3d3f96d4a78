#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;

namespace tessaryn {

// A double-click on an entry, or Return on the focused list, asks for the selected entry to be
// opened, as Open File does. A single click only selects, whatever the desktop's click setting.
class EntryActivation final : public QObject {
    Q_OBJECT

public:
    EntryActivation(QAbstractItemView& view, std::function<void()> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
    std::function<void()> open_;
};

} // namespace tessaryn
