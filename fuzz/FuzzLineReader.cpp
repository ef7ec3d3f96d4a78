// The line reader agrees with the line rules on every input, whatever bytes it holds.
#include "FuzzInput.h"

#include "core/FileReaders.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    std::vector<std::string> lines;
    const Result<void> read = ReadScrambledLines(input.Path(), [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    if (!read || lines != fuzz::ReferenceLines(fuzz::AsText(data, size))) {
        std::abort();
    }
    return 0;
}
