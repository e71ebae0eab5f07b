// The XML phase of the sales-document cycle against its floor: one invoice of 1, 100 and 1000
// lines built by MRTIMER in single-document mode on a throwaway MariaDB of its own, side by side
// with the loopback round trip of "SELECT 1" through the same ODBC driver. The phase's time and
// its statements are those of a cycle with the document less those of the same cycle without
// it (preparation, reopening and the other phases cost both the same); the statements are
// counted by the server. Ratio = phase time / (statements x round trip). Beside it the CPU
// time the phase costs this process (program, driver and its system calls) and the server,
// to show which side the time above the floor goes to.
//
//   xml_phase_bench [repetitions of the 1000-line invoice, default 9] [line counts, default 1 100 1000]

#include "cycle/cycle.h"

#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/company_session.h"
#include "support/dbserver.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using rt::Value;
using rt::vars;
using testsupport::q;

const std::string kScript = TARSO_SOURCE_DIR "/scripts/mariadb-server";
const std::string kDbFolder = TARSO_BINARY_DIR "/mariadb";

void prepareServerTemplate() {
    for (const std::string& step : {"odbc " + kDbFolder + "/odbc", "template " + kDbFolder + "/template"}) {
        const std::string command = kScript + " " + step + " >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("scripts/mariadb-server " + step + " failed");
    }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The lower quartile of the measurements: the machine's other work only ever adds time, so the
// quicker runs show the program's own cost best; the floor is taken the same way.
double quartile(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 4];
}

// CPU seconds of this process, all threads.
double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of the server, user and system, in clock ticks of /proc.
double serverCpu(const testsupport::ServerInfo& info) {
    std::ifstream in("/proc/" + std::to_string(info.pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields 14 and 15 (utime, stime) counted from after the command's closing parenthesis,
    // which is field 2.
    const std::size_t after = stat.rfind(')');
    if (after == std::string::npos) return 0;
    std::istringstream fields(stat.substr(after + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The statements the server has run so far (every session), less those of this count itself.
long long serverStatements(const testsupport::PrivateServer& server) {
    const auto rows = server.query("", "SHOW GLOBAL STATUS LIKE 'Questions'");
    return std::stoll(rows.at(0).at(1));
}

// The round trip of "SELECT 1" through the driver (lower quartile), bare ODBC on one connection
// with the options added to its connection string.
double roundTrip(const testsupport::ServerInfo& info, const std::string& options = "") {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string cs = info.connectionString("emp01") + options;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        throw std::runtime_error("cannot connect for the round trip");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    std::vector<double> times;
    SQLCHAR select1[] = "SELECT 1";
    for (int i = 0; i < 3000; ++i) {
        const auto start = Clock::now();
        if (!SQL_SUCCEEDED(SQLExecDirect(st, select1, SQL_NTS))) throw std::runtime_error("SELECT 1 failed");
        while (SQL_SUCCEEDED(SQLFetch(st))) {}
        SQLCloseCursor(st);
        if (i >= 500) times.push_back(seconds(Clock::now() - start));  // after the warm-up
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return quartile(times);
}

std::shared_ptr<ado::Connection> connect(const testsupport::ServerInfo& info, const std::string& database) {
    auto conn = std::make_shared<ado::Connection>();
    conn->setConnectionString(info.connectionString(database));
    conn->open();
    return conn;
}

// An invoice of the fixture's customer C1 with n lines of article A1, in state 2.
std::string invoiceSql(const std::string& number, int lines) {
    std::string sql = testsupport::insertSql("MaesFaVe", {{"TipFaVe", "3"},
                                                          {"NroFaVe", q(number)},
                                                          {"SerieFV", q("FE")},
                                                          {"CodCli", q("C1")},
                                                          {"FecFaVe", q("2024-06-30")},
                                                          {"Hora", q("10:20:30")},
                                                          {"FecCre", q("2024-07-30")},
                                                          {"FormatoFE", q("1")},
                                                          {"EnviarFE", "2"}});
    sql += "INSERT INTO DetaFaVe (NroFaVe, CodArt, CanVen, PreVen, IvaVen) VALUES ";
    for (int i = 0; i < lines; ++i) sql += std::string(i ? ", " : "") + "(" + q(number) + ", 'A1', 1, 1000, 19)";
    return sql + ";\n";
}

struct Run {
    double seconds = 0;
    long long statements = 0;
    double clientCpu = 0, serverCpu = 0;  // seconds
};

class Bench {
public:
    Bench() : programFolder_(dir_.path(), testsupport::ProgramFolder::WithLogs) {
        const fs::path folder = dir_.path();
        fs::create_directories(folder / "FacturaElectronica" / "SentFE");
        for (const char* bits : {"64bits", "32bits"}) fs::create_directories(folder / "TmpDbf" / "emp01" / bits / "yy");
        // A signer that does nothing: the phase only starts it.
        const fs::path signer = folder / "FacturaElectronica" / "Velmoriq.exe";
        testsupport::writeFile(signer, "#!/bin/sh\nexit 0\n");
        fs::permissions(signer, fs::perms::owner_all, fs::perm_options::add);
        fs::current_path(folder);  // the send folder of the credentials is relative

        const testsupport::ServerInfo& info = server_.info();
        frame::createSettings();
        vars().declare("NTIMER", Value(0));
        vars().declare("YNROFAVE", Value::text(""));
        for (const char* name : {"OCONEXIONM", "ORCS", "ORCSE"}) vars().declare(name);
        vars().declare("OCONEXIONE", Value(rt::ObjectPtr(connect(info, "morvantae"))));
        vars().declare("OCONEXIONCFE", Value(rt::ObjectPtr(connect(info, "credenfe"))));
        vars().declare("FIP", Value(info.host));
        vars().declare("FPASS", Value(info.password));
        vars().declare("FCODEMP", Value::text("emp01"));
        vars().assign("ZPORTBD", Value(info.port));
        vars().assign("ZUSUARIOBD", Value(info.user));
        vars().assign("ZCODEMP", Value::text("emp01"));
        vars().assign("ZURLCONSULTAHAB", Value::text("https://catalogo-vpfe-hab.example"));
    }

    const testsupport::PrivateServer& server() const { return server_; }

    void addInvoice(const std::string& number, int lines) const { server_.exec("emp01", invoiceSql(number, lines)); }

    // One sales cycle in single-document mode for the number; the XML is made anew each time.
    Run cycle(const std::string& number) const {
        vars().assign("YNROFAVE", Value(number));
        std::error_code ec;
        fs::remove(dir_.path() / "FacturaElectronica" / "SentFE" / (rt::replaceAll(number, "FE", "") + ".xml"), ec);
        fs::remove(dir_.path() / "Errores" / "eTarsodex.txt", ec);  // the log grows with every run
        const long long before = serverStatements(server_);
        const double clientBefore = processCpu(), serverBefore = serverCpu(server_.info());
        const auto start = Clock::now();
        cycle::MRTIMER();
        const double took = seconds(Clock::now() - start);
        const double clientAfter = processCpu(), serverAfter = serverCpu(server_.info());
        const long long after = serverStatements(server_);
        return {took, after - before - 1,  // the count's own statement
                clientAfter - clientBefore, serverAfter - serverBefore};
    }

    ~Bench() { fs::current_path(cwd_); }

private:
    const fs::path cwd_ = fs::current_path();
    testsupport::PrivateServer server_{{"emp01"}};
    testsupport::TempDir dir_;
    testsupport::ProgramFolder programFolder_;
    rt::VarScope scope_;
};

}  // namespace

int main(int argc, char** argv) {
    const int big = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    prepareServerTemplate();
    testsupport::useTestOdbcRegistration();
    {
        Bench bench;
        const double rtt = roundTrip(bench.server().info());
        std::printf("round trip of SELECT 1: %.4f ms\n", rtt * 1e3);
        // The program's sessions bound every read and write, which makes the driver wait for
        // each answer in poll() on a non-blocking socket: the same round trip on such a session.
        const double bounded = roundTrip(bench.server().info(), ";READ_TIMEOUT=65;WRITE_TIMEOUT=65;CHARSET=utf8mb4;");
        std::printf("round trip of SELECT 1 with the program's read and write time-outs: %.4f ms\n", bounded * 1e3);
        std::printf("%6s %12s %11s %12s %7s %15s %15s\n", "lines", "phase ms", "statements", "floor ms", "ratio",
                    "client cpu ms", "server cpu ms");
        struct Size {
            int lines, repetitions;
        };
        std::vector<Size> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back({std::atoi(argv[i]), big});
        if (sizes.empty()) sizes = {{1, 41}, {100, 15}, {1000, big}};
        for (const Size size : sizes) {
            const std::string number = "FE" + std::to_string(900000 + size.lines);
            bench.addInvoice(number, size.lines);
            bench.cycle(number);  // warm-up
            std::vector<double> with, without;
            long long statements = 0;
            double clientCpu = 0, serverCpu = 0;  // the means over the repetitions
            for (int i = 0; i < size.repetitions; ++i) {
                const Run a = bench.cycle(number), b = bench.cycle("FE0");
                with.push_back(a.seconds);
                without.push_back(b.seconds);
                statements = a.statements - b.statements;
                clientCpu += (a.clientCpu - b.clientCpu) / size.repetitions;
                serverCpu += (a.serverCpu - b.serverCpu) / size.repetitions;
            }
            const double phase = quartile(with) - quartile(without);
            const double floor = static_cast<double>(statements) * rtt;
            std::printf("%6d %12.2f %11lld %12.2f %7.2f %15.2f %15.2f\n", size.lines, phase * 1e3, statements,
                        floor * 1e3, phase / floor, clientCpu * 1e3, serverCpu * 1e3);
        }
    }
    return 0;
}
