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
#include <limits>
#include <map>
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

// A connection handle connected by the text, never prompting. A failure raises ado::Error and
// leaves no handle behind.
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

// Disconnects (ignoring a link that is gone already) and frees the handle.
void disconnect(SQLHDBC dbc) {
    try {
        call(SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc, "SQLDisconnect", Secrets());
    } catch (const Error&) {
        // The link may be gone already; the handle is freed all the same.
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Runs one text on a connection handle; the first column of its first row as a number (0 for
// none). Failures raise ado::Error.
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

bool sessionGone(const Error& e) {
    // 2006 gone away, 2013 and 2055 lost during a query, 1927 killed, 4031 disconnected for inactivity.
    switch (e.nativeCode()) {
    case 2006:
    case 2013:
    case 2055:
    case 1927:
    case 4031: return true;
    default: return e.sqlState().starts_with("08");
    }
}

// ----- the command time-out

namespace {

// Asks the server to end the query of a session, over a connection of its own whose every wait
// is short. Failures are left to the statement's own error.
void killQuery(const std::string& killString, long long serverThread) {
    Secrets none;
    try {
        SQLHDBC dbc = connect(killString, kWaitMarginSeconds, none);
        try {
            scalar(dbc, "KILL QUERY " + std::to_string(serverThread), none);
        } catch (const Error&) {}
        disconnect(dbc);
    } catch (const std::exception&) {}
}

// The one watchdog of the process: a thread that sleeps until the earliest armed deadline and
// asks the server to end that statement's query. Arming and disarming cost no thread.
class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog watchdog;
        return watchdog;
    }

    std::uint64_t arm(std::chrono::seconds after, std::shared_ptr<const std::string> killString,
                      long long serverThread) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
        const std::uint64_t ticket = ++lastTicket_;
        const auto deadline = std::chrono::steady_clock::now() + after;
        watches_.emplace(ticket, Watch{deadline, std::move(killString), serverThread});
        // The thread looks again when it wakes; it needs waking only to look earlier.
        if (deadline < sleepUntil_) wake_.notify_all();
        return ticket;
    }

    // Ends a watch; true when its time ran out.
    bool disarm(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        auto found = watches_.find(ticket);
        if (found == watches_.end()) return false;
        const bool fired = found->second.fired;
        watches_.erase(found);
        return fired;
    }

    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Watch {
        std::chrono::steady_clock::time_point deadline;
        std::shared_ptr<const std::string> killString;
        long long serverThread = 0;
        bool fired = false;
    };

    Watchdog() = default;

    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            auto due = watches_.end();
            for (auto it = watches_.begin(); it != watches_.end(); ++it)
                if (!it->second.fired && (due == watches_.end() || it->second.deadline < due->second.deadline))
                    due = it;
            if (due == watches_.end()) {
                sleepUntil_ = std::chrono::steady_clock::time_point::max();
                wake_.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < due->second.deadline) {
                sleepUntil_ = due->second.deadline;
                wake_.wait_until(lock, sleepUntil_);
                continue;
            }
            due->second.fired = true;
            const auto killString = due->second.killString;
            const long long serverThread = due->second.serverThread;
            lock.unlock();
            killQuery(*killString, serverThread);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint64_t, Watch> watches_;
    std::uint64_t lastTicket_ = 0;
    std::chrono::steady_clock::time_point sleepUntil_ = std::chrono::steady_clock::time_point::min();
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

// ----- statements and their parameters

constexpr std::size_t kMaxPrepared = 256;  // texts a session keeps prepared
constexpr long kResultChanged = 2057;      // the driver's "new metadata" of a prepared statement

Statement::Statement(ConnectionState& connection) : connection_(connection) {
    resumeSession(connection_);
    call(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc, &stmt_), SQL_HANDLE_DBC, connection_.dbc, "SQLAllocHandle",
         connection_.secrets);
}

Statement::Statement(ConnectionState& connection, std::string_view sqlW1252) : connection_(connection) {
    resumeSession(connection_);
    auto& cache = connection_.prepared;
    auto found = cache.find(sqlW1252);
    if (found != cache.end() && !found->second->busy) {
        prepared_ = found->second.get();
    } else {
        if (cache.size() >= kMaxPrepared) {
            for (auto it = cache.begin(); it != cache.end();) {
                if (it->second->busy) {
                    ++it;
                    continue;
                }
                SQLFreeHandle(SQL_HANDLE_STMT, it->second->stmt);
                it = cache.erase(it);
            }
        }
        auto p = std::make_unique<Prepared>();
        p->text = std::string(sqlW1252);
        prepare(*p);
        if (found == cache.end()) {
            prepared_ = cache.emplace(p->text, std::move(p)).first->second.get();
        } else {
            ownPrepared_ = std::move(p);  // the text's cached statement is in use further out
            prepared_ = ownPrepared_.get();
        }
    }
    prepared_->busy = true;
    stmt_ = prepared_->stmt;
}

void Statement::prepare(Prepared& p) {
    call(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc, &p.stmt), SQL_HANDLE_DBC, connection_.dbc, "SQLAllocHandle",
         connection_.secrets);
    stmt_ = p.stmt;
    std::string text = rt::toUtf8(p.text);
    try {
        check(SQLPrepare(p.stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
              "SQLPrepare");
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, p.stmt);
        p.stmt = stmt_ = SQL_NULL_HSTMT;
        throw;
    }
}

Statement::~Statement() {
    finishWatch();
    if (prepared_) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        prepared_->busy = false;
        if (ownPrepared_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    } else if (stmt_ != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
}

void Statement::timedOut() const {
    throw Error("SQLExecute", "HYT00", 0,
                "the statement ran longer than " + std::to_string(connection_.commandTimeout) + " seconds");
}

bool Statement::finishWatch() const {
    if (watch_ == 0) return false;
    const bool fired = Watchdog::instance().disarm(watch_);
    watch_ = 0;
    return fired;
}

SQLRETURN Statement::check(SQLRETURN rc, const char* what) const {
    try {
        return call(rc, SQL_HANDLE_STMT, stmt_, what, connection_.secrets);
    } catch (const Error& e) {
        if (sessionGone(e)) connection_.lost = true;
        if (finishWatch()) timedOut();
        throw;
    }
}

void Statement::finish() {
    if (finishWatch()) timedOut();
}

namespace {

bool isFloatType(SQLSMALLINT sqlType) { return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE; }

template <class T>
void store(Param& p, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, T value) {
    p.cType = cType;
    p.sqlType = sqlType;
    p.size = size;
    p.buffer.resize(sizeof value);
    std::memcpy(p.buffer.data(), &value, sizeof value);
}

// A value of a floating-point column goes as the column's own type: a FLOAT column holds a 4-byte
// float, which the server widens to compare it; a value as read converts back to that float
// exactly.
Param makeParam(const rt::Value& v, SQLSMALLINT columnType) {
    Param p;
    if (v.isNumber() && isFloatType(columnType)) {
        const double d = v.asNumber();
        if (columnType != SQL_REAL) {
            if (!std::isfinite(d)) throw rt::RuntimeError("a statement parameter is not a finite number");
            store(p, SQL_C_DOUBLE, SQL_DOUBLE, 15, d);
        } else {
            if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
                throw rt::RuntimeError("a statement parameter does not fit a FLOAT column");
            store(p, SQL_C_FLOAT, SQL_REAL, 7, static_cast<float>(d));
        }
        p.indicator = static_cast<SQLLEN>(p.buffer.size());
        return p;
    }
    switch (v.kind()) {
    case rt::Kind::Empty:
        p.buffer.resize(1);
        p.indicator = SQL_NULL_DATA;
        break;
    case rt::Kind::Text: {  // as UTF-8, the session's character set
        const std::string& text = v.asText();
        const std::string utf8 = rt::toUtf8(text);
        p.sqlType = text.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
        p.size = std::max<SQLULEN>(1, utf8.size());
        p.buffer.assign(utf8.begin(), utf8.end());
        p.buffer.push_back(0);
        p.indicator = static_cast<SQLLEN>(utf8.size());
        break;
    }
    case rt::Kind::Number: {
        double d = v.asNumber();
        if (!std::isfinite(d)) throw rt::RuntimeError("a statement parameter is not a finite number");
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            // Whole numbers go as integers, so that keys and counts compare exactly.
            store(p, SQL_C_SBIGINT, SQL_BIGINT, 19, static_cast<std::int64_t>(d));
        } else {
            store(p, SQL_C_DOUBLE, SQL_DOUBLE, 15, d);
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

}  // namespace

// A parameter keeps its binding while its type and size stay the same: only the bytes in its
// buffer change, which the driver reads when the statement runs.
void Statement::bind(const std::vector<rt::Value>& values, const std::vector<SQLSMALLINT>& columnTypes) {
    std::vector<Param>& params = prepared_->params;
    if (params.size() != values.size()) {
        check(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), "SQLFreeStmt");
        params.assign(values.size(), Param{});
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        Param next = makeParam(values[i], i < columnTypes.size() ? columnTypes[i] : 0);
        Param& p = params[i];
        const bool sameBinding = p.bound && p.cType == next.cType && p.sqlType == next.sqlType && p.size == next.size &&
                                 p.digits == next.digits && p.buffer.size() == next.buffer.size();
        if (sameBinding) {
            std::copy(next.buffer.begin(), next.buffer.end(), p.buffer.begin());
            p.indicator = next.indicator;
            continue;
        }
        p = std::move(next);
        check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                               p.digits, p.buffer.data(), static_cast<SQLLEN>(p.buffer.size()), &p.indicator),
              "SQLBindParameter");
        p.bound = true;
    }
}

void Statement::arm() {
    if (connection_.serverThread != 0 && connection_.commandTimeout > 0)
        watch_ = Watchdog::instance().arm(std::chrono::seconds(connection_.commandTimeout), connection_.killString,
                                          connection_.serverThread);
}

bool Statement::execute(const std::vector<rt::Value>& params, const std::vector<SQLSMALLINT>& columnTypes) {
    if (!prepared_) throw rt::RuntimeError("a catalog statement has no text to run");
    bind(params, columnTypes);  // the cursor of the statement's last use was closed when it ended
    arm();
    try {
        return check(SQLExecute(stmt_), "SQLExecute") != SQL_NO_DATA;
    } catch (const Error& e) {
        if (e.nativeCode() != kResultChanged) throw;
    }
    // The table changed under the statement since it was prepared (its rows have other
    // columns now): it is prepared again. Nothing was read or written yet.
    SQLFreeHandle(SQL_HANDLE_STMT, prepared_->stmt);
    prepared_->stmt = stmt_ = SQL_NULL_HSTMT;
    prepared_->description.reset();
    prepared_->bound.clear();
    prepared_->params.clear();
    prepare(*prepared_);
    bind(params, columnTypes);
    arm();
    return check(SQLExecute(stmt_), "SQLExecute") != SQL_NO_DATA;
}

long long Statement::rowCount() const {
    SQLLEN n = 0;
    check(SQLRowCount(stmt_, &n), "SQLRowCount");
    return n;
}

// ----- result columns

namespace {

// A name the driver wrote in the session's character set (UTF-8), cut to its buffer.
std::string utf8Name(const SQLCHAR* text, SQLSMALLINT length, std::size_t room) {
    const std::size_t n = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), room - 1);
    return rt::fromUtf8(std::string_view(reinterpret_cast<const char*>(text), n));
}

// The narrow calls name text columns with the narrow SQL types; the wide ones, whose types ADO
// reports, with the wide.
SQLSMALLINT wideTextType(SQLSMALLINT type) {
    switch (type) {
    case SQL_CHAR: return SQL_WCHAR;
    case SQL_VARCHAR: return SQL_WVARCHAR;
    case SQL_LONGVARCHAR: return SQL_WLONGVARCHAR;
    default: return type;
    }
}

std::string textAttribute(const Statement& st, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLCHAR buffer[1024];
    SQLSMALLINT bytes = 0;
    st.check(SQLColAttribute(st.handle(), column, field, buffer, sizeof buffer, &bytes, nullptr), "SQLColAttribute");
    return utf8Name(buffer, bytes, std::size(buffer));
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

int Description::find(std::string_view name) const {
    if (columns.size() <= 8) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (rt::equalsNoCase(columns[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    if (byName.empty())
        for (std::size_t i = columns.size(); i-- > 0;) byName[columns[i].name] = static_cast<int>(i);
    const auto found = byName.find(name);
    return found == byName.end() ? -1 : found->second;
}

const std::vector<Column>& Description::withBaseNames(ConnectionState& s) const {
    if (named_.empty() && !columns.empty()) {
        // The text prepared once more, on a statement of its own, describes its result without
        // running it (a statement whose cursor was closed no longer describes one).
        Statement st(s);
        std::string sql = rt::toUtf8(text);
        st.check(SQLPrepare(st.handle(), reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size())),
                 "SQLPrepare");
        SQLSMALLINT count = 0;
        st.check(SQLNumResultCols(st.handle(), &count), "SQLNumResultCols");
        if (static_cast<std::size_t>(count) != columns.size())
            throw rt::RuntimeError("the table changed since its rows were read");
        std::vector<Column> named = columns;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            Column& c = named[i - 1];
            c.catalog = textAttribute(st, i, SQL_DESC_CATALOG_NAME);
            c.baseTable = textAttribute(st, i, SQL_DESC_BASE_TABLE_NAME);
            c.baseColumn = textAttribute(st, i, SQL_DESC_BASE_COLUMN_NAME);
        }
        named_ = std::move(named);
    }
    return named_;
}

std::shared_ptr<const Description> Statement::description() {
    if (!prepared_) throw rt::RuntimeError("a catalog statement has no result description");
    if (!prepared_->description) {
        auto d = std::make_shared<Description>();
        d->text = prepared_->text;
        d->columns = describeColumns(*this, connection_.bigintAsInt);
        prepared_->description = std::move(d);
    }
    return prepared_->description;
}

std::vector<Column> describeColumns(const Statement& st, bool bigintAsInt) {
    SQLSMALLINT count = 0;
    st.check(SQLNumResultCols(st.handle(), &count), "SQLNumResultCols");
    std::vector<Column> columns;
    columns.reserve(count);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        Column c;
        SQLCHAR name[1024];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        st.check(SQLDescribeCol(st.handle(), i, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type,
                                &size, &digits, &nullable),
                 "SQLDescribeCol");
        SQLLEN isUnsigned = SQL_FALSE;
        st.check(SQLColAttribute(st.handle(), i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned),
                 "SQLColAttribute");
        c.name = utf8Name(name, nameLength, std::size(name));
        c.sqlType = wideTextType(type);
        c.isUnsigned = isUnsigned == SQL_TRUE;
        c.type = adoTypeOf(c.sqlType, c.isUnsigned, bigintAsInt);
        c.precision = adoPrecision(c.type, size);
        c.numericScale = c.type == adNumeric ? digits : 0;
        c.definedSize = static_cast<long long>(size);
        columns.push_back(std::move(c));
    }
    return columns;
}

namespace {

// How a column's values are read: the C type asked of the driver and, for a value of bounded
// size, the room of a buffer bound to the column, which SQLFetch fills. Long texts and binary
// values have no bound buffer (room 0) and are read in pieces by SQLGetData.
struct Reading {
    SQLSMALLINT cType = SQL_C_CHAR;
    std::size_t room = 0;  // bytes
};

constexpr std::size_t kMaxBoundText = 4000;  // characters of a text column read through a bound buffer

Reading readingOf(const Column& c) {
    switch (c.sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {SQL_C_CHAR, 128};
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        const SQLSMALLINT cType = c.isUnsigned && c.sqlType == SQL_BIGINT ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        return {cType, sizeof(SQLBIGINT)};
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return {SQL_C_DOUBLE, sizeof(double)};
    case SQL_BIT: return {SQL_C_BIT, 1};
    case SQL_TYPE_DATE: return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case SQL_TYPE_TIMESTAMP: return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case SQL_TYPE_TIME: return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return {SQL_C_BINARY, 0};
    default: {
        // Texts come as UTF-8, the session's character set: room for every character of the
        // column in four bytes, and the terminator.
        const auto chars = static_cast<std::size_t>(std::max<long long>(c.definedSize, 0));
        return {SQL_C_CHAR, chars > 0 && chars <= kMaxBoundText ? 4 * chars + 1 : 0};
    }
    }
}

template <class T>
T fixed(const unsigned char* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// A value of the column from what the driver delivered in the C type of readingOf(): length
// bytes at data (texts without their terminator).
rt::Value decode(const Column& c, const unsigned char* data, std::size_t length) {
    const SQLSMALLINT cType = readingOf(c).cType;
    if (cType == SQL_C_CHAR && c.sqlType != SQL_DECIMAL && c.sqlType != SQL_NUMERIC)
        return rt::Value(rt::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), length)));
    switch (cType) {
    case SQL_C_CHAR: {  // DECIMAL as its text
        const char* begin = reinterpret_cast<const char*>(data);
        const char* end = begin + strnlen(begin, length);
        while (begin < end && *begin == ' ') ++begin;
        if (begin < end && *begin == '+') ++begin;
        double d = 0;
        std::from_chars(begin, end, d);
        return rt::Value(d);
    }
    case SQL_C_UBIGINT: return rt::Value(static_cast<double>(fixed<SQLUBIGINT>(data)));
    case SQL_C_SBIGINT: return rt::Value(static_cast<double>(fixed<SQLBIGINT>(data)));
    case SQL_C_DOUBLE: return rt::Value(fixed<double>(data));
    case SQL_C_BIT: return rt::Value(data[0] != 0);
    case SQL_C_TYPE_DATE: {
        const auto d = fixed<SQL_DATE_STRUCT>(data);
        return rt::Value(rt::Date::fromYmd(d.year, d.month, d.day));
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const auto t = fixed<SQL_TIMESTAMP_STRUCT>(data);
        return rt::Value(rt::Date::fromYmd(t.year, t.month, t.day));
    }
    case SQL_C_TYPE_TIME: {
        const auto t = fixed<SQL_TIME_STRUCT>(data);
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(t.hour) % 100,
                      static_cast<unsigned>(t.minute) % 100, static_cast<unsigned>(t.second) % 100);
        return rt::Value(std::string(text));
    }
    default: return rt::Value(std::string(reinterpret_cast<const char*>(data), length));  // SQL_C_BINARY
    }
}

// Reads a value with SQLGetData, in pieces when it is long (SQL_SUCCESS_WITH_INFO, 01004,
// while more is left); false for NULL.
bool getData(const Statement& st, SQLUSMALLINT i, SQLSMALLINT cType, std::vector<unsigned char>& out) {
    unsigned char buffer[8192];
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = st.check(SQLGetData(st.handle(), i, cType, buffer, sizeof buffer, &indicator), "SQLGetData");
        if (rc == SQL_NO_DATA) break;
        if (indicator == SQL_NULL_DATA) return false;
        const std::size_t room = sizeof buffer - terminator;
        const std::size_t got =
            indicator == SQL_NO_TOTAL ? room : std::min<std::size_t>(static_cast<std::size_t>(indicator), room);
        out.insert(out.end(), buffer, buffer + got);
        if (rc == SQL_SUCCESS) break;
    }
    return true;
}

// Whether the driver reads unbound columns that come before bound ones (SQL_GD_ANY_COLUMN).
bool readsAnyColumn(ConnectionState& s) {
    if (s.getDataExtensions < 0) {
        SQLUINTEGER mask = 0;
        const bool ok = SQL_SUCCEEDED(SQLGetInfo(s.dbc, SQL_GETDATA_EXTENSIONS, &mask, sizeof mask, nullptr));
        s.getDataExtensions = ok ? static_cast<long>(mask) : 0;
    }
    return (s.getDataExtensions & SQL_GD_ANY_COLUMN) != 0;
}

}  // namespace

rt::Value readCell(const Statement& st, SQLUSMALLINT i, const Column& c) {
    std::vector<unsigned char> bytes;
    if (!getData(st, i, readingOf(c).cType, bytes)) return {};
    return decode(c, bytes.data(), bytes.size());
}

std::vector<std::vector<rt::Value>> Statement::fetchAll() {
    const std::shared_ptr<const Description> d = description();
    const std::vector<Column>& columns = d->columns;
    // The columns of bounded size get buffers that each fetch fills, bound once for the prepared
    // statement; SQLGetData, which the driver makes cost more the further right the column is,
    // reads only the long ones.
    std::vector<BoundColumn>& bound = prepared_->bound;
    if (bound.size() != columns.size()) {
        check(SQLFreeStmt(stmt_, SQL_UNBIND), "SQLFreeStmt");
        bound.assign(columns.size(), {});
        const bool anyColumn = readsAnyColumn(connection_);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Reading r = readingOf(columns[i]);
            if (r.room == 0) {
                if (!anyColumn) break;  // later columns then go by SQLGetData too
                continue;
            }
            bound[i].buffer.resize(r.room);
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (bound[i].buffer.empty()) continue;
            try {
                check(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), readingOf(columns[i]).cType,
                                 bound[i].buffer.data(), static_cast<SQLLEN>(bound[i].buffer.size()),
                                 &bound[i].indicator),
                      "SQLBindCol");
            } catch (...) {
                SQLFreeStmt(stmt_, SQL_UNBIND);
                bound.clear();
                throw;
            }
        }
    }

    std::vector<std::vector<rt::Value>> rows;
    while (check(SQLFetch(stmt_), "SQLFetch") != SQL_NO_DATA) {
        std::vector<rt::Value> row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const BoundColumn& b = bound[i];
            if (b.buffer.empty()) {
                row.push_back(readCell(*this, static_cast<SQLUSMALLINT>(i + 1), columns[i]));
            } else if (b.indicator == SQL_NULL_DATA) {
                row.emplace_back();
            } else {
                const std::size_t terminator = readingOf(columns[i]).cType == SQL_C_CHAR ? 1 : 0;
                if (b.indicator < 0 || static_cast<std::size_t>(b.indicator) + terminator > b.buffer.size())
                    throw Error("SQLFetch", "01004", 0,
                                "the value of " + columns[i].name + " is longer than its column");
                row.push_back(decode(columns[i], b.buffer.data(), static_cast<std::size_t>(b.indicator)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ado::odbc
