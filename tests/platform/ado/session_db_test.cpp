// The connection's waits and its session against servers that misbehave as the operator's do: one
// that takes connections and never answers, one stopped in the middle of a statement, one that
// drops an idle session and one that restarts. Every wait ends within its time-out and a few
// seconds, and the statement after a lost session finds a new one.

#include "platform/ado/ado.h"

#include "support/boardweb.h"
#include "support/dbserver.h"
#include "support/sessions.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using rt::Value;
using testsupport::sessionCountSql;
using testsupport::sessionOf;
using testsupport::waitUntil;

// A short time-out, so that the tests need not wait a minute.
constexpr int kTimeout = 2;
// What a bounded wait may take beyond it: the driver's margin and a loaded machine.
constexpr auto kBound = std::chrono::seconds(kTimeout + 5 + 5);

std::shared_ptr<ado::Connection> connection(const std::string& connectionString) {
    auto conn = std::make_shared<ado::Connection>();
    conn->setConnectionTimeout(kTimeout);
    conn->setCommandTimeout(kTimeout);
    conn->setConnectionString(connectionString);
    return conn;
}

// How long the step took.
template <class Step>
Clock::duration timed(Step step) {
    const auto start = Clock::now();
    step();
    return Clock::now() - start;
}

}  // namespace

TEST(ConnectionWaits, AServerThatNeverAnswersFailsTheOpenWithinTheConnectionTimeout) {
    testsupport::useTestOdbcRegistration();
    auto silent = std::make_unique<testsupport::SilentServer>();
    auto conn = connection("DRIVER={MySQL ODBC 5.1 Driver};  SERVER=127.0.0.1; Port=" + std::to_string(silent->port()) +
                           "; DATABASE=emp01; UID=root; PWD=secret; OPTION=16387");
    // The server goes away after a while, so that a wait without an end ends all the same.
    std::promise<void> done;
    std::thread closer([&, opened = done.get_future()] {
        opened.wait_for(40s);
        silent.reset();
    });
    const auto took = timed([&] { EXPECT_THROW(conn->open(), ado::Error); });
    done.set_value();
    closer.join();
    EXPECT_LT(took, kBound) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_FALSE(conn->isOpen());
}

// The server stops while a statement waits for its answer: the statement fails within the
// command time-out and the margin (the watchdog's own request to end it cannot get through
// either); once the server goes on, the next statement runs on a new session.
TEST(ConnectionWaits, AServerStoppedInTheMiddleOfAStatement) {
    testsupport::PrivateServer server;
    auto conn = connection(server.info().connectionString("emp01"));
    conn->open();
    const long long before = sessionOf(conn);
    ASSERT_EQ(conn->execute("UPDATE numeros SET Numero = 1"), 1);

    // The server goes on by itself after a while, so that a wait without an end ends all the same.
    std::promise<void> resumed;
    std::thread stopper([&, done = resumed.get_future()] {
        waitUntil([&] {  // the statement under way
            return server.query("emp01",
                                "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                "WHERE INFO LIKE 'UPDATE numeros SET Numero = 2%'") != testsupport::Rows{{"0"}};
        });
        server.pause();
        done.wait_for(40s);
        server.resume();
    });
    const auto took =
        timed([&] { EXPECT_THROW(conn->execute("UPDATE numeros SET Numero = 2 + SLEEP(1)"), ado::Error); });
    EXPECT_LT(took, kBound) << std::chrono::duration<double>(took).count() << " s";
    // Also a statement sent to the stopped server, and with it a new session asked of it, give up.
    EXPECT_LT(timed([&] { EXPECT_THROW(conn->execute("UPDATE numeros SET Numero = 3"), ado::Error); }), kBound);
    resumed.set_value();
    stopper.join();

    EXPECT_TRUE(conn->isOpen()) << "a lost session leaves the connection open";
    EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = 4"), 1);
    EXPECT_NE(sessionOf(conn), before);
    EXPECT_EQ(server.query("emp01", "SELECT Numero FROM numeros"), (testsupport::Rows{{"4"}}));
}

// A session the server dropped (its idle time-out, a restart) costs the statement that finds it
// gone; the next one opens a new session with the same parameters, and recordsets read before
// stay readable.
TEST(ConnectionSessions, ALostSessionCostsOneStatement) {
    testsupport::PrivateServer server;
    auto conn = connection(server.info().connectionString("emp01"));
    conn->open();
    ado::Recordset kept;
    kept.setActiveConnection(conn);
    kept.setSource("SELECT Serie FROM numeros");
    kept.open();

    struct Loss {
        const char* name;
        std::function<void()> lose;
    } losses[] = {
        {"idle time-out",
         [&] {
             const long long session = sessionOf(conn);
             conn->execute("SET SESSION wait_timeout = 1");
             ASSERT_TRUE(waitUntil(
                 [&] { return server.query("emp01", sessionCountSql({session})) == testsupport::Rows{{"0"}}; }));
         }},
        {"server restart", [&] { server.restart(); }},
    };
    int n = 10;
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        const long long before = sessionOf(conn);
        loss.lose();
        EXPECT_THROW(conn->execute("UPDATE numeros SET Numero = ?", {Value(++n)}), ado::Error);
        EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = ?", {Value(++n)}), 1);
        EXPECT_NE(sessionOf(conn), before);
        EXPECT_EQ(server.query("emp01", "SELECT Numero FROM numeros"), (testsupport::Rows{{std::to_string(n)}}));
        EXPECT_TRUE(kept.isOpen());
        EXPECT_EQ(kept.value("Serie"), Value::text("FE"));
    }
}
