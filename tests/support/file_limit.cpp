/*
 * Runs a function in a forked child under a file-size limit and returns its result as the exit
 * code, leaving the parent's limits alone.
 */
#include "support/file_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

void limitFileSize(std::uintmax_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With the hard limit lowered too, an unprivileged process cannot raise it again.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

int inChildWithFileLimit(std::uintmax_t bytes, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        limitFileSize(bytes);
        // Reported when the body throws. Exit codes keep eight bits, so a result of 256 would read
        // as 0.
        int result = 125;
        try {
            result = body();
        } catch (...) {}
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
