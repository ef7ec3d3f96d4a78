// The hand-off text is the first line of any Cmd.dat, unscrambled and whole.
#include "FuzzInput.h"

#include "core/StateFiles.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    const fuzz::LineList lines = fuzz::ReferenceLines(fuzz::AsText(data, size), 1);
    const std::optional<std::string> expected =
        lines.Count() == 0 ? std::nullopt : std::optional<std::string>(lines[0]);
    const Result<std::string> text = ReadHandOffText(input.Path());
    if (text ? std::optional<std::string>(*text) != expected : expected.has_value()) {
        std::abort();
    }
    return 0;
}
