#pragma once

// The program folder of the tests that run the system's routines in-process.

#include <filesystem>

namespace testsupport {

// Makes the folder os::programFolder() for as long as it lives, with its "Errores" folder for
// the logs when asked; no program folder of its own afterwards.
class ProgramFolder {
public:
    enum Logs { WithoutLogs, WithLogs };
    explicit ProgramFolder(const std::filesystem::path& folder, Logs logs = WithoutLogs);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
};

}  // namespace testsupport
