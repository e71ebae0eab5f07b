#pragma once

// The entry of the e-invoicing program, built on the start-up shell (frame/shell.h).

#include <string_view>

namespace cycle {

// The title of the e-invoicing program's main window, by which single-document mode closes it.
inline constexpr std::string_view kWindowTitle = "MorvantaFE";

// The program's whole run: program folder as the current folder, single instance, settings, the connection file, the
// three database connections, the user gate and the work-table folders, then the main window "MorvantaFE" with its
// 30-second timer (RTIMER) and its tray icon, until the window closes. Ends early, silently, when another instance
// runs; after its log line when the user gate refuses; after its log line and a line on standard error, with exit
// status 1 (frame::exitStatus), when the administration or credentials database fails. The program-wide variables it
// creates (the settings among them) belong to it. Needs the gui::Application.
void MAIN(std::string_view documentNumber);

// MAIN (document number).
void registerStartupRoutines();

}  // namespace cycle
