#include "databasewindow/DatabaseLoader.h"

#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/RegionLoad.h"
#include "databasewindow/EntryListModel.h"

#include <QProgressDialog>

#include <cerrno>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace tessaryn {

namespace {

// A line end per entry: near enough to the file's size for a progress bar.
std::size_t FileBytesOf(const EntryChunk& chunk) {
    return chunk.Bytes() + 2 * chunk.Count();
}

} // namespace

DatabaseLoader::DatabaseLoader(EntryListModel& list, QWidget& window)
    : list_(list), window_(window), work_(QStringLiteral("DatabaseLoader")) {}

DatabaseLoader::~DatabaseLoader() {
    abandon_ = true;
    work_.Abandon();
    hold_.reset();
    delete progress_;
    // Emptied under the lock the worker filled them under, which orders its writes before these.
    const std::lock_guard lock(mutex_);
    ready_.clear();
}

void DatabaseLoader::Start(const std::string& path, Finished finished) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) <= kReadAtOnceBytes) {
        finished(LoadDatabase(path, list_));
        return;
    }
    path_ = path;
    outOfMemory_ = false;
    fileBytes_ = static_cast<std::size_t>(info.st_size);
    deliveredBytes_ = 0;
    abandon_ = false;
    hold_.emplace(list_.Use(), ListUse::Kind::Load);

    if (progress_ == nullptr) {
        progress_ = new QProgressDialog(&window_,
                                        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        progress_->setCancelButton(nullptr); // a load stopped halfway would be half a list
        progress_->setLabelText(QStringLiteral("Loading the database ..."));
        progress_->setRange(0, 1000);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setWindowTitle(window_.windowTitle());
    progress_->setMinimumDuration(500);
    progress_->setValue(0);

    work_.Start([this, path] { return Read(path); },
                [this, finished = std::move(finished)](const Result<std::size_t>& read) {
                    End(read, finished);
                });
}

Result<std::size_t> DatabaseLoader::Read(const std::string& path) {
    try {
        // The entries before a failure stay, as they do in a load on the window's thread.
        return LoadDatabaseInRegions(
            path, [this](EntryChunk&& chunk) { Hand(std::move(chunk)); }, abandon_);
    } catch (const LoadAbandoned&) {
        return FileError::FromErrno(path, ECANCELED); // heard by no one: the loader is going
    }
}

void DatabaseLoader::Hand(EntryChunk&& chunk) {
    const std::lock_guard lock(mutex_);
    ready_.push_back(std::move(chunk));
    if (!deliveryPosted_) {
        deliveryPosted_ = true;
        QMetaObject::invokeMethod(this, &DatabaseLoader::DeliverChunks, Qt::QueuedConnection);
    }
}

void DatabaseLoader::DeliverChunks() {
    std::deque<EntryChunk> chunks;
    {
        const std::lock_guard lock(mutex_);
        chunks.swap(ready_);
        deliveryPosted_ = false;
    }
    for (EntryChunk& chunk : chunks) {
        if (outOfMemory_) {
            break; // the rest of the file is read and let go, and the load ends as failed
        }
        deliveredBytes_ += FileBytesOf(chunk);
        try {
            list_.AppendChunk(std::move(chunk));
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true; // the list keeps the chunks before this one
        }
    }
    if (!chunks.empty() && progress_ != nullptr && work_.Running()) {
        const auto permille = std::min<std::size_t>(999, deliveredBytes_ * 1000 / fileBytes_);
        progress_->setValue(static_cast<int>(permille));
    }
}

void DatabaseLoader::End(const Result<std::size_t>& read, const Finished& finished) {
    DeliverChunks();
    hold_.reset();
    progress_->reset();
    progress_->hide();
    if (!finished) {
        return;
    }
    if (outOfMemory_) {
        finished(FileError::FromErrno(path_, ENOMEM));
        return;
    }
    finished(read);
}

} // namespace tessaryn
