#pragma once

#include <QString>

namespace tessaryn {

class MessageBox {
public:
    // Yes is the default of a Yes/No box; a question whose Yes may cost the user data has No.
    enum class Buttons { Ok, YesNo, YesNoDefaultNo };
    enum class Icon { None, Warning };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBox() = default;

    // Shows the box modally and waits for the answer, over the window the user works in
    // (DialogParent). A box without a title of its own carries the program's title.
    virtual Answer Show(const QString& text, Buttons buttons, Icon icon,
                        const QString& title = QString()) = 0;

    static QString ProgramTitle() { return QStringLiteral("Tessaryn"); }

protected:
    MessageBox() = default;
};

} // namespace tessaryn
