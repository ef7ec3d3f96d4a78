#pragma once

#include "databasewindow/EntrySearch.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace tessaryn {

class EntryListModel;
class EntryListView;

// Typing on the list opens a small find field over its lower edge, as GTK's lists do: in a list
// of paths that all start with "/home/..." the view's own prefix search finds nothing useful.
// While the field is open the list gives up the rows under it, so a match is never hidden by it.
// Each keystroke selects the next entry whose shown text contains the field's text, ignoring
// letter case; F3 and Down go to the next match, Shift+F3 and Up to the previous one, and F3
// with the field closed opens it again at the next match of the last text. Return opens the
// match, as the item views' own type-ahead does, and closes the field; Escape or a click
// elsewhere only closes it. When nothing matches, the selection stays and the field is tinted;
// a search that went past the last entry (or the first) and came round says so in the field.
// While a load fills the list (it is only part of a file), typing on the list does not open the
// field and the open field finds nothing, so no search ever ends on a row that was the best
// match only among the rows loaded so far; a search may run beside a save, which only reads the
// list too.
class TypeToFind final : public QObject {
    Q_OBJECT

public:
    // `open` opens the selected entry, exactly as the window's Open File does.
    TypeToFind(EntryListView& view, const EntryListModel& model, std::function<void()> open);

    [[nodiscard]] QLineEdit* Field() const { return field_; }
    [[nodiscard]] bool NothingFound() const { return nothingFound_; }
    // What the field says about the last match: empty, or that the search came round.
    [[nodiscard]] QString WrapNote() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the list is whole, so that a search may look at it.
    [[nodiscard]] bool Allowed() const;
    [[nodiscard]] static bool StartsTyping(const QKeyEvent& key);
    [[nodiscard]] bool RepeatsSearch(const QKeyEvent& key) const;
    bool FieldKey(const QKeyEvent& key);
    void Open(const QString& typed);
    void Show(const QString& text);
    void Close();
    void OpenMatch();
    void Place();
    void Search(int start, EntrySearch::Direction direction);
    void Next(EntrySearch::Direction direction);
    void ShowResult(int row);
    void Tint(bool nothingFound);
    void SetWrapNote(const QString& note);
    [[nodiscard]] int SelectedRow() const;

    EntryListView& view_;
    const EntryListModel& model_;
    QLineEdit* field_;
    QLabel* wrapNote_;
    EntrySearch search_;
    std::function<void()> open_;
    bool nothingFound_ = false;
    // The search on its way, if any: where it started and which way it goes, to tell a match
    // that came round from one further on.
    bool searching_ = false;
    int searchStart_ = 0;
    EntrySearch::Direction searchDirection_ = EntrySearch::Direction::Forward;
    // Return came before the match did: it opens the match once it is found.
    bool openWhenFound_ = false;
    // The selected entry is the match of the field's text as it stands.
    bool matchShown_ = false;
    // The text of the field when it last closed, which F3 finds again.
    QString lastText_;
};

} // namespace tessaryn
