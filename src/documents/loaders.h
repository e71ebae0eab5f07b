#pragma once

// The loaders of one document of the company database: the header and partner rows into the
// document variables, the lines into the lines work table (with each line's prices and totals
// worked out) and the serial numbers into DetaSer. Every query runs through one clone of the
// template recordset ORCS, with its keys bound as parameters.

#include "runtime/value.h"

namespace documents {

// One sales document (invoice, credit note, debit note): MaesFaVe, Clientes, DetaFaVe into
// DetaVent, Seriales into DetaSer, then the salesperson (personal) and the bank account
// (cuentasbanco). The key comes from CNROFAVE, CTIPFAVE and CCODCLI. fieldList is the sales
// ACAMPOSGET; only its column names are used.
// False when ORCS cannot be cloned or a query cannot be opened; true otherwise, also for a
// document without a header row. An article lookup that fails outright, a TipVenD outside
// ATIPVEN or a NULL in a line column copied outside a guarded step raises rt::RuntimeError.
bool CARGARFV(const rt::Value& fieldList);

// One purchase document: MaesFaCo, Proveedores, DetaFaCo into DetaComp and Seriales into
// DetaSer, keyed on CCODPRO, CNROFACO and CTIPFACO. fieldList is the purchase ACAMPOSGET.
// Results and errors as for CARGARFV, with TipComD and ATIPCOM.
bool CARGARFC(const rt::Value& fieldList);

// Registers CARGARFV and CARGARFC (one argument, the list; a logical result).
void registerLoaderRoutines();

}  // namespace documents
