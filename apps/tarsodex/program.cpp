/*
 * Registers the routines before MAIN starts and reads the exit status after it returns.
 */
#include "program.h"

#include "cycle/cycle.h"
#include "documents/routines.h"
#include "frame/routines.h"
#include "frame/shell.h"
#include "frame/startup.h"
#include "platform/gui/gui.h"
#include "printing/routines.h"
#include "runtime/text.h"
#include "stock/stock.h"

#include <string>

namespace tarsodex {

// Without an argument MAIN gets an empty text; arguments after the first are ignored.
int run(int argc, char** argv) {
    // A local of run, so it outlives the whole of MAIN.
    gui::Application app;

    frame::registerFrameRoutines();
    frame::registerStartupRoutines();
    documents::registerDocumentRoutines();
    printing::registerPrintingRoutines();
    cycle::registerCycleRoutines();
    stock::registerStockRoutines();

    // The command line comes in UTF-8; inside, every text is Windows-1252.
    frame::MAIN(argc > 1 ? rt::fromUtf8(argv[1]) : std::string());
    return frame::exitStatus();
}

}  // namespace tarsodex
