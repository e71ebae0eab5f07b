#pragma once

// A server on loopback that accepts every connection and never says a word, as a database
// server does that has stopped answering. It lets the connections go after a while (or when it
// ends), so that a client that would wait for ever is set free and its test can fail.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class SilentServer {
public:
    explicit SilentServer(std::chrono::seconds letGoAfter = std::chrono::seconds(40));
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    // The connections it has accepted so far.
    int accepted() const;

private:
    void serve(std::chrono::seconds letGoAfter);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<int> held_;
    int accepted_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace testsupport
