/*
 * Sizes the list first, then either writes it on the calling thread without a hold, or takes a
 * hold and passes the write to a worker, whose completion callback releases it.
 */
#include "databasewindow/DatabaseSaver.h"

#include "core/Database.h"
#include "core/EntryList.h"

namespace tessaryn {

namespace {

// Adds up entry sizes only as far as needed to tell that the list is larger than the limit.
bool HoldsAtMost(const EntryList& list, std::size_t limit) {
    const std::size_t count = list.Count();
    std::size_t bytes = 0;
    // Empty entries count too: 524288 of them make exactly 1 MiB and still pass, one more does
    // not.
    for (std::size_t i = 0; i < count; ++i) {
        bytes += list.EntryAt(i).size() + 2;
        if (bytes > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

DatabaseSaver::DatabaseSaver(const EntryList& list, ListUse& use)
    : list_(list), use_(use), work_(QStringLiteral("DatabaseSaver")) {}

DatabaseSaver::~DatabaseSaver() {
    work_.Abandon();
    hold_.reset();
}

void DatabaseSaver::Start(const std::string& path, Finished finished) {
    Start(path, list_, std::move(finished));
}

void DatabaseSaver::Start(const std::string& path, const EntryList& list, Finished finished) {
    if (HoldsAtMost(list, kWriteAtOnceBytes)) {
        finished(SaveDatabase(path, list));
        return;
    }
    // Taken before the worker starts, so no change can slip in ahead of its first read.
    hold_.emplace(use_, ListUse::Kind::Save);
    work_.Start([path, &list] { return SaveDatabase(path, list); },
                [this, finished = std::move(finished)](const Result<void>& saved) {
                    // Released before the callback, so finished may itself change the list.
                    hold_.reset();
                    if (finished) {
                        finished(saved);
                    }
                });
}

} // namespace tessaryn
