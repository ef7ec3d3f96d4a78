#include "platform/QtMessageBox.h"

#include "platform/WindowServices.h"

#include <QMessageBox>

namespace tessaryn {

QString QtMessageBox::DisplayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

MessageBox::Answer QtMessageBox::Show(const QString& text, Buttons buttons, Icon icon,
                                      const QString& title) {
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? ProgramTitle() : title, DisplayText(text),
                    QMessageBox::NoButton, DialogParent(nullptr));
    box.setTextFormat(Qt::PlainText);
    if (buttons != Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (buttons == Buttons::Ok) {
        return Answer::Ok;
    }
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace tessaryn
