/*
 * Runs loads and saves of the entry list beside the window. Load and both Saves first wait out
 * whatever is still running, then start loader_ or saver_ with a callback that gives back freed
 * memory, reports a failure and last of all reports the end. The waits also call undoWait_, which
 * does nothing until SetUndoWait replaces it.
 */
#include "databasewindow/ListWork.h"

#include "databasewindow/EntryListModel.h"

#include "core/FreedMemory.h"

#include <QApplication>

namespace tessaryn {

namespace {

// The window does not answer while a command waits; the cursor says so.
class BusyCursor {
public:
    explicit BusyCursor(bool busy) : busy_(busy) {
        // Qt stacks override cursors, so each one set needs exactly one restore; busy_ remembers
        // whether this object owes it.
        if (busy_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~BusyCursor() {
        if (busy_) {
            QApplication::restoreOverrideCursor();
        }
    }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool busy_;
};

} // namespace

ListWork::ListWork(EntryListModel& list, QWidget& window)
    : saver_(list, list.Use()), loader_(list, window) {}

// Members go in reverse order of declaration: loader_ first, then saver_.
ListWork::~ListWork() = default;

// A load or a save leaves freed behind it what it read or wrote through (read-ahead and write
// buffers, chunks made ready and not filled), on threads whose memory glibc keeps.
void ListWork::Load(const std::string& path, Failure failed, Ended ended) {
    WaitForLoadAndSave();
    loader_.Start(path, [failed = std::move(failed),
                         ended = std::move(ended)](const Result<std::size_t>& loaded) {
        ReturnFreedMemory();
        // Either callback may be empty, and calling an empty std::function throws.
        if (!loaded && failed) {
            failed(loaded.Error());
        }
        if (ended) {
            ended(static_cast<bool>(loaded));
        }
    });
}

void ListWork::Save(const std::string& path, Failure failed, Ended ended) {
    WaitForLoadAndSave();
    saver_.Start(path,
                 [failed = std::move(failed), ended = std::move(ended)](const Result<void>& saved) {
                     ReturnFreedMemory();
                     if (!saved && failed) {
                         failed(saved.Error());
                     }
                     if (ended) {
                         ended(static_cast<bool>(saved));
                     }
                 });
}

void ListWork::Save(const std::string& path, const EntryList& list, Failure failed, Ended ended) {
    WaitForLoadAndSave();
    saver_.Start(path, list,
                 [failed = std::move(failed), ended = std::move(ended)](const Result<void>& saved) {
                     ReturnFreedMemory();
                     if (!saved && failed) {
                         failed(saved.Error());
                     }
                     if (ended) {
                         ended(static_cast<bool>(saved));
                     }
                 });
}

// A running save goes on, which suits commands that neither change nor save the list.
void ListWork::WaitForLoad() {
    const BusyCursor busy(loader_.Running());
    loader_.Wait();
    undoWait_();
}

void ListWork::WaitForLoadAndSave() {
    // Asked before the waits, since afterwards neither would be running; the cursor then stays
    // until the last wait returns.
    const BusyCursor busy(loader_.Running() || saver_.Running());
    loader_.Wait();
    undoWait_();
    saver_.Wait();
}

} // namespace tessaryn
