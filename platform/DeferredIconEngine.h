#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QStringList>

#include <functional>

namespace tessaryn {

// An icon made the first time something draws it or asks for its sizes. Widgets are given
// their icons while they are built, and many are never drawn (a window icon on Wayland or the
// offscreen platform, a button shown only when the menus do not fit): reading and decoding the
// pictures, and loading Qt's image plug-ins to find their sizes, would only delay the first
// paint.
class DeferredIconEngine final : public QIconEngine {
public:
    using Build = std::function<QIcon()>;

    // `null` is what isNull() answers: every widget an icon is set on asks, so that answer
    // must not wait for the icon.
    DeferredIconEngine(Build build, bool null);

    // An icon of picture files, each added at its own size.
    [[nodiscard]] static QIcon FromFiles(const QStringList& files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QIconEngine* clone() const override;

private:
    const QIcon& Icon();

    Build build_; // emptied once the icon is made
    bool null_;
    QIcon icon_;
};

} // namespace tessaryn
