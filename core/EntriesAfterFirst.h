#pragma once

#include "core/EntryList.h"

#include <cstddef>
#include <string_view>

namespace tessaryn {

// A list seen without its first entry: a save of the view writes every entry but that one,
// without copying the rest. Appending goes to the end of the list, which is the view's end too.
class EntriesAfterFirst final : public EntryList {
public:
    explicit EntriesAfterFirst(EntryList& list) : list_(list) {}

    void Append(std::string_view entry) override { list_.Append(entry); }
    [[nodiscard]] std::size_t Count() const override {
        const std::size_t count = list_.Count();
        return count == 0 ? 0 : count - 1;
    }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override {
        return list_.EntryAt(index + 1);
    }

private:
    EntryList& list_;
};

} // namespace tessaryn
