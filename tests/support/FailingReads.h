#pragma once

#include <cstdint>
#include <string>

namespace tessaryn::test {

// Makes reads of one file fail with EIO from a given offset on, as a disk with a bad sector
// there does, while the object lives: a read that would cross the offset gives the bytes before
// it, the next one fails. Every other file reads as before. It works by standing in for read(2),
// so FailingReads.cpp must be linked into the test's executable itself, not from a library;
// built as the module tessaryn_failing_reads it is preloaded into the program instead.
class FailingReads {
public:
    FailingReads(const std::string& path, std::uint64_t offset);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // False when the file could not be looked up; reads then fail nowhere.
    [[nodiscard]] bool Armed() const noexcept { return armed_; }
    // How many reads of the file failed so far.
    [[nodiscard]] static int Failures() noexcept;

private:
    bool armed_ = false;
};

} // namespace tessaryn::test
