/*
 * Drives the tests' MariaDB servers through the mariadb command-line client and a server script.
 * Connection details come from the server.env file in a server's folder: sharedServer() keeps them
 * for the life of the process, while a PrivateServer reads its own after starting and again after
 * a restart. SQL goes through runSql(), which hands over statements and results in temporary
 * files, and both database classes build their creation and loading on it.
 */
#include "support/dbserver.h"

#include "support/command.h"
#include "support/tempdir.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

const std::string kDbFolder = TARSO_BINARY_DIR "/mariadb";
const std::string kScript = TARSO_SOURCE_DIR "/scripts/mariadb-server";
const std::string kFixtures = TARSO_SOURCE_DIR "/tests/fixtures/sql/";

ServerInfo readDetails(const std::string& folder) {
    std::ifstream in(folder + "/server.env");
    if (!in) throw std::runtime_error("no server details in " + folder);
    ServerInfo info;
    std::string line;
    while (std::getline(in, line)) {
        // Only the first "=" separates, so a value may contain more of them. Lines without one,
        // and unknown keys, are ignored.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "HOST")
            info.host = value;
        else if (key == "PORT")
            info.port = std::stoi(value);
        else if (key == "USER")
            info.user = value;
        else if (key == "PASSWORD")
            info.password = value;
        else if (key == "PID")
            info.pid = std::stoi(value);
    }
    info.clientConfig = folder + "/client.cnf";
    return info;
}

void runScript(const std::string& arguments) {
    // Only standard output is dropped; the script's error messages still reach the test's own
    // error stream.
    std::string command = shellQuote(kScript) + " " + arguments + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("scripts/mariadb-server failed: " + arguments);
}

// The client's batch output: rows by line, fields by tab, with \t \n \\ \0 escaped.
Rows parseBatch(const std::string& out) {
    Rows rows;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // A last line without a line feed still makes a row. An empty line makes a row of one
        // empty field.
        if (end == std::string::npos) end = out.size();
        std::vector<std::string> row(1);
        for (std::size_t i = start; i < end; ++i) {
            char c = out[i];
            if (c == '\t') {
                row.emplace_back();
            } else if (c == '\\' && i + 1 < end) {
                // Both characters are consumed together, so an escaped backslash followed by t
                // stays a backslash and a t instead of turning into a tab.
                char e = out[++i];
                row.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == '0' ? '\0' : e;
            } else {
                row.back() += c;
            }
        }
        rows.push_back(std::move(row));
        start = end + 1;
    }
    return rows;
}

// The process number and the counter separate databases of tests running at once; the random part
// guards against one left behind by an earlier process with the same number. A name looks like
// t4711_1_3fa9c2, with only the last part in hexadecimal.
std::string uniqueName() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "t" << getpid() << "_" << ++counter << "_" << std::hex << (rd() & 0xffffff);
    return name.str();
}

std::string readFixture(const std::string& file) {
    std::ifstream in(kFixtures + file, std::ios::binary);
    if (!in) throw std::runtime_error("no fixture " + file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string ServerInfo::connectionString(const std::string& database) const {
    return "DRIVER={MySQL ODBC 5.1 Driver};  SERVER=" + host + "; Port=" + std::to_string(port) +
           "; DATABASE=" + database + "; UID=" + user + "; PWD=" + password + "; OPTION=16387";
}

void useTestOdbcRegistration() {
    // The static initialiser sets the variable on the first call only, even when several threads
    // arrive together.
    static const bool done = [] {
        setenv("ODBCSYSINI", (kDbFolder + "/odbc").c_str(), 1);
        return true;
    }();
    (void)done;
}

const ServerInfo& sharedServer() {
    // A static whose initialiser throws stays uninitialised, so a later call tries to read the
    // details again.
    static const ServerInfo info = [] {
        useTestOdbcRegistration();
        try {
            return readDetails(kDbFolder + "/shared");
        } catch (const std::exception&) {
            throw std::runtime_error(
                "the shared MariaDB server is not running: run the tests through ctest, or "
                "scripts/mariadb-server fixture-up " +
                kDbFolder);
        }
    }();
    return info;
}

Rows runSql(const ServerInfo& server, const std::string& database, const std::string& sql) {
    TempDir dir;
    auto in = dir.path() / "in.sql", out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    writeFile(in, sql);
    // The client accepts --defaults-file only as its first option. The two options after it give
    // the bare tab-separated rows that parseBatch() expects.
    std::string command = "mariadb --defaults-file=" + shellQuote(server.clientConfig) +
                          " --batch --skip-column-names " + (database.empty() ? "" : shellQuote(database) + " ") +
                          "< " + shellQuote(in.string()) + " > " + shellQuote(out.string()) + " 2> " +
                          shellQuote(err.string());
    // The client's error text is read while the temporary folder still exists; the folder goes
    // when this function is left.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("SQL failed: " + readFile(err));
    return parseBatch(readFile(out));
}

void loadFixture(const ServerInfo& server, const std::string& database, const std::string& fixtureFile) {
    runSql(server, database, readFixture(fixtureFile));
}

CompanyDb::CompanyDb(const std::string& fixtureFile) : name_(uniqueName()) {
    runSql(server(), "", "CREATE DATABASE `" + name_ + "`");
    try {
        loadFixture(server(), name_, fixtureFile);
    } catch (...) {
        // A constructor that throws gets no destructor call, so a database whose fixture failed to
        // load is dropped here before the error goes on.
        runSql(server(), "", "DROP DATABASE IF EXISTS `" + name_ + "`");
        throw;
    }
}

CompanyDb::~CompanyDb() {
    // An exception leaving a destructor would end the test process, so a failed drop is swallowed.
    try {
        runSql(server(), "", "DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (const std::exception&) {
        // The server goes away with the fixture's clean-up anyway.
    }
}

std::string CompanyDb::scalar(const std::string& sql) const {
    Rows rows = query(sql);
    // No row, a second row or a second column all raise an error.
    if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("not one value: " + sql);
    return rows[0][0];
}

PrivateServer::PrivateServer(const std::vector<std::string>& companies) {
    useTestOdbcRegistration();
    // A short path: the server's socket lives in it.
    char pattern[] = "/tmp/tarso-db-XXXXXX";
    // mkdtemp() replaces the X's in place, which is why the pattern is a writable array.
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for a server");
    folder_ = pattern;
    try {
        runScript("start " + shellQuote(kDbFolder + "/template") + " " + shellQuote(folder_.string()));
        info_ = readDetails(folder_.string());
        // The databases have to exist first, because loadFixture() names its database on the
        // client's command line.
        std::string create = "CREATE DATABASE morvantae; CREATE DATABASE credenfe;";
        for (const auto& c : companies) create += " CREATE DATABASE `" + c + "`;";
        runSql(info_, "", create);
        loadFixture(info_, "morvantae", "morvantae.sql");
        loadFixture(info_, "credenfe", "credenfe.sql");
        for (const auto& c : companies) loadFixture(info_, c, "company.sql");
    } catch (...) {
        // Stopping can fail too, for instance when the start itself did. That error is swallowed
        // so that the folder is still removed and the first error is the one reported.
        try {
            runScript("stop " + shellQuote(folder_.string()));
        } catch (const std::exception&) {}
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        throw;
    }
}

void PrivateServer::restart() {
    runScript("restart " + shellQuote(folder_.string()));
    // A restarted server is a new process, and pause() and resume() signal the process number kept
    // here.
    info_ = readDetails(folder_.string());
}

// The system goes on completing connections to the listening socket of a stopped process, so
// clients connect and then wait.
void PrivateServer::pause() const { ::kill(info_.pid, SIGSTOP); }

void PrivateServer::resume() const { ::kill(info_.pid, SIGCONT); }

PrivateServer::~PrivateServer() {
    try {
        runScript("stop " + shellQuote(folder_.string()));
    } catch (const std::exception&) {}
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

}  // namespace testsupport
