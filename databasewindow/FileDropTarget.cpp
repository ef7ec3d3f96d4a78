#include "databasewindow/FileDropTarget.h"

#include "core/WorkerPriority.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <system_error>

namespace tessaryn {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

std::optional<std::string> LocalPathThroughQUrl(const QByteArray& line) {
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

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a | 0x20) : a) == b;
           });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The bytes a URL's path may hold as they are: unreserved, sub-delimiters, ':', '@' and '/'.
constexpr std::array<bool, 256> kPlainPathBytes = [] {
    std::array<bool, 256> plain{};
    for (const char c : std::string_view("-._~!$&'()*+,;=:@/")) {
        plain[static_cast<unsigned char>(c)] = true;
    }
    for (int c = 0; c < 26; ++c) {
        plain[static_cast<std::size_t>('a' + c)] = true;
        plain[static_cast<std::size_t>('A' + c)] = true;
    }
    for (int c = 0; c < 10; ++c) {
        plain[static_cast<std::size_t>('0' + c)] = true;
    }
    return plain;
}();

// What a file manager writes, "file:///" or "file://localhost/" and a path of plain bytes and
// escapes, read directly: QUrl took about 3 us a line, and a drop of 100,000 files held the
// window for a third of a second at every move of the mouse. Anything else goes through QUrl.
// Without `path`, only whether the line is such a URL.
bool PlainLocalPath(std::string_view line, std::string* path) {
    constexpr std::string_view kScheme = "file://";
    if (!StartsWithNoCase(line, kScheme)) {
        return false;
    }
    std::string_view rest = line.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
        return false;
    }
    rest.remove_prefix(slash);
    if (path != nullptr) {
        path->clear();
    }
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t plain = at;
        while (plain < rest.size() && kPlainPathBytes[static_cast<unsigned char>(rest[plain])]) {
            ++plain;
        }
        if (path != nullptr) {
            path->append(rest.substr(at, plain - at));
        }
        if (plain == rest.size()) {
            break;
        }
        const int high =
            rest[plain] == '%' && plain + 2 < rest.size() ? HexValue(rest[plain + 1]) : -1;
        const int low = high >= 0 ? HexValue(rest[plain + 2]) : -1;
        if (low < 0) {
            return false;
        }
        if (path != nullptr) {
            path->push_back(static_cast<char>(high * 16 + low));
        }
        at = plain + 3;
    }
    return true;
}

// One line of a uri-list, as a local path into `path` (when given); false when it names none.
bool LocalPathOf(std::string_view line, std::string* path) {
    if (PlainLocalPath(line, path)) {
        return true;
    }
    std::optional<std::string> read =
        LocalPathThroughQUrl(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    if (read && path != nullptr) {
        *path = std::move(*read);
    }
    return read.has_value();
}

std::string_view Trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

// text/uri-list: one URL a line, lines ending in CR LF, "#" starting a comment. Stops at the
// first URL `each` answers false for, and says whether it went through.
template <typename Each> bool EveryUrl(std::string_view list, Each each) {
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::string_view line = Trimmed(list.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && !line.starts_with('#') && !each(line)) {
            return false;
        }
    }
    return true;
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

FileDropTarget::FileDropTarget(QWidget& target, Append append)
    : FileDropTarget(target, [append = std::move(append)](ChunkedEntries paths, QPoint) {
          append(std::move(paths));
      }) {}

FileDropTarget::FileDropTarget(QWidget& target, Place place)
    : QObject(&target), target_(target), place_(std::move(place)) {
    target_.setAcceptDrops(true);
    target_.installEventFilter(this);
}

FileDropTarget::~FileDropTarget() = default;

// The paths go into chunks of the list's own size, each given its room at once (grown from
// nothing, the first was copied again and again, into memory met page by page). A path is no
// longer than its URL, so the chunk started once the rest of the list fits in it is the last,
// and it is given the room at the end as it is made.
std::optional<ChunkedEntries> FileDropTarget::ReadLocalPaths(std::string_view uriList,
                                                             std::size_t roomAtEnd) {
    ChunkedEntries paths;
    EntryChunk chunk;
    // Room for the paths of the URLs from `rest` bytes before the end of the list on.
    const auto start = [&](std::size_t rest, std::size_t path) {
        chunk.Reserve(rest <= ChunkedEntries::kChunkBytes
                          ? rest + roomAtEnd
                          : std::max(ChunkedEntries::kChunkBytes, path));
    };
    start(uriList.size(), 0);
    std::string path;
    const bool local = EveryUrl(uriList, [&](std::string_view line) {
        if (!LocalPathOf(line, &path)) {
            return false;
        }
        if (chunk.Bytes() + path.size() > chunk.Capacity()) {
            paths.AppendChunk(std::move(chunk));
            chunk = EntryChunk();
            start(static_cast<std::size_t>(uriList.data() + uriList.size() - line.data()),
                  path.size());
        }
        chunk.Append(path);
        return true;
    });
    if (!local) {
        return std::nullopt;
    }
    paths.AppendChunk(std::move(chunk));
    if (paths.Count() == 0) {
        return std::nullopt;
    }
    if (roomAtEnd > 0) {
        paths.PrepareRoomAtEnd(roomAtEnd);
    }
    return paths;
}

std::optional<std::vector<std::string>> FileDropTarget::LocalPathsOf(const QMimeData& mime) {
    if (!mime.hasFormat(kUriList)) {
        return std::nullopt;
    }
    const QByteArray data = mime.data(kUriList);
    const std::optional<ChunkedEntries> read = ReadLocalPaths(View(data));
    if (!read) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(read->Count());
    for (std::size_t i = 0; i < read->Count(); ++i) {
        paths.emplace_back(read->EntryAt(i));
    }
    return paths;
}

// A short list is read at once, as the drag enters. A long one (a drop of many thousands of
// files) is read beside the window's thread: the drag is taken meanwhile, and the first move
// after the reading ended takes or refuses it for good; a drop that comes first waits for it.
void FileDropTarget::Read(const QMimeData* mime) {
    Forget();
    reading_ = {}; // waits for the reading of a drag that left before it was read
    readFrom_ = mime;
    if (mime == nullptr || !mime->hasFormat(kUriList)) {
        return;
    }
    QByteArray list = mime->data(kUriList);
    if (list.size() > kReadAtOnceBytes) {
        try {
            reading_ = std::async(std::launch::async, [list] {
                YieldToWindowThread();
                // Dropped inside a chunk of the list, the paths take the rest of it in: room
                // made here, beside the window, that the drop then only copies into.
                return ReadLocalPaths(View(list), ChunkedEntries::kChunkBytes);
            });
            return;
        } catch (const std::system_error&) {
            reading_ = {}; // no thread to be had: read here
        }
    }
    read_ = ReadLocalPaths(View(list));
}

bool FileDropTarget::Readable(bool waitForIt) {
    if (reading_.valid() &&
        (waitForIt || reading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        read_ = reading_.get();
    }
    return reading_.valid() || read_.has_value();
}

void FileDropTarget::Forget() {
    readFrom_ = nullptr;
    read_.reset();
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
        const QMimeData* mime = drop->mimeData();
        // A drag carries the same data from its entry to its drop: read once, at the entry.
        if (event->type() == QEvent::DragEnter || mime != readFrom_) {
            Read(mime);
        }
        // A copy, never a move: accepting a move would let the file manager delete the files.
        const Qt::DropActions possible = drop->possibleActions();
        const Qt::DropAction action = (possible & Qt::CopyAction)   ? Qt::CopyAction
                                      : (possible & Qt::LinkAction) ? Qt::LinkAction
                                                                    : Qt::IgnoreAction;
        const bool dropped = event->type() == QEvent::Drop;
        if (!Readable(dropped) || !allowed_() || action == Qt::IgnoreAction) {
            drop->ignore();
            if (dropped) {
                Forget();
            }
            return true;
        }
        drop->setDropAction(action);
        drop->accept();
        if (dropped) {
            ChunkedEntries paths = std::move(*read_);
            Forget();
            place_(std::move(paths), drop->position().toPoint());
        }
        return true;
    }
    case QEvent::DragLeave:
        Forget();
        return false;
    default:
        return false;
    }
}

} // namespace tessaryn
