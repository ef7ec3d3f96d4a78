/*
 * Closes the owned descriptor at most once, on request, on assignment or at destruction.
 */
#include "core/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

namespace tessaryn {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    Close();
}

int UniqueFd::Close() noexcept {
    if (fd_ < 0) {
        return 0;
    }
    // Forgotten before closing, so a failed close is not repeated.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

} // namespace tessaryn
