// The VAT rates of the day from the company's Iva table.

#include "documents/rates.h"
#include "platform/ado/ado.h"
#include "runtime/clock.h"
#include "runtime/registry.h"
#include "runtime/vars.h"
#include "support/company_session.h"
#include "support/dbserver.h"
#include "support/program_folder.h"
#include "support/tempdir.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using rt::Date;
using rt::Value;

// Runs parallel to kCopies and to the three-number arrays below: one index stands for the same
// rate in all of them, in the order IVAG, IVAR, IVAA.
constexpr const char* kRates[] = {"ZIVAG", "ZIVAR", "ZIVAA"};
constexpr const char* kCopies[] = {"ZCIVAG", "ZCIVAR", "ZCIVAA"};

// The company database's Iva rows are 2016-01-01 (16/5/0) and 2023-01-01 (19/5/0).
class RatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope = std::make_unique<rt::VarScope>();
        conn = testsupport::connectCompany(db);
        // 7, 8 and 9 occur in no Iva row of the tests, so finding them afterwards proves that
        // nothing was assigned.
        setRates({7, 8, 9});
    }
    void TearDown() override { scope.reset(); }

    static void setRates(std::array<double, 3> r) {
        for (int i = 0; i < 3; ++i) {
            rt::vars().assign(kRates[i], Value(r[static_cast<std::size_t>(i)]));
            rt::vars().assign(kCopies[i], Value(r[static_cast<std::size_t>(i)]));
        }
    }
    // The six settings, rates and copies alike.
    static void expectRates(std::array<double, 3> r) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rt::vars().read(kRates[i]), Value(r[static_cast<std::size_t>(i)])) << kRates[i];
            EXPECT_EQ(rt::vars().read(kCopies[i]), Value(r[static_cast<std::size_t>(i)])) << kCopies[i];
        }
    }
    // A log file that does not exist reads as empty, so comparing with an empty text covers both
    // cases.
    std::string log() const {
        const auto file = dir.path() / "Errores" / "eTarsodex.txt";
        return std::filesystem::exists(file) ? testsupport::readFile(file) : std::string();
    }

    // dir must stay above programFolder, whose initializer uses its path; members are built in the
    // order of declaration.
    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path(), testsupport::ProgramFolder::WithLogs};
    testsupport::CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
    std::unique_ptr<rt::VarScope> scope;
};

TEST_F(RatesTest, RatesOfTheNewestRowOnOrBeforeTheDate) {
    struct Case {
        const char* what;
        Date date;
        std::array<double, 3> expected;
    };
    // The date itself counts: 2023-01-01 already gives 19, the day before still 16. A date before
    // the first row is no failure; the routine returns true and leaves the settings alone.
    const std::vector<Case> cases = {
        {"after the newest row", Date::fromYmd(2024, 6, 30), {19, 5, 0}},
        {"between the rows", Date::fromYmd(2020, 3, 1), {16, 5, 0}},
        {"on the day of a row", Date::fromYmd(2023, 1, 1), {19, 5, 0}},
        {"the day before a row", Date::fromYmd(2022, 12, 31), {16, 5, 0}},
        {"before every row", Date::fromYmd(2015, 12, 31), {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setRates({7, 8, 9});
        EXPECT_TRUE(documents::INIIMPMES(c.date));
        expectRates(c.expected);
    }
    EXPECT_EQ(log(), "");
}

TEST_F(RatesTest, RowsWithoutADateAreSkipped) {
    // The 99s would show at once if the row without a date were chosen.
    db.exec("INSERT INTO Iva (FecIva, IVAG, IVAR, IVAA) VALUES (NULL, 99, 99, 99), ('2024-01-01', 21, NULL, 4)");
    EXPECT_TRUE(documents::INIIMPMES(Date::fromYmd(2023, 6, 1)));
    expectRates({19, 5, 0});
    EXPECT_TRUE(documents::INIIMPMES(Date::fromYmd(2024, 6, 1)));
    expectRates({21, 0, 4});  // a NULL rate counts as 0
    // Leaves just the row without a date, so no row qualifies and the rates stay as they were.
    db.exec("DELETE FROM Iva WHERE FecIva IS NOT NULL");
    setRates({7, 8, 9});
    EXPECT_TRUE(documents::INIIMPMES(Date::fromYmd(2024, 6, 1)));
    expectRates({7, 8, 9});
}

TEST_F(RatesTest, WithoutAUsableTemplateNothingChanges) {
    EXPECT_TRUE(documents::INIIMPMES(Date()));
    expectRates({7, 8, 9});

    rt::vars().assign("ORCS", Value());
    EXPECT_TRUE(documents::INIIMPMES(Date::fromYmd(2024, 6, 30)));
    expectRates({7, 8, 9});

    // Brings back the template that was blanked above, so that the closed connection is the one
    // thing wrong in the next call.
    TearDown();
    SetUp();
    conn->close();
    EXPECT_TRUE(documents::INIIMPMES(Date::fromYmd(2024, 6, 30)));
    expectRates({7, 8, 9});
    EXPECT_EQ(log(), "");
}

TEST_F(RatesTest, AnIvaTableThatCannotBeReadGivesFalse) {
    db.exec("DROP TABLE Iva");
    EXPECT_FALSE(documents::INIIMPMES(Date::fromYmd(2024, 6, 30)));
    expectRates({7, 8, 9});
    const std::string written = log();
    // rfind with position 0 tests for a prefix. The time of day varies, so the next check compares
    // the length alone, which also shows that a single line was written.
    EXPECT_EQ(written.rfind(" Error ADO ", 0), 0u) << written;
    EXPECT_EQ(written.size(), std::string(" Error ADO hh:mm:ss\r\n").size()) << written;

    // The row does qualify by date and has an IVAG of 19, yet ZIVAG stays 7: a table that lacks
    // one rate column changes none of the settings.
    db.exec("CREATE TABLE Iva (FecIva DATE, IVAG DECIMAL(6,2))");  // a column missing
    db.exec("INSERT INTO Iva VALUES ('2020-01-01', 19)");
    EXPECT_FALSE(documents::INIIMPMES(Date::fromYmd(2024, 6, 30)));
    expectRates({7, 8, 9});
}

TEST_F(RatesTest, RegisteredRoutineDefaultsToToday) {
    documents::registerRateRoutines();
    testsupport::ScopedTestClock clock;
    // On this date the 2016 row applies, so a routine that read the real clock would give 19 and
    // fail.
    clock->setWall({Date::fromYmd(2020, 3, 1), 10, 0, 0});
    rt::Args none;
    EXPECT_EQ(rt::registry().call("INIIMPMES", none), Value(true));
    expectRates({16, 5, 0});
    rt::Args given({Value(Date::fromYmd(2024, 6, 30))});
    EXPECT_EQ(rt::registry().call("INIIMPMES", given), Value(true));
    expectRates({19, 5, 0});
    setRates({7, 8, 9});
    // An empty date is not the same as no argument: it does not fall back to today, and the rates
    // stay untouched.
    rt::Args empty({Value(Date())});
    EXPECT_EQ(rt::registry().call("INIIMPMES", empty), Value(true));
    expectRates({7, 8, 9});
}

}  // namespace
