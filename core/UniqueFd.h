#pragma once

#include <utility>

namespace tessaryn {

// Owns one open file descriptor, so no path through a routine can leave a file open.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    [[nodiscard]] int Get() const noexcept { return fd_; }
    [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }

    // Closes now and returns the errno of a failed close, or 0; a failed close can mean lost data.
    int Close() noexcept;

private:
    int fd_ = -1;
};

} // namespace tessaryn
