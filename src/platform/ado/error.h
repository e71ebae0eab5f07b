#pragma once

#include "runtime/error.h"

#include <string>

namespace ado {

// A failed ODBC call: the driver's SQLSTATE, its native error code and its text. The text
// never carries the connection string or the password: both are blotted out before the
// error is made.
class Error : public rt::RuntimeError {
public:
    Error(const std::string& what, std::string sqlState, long nativeCode, std::string driverText)
        : rt::RuntimeError(what + ": [" + sqlState + "] " + std::to_string(nativeCode) + " " + driverText),
          sqlState_(std::move(sqlState)),
          nativeCode_(nativeCode),
          driverText_(std::move(driverText)) {}

    const std::string& sqlState() const { return sqlState_; }
    long nativeCode() const { return nativeCode_; }
    const std::string& driverText() const { return driverText_; }
    // Whether the statement found its session gone (server restarted, connection killed or idle
    // too long, a server that stopped answering): the next statement opens a new one.
    bool sessionLost() const {
        // 2006 gone away, 2013 and 2055 lost during a query, 1927 killed, 4031 disconnected for
        // inactivity.
        switch (nativeCode_) {
        case 2006:
        case 2013:
        case 2055:
        case 1927:
        case 4031: return true;
        default: return sqlState_.starts_with("08");
        }
    }

private:
    std::string sqlState_;
    long nativeCode_;
    std::string driverText_;
};

}  // namespace ado
