#pragma once

#include "core/EntryChunks.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QWidget;

namespace tessaryn {

// Files and folders dropped from a file manager onto a widget arrive as their local paths, in
// the order of the drop. Anything that is not a local file (a web address, plain text) is
// refused, so the drop cursor says so before the user lets go.
class FileDropTarget final : public QObject {
    Q_OBJECT

public:
    using Append = std::function<void(ChunkedEntries paths)>;
    // Also told where, in the target's coordinates, the files were dropped.
    using Place = std::function<void(ChunkedEntries paths, QPoint at)>;

    FileDropTarget(QWidget& target, Append append);
    FileDropTarget(QWidget& target, Place place);
    // Waits for the paths of the last drag, if they are still being worked out.
    ~FileDropTarget() override;
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // While this answers false (a load or a save is running) every drop is refused.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

    // The paths the drop carries, byte for byte, or nothing when any part of it is not a local
    // file. The bytes come from the URLs' percent-encoded form, never through a QString, so a
    // name that is not UTF-8 arrives as the file system has it.
    [[nodiscard]] static std::optional<std::vector<std::string>>
    LocalPathsOf(const QMimeData& mime);
    // The same from the bytes of a uri-list. With `roomAtEnd`, the last chunk of paths has room
    // for that many bytes more, written to once.
    [[nodiscard]] static std::optional<ChunkedEntries> ReadLocalPaths(std::string_view uriList,
                                                                      std::size_t roomAtEnd = 0);
    // A uri-list longer than this is read on a thread of its own.
    static constexpr qsizetype kReadAtOnceBytes = 64 * 1024;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Read(const QMimeData* mime);
    // Whether the drag's data is known to hold local files alone, or is still being read (a
    // drop waits for the reading to end).
    [[nodiscard]] bool Readable(bool waitForIt);
    void Forget();

    QWidget& target_;
    Place place_;
    std::function<bool()> allowed_ = [] { return true; };
    // The drag under way: the data it came with and its paths, read or being read.
    const QMimeData* readFrom_ = nullptr;
    std::optional<ChunkedEntries> read_;
    std::future<std::optional<ChunkedEntries>> reading_;
};

} // namespace tessaryn
