#pragma once

#include <QObject>

class QAbstractItemView;

namespace tessaryn {

// With nothing selected, the first Up, Down, Home, End, Page Up or Page Down on the list selects
// the row it lands on counting from the first row, as a Windows list box does. Qt's view instead
// puts its cursor on row 0 when it gets the focus, so the first Down would select row 1.
class FirstKeySelection final : public QObject {
    Q_OBJECT

public:
    explicit FirstKeySelection(QAbstractItemView& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
};

} // namespace tessaryn
