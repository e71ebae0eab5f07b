#pragma once

// A company session that draws and prints in-process: Qt's application (on the offscreen
// platform where there is a display, so nothing waits for a person), the session's folder as the
// current folder, the program-wide printer set-up cleared, the routines of the frame, the
// documents and the printing registered, and a routine PROBE through which layouts report the
// values they see while they are drawn.

#include "platform/gui/gui.h"
#include "support/company_session.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PrintingSessionTest : public CompanySessionTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // What the probe calls saw so far in this test: each call's arguments described and joined
    // by "|".
    static std::vector<std::string>& probed();

    std::unique_ptr<gui::Application> app;
    std::filesystem::path previousFolder;
};

}  // namespace testsupport
