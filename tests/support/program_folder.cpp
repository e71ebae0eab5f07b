/*
 * Sets the program folder on construction; the destructor passes a fixed value, so nested objects
 * do not bring back an outer folder.
 */
#include "support/program_folder.h"

#include "platform/os/os.h"

namespace testsupport {

ProgramFolder::ProgramFolder(const std::filesystem::path& folder, Logs logs) {
    os::setProgramFolder(folder.string());
    if (logs == WithLogs) std::filesystem::create_directories(folder / "Errores");
}

ProgramFolder::~ProgramFolder() { os::setProgramFolder(""); }

}  // namespace testsupport
