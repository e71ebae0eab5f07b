/*
 * Selects a CUPS server through environment variables and manages queues on it by running a
 * script. A CupsQueue adds its queue on construction, with its own temporary folder as the place
 * for the output, and asks for its removal on destruction. In between, printed() waits until
 * lpstat lists no job and then collects the PDFs from that folder, and onlyPdf() builds on it.
 */
#include "support/cups.h"

#include "support/command.h"
#include "support/wait.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <utility>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

const std::string kServerFolder = TARSO_BINARY_DIR "/cups/shared";
const std::string kScript = TARSO_SOURCE_DIR "/scripts/cups-server";

// Error output is merged in, so the script's own message ends up in the exception that the queue's
// constructor throws.
std::string script(const std::string& arguments) { return shellQuote(kScript) + " " + arguments + " 2>&1"; }

}  // namespace

void useSharedPrintServer() {
    if (!fs::exists(kServerFolder + "/server.env"))
        throw std::runtime_error(
            "the shared CUPS server is not running: run the tests through ctest, or start it "
            "with scripts/cups-server fixture-up " TARSO_BINARY_DIR "/cups");
    setenv("CUPS_SERVER", (kServerFolder + "/cups.sock").c_str(), 1);
}

void useNoPrintServer() {
    setenv("CUPS_SERVER", "/nonexistent/tarso-no-print-server.sock", 1);
    // Otherwise a default printer inherited from the environment would still be named.
    unsetenv("PRINTER");
}

CupsQueue::CupsQueue(const std::string& prefix) {
    useSharedPrintServer();
    static int count = 0;
    // The process number keeps parallel tests apart and the counter the queues of one process:
    // tarso-4711-1, then tarso-4711-2.
    name_ = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    int status = 0;
    const std::string out = runCommand(script("add-queue " + shellQuote(kServerFolder) + " " + shellQuote(name_) + " " +
                                              shellQuote(out_.path().string())),
                                       &status);
    if (status != 0) throw std::runtime_error("cannot add the CUPS queue " + name_ + ": " + out);
}

CupsQueue::~CupsQueue() { runCommand(script("remove-queue " + shellQuote(kServerFolder) + " " + shellQuote(name_))); }

void CupsQueue::makeDefault() const { setenv("PRINTER", name_.c_str(), 1); }

std::vector<fs::path> CupsQueue::printed() const {
    // lpstat prints a line for each unfinished job, so empty output ends the wait below.
    const std::string pending = "lpstat -o " + shellQuote(name_) + " 2>/dev/null";
    if (!waitUntil([&] { return runCommand(pending).empty(); }, std::chrono::seconds(60)))
        throw std::runtime_error("the jobs of " + name_ + " did not finish: " + runCommand(pending));
    std::vector<std::pair<int, fs::path>> jobs;
    const std::regex number("job_([0-9]+)");
    for (const auto& entry : fs::directory_iterator(out_.path())) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        // A file named "job_12-letter.pdf" counts as job 12; files of other kinds or without a
        // number are passed over.
        if (entry.path().extension() == ".pdf" && std::regex_search(name, m, number))
            jobs.emplace_back(std::stoi(m[1].str()), entry.path());
    }
    // Numbers are compared as integers, so job 9 comes before job 10, which sorting by file name
    // would reverse.
    std::sort(jobs.begin(), jobs.end());
    std::vector<fs::path> out;
    for (auto& job : jobs) out.push_back(std::move(job.second));
    return out;
}

fs::path CupsQueue::onlyPdf() const {
    const std::vector<fs::path> pdfs = printed();
    if (pdfs.size() != 1)
        throw std::runtime_error(name_ + " printed " + std::to_string(pdfs.size()) + " PDFs, not one");
    return pdfs.front();
}

}  // namespace testsupport
