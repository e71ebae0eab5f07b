#include "platform/os/os.h"

#include "runtime/text.h"
#include "support/command.h"
#include "support/file_limit.h"
#include "support/scratch_mount.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// When this test program is started with TARSO_MUTEX_PROBE=<name>, it is the second process
// of the mutex test: it asks for the mutex and reports the answer in its exit code.
constexpr int kProbeHeld = 10, kProbeFree = 20, kProbeRefused = 30;
[[maybe_unused]] const bool probeMode = [] {
    if (const char* name = std::getenv("TARSO_MUTEX_PROBE")) {
        const rt::Result<bool> held = os::isHeldElsewhere(name);
        ::_exit(!held.ok() ? kProbeRefused : held.value() ? kProbeHeld : kProbeFree);
    }
    return false;
}();

// Runs this test program as a second process asking for the mutex; its exit code.
int probeFromAnotherProcess(const std::string& mutexName) {
    // The link leads to the running binary, whatever argv[0] or the working folder may be.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // This must come before any pointer is taken: a growing vector moves its strings, and pointers
    // into short ones would dangle. The copied environment cannot already hold the variable, or
    // this process would itself have exited as a probe.
    env.push_back("TARSO_MUTEX_PROBE=" + mutexName);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    // posix_spawn finds the end of the environment by this null pointer.
    envp.push_back(nullptr);
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    // A signal may interrupt the wait, which is then simply repeated; giving up would leave status
    // unset by the child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child killed by a signal has no exit code; -1 matches neither probe answer, so the
    // expectation fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Names from data are refused or cut at the separators of both platforms, whichever runs.
TEST(Paths, BareNamesAndBaseNamesKnowBothSeparators) {
    // An empty text counts as bare, and a text that ends in a separator has an empty base name.
    struct Case {
        const char* text;
        bool bare;
        const char* base;
    };
    const Case cases[] = {
        {"FE101.pdf", true, "FE101.pdf"},
        {"", true, ""},
        {"../x", false, "x"},
        {"..\\x", false, "x"},
        {"a/b\\c.zip", false, "c.zip"},
        {"C:\\Sent\\", false, ""},
        {"dir/", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::isBareName(c.text), c.bare) << c.text;
        EXPECT_EQ(os::baseName(c.text), c.base) << c.text;
    }
}

TEST(NamedMutex, HeldAgainstASecondProcessUntilTheHolderEnds) {
    TempDir runtimeDir;  // the lock files of this test and of its second processes
    fs::permissions(runtimeDir.path(), fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.path().c_str(), 1);
    const std::string held = "Tarsodex.Exe";
    EXPECT_FALSE(os::isHeldElsewhere(held).value());
    EXPECT_FALSE(os::isHeldElsewhere(held).value()) << "asking again for a mutex this process holds";
    EXPECT_EQ(probeFromAnotherProcess(held), kProbeHeld);

    // The second process took this one and ended: it is free again.
    const std::string released = "Tarsodex64.Exe";
    EXPECT_EQ(probeFromAnotherProcess(released), kProbeFree);
    EXPECT_FALSE(os::isHeldElsewhere(released).value());
    EXPECT_EQ(probeFromAnotherProcess(released), kProbeHeld);

    // Names are case-sensitive.
    EXPECT_EQ(probeFromAnotherProcess(rt::upper(held)), kProbeFree);
}

// Without XDG_RUNTIME_DIR the locks go to a folder of the user's own in the temporary folder.
// A folder that another user could enter, hold or point elsewhere is refused, and no link is
// followed.
TEST(NamedMutex, LocksLieInAFolderPrivateToTheUser) {
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    const auto restore = [&] {
        savedTemp.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", savedTemp.c_str(), 1);
        saved.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    };
    const std::string own = "tarso-" + std::to_string(::geteuid()), lock = "tarso-mutex-Tarsoplan.Exe.lock";
    struct Case {
        const char* what;
        std::function<void(const fs::path& temp)> plant;  // what stands in the temporary folder
        bool runtimeDir;                                  // XDG_RUNTIME_DIR names temp/own
        int probe;
        bool asRoot = false;  // needs another user's folder
    };
    const auto folder = [&](const fs::path& temp, fs::perms mode) {
        fs::create_directory(temp / own);
        fs::permissions(temp / own, mode, fs::perm_options::replace);
    };
    const auto elsewhere = [](const fs::path& temp) {
        fs::create_directory(temp / "elsewhere");
        fs::permissions(temp / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    };
    const Case cases[] = {
        {"made on first use", [](const fs::path&) {}, false, kProbeFree},
        {"the user's own", [&](const fs::path& t) { folder(t, fs::perms::owner_all); }, false, kProbeFree},
        {"open to others",
         [&](const fs::path& t) {
             folder(t, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
         },
         false, kProbeRefused},
        {"a runtime folder open to others",
         [&](const fs::path& t) { folder(t, fs::perms::owner_all | fs::perms::others_all); }, true, kProbeRefused},
        {"a link to a folder of the user's",
         [&](const fs::path& t) {
             elsewhere(t);
             fs::create_directory_symlink(t / "elsewhere", t / own);
         },
         false, kProbeRefused},
        {"a lock file that is a link",
         [&](const fs::path& t) {
             folder(t, fs::perms::owner_all);
             elsewhere(t);
             fs::create_symlink(t / "elsewhere" / "planted", t / own / lock);
         },
         false, kProbeRefused},
        {"another user's folder",
         [&](const fs::path& t) {
             folder(t, fs::perms::owner_all);
             EXPECT_EQ(::chown((t / own).c_str(), 65534, 65534), 0);
         },
         false, kProbeRefused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asRoot && ::geteuid() != 0) continue;  // only root can give a folder away
        TempDir temp;
        c.plant(temp.path());
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        if (c.runtimeDir)
            ::setenv("XDG_RUNTIME_DIR", (temp.path() / own).c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(probeFromAnotherProcess("Tarsoplan.Exe"), c.probe);
        if (c.probe == kProbeFree) {
            struct stat st {};
            ASSERT_EQ(::lstat((temp.path() / own).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            ASSERT_EQ(::lstat((temp.path() / own / lock).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_FALSE(fs::exists(temp.path() / "elsewhere" / "planted"));
        EXPECT_FALSE(fs::exists(temp.path() / "elsewhere" / lock));
        restore();
    }
    // Held against a second process there as well.
    TempDir temp;
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(os::isHeldElsewhere("Tarsoplan64.Exe").value());
    EXPECT_EQ(probeFromAnotherProcess("Tarsoplan64.Exe"), kProbeHeld);
    restore();
}

TEST(WholeFile, ReadDropsOneTrailingEndOfFileMark) {
    TempDir dir;
    struct Case {
        std::string stored, read;
    } cases[] = {
        {"abc\x1A", "abc"}, {"abc\x1A\x1A", "abc\x1A"}, {"\x1A", ""}, {"a\x1Az", "a\x1Az"},
        {"", ""},           {"line\r\n", "line\r\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir.path() / "f.txt", c.stored);
        auto got = os::readWholeFile((dir.path() / "f.txt").string());
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value(), c.read) << c.stored.size();
    }
    const std::string missing = (dir.path() / "missing.txt").string();
    EXPECT_EQ(os::readWholeFile(missing).reason(), "cannot open " + missing + ": No such file or directory");
    EXPECT_EQ(os::readWholeFile(dir.path().string()).reason(), "not a file: " + dir.path().string());
}

TEST(WholeFile, WriteReportsAFailedWrite) {
    TempDir dir;
    std::string path = (dir.path() / "out.txt").string();
    EXPECT_TRUE(os::writeWholeFile(path, "first").ok());
    EXPECT_TRUE(os::writeWholeFile(path, "ab").ok());
    EXPECT_TRUE(os::appendToFile(path, "\r\n").ok());
    EXPECT_EQ(readFile(path), "ab\r\n");
    EXPECT_EQ(os::fileSize(path), 4u);
    // The bytes are accepted into a buffer; the device refuses them when they are written out.
    EXPECT_TRUE(os::writeWholeFile("/dev/full", "abc").reason().starts_with("cannot write /dev/full"));
    EXPECT_TRUE(os::appendToFile("/dev/full", "abc").reason().starts_with("cannot write /dev/full"));
    const std::string nowhere = (dir.path() / "no" / "such.txt").string();
    EXPECT_TRUE(os::writeWholeFile(nowhere, "x").reason().starts_with("cannot open " + nowhere));
}

// A file gets its name only when written whole: a write that fails on a full disk, or one that
// raises, leaves neither a file under the name nor the temporary, and an older file stays.
TEST(Files, WriteReplacingNamesOnlyAWholeFile) {
    TempDir dir;
    const fs::path folder = dir.path() / "disk";
    fs::create_directory(folder);
    testsupport::ScratchMount disk(folder, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "a file system of its own cannot be mounted here (needs root)";
    const std::string path = (folder / "doc.xml").string(), temporary = path + ".part";
    const auto writing = [](std::string bytes) {
        return [bytes](const std::string& to) { return os::writeWholeFile(to, bytes); };
    };
    const auto raising = [](const std::string& to) -> rt::Status {
        (void)os::writeWholeFile(to, "half");
        throw std::runtime_error("cut short");
    };

    disk.fillUpTo(1024);
    const rt::Status full = os::writeReplacing(path, writing(std::string(8192, 'x')));
    EXPECT_TRUE(full.reason().starts_with("cannot write " + temporary)) << full.reason();  // write()'s own reason
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(temporary));
    disk.emptyAgain();
    EXPECT_THROW(os::writeReplacing(path, raising), std::runtime_error);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(temporary));

    EXPECT_TRUE(os::writeReplacing(path, writing("older")).ok());
    disk.fillUpTo(1024);
    EXPECT_FALSE(os::writeReplacing(path, writing(std::string(8192, 'x'))).ok());
    EXPECT_THROW(os::writeReplacing(path, raising), std::runtime_error);
    disk.emptyAgain();
    EXPECT_EQ(readFile(path), "older");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(os::writeReplacing(path, writing("newer")).ok());
    EXPECT_EQ(readFile(path), "newer");
    EXPECT_FALSE(fs::exists(temporary));
}

// A copy takes the target's place only when complete: a failed one leaves the target as it was.
TEST(Files, CopyReplacesTheTargetWhole) {
    TempDir dir;
    const std::string from = (dir.path() / "from.xml").string(), to = (dir.path() / "to.xml").string();
    writeFile(from, std::string(300000, 'n') + "\x1A");
    writeFile(to, "older");
    EXPECT_TRUE(os::copyFile((dir.path() / "missing.xml").string(), to).reason().starts_with("cannot copy "));
    EXPECT_EQ(testsupport::inChildWithFileLimit(100000, [&] { return os::copyFile(from, to).ok() ? 1 : 0; }), 0);
    EXPECT_EQ(readFile(to), "older");
    EXPECT_TRUE(os::copyFile(from, to).ok());
    EXPECT_EQ(readFile(to), readFile(from));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(Files, MasksMatchWithoutRegardToCase) {
    // A ? takes exactly one character and a * any number, including none. For "abcabd" against
    // "*abd" the matcher must go back: it gets through "ab", fails on c, and has to try the star
    // again further on. A final ".*" also accepts a name without a dot. Case is folded for
    // Windows-1252 letters such as Ñ, but accents count, so Á does not match a.
    struct Case {
        std::string name, mask;
        bool matches;
    } cases[] = {
        {"DetaVent.Dbf", "detavent.dbf", true},
        {"a.XML", "*.xml", true},
        {"a.xml.bak", "*.xml", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abcabd", "*abd", true},
        {"F001APP.xml", "*app.XML", true},
        {"", "*", true},
        {"x", "", false},
        {"README", "*.*", true},
        {"Barras", "barras.*", true},
        {"Barras.txt", "barras.*", true},
        {"a.b.c", "*.c", true},
        {rt::W1252("AÑO.TXT"), rt::W1252("año.*"), true},
        {rt::W1252("ÁRBOL.TXT"), "arbol.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(os::matchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

TEST(Files, ListFilesGivesOrdinaryFilesOnly) {
    TempDir dir;
    std::vector<std::string> expected = {"A.xml", "b.XML"};
    // The hidden file fits the mask by its ending but is not expected in the list.
    for (const char* n : {"A.xml", "b.XML", "c.txt", ".hidden.xml"}) writeFile(dir.path() / n, "x");
    // The folder, the pipe and the dangling link that follow all have names that fit the mask, so
    // only their kind can keep them out.
    fs::create_directory(dir.path() / "d.xml");
    ASSERT_EQ(::mkfifo((dir.path() / "e.xml").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "g.xml");
    // Enough names that some come after the dangling link in the folder's order.
    for (int i = 0; i < 200; ++i) {
        std::string n = "n";
        n += std::to_string(1000 + i);
        n += ".xml";
        writeFile(dir.path() / n, "x");
        expected.push_back(n);
    }
    // Both lists are sorted because a folder gives its entries in no promised order.
    EXPECT_EQ(sorted(os::listFiles(dir.path().string(), "*.XML")), sorted(expected));
    EXPECT_TRUE(os::listFiles((dir.path() / "missing").string(), "*").empty());
}

TEST(Files, FindNoCasePrefersTheExactName) {
    TempDir dir;
    writeFile(dir.path() / "BARRAS.TXT", "x");
    // The name comes back as it is spelled on disk, not as it was asked for.
    EXPECT_EQ(os::findNoCase(dir.path().string(), "barras.txt"), "BARRAS.TXT");
    // With both spellings present, each is asked for in turn. A search that returned the first
    // match in folder order would get one of the two wrong.
    writeFile(dir.path() / "Barras.txt", "x");
    EXPECT_EQ(os::findNoCase(dir.path().string(), "Barras.txt"), "Barras.txt");
    EXPECT_EQ(os::findNoCase(dir.path().string(), "BARRAS.TXT"), "BARRAS.TXT");
    EXPECT_FALSE(os::findNoCase(dir.path().string(), "BarrasQR.txt").has_value());
    EXPECT_FALSE(os::findNoCase((dir.path() / "missing").string(), "x").has_value());
}

TEST(StartDetached, PassesArgumentsAsTheyStandAndDoesNotWait) {
    TempDir dir;
    const fs::path program = dir.path() / "recorder";
    const fs::path out = dir.path() / "args.txt";
    // The script takes its first argument as the output path, sleeps a second, then prints each
    // remaining argument on a line of its own. It writes to a .tmp file and renames it, so the
    // test never reads a half-written list.
    writeFile(program,
              "#!/bin/sh\nout=$1\nshift\nsleep 1\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    fs::permissions(program, fs::perms::owner_all);

    // Each of these would be split, unquoted, run, expanded or lost if the command line passed
    // through a shell.
    const std::vector<std::string> args = {out.string(), "two words", "\"quoted\"", "$(touch pwned)", "; touch pwned2",
                                           "*",          ""};
    auto before = std::chrono::steady_clock::now();
    const auto process = os::startDetached(program.string(), args);
    ASSERT_TRUE(process);
    // The bound lies under the script's sleep of one second, so a call that waited for the program
    // would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    EXPECT_FALSE(fs::exists(out)) << "returned only after the program had finished";

    ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(out); }));
    // The empty last argument accounts for the second newline at the end.
    EXPECT_EQ(readFile(out), "two words\n\"quoted\"\n$(touch pwned)\n; touch pwned2\n*\n\n");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned2"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !os::isRunning(*process); }));
}

// The started program holds none of our descriptors but standard output and error, reads
// standard input from the null device, runs in a session of its own, and is reaped once it
// has ended, so that no finished program stays behind as a zombie.
TEST(StartDetached, TheProgramGetsNothingOfOursAndIsReapedWhenItEnds) {
    TempDir dir;
    // Neither this file nor the socket is opened close-on-exec, so a plain fork and exec would
    // hand both to the child.
    const int file = ::open((dir.path() / "open.dbf").c_str(), O_RDWR | O_CREAT, 0600);  // inheritable
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Numbers below 3 are the standard streams, which the child may have; a file or socket there
    // could not be told apart from them.
    ASSERT_GE(file, 3);
    ASSERT_GE(socket, 3);
    const auto process = os::startDetached("/bin/sleep", {"30"});
    ASSERT_TRUE(process);
    const pid_t pid = static_cast<pid_t>(*process);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // Until exec has taken place the process may still show this test program and its descriptors.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() == "sleep"; }));
    const auto descriptors = [&] {
        std::map<std::string, std::string> held;
        for (const auto& entry : fs::directory_iterator(fds)) {
            // A descriptor may close between the listing and the reading of its link; with an
            // error code the link is then left empty instead of throwing.
            std::error_code ec;
            held[entry.path().filename().string()] = fs::read_symlink(entry.path(), ec).string();
        }
        return held;
    };
    // The program's own start may hold a file for a moment (its locale); ours would stay.
    std::map<std::string, std::string> held;
    // The result is not checked here because the next line reports the count together with a
    // listing of the descriptors.
    testsupport::waitUntil([&] { return (held = descriptors()).size() == 3; });
    EXPECT_EQ(held.size(), 3u) << testsupport::runCommand("ls -l " + fds.string());
    EXPECT_EQ(held["0"], "/dev/null");
    // A process whose session id is its own pid leads that session.
    EXPECT_EQ(::getsid(pid), pid);
    EXPECT_TRUE(os::isRunning(*process));

    ::kill(pid, SIGKILL);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !os::isRunning(*process); }));
    // A zombie keeps its /proc entry until its parent has waited for it, so the missing entry
    // proves the reaping.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "left as a zombie";
    EXPECT_FALSE(os::isRunning(*process));
    ::close(file);
    ::close(socket);
}

TEST(StartDetached, ReportsAProgramThatCannotBeStarted) {
    TempDir dir;
    EXPECT_FALSE(os::startDetached((dir.path() / "missing").string(), {"x"}));
    writeFile(dir.path() / "plain.txt", "not a program");
    EXPECT_FALSE(os::startDetached((dir.path() / "plain.txt").string(), {}));
    // With no children at all waitpid returns -1; it would return 0 for one still running and a
    // pid for one not yet reaped. This also depends on the earlier tests' children having been
    // reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left behind";
}
