#pragma once

// The start-up of the production-board program, built on the start-up shell (frame/shell.h).

namespace board {

// The program's whole run: the single instance (its own file name, "Tarsoplan.Exe",
// "Tarsoplan64.Exe"), prepareBoard(), then the main window "Morvanta Ip" with its tray icon
// "Morvanta Tablero de Producción", one board cycle before the timer exists, and the timer of
// ZTIMETARSOPLAN minutes running the cycle until the window closes; from the program folder as
// the current folder. Ends early and without a message when another instance runs or
// prepareBoard() says so; a start-up that failed also says why on standard error and makes the
// exit status 1 (frame::startupFailed). The program-wide variables it
// creates (the settings among them) belong to it. Needs the gui::Application.
void MAIN();

// MAIN (no arguments).
void registerStartupRoutines();

// The start-up's own steps, between the single-instance test and the window: the settings
// with their defaults, the log "Errores\eTablero.txt" reset to one empty line, the settings
// files and the connection file (CIP, CPASS, ZCODEMP), the default company of the
// administration database (its code as it stands and its FECINIE), the start-up log line
// "=<company>dd/mm/yyyy hh:mm:ss", ZBASEDEDATOS, the third settings read and the two guards.
// False when the program is to end: a run-time failure while reading the default company,
// ZAPIWEBUSERTP naming another user, or no ZAPIWEBURLTP. An administration database that
// cannot be reached leaves the connection file's company and today as ZFECINIE.
bool prepareBoard();

// The timer interval for ZTIMETARSOPLAN minutes. A value of 0 or less (or not a number) gives
// no usable interval and falls back to the default 10 minutes; one longer than the timer can
// hold (about 24 days) is cut to that.
int timerIntervalMs(double minutes);

}  // namespace board
