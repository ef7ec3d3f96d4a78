#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QStringList>

namespace tessaryn {

// An icon made of picture files, read the first time something draws it or asks for its
// sizes. A window is given its icon before it is shown, and many platforms (Wayland, the
// offscreen one) never ask for it: reading the pictures, and loading Qt's image plug-ins to
// find their sizes, would only delay the first paint.
class DeferredIconEngine final : public QIconEngine {
public:
    // Each file is one picture, added at its own size.
    explicit DeferredIconEngine(QStringList files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QIconEngine* clone() const override;

private:
    const QIcon& Pictures();

    QStringList files_;
    QIcon pictures_; // null until first needed
};

} // namespace tessaryn
