/*
 * Sets up and takes down the process-wide state that in-process printing needs, around the company
 * session of the base class. SetUp() starts with the base, whose folder it then enters, and
 * TearDown() goes the opposite way, leaving that folder and destroying the application before the
 * base cleans up.
 */
#include "support/printing_session.h"

#include "documents/routines.h"
#include "frame/routines.h"
#include "platform/os/os.h"
#include "platform/printer/printer.h"
#include "printing/routines.h"
#include "runtime/registry.h"
#include "runtime/text.h"

#include <cstdlib>

namespace testsupport {
namespace fs = std::filesystem;

void PrintingSessionTest::SetUpTestSuite() {
    if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void PrintingSessionTest::SetUp() {
    CompanySessionTest::SetUp();
    app = std::make_unique<gui::Application>();
    previousFolder = fs::current_path();
    fs::current_path(dir.path());
    printer::setup() = {};
    frame::registerFrameRoutines();
    documents::registerDocumentRoutines();
    printing::registerPrintingRoutines();
    rt::registry().add("PROBE", [](rt::Args& a) {
        std::string call;
        // Arguments described as A and B are recorded as "A|B"; a call without arguments is
        // recorded as an empty text.
        for (std::size_t i = 0; i < a.size(); ++i) call.append(i ? "|" : "").append(rt::describe(a[i]));
        probed().push_back(call);
        return rt::Value(0);
    });
    probed().clear();
}

void PrintingSessionTest::TearDown() {
    fs::current_path(previousFolder);
    printer::setup() = {};
    app.reset();
    CompanySessionTest::TearDown();
}

std::vector<std::string>& PrintingSessionTest::probed() {
    // One list serves all tests of the process, which is why SetUp() clears it.
    static std::vector<std::string> calls;
    return calls;
}

}  // namespace testsupport
