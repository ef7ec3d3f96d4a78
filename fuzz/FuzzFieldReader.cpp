// The field reader agrees with the field rules on every input.
#include "FuzzInput.h"

#include "core/FileReaders.h"
#include "core/StateFiles.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    const Result<std::string> field = ReadFirstField(input.Path(), kStateTextLimit);
    const std::optional<std::string> expected = fuzz::ReferenceField(fuzz::AsText(data, size));
    if (field ? std::optional<std::string>(*field) != expected : expected.has_value()) {
        std::abort();
    }
    return 0;
}
