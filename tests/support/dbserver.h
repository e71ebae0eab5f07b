#pragma once

// The MariaDB servers of the tests (scripts/mariadb-server). The CTest fixture
// "mariadb_template" starts one shared server for the run; each test makes its own uniquely
// named company database on it (CompanyDb), so tests run in parallel. Tests that need the
// fixed database names "morvantae" and "credenfe" to themselves start a PrivateServer.
// Setup and checks go through the mariadb command-line client; SQL texts and results are
// UTF-8.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ServerInfo {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string clientConfig;  // option file of the mariadb client
    int pid = 0;               // the server's process

    // The connection string the system builds (driver name of the default settings).
    std::string connectionString(const std::string& database) const;
};

using Rows = std::vector<std::vector<std::string>>;  // NULL reads "NULL"

// Points unixODBC at the build folder's driver registration (ODBCSYSINI), which registers
// the MariaDB driver as "MySQL ODBC 5.1 Driver".
void useTestOdbcRegistration();

// The run's shared server, from the details the fixture wrote into the build folder.
const ServerInfo& sharedServer();

// Runs SQL through the command-line client on a database ("" for none); the rows it returned.
// A failure raises std::runtime_error with the client's message.
Rows runSql(const ServerInfo& server, const std::string& database, const std::string& sql);
// Loads one file of tests/fixtures/sql/ into a database.
void loadFixture(const ServerInfo& server, const std::string& database, const std::string& fixtureFile);

// A company database for one test, made from a fixture file on the shared server and dropped
// at the end.
class CompanyDb {
public:
    explicit CompanyDb(const std::string& fixtureFile = "company.sql");
    ~CompanyDb();
    CompanyDb(const CompanyDb&) = delete;
    CompanyDb& operator=(const CompanyDb&) = delete;

    const std::string& name() const { return name_; }
    const ServerInfo& server() const { return sharedServer(); }
    std::string connectionString() const { return server().connectionString(name_); }
    Rows query(const std::string& sql) const { return runSql(server(), name_, sql); }
    // The single value of a one-row, one-column result.
    std::string scalar(const std::string& sql) const;
    void exec(const std::string& sql) const { runSql(server(), name_, sql); }

private:
    std::string name_;
};

// A server of its own, started from the fixture's template and loaded with morvantae.sql,
// credenfe.sql and, for each name given, a company database from company.sql. Stopped and
// removed at the end.
class PrivateServer {
public:
    explicit PrivateServer(const std::vector<std::string>& companies = {"emp01"});
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const ServerInfo& info() const { return info_; }
    // Stops the server and starts it again on the same port and data, as a restart of the
    // operator's server looks to the program: every session it had is gone.
    void restart();
    // Stops the server's process (SIGSTOP) until resume(): it then takes connections and
    // answers nothing, not even its greeting.
    void pause() const;
    void resume() const;
    Rows query(const std::string& database, const std::string& sql) const { return runSql(info_, database, sql); }
    void exec(const std::string& database, const std::string& sql) const { runSql(info_, database, sql); }

private:
    std::filesystem::path folder_;
    ServerInfo info_;
};

}  // namespace testsupport
