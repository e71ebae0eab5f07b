#pragma once

// The board cycle of the production-board program, run once at start and then on every tick.

namespace board {

// One run: the re-entry flag NTIMER; the company database ZCODEMP reopened on CIP with CPASS
// (OCONEXION, and ORCS as the working recordset); every employee marked changed (StatusW 1)
// posted to ZAPIWEBURLTP + "/apiweb/personal.php" and marked sent when the answer begins with
// "OK"; then the pending, in-process and done quantities per operation, per operation and
// product group, and per board employee worked out from the tasks dated from ZFECINIE on, the
// board cleared ("truncate=SI" to "/apiweb/tablero1.php") and its non-empty rows posted again.
// Each step writes its line "=<step> dd/mm/yyyy hh:mm:ss" to "Errores\eTablero.txt". A
// query that cannot be opened ends the run where it stands; the next run starts afresh.
// Never raises, never shows a message.
void RTIMER();

// Registers RTIMER.
void registerCycleRoutines();

}  // namespace board
