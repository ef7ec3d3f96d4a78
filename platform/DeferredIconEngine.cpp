/*
 * Wraps a function that makes an icon, runs it at the first request to draw or measure, and passes
 * that request and later ones to the finished icon. isNull answers from a flag fixed at
 * construction, so it never triggers the build.
 */
#include "platform/DeferredIconEngine.h"

#include <QImageReader>
#include <QPixmap>

#include <utility>

namespace tessaryn {

DeferredIconEngine::DeferredIconEngine(Build build, bool null)
    : build_(std::move(build)), null_(null) {}

QIcon DeferredIconEngine::FromFiles(const QStringList& files) {
    // The list is captured by copy, because the function runs after FromFiles has returned.
    auto build = [files] {
        QIcon icon;
        for (const QString& file : files) {
            icon.addFile(file, QImageReader(file).size());
        }
        return icon;
    };
    return QIcon(new DeferredIconEngine(std::move(build), files.isEmpty()));
}

const QIcon& DeferredIconEngine::Icon() {
    // A filled build_ means not built yet; emptying it keeps even a null result from being built
    // again.
    if (build_) {
        icon_ = build_();
        build_ = nullptr;
    }
    return icon_;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().pixmap(size, 1.0, mode, state);
}

// `size` is in device pixels here; the icon wants it in its own and scales it back.
QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
    // At scale 2, a 64x64 request asks the icon for 32x32 at ratio 2.
    return Icon().pixmap(size / scale, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return Icon().availableSizes(mode, state);
}

bool DeferredIconEngine::isNull() {
    return null_;
}

QIconEngine* DeferredIconEngine::clone() const {
    // A copy taken before the first use builds its own icon later.
    return new DeferredIconEngine(*this);
}

} // namespace tessaryn
