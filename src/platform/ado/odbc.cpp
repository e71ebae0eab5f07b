/*
 * Runs SQL text and catalog calls on a session and turns driver failures into errors with the
 * secrets masked. A Statement first has a lost session reopened, then borrows the prepared
 * statement cached for its text, or prepares one, and marks it busy until its destructor runs.
 * execute() binds the values, starts the watchdog and runs; finish() or a failed check() stops the
 * watchdog. Results pass through check(), which also marks the session lost, so the next Statement
 * opens a new one.
 */
#include "platform/ado/odbc.h"

#include "platform/ado/error.h"
#include "platform/ado/odbc_watchdog.h"
#include "runtime/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ado::odbc {

void Secrets::add(std::string text) {
    // An empty text would match at every position in blot().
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
        // Both strings get the same replacement, so an offset found in one holds in the other. The
        // search resumes at + 3, just past the mask, and cannot match it again.
        for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 3)) {
            text.replace(at, needle.size(), "***");
            haystack.replace(at, needle.size(), "***");
        }
    }
    return text;
}

std::string narrow(const SQLWCHAR* text, std::size_t length) {
    std::u16string s;
    s.reserve(length);
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char16_t>(text[i]);
    return rt::fromUtf16(s);
}

SQLRETURN call(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what, const Secrets& secrets) {
    // SQL_NO_DATA passes as a result, not a failure; execute() turns it into false.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
    std::string state = "HY000";
    long native = 0;
    std::string text;
    if (rc == SQL_INVALID_HANDLE) {
        text = "invalid handle";
    } else {
        // Records are numbered from 1 and read until the driver has no more. State and native code
        // come from the first, while the texts of all are joined with "; ".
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
            // The driver reports the full length even when it cut the message to fit, so the
            // length is capped: 1500 reported characters give the 1023 that the buffer holds
            // beside its terminator.
            text += narrow(message, std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), std::size(message) - 1));
        }
        if (text.empty()) text = rc == SQL_NEED_DATA ? "the statement asks for data" : "no diagnostic";
    }
    throw Error(what, secrets.blot(state), native, secrets.blot(text));
}

// ----- statements and their parameters

constexpr std::size_t kMaxPrepared = 256;  // texts a session keeps prepared
constexpr long kResultChanged = 2057;      // the driver's "new metadata" of a prepared statement

Statement::Statement(ConnectionState& connection) : connection_(connection) {
    // Must come before the handle is allocated, because reopening a session can replace dbc.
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
        // A full cache drops every idle statement at once, not just the oldest: with 256 entries
        // and 2 busy, 254 are freed. Busy ones stay because a live Statement points at them, which
        // also keeps the iterator found valid when it refers to a busy entry.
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
    // Set only once preparing has succeeded, since a constructor that throws never reaches the
    // destructor that clears it.
    prepared_->busy = true;
    stmt_ = prepared_->stmt;
}

void Statement::prepare(Prepared& p) {
    call(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc, &p.stmt), SQL_HANDLE_DBC, connection_.dbc, "SQLAllocHandle",
         connection_.secrets);
    // check() reads its diagnostics from stmt_, so the new handle has to be there before
    // SQLPrepare is checked.
    stmt_ = p.stmt;
    std::string text = rt::toUtf8(p.text);
    try {
        check(SQLPrepare(p.stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
              "SQLPrepare");
    } catch (...) {
        // Freed only here, after check() has taken the diagnostics from the handle.
        SQLFreeHandle(SQL_HANDLE_STMT, p.stmt);
        p.stmt = stmt_ = SQL_NULL_HSTMT;
        throw;
    }
}

Statement::~Statement() {
    // The watch ends first, so that a late time-out cannot hit whatever the session runs next.
    finishWatch();
    if (prepared_) {
        // Closes the cursor but keeps the prepared text and the bindings for the next use of the
        // same text.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        prepared_->busy = false;
        if (ownPrepared_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    } else if (stmt_ != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
}

void Statement::timedOut() const {
    // Native code 0 with HYT00 makes sessionLost() false, so a time-out by itself does not mark
    // the session lost, and execute() does not take it for a changed result.
    throw Error("SQLExecute", "HYT00", 0,
                "the statement ran longer than " + std::to_string(connection_.commandTimeout) + " seconds");
}

bool Statement::finishWatch() const {
    if (watch_ == 0) return false;
    const bool fired = Watchdog::instance().disarm(watch_);
    // Zero means no watch is running, so a second call returns false and a time-out is reported
    // once.
    watch_ = 0;
    return fired;
}

SQLRETURN Statement::check(SQLRETURN rc, const char* what) const {
    try {
        return call(rc, SQL_HANDLE_STMT, stmt_, what, connection_.secrets);
    } catch (const Error& e) {
        // The loss is recorded before the time-out is looked at, because timedOut() throws and
        // replaces the driver's error.
        if (e.sessionLost()) connection_.lost = true;
        if (finishWatch()) timedOut();
        throw;
    }
}

void Statement::finish() {
    // Raises even when every call succeeded, if the watchdog fired in the meantime.
    if (finishWatch()) timedOut();
}

namespace {

bool isFloatType(SQLSMALLINT sqlType) { return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE; }

// Copies the value's bytes into the buffer; T must be the C type that cType names. The indicator
// is left to the caller.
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
            // Written as a negated comparison so that NaN, for which every comparison is false, is
            // refused along with values too large.
            if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
                throw rt::RuntimeError("a statement parameter does not fit a FLOAT column");
            store(p, SQL_C_FLOAT, SQL_REAL, 7, static_cast<float>(d));
        }
        p.indicator = static_cast<SQLLEN>(p.buffer.size());
        return p;
    }
    switch (v.kind()) {
    case rt::Kind::Empty:
        // NULL keeps the default character type with size 1 and a one-byte buffer, the same shape
        // as an empty text, so switching between the two changes only the indicator.
        p.buffer.resize(1);
        p.indicator = SQL_NULL_DATA;
        break;
    case rt::Kind::Text: {  // as UTF-8, the session's character set
        const std::string& text = v.asText();
        const std::string utf8 = rt::toUtf8(text);
        p.sqlType = text.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
        // Sizes count UTF-8 bytes, not characters: "año" gives size 4, a buffer of 5 with the
        // final zero, and indicator 4. An empty text still declares size 1.
        p.size = std::max<SQLULEN>(1, utf8.size());
        p.buffer.assign(utf8.begin(), utf8.end());
        p.buffer.push_back(0);
        p.indicator = static_cast<SQLLEN>(utf8.size());
        break;
    }
    case rt::Kind::Number: {
        double d = v.asNumber();
        if (!std::isfinite(d)) throw rt::RuntimeError("a statement parameter is not a finite number");
        // Below 2^53 a double holds every whole number exactly: 1200.0 goes as the integer 1200,
        // 12.5 as a double.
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
            // An empty date is NULL but still typed as a date.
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
    // The driver keeps the addresses of each buffer and indicator, so the vector is resized only
    // after the old bindings are released.
    if (params.size() != values.size()) {
        check(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), "SQLFreeStmt");
        params.assign(values.size(), Param{});
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        Param next = makeParam(values[i], i < columnTypes.size() ? columnTypes[i] : 0);
        Param& p = params[i];
        // "ABC" followed by "XYZ" reuses the binding; "ABCD" has another size and is bound again.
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
        // Set after the call succeeded, so a failed binding is tried again next time.
        p.bound = true;
    }
}

void Statement::arm() {
    // Without a server thread to end, or with a time-out of 0, watch_ stays 0 and the statement
    // runs unwatched.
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
        // The failed check() has already stopped the first watch, so the second run gets a full
        // time-out of its own. A second failure is not retried.
        if (e.nativeCode() != kResultChanged) throw;
    }
    // The table changed under the statement since it was prepared (its rows have other
    // columns now): it is prepared again. Nothing was read or written yet.
    SQLFreeHandle(SQL_HANDLE_STMT, prepared_->stmt);
    prepared_->stmt = stmt_ = SQL_NULL_HSTMT;
    // Description, column buffers and parameters all belonged to the freed handle. Emptying params
    // makes bind() bind every value anew instead of trusting old bound flags.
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

}  // namespace ado::odbc
