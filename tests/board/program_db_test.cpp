// The production-board program end to end: its fast-clock build installed in a temporary
// folder and run there against a MariaDB server of its own (morvantae with EMP01 marked '*',
// first date 01/01/2024; the companies emp01 and emp02) and the board web application on
// loopback. What the in-process tests of the cycle cover is not repeated here.

#include "frame/numbers.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "support/boardweb.h"
#include "support/dbserver.h"
#include "support/installation.h"
#include "support/samples.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testsupport::BoardWebApp;
using testsupport::Installation;
using testsupport::normalised;
using testsupport::PrivateServer;
using testsupport::Product;
using Lines = std::vector<std::string>;

namespace {

using namespace std::chrono_literals;

const std::string kUser = os::userName();

Lines steps(std::initializer_list<int> numbers) {
    Lines lines;
    for (int n : numbers) {
        const std::string number = std::to_string(n);
        lines.push_back("=" + number + " <date> <time>");
    }
    return lines;
}

const Lines kFullRun = steps({1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 14, 15, 16, 17});

std::string today() { return frame::NTOCSQL(rt::today()); }
std::string daysAgo(int n) { return frame::NTOCSQL(rt::Date::fromDayNumber(rt::today().dayNumber() - n)); }

std::string figure(const std::string& text, std::size_t width) { return std::string(width - text.size(), '+') + text; }

std::string boardRow(const std::string& operation, const std::string& pending, const std::string& inProcess,
                     const std::string& done, const std::string& goal, const std::string& line) {
    return "operacion=" + operation + "&fecdes=" + today() + "&fechas=" + today() + "&pendientes=" + pending +
           "&procesando=" + inProcess + "&realizados=" + done + "&meta=" + goal + "&linea=" + line;
}

// A pending task of operation OP1 and article A1 (of group G1) dated that day.
std::string pendingTask(const std::string& day, const std::string& quantity = "1") {
    return "INSERT INTO TareasyTickets (CodOpe, CanOpe, StatusTA, NroFaVe, fecha, CodArt) VALUES ('OP1', " + quantity +
           ", 1, 'FE1', '" + day + "', 'A1');";
}

class Tarsoplan : public ::testing::Test {
protected:
    void SetUp() override {
        configure({});
        server.exec("emp01", "INSERT INTO Operaciones (IdOpe, TipOpe, CodOpe, Meta) VALUES (1, 2, 'OP1', 100)");
    }

    // Morvanta.ini with the server, the web application and a one-minute timer (0.6 s on the fast
    // clock), then the lines given; "ip.txt" naming emp01.
    void configure(const Lines& more, const std::string& address = "") {
        Lines lines{"ZAPIWEBURLTP=" + (address.empty() ? web.address() : address), "ZTIMETARSOPLAN=1"};
        lines.insert(lines.end(), more.begin(), more.end());
        inst.useServer(server.info(), "emp01", lines);
    }

    Lines log() const {
        Lines out;
        for (const std::string& line : inst.logLines()) out.push_back(normalised(line));
        return out;
    }
    // The log up to the end of the first run.
    Lines firstRun() const {
        Lines all = log();
        auto end = std::find(all.begin(), all.end(), kFullRun.back());
        return Lines(all.begin(), end == all.end() ? end : end + 1);
    }
    Lines bodies(const std::string& path) const {
        Lines out;
        for (const auto& r : web.requests())
            if (r.path == path) out.push_back(r.body);
        return out;
    }
    std::string scalar(const std::string& database, const std::string& sql) const {
        const testsupport::Rows rows = server.query(database, sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    // Starts the program and waits until its first run is over, or until it has ended by itself.
    std::unique_ptr<testsupport::ProgramRun> startAndWait(std::chrono::milliseconds timeout = 30s) {
        inst.remove("Errores\\eTablero.txt");
        auto run = inst.start();
        if (!run->waitForLogLine("^=17 ", timeout)) {
            EXPECT_TRUE(run->waitForExit()) << run->output();
        }
        return run;
    }

    PrivateServer server{{"emp01", "emp02"}};
    BoardWebApp web;
    Installation inst{"tarsoplan", Product::Tarsoplan};
};

// The start-up log, the first run before the timer (the changed employee, then the board of
// the operation and its group), and the timer's runs after it.
TEST_F(Tarsoplan, StartsRunsTheFirstCycleBeforeTheTimerAndThenOnEveryTick) {
    server.exec("emp01", pendingTask(today(), "5") +
                             "INSERT INTO Grupos (CodGru) VALUES ('G2'), ('G3');"
                             "UPDATE Personal SET StatusW = 1, apeper = 'Peña & Hijos = +1' WHERE codper = 'V1';");
    inst.writeFile("Errores\\eTablero.txt", "left from before\r\n");
    auto run = startAndWait();
    ASSERT_TRUE(run->running()) << run->output();

    Lines expected{"", "=EMP01<date> <time>"};  // the company of Empresas, its letter case kept
    expected.insert(expected.end(), kFullRun.begin(), kFullRun.end());
    EXPECT_EQ(firstRun(), expected);
    EXPECT_TRUE(inst.readFile("Errores\\eTablero.txt").starts_with("\r\n=EMP01"));

    const auto requests = web.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/apiweb/personal.php");
    EXPECT_NE(requests[0].pairs.find(R"(["apeper", "Peña & Hijos = +1"])"), std::string::npos) << requests[0].pairs;
    const std::string pending = figure("5.00", 13), none = figure("0", 10), goal = figure("100.00", 13);
    const Lines board{"truncate=SI", boardRow("OP1", pending, none, none, goal, "LINEA%3A+"),
                      boardRow("OP1", pending, none, none, goal, "LINEA%3A+G1")};
    for (std::size_t i = 0; i < board.size(); ++i) {
        EXPECT_EQ(requests[i + 1].path, "/apiweb/tablero1.php");
        EXPECT_EQ(requests[i + 1].body, board[i]);
    }
    EXPECT_EQ(scalar("emp01", "SELECT StatusW FROM Personal WHERE codper = 'V1'"), "0");

    // The timer runs the cycle again.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const Lines lines = log();
        return std::count(lines.begin(), lines.end(), kFullRun.back()) >= 2;
    }));
    EXPECT_TRUE(run->running());
}

// The company of the cycles: the row of Empresas marked '*' gives its code and first date;
// without it (or without the administration database) the connection file's code and today
// stay; ZBASEDEDATOS names the database after the log line; a failure reading Empresas ends the
// program quietly.
TEST_F(Tarsoplan, TheDefaultCompanyComesFromEmpresasOrElseFromTheConnectionFile) {
    server.exec("morvantae", "UPDATE Empresas SET FecIniE = '" + daysAgo(10) + "'");
    server.exec("emp01", pendingTask(daysAgo(5)));  // counted from the first date of Empresas only
    server.exec("emp02", "INSERT INTO Operaciones (IdOpe, TipOpe, CodOpe, Meta) VALUES (1, 2, 'OP1', 100);" +
                             pendingTask(today(), "2"));
    auto board = [](const std::string& pending) {
        const std::string none = figure("0", 10), goal = figure("100.00", 13);
        return Lines{"truncate=SI", boardRow("OP1", figure(pending, 13), none, none, goal, "LINEA%3A+"),
                     boardRow("OP1", figure(pending, 13), none, none, goal, "LINEA%3A+G1")};
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* logLine;  // the start-up line; nullptr when the program ends before it
        Lines board;          // the first run's board posts
    };
    const Case cases[] = {
        {"the marked row", [] {}, "=EMP01<date> <time>", board("1.00")},
        {"ZBASEDEDATOS", [&] { configure({"ZBASEDEDATOS=emp02"}); }, "=EMP01<date> <time>", board("2.00")},
        {"no row marked",
         [&] {
             configure({});
             server.exec("morvantae", "UPDATE Empresas SET Marca = ''");
         },
         "=emp01<date> <time>",
         {"truncate=SI"}},
        {"no administration database",
         [&] { server.exec("", "DROP DATABASE morvantae"); },
         "=emp01<date> <time>",
         {"truncate=SI"}},
        {"Empresas cannot be read",  // last: the database comes back without its table
         [&] { server.exec("", "CREATE DATABASE morvantae"); },
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const std::size_t before = web.requests().size();
        auto run = startAndWait();
        const Lines got = firstRun();
        if (!c.logLine) {
            EXPECT_FALSE(run->running());
            EXPECT_EQ(run->exitCode(), 1) << "a start-up that failed";
            EXPECT_NE(run->output().find("start-up failed: the administration database morvantae: its table Empresas "
                                         "cannot be read"),
                      std::string::npos)
                << run->output();
            EXPECT_EQ(got, Lines{""});
            EXPECT_EQ(web.requests().size(), before);
            continue;
        }
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], c.logLine);
        EXPECT_EQ(got.back(), kFullRun.back());
        Lines firstBoard;  // up to the clearing of the timer's next run
        const auto requests = web.requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            if (i > before && requests[i].body == "truncate=SI") break;
            firstBoard.push_back(requests[i].body);
        }
        EXPECT_EQ(firstBoard, c.board);
        run->stop();
    }
}

// The user and address guards end the program right after its start-up line, without a window.
TEST_F(Tarsoplan, TheUserAndAddressGuards) {
    const std::string address = "ZAPIWEBURLTP=" + web.address();
    struct Case {
        const char* name;
        Lines settings;
        bool runs;
    };
    const Case cases[] = {
        {"no user setting", {address}, true},
        {"the user", {address, "ZAPIWEBUSERTP=" + kUser}, true},
        {"the user and more", {address, "ZAPIWEBUSERTP=" + kUser + "-tablero"}, true},
        {"another user", {address, "ZAPIWEBUSERTP=x" + kUser}, false},
        {"no web address", {"ZAPIWEBUSERTP=" + kUser}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst.useServer(server.info(), "emp01", c.settings);
        auto run = startAndWait();
        EXPECT_EQ(run->running(), c.runs) << run->output();
        if (c.runs) {
            EXPECT_EQ(firstRun().back(), kFullRun.back());
        } else {
            EXPECT_EQ(run->exitCode(), 0);
            EXPECT_EQ(log(), (Lines{"", "=EMP01<date> <time>"}));
        }
        run->stop();
    }
}

// Another instance, of this build or of the other one, ends the program at once and leaves the
// running instance's log alone.
TEST_F(Tarsoplan, ASecondInstanceEndsAtOnce) {
    auto first = startAndWait();
    ASSERT_TRUE(first->running()) << first->output();
    inst.writeFile("Errores\\eTablero.txt", "the running instance's\r\n");

    Installation other{"Tarsoplan64.Exe", Product::Tarsoplan};
    other.shareLocksWith(inst);
    other.useServer(server.info(), "emp01", {"ZAPIWEBURLTP=" + web.address()});
    for (const Installation* second : {&inst, &other}) {
        auto run = second->start();
        EXPECT_TRUE(run->waitForExit(10s)) << run->output();
        EXPECT_EQ(run->exitCode(), 0);
    }
    EXPECT_EQ(inst.readFile("Errores\\eTablero.txt").substr(0, 24), "the running instance's\r\n");
    EXPECT_EQ(other.readFile("Errores\\eTablero.txt"), "");
    EXPECT_TRUE(first->running());
}

// A web application that is down, or one that takes the connection and never answers: the run
// still ends within the time-outs, the changed employee stays marked and the program goes on.
TEST_F(Tarsoplan, AWebApplicationThatIsDownOrSilentNeverHoldsTheRunForEver) {
    testsupport::SilentServer silent;
    struct Case {
        const char* name;
        std::string address;
        const char* changed;  // StatusW of the employee before the run
    };
    const Case cases[] = {
        {"down", "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()), "1"},
        {"silent", silent.address(), "0"},  // one post, the clearing: about 35 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.exec("emp01", std::string("UPDATE Personal SET StatusW = ") + c.changed + " WHERE codper = 'V1'");
        configure({}, c.address);
        auto run = startAndWait(150s);
        EXPECT_EQ(firstRun().back(), kFullRun.back());
        EXPECT_TRUE(run->running()) << run->output();
        EXPECT_EQ(scalar("emp01", "SELECT StatusW FROM Personal WHERE codper = 'V1'"), c.changed);
        run->stop();
    }
    EXPECT_TRUE(web.requests().empty());
}

}  // namespace
