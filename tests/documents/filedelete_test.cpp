/*
 * Runs FILEDELETE on real files in temporary folders and compares what is left with what should be
 * left. It also tries the mask matching of the platform layer directly, for names that are awkward
 * to create as files, and the call through the routine registry. A folder argument ends with its
 * separator, because mask and folder are passed as two texts.
 */
#include "documents/filedelete.h"

#include "documents/worktables.h"
#include "platform/os/os.h"
#include "runtime/registry.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(FileDelete, MasksMatchOrdinaryFilesWithoutRegardToCase) {
    // The names cover both letter cases, a leading dot, no extension and, as d.xml, a folder. The
    // dot file survives "*.*" and "*", while "noext" goes with "*.*" although it has no dot.
    const std::set<std::string> all = {"a.XML",       "b.xml", "c.txt",        "ab.txt",
                                       ".hidden.xml", "noext", "DETAVENT.DBF", "d.xml"};
    struct Case {
        const char* mask;
        std::set<std::string> deleted;
    } cases[] = {
        {"*.xml", {"a.XML", "b.xml"}},
        {"?.txt", {"c.txt"}},
        {"DetaVent.Dbf", {"DETAVENT.DBF"}},
        {"*.*", {"a.XML", "b.xml", "c.txt", "ab.txt", "noext", "DETAVENT.DBF"}},
        {"*", {"a.XML", "b.xml", "c.txt", "ab.txt", "noext", "DETAVENT.DBF"}},
        {"A*", {"a.XML", "ab.txt"}},
        {"missing.txt", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : all)
            if (name != "d.xml") writeFile(dir.path() / name, "x");
        fs::create_directory(dir.path() / "d.xml");  // a folder is never deleted
        documents::FILEDELETE(c.mask, dir.withSlash());
        // The survivors are compared as a whole set, so a file deleted by mistake fails the case
        // just as one left behind does.
        std::set<std::string> expected;
        for (const std::string& name : all)
            if (!c.deleted.count(name)) expected.insert(name);
        EXPECT_EQ(namesIn(dir.path()), expected) << c.mask;
    }
}

// A missing folder is no error. A backslash works as a separator both at the end of the folder and
// inside the mask, so the two calls empty "sub" and leave keep.xml above it.
TEST(FileDelete, QuietOnMissingFoldersAndFollowsWindowsPaths) {
    TempDir dir;
    EXPECT_NO_THROW(documents::FILEDELETE("*.xml", (dir.path() / "missing").string() + "/"));
    fs::create_directory(dir.path() / "sub");
    writeFile(dir.path() / "sub" / "123.xml", "x");
    writeFile(dir.path() / "sub" / "123.zip", "x");
    writeFile(dir.path() / "keep.xml", "x");
    documents::FILEDELETE("123.xml", dir.withSlash() + "sub\\");
    documents::FILEDELETE("sub\\*.zip", dir.withSlash());
    EXPECT_TRUE(namesIn(dir.path() / "sub").empty());
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"keep.xml", "sub"}));
}

// The name comes first and the mask second. A star in the name is an ordinary character, and one
// in the mask may span dots: "a*.C" takes "a.b.c", with the star covering ".b".
TEST(FileDelete, StarInTheMaskIsAlwaysTheWildcard) {
    EXPECT_TRUE(os::matchesMask("*x.tmp", "*.tmp"));
    EXPECT_TRUE(os::matchesMask("*x", "*"));
    EXPECT_TRUE(os::matchesMask("Readme", "*.*"));
    EXPECT_TRUE(os::matchesMask("a.b.c", "a*.C"));
    EXPECT_FALSE(os::matchesMask("ab", "a"));
    EXPECT_FALSE(os::matchesMask("a.txt", "?.xml"));
    EXPECT_FALSE(os::matchesMask("x.y", "*.z*.*"));
}

TEST(FileDelete, CallableByName) {
    documents::registerWorkTableRoutines();
    TempDir dir;
    writeFile(dir.path() / "Old.PDF", "x");
    rt::Args args({rt::Value::text("old.pdf"), rt::Value::text(dir.withSlash())});
    // The routine has no result, so the call by name returns an empty value; the deletion itself
    // is checked in the folder.
    EXPECT_TRUE(rt::registry().call("FILEDELETE", args).isEmpty());
    EXPECT_TRUE(namesIn(dir.path()).empty());
}
