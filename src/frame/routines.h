#pragma once

namespace frame {

// Registers the public routines of the program frame that both programs carry under their
// names: the number, word, settings and database routines and MENUTRAY. Each program
// registers its own MAIN (Tarsodex: registerStartupRoutines() of cycle/startup.h). The
// production-board program gives loggingDatabaseTwins false: its database routines write no log
// line under any of their four names (registerDatabaseRoutines).
void registerFrameRoutines(bool loggingDatabaseTwins = true);

}  // namespace frame
