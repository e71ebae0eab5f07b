/*
 * Sets up a throwaway program folder, runs the real executable from it and follows the run. An
 * Installation owns a temporary root holding the program folder, a runtime folder and the captured
 * output; its write methods lay down settings and data before start() forks and executes the
 * program. The ProgramRun it returns owns the child process: it polls with waitpid(), searches the
 * log and stops the child when destroyed. It keeps only paths into the installation, so the
 * Installation has to outlive it.
 */
#include "support/installation.h"

#include "platform/os/cipher.h"
#include "support/dbserver.h"
#include "support/file_limit.h"
#include "support/standin_signer.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kTarsodex = TARSO_TARSODEX_PATH, kTarsoplan = TARSO_TARSOPLAN_PATH;

fs::path freshRoot() {
    // mkdtemp() writes the chosen name into this string, so the pattern itself becomes the path
    // returned.
    std::string pattern = (fs::temp_directory_path() / "tarso-install-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make an installation folder");
    return pattern;
}

// Lets callers use the program's own notation: Errores\eTarsodex.txt becomes
// Errores/eTarsodex.txt.
std::string relativePath(std::string_view relative) {
    std::string out(relative);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// A hard link where the file system allows it (the program's own path is then the
// installation's), else a copy.
void installFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

}  // namespace

// "a\r\nb\r\n" gives "a" and "b", with no empty line at the end. Text after the last CR LF is kept
// as a line, so a half-written log line shows up as well; a lone line feed does not split.
std::vector<std::string> crlfLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// ---- ProgramRun ----

ProgramRun::ProgramRun(pid_t pid, fs::path logFile, fs::path outputFile)
    : pid_(pid), logFile_(std::move(logFile)), outputFile_(std::move(outputFile)) {}

ProgramRun::~ProgramRun() { stop(); }

bool ProgramRun::running() {
    // Once waitpid() has collected the child, the system may give its number to another process,
    // so the number must not be used again.
    if (ended_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // 0 means the child still runs. An interrupted call tells nothing, so it counts as running and
    // the next poll decides.
    if (r == 0 || (r < 0 && errno == EINTR)) return true;
    ended_ = true;
    // A death by signal is reported as shells do it: SIGKILL, number 9, gives 137.
    if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

bool ProgramRun::waitForExit(std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !running(); }, timeout);
}

bool ProgramRun::waitForLogLine(const std::string& pattern, std::chrono::milliseconds timeout) {
    const std::regex re(pattern);
    auto found = [&] {
        std::error_code ec;
        if (!fs::exists(logFile_, ec)) return false;
        // The whole log is read again at each poll. A pattern may match anywhere in a line unless
        // it is anchored with ^ and $.
        for (const std::string& line : crlfLines(testsupport::readFile(logFile_)))
            if (std::regex_search(line, re)) return true;
        return false;
    };
    waitUntil([&] { return !running() || found(); }, timeout);  // an ended program writes no more lines
    // The wait skips the search once the program has ended, so this last look catches lines
    // written just before its exit.
    return found();
}

void ProgramRun::stop() {
    // Also collects a child that has already ended, so no signal goes to a number that is no
    // longer its own.
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(5s)) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be ignored; this second wait is there to collect the child.
        waitForExit(5s);
    }
}

std::string ProgramRun::output() const {
    std::error_code ec;
    return fs::exists(outputFile_, ec) ? testsupport::readFile(outputFile_) : std::string();
}

// ---- Installation ----

Installation::Installation(const std::string& programName, Product product)
    : root_(freshRoot()),
      program_(programName),
      log_(product == Product::Tarsodex ? "Errores\\eTarsodex.txt" : "Errores\\eTablero.txt") {
    folder_ = root_ / "install";
    locks_ = root_ / "locks";
    fs::create_directories(folder_ / "Errores");
    fs::create_directories(locks_);
    // start() passes this folder as XDG_RUNTIME_DIR, which by the XDG rules must be open to its
    // owner alone.
    fs::permissions(locks_, fs::perms::owner_all, fs::perm_options::replace);
    if (product == Product::Tarsoplan) {
        installFile(kTarsoplan, folder_ / programName);
        return;
    }
    for (const char* sub : {"TmpDbf", "FacturaElectronica"}) fs::create_directories(folder_ / sub);
    installFile(kTarsodex, folder_ / programName);
    installStandInSigner(folder_);
}

Installation::~Installation() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path Installation::path(std::string_view relative) const { return folder_ / relativePath(relative); }

void Installation::writeSettings(const std::vector<std::string>& lines, std::string_view subFolder,
                                 std::string_view fileName) const {
    std::vector<std::string> all;
    // Only a settings file in the program folder itself starts with the key line; one in a
    // sub-folder holds just the given lines.
    if (subFolder.empty()) all.push_back("ZCLAVEIP=" + std::string(kTestConnectionKey));
    all.insert(all.end(), lines.begin(), lines.end());
    fs::path dir = subFolder.empty() ? folder_ : path(subFolder);
    fs::create_directories(dir);
    testsupport::writeFile(dir / std::string(fileName), joinCrLf(all));
}

void Installation::writeConnectionFile(std::string_view host, std::string_view password, std::string_view company,
                                       std::string_view key) const {
    // CR LF stands between the three fields but not after the last, and they are enciphered as one
    // text.
    std::string plain = std::string(host) + "\r\n" + std::string(password) + "\r\n" + std::string(company);
    testsupport::writeFile(path("ip.txt"), os::encipher(plain, key));
}

void Installation::useServer(const ServerInfo& server, std::string_view company,
                             const std::vector<std::string>& moreSettings) const {
    // Port and user go into the settings, while host, password and company go into the enciphered
    // ip.txt.
    std::vector<std::string> lines{"ZPORTBD=" + std::to_string(server.port), "ZUSUARIOBD=" + server.user};
    lines.insert(lines.end(), moreSettings.begin(), moreSettings.end());
    writeSettings(lines);
    writeConnectionFile(server.host, server.password, company);
}

void Installation::writeCompanyList(const std::vector<std::string>& codes) const {
    testsupport::writeFile(path("tarsodex.txt"), joinCrLf(codes));
}

void Installation::writeFile(std::string_view relative, std::string_view bytes) const {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    testsupport::writeFile(p, std::string(bytes));
}

std::string Installation::readFile(std::string_view relative) const {
    std::error_code ec;
    fs::path p = path(relative);
    // A missing file and an empty one both read as "".
    return fs::is_regular_file(p, ec) ? testsupport::readFile(p) : std::string();
}

void Installation::remove(std::string_view relative) const {
    std::error_code ec;
    fs::remove_all(path(relative), ec);
}

// Applies to runs started afterwards. The folder still belongs to the other installation, which
// removes it with its root and so has to outlive those runs.
void Installation::shareLocksWith(const Installation& other) { locks_ = other.locks_; }

std::unique_ptr<ProgramRun> Installation::start(std::string_view documentNumber,
                                                std::optional<std::uintmax_t> fileSizeLimit,
                                                const fs::path& currentFolder) const {
    useTestOdbcRegistration();

    // Everything the child needs is made before fork().
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // Inherited values are left out, since with two entries of one name it would be open which
        // of them the program sees.
        if (v.starts_with("QT_QPA_PLATFORM=") || v.starts_with("XDG_RUNTIME_DIR=")) continue;
        env.emplace_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_RUNTIME_DIR=" + locks_.string());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not grow or change from here on.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string exeText = (folder_ / program_).string(), number(documentNumber);
    std::vector<char*> argv{exeText.data()};
    // An empty document number means no argument at all, not an empty one.
    if (!number.empty()) argv.push_back(number.data());
    argv.push_back(nullptr);

    const std::string output = (root_ / ("output-" + std::to_string(++runs_) + ".txt")).string();
    const std::string cwd = (currentFolder.empty() ? folder_ : currentFolder).string();
    // Only the calling thread exists in the child, so a heap lock held by another thread would
    // stay locked there. That is why the strings are built above and merely read below.
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start the program");
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        // Standard output and error share this one open file and its position, so their texts
        // follow each other instead of overwriting.
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed preparation ends with 126 and a failed execve() with 127, as in a shell, so
        // exit codes tell them apart.
        if (in < 0 || out < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The limit and the ignored signal both survive execve(), so they hold inside the program,
        // for its captured output too.
        if (fileSizeLimit) limitFileSize(*fileSizeLimit);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return std::make_unique<ProgramRun>(pid, path(log_), output);
}

std::string Installation::log() const { return readFile(log_); }

std::vector<std::string> Installation::logLines() const { return crlfLines(log()); }

}  // namespace testsupport
