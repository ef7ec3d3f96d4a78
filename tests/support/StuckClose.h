#pragma once

#include "core/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <utility>

namespace tessaryn::test {

// A loopback connection whose sending end, full and set to linger, blocks its close until the
// receiving end goes: handed to the closer first, it keeps the closer busy for as long as a test
// needs, whatever the machine's speed.
class StuckClose {
public:
    StuckClose() {
        UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (!listener.IsOpen() || ::bind(listener.Get(), any, length) != 0 ||
            ::listen(listener.Get(), 1) != 0 || ::getsockname(listener.Get(), any, &length) != 0) {
            return;
        }
        sending_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(sending_.Get(), any, length) != 0) {
            return;
        }
        receiving_ = UniqueFd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        ::fcntl(sending_.Get(), F_SETFL, O_NONBLOCK);
        const std::string piece(1 << 16, 'x');
        while (::send(sending_.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
        }
        const linger wait{1, 60};
        ready_ = errno == EAGAIN && receiving_.IsOpen() &&
                 ::setsockopt(sending_.Get(), SOL_SOCKET, SO_LINGER, &wait, sizeof wait) == 0;
    }

    [[nodiscard]] bool Ready() const { return ready_; }
    // The close that blocks, for the closer to take.
    UniqueFd Sending() { return std::move(sending_); }
    // Ends the blocked close.
    void Release() { receiving_.Close(); }

private:
    UniqueFd sending_;
    UniqueFd receiving_;
    bool ready_ = false;
};

} // namespace tessaryn::test
