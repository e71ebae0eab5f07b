#pragma once

// A server program of the tests (a script of tests/tools) in a child process of its own. It is
// up once it has written the port it listens on into a file; it ends with the test program, and
// when the object goes it is stopped with TERM, and KILL when it has not ended 5 seconds later.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ServerProcess {
public:
    // Runs args[0] with the arguments that follow it, reading nothing and writing its output and
    // errors into `output`, and waits for `portFile`. std::runtime_error("<what> did not start:
    // <its output>") when it ends before or the timeout passes.
    ServerProcess(const std::string& what, std::vector<std::string> args, const std::filesystem::path& portFile,
                  const std::filesystem::path& output, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }

private:
    void stop(bool atOnce);  // KILL without TERM first

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
