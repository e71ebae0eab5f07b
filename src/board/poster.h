#pragma once

// The board's network client and a field-picture helper.

#include "platform/ado/recordset.h"
#include "runtime/result.h"

#include <string>
#include <string_view>

namespace board {

// Posts the form body to the address (HTTP POST, the one header "Content-Type:
// application/x-www-form-urlencoded", the body in UTF-8) and waits for the answer: its text
// whatever the status, or the failure of the post. Bounded by the connect and transfer
// time-outs of platform/http; never raises, logs nothing.
rt::Result<std::string> GETURL(std::string_view address, std::string_view body);

// The number picture of a column from its ADO type: "9" for each digit of its Precision, then
// for a decimal column "." and a "9" for each of its NumericScale digits, for DOUBLE and
// currency columns ".99"; "" for a column that is not a number. A name the recordset has no
// field for, or a closed recordset, raises.
std::string CREAPICT(const ado::Recordset& rs, std::string_view column);

// Registers GETURL (address, body: the answer text or the empty value) and CREAPICT
// (recordset, column name).
void registerPosterRoutines();

}  // namespace board
