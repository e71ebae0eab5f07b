#pragma once

// ADO's codes, as the system's routines test them, and the column types they stand for.
//
// Column types. The ERP's programs read each column's ADO data type code, as ADO reports it
// over the MySQL ODBC driver (MSDASQL maps the driver's SQL type to the ADO type). The
// MariaDB ODBC driver reports the SQL types in the middle column through the wide-character
// interface (this layer asks through the narrow one and names text columns as the wide one
// does); the code on the right is the one ADO gives for that SQL type:
//
//   MySQL column                      ODBC SQL type (MariaDB driver)   ADO type code
//   CHAR(n), ENUM, SET                SQL_WCHAR (SQL_CHAR)             130 adWChar (129 adChar)
//   VARCHAR(n)                        SQL_WVARCHAR (SQL_VARCHAR)       202 adVarWChar (200 adVarChar)
//   TINYTEXT, TEXT, MEDIUMTEXT,       SQL_WLONGVARCHAR                 203 adLongVarWChar
//     LONGTEXT                          (SQL_LONGVARCHAR)                (201 adLongVarChar): long text
//   DATE                              SQL_TYPE_DATE                    133 adDBDate
//   DATETIME, TIMESTAMP               SQL_TYPE_TIMESTAMP               135 adDBTimeStamp
//   TIME                              SQL_TYPE_TIME                    134 adDBTime
//   DECIMAL(p,s), NUMERIC             SQL_DECIMAL, SQL_NUMERIC         131 adNumeric
//   TINYINT                           SQL_TINYINT                      16 adTinyInt, 17 unsigned
//   SMALLINT, YEAR                    SQL_SMALLINT                     2 adSmallInt, 18 unsigned
//   MEDIUMINT, INT                    SQL_INTEGER                      3 adInteger, 19 unsigned
//   BIGINT                            SQL_BIGINT                       3 adInteger (19 unsigned) under
//                                                                       OPTION flag 16384, else 20 / 21
//   FLOAT                             SQL_REAL                         4 adSingle
//   DOUBLE                            SQL_DOUBLE, SQL_FLOAT            5 adDouble
//   BIT(1)                            SQL_BIT                          11 adBoolean
//   BINARY(n), BIT(n > 1)             SQL_BINARY                       128 adBinary
//   VARBINARY(n)                      SQL_VARBINARY                    204 adVarBinary
//   TINYBLOB, BLOB, LONGBLOB          SQL_LONGVARBINARY                205 adLongVarBinary
//   (a type the driver does not name)                                  0 adEmpty
//
// The MariaDB driver does not act on the flag 16384 of the connection string's OPTION (the
// MySQL driver's "treat BIGINT columns as INT"); this layer applies it in its place.
//
// Values as read: text columns come as UTF-8 and are turned into Windows-1252;
// numbers (integers, DECIMAL, FLOAT, DOUBLE) become numbers; DATE becomes a date;
// DATETIME and TIMESTAMP become the date of their day (the system's values carry no time
// of day); TIME becomes the text "hh:mm:ss"; BIT(1) a logical; binary columns their bytes as
// text; NULL the empty value. The driver delivers a zero date ("0000-00-00") as NULL.

#include <string>

namespace ado {

// Recordset properties, with the system's defaults: dynamic cursor, optimistic locking, a
// client-side cursor.
inline constexpr int adOpenForwardOnly = 0;
inline constexpr int adOpenKeyset = 1;
inline constexpr int adOpenDynamic = 2;
inline constexpr int adOpenStatic = 3;
inline constexpr int adLockReadOnly = 1;
inline constexpr int adLockPessimistic = 2;
inline constexpr int adLockOptimistic = 3;
inline constexpr int adLockBatchOptimistic = 4;
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;

// ADO data type codes (those that the driver's columns map to, and those the routines name).
inline constexpr int adEmpty = 0;
inline constexpr int adSmallInt = 2;
inline constexpr int adInteger = 3;
inline constexpr int adSingle = 4;
inline constexpr int adDouble = 5;
inline constexpr int adCurrency = 6;
inline constexpr int adDate = 7;
inline constexpr int adBSTR = 8;
inline constexpr int adIDispatch = 9;
inline constexpr int adError = 10;
inline constexpr int adBoolean = 11;
inline constexpr int adVariant = 12;
inline constexpr int adIUnknown = 13;
inline constexpr int adDecimal = 14;
inline constexpr int adTinyInt = 16;
inline constexpr int adUnsignedTinyInt = 17;
inline constexpr int adUnsignedSmallInt = 18;
inline constexpr int adUnsignedInt = 19;
inline constexpr int adBigInt = 20;
inline constexpr int adUnsignedBigInt = 21;
inline constexpr int adFileTime = 64;
inline constexpr int adGUID = 72;
inline constexpr int adBinary = 128;
inline constexpr int adChar = 129;
inline constexpr int adWChar = 130;
inline constexpr int adNumeric = 131;
inline constexpr int adUserDefined = 132;
inline constexpr int adDBDate = 133;
inline constexpr int adDBTime = 134;
inline constexpr int adDBTimeStamp = 135;
inline constexpr int adChapter = 136;
inline constexpr int adPropVariant = 138;
inline constexpr int adVarNumeric = 139;
inline constexpr int adVarChar = 200;
inline constexpr int adLongVarChar = 201;
inline constexpr int adVarWChar = 202;
inline constexpr int adLongVarWChar = 203;
inline constexpr int adVarBinary = 204;
inline constexpr int adLongVarBinary = 205;
inline constexpr int adArray = 0x2000;  // a flag combined with another type code

// The ADO type code of a column of the given ODBC SQL type (table above).
int adoTypeOf(int odbcSqlType, bool isUnsigned, bool bigintAsInt);

// Kinds of type codes, as the routines tell columns apart.
// Integers of every width, signed or unsigned (adTinyInt ... adUnsignedBigInt).
bool isWholeNumberType(int type);
// Numbers with a precision and a scale: adDecimal, adNumeric, adVarNumeric.
bool isScaledNumberType(int type);
// Numbers that may have decimals: adSingle, adDouble, adCurrency and the scaled numbers.
bool isFractionalNumberType(int type);
// Every number: the whole and the fractional ones.
bool isNumberType(int type);
// Texts: adBSTR, adChar, adWChar, adVarChar, adLongVarChar, adVarWChar, adLongVarWChar.
bool isTextType(int type);
// Columns whose values are dates: adDate, adDBDate, adDBTimeStamp.
bool isDateType(int type);

// A column's description, as ADO's Field object gives it.
struct FieldInfo {
    std::string name;           // the column's name or alias in the statement (Windows-1252)
    int type = adEmpty;         // ADO data type code
    int precision = 0;          // numeric types: ADO's Precision (digits); other types 0
    int numericScale = 0;       // DECIMAL: digits after the point; other types 0
    long long definedSize = 0;  // the driver's column size (characters or bytes)
};

}  // namespace ado
