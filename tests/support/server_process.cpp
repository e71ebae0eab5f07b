/*
 * Starts a server as a child process, waits for the port file that tells it is ready, and ends it
 * on destruction. A positive pid_ means a child that still has to be reaped, and stop() relies on
 * this.
 */
#include "support/server_process.h"

#include "support/tempdir.h"
#include "support/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

ServerProcess::ServerProcess(const std::string& what, std::vector<std::string> args, const fs::path& portFile,
                             const fs::path& output, std::chrono::milliseconds timeout) {
    // Everything the child needs is made before fork().
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until execv() has
    // used them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = output.string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + what);
    if (pid_ == 0) {
        // It holds none of the test's output channels, which the test runner waits on.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int in = ::open("/dev/null", O_RDONLY), log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || log < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool ended = false;
    waitUntil(
        [&] {
            // Once the child is reaped, the flag keeps waitpid() from being asked about it again.
            ended = ended || ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            return ended || fs::exists(portFile);
        },
        timeout);
    // Without this, stop() could signal an unrelated process that was given the same number.
    if (ended) pid_ = -1;  // reaped already
    if (!fs::exists(portFile)) {
        // A constructor that throws gets no destructor call, so the child is killed and reaped
        // here.
        stop(true);
        throw std::runtime_error(what + " did not start: " + (fs::exists(output) ? readFile(output) : ""));
    }
    port_ = std::stoi(readFile(portFile));
}

ServerProcess::~ServerProcess() { stop(false); }

void ServerProcess::stop(bool atOnce) {
    if (pid_ <= 0) return;
    if (!atOnce) {
        ::kill(pid_, SIGTERM);
        // A child that outlasts five seconds after SIGTERM falls through to SIGKILL.
        atOnce = !waitUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s);
    }
    if (atOnce) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

}  // namespace testsupport
