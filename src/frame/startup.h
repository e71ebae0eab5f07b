#pragma once

// The entry of the e-invoicing program and its tray menu.

#include "platform/gui/gui.h"

#include <string_view>

namespace frame {

// The program's whole run: single instance, settings, the connection file, the three database
// connections, the user gate and the work-table folders, then the main window "MorvantaFE"
// with its 30-second timer (the routine RTIMER) and its tray icon, until the window closes.
// Ends early, silently, when another instance runs, and after its log line when the
// administration or credentials database fails or the user gate refuses. The program-wide
// variables it creates (the settings among them) belong to it. Needs the gui::Application.
void MAIN(std::string_view documentNumber);

// Pops up the menu with the one item "Cerrar Aplicación" over the tray icon; choosing it
// closes the window held in OAPP as its close box does.
void MENUTRAY(int row, int col, gui::Tray& tray);

// MAIN (document number) and MENUTRAY (row, column, tray).
void registerStartupRoutines();

}  // namespace frame
