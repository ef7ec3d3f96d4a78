#pragma once

#include <QColor>
#include <QSize>

class QWidget;

namespace tessaryn {

// Fixed size around the given client area, a minimize button and close box, no maximize.
void MakeFixedSizeWindow(QWidget& window, QSize clientArea);

// Shows the window, centred on its screen the first time; after that it comes back where it
// was, where the user may have moved it.
void ShowCentredTheFirstTime(QWidget& window);

// The colour of menu backgrounds in the current palette.
[[nodiscard]] QColor MenuBackgroundColor();

// Ends the program at once: no question, no save.
void EndProgram();

} // namespace tessaryn
