/*
 * Turns paths and entry lists into plain standard types that tests can compare, makes bulk data,
 * and walks the keyboard focus chain.
 */
#include "support/TestHelpers.h"

#include "core/EntryList.h"

#include <QFile>
#include <QWidget>

namespace tessaryn::test {

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::vector<std::string> EntriesOf(const EntryList& list) {
    std::vector<std::string> entries;
    entries.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        entries.emplace_back(list.EntryAt(i));
    }
    return entries;
}

std::vector<std::string> LargeEntries(std::size_t count) {
    std::vector<std::string> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // For example, 3 gives "/media/disk/folder 3/file 3 ä.mp3" and 1000 gives
        // "/media/disk/folder 0/file 1000.txt": folders repeat after a thousand, file numbers
        // never do.
        entries.push_back("/media/disk/folder " + std::to_string(i % 1000) + "/file " +
                          std::to_string(i) + (i % 3 == 0 ? " ä.mp3" : ".txt"));
    }
    return entries;
}

QList<QWidget*> FocusOrder(QWidget* first, const QList<QWidget*>& among) {
    QList<QWidget*> order;
    QWidget* widget = first;
    // Bounded, so a broken chain fails the comparison instead of looping.
    for (int step = 0; step < 1000 && order.size() < among.size(); ++step) {
        // The chain is a ring that also passes widgets outside `among`; those are skipped, and a
        // second lap adds nothing twice.
        if (among.contains(widget) && !order.contains(widget)) {
            order.append(widget);
        }
        widget = widget->nextInFocusChain();
    }
    return order;
}

} // namespace tessaryn::test
