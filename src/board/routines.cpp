/*
 * Gathers the board's separate registration functions into one call for the program's start.
 */
#include "board/routines.h"

#include "board/cycle.h"
#include "board/poster.h"
#include "board/startup.h"

namespace board {

void registerBoardRoutines() {
    registerStartupRoutines();
    registerCycleRoutines();
    registerPosterRoutines();
}

}  // namespace board
