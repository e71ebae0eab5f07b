// The zip of a customer mail, read back with unzip.

#include "cycle/zip.h"

#include "support/command.h"
#include "support/file_limit.h"
#include "support/samples.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::randomBytes;
using testsupport::runCommand;
using testsupport::shellQuote;

class Zip : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) const {
        fs::create_directories((dir.path() / name).parent_path());
        testsupport::writeFile(dir.path() / name, bytes);
        return (dir.path() / name).string();
    }
    std::string unzip(const std::string& options, int* status = nullptr) const {
        return runCommand("unzip " + options + " " + shellQuote(zip) + " 2>&1", status);
    }

    testsupport::TempDir dir;
    std::string zip = (dir.path() / "pdf" / "FE1.zip").string();
};

TEST_F(Zip, MembersUnderTheirBareNames) {
    const std::string pdf = randomBytes(70000) + "\x1A";
    const std::string xml = std::string(5000, 'x') + "\n";
    file("pdf/FE1.zip", "an older archive");
    ASSERT_TRUE(cycle::writeZip(zip, {file("pdf/FE1.pdf", pdf), (dir.path() / "missing.xml").string(),
                                      file("Sent/attacheddocument_face_f900FE1.xml", xml)}));
    int status = -1;
    const std::string tested = unzip("-t", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_EQ(unzip("-Z1"), "FE1.pdf\nattacheddocument_face_f900FE1.xml\n");
    EXPECT_EQ(unzip("-p", nullptr).size(), pdf.size() + xml.size());
    EXPECT_EQ(runCommand("unzip -p " + shellQuote(zip) + " FE1.pdf"), pdf);
    // Deflated at the maximum level: unzip shows it as "Defl:X".
    EXPECT_NE(unzip("-v").find("Defl:X"), std::string::npos) << unzip("-v");
    EXPECT_FALSE(fs::exists(zip + ".part"));
}

// A disk that fills while the archive is written: nothing at the path, not even the older one.
TEST_F(Zip, FullDiskLeavesNoArchive) {
    const std::string pdf = file("pdf/FE1.pdf", randomBytes(200000));
    file("pdf/FE1.zip", "an older archive");
    EXPECT_EQ(testsupport::inChildWithFileLimit(100000, [&] { return cycle::writeZip(zip, {pdf}) ? 1 : 0; }), 0);
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(zip + ".part"));
    // With room, the same call writes it.
    EXPECT_TRUE(cycle::writeZip(zip, {pdf}));
    EXPECT_EQ(unzip("-Z1"), "FE1.pdf\n");
}

}  // namespace
