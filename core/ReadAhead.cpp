#include "core/ReadAhead.h"

#include "core/Crypt.h"

#include <cerrno>
#include <new>

namespace tessaryn {

namespace {

// Buffers start on a page: some processors' kernels copy a file into a buffer that starts a
// few bytes into a cache line at under half the speed.
constexpr std::align_val_t kAlignment{4096};

} // namespace

Result<std::unique_ptr<ReadAhead>> ReadAhead::Start(ByteSource source, std::size_t chunkSize,
                                                    const std::string& name) {
    std::unique_ptr<ReadAhead> reader;
    try {
        reader.reset(new ReadAhead(std::move(source), chunkSize));
        for (Buffer& buffer : reader->buffers_) {
            buffer.data = static_cast<char*>(::operator new(chunkSize, kAlignment));
        }
        for (std::size_t index = 0; index < kBuffers; ++index) {
            reader->free_.push_back(index);
        }
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(name, ENOMEM);
    }
    // Without a thread, Next reads in place, one buffer at a time.
    reader->thread_.Start([raw = reader.get()] { raw->Read(); });
    return reader;
}

ReadAhead::ReadAhead(ByteSource source, std::size_t chunkSize)
    : source_(std::move(source)), chunkSize_(chunkSize) {}

ReadAhead::~ReadAhead() {
    thread_.Stop();
    thread_.Join();
    for (Buffer& buffer : buffers_) {
        ::operator delete(buffer.data, kAlignment);
    }
}

Result<std::size_t> ReadAhead::ReadInto(Buffer& buffer) {
    Result<std::size_t> got = source_(buffer.data, chunkSize_);
    if (got) {
        CryptInPlace(buffer.data, *got);
    }
    return got;
}

// Fills free buffers in turn until the source ends or fails, or the caller is gone.
void ReadAhead::Read() {
    std::unique_lock lock = thread_.Lock();
    for (;;) {
        thread_.Wait(lock, [this] { return thread_.Stopped() || !free_.empty(); });
        if (thread_.Stopped()) {
            break;
        }
        const std::size_t index = free_.front();
        free_.pop_front();
        lock.unlock();
        Result<std::size_t> got = ReadInto(buffers_[index]);
        const bool last = !got || *got == 0;
        lock.lock();
        buffers_[index].got = std::move(got);
        filled_.push_back(index);
        if (last) {
            break;
        }
        thread_.Changed();
    }
    readerDone_ = true;
    thread_.Changed();
}

Result<std::string_view> ReadAhead::Next() {
    if (!thread_.Started()) {
        Buffer& only = buffers_[0];
        only.got = ReadInto(only);
        if (!only.got) {
            return only.got.Error();
        }
        return std::string_view(only.data, *only.got);
    }
    std::unique_lock lock = thread_.Lock();
    if (held_ != kBuffers) {
        free_.push_back(held_);
        held_ = kBuffers;
        thread_.Changed();
    }
    thread_.Wait(lock, [this] { return !filled_.empty() || readerDone_; });
    if (filled_.empty()) {
        return std::string_view(); // asked again after the end
    }
    const std::size_t index = filled_.front();
    filled_.pop_front();
    held_ = index;
    const Buffer& buffer = buffers_[index];
    if (!buffer.got) {
        return buffer.got.Error();
    }
    return std::string_view(buffer.data, *buffer.got);
}

} // namespace tessaryn
