// The session of a connection: the ODBC environment, connecting with the driver's time-outs,
// and opening the session again after it was lost.

#include "platform/ado/odbc.h"

#include "platform/ado/error.h"
#include "runtime/text.h"

#include <algorithm>

namespace ado::odbc {

SQLHENV environment() {
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw Error("SQLAllocHandle", "HY001", 0, "cannot make the ODBC environment");
        call(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV, h,
             "SQLSetEnvAttr", Secrets());
        return h;
    }();
    return env;
}

namespace {

// The connection string with the driver's own time-outs added: connect (which bounds the
// server's greeting too), and each read and write of the link.
std::string withTimeouts(const std::string& connectionString, int connectSeconds, int readWriteSeconds) {
    std::string text = connectionString;
    if (!text.empty() && text.back() != ';') text += ';';
    if (connectSeconds > 0) text += "CONN_TIMEOUT=" + std::to_string(connectSeconds) + ';';
    if (readWriteSeconds > 0) {
        text += "READ_TIMEOUT=" + std::to_string(readWriteSeconds) + ';';
        text += "WRITE_TIMEOUT=" + std::to_string(readWriteSeconds) + ';';
    }
    return text;
}

}  // namespace

SQLHDBC connect(const std::string& text, int loginTimeoutSeconds, const Secrets& secrets) {
    SQLHENV env = environment();
    SQLHDBC dbc = SQL_NULL_HDBC;
    call(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle", secrets);
    try {
        auto seconds = static_cast<SQLULEN>(std::max(loginTimeoutSeconds, 0));
        call(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0), SQL_HANDLE_DBC,
             dbc, "SQLSetConnectAttr", secrets);
        std::string utf8 = rt::toUtf8(text);
        call(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(utf8.data()),
                              static_cast<SQLSMALLINT>(utf8.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
             SQL_HANDLE_DBC, dbc, "SQLDriverConnect", secrets);
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw;
    }
    return dbc;
}

void disconnect(SQLHDBC dbc) {
    try {
        call(SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc, "SQLDisconnect", Secrets());
    } catch (const Error&) {
        // The link may be gone already; the handle is freed all the same.
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

long long scalar(SQLHDBC dbc, const std::string& sql, const Secrets& secrets) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    call(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle", secrets);
    long long value = 0;
    try {
        std::string text = rt::toUtf8(sql);
        call(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
             SQL_HANDLE_STMT, stmt, "SQLExecDirect", secrets);
        if (call(SQLFetch(stmt), SQL_HANDLE_STMT, stmt, "SQLFetch", secrets) != SQL_NO_DATA) {
            SQLBIGINT n = 0;
            SQLLEN indicator = 0;
            call(SQLGetData(stmt, 1, SQL_C_SBIGINT, &n, sizeof n, &indicator), SQL_HANDLE_STMT, stmt, "SQLGetData",
                 secrets);
            if (indicator != SQL_NULL_DATA) value = n;
        }
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return value;
}

namespace {

void freePrepared(ConnectionState& s) {
    for (auto& [text, p] : s.prepared)
        if (p->stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, p->stmt);
    s.prepared.clear();
}

}  // namespace

ConnectionState::~ConnectionState() { endSession(*this); }

void startSession(ConnectionState& s) {
    const int readWrite = s.commandTimeout > 0 ? s.commandTimeout + kWaitMarginSeconds : 0;
    // Texts go to and come from the driver as UTF-8 (SQL_C_CHAR), which the driver then passes
    // through as they are: the session's character set says so whatever the driver's default.
    const std::string text = withTimeouts(s.connectionString, s.connectionTimeout, readWrite) + "CHARSET=utf8mb4;";
    s.secrets.add(text);
    s.killString =
        std::make_shared<const std::string>(withTimeouts(s.connectionString, kWaitMarginSeconds, kWaitMarginSeconds));
    s.secrets.add(*s.killString);
    s.dbc = connect(text, s.connectionTimeout, s.secrets);
    s.lost = false;
    try {
        s.serverThread = scalar(s.dbc, "SELECT CONNECTION_ID()", s.secrets);
    } catch (const Error&) {
        s.serverThread = 0;  // a server that cannot tell its session: statements run without the time-out
    }
}

void endSession(ConnectionState& s) {
    freePrepared(s);
    if (s.dbc != SQL_NULL_HDBC) disconnect(s.dbc);
    s.dbc = SQL_NULL_HDBC;
    s.serverThread = 0;
}

void resumeSession(ConnectionState& s) {
    if (!s.lost) return;
    endSession(s);
    startSession(s);
}

}  // namespace ado::odbc
