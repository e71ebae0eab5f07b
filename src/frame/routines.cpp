#include "frame/routines.h"

#include "frame/database.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "frame/shell.h"
#include "frame/words.h"

namespace frame {

void registerFrameRoutines() {
    registerNumberRoutines();
    registerWordRoutines();
    registerSettingsRoutines();
    registerDatabaseRoutines();
    registerShellRoutines();
}

}  // namespace frame
