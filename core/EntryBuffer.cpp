#include "core/EntryBuffer.h"

namespace tessaryn {

EntryBuffer::EntryBuffer(std::initializer_list<std::string_view> entries) {
    for (std::string_view entry : entries) {
        Append(entry);
    }
}

void EntryBuffer::ExpectAppending(std::size_t bytes) {
    // Room the load does not fill is never touched, so it costs address space, not memory.
    entries_.Reserve(entries_.Bytes() + bytes);
}

void EntryBuffer::Clear() noexcept {
    // Give the memory back: a cleared million-entry list should not keep its 80 MB.
    entries_ = EntryChunk();
}

} // namespace tessaryn
