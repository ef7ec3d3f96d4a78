#include "core/HeldEntries.h"

#include "core/FreedMemory.h"
#include "core/WorkerPriority.h"

#include <system_error>
#include <utility>

namespace tessaryn {

namespace {

// What a part holds: its bytes and an end for each entry.
std::size_t HeldBytes(const HeldEntries::Parts& parts) {
    std::size_t bytes = 0;
    for (const ChunkedEntries& part : parts) {
        bytes += part.Bytes() + part.Count() * sizeof(std::size_t);
    }
    return bytes;
}

} // namespace

HeldEntries::HeldEntries(Parts parts, const SpillPlace& place)
    : parts_(std::move(parts)), partCount_(parts_.size()) {
    const std::size_t bytes = HeldBytes(parts_);
    if (place.folder.empty() || bytes <= place.above) {
        return;
    }
    Result<EntrySpill> spill = EntrySpill::Create(place.folder, bytes, place.closer);
    if (!spill) {
        return; // kept in memory
    }
    spill_.emplace(std::move(*spill));
    state_ = State::Writing;
    try {
        worker_ = std::thread([this] {
            YieldToWindowThread();
            Write();
        });
    } catch (const std::system_error&) {
        spill_.reset(); // no thread to be had: kept in memory
        state_ = State::Memory;
    }
}

HeldEntries::~HeldEntries() {
    StopWriting();
}

// On the writer's thread. The entries go only once every one of them is in the file.
void HeldEntries::Write() {
    bool written = true;
    for (std::size_t part = 0; written && part < parts_.size(); ++part) {
        written = static_cast<bool>(spill_->Append(part, parts_[part], &stop_));
    }
    if (!written) {
        spill_.reset(); // its room on the disk goes at once
        state_ = State::Memory;
        return;
    }
    Parts().swap(parts_);
    ReturnFreedMemory();
    state_ = State::File;
}

void HeldEntries::WaitForWrite() {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (state_.load() != State::File) {
        spill_.reset(); // a stopped write leaves a file of no use
    }
}

void HeldEntries::StopWriting() {
    stop_ = true;
    WaitForWrite();
    stop_ = false;
}

void HeldEntries::StartReadingBack(std::function<void()> done) {
    WaitForWrite();
    if (state_.load() != State::File) {
        done(); // in memory already
        return;
    }
    state_ = State::Reading;
    auto read = [this, done = std::move(done)] {
        while (!stop_.load(std::memory_order_relaxed) && ReadPiece()) {
        }
        if (spill_) {
            state_ = State::File; // stopped: the rest is read back by Take()
            return;
        }
        done();
    };
    try {
        worker_ = std::thread([read] {
            YieldToWindowThread();
            read();
        });
    } catch (const std::system_error&) {
        read(); // no thread to be had: read here, as Take() would
    }
}

bool HeldEntries::ReadBackPiece() {
    WaitForWrite();
    return ReadPiece();
}

bool HeldEntries::ReadPiece() {
    if (!spill_) {
        return false;
    }
    parts_.resize(partCount_);
    Result<std::optional<EntrySpill::Piece>> piece = spill_->ReadNext();
    if (piece && *piece && piece->value().part < partCount_) {
        parts_[piece->value().part].AppendChunk(std::move(piece->value().chunk));
        return true;
    }
    readFailed_ = !piece || *piece;
    spill_.reset();
    state_ = State::Memory;
    return false;
}

HeldEntries::Parts HeldEntries::Take() {
    StopWriting();
    while (ReadBackPiece()) {
    }
    parts_.resize(partCount_);
    return std::exchange(parts_, Parts());
}

} // namespace tessaryn
