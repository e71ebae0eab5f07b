// The timer action without a database: the company list, the master switch, the busy flag and
// the loop over the companies when neither the administration database nor the work folders
// are there.

#include "cycle/cycle.h"

#include "frame/settings.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::Value;
using rt::vars;
using Lines = std::vector<std::string>;

// Drives companyCodes with nothing but a text and a fallback code. Each row isolates one rule of
// the reading, and the last two show that the fallback is returned when no code is left, whether
// the text is empty or holds only blanks.
TEST(CompanyList, CodesOfTheFile) {
    // The code is padded to exactly 60 characters (5 + 55), so the tail begins at the first
    // character that is cut off; the padding left over must then be trimmed for the result to be
    // "emp07".
    const std::string seventy = "emp07" + std::string(55, ' ') + "tail-of-line";    // 72 characters
    // With 76 characters it stays below the 79 at which a line is split, so the end of the line is
    // dropped instead of giving "emp99" as a second code.
    const std::string longLine = std::string(70, 'a') + " emp99";                   // 76: one line
    const std::string tooLong = std::string(60, 'b') + " " + std::string(30, 'c');  // 91: two pieces
    struct Case {
        const char* name;
        std::string text;
        Lines codes;
    } cases[] = {
        {"plain", "emp01\r\nemp02", {"emp01", "emp02"}},
        {"blanks trimmed", "  emp01  \r\n\temp02\r\n", {"emp01", "emp02"}},
        {"blank lines skipped", "emp01\r\n\r\n   \r\nemp02\r\n", {"emp01", "emp02"}},
        {"duplicates kept", "emp01\r\nemp01", {"emp01", "emp01"}},
        {"first 60 characters", seventy, {"emp07"}},
        {"60 of a long line", longLine, {std::string(60, 'a')}},
        {"a line over 79 counts as its pieces",
         tooLong + "\r\nemp02",
         {std::string(60, 'b'), std::string(30, 'c'), "emp02"}},
        {"empty file", "", {"conf"}},
        {"only blanks", "\r\n  \r\n", {"conf"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cycle::companyCodes(c.text, "conf"), c.codes) << c.name;

    // Lines 1 to 15 only: a blank line uses a place, a code on line 16 is not served.
    std::string fifteen;
    for (int i = 1; i <= 16; ++i)
        fifteen += (i == 3 ? std::string() : std::string("e").append(std::to_string(i))) + "\r\n";
    const Lines codes = cycle::companyCodes(fifteen, "conf");
    ASSERT_EQ(codes.size(), 14u);
    EXPECT_EQ(codes.front(), "e1");
    EXPECT_EQ(codes.back(), "e15");
}

// A program folder without "TmpDbf", settings with their defaults, no database at all.
class TimerAction : public ::testing::Test {
protected:
    void SetUp() override {
        scope = std::make_unique<rt::VarScope>();
        frame::createSettings();
        vars().declare("NTIMER", Value(0));
        vars().declare("YNROFAVE", Value::text(""));
        vars().assign("ZCODEMP", Value::text("conf"));
        vars().assign("ZNOMEMP", Value::text("configured name"));
    }
    void TearDown() override { scope.reset(); }
    Lines log() const {
        return testsupport::crlfLines(testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"));
    }
    // Built as text with forward slashes because it is compared character by character with the
    // logged line. The bits folder follows the pointer size of the test program itself, so the
    // expectation holds in both builds.
    std::string workFolder(const std::string& company) const {
        return dir.withSlash() + "TmpDbf/" + company + "/" + (sizeof(void*) == 8 ? "64bits" : "32bits") + "/yy/";
    }

    // Must stay declared before programFolder, whose initializer takes its path; members are built
    // in the order of their declaration.
    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path(), testsupport::ProgramFolder::WithLogs};
    std::unique_ptr<rt::VarScope> scope;
};

// The second tick must write the same line again, which shows that the log is appended to and that
// a switched-off tick leaves nothing behind that alters the next.
TEST_F(TimerAction, SwitchedOffWritesOneLine) {
    vars().assign("ZPDFFE", Value(false));
    cycle::RTIMER();
    cycle::RTIMER();
    EXPECT_EQ(log(), (Lines{"pdf_zpdfFE (Debe terminar en pdf11)", "pdf_zpdfFE (Debe terminar en pdf11)"}));
}

TEST_F(TimerAction, TickDuringARunReturns) {
    vars().assign("ZPDFFE", Value(true));
    // A 1 in NTIMER stands for a run still in progress. The tick gets as far as "pdf0" but not to
    // "pdf1", and must leave the 1 in place, since it belongs to the other run.
    vars().assign("NTIMER", Value(1));
    cycle::RTIMER();
    EXPECT_EQ(log(), (Lines{"pdf_zpdfFE (Debe terminar en pdf11)", "pdf0"}));
    EXPECT_EQ(vars().number("NTIMER"), 1);
}

// Without the administration database the listed codes stand; without their work folders
// both cycles of each company end at their preparation, each with its reason in the diagnostics
// file. The run still restores the company.
TEST_F(TimerAction, LoopOverTheListedCompanies) {
    vars().assign("ZPDFFE", Value(true));
    // The blank line between the two codes must not count as a company: the log below gives 2, not
    // 3.
    testsupport::writeFile(dir.path() / "tarsodex.txt", "alfa\r\n\r\nbeta\r\n");
    cycle::RTIMER();
    // The whole log is compared, so the order is tested too: both preparations of alfa, pdf1 and
    // then pdfC1, come before beta is announced, and the return to the configured company closes
    // the run.
    EXPECT_EQ(log(), (Lines{"pdf_zpdfFE (Debe terminar en pdf11)", "pdf0", "pdf1", " Empresas:          2",
                            " Empresa1: alfa", "Verificando: alfa", "pdf1_Revisando Temporales",
                            "pdf1_Error_" + workFolder("alfa"), "Verificando: alfa", "pdfC1_Revisando Temporales",
                            "pdfC1_Error_" + workFolder("alfa"), " Empresa1: beta", "Verificando: beta",
                            "pdf1_Revisando Temporales", "pdf1_Error_" + workFolder("beta"), "Verificando: beta",
                            "pdfC1_Revisando Temporales", "pdfC1_Error_" + workFolder("beta"), " Regresando: conf"}));
    const Lines diagnostics =
        testsupport::crlfLines(testsupport::readFile(dir.path() / "Errores" / "eTarsodex_diagnostico.txt"));
    ASSERT_EQ(diagnostics.size(), 4u);
    const std::string lines[] = {"pdf1_Error_" + workFolder("alfa"), "pdfC1_Error_" + workFolder("alfa"),
                                 "pdf1_Error_" + workFolder("beta"), "pdfC1_Error_" + workFolder("beta")};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = diagnostics[i].find("| " + lines[i] + " | ");
        ASSERT_NE(at, std::string::npos) << diagnostics[i];
        // The text searched for is the line plus five characters of separators, so a size above at
        // + line + 5 means that at least one character of reason follows the last separator.
        EXPECT_GT(diagnostics[i].size(), at + lines[i].size() + 5) << "no reason: " << diagnostics[i];
    }
    // Back at 0 although every company failed; a 1 left here would turn away the next tick as in
    // TickDuringARunReturns.
    EXPECT_EQ(vars().number("NTIMER"), 0);
    EXPECT_EQ(vars().text("ZCODEMP"), "conf");
    EXPECT_EQ(vars().text("ZNOMEMP"), "configured name");
    for (const char* name : {"FIP", "FPASS", "ACODEMP", "FCODEMP", "XCODEMP"})
        EXPECT_FALSE(vars().exists(name)) << name << " outlived the run";
}

TEST_F(TimerAction, NoListServesTheConfiguredCompany) {
    vars().assign("ZPDFFE", Value(true));
    cycle::RTIMER();
    const Lines lines = log();
    // Guards the fixed indexes 3 and 4 below; a shorter log ends the test here instead of reading
    // past the vector.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], " Empresas:          1");
    EXPECT_EQ(lines[4], " Empresa1: conf");
    EXPECT_EQ(lines.back(), " Regresando: conf");
}

}  // namespace
