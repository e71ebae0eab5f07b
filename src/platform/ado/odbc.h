#pragma once

// The ODBC side of the layer (used by connection.cpp and recordset.cpp only). Every SQL*
// call goes through call(), which turns a failure into an ado::Error; statements and their
// bound parameters own their handles and buffers. Its parts: odbc.cpp (the check of a call,
// statements and their parameters), odbc_session.cpp (the session), odbc_watchdog.cpp (the
// command time-out) and odbc_columns.cpp (result columns and their values).

#include "platform/ado/error.h"
#include "platform/ado/types.h"
#include "runtime/text.h"
#include "runtime/value.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ado::odbc {

// Texts that must never show in an error message (the connection string, the password).
class Secrets {
public:
    void add(std::string text);
    void clear() { texts_.clear(); }
    std::string blot(std::string text) const;

private:
    std::vector<std::string> texts_;
};

// The process's one ODBC environment (ODBC 3 behaviour), made on first use and kept until
// the process ends, so that the driver is never unloaded under a live handle.
SQLHENV environment();

// Checks the result of one SQL* call on a handle: SQL_ERROR and SQL_INVALID_HANDLE (and an
// unexpected SQL_NEED_DATA) raise ado::Error with the first diagnostic record's SQLSTATE and
// native code and the text of every record; SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and
// SQL_NO_DATA are handed back.
SQLRETURN call(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what, const Secrets& secrets);

std::string narrow(const SQLWCHAR* text, std::size_t length);

struct ConnectionState;

// Seconds the driver may take over one read or write of a statement beyond its command
// time-out, and that asking the server to end a query may take in all; the driver's own
// options, since it ignores ODBC's login and query time-outs.
inline constexpr int kWaitMarginSeconds = 5;

// A connection handle connected by the text, never prompting. A failure raises ado::Error and
// leaves no handle behind.
SQLHDBC connect(const std::string& text, int loginTimeoutSeconds, const Secrets& secrets);
// Disconnects (ignoring a link that is gone already) and frees the handle.
void disconnect(SQLHDBC dbc);
// Runs one text on a connection handle; the first column of its first row as a number (0 for
// none). Failures raise ado::Error.
long long scalar(SQLHDBC dbc, const std::string& sql, const Secrets& secrets);

// Opens the state's session: connects by the connection string with the driver's connect,
// read and write time-outs added (never prompting) and asks the session's id. A failure raises
// ado::Error and leaves no handle behind.
void startSession(ConnectionState& s);
// Ends the session: its statements, then the link (a link that is gone already is no error).
void endSession(ConnectionState& s);
// A session lost on the way (a server restart, an idle time-out, a read that timed out) is
// opened again with the same parameters; raises when that fails, and the session stays lost.
void resumeSession(ConnectionState& s);

// A result column as the driver describes it, with what saving a row needs.
struct Column : FieldInfo {
    SQLSMALLINT sqlType = 0;
    bool isUnsigned = false;
    // Its base names, given by Description::withBaseNames() only.
    std::string catalog;    // the database of the base table
    std::string baseTable;  // empty for a computed column
    std::string baseColumn;
};

// Hash of a text, for maps of texts looked up by string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The buffer of one bound parameter, owned for as long as the statement may read it.
struct Param {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::vector<unsigned char> buffer;
    SQLLEN indicator = 0;
    bool bound = false;  // bound to its marker of the prepared statement
};

// A result's description, shared by its prepared statement and the recordsets it fills. The
// base names of its columns (catalog, table, column), which only a row save needs, are asked
// of the driver when first needed.
struct Description {
    std::string text;  // the statement's SQL text
    std::vector<Column> columns;
    // The columns with their base names, asked once over the session's statement of the text.
    const std::vector<Column>& withBaseNames(ConnectionState& s) const;
    // The first column of each name, made on first use (wide results are looked up by name).
    mutable std::unordered_map<std::string, int, rt::NoCaseHash, rt::NoCaseEqual> byName;
    int find(std::string_view name) const;  // -1 when no column has the name

private:
    mutable std::vector<Column> named_;
};

// A result column's buffer, bound once to its prepared statement; each fetch fills it.
struct BoundColumn {
    std::vector<unsigned char> buffer;  // empty: the column is read with SQLGetData
    SQLLEN indicator = 0;
};

// A statement prepared once per session for its SQL text and run again with new values.
struct Prepared {
    std::string text;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<Param> params;
    std::shared_ptr<const Description> description;  // once described
    std::vector<BoundColumn> bound;                  // once its columns are bound
    bool busy = false;                               // in use: a nested use of the same text prepares one of its own
};

// A statement on the connection's session, which it opens again first when it was lost. With
// an SQL text it is the session's prepared statement for that text (prepared on first use and
// kept until the session ends); without, a statement of its own for a catalog call. The
// command time-out is kept by the one watchdog of the process: when a statement runs longer,
// the watchdog asks the server, over a short connection of its own, to end the query, and the
// statement fails with SQLSTATE HYT00. A failure that shows the session gone marks it lost.
class Statement {
public:
    explicit Statement(ConnectionState& connection);
    Statement(ConnectionState& connection, std::string_view sqlW1252);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return stmt_; }
    ConnectionState& connection() const { return connection_; }
    SQLRETURN check(SQLRETURN rc, const char* what) const;

    // Binds the values to the prepared statement's "?" markers, in order, and runs it. Returns
    // false when the statement affected or returned nothing (SQL_NO_DATA). The command time-out
    // runs from here until finish(). The SQL type of the column a value is compared with may be
    // given (0 or none: the value's kind decides): a number for a floating-point column then goes
    // as the column's own type, SQL_REAL as a 4-byte float and SQL_FLOAT and SQL_DOUBLE as a
    // double, whole or not, so that a value as read matches exactly what the column holds.
    bool execute(const std::vector<rt::Value>& params, const std::vector<SQLSMALLINT>& columnTypes = {});
    // Ends the command time-out; raises the time-out error when it ran out.
    void finish();
    long long rowCount() const;
    // The description of the result, taken once per prepared statement.
    std::shared_ptr<const Description> description();
    // Fetches every row of the result, through the column buffers bound once per prepared
    // statement.
    std::vector<std::vector<rt::Value>> fetchAll();

private:
    void prepare(Prepared& p);
    void bind(const std::vector<rt::Value>& values, const std::vector<SQLSMALLINT>& columnTypes);
    void arm();
    bool finishWatch() const;  // true when the time ran out
    [[noreturn]] void timedOut() const;

    ConnectionState& connection_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    Prepared* prepared_ = nullptr;           // null for a catalog statement
    std::unique_ptr<Prepared> ownPrepared_;  // when the cached one of the text is in use further out
    mutable std::uint64_t watch_ = 0;        // the watchdog's ticket while the time-out runs
};

// The attributes of a connection string, KEY=value pairs separated by ";". A value in braces
// may hold ";" and "}" (written "}}"); value is then the text inside, unescaped, and raw the
// text as written.
struct Attribute {
    std::string key;  // upper case, trimmed
    std::string raw;
    std::string value;
};
std::vector<Attribute> parseConnectionString(std::string_view text);

// What a Connection keeps; recordsets of the connection use it too.
struct ConnectionState {
    ConnectionState() = default;
    ~ConnectionState();
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;

    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;             // from open() to close(), as ADO's State
    bool lost = false;             // the session went away; the next statement opens another
    std::uint64_t generation = 0;  // counts the closes: recordsets of an earlier one are closed
    int connectionTimeout = 60;
    int commandTimeout = 60;
    std::string connectionString;
    Secrets secrets;
    bool bigintAsInt = false;     // OPTION flag 16384
    long long serverThread = 0;   // CONNECTION_ID() of the session, for ending a query that runs too long
    long getDataExtensions = -1;  // the driver's SQL_GETDATA_EXTENSIONS; -1 until asked
    std::shared_ptr<const std::string> killString;                // the connection of the watchdog's request
    std::map<std::string, std::vector<std::string>> primaryKeys;  // by "CATALOG.TABLE"
    std::unordered_map<std::string, std::unique_ptr<Prepared>, TextHash, std::equal_to<>> prepared;  // by SQL text
};

std::vector<Column> describeColumns(const Statement& st, bool bigintAsInt);
// Reads column i (from 1) of the current row.
rt::Value readCell(const Statement& st, SQLUSMALLINT i, const Column& c);

}  // namespace ado::odbc
