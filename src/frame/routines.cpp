/*
 * Fills the routine registry by running each frame module's own registration in turn, handing the
 * logging choice to the database module alone.
 */
#include "frame/routines.h"

#include "frame/database.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "frame/shell.h"
#include "frame/words.h"

namespace frame {

void registerFrameRoutines(bool loggingDatabaseTwins) {
    registerNumberRoutines();
    registerWordRoutines();
    registerSettingsRoutines();
    registerDatabaseRoutines(loggingDatabaseTwins);
    registerShellRoutines();
}

}  // namespace frame
