#include "databasewindow/UnsavedRecovery.h"

#include "core/Database.h"
#include "core/WorkerPriority.h"
#include "platform/EntryText.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>

#include <chrono>

namespace tessaryn {

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString FileNameOf(const std::string& path) {
    return DisplayText(std::string_view(path).substr(path.rfind('/') + 1));
}

} // namespace

UnsavedRecovery::UnsavedRecovery(std::string stateFolder, MessageBox& messageBox)
    : store_(std::move(stateFolder)), messageBox_(messageBox) {}

UnsavedRecovery::~UnsavedRecovery() {
    WaitForWriter();
}

void UnsavedRecovery::WaitForWriter() {
    if (writer_.joinable()) {
        writer_.join();
    }
}

void UnsavedRecovery::SetBase(const std::string& databasePath) {
    basePath_ = databasePath;
    base_ = FileStamp::Of(databasePath);
}

// Nothing is said when the list cannot be kept: the window is closing, or another database is
// taking its place, and asking there is what the program never does.
void UnsavedRecovery::Keep(ChunkedEntries entries) {
    WaitForWriter();
    if (basePath_.empty()) {
        return;
    }
    if (RecoveryStore::SavedBytes(entries) <= kWriteAtOnceBytes) {
        (void)store_.Keep(basePath_, base_, entries, Now());
        return;
    }
    writer_ = std::thread([this, path = basePath_, base = base_, list = std::move(entries)] {
        YieldToWindowThread();
        (void)store_.Keep(path, base, list, Now());
    });
}

void UnsavedRecovery::Discard() {
    WaitForWriter();
    store_.Discard(basePath_);
}

std::optional<ChunkedEntries> UnsavedRecovery::Offer() {
    WaitForWriter();
    const std::optional<Recovery> kept = store_.Find(basePath_);
    if (!kept) {
        return std::nullopt;
    }
    // Edits made to another content than the file's would bring back what was since written.
    if (kept->base != base_) {
        store_.Discard(basePath_);
        return std::nullopt;
    }
    const QString when =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(kept->keptAt), QLocale::ShortFormat);
    const auto answer = messageBox_.Show(
        QStringLiteral("Restore the unsaved changes of ") + FileNameOf(basePath_) +
            QStringLiteral(" from ") + when + QStringLiteral("?"),
        MessageBox::Buttons::YesNoDefaultNo, MessageBox::Icon::None, MessageBox::ProgramTitle());
    if (answer != MessageBox::Answer::Yes) {
        store_.Discard(basePath_);
        return std::nullopt;
    }
    ChunkedEntries entries;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto loaded = LoadDatabase(kept->listFile, entries);
    QApplication::restoreOverrideCursor();
    if (!loaded) {
        return std::nullopt; // left in place: the next open offers it again
    }
    return entries;
}

} // namespace tessaryn
