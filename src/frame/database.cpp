#include "frame/database.h"

#include "frame/log.h"
#include "runtime/clock.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace frame {
namespace {

constexpr int kTimeoutSeconds = 60;

// A value that would end the attribute early or open a brace goes in braces, "}" doubled.
std::string attributeValue(std::string value) {
    // The value "a;b}" becomes "{a;b}}}": one brace opens, the inner brace is doubled and the last
    // one closes.
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string quoted(1, '{');
    quoted += rt::replaceAll(value, "}", "}}");
    quoted += '}';
    return quoted;
}

// Four places pad 80 to "  80", and the trim leaves "80". openConnection relies on a port that
// does not fit coming out as something other than digits.
std::string portField(double port) { return rt::trim(rt::str(port, 4, 0)); }

DatabaseOpen openConnection(bool log, std::string_view driver, double port, std::string_view server,
                            std::string_view database, std::string_view user, std::string_view password) {
    std::string text = connectionString(driver, port, server, database, user, password);
    auto conn = std::make_shared<ado::Connection>();
    conn->setConnectionTimeout(kTimeoutSeconds);
    conn->setConnectionString(std::move(text));
    conn->setCommandTimeout(kTimeoutSeconds);
    try {
        if (portField(port).find_first_not_of("0123456789") != std::string::npos)
            throw rt::RuntimeError("the port " + rt::trim(rt::str(port, 10, 0)) +
                                   " does not fit the four places of the connection string");
        conn->open();
        return {conn, {}};
    } catch (const std::exception& e) {
        if (log) logFailure(kCycleLog, " Error " + rt::timeText(), e.what());
        return {conn, rt::fail(e.what())};
    }
}

std::shared_ptr<ado::Recordset> openTable(bool log, const std::shared_ptr<ado::Connection>& conn, std::string_view sql,
                                          const std::vector<rt::Value>& params, int cursorType, int lockType,
                                          int cursorLocation) {
    if (!conn) throw rt::RuntimeError("expected Connection, got no connection");
    auto rs = std::make_shared<ado::Recordset>();
    rs->setActiveConnection(conn);
    rs->setSource(std::string(sql));
    rs->setParameters(params);
    rs->setCursorType(cursorType);
    rs->setLockType(lockType);
    rs->setCursorLocation(cursorLocation);
    try {
        rs->open();
    } catch (const std::exception& e) {
        if (log) logFailure(kCycleLog, " Error ADO " + rt::timeText(), e.what());
    }
    return rs;
}

rt::Value openDatabaseRoutine(bool log, rt::Args& a) {
    DatabaseOpen r =
        openConnection(log, a[0].asText(), a[1].asNumber(), a[2].asText(), a[3].asText(), a[4].asText(), a[5].asText());
    return rt::Value::list({rt::Value(r.opened.ok()), rt::Value(rt::ObjectPtr(r.conn))});
}

// The argument order differs from openTable: expressions give the bound values last, at index 5,
// while openTable takes them right after the SQL text. An empty argument there means no bound
// values.
rt::Value openTableRoutine(bool log, rt::Args& a) {
    auto conn = a[0].asObjectOf<ado::Connection>();
    auto property = [&](std::size_t i, int fallback) {
        return a[i].isEmpty() ? fallback : static_cast<int>(a[i].asNumber());
    };
    std::vector<rt::Value> params;
    if (!a[5].isEmpty()) params = *a[5].asList();
    return rt::Value(rt::ObjectPtr(openTable(log, conn, a[1].asText(), params, property(2, ado::adOpenDynamic),
                                             property(3, ado::adLockOptimistic), property(4, ado::adUseClient))));
}

}  // namespace

std::string connectionString(std::string_view driver, double port, std::string_view server, std::string_view database,
                             std::string_view user, std::string_view password) {
    // The driver is braced whatever it holds, so just "}" needs doubling in it. The other values
    // are trimmed before attributeValue sees them, because blanks already inside braces would be
    // out of the trim's reach.
    return "DRIVER={" + rt::replaceAll(driver, "}", "}}") + "};  SERVER=" + attributeValue(rt::trim(server)) +
           "; Port=" + portField(port) + "; DATABASE=" + attributeValue(rt::trim(database)) +
           "; UID=" + attributeValue(rt::trim(user)) + "; PWD=" + attributeValue(rt::trim(password)) + "; OPTION=16387";
}

DatabaseOpen ABREBDADO(std::string_view driver, double port, std::string_view server, std::string_view database,
                       std::string_view user, std::string_view password) {
    return openConnection(true, driver, port, server, database, user, password);
}

DatabaseOpen ABREBDMYSQL(std::string_view driver, double port, std::string_view server, std::string_view database,
                         std::string_view user, std::string_view password) {
    return openConnection(false, driver, port, server, database, user, password);
}

DatabaseOpen openDatabase(std::string_view database, Logging logging, ServerLogin login) {
    // The login holds names of variables, not their contents, so host and password are looked up
    // at the moment of the call. A setting changed between two calls therefore takes effect at the
    // next open.
    return openConnection(logging == Logging::Logged, rt::vars().text("ZORIGENBD"), rt::vars().number("ZPORTBD"),
                          rt::vars().text(login.host), database, rt::vars().text("ZUSUARIOBD"),
                          rt::vars().text(login.password));
}

std::shared_ptr<ado::Recordset> ABRETABLAADO(const std::shared_ptr<ado::Connection>& conn, std::string_view sql,
                                             const std::vector<rt::Value>& params, int cursorType, int lockType,
                                             int cursorLocation) {
    return openTable(true, conn, sql, params, cursorType, lockType, cursorLocation);
}

std::shared_ptr<ado::Recordset> ABRETABLAMYSQL(const std::shared_ptr<ado::Connection>& conn, std::string_view sql,
                                               const std::vector<rt::Value>& params, int cursorType, int lockType,
                                               int cursorLocation) {
    return openTable(false, conn, sql, params, cursorType, lockType, cursorLocation);
}

void openTemplateRecordset(const std::shared_ptr<ado::Connection>& conn, Logging logging) {
    // ORCS is replaced even when the open fails, since openTable returns the recordset either way.
    // A null connection raises before the assignment and leaves ORCS as it was.
    auto rs = openTable(logging == Logging::Logged, conn, "Select * From numeros", {}, ado::adOpenDynamic,
                        ado::adLockOptimistic, ado::adUseClient);
    rt::vars().assign("ORCS", rt::Value(rt::ObjectPtr(std::move(rs))));
}

void closeTemplateAndConnection(std::string_view connectionVariable) noexcept {
    try {
        // The recordset is closed before the connection it works on. Each has its own try so that
        // a failure with the first does not keep the second open, and because an exception leaving
        // a noexcept function would end the program.
        if (auto rs = rt::vars().object<ado::Recordset>("ORCS")) rs->close();
    } catch (const std::exception&) {}
    try {
        if (auto conn = rt::vars().object<ado::Connection>(connectionVariable)) conn->close();
    } catch (const std::exception&) {}
}

void registerDatabaseRoutines(bool loggingTwins) {
    auto& r = rt::registry();
    // The flag is captured by value because the registered function is called after this one has
    // returned.
    r.add("ABREBDADO", [loggingTwins](rt::Args& a) { return openDatabaseRoutine(loggingTwins, a); });
    r.add("ABREBDMYSQL", [](rt::Args& a) { return openDatabaseRoutine(false, a); });
    r.add("ABRETABLAADO", [loggingTwins](rt::Args& a) { return openTableRoutine(loggingTwins, a); });
    r.add("ABRETABLAMYSQL", [](rt::Args& a) { return openTableRoutine(false, a); });
}

}  // namespace frame
