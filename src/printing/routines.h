#pragma once

namespace printing {

// Registers the public routines of the printed representation and mail by name: IMPPDFFE,
// RCAJA, PRINTCM, FUNBUSSER, FUNSELCSE, QRCODE and EMAIL.
void registerPrintingRoutines();

}  // namespace printing
