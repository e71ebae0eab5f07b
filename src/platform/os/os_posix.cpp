/*
 * Carries out the os interface with POSIX calls, Linux's /proc and std::filesystem. A failure
 * comes back as a value: a reason built by failure(), an empty optional, an empty text or false.
 * The path routines work on text alone, except programPath(), which looks up each name on disk
 * through findNoCase(). Three statics last as long as the process: the program folder override,
 * the locks held by isHeldElsewhere() and the ids that startDetached() adds and reapEnded()
 * removes. None has a guard, so calls that reach them must not overlap between threads.
 */
#include "platform/os/os.h"

#include "runtime/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

// POSIX leaves this declaration to the program; startDetached() passes it on, so a child gets this
// process's environment.
extern char** environ;

namespace os {
namespace fs = std::filesystem;

std::string localPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // An empty folder gets no separator, so the name stays relative: "" and "a" give "a", not "/a"
    // in the root.
    if (!out.empty() && out.back() != kSep) out += kSep;
    out += name;
    return out;
}

bool isBareName(std::string_view text) { return text.find_first_of("/\\") == std::string_view::npos; }

std::string baseName(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    // A path ending in a separator gives the empty text: in "a/b/" the cut is at 3, and substr(4)
    // is empty.
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

namespace {
// Empty means no override. Being local to the function, the text exists by the first call,
// whatever the order in which statics are set up.
std::string& programFolderOverride() {
    static std::string folder;
    return folder;
}

std::string exePath() {
    char buf[PATH_MAX];
    // readlink() writes no closing zero, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}
}  // namespace

std::string programFolder() {
    // The cut keeps the slash: "/opt/t/tarsodex" has its last one at 6, giving "/opt/t/".
    if (!programFolderOverride().empty()) return programFolderOverride();
    std::string exe = exePath();
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

void setProgramFolder(std::string folder) {
    // An empty folder stays empty, which ends the override; with a separator added it would name
    // the root.
    if (!folder.empty() && folder.back() != kSep) folder += kSep;
    programFolderOverride() = std::move(folder);
}

std::string programFileName() {
    std::string exe = exePath();
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

std::string programPath(std::string_view relative) {
    std::string path = programFolder();
    const std::string local = localPath(relative);
    std::size_t start = 0;
    bool found = true;
    // start may equal the size, after a final separator or for an empty text; the name is then
    // empty and the loop ends below. "a/b" gives the ranges 0-1 and 2-3.
    while (start <= local.size()) {
        const std::size_t end = std::min(local.find(kSep, start), local.size());
        const std::string name = local.substr(start, end - start);
        if (!name.empty()) {
            // After the first name without a match, found stays false and the rest is joined
            // unsearched, since its folder does not exist.
            const auto entry = found ? findNoCase(path, name) : std::nullopt;
            found = entry.has_value();
            path = joinPath(path, entry ? *entry : name);
        }
        if (end == local.size()) break;
        start = end + 1;
    }
    // The loop skips empty names and so loses a final separator; it is put back here.
    if (!local.empty() && local.back() == kSep) path += kSep;
    return path;
}

bool setCurrentFolder(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

std::string hostName() {
    char buf[256] = {0};
    // The zeroed buffer and the byte held back keep the text terminated even if the name was cut.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

std::string userName() {
    // The account of the effective user id comes first; USER is just an environment setting and
    // serves when no account is found.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    if (const char* u = std::getenv("USER")) return u;
    return {};
}

namespace {
// The reason of a failed system call: what failed, and the system's words for the error if any.
rt::Failed<std::string> failure(const std::string& what, int error = 0) {
    return rt::fail(error ? what + ": " + std::strerror(error) : what);
}

// The folder of the lock files, opened: $XDG_RUNTIME_DIR, else "tarso-<uid>" in the temporary
// folder, made 0700. A link there is not followed, and the folder opened must be the user's own
// and closed to everyone else, so that no other user can hold a lock or plant a file in it.
rt::Result<int> openLockFolder() {
    std::string folder;
    // A relative value is passed over like a missing one: its meaning would change with the
    // current folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        folder = runtime;
    } else {
        std::error_code ec;
        std::string temp = fs::temp_directory_path(ec).string();
        if (temp.empty()) temp = "/tmp";
        folder = joinPath(temp, "tarso-" + std::to_string(::geteuid()));
        // A folder left by an earlier run is normal, so EEXIST passes; whether it is acceptable is
        // decided on the opened folder below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure("cannot make " + folder, errno);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure("cannot open " + folder + " (a link is not followed)", errno);
    struct stat st {};
    // Checked on the descriptor, not the path, so what was checked is what gets used. 077 covers
    // the group's and others' bits: 0700 passes, 0750 leaves 050 and is refused.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return failure(folder + " is not a folder of this user's alone");
    }
    // The caller must close it.
    return fd;
}
}  // namespace

rt::Result<bool> isHeldElsewhere(const std::string& mutexName) {
    // The descriptors stay open on purpose, as closing one would drop its lock. A name already
    // here must answer before any open: a second open would conflict with this process's own lock
    // and read as held elsewhere.
    static std::map<std::string, int> held;  // locks live as long as the process
    if (held.count(mutexName)) return false;
    if (!isBareName(mutexName)) return failure("no mutex name: " + mutexName);
    const std::string name = "tarso-mutex-" + mutexName + ".lock";
    const rt::Result<int> folder = openLockFolder();
    if (!folder.ok()) return rt::fail(folder.reason());
    // Opened relative to the checked folder, so its path is not resolved again. O_CLOEXEC matters
    // for the lock: a child that inherited the descriptor would keep it locked after this process
    // ended.
    const int fd = ::openat(folder.value(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // Saved because close() may change errno.
    const int error = errno;
    ::close(folder.value());
    if (fd < 0) return failure("cannot open the lock file " + name + " (a link is not followed)", error);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return failure("the lock file " + name + " is not a file of this user's");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int locked = errno;
        ::close(fd);
        // Just this error means another holder; the others are reported as failures, not as an
        // answer.
        if (locked == EWOULDBLOCK) return true;
        return failure("cannot lock " + name, locked);
    }
    held[mutexName] = fd;
    return false;
}

rt::Result<std::string> readWholeFile(const std::string& path) {
    // Non-blocking open, so that a pipe is refused rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failure("cannot open " + path, errno);
    struct stat st {};
    std::string bytes;
    // A folder can be opened for reading too, and is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure("not a file: " + path);
    }
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // An interrupted read (EINTR) matches no branch and is simply tried again.
            const int error = errno;  // a read error is not the end of the file
            ::close(fd);
            return failure("cannot read " + path, error);
        }
    }
    ::close(fd);
    // One byte at most goes: of two at the end, the first stays.
    if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
    return bytes;
}

namespace {
rt::Status writeFile(const std::string& path, std::string_view bytes, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) return failure("cannot open " + path, errno);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();  // the buffered bytes reach the file only here, and may fail to
    // A failed write() leaves its mark on the stream through close(), so this one test covers
    // both.
    if (out.fail()) return failure("cannot write " + path, errno);
    return {};
}
}  // namespace

rt::Status writeWholeFile(const std::string& path, std::string_view bytes) {
    return writeFile(path, bytes, std::ios::trunc);
}

rt::Status appendToFile(const std::string& path, std::string_view bytes) {
    return writeFile(path, bytes, std::ios::app);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat() follows links: a link to a file counts, a dangling one does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Also false when the folder already exists. The process's umask narrows the mode.
bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::optional<std::uintmax_t> fileSize(const std::string& path) {
    struct stat st {};
    // Nothing for a folder or a missing file, as distinct from 0 for an empty file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

rt::Status writeNewFile(const std::string& path, std::string_view bytes) {
    // O_EXCL tests and creates in one step, so an existing file fails here and never reaches the
    // deleteFile() below. The mode applies from creation, leaving no moment when others could open
    // it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failure("cannot make " + path, errno);
    int error = 0;
    // write() may take fewer bytes than offered: if 4 of 10 go first, the next call offers 6 from
    // position 4. An interrupted call is repeated, and a result of 0 counts as a full disk so that
    // the loop cannot spin.
    for (std::size_t done = 0; !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? ENOSPC : errno;
    }
    // close() may be the first to report a lost write; an earlier error keeps precedence.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error) return {};
    deleteFile(path);
    return failure("cannot write " + path, error);
}

bool renameFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

rt::Status writeReplacing(const std::string& path,
                          const std::function<rt::Status(const std::string& temporary)>& write) {
    // The same folder means the same file system, which rename() needs. The name is fixed, so a
    // path takes one writer at a time.
    const std::string temporary = path + ".part";
    rt::Status written;
    try {
        written = write(temporary);
    } catch (...) {
        deleteFile(temporary);
        throw;
    }
    if (written.ok() && !renameFile(temporary, path)) written = failure("cannot give its name to " + path, errno);
    // Reached by a failed write or a failed rename. The temporary may never have been made, so the
    // result is ignored.
    if (!written.ok()) deleteFile(temporary);
    return written;
}

rt::Status copyFile(const std::string& from, const std::string& to) {
    return writeReplacing(to, [&](const std::string& temporary) -> rt::Status {
        std::error_code ec;
        // Overwriting lets the copy succeed over a ".part" left by a run that was cut short.
        if (fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec)) return {};
        return rt::fail("cannot copy " + from + ": " + ec.message());
    });
}

namespace {
// Iterative wildcard match with backtracking on the last "*". A "*" in the mask is always the
// wildcard, also where the name holds a "*" itself.
bool wildMatch(std::string_view name, std::string_view mask) {
    // starM is the last "*" seen and starN the place in the name where the text after it is being
    // tried. For "aab" and "*ab", the try at 0 fails on the second "a"; starN moves to 1, and "ab"
    // then fits to the end.
    std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || rt::upperChar(mask[m]) == rt::upperChar(name[n]))) {
            ++n;
            ++m;
        } else if (starM != std::string_view::npos) {
            // The last "*" takes one character more. Earlier ones need no retry, as their shortest
            // fit left the most text for the rest.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Remaining "*" were skipped as matching nothing, so "a*" takes "a"; a remaining "?" still
    // needs a character and fails.
    return m == mask.size();
}
}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
    if (wildMatch(name, mask)) return true;
    // As on Windows, a final ".*" also takes names without an extension: "*.*" is every file.
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
           wildMatch(name, mask.substr(0, mask.size() - 2));
}

// The names come in directory order, unsorted; a folder that cannot be read gives an empty list.
std::vector<std::string> listFiles(const std::string& folder, std::string_view mask) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Links are followed, so one to an ordinary file is listed. An error left in ec here does
        // not end the listing: increment() sets it anew before the loop tests it.
        if (!it->is_regular_file(ec)) continue;
        if (matchesMask(name, mask)) names.push_back(name);
    }
    return names;
}

std::optional<std::string> findNoCase(const std::string& folder, std::string_view name) {
    // A name that exists as written wins over others that differ only in case.
    struct stat st {};
    // lstat() lets a dangling link count as existing.
    if (::lstat(joinPath(folder.empty() ? "." : folder, name).c_str(), &st) == 0) return std::string(name);
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // If several entries differ only in case, the first in directory order is taken.
        if (rt::equalsNoCase(entry, name)) return entry;
    }
    return std::nullopt;
}

namespace {

// The processes startDetached() started that may still run; each is reaped once it has ended.
std::set<pid_t>& startedProcesses() {
    static std::set<pid_t> started;
    return started;
}

void reapEnded() {
    auto& started = startedProcesses();
    for (auto it = started.begin(); it != started.end();) {
        pid_t r;
        do {
            // Each id is asked for by itself, not any child, so children started by other code
            // keep their status for whoever waits for them.
            r = ::waitpid(*it, nullptr, WNOHANG);
        } while (r < 0 && errno == EINTR);
        // An error drops the id as well: there is no such child left to wait for.
        it = r == 0 ? std::next(it) : started.erase(it);  // 0: still running
    }
}

}  // namespace

std::optional<ProcessId> startDetached(const std::string& program, const std::vector<std::string>& args) {
    // The pointers borrow the texts of program and args, which outlive the call. program must be a
    // path, as posix_spawn() does not search PATH.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child keeps only standard output and error: standard input is the null device and every
    // other descriptor (database sessions, work tables, whatever a library opened) is closed.
    // It starts with no blocked signal and every signal at its default, in a session of its own.
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0) return std::nullopt;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return std::nullopt;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t pid = 0;
    // The first step that fails stops the rest and prevents the start, while both objects are
    // still destroyed below. The mask and the default signals take effect only through their
    // flags; without them the child would inherit blocked and ignored signals.
    const bool ready =
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&files, 3) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    // posix_spawn reports a program that cannot be run (missing, not executable) as its result.
    const bool started = ready && ::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (!started) return std::nullopt;
    reapEnded();
    startedProcesses().insert(pid);
    return static_cast<ProcessId>(pid);
}

// False for a process this one did not start, even if it exists; processExists() answers for
// those.
bool isRunning(ProcessId process) {
    reapEnded();
    return startedProcesses().count(static_cast<pid_t>(process)) > 0;
}

bool processExists(ProcessId process) {
    // Signal 0 only tests, and EPERM means the process exists but belongs to someone else. The
    // range comes first: 0 and negative numbers address groups, and a larger one would change in
    // the cast.
    return process > 0 && process <= INT_MAX && (::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
}

// The negative id addresses the group. POSIX_SPAWN_SETSID made the child its leader, so the
// group's id is the child's and this process is not in it.
void endProcessGroup(ProcessId process) {
    // Only a process not reaped yet: its group id cannot have passed to another process.
    if (isRunning(process)) ::kill(-static_cast<pid_t>(process), SIGKILL);
}

// True says that xdg-open started, not that a viewer showed the file; a later failure goes unseen.
bool openWithDefaultViewer(const std::string& path) {
    return hasDisplay() && startDetached("/usr/bin/xdg-open", {path}).has_value();
}

}  // namespace os
