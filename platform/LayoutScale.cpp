/*
 * Works out how far a pixel layout must grow for its button captions to fit, and applies that
 * factor. LayoutScale takes the largest ratio of needed to drawn size over the buttons it
 * measures, and the Scaled overloads multiply places and sizes by it. One factor serves both
 * directions, so the layout keeps its proportions.
 */
#include "platform/LayoutScale.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace tessaryn {

namespace {

// Below a thousandth of a pixel a product such as 129 × (193 / 129) is taken as whole, rather
// than rounded up to one pixel more than it should be.
constexpr double kRoundingSlack = 1e-6;

int ScaledLength(int length, double scale) {
    return static_cast<int>(std::ceil(length * scale - kRoundingSlack));
}

bool NoLargerThanTheDesignFont(const QFontMetrics& metrics) {
    return metrics.height() <= kDesignFontHeight &&
           metrics.averageCharWidth() <= kDesignFontAverageCharWidth;
}

} // namespace

QSize CaptionRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle& style = *button.style();
    const int margins = style.pixelMetric(QStyle::PM_ButtonMargin, &option, &button) +
                        2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    return text + QSize(margins, margins);
}

double LayoutScale(std::span<const DesignedButton> buttons) {
    double scale = 1.0;
    for (const DesignedButton& designed : buttons) {
        // Skipped before measuring, so that a caption too wide even in the design font cannot move
        // the scale off exactly 1.
        if (NoLargerThanTheDesignFont(designed.button->fontMetrics())) {
            continue;
        }
        const QSize room = CaptionRoom(*designed.button);
        // The drawn width and height are divisors and must be above zero. A caption that needs 193
        // by 30 px of a 129 by 25 px button gives 1.496 and 1.2, and the larger counts.
        scale = std::max({scale, double(room.width()) / designed.size.width(),
                          double(room.height()) / designed.size.height()});
    }
    return scale;
}

QRect Scaled(const QRect& place, double scale) {
    return QRect(QPoint(static_cast<int>(std::lround(place.x() * scale)),
                        static_cast<int>(std::lround(place.y() * scale))),
                 Scaled(place.size(), scale));
}

QSize Scaled(QSize size, double scale) {
    return QSize(ScaledLength(size.width(), scale), ScaledLength(size.height(), scale));
}

} // namespace tessaryn
