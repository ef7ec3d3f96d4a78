#pragma once

#include "core/FileReaders.h"
#include "core/Result.h"
#include "core/SideThread.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>

namespace tessaryn {

// Reads a source and unscrambles it on a thread of its own, a few chunks ahead of the caller,
// so that a large file is split into lines while its next bytes are being read. The chunks come
// in the source's order, then its end or its failure, exactly as reading it in place would give
// them. Without a thread it reads in place.
class ReadAhead {
public:
    // Fails with ENOMEM when there is no memory for its buffers.
    static Result<std::unique_ptr<ReadAhead>> Start(ByteSource source, std::size_t chunkSize,
                                                    const std::string& name);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next chunk, unscrambled, valid until the next call; empty at the end.
    Result<std::string_view> Next();

private:
    static constexpr std::size_t kBuffers = 3;

    struct Buffer {
        char* data = nullptr;
        Result<std::size_t> got = std::size_t{0};
    };

    ReadAhead(ByteSource source, std::size_t chunkSize);
    void Read();
    Result<std::size_t> ReadInto(Buffer& buffer);

    ByteSource source_;
    const std::size_t chunkSize_;
    std::array<Buffer, kBuffers> buffers_;
    // Its lock guards what follows.
    SideThread thread_;
    std::deque<std::size_t> free_;   // buffers the reader may fill
    std::deque<std::size_t> filled_; // buffers read, in the source's order
    std::size_t held_ = kBuffers;    // the buffer the caller holds, if any
    bool readerDone_ = false;        // the source ended or failed, or the caller left
};

} // namespace tessaryn
