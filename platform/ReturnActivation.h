#pragma once

#include <QObject>

class QAbstractButton;

namespace tessaryn {

// Return or Enter on the focused button clicks it, as Space does and as Windows and GTK buttons
// do. Qt's push buttons take Return only as a dialog's default button, and these windows are
// no dialogs. A held key clicks once, as a held Space does.
class ReturnActivation final : public QObject {
    Q_OBJECT

public:
    explicit ReturnActivation(QAbstractButton& button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton& button_;
};

} // namespace tessaryn
