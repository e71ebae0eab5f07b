#pragma once

// The ODBC side of the layer (used by connection.cpp and recordset.cpp only). Every SQL*
// call goes through call(), which turns a failure into an ado::Error; statements and their
// bound parameters own their handles and buffers.

#include "platform/ado/types.h"
#include "runtime/value.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

std::u16string wide(std::string_view w1252);
// A text as the wide-character calls take it: UTF-16, 0-terminated.
std::vector<SQLWCHAR> sqlText(std::string_view w1252);
std::string narrow(const SQLWCHAR* text, std::size_t length);

// A connection handle connected by the string, never prompting; the login time-out in
// seconds (0: none). A failure raises ado::Error and leaves no handle behind.
SQLHDBC connect(const std::string& connectionString, int loginTimeoutSeconds, const Secrets& secrets);
// Disconnects (ignoring a link that is gone already) and frees the handle.
void disconnect(SQLHDBC dbc);

struct ConnectionState;
class Watchdog;

// A statement handle on an open connection, freed with the object. The connection's command
// time-out is kept by a watchdog: when a statement runs longer, the watchdog asks the server,
// over a connection of its own, to kill the query, and the statement fails with SQLSTATE
// HYT00. (The MariaDB driver ignores ODBC's query time-out.)
class Statement {
public:
    explicit Statement(const ConnectionState& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return stmt_; }
    SQLRETURN check(SQLRETURN rc, const char* what) const;

    // Binds the values to the statement's "?" markers, in order, and runs it. Returns false
    // when the statement affected or returned nothing (SQL_NO_DATA). The command time-out
    // runs from here until finish().
    bool execute(std::string_view sqlW1252, const std::vector<rt::Value>& params);
    // Ends the command time-out; raises the time-out error when it ran out.
    void finish();
    long long rowCount() const;

private:
    struct Param {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 1;
        SQLSMALLINT digits = 0;
        std::vector<unsigned char> buffer;
        SQLLEN indicator = 0;
    };
    static Param makeParam(const rt::Value& v);
    [[noreturn]] void timedOut() const;

    const ConnectionState& connection_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<Param> params_;  // owned for as long as the statement may read them
    std::unique_ptr<Watchdog> watchdog_;
};

// A result column as the driver describes it, with what saving a row needs.
struct Column : FieldInfo {
    SQLSMALLINT sqlType = 0;
    bool isUnsigned = false;
    std::string catalog;    // the database of the base table
    std::string baseTable;  // empty for a computed column
    std::string baseColumn;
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
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    std::uint64_t generation = 0;  // counts the closes: recordsets of an earlier one are closed
    int connectionTimeout = 60;
    int commandTimeout = 60;
    std::string connectionString;
    Secrets secrets;
    bool bigintAsInt = false;    // OPTION flag 16384
    long long serverThread = 0;  // CONNECTION_ID() of the session, for killing a query that runs too long
    std::map<std::string, std::vector<std::string>> primaryKeys;  // by "CATALOG.TABLE"
};

std::vector<Column> describeColumns(const Statement& st, bool bigintAsInt);
// Reads column i (from 1) of the current row.
rt::Value readCell(const Statement& st, SQLUSMALLINT i, const Column& c);

}  // namespace ado::odbc
