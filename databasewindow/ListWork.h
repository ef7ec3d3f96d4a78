#pragma once

#include "databasewindow/DatabaseLoader.h"
#include "databasewindow/DatabaseSaver.h"

#include <functional>
#include <string>

class QWidget;

namespace tessaryn {

class EntryList;
class EntryListModel;
struct FileError;

// The work on the whole list that runs beside the database window: one load or one save at a
// time. Which commands wait for it: every command but Exit waits for a running load, so none
// sees, saves or replaces half a database; the commands that change or save the list wait for
// a running save as well. A wait blocks the window until the work has ended. What acts on the
// list without a command (Delete, a drop, typing to find) is refused meanwhile instead.
class ListWork {
public:
    using Failure = std::function<void(const FileError&)>;
    // Runs when the work has ended, after `failed`, telling whether it succeeded.
    using Ended = std::function<void(bool succeeded)>;

    ListWork(EntryListModel& list, QWidget& window);
    // A running load is dropped at once; a running save is finished first.
    ~ListWork();
    ListWork(const ListWork&) = delete;
    ListWork& operator=(const ListWork&) = delete;

    // Appends the database at the path; `failed`, if given, hears of a failure when the load
    // ends. The entries before a failure stay.
    void Load(const std::string& path, Failure failed, Ended ended = {});
    // Writes the list to the path; `failed` hears of a failure when the save ends.
    void Save(const std::string& path, Failure failed, Ended ended = {});
    // Writes another list, a view of the window's, to the path; it must outlive the save.
    void Save(const std::string& path, const EntryList& list, Failure failed, Ended ended = {});

    void WaitForLoad();
    void WaitForLoadAndSave();
    // An undo that reads its entries back beside the window is waited for as a load is, so that
    // a command sees the list the undo leaves.
    void SetUndoWait(std::function<void()> wait) { undoWait_ = std::move(wait); }
    [[nodiscard]] bool Loading() const { return loader_.Running(); }
    [[nodiscard]] bool Saving() const { return saver_.Running(); }

private:
    std::function<void()> undoWait_ = [] {};
    DatabaseSaver saver_;
    DatabaseLoader loader_;
};

} // namespace tessaryn
