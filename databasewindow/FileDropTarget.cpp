#include "databasewindow/FileDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tessaryn {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

std::optional<std::string> LocalPathOf(const QByteArray& line) {
    const QUrl url = QUrl::fromEncoded(line, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
        url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    // A file manager names a file on this machine with no host or with "localhost"; any other
    // host is a share the path would not reach.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/')) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace

FileDropTarget::FileDropTarget(QWidget& target, Append append)
    : FileDropTarget(target, [append = std::move(append)](const std::vector<std::string>& paths,
                                                          QPoint) { append(paths); }) {}

FileDropTarget::FileDropTarget(QWidget& target, Place place)
    : QObject(&target), target_(target), place_(std::move(place)) {
    target_.setAcceptDrops(true);
    target_.installEventFilter(this);
}

std::optional<std::vector<std::string>> FileDropTarget::LocalPathsOf(const QMimeData& mime) {
    if (!mime.hasFormat(kUriList)) {
        return std::nullopt;
    }
    // text/uri-list: one URL a line, lines ending in CR LF, "#" starting a comment.
    std::vector<std::string> paths;
    for (const QByteArray& rawLine : mime.data(kUriList).split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        std::optional<std::string> path = LocalPathOf(line);
        if (!path) {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &target_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<std::vector<std::string>> paths =
            allowed_() && drop->mimeData() != nullptr ? LocalPathsOf(*drop->mimeData())
                                                      : std::nullopt;
        // A copy, never a move: accepting a move would let the file manager delete the files.
        const Qt::DropActions possible = drop->possibleActions();
        const Qt::DropAction action = (possible & Qt::CopyAction)   ? Qt::CopyAction
                                      : (possible & Qt::LinkAction) ? Qt::LinkAction
                                                                    : Qt::IgnoreAction;
        if (!paths || action == Qt::IgnoreAction) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(action);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            place_(*paths, drop->position().toPoint());
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace tessaryn
