#include "databasewindow/MissingFileDelegate.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/FilePresence.h"

namespace tessaryn {

MissingFileDelegate::MissingFileDelegate(const EntryListModel& model, FilePresence& presence,
                                         QObject* parent)
    : QStyledItemDelegate(parent), model_(model), presence_(presence) {}

QStyleOptionViewItem MissingFileDelegate::OptionFor(const QModelIndex& index,
                                                    const QStyleOptionViewItem& base) const {
    QStyleOptionViewItem option = base;
    initStyleOption(&option, index);
    return option;
}

void MissingFileDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.isValid() || index.model() != &model_) {
        return;
    }
    const std::string_view entry = model_.EntryAt(static_cast<std::size_t>(index.row()));
    if (!entry.starts_with('/')) {
        return;
    }
    if (presence_.Lookup(entry) == FilePresence::State::Missing) {
        option->palette.setColor(QPalette::Text,
                                 option->palette.color(QPalette::Disabled, QPalette::Text));
    }
}

} // namespace tessaryn
