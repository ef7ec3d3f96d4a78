#pragma once

#include <QRect>
#include <QSize>

#include <span>

class QPushButton;

namespace tessaryn {

// The font the windows' pixel places and sizes are drawn for: the one Qt hands this program when
// nothing sets a font, on a Debian 12 desktop without a theme and under the xcb and offscreen
// platforms alike ("Sans Serif" 9 pt, which fontconfig resolves to DejaVu Sans, at 96 dots per
// inch; a device pixel ratio of 2 measures the same in device-independent pixels). These are
// QFontMetrics(QApplication::font()).height() and averageCharWidth() there. With it the widest
// caption needs 109 of its 177 px button in the main window ("&Delete Database") and 101 of 129
// in the database window ("Clear Database"), and every caption 22 of its 25 px.
inline constexpr int kDesignFontHeight = 14;
inline constexpr int kDesignFontAverageCharWidth = 6;

// The room a button's caption needs: its text in the button's font, with the access key's mark
// taken out, plus the style's margin and frame on each side, as the style sizes a push button.
[[nodiscard]] QSize CaptionRoom(const QPushButton& button);

// A button and the size it is drawn with for the design font.
struct DesignedButton {
    const QPushButton* button;
    QSize size;
};

// How much a layout drawn for the design font has to grow for the buttons' font: exactly 1 for
// the design font or a smaller one, so that the drawn pixel layout stands; for a larger one just
// enough that every caption fits its button both ways, and never less than 1.
[[nodiscard]] double LayoutScale(std::span<const DesignedButton> buttons);

// A place or size drawn for the design font, at `scale`: a place keeps its corner rounded to the
// nearest pixel, and a size is rounded up, so that the room LayoutScale worked out is all there.
// At a scale of 1 both come back unchanged.
[[nodiscard]] QRect Scaled(const QRect& place, double scale);
[[nodiscard]] QSize Scaled(QSize size, double scale);

} // namespace tessaryn
