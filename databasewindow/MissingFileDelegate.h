#pragma once

#include <QFont>
#include <QSize>
#include <QStyledItemDelegate>

#include <optional>
#include <utility>

namespace tessaryn {

class EntryListModel;
class FilePresence;

// Shows a path too long for its row with its start and its file name, the folders between cut
// out (rows are elided in the middle), and an entry whose file no longer exists in the
// palette's disabled text colour. Only rows that are painted are looked up, so a list of
// millions costs nothing for the rows out of view.
// Entries that are no absolute path (the placeholder, a bare name) name no file to look for, nor
// do entries too long for any path: those show as they are, undimmed, since dimming says that a
// file was there and is gone. Painting a row copies nothing of its entry.
class MissingFileDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    MissingFileDelegate(const EntryListModel& model, FilePresence& presence,
                        QObject* parent = nullptr);

    // The option a row is painted with.
    [[nodiscard]] QStyleOptionViewItem OptionFor(const QModelIndex& index,
                                                 const QStyleOptionViewItem& base) const;

    // A row as the style would draw it, with its text laid out once where the style allows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // What the room for a row's text follows.
    struct RoomKey {
        QSize size;
        const QStyle* style = nullptr;
        QFont font;
        QStyleOptionViewItem::ViewItemFeatures features;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const RoomKey&) const = default;
    };
    [[nodiscard]] QRect TextRoom(const QStyle& style, const QStyleOptionViewItem& option) const;

    const EntryListModel& model_;
    FilePresence& presence_;
    mutable std::optional<std::pair<RoomKey, QRect>> room_;
};

} // namespace tessaryn
