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

private:
    std::string sqlState_;
    long nativeCode_;
    std::string driverText_;
};

}  // namespace ado
