#include "mainwindow/DeferredIconEngine.h"

#include <QImageReader>
#include <QPixmap>

#include <utility>

namespace tessaryn {

DeferredIconEngine::DeferredIconEngine(QStringList files) : files_(std::move(files)) {}

const QIcon& DeferredIconEngine::Pictures() {
    if (pictures_.isNull()) {
        for (const QString& file : std::as_const(files_)) {
            pictures_.addFile(file, QImageReader(file).size());
        }
    }
    return pictures_;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    Pictures().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Pictures().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Pictures().pixmap(size, 1.0, mode, state);
}

// `size` is in device pixels here; the icon wants it in its own and scales it back.
QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
    return Pictures().pixmap(size / scale, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return Pictures().availableSizes(mode, state);
}

// Asked by every window the icon is set on, so it must not read the pictures.
bool DeferredIconEngine::isNull() {
    return files_.isEmpty();
}

QIconEngine* DeferredIconEngine::clone() const {
    return new DeferredIconEngine(*this);
}

} // namespace tessaryn
