#pragma once

#include <QObject>

#include <cstddef>
#include <string>

namespace tessaryn {

class EntryListModel;

// What a save must know of where the window's list came from: the file it was read from,
// whether its first row is still the placeholder that the load step put above that file's
// entries, and whether reading that file broke off, so that the list holds less than the file.
class ListOrigin final : public QObject {
    Q_OBJECT

public:
    explicit ListOrigin(EntryListModel& list, QObject* parent = nullptr);

    // The list was emptied: it holds nothing of any file.
    void Clear();
    // The placeholder was just appended to the empty list.
    void PlaceholderAdded();
    // The file's entries are about to be appended.
    void ReadFrom(const std::string& path);
    // Whether the list holds less than its file: reading broke off, or a save that would
    // have made the file the list's failed.
    void SetIncomplete(bool incomplete) { incomplete_ = incomplete; }

    // Whether `path` names the file the list was read from: the same path, or another name of
    // the same file.
    [[nodiscard]] bool IsOrigin(const std::string& path) const;
    // Whether the first row is the placeholder, not an entry of the user's that reads the same.
    [[nodiscard]] bool HoldsPlaceholder() const;
    [[nodiscard]] bool Incomplete() const { return incomplete_; }
    // What is known of the first row, for an undo that puts the rows back as they were.
    [[nodiscard]] bool PlaceholderMark() const { return placeholder_; }
    void RestorePlaceholderMark(bool mark) { placeholder_ = mark; }
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    void RowsInserted(int first, int last);

    EntryListModel& list_;
    std::string path_;
    bool placeholder_ = false;
    bool incomplete_ = false;
    std::size_t countBeforeReset_ = 0;
};

} // namespace tessaryn
