#pragma once

// Code 128 held in one code set from start to stop (private to the barcode kit). The zint of
// Debian 12 chooses the code sets itself and cannot be told to keep to set A or C, so a symbol
// in one set is built here from the symbology's table (ISO/IEC 15417).

#include "platform/barcode/barcode.h"

#include <string_view>

namespace barcode::detail {

// set: 'A', 'B' or 'C'. A text that set cannot hold: rt::RuntimeError.
Matrix encodeCode128InSet(char set, std::string_view text);

}  // namespace barcode::detail
