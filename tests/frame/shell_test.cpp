// The start-up shell's single-instance rule where its lock cannot be taken safely.

#include "frame/shell.h"

#include "platform/os/os.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// A lock folder that other users may enter could let one of them hold the lock or point it
// elsewhere: the program does not start, and says why.
TEST(SingleInstance, ALockFolderOpenToOthersFailsTheStartUp) {
    testsupport::TempDir locks;
    namespace fs = std::filesystem;
    fs::permissions(locks.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ::setenv("XDG_RUNTIME_DIR", locks.path().c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(frame::anotherInstanceRuns({"Tarsodex.Exe", "Tarsodex64.Exe"}));
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(said, os::programFileName() + ": start-up failed: the single-instance lock: " + locks.path().string() +
                        " is not a folder of this user's alone\n");
    EXPECT_EQ(frame::exitStatus(), 1);
    EXPECT_TRUE(fs::is_empty(locks.path()));
}
