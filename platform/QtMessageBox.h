#pragma once

#include "platform/MessageBox.h"

class QWidget;

namespace tessaryn {

class QtMessageBox final : public MessageBox {
public:
    Answer Show(const QString& text, Buttons buttons, Icon icon, const QString& title) override;

    // The text as a label shows it: a carriage return before a line feed is part of the line end.
    [[nodiscard]] static QString DisplayText(const QString& text);
};

} // namespace tessaryn
