/*
 * Shows a modal message box and turns Qt's button code into an Answer. Show builds a new box for
 * each call, passes the text through DisplayText, sets the buttons and their default, and blocks
 * in exec until the box closes.
 */
#include "platform/QtMessageBox.h"

#include "platform/WindowServices.h"

#include <QMessageBox>

namespace tessaryn {

namespace {

class CentredMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // After the box has taken its final size, which it works out as it is shown.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreOnParent(*this);
    }
};

} // namespace

QString QtMessageBox::DisplayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

MessageBox::Answer QtMessageBox::Show(const QString& text, Buttons buttons, Icon icon,
                                      const QString& title) {
    CentredMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                          title.isEmpty() ? ProgramTitle() : title, DisplayText(text),
                          QMessageBox::NoButton, DialogParent(nullptr));
    // Qt would otherwise guess the format and render text that looks like HTML instead of showing
    // it as written.
    box.setTextFormat(Qt::PlainText);
    if (buttons != Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    // With OK alone there is one answer however the box is closed, so the result is not looked at.
    if (buttons == Buttons::Ok) {
        return Answer::Ok;
    }
    // Whatever is not Yes counts as No, so a question dismissed without a choice is not taken as
    // agreement.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace tessaryn
