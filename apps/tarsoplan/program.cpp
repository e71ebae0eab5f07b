#include "program.h"

#include "board/routines.h"
#include "board/startup.h"
#include "frame/routines.h"
#include "frame/shell.h"
#include "platform/gui/gui.h"

namespace tarsoplan {

int run() {
    gui::Application app;

    frame::registerFrameRoutines(/*loggingDatabaseTwins=*/false);
    board::registerBoardRoutines();

    board::MAIN();  // the program takes no command-line argument
    return frame::exitStatus();
}

}  // namespace tarsoplan
