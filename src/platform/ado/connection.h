#pragma once

// A database connection with the behaviour of ADO's Connection, over unixODBC and the
// driver its connection string names. Program-wide variables hold it as an object value.
//
// Every wait is bounded: the open by the connection time-out, each read and write of the link
// by the command time-out and a few seconds, a statement by the command time-out. A statement
// that fails because the session is gone (a server restart, an idle time-out, a server that
// stopped answering) leaves the connection open, as ADO's State stays; the next statement on
// it opens a new session with the same parameters first.

#include "runtime/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

namespace odbc {
struct ConnectionState;
}
class Recordset;

class Connection : public rt::Object {
public:
    static constexpr const char* kTypeName = "Connection";

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    std::string typeName() const override { return kTypeName; }

    // Seconds an open may take; 60 by default; 0 for no limit.
    void setConnectionTimeout(int seconds);
    int connectionTimeout() const;
    // Seconds a statement may run; a longer one is killed on the server and fails with
    // SQLSTATE HYT00, and the connection goes on. 60 by default; 0 for no limit.
    void setCommandTimeout(int seconds);
    int commandTimeout() const;
    // The ODBC connection string, in Windows-1252. It holds the password, so it can be set
    // but not read back, and no error message ever shows it.
    void setConnectionString(std::string text);

    // Opens the connection (SQLDriverConnect, never prompting). A failure raises ado::Error;
    // opening an open connection raises rt::RuntimeError.
    void open();
    // Closes the connection, and with it every recordset opened on it. Harmless when the
    // connection is not open.
    void close();
    bool isOpen() const;

    // Runs one statement with its values bound to the "?" markers, in order; the number of
    // rows it matched (the OPTION flag 2 of the connection string makes an UPDATE count the
    // rows it found, not only those it changed). A closed connection raises rt::RuntimeError,
    // a failing statement ado::Error.
    long long execute(std::string_view sql, const std::vector<rt::Value>& params = {});

private:
    friend class Recordset;
    std::unique_ptr<odbc::ConnectionState> state_;
};

}  // namespace ado
