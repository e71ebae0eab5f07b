// The stand-in for the external signer, as the program starts it: detached, 22 arguments.

#include "support/standin_signer.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::standInCallLine;
using testsupport::TempDir;

namespace {

// An installation folder with the stand-in in place of the signer and a send folder.
struct Install {
    // The three fields are initialised in this order and depend on it: program is installed below
    // dir, and sent is derived from program.
    TempDir dir;
    fs::path program = testsupport::installStandInSigner(dir.path());
    fs::path sent = program.parent_path() / "SentSETP";

    Install() { fs::create_directories(sent); }
    void mode(const std::string& m) const { testsupport::setStandInSignerMode(dir.path(), m); }
    fs::path calls() const { return testsupport::standInSignerCalls(dir.path()); }
};

bool waitForFile(const fs::path& p) {
    return testsupport::waitUntil([&] { return fs::exists(p); });
}

// Compares the whole text, so a record that is still being written does not pass.
bool waitForText(const fs::path& p, const std::string& text) {
    return testsupport::waitUntil([&] { return readFile(p) == text; });
}

// The send folder goes in twice, at positions 7 and 11. The partner name carries raw double quotes
// and accented letters, so a fault in passing arguments to the process would show in the record.
std::vector<std::string> arguments(const std::string& sentFolder, const std::string& number, const std::string& prefix,
                                   const std::string& kind) {
    // clang-format off
    return {"900123456", "7", "tech-key", "12345", "soft-id", "test-set", sentFolder, "cert.p12", "cert-pass",
            "serial", sentFolder, number, prefix, rt::W1252("Pedro Núñez &amp; \"Cía\""), "3", "800999111",
            std::string(96, 'c'), rt::W1252("Compañía"), "AE002", "FacturaVenta", "1207", kind};
    // clang-format on
}

}  // namespace

TEST(StandInSigner, RecordsItsCallAndAnswersLikeTheSigner) {
    struct Case {
        const char* name;
        const char* mode;  // nullptr: no control file
        std::string number, prefix, kind;
        std::vector<std::string> files;  // result files expected, the final one last
    } cases[] = {
        {"invoice",
         nullptr,
         "990001",
         "SETP",
         "1",
         {"990001Firmada.xml", "990001.zip", "attacheddocument_face_f800999111SETP990001.xml"}},
        {"credit note, nc answer",
         "nc",
         "NC7",
         "",
         "2",
         {"NC7Firmada.xml", "NC7.zip", "attacheddocument_face_nc800999111NC7.xml"}},
        {"support document", "answer", "45", "DE", "9", {"45APP.xml"}},
    };
    // A new installation for each case starts with no call record and an empty send folder, which
    // the exact comparisons below rely on.
    for (const auto& c : cases) {
        Install in;
        if (c.mode) in.mode(c.mode);
        // the send folder without its trailing separator, as the program passes it
        auto args = arguments(in.sent.string(), c.number, c.prefix, c.kind);
        ASSERT_TRUE(os::startDetached(in.program.string(), args)) << c.name;
        // The process is detached, so there is no exit to wait for. The last file in the list is
        // the signal, and the others are then expected at once, without another wait.
        ASSERT_TRUE(waitForFile(in.sent / c.files.back())) << c.name;
        // Read without polling: the call has to be recorded before the final result file appears.
        EXPECT_EQ(readFile(in.calls()), standInCallLine(args)) << c.name;
        for (const auto& f : c.files) {
            ASSERT_TRUE(fs::exists(in.sent / f)) << c.name << ": " << f;
            if (f.ends_with(".xml")) {
                // Needs xmllint on the path; a zero exit status means the file parses as XML.
                int rc = std::system(("xmllint --noout '" + (in.sent / f).string() + "'").c_str());
                EXPECT_EQ(rc, 0) << f;
            } else {
                // The archive is tested by reading its entries and checking their checksums, not
                // just by its name.
                int rc = std::system(("unzip -tq '" + (in.sent / f).string() + "' >/dev/null").c_str());
                EXPECT_EQ(rc, 0) << f;
            }
        }
        // A default-constructed directory_iterator is the end, so the distance is the number of
        // entries.
        std::size_t inFolder = std::distance(fs::directory_iterator(in.sent), fs::directory_iterator());
        EXPECT_EQ(inFolder, c.files.size()) << c.name;  // nothing else, no leftovers
    }
}

TEST(StandInSigner, SilentModeOnlyRecordsAndCallsAccumulate) {
    Install in;
    in.mode("silent");
    auto first = arguments(in.sent.string(), "1", "SETP", "1");
    auto second = arguments(in.sent.string(), "2", "SETP", "1");
    ASSERT_TRUE(os::startDetached(in.program.string(), first));
    // The second signer starts after the first record is complete; otherwise the two detached
    // processes could record in either order.
    ASSERT_TRUE(waitForText(in.calls(), standInCallLine(first)));
    ASSERT_TRUE(os::startDetached(in.program.string(), second));
    // Both lines must be there in order, which shows that a call is appended and does not replace
    // the record.
    EXPECT_TRUE(waitForText(in.calls(), standInCallLine(first) + standInCallLine(second))) << readFile(in.calls());
    // A stand-in that answered would have by now.
    EXPECT_FALSE(testsupport::waitUntil([&] { return !fs::is_empty(in.sent); }, std::chrono::milliseconds(300)));
}
