#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>
#include <string>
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
    using Append = std::function<void(const std::vector<std::string>& paths)>;
    // Also told where, in the target's coordinates, the files were dropped.
    using Place = std::function<void(const std::vector<std::string>& paths, QPoint at)>;

    FileDropTarget(QWidget& target, Append append);
    FileDropTarget(QWidget& target, Place place);

    // While this answers false (a load or a save is running) every drop is refused.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

    // The paths the drop carries, byte for byte, or nothing when any part of it is not a local
    // file. The bytes come from the URLs' percent-encoded form, never through a QString, so a
    // name that is not UTF-8 arrives as the file system has it.
    [[nodiscard]] static std::optional<std::vector<std::string>>
    LocalPathsOf(const QMimeData& mime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& target_;
    Place place_;
    std::function<bool()> allowed_ = [] { return true; };
};

} // namespace tessaryn
