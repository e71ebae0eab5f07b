/*
 * The constructor listens before it starts the thread, so port() can be connected to as soon as
 * the object exists. The thread alone accepts, and keeps each descriptor in held_ without reading
 * from it; mutex_ guards held_, accepted_ and stopping_. The destructor raises the flag, joins,
 * and only then closes what is left, so no descriptor goes while the thread still uses it.
 */
#include "support/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

SilentServer::SilentServer(std::chrono::seconds letGoAfter) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind takes a free one and getsockname reads back which.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, letGoAfter] { serve(letGoAfter); });
}

SilentServer::~SilentServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
}

int SilentServer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

void SilentServer::serve(std::chrono::seconds letGoAfter) {
    const auto end = std::chrono::steady_clock::now() + letGoAfter;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Once past, this holds on every round, so a later connection is still counted but
            // closed on the next round.
            if (std::chrono::steady_clock::now() > end) {
                for (int fd : held_) ::close(fd);
                held_.clear();
            }
        }
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit bounds how long the destructor's join waits for stopping_ to be seen.
        if (::poll(&p, 1, 50) == 1) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            ++accepted_;
            held_.push_back(fd);
        }
    }
}

}  // namespace testsupport
