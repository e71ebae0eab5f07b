#pragma once

// The start-up shell that both programs' MAIN build on (Tarsodex, the e-invoicing program, and
// Tarsoplan, the production board): the single-instance rule, the settings and connection-file
// steps, the Windows-user rule, and the main window with its icon, timer and tray icon, whose
// tray menu MENUTRAY ends the program.
// Each program gives its own mutex names, user setting, title, tooltip, interval and timer
// action; what it does before and after is its own MAIN's.
//
// The window's objects live in program-wide variables, as the programs' routines expect them:
// OICON (the icon "MorvantaR.ICO"), OAPP (the window), OTIMER (the timer) and OTRAY (the tray
// icon). The handlers read them from there, so the window does not keep itself alive.

#include "platform/gui/gui.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// Makes the program's own folder the current folder, first thing at start, so that the names the
// programs use relative to the current folder ("Errores\", "TmpDbf\", the send folders,
// "Formatos\") lead into the installation wherever the program was started from.
void enterProgramFolder();

// A start-up that ends on a failure: one line on standard error, "<program>: start-up failed:
// <step>: <reason>" (the reason must hold no secret), and the exit status becomes 1.
void startupFailed(std::string_view step, std::string_view reason);
// The exit status of the program: 0, or 1 once startupFailed() was called.
int exitStatus();

// The connection file's steps of both start-ups, after the first read of the settings files:
// IPTXT the deciphered "ip.txt" under ZCLAVEIP and ZCODEMP its line 3; "Morvanta.ini" read again
// (now the company's own folder of settings comes first); CIP and CPASS its lines 1 and 2.
void readConnectionFile();
// The last settings steps of both start-ups, once the company is known: ZBASEDEDATOS, when set,
// becomes ZCODEMP; "Morvanta.ini" is read a third time and, when ZRUTINI names a folder,
// "Morvanta2.ini" there.
void readFinalSettings();

// Whether another instance runs: tests the named mutexes in order, the program's own file name
// first and then the fixed names (a fixed name equal to the own name is not tested twice), and
// stops at the first one held elsewhere. The names taken stay held until the process ends, so
// that a later start of either build finds one of them. True as well when a lock cannot be
// taken safely (see os::isHeldElsewhere): the start-up then fails with the reason.
bool anotherInstanceRuns(const std::vector<std::string>& fixedNames);

// Whether the current Windows user may run the program under a user setting: an empty (or
// blank) setting lets everyone through, any other must begin with the user name (the text
// comparison "=", so an empty user name passes every setting).
bool userMayRun(std::string_view userSetting);

struct MainWindow {
    std::string title;                  // the window's title
    std::string toolTip;                // the tray icon's tooltip
    int intervalMs = 0;                 // the timer's interval, above 0
    std::function<void()> timerAction;  // each tick; nothing it raises goes further
    // Runs once after the window is made and before the timer exists (Tarsoplan's first cycle);
    // nothing it raises goes further.
    std::function<void()> beforeTimer;
};

// Makes OICON and OAPP, runs beforeTimer, makes and starts OTIMER, shows the window and runs
// its message loop until the window has closed. Once shown, the window makes OTRAY with the
// tooltip; a left click on it shows the box "Left CLick", a right click calls MENUTRAY; the
// right mouse button in the window sets the tooltip to "Hola"; closing the window ends the
// tray icon. Needs the gui::Application.
void runMainWindow(const MainWindow& setup);

// Pops up the menu with the one item "Cerrar Aplicación" over the tray icon; choosing it
// closes the window held in OAPP as its close box does.
void MENUTRAY(int row, int col, gui::Tray& tray);

// MENUTRAY (row, column, tray).
void registerShellRoutines();

}  // namespace frame
