#pragma once

#include <QPalette>
#include <QSize>

class QWidget;

namespace tessaryn {

// Fixed size around the given client area, a minimize button and close box, no maximize.
void MakeFixedSizeWindow(QWidget& window, QSize clientArea);
// The fixed size alone, for a window made so already: its menu bar, when it has one, above a
// client area of this size.
void SetFixedClientSize(QWidget& window, QSize clientArea);

// The window a dialog or message box belongs to: the window that asks for it when that is
// shown, else the window the user works in (the active one, else the program's one visible
// main window). On X11 Qt centres a dialog over that parent; on Wayland the transient parent is
// all a client can give the compositor, which then places the dialog over it. A window that is
// hidden would put the dialog where the hidden window was never shown, in a corner of the
// screen. Null when no window of the program is shown.
[[nodiscard]] QWidget* DialogParent(QWidget* asking);

// Puts a dialog about to be shown centred on its parent window, client area on client area, and
// on the parent's screen. Qt's own placement takes a guessed frame off the dialog's position,
// which a window manager then adds again (or, with none, nobody does): the dialog stood up to a
// title bar's height too high. Called from the dialog's show event, after Qt's placement.
void CentreOnParent(QWidget& dialog);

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
