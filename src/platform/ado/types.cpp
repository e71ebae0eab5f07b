/*
 * Translates the SQL type a driver reports for a column into an ADO type code, and sorts such
 * codes into kinds. Nothing is stored between calls, so the order of calls does not matter. The
 * number tests build on each other: the scaled numbers count as fractional, and the fractional and
 * whole ones together as numbers, so a code added to a narrow test reaches the wider ones too.
 */
#include "platform/ado/types.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace ado {

int adoTypeOf(int odbcSqlType, bool isUnsigned, bool bigintAsInt) {
    switch (odbcSqlType) {
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return adNumeric;
    case SQL_TINYINT: return isUnsigned ? adUnsignedTinyInt : adTinyInt;
    case SQL_SMALLINT: return isUnsigned ? adUnsignedSmallInt : adSmallInt;
    case SQL_INTEGER: return isUnsigned ? adUnsignedInt : adInteger;
    case SQL_BIGINT:
        // The flag narrows the code but keeps the sign: an unsigned column gives 19 instead of 21,
        // a signed one 3 instead of 20.
        if (bigintAsInt) return isUnsigned ? adUnsignedInt : adInteger;
        return isUnsigned ? adUnsignedBigInt : adBigInt;
    case SQL_REAL: return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_DATE: return adDBDate;
    case SQL_TYPE_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP: return adDBTimeStamp;
    case SQL_GUID: return adGUID;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    // An unlisted SQL type gives 0, which none of the kind tests below accepts.
    default: return adEmpty;
    }
}

bool isWholeNumberType(int type) {
    switch (type) {
    case adTinyInt:
    case adUnsignedTinyInt:
    case adSmallInt:
    case adUnsignedSmallInt:
    case adInteger:
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt: return true;
    default: return false;
    }
}

bool isScaledNumberType(int type) { return type == adDecimal || type == adNumeric || type == adVarNumeric; }

bool isFractionalNumberType(int type) {
    return type == adSingle || type == adDouble || type == adCurrency || isScaledNumberType(type);
}

bool isNumberType(int type) { return isWholeNumberType(type) || isFractionalNumberType(type); }

bool isTextType(int type) {
    switch (type) {
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar: return true;
    default: return false;
    }
}

// adDBTime (134) is in neither this test nor the text test.
bool isDateType(int type) { return type == adDate || type == adDBDate || type == adDBTimeStamp; }

}  // namespace ado
