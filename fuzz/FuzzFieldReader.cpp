// The field reader agrees with the field rules on every input.
#include "FuzzInput.h"

#include "core/FileReaders.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    if (ReadFirstField(input.Path()) != fuzz::ReferenceField(fuzz::AsText(data, size))) {
        std::abort();
    }
    return 0;
}
