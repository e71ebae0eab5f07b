#pragma once

// An installation of one of the two programs in a temporary folder, as the end-to-end tests
// use it: the built program (its fast-clock build) copied in, its settings files, an
// enciphered "ip.txt" and the folder "Errores"; for the e-invoicing program also the folders
// "TmpDbf" and "FacturaElectronica" with the stand-in signer as
// "FacturaElectronica/Velmoriq.exe". The program runs with the installation as its current
// folder (unless a test starts it from another), on Qt's offscreen platform, with the tests' ODBC driver registration,
// and with a folder of single-instance locks of its own, so that installations of tests running in parallel do not see
// each other.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ServerInfo;

// The key the tests encipher "ip.txt" under; writeSettings() sets it as ZCLAVEIP.
inline constexpr std::string_view kTestConnectionKey = "Sendai4711";

// One run of the program, started by Installation::start(). Stopped (and reaped) when let go.
class ProgramRun {
public:
    ProgramRun(pid_t pid, std::filesystem::path logFile, std::filesystem::path outputFile);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program still runs (reaps it once it has ended).
    bool running();
    // Waits until the program has ended by itself; false when it still runs after the timeout.
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The exit code once ended; 128 + the signal when a signal ended it.
    int exitCode() const { return exitCode_; }
    // Waits until a line of the log matches the regular expression (std::regex_search); false
    // when the timeout passes or the program ends without such a line.
    bool waitForLogLine(const std::string& pattern, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the program (SIGTERM, SIGKILL after a few seconds) and reaps it.
    void stop();
    // What the program wrote to standard output and standard error, for failure messages.
    std::string output() const;

private:
    pid_t pid_;
    bool ended_ = false;
    int exitCode_ = -1;
    std::filesystem::path logFile_, outputFile_;
};

enum class Product {
    Tarsodex,   // the e-invoicing program; its log "Errores\eTarsodex.txt"
    Tarsoplan,  // the production-board program; its log "Errores\eTablero.txt"
};

class Installation {
public:
    // programName: the program file's name in the installation.
    explicit Installation(const std::string& programName = "tarsodex", Product product = Product::Tarsodex);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // A file or folder of the installation; "\" separates folders as in the system's names.
    std::filesystem::path path(std::string_view relative) const;

    // A settings file of CR LF-ended lines (bytes as they stand, so Windows-1252). In the program
    // folder ZCLAVEIP=<test key> comes first; in a sub folder ("MorvantaIni", "MorvantaIni\emp01")
    // only the lines given.
    void writeSettings(const std::vector<std::string>& lines, std::string_view subFolder = "",
                       std::string_view fileName = "Morvanta.ini") const;
    // "ip.txt": the three lines joined by CR LF, enciphered under the key.
    void writeConnectionFile(std::string_view host, std::string_view password, std::string_view company,
                             std::string_view key = kTestConnectionKey) const;
    // Points the installation at a server of the tests: Morvanta.ini with the server's port
    // and user (ZPORTBD, ZUSUARIOBD) and the further lines, and "ip.txt" with its host, its
    // password and the company code.
    void useServer(const ServerInfo& server, std::string_view company,
                   const std::vector<std::string>& moreSettings = {}) const;
    // The company list "tarsodex.txt", one code a line.
    void writeCompanyList(const std::vector<std::string>& codes) const;
    void writeFile(std::string_view relative, std::string_view bytes) const;
    std::string readFile(std::string_view relative) const;  // "" when missing
    void remove(std::string_view relative) const;           // a file or a whole folder

    // Uses the other installation's single-instance locks, as two builds on one machine share
    // them. The other installation must outlive this one.
    void shareLocksWith(const Installation& other);

    // Starts the program, with the document number as its argument when one is given; with a
    // file-size limit, every file it writes may grow to that many bytes only, as on a disk that
    // is full (support/file_limit.h); from the current folder given (the installation itself
    // when none is).
    std::unique_ptr<ProgramRun> start(std::string_view documentNumber = "",
                                      std::optional<std::uintmax_t> fileSizeLimit = std::nullopt,
                                      const std::filesystem::path& currentFolder = {}) const;

    // The program's log ("" when missing) and its CR LF-ended lines.
    std::string log() const;
    std::vector<std::string> logLines() const;

private:
    std::filesystem::path root_;  // holds the installation, the locks and the outputs
    std::string program_;
    std::string log_;               // the log's name in the installation
    std::filesystem::path folder_;  // the installation
    std::filesystem::path locks_;
    mutable int runs_ = 0;
};

// Splits text at CR LF; a last line without its end counts too.
std::vector<std::string> crlfLines(std::string_view text);

}  // namespace testsupport
