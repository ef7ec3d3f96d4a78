// SaveDatabase of the large list against the least any save of the same bytes pays: the file the
// save writes, written in the save's own pieces to a fresh file in the same folder, then
// fdatasync. The floor and the saves take turns within one run, round after round, in an order
// drawn anew each round, so that all of them meet the same disk; every timing starts from a disk
// with nothing left to write.
//
// The saves are the three ways the database window's Save and Save Database as reach a file:
// a new file (a temporary renamed into place), a save back over an existing file of one's own
// (the same, over the old file) and a file with a second hard link (written in place, with a
// rollback journal of the old content beside it).
//
// $TESSARYN_BENCH_ENTRIES sets the list's size, $TESSARYN_BENCH_SAVE_ROUNDS the rounds (5).
#include "BenchDatabase.h"
#include "RatioReport.h"

#include "core/Database.h"
#include "core/ScramblingWriter.h"
#include "databasewindow/EntryListModel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tessaryn;

namespace {

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_save: %s\n", what.c_str());
    std::exit(2);
}

int Rounds() {
    const char* set = std::getenv("TESSARYN_BENCH_SAVE_ROUNDS");
    const int rounds = set != nullptr ? std::atoi(set) : 5;
    return std::max(1, rounds);
}

// The floor: the bytes in the save's pieces to a new file, then its data flushed to disk.
void WriteFloor(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        Die("cannot create " + path);
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min(ScramblingWriter::kWriteChunk, bytes.size() - at);
        const ssize_t written = ::write(fd, bytes.data() + at, piece);
        if (written <= 0) {
            Die("short write to " + path);
        }
        at += static_cast<std::size_t>(written);
    }
    if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
        Die("cannot flush " + path);
    }
}

void Save(const std::string& path, const EntryList& list) {
    if (!SaveDatabase(path, list)) {
        Die("SaveDatabase failed on " + path);
    }
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Measure {
    const char* name;
    std::vector<double> seconds;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const bench::TempFolder folder;
    EntryListModel list;
    std::string bytes;
    {
        const EntryBuffer entries = bench::MakeRealisticEntries(bench::LargeEntryCount());
        for (std::size_t i = 0; i < entries.Count(); ++i) {
            list.Append(entries.EntryAt(i));
        }
        bytes = bench::DatabaseBytes(entries);
    }
    const std::string floorPath = folder.File("floor.dtb");
    const std::string newPath = folder.File("new.dtb");
    const std::string backPath = folder.File("back.dtb");
    const std::string linkedPath = folder.File("linked.dtb");

    // The floor writes what the save writes, byte for byte.
    Save(backPath, list);
    if (ReadWhole(backPath) != bytes) {
        Die("the saved file differs from the floor's bytes");
    }
    Save(linkedPath, list);
    if (::link(linkedPath.c_str(), folder.File("linked-other-name.dtb").c_str()) != 0) {
        Die("cannot link " + linkedPath);
    }

    std::array<Measure, 4> measures{{{"floor", {}},
                                     {"SaveDatabase to a new file", {}},
                                     {"SaveDatabase back over the file", {}},
                                     {"SaveDatabase in place (2 links)", {}}}};
    const auto run = [&](std::size_t which) {
        if (which == 0) {
            ::unlink(floorPath.c_str());
        } else if (which == 1) {
            ::unlink(newPath.c_str());
        }
        ::sync(); // nothing of the last timing is left for this one to write
        const auto start = std::chrono::steady_clock::now();
        switch (which) {
        case 0:
            WriteFloor(floorPath, bytes);
            break;
        case 1:
            Save(newPath, list);
            break;
        case 2:
            Save(backPath, list);
            break;
        default:
            Save(linkedPath, list);
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        measures[which].seconds.push_back(took.count());
    };

    const int rounds = Rounds();
    std::printf("save: %zu entries, file %zu bytes, %d rounds, pieces of %zu bytes\n", list.Count(),
                bytes.size(), rounds, ScramblingWriter::kWriteChunk);
    // Each round takes the four in another order, so that none always follows the same one: a
    // save in place frees two files' worth of blocks, which a disk that is told of freed blocks
    // (ext4's discard) may still be busy with when the next one starts.
    std::mt19937 shuffle(20261226);
    std::array<std::size_t, 4> order{0, 1, 2, 3};
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const std::size_t which : order) {
            run(which);
        }
    }

    for (const Measure& measure : measures) {
        const auto [least, most] =
            std::minmax_element(measure.seconds.begin(), measure.seconds.end());
        std::printf("save %-32s median %.4f s  (range %.4f-%.4f s)\n", measure.name,
                    Median(measure.seconds), *least, *most);
    }
    const double floor = Median(measures[0].seconds);
    const std::array<const char*, 3> labels{"save new file vs floor", "save back vs floor",
                                            "save in place vs floor"};
    for (std::size_t which = 1; which < measures.size(); ++which) {
        // The ratio of each round's save to that round's floor, for how far one round strays.
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(measures[which].seconds[static_cast<std::size_t>(round)] /
                             measures[0].seconds[static_cast<std::size_t>(round)]);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("save %-32s per-round ratios %.3f-%.3f\n", measures[which].name, ratios.front(),
                    ratios.back());
        bench::PrintRatio({labels[which - 1], "save", "floor", false, 1.15},
                          Median(measures[which].seconds), floor);
    }
    std::printf("load average %s", ReadWhole("/proc/loadavg").c_str());
    return 0;
}
