#include "databasewindow/TypeToFind.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace tessaryn {

namespace {

const QString kWrappedToTop = QStringLiteral("Wrapped to the top");
const QString kWrappedToBottom = QStringLiteral("Wrapped to the bottom");

// Room between the note and the field's right edge.
constexpr int kNoteMargin = 6;

} // namespace

TypeToFind::TypeToFind(EntryListView& view, const EntryListModel& model, std::function<void()> open)
    : QObject(&view), view_(view), model_(model), field_(new QLineEdit(&view)),
      wrapNote_(new QLabel(field_)), search_(model, this), open_(std::move(open)) {
    field_->setObjectName(QStringLiteral("findField"));
    field_->setAccessibleName(QStringLiteral("Find in list"));
    field_->hide();
    // Drawn inside the field at its right, in the colour of a placeholder text.
    wrapNote_->setObjectName(QStringLiteral("findWrapNote"));
    wrapNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette noteColours = wrapNote_->palette();
    noteColours.setColor(QPalette::WindowText, noteColours.color(QPalette::PlaceholderText));
    wrapNote_->setPalette(noteColours);
    wrapNote_->hide();
    view_.installEventFilter(this);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // Refining the text keeps the entry that already matches.
        Search(std::max(SelectedRow(), 0), EntrySearch::Direction::Forward);
    });
    connect(&search_, &EntrySearch::Found, this, &TypeToFind::ShowResult);
}

bool TypeToFind::Allowed() const {
    return model_.Use().Whole();
}

QString TypeToFind::WrapNote() const {
    return wrapNote_->isHidden() ? QString() : wrapNote_->text();
}

int TypeToFind::SelectedRow() const {
    const QModelIndexList selected = view_.selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

bool TypeToFind::StartsTyping(const QKeyEvent& key) {
    // With Ctrl, Alt or Meta the key is a command or an access key, not text.
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    const QString text = key.text();
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// F3 or Shift+F3 on the list, with a text found before.
bool TypeToFind::RepeatsSearch(const QKeyEvent& key) const {
    return key.key() == Qt::Key_F3 && (key.modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier &&
           !lastText_.isEmpty() && !field_->isVisible() && Allowed();
}

bool TypeToFind::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Claimed, so that no shortcut of the window takes a letter meant for the field.
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (Allowed() && (StartsTyping(key) || RepeatsSearch(key))) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (RepeatsSearch(key)) {
                Show(lastText_);
                Next((key.modifiers() & Qt::ShiftModifier) != 0 ? EntrySearch::Direction::Backward
                                                                : EntrySearch::Direction::Forward);
                return true;
            }
            if (Allowed() && StartsTyping(key)) {
                Open(key.text());
                return true;
            }
            return false;
        }
        case QEvent::Resize:
            Place();
            return false;
        default:
            return false;
        }
    }
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Escape and F3 belong to the field while it is open.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_F3) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress:
            return FieldKey(*static_cast<QKeyEvent*>(event));
        case QEvent::FontChange:
            Place();
            return false;
        case QEvent::FocusOut:
            // A click elsewhere closes the field; a menu or another window only borrows focus.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
                Close();
            }
            return false;
        default:
            return false;
        }
    }
    return false;
}

bool TypeToFind::FieldKey(const QKeyEvent& key) {
    const bool shift = (key.modifiers() & Qt::ShiftModifier) != 0;
    switch (key.key()) {
    case Qt::Key_Escape:
        Close();
        view_.setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Typed quickly, Return may come before the match of the last keystroke.
        if (searching_) {
            openWhenFound_ = true;
        } else {
            OpenMatch();
        }
        return true;
    case Qt::Key_Down:
        Next(EntrySearch::Direction::Forward);
        return true;
    case Qt::Key_Up:
        Next(EntrySearch::Direction::Backward);
        return true;
    case Qt::Key_F3:
        Next(shift ? EntrySearch::Direction::Backward : EntrySearch::Direction::Forward);
        return true;
    default:
        return false;
    }
}

void TypeToFind::Open(const QString& typed) {
    if (field_->isVisible()) {
        field_->insert(typed);
    } else {
        Show(typed);
    }
    Search(std::max(SelectedRow(), 0), EntrySearch::Direction::Forward);
}

void TypeToFind::Show(const QString& text) {
    field_->setText(text);
    field_->show();
    Place();
    field_->raise();
    field_->setFocus(Qt::OtherFocusReason);
}

void TypeToFind::Close() {
    if (!field_->isVisible()) {
        return;
    }
    search_.Stop();
    searching_ = false;
    openWhenFound_ = false;
    matchShown_ = false;
    if (!field_->text().isEmpty()) {
        lastText_ = field_->text();
    }
    field_->hide();
    field_->clear();
    Tint(false); // no tint next time
    SetWrapNote({});
    view_.SetBottomMargin(0);
}

// Only a match is opened: with nothing found, or while a load keeps the search from running,
// the selection is some earlier entry.
void TypeToFind::OpenMatch() {
    const bool matched = matchShown_ && SelectedRow() >= 0;
    Close();
    view_.setFocus(Qt::OtherFocusReason);
    if (matched) {
        open_();
    }
}

void TypeToFind::Place() {
    const int height = field_->sizeHint().height();
    const QRect area = view_.contentsRect();
    field_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    // The rows under the open field are given up, so that scrolling to a match puts it above
    // the field rather than under it; a larger font makes a higher field.
    if (field_->isVisible()) {
        view_.SetBottomMargin(height);
    }
    if (!wrapNote_->isHidden()) {
        const int width = wrapNote_->sizeHint().width();
        wrapNote_->setGeometry(field_->width() - width - kNoteMargin, 0, width, height);
    }
}

void TypeToFind::Next(EntrySearch::Direction direction) {
    const int selected = SelectedRow();
    Search(direction == EntrySearch::Direction::Forward ? selected + 1 : selected - 1, direction);
}

void TypeToFind::Search(int start, EntrySearch::Direction direction) {
    matchShown_ = false;
    if (!Allowed() || field_->text().isEmpty()) {
        search_.Stop();
        searching_ = false;
        // An empty field looks for nothing, so it found nothing to be tinted for.
        Tint(false);
        SetWrapNote({});
        return;
    }
    searching_ = true;
    searchStart_ = start;
    searchDirection_ = direction;
    search_.Start(field_->text(), start, direction);
}

void TypeToFind::ShowResult(int row) {
    searching_ = false;
    Tint(row < 0);
    if (!field_->isVisible()) {
        return;
    }
    const bool forward = searchDirection_ == EntrySearch::Direction::Forward;
    const bool wrapped = row >= 0 && (forward ? row < searchStart_ : row > searchStart_);
    SetWrapNote(!wrapped ? QString() : forward ? kWrappedToTop : kWrappedToBottom);
    if (row >= 0) {
        matchShown_ = true;
        const QModelIndex found = view_.model()->index(row, 0);
        view_.selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
        view_.scrollTo(found);
    }
    if (std::exchange(openWhenFound_, false)) {
        OpenMatch();
    }
}

void TypeToFind::Tint(bool nothingFound) {
    nothingFound_ = nothingFound;
    QPalette colours = view_.palette();
    if (nothingFound_) {
        // The usual "not found" tint: the field's base blended towards red.
        const QColor base = colours.color(QPalette::Base);
        colours.setColor(QPalette::Base,
                         QColor::fromRgbF((base.redF() + 1.0f) / 2.0f, base.greenF() * 0.6f,
                                          base.blueF() * 0.6f));
    }
    field_->setPalette(colours);
}

// The note sits at the field's right; the typed text stops short of it.
void TypeToFind::SetWrapNote(const QString& note) {
    wrapNote_->setText(note);
    wrapNote_->setVisible(!note.isEmpty());
    field_->setAccessibleDescription(note);
    field_->setTextMargins(0, 0, note.isEmpty() ? 0 : wrapNote_->sizeHint().width() + kNoteMargin,
                           0);
    Place();
}

} // namespace tessaryn
