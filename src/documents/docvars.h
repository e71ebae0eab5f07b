#pragma once

// The document variables: one program-wide variable per header and partner column, named
// ZCVAR + column, created by each cycle with its default and filled by the loaders.

#include "runtime/value.h"

namespace documents {

// The lists of pairs {column, default expression} that ACAMPOSGET holds: 218 sales columns
// (MaesFaVe and Clientes) and 144 purchase columns (MaesFaCo and Proveedores), in order.
rt::Value salesFieldList();
rt::Value purchaseFieldList();

// Evaluates each default in list order and assigns it to ZCVAR + column, creating the
// variable in the caller's scope when it does not exist.
void createDocumentVariables(const rt::Value& fieldList);

}  // namespace documents
