#include "databasewindow/EntryListModel.h"

#include <QStringDecoder>

#include <array>
#include <limits>

namespace tessaryn {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes stay as the
// C1 controls Latin-1 gives them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        *out++ = (code >= 0x80 && code <= 0x9F) ? QChar(kWindows1252High[code - 0x80u])
                                                : QChar(static_cast<char16_t>(code));
    }
    return text;
}

} // namespace

EntryListModel::EntryListModel(QObject* parent) : QAbstractListModel(parent) {}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // A view counts rows in int; beyond that the rows exist but cannot be shown.
    return static_cast<int>(
        std::min<std::size_t>(entries_.Count(), std::numeric_limits<int>::max()));
}

// The view's layout asks for every row's index; the inherited check calls rowCount and
// columnCount through the vtable each time, which over a million rows shows in the first paint.
QModelIndex EntryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() ||
        static_cast<std::size_t>(row) >= entries_.Count()) {
        return {};
    }
    return createIndex(row, 0);
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return DisplayText(EntryAt(static_cast<std::size_t>(index.row())));
}

std::string_view EntryListModel::EntryAt(std::size_t index) const {
    return entries_.EntryAt(index);
}

void EntryListModel::Append(std::string_view entry) {
    if (appending_) {
        entries_.Append(entry);
        return;
    }
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    entries_.Append(entry);
    endInsertRows();
}

// A load announces itself as one reset: a million single insertions would each reach the view.
void EntryListModel::BeginAppending() {
    beginResetModel();
    appending_ = true;
}

void EntryListModel::EndAppending() {
    appending_ = false;
    endResetModel();
}

void EntryListModel::Clear() {
    beginResetModel();
    entries_.Clear();
    endResetModel();
}

QString EntryListModel::DisplayText(std::string_view entry) {
    const auto size = static_cast<qsizetype>(entry.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(entry.data(), size));
    if (!utf8.hasError()) {
        return text;
    }
    return FromWindows1252(entry);
}

} // namespace tessaryn
