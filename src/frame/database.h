#pragma once

// The database routines of both programs: opening a connection and opening a recordset, each
// in a twin that logs a failure to "Errores\eTarsodex.txt" (" Error " / " Error ADO " and the
// time; never the statement, the error or any part of the connection string) and a twin that
// stays silent. Failures of the open itself never raise: the connection routines report the
// failure with its reason (false by name), the recordset routines hand back the recordset that
// did not open, whose first use (EOF, a field) raises in the caller's guarded step. Every value a statement needs is a
// bound parameter.

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "runtime/result.h"
#include "runtime/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// "DRIVER={<driver>};  SERVER=<server>; Port=<port>; DATABASE=<database>; UID=<user>;
// PWD=<password>; OPTION=16387": values trimmed except the driver; the port as Str(port, 4)
// trimmed ("****" above 9999). A value holding ";", "{" or "}" goes in braces with "}"
// doubled (the ODBC quoting rule), so that it stays one value; plain values stand as they are.
std::string connectionString(std::string_view driver, double port, std::string_view server, std::string_view database,
                             std::string_view user, std::string_view password);

// The connection is made also when it does not open: the programs keep it in their variables
// either way, as the routines' callers expect.
struct DatabaseOpen {
    std::shared_ptr<ado::Connection> conn;  // always set; open only when opened
    rt::Status opened;                      // its reason: the driver's text, without any secret
};

// Connection timeout and command timeout of 60 seconds. A port that cannot be written in
// its four places ("****") fails without asking the driver, which would take it for its
// default port.
DatabaseOpen ABREBDADO(std::string_view driver, double port, std::string_view server, std::string_view database,
                       std::string_view user, std::string_view password);
DatabaseOpen ABREBDMYSQL(std::string_view driver, double port, std::string_view server, std::string_view database,
                         std::string_view user, std::string_view password);

// Whether a failure is logged (the ...ADO routines) or not (the ...MYSQL routines).
enum class Logging { Logged, Silent };

// The program-wide variables that hold the database host and password: the start-up's, or those
// the timer action sets for a company's run (FIP, FPASS).
struct ServerLogin {
    const char* host = "CIP";
    const char* password = "CPASS";
};

// Opens a database on the server of the settings, as the programs' start-ups and cycles do:
// driver ZORIGENBD, port ZPORTBD and user ZUSUARIOBD, with the host and password of the login.
DatabaseOpen openDatabase(std::string_view database, Logging logging, ServerLogin login = {});

// A null connection raises rt::RuntimeError (a connection argument of the wrong kind); a
// closed one makes the open fail.
std::shared_ptr<ado::Recordset> ABRETABLAADO(const std::shared_ptr<ado::Connection>& conn, std::string_view sql,
                                             const std::vector<rt::Value>& params = {},
                                             int cursorType = ado::adOpenDynamic, int lockType = ado::adLockOptimistic,
                                             int cursorLocation = ado::adUseClient);
std::shared_ptr<ado::Recordset> ABRETABLAMYSQL(const std::shared_ptr<ado::Connection>& conn, std::string_view sql,
                                               const std::vector<rt::Value>& params = {},
                                               int cursorType = ado::adOpenDynamic,
                                               int lockType = ado::adLockOptimistic,
                                               int cursorLocation = ado::adUseClient);

// ORCS becomes the template recordset "Select * From numeros" on the connection, which the
// routines clone or point at their own queries.
void openTemplateRecordset(const std::shared_ptr<ado::Connection>& conn, Logging logging);

// Closes the template recordset ORCS and the connection held in the named variable, as a cycle
// does before it reconnects. Nothing raises: what cannot be closed is replaced all the same.
void closeTemplateAndConnection(std::string_view connectionVariable) noexcept;

// Registers the four routines for expressions. ABREBDADO and ABREBDMYSQL take (driver, port,
// server, database, user, password) and give the list {success, connection};
// ABRETABLAADO and ABRETABLAMYSQL take (connection, SQL text, cursor type, lock type,
// cursor location, list of bound values), empty values meaning the defaults, and give the
// recordset. The production-board program registers the silent routines under all four
// names (loggingTwins false).
void registerDatabaseRoutines(bool loggingTwins = true);

}  // namespace frame
