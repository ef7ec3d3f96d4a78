#include "databasewindow/MissingFileDelegate.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/FilePresence.h"

#include <QApplication>
#include <QStyle>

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
        const QStyle* style = option->widget != nullptr ? option->widget->style() : qApp->style();
        const QRect room =
            style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget);
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text = ElidePath(option->text, option->fontMetrics, room.width() - 2 * margin - 1);
    }
    if (presence_.KnownMissing(model_.EntryAt(static_cast<std::size_t>(index.row())))) {
        option->palette.setColor(QPalette::Text,
                                 option->palette.color(QPalette::Disabled, QPalette::Text));
    }
}

} // namespace tessaryn
