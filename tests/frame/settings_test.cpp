/*
 * Checks how settings get their defaults and how an ini file then changes them. The fixture
 * creates the settings anew for each test and points the program folder at a temporary directory,
 * where apply writes a file and has it read. The values live in the shared variables behind
 * vars(), so files applied one after another build on each other until createSettings is called
 * again.
 */
#include "frame/settings.h"

#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

using rt::Value;
using rt::vars;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { frame::createSettings(); }
    // Writes Morvanta.ini next to the program and applies it.
    void apply(const std::string& content) {
        writeFile(dir.path() / "Morvanta.ini", content);
        // An ASSERT in a helper leaves the helper alone: the test goes on after a failed read,
        // though it is marked as failed.
        ASSERT_TRUE(frame::INIMORVANTA("Morvanta.ini"));
    }
    rt::VarScope scope;
    TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path()};
};

}  // namespace

TEST_F(SettingsFile, DefaultsHaveTheirTypes) {
    EXPECT_EQ(vars().text("ZORIGENBD"), "MySQL ODBC 5.1 Driver");
    EXPECT_EQ(vars().number("ZPORTBD"), 3306);
    EXPECT_FALSE(vars().logical("ZPDFFE"));
    // The default is forty blanks, not an empty text.
    EXPECT_EQ(vars().text("ZCODDEP"), std::string(40, ' '));
    EXPECT_EQ(vars().date("ZFECRDIAN"), rt::Date::fromYmd(2008, 1, 1));
    EXPECT_EQ(vars().text("ZBODYFE").size(), 96u);
    EXPECT_EQ(vars().read("ATIPVEN").asList()->size(), 7u);
    auto sizes = vars().read("ZATALLAS").asList();
    ASSERT_EQ(sizes->size(), 57u);
    // Positions count from 0, so this is the fiftieth of the 57 entries.
    EXPECT_EQ(sizes->at(49).asText(), "U");
    EXPECT_EQ(vars().read("ZATALLASE").asList()->at(5).asText(), "05");
    EXPECT_EQ(vars().text("ZTALLASVEN").substr(0, 16), "Talla00,Talla01,");
    EXPECT_EQ(vars().read("AFORPAGH").asList()->size(), 12u);
    EXPECT_EQ(vars().read("ATIPCXP").asList()->at(4).asText(), "Otras CxP");
}

TEST_F(SettingsFile, ValuesAreConvertedToTheSettingsType) {
    struct Case {
        const char* line;
        const char* name;
        // The setting's existing type decides the conversion. Among the logical rows .t. gives
        // true, while SI and true give false. A number is read as far as it goes, so 1,5 gives 1
        // and abc gives 0. Dates are day, month, year, and an impossible one gives the empty date.
        Value expected;
    } cases[] = {
        {"ZPDFFE=.t.", "ZPDFFE", Value(true)},
        {"ZPDFFE=SI", "ZPDFFE", Value(false)},
        {"ZPDFFE=true", "ZPDFFE", Value(false)},
        {"ZMAILPORT=587", "ZMAILPORT", Value(587)},
        {"ZMAILPORT=abc", "ZMAILPORT", Value(0)},
        {"ZMAILPORT=1,5", "ZMAILPORT", Value(1)},
        {"ZMAILPORT= -12.5x ", "ZMAILPORT", Value(-12.5)},
        {"zcodemp=emp07", "ZCODEMP", Value::text("emp07")},
        {"ZBODYFE=a=b=c", "ZBODYFE", Value::text("a=b=c")},
        {"ZFECRDIAN=31/12/2025", "ZFECRDIAN", Value(rt::Date::fromYmd(2025, 12, 31))},
        {"ZFECRDIAN=31/02/2025", "ZFECRDIAN", Value(rt::Date())},
        {"ZFECEDIAN=01/06/99", "ZFECEDIAN", Value(rt::Date::fromYmd(1999, 6, 1))},
        {"\tZMEFE\t=  a@b.co ", "ZMEFE", Value::text("a@b.co")},
    };
    for (const auto& c : cases) {
        // Back to the defaults, so that a row cannot pass on the value the row before it left.
        frame::createSettings();
        apply(std::string(c.line) + "\r\n");
        EXPECT_EQ(vars().read(c.name), c.expected) << c.line;
    }
}

TEST_F(SettingsFile, BadLinesAreSkippedAndLaterLinesStillApply) {
    // A value that is not the default shows that the line "ZMEFE=" below is skipped instead of
    // clearing the setting.
    vars().assign("ZMEFE", Value::text("kept"));
    apply(
        "no equals sign\r\n"
        "=value\r\n"
        "ZMEFE=\r\n"
        "ZUNKNOWN=1\r\n"
        "ATIPVEN={\"a\", \"b\"\r\n"  // missing closing brace
        "ZMAILPORT=25\r\n");
    EXPECT_EQ(vars().text("ZMEFE"), "kept");
    EXPECT_FALSE(vars().exists("ZUNKNOWN"));
    EXPECT_EQ(vars().read("ATIPVEN").asList()->size(), 7u);
    EXPECT_EQ(vars().number("ZMAILPORT"), 25);
}

TEST_F(SettingsFile, ListSettingsTakeWhatTheirExpressionYields) {
    // The text after the equals sign is evaluated for a list setting. ZCODEMP yields a text, so
    // ZATALLAS stops being a list and code that reads it must expect that.
    apply("ATIPVEN={\"Uno\",\"Dos\"}\r\nZATALLAS=ZCODEMP\r\n");
    auto list = vars().read("ATIPVEN").asList();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->at(1).asText(), "Dos");
    EXPECT_TRUE(vars().read("ZATALLAS").isText());
}

TEST_F(SettingsFile, OnlyCrLfEndsALineAndLongLinesBreakAt1000) {
    apply("ZMAILPORT=587\nZPORTBD=1\r\n");  // one line: ZMAILPORT=587\nZPORTBD=1
    EXPECT_EQ(vars().number("ZMAILPORT"), 587);
    EXPECT_EQ(vars().number("ZPORTBD"), 3306);
    std::string longValue(990, 'x');
    // The name and value take 996 characters and the blank is number 997, so the whole is over
    // 1000 and breaks at that blank.
    apply("ZMEFE=" + longValue + " ZMAILPORT=99\r\n");
    EXPECT_EQ(vars().text("ZMEFE"), longValue);
    EXPECT_EQ(vars().number("ZMAILPORT"), 99);  // the rest after the last blank is a line of its own
    // Without a blank the line breaks after exactly 1000 characters; tabs count as the blanks
    // they become.
    apply("ZPMEFE=" + std::string(993, 'y') + "ZPORTBD=7\r\n\tZDECCANEXI\t=\t3\r\n");
    EXPECT_EQ(vars().text("ZPMEFE"), std::string(993, 'y'));
    EXPECT_EQ(vars().number("ZPORTBD"), 7);
    EXPECT_EQ(vars().number("ZDECCANEXI"), 3);
}

TEST_F(SettingsFile, ALineMaySetAnyVariableThatExists) {
    // Declared first because a name that does not exist is ignored. As a text variable it keeps
    // the leading zeros.
    vars().declare("YNROFAVE", Value::text(""));
    apply("ynrofave=0000012345\r\n");
    EXPECT_EQ(vars().text("YNROFAVE"), "0000012345");
}

TEST_F(SettingsFile, TheCompanyFolderHidesTheOtherCandidatesCompletely) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "MorvantaIni" / "emp01");
    // ZMAILPORT differs in the three files and so tells which one was read; ZMEFE and ZPMEFE would
    // show whether a hidden file was merged in.
    writeFile(dir.path() / "Morvanta.ini", "ZMAILPORT=1\r\nZMEFE=program\r\n");
    writeFile(dir.path() / "MorvantaIni" / "Morvanta.ini", "ZMAILPORT=2\r\nZPMEFE=shared\r\n");
    writeFile(dir.path() / "MorvantaIni" / "emp01" / "Morvanta.ini", "ZMAILPORT=3\r\n");

    EXPECT_TRUE(frame::INIMORVANTA("Morvanta.ini"));  // no company code: the shared folder
    EXPECT_EQ(vars().number("ZMAILPORT"), 2);
    EXPECT_EQ(vars().text("ZPMEFE"), "shared");

    frame::createSettings();
    // The code is trimmed before it names a folder: the blanks around it do not keep emp01 from
    // being found.
    vars().assign("ZCODEMP", Value::text(" emp01 "));
    EXPECT_TRUE(frame::INIMORVANTA("Morvanta.ini"));
    EXPECT_EQ(vars().number("ZMAILPORT"), 3);
    EXPECT_EQ(vars().text("ZPMEFE"), "");
    EXPECT_EQ(vars().text("ZMEFE"), "");

    // A second argument names the folder to look in; the result is false until the file exists
    // there.
    EXPECT_FALSE(frame::INIMORVANTA("Morvanta2.ini", dir.path().string()));
    writeFile(dir.path() / "Morvanta2.ini", "ZMAILPORT=4\r\n");
    EXPECT_TRUE(frame::INIMORVANTA("Morvanta2.ini", dir.path().string()));
    EXPECT_EQ(vars().number("ZMAILPORT"), 4);
}

TEST_F(SettingsFile, MissingFileChangesNothing) {
    EXPECT_FALSE(frame::INIMORVANTA("Morvanta.ini"));
    // 465 is the value that createSettings gave, so the failed read left it alone.
    EXPECT_EQ(vars().number("ZMAILPORT"), 465);
}
