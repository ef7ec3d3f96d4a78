#include "platform/ScaledLayout.h"

#include "platform/LayoutScale.h"
#include "platform/WindowServices.h"

#include <QEvent>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace tessaryn {

ScaledLayout::ScaledLayout(QWidget& window, QSize clientArea)
    : QObject(&window), window_(window), clientArea_(clientArea) {
    window_.installEventFilter(this);
}

void ScaledLayout::Place(QWidget& control, const QRect& place) {
    placed_.push_back({&control, place});
    control.setGeometry(Scaled(place, scale_));
}

void ScaledLayout::SetBackground(QWidget& client, const QPixmap& picture) {
    backgroundClient_ = &client;
    background_ = picture;
    backgroundScale_ = 0.0;
    SetBackgroundAtScale();
}

void ScaledLayout::Apply() {
    std::vector<DesignedButton> buttons;
    for (const Placed& placed : placed_) {
        if (const auto* button = qobject_cast<const QPushButton*>(placed.control.data())) {
            buttons.push_back({button, placed.place.size()});
        }
    }
    scale_ = LayoutScale(buttons);
    for (const Placed& placed : placed_) {
        if (placed.control) {
            placed.control->setGeometry(Scaled(placed.place, scale_));
        }
    }
    SetBackgroundAtScale();
    if (!madeFixedSize_) {
        MakeFixedSizeWindow(window_, Scaled(clientArea_, scale_));
        madeFixedSize_ = true;
    } else {
        // Set anew, the window flags would hide a shown window.
        SetFixedClientSize(window_, Scaled(clientArea_, scale_));
    }
}

void ScaledLayout::SetBackgroundAtScale() {
    if (!backgroundClient_ || background_.isNull() || backgroundScale_ == scale_) {
        return;
    }
    // Unscaled at the design font: the picture shows pixel for pixel, as it was made.
    const QPixmap picture =
        scale_ == 1.0 ? background_
                      : background_.scaled(Scaled(background_.size(), scale_),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPalette palette = backgroundClient_->palette();
    palette.setBrush(QPalette::Window, QBrush(picture));
    backgroundClient_->setPalette(palette);
    backgroundScale_ = scale_;
}

// The controls learn of a new font in no fixed order after the window does: the layout waits
// until they all have it, and lays out once for a burst of changes.
void ScaledLayout::ApplyLater() {
    if (applyPending_) {
        return;
    }
    applyPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            applyPending_ = false;
            Apply();
        },
        Qt::QueuedConnection);
}

bool ScaledLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::StyleChange:
            ApplyLater();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaryn
