#pragma once

namespace printing {

// Registers the public routines of the printed representation by name: IMPPDFFE, RCAJA,
// PRINTCM, FUNBUSSER, FUNSELCSE and QRCODE.
void registerPrintingRoutines();

}  // namespace printing
