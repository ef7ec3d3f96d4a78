#include "databasewindow/MissingFileDelegate.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/FilePresence.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace tessaryn {

namespace {

// A path too long for its row keeps its start and its whole file name, and loses the folders
// between: plain middle elision cuts a long file name in two as readily as the folders. A file
// name too long for the row on its own is cut in its middle like any other text.
QString ElidePath(const QString& text, const QFontMetrics& metrics, int width) {
    if (width <= 0 || metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const QString name = text.mid(slash);
    const int head = width - metrics.horizontalAdvance(name);
    if (slash <= 0 || head < metrics.horizontalAdvance(QStringLiteral("/") + QChar(0x2026))) {
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    }
    return metrics.elidedText(text.left(slash), Qt::ElideRight, head) + name;
}

const QStyle& StyleOf(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? *option.widget->style() : *QApplication::style();
}

// Styles that draw an item as the common style does: its panel, then its text, then the focus
// frame. For those a row is painted here with one layout of its text, where the style's own
// item drawing lays the text out four or five times; any other style (a style sheet, a proxy,
// a platform's own) draws its rows itself.
bool DrawsItemsPlainly(const QStyle& style) {
    const char* name = style.metaObject()->className();
    return qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QWindowsStyle") == 0;
}

// What the style's item drawing does for a row that has nothing but one line of text, already
// elided to its room. False, with nothing painted, when the text does not fit after all: the
// style then elides it again its own way.
bool PaintPlainRow(QPainter& painter, const QStyle& style, const QStyleOptionViewItem& option,
                   const QRect& room) {
    const QWidget* widget = option.widget;
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = room.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    QTextLayout layout(option.text, option.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (line.isValid() && line.naturalTextWidth() > textRect.width()) {
        return false;
    }

    painter.save();
    painter.setClipRect(option.rect);
    style.drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, widget);
    QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (option.state & QStyle::State_Active) == 0) {
        group = QPalette::Inactive;
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (line.isValid()) {
        painter.setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QSize size(textRect.width(), static_cast<int>(line.height()));
        const QRect placed =
            QStyle::alignedRect(option.direction, option.displayAlignment, size, textRect);
        layout.draw(&painter, placed.topLeft());
    }
    if ((option.state & QStyle::State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style.subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor =
            option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, widget);
    }
    painter.restore();
    return true;
}

} // namespace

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
    if (option->textElideMode == Qt::ElideMiddle) {
        // The room the style gives the text, less the margins it keeps on both sides; a pixel
        // spare, since it measures the text its own way.
        const QStyle& style = StyleOf(*option);
        const int margin =
            style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text = ElidePath(option->text, option->fontMetrics,
                                 TextRoom(style, *option).width() - 2 * margin - 1);
    }
    if (presence_.KnownMissing(model_.EntryAt(static_cast<std::size_t>(index.row())))) {
        option->palette.setColor(QPalette::Text,
                                 option->palette.color(QPalette::Disabled, QPalette::Text));
    }
}

// The room the style gives a row's text. The style measures the text for it, which is the
// costly part of a row's paint; but a text wider than the row gets all the room there is, the
// same for every row of that size, font and style. So that room is asked once with a stand-in
// wider than the row, and a text that fits in it needs no cutting.
QRect MissingFileDelegate::TextRoom(const QStyle& style, const QStyleOptionViewItem& option) const {
    RoomKey key{option.rect.size(), &style, option.font, option.features, option.direction};
    if (!room_ || room_->first != key) {
        QStyleOptionViewItem wide = option;
        wide.rect.moveTo(0, 0);
        const int wanted = 2 * option.rect.width() + 1;
        const int letter = std::max(1, option.fontMetrics.horizontalAdvance(QLatin1Char('W')));
        wide.text = QString(wanted / letter + 1, QLatin1Char('W'));
        room_.emplace(std::move(key),
                      style.subElementRect(QStyle::SE_ItemViewItemText, &wide, option.widget));
    }
    return room_->second.translated(option.rect.topLeft());
}

void MissingFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& base,
                                const QModelIndex& index) const {
    const QStyle& style = StyleOf(base);
    if (!DrawsItemsPlainly(style)) {
        QStyledItemDelegate::paint(painter, base, index);
        return;
    }
    QStyleOptionViewItem option = base;
    initStyleOption(&option, index);
    constexpr auto kPlain = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate;
    if ((option.features & ~kPlain) != 0 || (option.state & QStyle::State_Editing) != 0 ||
        option.text.contains(QChar::LineSeparator) || option.text.contains(QLatin1Char('\n')) ||
        !PaintPlainRow(*painter, style, option, TextRoom(style, option))) {
        style.drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
    }
}

} // namespace tessaryn
