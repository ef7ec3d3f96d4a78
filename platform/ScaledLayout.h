#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace tessaryn {

// A fixed-size window's controls at their pixel places, drawn for the design font
// (LayoutScale.h), all grown by one scale when the font needs it: the client area, every control
// and the background picture. A change of the font or the style while the program runs lays the
// window out again.
class ScaledLayout final : public QObject {
    Q_OBJECT

public:
    // `window` becomes a fixed-size window around a client area of `clientArea` at the design
    // font, when the layout is first applied.
    ScaledLayout(QWidget& window, QSize clientArea);

    // Puts the control at `place`, in the client area's pixels at the design font, and keeps it
    // there as the scale changes. The buttons among the controls decide the scale.
    void Place(QWidget& control, const QRect& place);
    // A picture drawn from the top-left corner of `client` and cut off at its edges; it grows with
    // the layout, so that the same part of it shows.
    void SetBackground(QWidget& client, const QPixmap& picture);
    // Works out the scale for the controls' font and sets every place, the picture and the
    // window's size.
    void Apply();

    [[nodiscard]] double Scale() const { return scale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        QRect place;
    };

    void ApplyLater();
    void SetBackgroundAtScale();

    QWidget& window_;
    QSize clientArea_;
    std::vector<Placed> placed_;
    QPointer<QWidget> backgroundClient_;
    QPixmap background_;
    double backgroundScale_ = 0.0; // the scale the picture was last drawn at; 0 before that
    double scale_ = 1.0;
    bool applyPending_ = false;
    bool madeFixedSize_ = false;
};

} // namespace tessaryn
