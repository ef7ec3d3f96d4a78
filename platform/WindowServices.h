#pragma once

#include <QPalette>
#include <QSize>

class QWidget;

namespace tessaryn {

// Fixed size around the given client area, a minimize button and close box, no maximize.
void MakeFixedSizeWindow(QWidget& window, QSize clientArea);

// Shows the window, centred on its screen the first time; after that it comes back where it
// was, where the user may have moved it.
void ShowCentredTheFirstTime(QWidget& window);

// The palette with the menu background for the window, list and button faces, and with the
// menu's text colour, in each state, for the text on them: a theme's text colour belongs to its
// own background, and a dark theme would otherwise put light text on a light menu colour.
[[nodiscard]] QPalette WithMenuColours(QPalette palette);

// Ends the program at once: no question, no save.
void EndProgram();

} // namespace tessaryn
