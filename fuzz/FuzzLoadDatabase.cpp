// Loading any file gives exactly its non-blank lines, after what the list held before.
#include "FuzzInput.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    EntryBuffer list{"DATABASE"};
    const Result<std::size_t> appended = LoadDatabase(input.Path(), list);

    std::vector<std::string> expected{"DATABASE"};
    for (std::string& entry : fuzz::ReferenceEntries(fuzz::AsText(data, size))) {
        expected.push_back(std::move(entry));
    }
    if (!appended || *appended + 1 != expected.size() || list.ToVector() != expected) {
        std::abort();
    }
    return 0;
}
