#include "platform/ado/odbc.h"

#include "platform/ado/error.h"
#include "runtime/text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace ado::odbc {

void Secrets::add(std::string text) {
    if (text.empty()) return;
    texts_.push_back(std::move(text));
    // Longer texts first, so that a password inside the connection string goes with it.
    std::sort(texts_.begin(), texts_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

// Without regard to case: a driver may echo a name in lower case.
std::string Secrets::blot(std::string text) const {
    for (const auto& secret : texts_) {
        const std::string needle = rt::upper(secret);
        std::string haystack = rt::upper(text);
        for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 3)) {
            text.replace(at, needle.size(), "***");
            haystack.replace(at, needle.size(), "***");
        }
    }
    return text;
}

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

std::u16string wide(std::string_view w1252) { return rt::toUtf16(w1252); }

std::vector<SQLWCHAR> sqlText(std::string_view w1252) {
    std::u16string w = wide(w1252);
    std::vector<SQLWCHAR> text(w.begin(), w.end());
    text.push_back(0);
    return text;
}

std::string narrow(const SQLWCHAR* text, std::size_t length) {
    std::u16string s;
    s.reserve(length);
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char16_t>(text[i]);
    return rt::fromUtf16(s);
}

SQLRETURN call(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what, const Secrets& secrets) {
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
    std::string state = "HY000";
    long native = 0;
    std::string text;
    if (rc == SQL_INVALID_HANDLE) {
        text = "invalid handle";
    } else {
        for (SQLSMALLINT record = 1;; ++record) {
            SQLWCHAR st[6] = {};
            SQLINTEGER nativeCode = 0;
            SQLWCHAR message[1024];
            SQLSMALLINT length = 0;
            SQLRETURN r = SQLGetDiagRecW(handleType, handle, record, st, &nativeCode, message,
                                         static_cast<SQLSMALLINT>(std::size(message)), &length);
            if (!SQL_SUCCEEDED(r)) break;
            if (record == 1) {
                state = narrow(st, 5);
                native = nativeCode;
            }
            if (!text.empty()) text += "; ";
            text += narrow(message, std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), std::size(message) - 1));
        }
        if (text.empty()) text = rc == SQL_NEED_DATA ? "the statement asks for data" : "no diagnostic";
    }
    throw Error(what, secrets.blot(state), native, secrets.blot(text));
}

SQLHDBC connect(const std::string& connectionString, int loginTimeoutSeconds, const Secrets& secrets) {
    SQLHENV env = environment();
    SQLHDBC dbc = SQL_NULL_HDBC;
    call(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle", secrets);
    try {
        auto seconds = static_cast<SQLULEN>(std::max(loginTimeoutSeconds, 0));
        call(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0), SQL_HANDLE_DBC,
             dbc, "SQLSetConnectAttr", secrets);
        std::vector<SQLWCHAR> text = sqlText(connectionString);
        call(SQLDriverConnectW(dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size() - 1), nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT),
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

// ----- the command time-out

namespace {

// Asks the server to end the query of a session, over a connection of its own. Failures are
// left to the caller's time-out error.
void killQuery(const std::string& connectionString, long long serverThread) {
    Secrets none;
    try {
        SQLHDBC dbc = connect(connectionString, 10, none);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        try {
            call(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle", none);
            std::vector<SQLWCHAR> kill = sqlText("KILL QUERY " + std::to_string(serverThread));
            call(SQLExecDirectW(stmt, kill.data(), static_cast<SQLINTEGER>(kill.size() - 1)), SQL_HANDLE_STMT, stmt,
                 "SQLExecDirect", none);
        } catch (const Error&) {}
        if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        disconnect(dbc);
    } catch (const std::exception&) {}
}

}  // namespace

class Watchdog {
public:
    Watchdog(std::string connectionString, long long serverThread, int seconds)
        : thread_([this, cs = std::move(connectionString), serverThread, seconds] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; })) return;
              fired_ = true;
              lock.unlock();
              killQuery(cs, serverThread);
          }) {}
    ~Watchdog() { stop(); }

    // Stops the watch; true when the time ran out.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;  // last: starts once the members above exist
};

// ----- statements and their parameters

Statement::Statement(const ConnectionState& connection) : connection_(connection) {
    call(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc, &stmt_), SQL_HANDLE_DBC, connection_.dbc, "SQLAllocHandle",
         connection_.secrets);
}

Statement::~Statement() {
    watchdog_.reset();
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::timedOut() const {
    throw Error("SQLExecDirect", "HYT00", 0,
                "the statement ran longer than " + std::to_string(connection_.commandTimeout) + " seconds");
}

SQLRETURN Statement::check(SQLRETURN rc, const char* what) const {
    try {
        return call(rc, SQL_HANDLE_STMT, stmt_, what, connection_.secrets);
    } catch (const Error&) {
        if (watchdog_ && watchdog_->stop()) timedOut();
        throw;
    }
}

void Statement::finish() {
    if (watchdog_ && watchdog_->stop()) timedOut();
    watchdog_.reset();
}

Statement::Param Statement::makeParam(const rt::Value& v) {
    Param p;
    switch (v.kind()) {
    case rt::Kind::Empty:
        p.buffer.resize(1);
        p.indicator = SQL_NULL_DATA;
        break;
    case rt::Kind::Text: {
        std::u16string w = wide(v.asText());
        p.cType = SQL_C_WCHAR;
        p.sqlType = w.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        p.size = std::max<SQLULEN>(1, w.size());
        p.buffer.resize((w.size() + 1) * sizeof(SQLWCHAR));
        for (std::size_t i = 0; i < w.size(); ++i) {
            SQLWCHAR c = w[i];
            std::memcpy(p.buffer.data() + i * sizeof(SQLWCHAR), &c, sizeof c);
        }
        p.indicator = static_cast<SQLLEN>(w.size() * sizeof(SQLWCHAR));
        break;
    }
    case rt::Kind::Number: {
        double d = v.asNumber();
        if (!std::isfinite(d)) throw rt::RuntimeError("a statement parameter is not a finite number");
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            // Whole numbers go as integers, so that keys and counts compare exactly.
            std::int64_t i = static_cast<std::int64_t>(d);
            p.cType = SQL_C_SBIGINT;
            p.sqlType = SQL_BIGINT;
            p.size = 19;
            p.buffer.resize(sizeof i);
            std::memcpy(p.buffer.data(), &i, sizeof i);
        } else {
            p.cType = SQL_C_DOUBLE;
            p.sqlType = SQL_DOUBLE;
            p.size = 15;
            p.buffer.resize(sizeof d);
            std::memcpy(p.buffer.data(), &d, sizeof d);
        }
        p.indicator = static_cast<SQLLEN>(p.buffer.size());
        break;
    }
    case rt::Kind::Date: {
        rt::Date date = v.asDate();
        p.cType = SQL_C_TYPE_DATE;
        p.sqlType = SQL_TYPE_DATE;
        p.size = 10;
        SQL_DATE_STRUCT ds{};
        if (date.isEmpty()) {
            p.indicator = SQL_NULL_DATA;
        } else {
            ds.year = static_cast<SQLSMALLINT>(date.year());
            ds.month = static_cast<SQLUSMALLINT>(date.month());
            ds.day = static_cast<SQLUSMALLINT>(date.day());
            p.indicator = sizeof ds;
        }
        p.buffer.resize(sizeof ds);
        std::memcpy(p.buffer.data(), &ds, sizeof ds);
        break;
    }
    case rt::Kind::Logical:
        p.cType = SQL_C_BIT;
        p.sqlType = SQL_BIT;
        p.size = 1;
        p.buffer.assign(1, v.asLogical() ? 1 : 0);
        p.indicator = 1;
        break;
    default: throw rt::RuntimeError(std::string("a ") + rt::kindName(v.kind()) + " cannot be a statement parameter");
    }
    return p;
}

bool Statement::execute(std::string_view sqlW1252, const std::vector<rt::Value>& params) {
    params_.clear();
    params_.reserve(params.size());
    for (const auto& v : params) params_.push_back(makeParam(v));
    for (std::size_t i = 0; i < params_.size(); ++i) {
        Param& p = params_[i];
        check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                               p.digits, p.buffer.data(), static_cast<SQLLEN>(p.buffer.size()), &p.indicator),
              "SQLBindParameter");
    }
    std::vector<SQLWCHAR> text = sqlText(sqlW1252);
    if (connection_.serverThread != 0 && connection_.commandTimeout > 0)
        watchdog_ = std::make_unique<Watchdog>(connection_.connectionString, connection_.serverThread,
                                               connection_.commandTimeout);
    SQLRETURN rc = check(SQLExecDirectW(stmt_, text.data(), static_cast<SQLINTEGER>(text.size() - 1)), "SQLExecDirect");
    return rc != SQL_NO_DATA;
}

long long Statement::rowCount() const {
    SQLLEN n = 0;
    check(SQLRowCount(stmt_, &n), "SQLRowCount");
    return n;
}

// ----- result columns

namespace {

std::string textAttribute(const Statement& st, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR buffer[512];
    SQLSMALLINT bytes = 0;
    st.check(SQLColAttributeW(st.handle(), column, field, buffer, sizeof buffer, &bytes, nullptr), "SQLColAttribute");
    std::size_t length =
        std::min<std::size_t>(std::max<SQLSMALLINT>(bytes, 0) / sizeof(SQLWCHAR), std::size(buffer) - 1);
    return narrow(buffer, length);
}

// ADO's Precision of the numeric types: the digits of the type, or of the DECIMAL column.
int adoPrecision(int type, SQLULEN size) {
    switch (type) {
    case adTinyInt:
    case adUnsignedTinyInt: return 3;
    case adSmallInt:
    case adUnsignedSmallInt: return 5;
    case adInteger:
    case adUnsignedInt: return 10;
    case adBigInt: return 19;
    case adUnsignedBigInt: return 20;
    case adSingle: return 7;
    case adDouble: return 15;
    case adNumeric: return static_cast<int>(size);
    default: return 0;
    }
}

}  // namespace

std::vector<Column> describeColumns(const Statement& st, bool bigintAsInt) {
    SQLSMALLINT count = 0;
    st.check(SQLNumResultCols(st.handle(), &count), "SQLNumResultCols");
    std::vector<Column> columns;
    columns.reserve(count);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        Column c;
        SQLWCHAR name[1024];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        st.check(SQLDescribeColW(st.handle(), i, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type,
                                 &size, &digits, &nullable),
                 "SQLDescribeCol");
        SQLLEN isUnsigned = SQL_FALSE;
        st.check(SQLColAttributeW(st.handle(), i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned),
                 "SQLColAttribute");
        c.name = narrow(name, std::min<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0), std::size(name) - 1));
        c.sqlType = type;
        c.isUnsigned = isUnsigned == SQL_TRUE;
        c.type = adoTypeOf(type, c.isUnsigned, bigintAsInt);
        c.precision = adoPrecision(c.type, size);
        c.numericScale = c.type == adNumeric ? digits : 0;
        c.definedSize = static_cast<long long>(size);
        c.catalog = textAttribute(st, i, SQL_DESC_CATALOG_NAME);
        c.baseTable = textAttribute(st, i, SQL_DESC_BASE_TABLE_NAME);
        c.baseColumn = textAttribute(st, i, SQL_DESC_BASE_COLUMN_NAME);
        columns.push_back(std::move(c));
    }
    return columns;
}

namespace {

template <class T>
bool readFixed(const Statement& st, SQLUSMALLINT i, SQLSMALLINT cType, T& out) {
    SQLLEN indicator = 0;
    st.check(SQLGetData(st.handle(), i, cType, &out, sizeof out, &indicator), "SQLGetData");
    return indicator != SQL_NULL_DATA;
}

// Long data comes in pieces: SQL_SUCCESS_WITH_INFO (01004) while more is left.
template <class Unit>
bool readPieces(const Statement& st, SQLUSMALLINT i, SQLSMALLINT cType, std::vector<Unit>& out) {
    Unit buffer[4096];
    const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = st.check(SQLGetData(st.handle(), i, cType, buffer, sizeof buffer, &indicator), "SQLGetData");
        if (rc == SQL_NO_DATA) break;
        if (indicator == SQL_NULL_DATA) return false;
        std::size_t room = std::size(buffer) - terminator;
        std::size_t got = indicator == SQL_NO_TOTAL ? room : std::min<std::size_t>(indicator / sizeof(Unit), room);
        out.insert(out.end(), buffer, buffer + got);
        if (rc == SQL_SUCCESS) break;
    }
    return true;
}

}  // namespace

rt::Value readCell(const Statement& st, SQLUSMALLINT i, const Column& c) {
    switch (c.sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        char text[128] = {};
        SQLLEN indicator = 0;
        st.check(SQLGetData(st.handle(), i, SQL_C_CHAR, text, sizeof text, &indicator), "SQLGetData");
        if (indicator == SQL_NULL_DATA) return {};
        double d = 0;
        const char* end = text + std::strlen(text);
        const char* begin = text;
        while (begin < end && *begin == ' ') ++begin;
        if (begin < end && *begin == '+') ++begin;
        std::from_chars(begin, end, d);
        return rt::Value(d);
    }
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        if (c.isUnsigned && c.sqlType == SQL_BIGINT) {
            SQLUBIGINT u = 0;
            if (!readFixed(st, i, SQL_C_UBIGINT, u)) return {};
            return rt::Value(static_cast<double>(u));
        }
        SQLBIGINT n = 0;
        if (!readFixed(st, i, SQL_C_SBIGINT, n)) return {};
        return rt::Value(static_cast<double>(n));
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double d = 0;
        if (!readFixed(st, i, SQL_C_DOUBLE, d)) return {};
        return rt::Value(d);
    }
    case SQL_BIT: {
        unsigned char b = 0;
        if (!readFixed(st, i, SQL_C_BIT, b)) return {};
        return rt::Value(b != 0);
    }
    case SQL_TYPE_DATE: {
        SQL_DATE_STRUCT d{};
        if (!readFixed(st, i, SQL_C_TYPE_DATE, d)) return {};
        return rt::Value(rt::Date::fromYmd(d.year, d.month, d.day));
    }
    case SQL_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!readFixed(st, i, SQL_C_TYPE_TIMESTAMP, t)) return {};
        return rt::Value(rt::Date::fromYmd(t.year, t.month, t.day));
    }
    case SQL_TYPE_TIME: {
        SQL_TIME_STRUCT t{};
        if (!readFixed(st, i, SQL_C_TYPE_TIME, t)) return {};
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(t.hour) % 100,
                      static_cast<unsigned>(t.minute) % 100, static_cast<unsigned>(t.second) % 100);
        return rt::Value(std::string(text));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        std::vector<char> bytes;
        if (!readPieces(st, i, SQL_C_BINARY, bytes)) return {};
        return rt::Value(std::string(bytes.begin(), bytes.end()));
    }
    default: {
        std::vector<SQLWCHAR> w;
        if (!readPieces(st, i, SQL_C_WCHAR, w)) return {};
        return rt::Value(narrow(w.data(), w.size()));
    }
    }
}

}  // namespace ado::odbc
