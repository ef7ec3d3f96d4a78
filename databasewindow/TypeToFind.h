#pragma once

#include "databasewindow/EntrySearch.h"

#include <QObject>

#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;

namespace tessaryn {

class EntryListModel;

// Typing on the list opens a small find field over its lower edge, as GTK's lists do: in a list
// of paths that all start with "/home/..." the view's own prefix search finds nothing useful.
// Each keystroke selects the next entry whose shown text contains the field's text, ignoring
// letter case; Return, F3 and Down go to the next match, Shift+F3 and Up to the previous one;
// Escape or a click elsewhere closes the field. When nothing matches, the selection stays and
// the field is tinted.
class TypeToFind final : public QObject {
    Q_OBJECT

public:
    TypeToFind(QAbstractItemView& view, const EntryListModel& model);

    // While this answers false (a load is running, and the list is only part of the file)
    // typing on the list does not open the field and the open field finds nothing, so no
    // search ever ends on a row that was the best match only among the rows loaded so far.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

    [[nodiscard]] QLineEdit* Field() const { return field_; }
    [[nodiscard]] bool NothingFound() const { return nothingFound_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] static bool StartsTyping(const QKeyEvent& key);
    bool FieldKey(const QKeyEvent& key);
    void Open(const QString& typed);
    void Close();
    void Place();
    void Search(int start, EntrySearch::Direction direction);
    void ShowResult(int row);
    [[nodiscard]] int SelectedRow() const;

    QAbstractItemView& view_;
    QLineEdit* field_;
    EntrySearch search_;
    bool nothingFound_ = false;
    std::function<bool()> allowed_ = [] { return true; };
};

} // namespace tessaryn
