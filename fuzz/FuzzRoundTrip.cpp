// Whatever a load reads, a save writes and a second load reads back unchanged; and the saved
// file is exactly the entries scrambled, one line end each.
#include "FuzzInput.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tessaryn;

namespace {

// One folder for the whole run; a memory-backed one where there is, since every save syncs.
// Held by a pointer never freed, so the removal at exit still finds the name.
const std::string& SaveFolder() {
    static const std::string* const folder = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tessaryn-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(SaveFolder(), ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    EntryBuffer first;
    if (!LoadDatabase(input.Path(), first)) {
        std::abort();
    }
    const std::string saved = SaveFolder() + "/round.dtb";
    if (!SaveDatabase(saved, first)) {
        std::abort();
    }
    std::string expectedBytes;
    for (const std::string& entry : first.ToVector()) {
        expectedBytes += Crypt(entry) + "\r\n";
    }
    EntryBuffer second;
    if (!LoadDatabase(saved, second) || second.ToVector() != first.ToVector() ||
        ReadAll(saved) != expectedBytes) {
        std::abort();
    }
    return 0;
}
