// Round trips through the writers and readers: what is saved comes back as it was.
#include "FuzzInput.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/StateFiles.h"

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

// Whatever a load reads, a save writes and a second load reads back unchanged, and the file is
// exactly the entries by the line rules.
void LoadSaveLoad(const fuzz::InputFile& input) {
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
        expectedBytes += fuzz::ReferenceLine(entry);
    }
    EntryBuffer second;
    if (!LoadDatabase(saved, second) || second.ToVector() != first.ToVector() ||
        ReadAll(saved) != expectedBytes) {
        std::abort();
    }
}

// Any entries at all, saved and loaded, come back byte for byte; only blank ones are passed
// over. The same input as a hand-off text comes back whole through Cmd.dat.
void SaveLoad(std::string_view raw) {
    const std::vector<std::string> entries = fuzz::EntriesFrom(raw);
    EntryBuffer list;
    std::vector<std::string> expected;
    for (const std::string& entry : entries) {
        list.Append(entry);
        if (!fuzz::IsBlank(entry)) {
            expected.push_back(entry);
        }
    }
    const std::string saved = SaveFolder() + "/entries.dtb";
    EntryBuffer loaded;
    if (!SaveDatabase(saved, list) || !LoadDatabase(saved, loaded) ||
        loaded.ToVector() != expected) {
        std::abort();
    }
    const std::string handOff = SaveFolder() + "/Cmd.dat";
    const Result<void> written = WriteScrambledLine(handOff, raw);
    const Result<std::string> text = ReadHandOffText(handOff);
    if (!written || !text || *text != raw) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputFile input(data, size);
    LoadSaveLoad(input);
    SaveLoad(fuzz::AsText(data, size));
    return 0;
}
