#include "databasewindow/DatabaseLoader.h"

#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/PreparedChunks.h"
#include "databasewindow/EntryListModel.h"

#include <QProgressDialog>
#include <QThread>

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
    : list_(list), window_(window) {}

DatabaseLoader::~DatabaseLoader() {
    abandon_ = true;
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
    hold_.reset();
    delete progress_;
    // Emptied under the lock the worker filled them under, which orders its writes before these.
    const std::lock_guard lock(mutex_);
    ready_.clear();
    result_.reset();
}

void DatabaseLoader::Start(const std::string& path, Finished finished) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) <= kReadAtOnceBytes) {
        finished(LoadDatabase(path, list_));
        return;
    }
    finished_ = std::move(finished);
    path_ = path;
    outOfMemory_ = false;
    fileBytes_ = static_cast<std::size_t>(info.st_size);
    deliveredBytes_ = 0;
    abandon_ = false;
    result_.reset();
    hold_.emplace(list_.Use(), ListUse::Kind::Load);
    const unsigned generation = ++generation_;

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

    thread_ = QThread::create([this, path, generation, fileBytes = fileBytes_] {
        std::optional<PreparedChunks> prepared;
        try {
            prepared.emplace(ChunkedEntries::kChunkBytes, fileBytes);
        } catch (const std::bad_alloc&) {
            // The load then reserves its chunks itself.
        }
        ChunkFiller chunks([this](EntryChunk&& chunk) { Hand(std::move(chunk)); }, abandon_,
                           prepared ? &*prepared : nullptr);
        std::optional<Result<std::size_t>> result;
        try {
            result = LoadDatabase(path, chunks);
            // The entries before a failure stay, as they do in a load on the window's thread.
            chunks.Flush();
        } catch (const std::bad_alloc&) {
            result = FileError::FromErrno(path, ENOMEM); // the last chunk could not be handed over
        } catch (const LoadAbandoned&) {
            // Taken once more on the way out, so that what this thread did is ordered before
            // the destructor, which takes it after the thread has ended.
            const std::lock_guard lock(mutex_);
            return;
        }
        const std::lock_guard lock(mutex_);
        result_ = std::move(result);
        QMetaObject::invokeMethod(
            this, [this, generation] { End(generation); }, Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("DatabaseLoader"));
    thread_->start();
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
    if (!chunks.empty() && progress_ != nullptr && thread_ != nullptr) {
        const auto permille = std::min<std::size_t>(999, deliveredBytes_ * 1000 / fileBytes_);
        progress_->setValue(static_cast<int>(permille));
    }
}

void DatabaseLoader::End(unsigned generation) {
    if (generation != generation_ || thread_ == nullptr) {
        return; // that load was waited for already
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    DeliverChunks();
    hold_.reset();
    progress_->reset();
    progress_->hide();
    std::optional<Result<std::size_t>> result;
    {
        const std::lock_guard lock(mutex_);
        result.swap(result_);
    }
    if (outOfMemory_) {
        result = FileError::FromErrno(path_, ENOMEM);
    }
    // Taken out first: what it runs may start the next load.
    Finished finished = std::exchange(finished_, nullptr);
    if (finished && result) {
        finished(*result);
    }
}

void DatabaseLoader::Wait() {
    if (thread_ == nullptr) {
        return;
    }
    thread_->wait();
    End(generation_);
}

} // namespace tessaryn
