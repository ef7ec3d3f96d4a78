#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tessaryn {
class EntryList;
}

namespace tessaryn::test {

// A path as the bytes the program keeps and hands to the system.
[[nodiscard]] std::string Bytes(const QString& path);

[[nodiscard]] std::vector<std::string> EntriesOf(const EntryList& list);

// Paths enough to be loaded and saved beside a window: a few hundred thousand are some 15 MB,
// several of a load's chunks and well above what is written at once. Every third is not ASCII.
[[nodiscard]] std::vector<std::string> LargeEntries(std::size_t count);

// The widgets of `among` in the order the focus visits them, starting at `first`.
[[nodiscard]] QList<QWidget*> FocusOrder(QWidget* first, const QList<QWidget*>& among);

} // namespace tessaryn::test
