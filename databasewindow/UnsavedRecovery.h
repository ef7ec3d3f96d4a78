#pragma once

#include "core/EntryChunks.h"
#include "core/RecoveryStore.h"

#include <optional>
#include <string>
#include <thread>

namespace tessaryn {

class MessageBox;

// Unsaved edits that outlive a close. The window asks nothing and saves nothing when it
// closes, so the list is kept in the user's state folder instead, for the database it was
// loaded from; the next time that database is opened, and only while its file is as it was,
// the user is offered the list back.
class UnsavedRecovery {
public:
    UnsavedRecovery(std::string stateFolder, MessageBox& messageBox);
    // A list still being written is finished first.
    ~UnsavedRecovery();
    UnsavedRecovery(const UnsavedRecovery&) = delete;
    UnsavedRecovery& operator=(const UnsavedRecovery&) = delete;

    // The list is now that of this database, as its file stands now; empty: of none.
    void SetBase(const std::string& databasePath);
    // The database's file was written by the window: the list's base is the file as it is now.
    void Rebase() { base_ = FileStamp::Of(basePath_); }
    [[nodiscard]] const std::string& BasePath() const { return basePath_; }

    // Keeps the entries for the base database; a large list is written on a thread of its own.
    void Keep(ChunkedEntries entries);
    // The list holds no edits: nothing is to be kept for the base database.
    void Discard();
    // Right after the base database was loaded: the kept list, if there is one for the file as
    // it stands and the user wants it back. A list not wanted, or kept for the file as it was
    // before a change, is forgotten.
    [[nodiscard]] std::optional<ChunkedEntries> Offer();

    // Lists up to this many bytes are written before Keep returns.
    static constexpr std::uint64_t kWriteAtOnceBytes = std::uint64_t{1} << 20;

private:
    void WaitForWriter();

    RecoveryStore store_;
    MessageBox& messageBox_;
    std::string basePath_;
    FileStamp base_;
    std::thread writer_;
};

} // namespace tessaryn
