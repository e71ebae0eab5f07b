#pragma once

// Database access with ADO's semantics over unixODBC: Connection, Recordset, their errors
// and ADO's codes.

#include "platform/ado/connection.h"
#include "platform/ado/error.h"
#include "platform/ado/recordset.h"
#include "platform/ado/types.h"
