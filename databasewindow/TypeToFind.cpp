#include "databasewindow/TypeToFind.h"

#include "databasewindow/EntryListModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessaryn {

TypeToFind::TypeToFind(QAbstractItemView& view, const EntryListModel& model)
    : QObject(&view), view_(view), field_(new QLineEdit(&view)), search_(model, this) {
    field_->setObjectName(QStringLiteral("findField"));
    field_->setAccessibleName(QStringLiteral("Find in list"));
    field_->hide();
    view_.installEventFilter(this);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // Refining the text keeps the entry that already matches.
        Search(std::max(SelectedRow(), 0), EntrySearch::Direction::Forward);
    });
    connect(&search_, &EntrySearch::Found, this, &TypeToFind::ShowResult);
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

bool TypeToFind::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed, so that no shortcut of the window takes a letter meant for the field.
            if (allowed_() && StartsTyping(*static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            if (allowed_() && StartsTyping(*static_cast<QKeyEvent*>(event))) {
                Open(static_cast<QKeyEvent*>(event)->text());
                return true;
            }
            return false;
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
    case Qt::Key_Down:
        Search(SelectedRow() + 1, EntrySearch::Direction::Forward);
        return true;
    case Qt::Key_Up:
        Search(SelectedRow() - 1, EntrySearch::Direction::Backward);
        return true;
    case Qt::Key_F3:
        if (shift) {
            Search(SelectedRow() - 1, EntrySearch::Direction::Backward);
        } else {
            Search(SelectedRow() + 1, EntrySearch::Direction::Forward);
        }
        return true;
    default:
        return false;
    }
}

void TypeToFind::Open(const QString& typed) {
    if (field_->isVisible()) {
        field_->insert(typed);
        Search(std::max(SelectedRow(), 0), EntrySearch::Direction::Forward);
        return;
    }
    field_->setText(typed);
    Place();
    field_->show();
    field_->raise();
    field_->setFocus(Qt::OtherFocusReason);
    Search(std::max(SelectedRow(), 0), EntrySearch::Direction::Forward);
}

void TypeToFind::Close() {
    if (!field_->isVisible()) {
        return;
    }
    search_.Stop();
    field_->hide();
    field_->clear();
    ShowResult(0); // no tint next time
}

void TypeToFind::Place() {
    const int height = field_->sizeHint().height();
    const QRect area = view_.contentsRect();
    field_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void TypeToFind::Search(int start, EntrySearch::Direction direction) {
    if (!allowed_()) {
        search_.Stop();
        return;
    }
    if (field_->text().isEmpty()) {
        search_.Stop();
        ShowResult(SelectedRow());
        return;
    }
    search_.Start(field_->text(), start, direction);
}

void TypeToFind::ShowResult(int row) {
    nothingFound_ = row < 0;
    QPalette colours = view_.palette();
    if (nothingFound_) {
        // The usual "not found" tint: the field's base blended towards red.
        const QColor base = colours.color(QPalette::Base);
        colours.setColor(QPalette::Base,
                         QColor::fromRgbF((base.redF() + 1.0f) / 2.0f, base.greenF() * 0.6f,
                                          base.blueF() * 0.6f));
    }
    field_->setPalette(colours);
    if (row < 0 || !field_->isVisible()) {
        return;
    }
    const QModelIndex found = view_.model()->index(row, 0);
    view_.selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    view_.scrollTo(found);
}

} // namespace tessaryn
