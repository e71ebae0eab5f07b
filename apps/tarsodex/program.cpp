#include "program.h"

#include "cycle/cycle.h"
#include "cycle/startup.h"
#include "documents/routines.h"
#include "frame/routines.h"
#include "frame/shell.h"
#include "platform/gui/gui.h"
#include "printing/routines.h"
#include "runtime/text.h"
#include "stock/stock.h"

#include <string>

namespace tarsodex {

int run(int argc, char** argv) {
    gui::Application app;

    frame::registerFrameRoutines();
    documents::registerDocumentRoutines();
    printing::registerPrintingRoutines();
    cycle::registerCycleRoutines();
    cycle::registerStartupRoutines();
    stock::registerStockRoutines();

    // The command line comes in UTF-8; inside, every text is Windows-1252.
    cycle::MAIN(argc > 1 ? rt::fromUtf8(argv[1]) : std::string());
    return frame::exitStatus();
}

}  // namespace tarsodex
