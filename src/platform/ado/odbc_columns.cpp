// The result columns of a statement: their description and base names, the ADO type codes
// and precisions, and reading and decoding their values (texts from UTF-8 to Windows-1252).

#include "platform/ado/odbc.h"

#include "platform/ado/error.h"
#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace ado::odbc {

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
