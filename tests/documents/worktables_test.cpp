/*
 * Checks the layouts of the work tables field by field, then how they are prepared, used and
 * cleaned up in real folders. Preparation tries the slots yy, fe and fen in that order, and the
 * tests force it onward with files that can't be deleted. The open tables live in the shared
 * wt::areas(), where the current one is the lines table that the record routines act on. A test
 * therefore prepares first, works through the current area and leaves the closing to the cleanup
 * call or TearDown().
 */
#include "documents/worktables.h"

#include "platform/os/os.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using rt::RuntimeError;
using rt::Value;
using testsupport::TempDir;

namespace {

// Decimals appear only when there are some: a numeric field of width 5 with 2 decimals reads "N
// 5.2", one of width 1 without decimals "N 1".
std::string describeField(const wt::Field& f) {
    std::string s = f.name + " " + f.kind + " " + std::to_string(f.width);
    if (f.decimals) s += "." + std::to_string(f.decimals);
    return s;
}

// Positions count from 1, as in the tables of samples below, so position 1 is element 0.
std::string describeAt(const wt::Structure& s, std::size_t position) { return describeField(s.at(position - 1)); }

// The structure as the table file holds it.
wt::Structure stored(const wt::Structure& s) {
    // The structure goes through a real file, so the tests compare what survives the table format
    // and not just what the code declared. The result is built before the folder goes away.
    TempDir dir;
    const std::string path = (dir.path() / "t.dbf").string();
    wt::Table::create(path, s);
    return wt::Table::open(path)->structure();
}

// An installation folder with the work folders the start-up makes for company "emp".
class WorkFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The company code has blanks on both sides while the folder is plain "emp", so the code
        // under test must trim it. The slot "fen" isn't made here; tests that need it create it
        // themselves.
        rt::vars().declare("ZCODEMP", Value::text("  emp "));
        for (const char* slot : {"yy", "fe"}) fs::create_directories(slotPath(slot));
    }
    // The areas outlive a single test. Closing them here comes before the members are destroyed,
    // so no table is still open when dir goes.
    void TearDown() override { wt::areas().closeAll(); }
    fs::path slotPath(const char* slot) const {
        // The folder name follows the pointer size of the test build: 8 bytes give "64bits",
        // anything else "32bits".
        return dir.path() / "TmpDbf" / "emp" / (sizeof(void*) == 8 ? "64bits" : "32bits") / slot;
    }
    // The slash at the end is part of the folder text that the preparation returns, and the tests
    // compare the two as strings.
    std::string slotFolder(const char* slot) const { return slotPath(slot).string() + "/"; }

    // This must stay ahead of programFolder, which is initialized from its path; members are built
    // in the order they are declared.
    TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path()};
    rt::VarScope scope;
};

}  // namespace

TEST(WorkTableStructures, DetaSerFieldsInOrder) {
    const char* expected[] = {"ITEMS C 8",      "NROFACT C 23", "CODART C 22",  "DESART C 150", "TIPCOVE N 1",
                              "PRECOVE N 20.4", "SERIAL1 C 22", "SERIAL2 C 50", "SERIAL3 C 20", "CODDEP C 40",
                              "SERIAL N 1",     "MARCA C 1",    "PRUEBA M 10"};
    const wt::Structure s = stored(documents::detaSerStructure());
    // A wrong count stops the test here, since the loop would otherwise index past the 13 expected
    // entries.
    ASSERT_EQ(s.size(), 13u);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(describeField(s[i]), expected[i]) << i + 1;
}

TEST(WorkTableStructures, DetaCompFieldsInOrder) {
    const wt::Structure s = stored(documents::detaCompStructure());
    // The 92 positions are covered in full: samples for 1 to 30 and 88 to 92, and the loop for the
    // 57 size fields between them.
    ASSERT_EQ(s.size(), 92u);
    struct Sample {
        std::size_t position;
        const char* field;
    } samples[] = {
        {1, "CODART C 22"},     {2, "DESART C 150"},    {3, "CANPRO N 22.8"},   {4, "CANCOM N 22.8"},
        {5, "UNIDAD C 10"},     {6, "TIPCOMD C 20"},    {7, "CANUNDVP N 6"},    {8, "CANPESO N 12.4"},
        {9, "IVACOM N 5.2"},    {10, "PRECOM N 19.6"},  {11, "DTOCOM N 5.2"},   {12, "REBCOM N 12.2"},
        {13, "TOTAL N 22.6"},   {14, "ITEM N 1"},       {15, "PRECOMI N 19.6"}, {16, "TIPPRO N 1"},
        {17, "ARTSER N 1"},     {18, "SERIAL N 1"},     {19, "IVA N 1"},        {20, "ISC N 5.2"},
        {21, "PIVAISC N 14.2"}, {22, "RIVAISC N 14.2"}, {23, "BIVAISC C 3"},    {24, "LOTE C 15"},
        {25, "FECELA D 8"},     {26, "FECVTO D 8"},     {27, "COSREPD N 19.6"}, {28, "CODGRU C 50"},
        {29, "CANCOMS N 5"},    {30, "SOLOIVA N 19.6"}, {88, "DESSER M 10"},    {89, "CANPUND N 1"},
        {90, "NROFACT C 23"},   {91, "CANFACT N 22.8"}, {92, "PRUEBA M 10"},
    };
    for (const Sample& x : samples) EXPECT_EQ(describeAt(s, x.position), x.field) << x.position;
    // TALLA00 stands at 31 + 0 = 31 and TALLA56 at 31 + 56 = 87, right before DESSER at 88. A
    // field added ahead of them shifts all these numbers.
    for (int i = 0; i <= 56; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "TALLA%02d N 7", i);
        EXPECT_EQ(describeAt(s, 31 + static_cast<std::size_t>(i)), name);
    }
}

TEST(WorkTableStructures, DetaVentFieldsInOrder) {
    const wt::Structure s = stored(documents::detaVentStructure());
    // Samples cover 1 to 37 and 211 to 232, and the loops fill the gap: 38 to 49 COMVEN and
    // CODPER, 50 to 106 the sizes, 107 to 206 the numbered article and part fields, 207 to 210
    // DESNMAT.
    ASSERT_EQ(s.size(), 232u);
    struct Sample {
        std::size_t position;
        const char* field;
    } samples[] = {
        {1, "CHECKA L 1"},        {2, "IDFAVE N 10"},       {3, "CODART C 22"},     {4, "DESART C 150"},
        {5, "CANPED N 22.8"},     {6, "CANVEN N 22.8"},     {7, "UNIDAD C 10"},     {8, "TIPVEND C 20"},
        {9, "CANUNDVP N 6"},      {10, "CANPESO N 12.4"},   {11, "IVAVEN N 5.2"},   {12, "PREVEN N 19.6"},
        {13, "PREVENIVA N 19.6"}, {14, "DTOVEN N 5.2"},     {15, "REBVEN N 12.2"},  {16, "DTOTOTG N 5.2"},
        {17, "TOTAL N 22.6"},     {18, "TOTALVR N 22.6"},   {19, "ITEM N 1"},       {20, "PREVENI N 19.6"},
        {21, "PREVENIVR N 19.6"}, {22, "TIPPRO N 1"},       {23, "ARTSER N 1"},     {24, "SERIAL N 1"},
        {25, "IVA N 1"},          {26, "ISC N 5.2"},        {27, "PIVAISC N 14.2"}, {28, "RIVAISC N 14.2"},
        {29, "BIVAISC C 3"},      {30, "CODGRU C 50"},      {31, "UNIDADP C 10"},   {32, "CANUNDP N 6"},
        {33, "PRECIOP N 10.2"},   {34, "VTAUNDP C 3"},      {35, "LOTE C 15"},      {36, "CANVENS N 5"},
        {37, "SOLOIVA N 19.6"},   {211, "MATERIALES M 10"}, {212, "CODPPAUX C 40"}, {213, "DESSER M 10"},
        {214, "DESDA C 250"},     {215, "INVART M 10"},     {216, "STATUSCM N 1"},  {217, "STATUSAS N 1"},
        {218, "IMPPOS N 1"},      {219, "NROTICK N 8"},     {220, "CODCLIT C 15"},  {221, "CANPUND N 1"},
        {222, "NROFACT C 23"},    {223, "CANFACT N 22.8"},  {224, "NRORES C 10"},   {225, "NROHAB C 15"},
        {226, "NROCOMR C 23"},    {227, "CANCOMR N 22.8"},  {228, "CODPERV C 15"},  {229, "FECFACHAB D 8"},
        {230, "HORFACHAB C 8"},   {231, "ORIGENCOM C 1"},   {232, "PRUEBA M 10"},
    };
    for (const Sample& x : samples) EXPECT_EQ(describeAt(s, x.position), x.field) << x.position;
    auto n = [](const char* stem, int i) { return std::string(stem) + std::to_string(i); };
    for (int i = 1; i <= 6; ++i) {
        // The two fields alternate: i = 1 gives positions 38 and 39, i = 6 gives 48 and 49.
        EXPECT_EQ(describeAt(s, 36 + 2 * i), n("COMVEN", i) + " N 7.4");
        EXPECT_EQ(describeAt(s, 37 + 2 * i), n("CODPER", i) + " C 15");
    }
    for (int i = 0; i <= 56; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "TALLA%02d N 7", i);
        EXPECT_EQ(describeAt(s, 50 + static_cast<std::size_t>(i)), name);
    }
    for (int i = 1; i <= 20; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Only CODART and CANART alternate, from 107 and 108 up to 145 and 146. The other three
        // groups are blocks of 20 that start at 147, 167 and 187.
        EXPECT_EQ(describeAt(s, 105 + 2 * k), n("CODART", i) + " C 22");
        EXPECT_EQ(describeAt(s, 106 + 2 * k), n("CANART", i) + " N 17.4");
        EXPECT_EQ(describeAt(s, 146 + k), n("TALLAISB", i) + " N 1");
        EXPECT_EQ(describeAt(s, 166 + k), n("PARTES", i) + " C 100");
        EXPECT_EQ(describeAt(s, 186 + k), n("PARTESP", i) + " C 100");
    }
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(describeAt(s, 206 + static_cast<std::size_t>(i)), n("DESNMAT", i) + " C 40");
}

TEST_F(WorkFolders, SalesPreparationStartsFreshInTheFirstSlot) {
    // Files of an earlier run, in any case of letters, are removed.
    testsupport::writeFile(slotPath("yy") / "DETAVENT.DBF", "old");
    // A memo file with another extension than the new tables use, .dbt and not .fpt, has to go as
    // well.
    testsupport::writeFile(slotPath("yy") / "detavent.dbt", "old");
    const documents::WorkTables w = documents::prepareSalesWorkTables();
    ASSERT_TRUE(w.opened.ok());
    EXPECT_EQ(w.folder, slotFolder("yy"));
    EXPECT_EQ(w.folder, documents::workFolder("yy"));
    EXPECT_EQ(wt::areas().currentAlias(), "DETAVENT");
    ASSERT_NE(wt::areas().find("DetaSer"), nullptr);
    EXPECT_EQ(wt::areas().current()->recordCount(), 0u);
    // The new table is spelled DetaVent.dbf, so on a file system that tells case apart the old
    // spelling must be gone.
    EXPECT_FALSE(fs::exists(slotPath("yy") / "DETAVENT.DBF"));
    EXPECT_FALSE(fs::exists(slotPath("yy") / "detavent.dbt"));
    for (const char* f : {"DetaVent.dbf", "DetaVent.fpt", "DetaSer.dbf", "DetaSer.fpt"})
        EXPECT_TRUE(fs::exists(slotPath("yy") / f)) << f;

    // A cycle that ended early left its tables open and filled: the next one starts empty.
    wt::areas().current()->appendBlank();
    // Both tables get a record and no cleanup runs, so the second preparation has to close and
    // replace tables that are still open.
    wt::areas().select("DetaSer").appendBlank();
    const documents::WorkTables again = documents::prepareSalesWorkTables();
    ASSERT_TRUE(again.opened.ok());
    EXPECT_EQ(again.folder, slotFolder("yy"));
    EXPECT_EQ(wt::areas().current()->recordCount(), 0u);
    EXPECT_EQ(wt::areas().find("DetaSer")->recordCount(), 0u);

    documents::cleanUpSalesWorkTables(again.folder);
    EXPECT_EQ(wt::areas().current(), nullptr);
    EXPECT_EQ(wt::areas().find("DetaSer"), nullptr);
    // Cleanup removes the table and memo files but keeps the slot folder itself.
    EXPECT_TRUE(fs::is_empty(slotPath("yy")));
    EXPECT_NO_THROW(documents::cleanUpSalesWorkTables(again.folder));  // closed already: no error
}

TEST_F(WorkFolders, SupportPreparationSelectsDetaComp) {
    const documents::WorkTables w = documents::prepareSupportWorkTables();
    ASSERT_TRUE(w.opened.ok());
    EXPECT_EQ(wt::areas().currentAlias(), "DETACOMP");
    EXPECT_EQ(wt::areas().current()->structure().size(), 92u);
    // The serials table is found as DETASER here and as DetaSer in the sales test, so aliases
    // match in any case.
    EXPECT_EQ(wt::areas().find("DETASER")->structure().size(), 13u);
    documents::cleanUpSupportWorkTables(w.folder);
    EXPECT_TRUE(fs::is_empty(slotPath("yy")));
}

TEST_F(WorkFolders, TablesThatSurviveDeletionMoveThePreparationOn) {
    // A folder in place of a file can neither be deleted as a file nor opened as a table.
    struct Case {
        // Folders are created under the names in yy, fe and fen, and slot is where the preparation
        // must end. With DetaVent.dbf blocked in yy and detaser.DBF in fe, it ends in fen. A
        // failure there still reports fen as the folder. A blocked memo is different: it doesn't
        // move the preparation on, which then fails in yy.
        const char* name;
        std::vector<std::string> yy, fe, fen;
        bool fenExists, ok;
        const char* slot;
    } cases[] = {
        {"lines table stuck in yy", {"DetaVent.dbf"}, {}, {}, true, true, "fe"},
        {"serials stuck in fe too", {"DetaVent.dbf"}, {"detaser.DBF"}, {}, true, true, "fen"},
        {"fen missing", {"DetaSer.dbf"}, {"DETAVENT.dbf"}, {}, false, false, "fen"},
        {"stuck everywhere", {"DetaVent.dbf"}, {"DetaVent.dbf"}, {"DetaVent.dbf"}, true, false, "fen"},
        {"only a memo survives: no fallback", {"DetaVent.fpt"}, {}, {}, true, false, "yy"},
    };
    for (const Case& c : cases) {
        // The blocking folders of the previous case would otherwise still be there and change the
        // outcome of this one.
        fs::remove_all(dir.path() / "TmpDbf");
        for (const char* slot : {"yy", "fe"}) fs::create_directories(slotPath(slot));
        if (c.fenExists) fs::create_directories(slotPath("fen"));
        for (const auto& [slot, names] : {std::pair{"yy", c.yy}, {"fe", c.fe}, {"fen", c.fen}})
            for (const std::string& n : names) fs::create_directories(slotPath(slot) / n);
        const documents::WorkTables w = documents::prepareSalesWorkTables();
        EXPECT_EQ(w.opened.ok(), c.ok) << c.name;
        EXPECT_EQ(w.folder, slotFolder(c.slot)) << c.name;
        if (c.ok) {
            EXPECT_EQ(wt::areas().currentAlias(), "DETAVENT") << c.name;
        }
        // Runs for failed preparations too, so that no table stays open when the next case deletes
        // the tree.
        documents::cleanUpSalesWorkTables(w.folder);
    }
}

TEST_F(WorkFolders, UndeletableOldTableIsUsedAsItIsInTheLastSlot) {
    // Old tables with a record each, in read-only folders that keep them.
    fs::create_directories(slotPath("fen"));
    for (const char* slot : {"yy", "fe", "fen"}) {
        const std::string dbf = (slotPath(slot) / "DetaVent.dbf").string();
        wt::Table::create(dbf, documents::detaVentStructure());
        wt::Table::open(dbf)->appendBlank();
        // On POSIX systems deleting a file needs write permission on its folder, not on the file.
        // The table thus can't be removed but can still be opened and written.
        fs::permissions(slotPath(slot), fs::perms::owner_read | fs::perms::owner_exec);
    }
    struct Restore {
        std::vector<fs::path> folders;
        // The destructor runs on each way out, including a failed ASSERT and the skip below.
        // Without it the temporary folders would stay read-only and their contents could not be
        // deleted.
        ~Restore() {
            for (const fs::path& f : folders) fs::permissions(f, fs::perms::owner_all);
        }
    } restore{{slotPath("yy"), slotPath("fe"), slotPath("fen")}};
    std::error_code ec;
    // This probes whether the permissions hold: a removal that succeeds means they are not
    // enforced for this user, and the rest would prove nothing.
    if (fs::remove(slotPath("yy") / "DetaVent.dbf", ec))
        GTEST_SKIP() << "folder permissions do not keep files here (running as root)";

    const documents::WorkTables w = documents::prepareSalesWorkTables();
    // DetaSer cannot be created in the read-only "fen": the preparation fails there.
    ASSERT_FALSE(w.opened.ok());
    EXPECT_FALSE(w.opened.reason().empty());
    EXPECT_EQ(w.folder, slotFolder("fen"));

    // The folder is opened just long enough to add the missing serials table. Now both tables
    // exist and neither can be deleted, so the next preparation can succeed with them.
    fs::permissions(slotPath("fen"), fs::perms::owner_all);
    wt::Table::create((slotPath("fen") / "DetaSer.dbf").string(), documents::detaSerStructure());
    fs::permissions(slotPath("fen"), fs::perms::owner_read | fs::perms::owner_exec);
    const documents::WorkTables used = documents::prepareSalesWorkTables();
    ASSERT_TRUE(used.opened.ok());
    EXPECT_EQ(used.folder, slotFolder("fen"));
    // The one record is the old one from the setup loop; a fresh table would have 0.
    EXPECT_EQ(wt::areas().current()->recordCount(), 1u);
}

TEST_F(WorkFolders, RecordRoutinesOnTheCurrentTable) {
    ASSERT_TRUE(documents::prepareSalesWorkTables().opened.ok());
    wt::Table& lines = *wt::areas().current();
    // The three records are blank, A1, blank, so that the deletion loop meets a record to delete
    // at both ends and one to keep in between.
    lines.appendBlank();  // the loader's blank record
    lines.appendBlank();
    lines.write("CODART", Value::text("A1"));
    lines.appendBlank();

    EXPECT_TRUE(documents::NETRLOCK());
    EXPECT_TRUE(documents::NETRLOCKDBF());
    for (lines.goTop(); !lines.eof(); lines.skip()) {
        if (rt::trim(lines.read("CODART").asText()).empty()) {
            documents::BORRAREGDBF();
            // The deletion leaves the position on the same record, which is why the loop can still
            // skip onward from it.
            EXPECT_TRUE(lines.isDeleted());
            documents::BORRAREGDBF();  // already deleted: nothing
            EXPECT_TRUE(lines.isDeleted());
        }
    }
    EXPECT_NO_THROW(documents::BORRAREGDBF());  // past the end: nothing
    std::vector<std::string> seen;
    for (lines.goTop(); !lines.eof(); lines.skip()) seen.push_back(rt::trim(lines.read("CODART").asText()));
    EXPECT_EQ(seen, std::vector<std::string>{"A1"});
    // Deleting only marks a record: the count stays 3, while moving through the table passes over
    // the two marked ones.
    EXPECT_EQ(lines.recordCount(), 3u);

    documents::registerWorkTableRoutines();
    rt::Args none;
    EXPECT_EQ(rt::registry().call("NETRLOCK", none), Value(true));
    EXPECT_EQ(rt::registry().call("NETRLOCKDBF", none), Value(true));
    lines.goTop();
    // Called by name, the routine returns an empty value. It deletes A1, the last record left, so
    // the next goTop() lands at the end.
    EXPECT_TRUE(rt::registry().call("BORRAREGDBF", none).isEmpty());
    lines.goTop();
    EXPECT_TRUE(lines.eof());

    wt::areas().closeAll();
    // With no table open the routines raise an error; they don't return false or do nothing.
    EXPECT_THROW(documents::NETRLOCK(), RuntimeError);
    EXPECT_THROW(documents::BORRAREGDBF(), RuntimeError);
}

TEST_F(WorkFolders, SalesLinesOfALargeDocument) {
    ASSERT_TRUE(documents::prepareSalesWorkTables().opened.ok());
    wt::Table& lines = *wt::areas().current();
    for (int i = 0; i < 2000; ++i) {
        lines.appendBlank();
        lines.write("CODART", Value::text("ART" + std::to_string(i)));
        // Fills DESART to its full width of 150.
        lines.write("DESART", Value::text(std::string(150, 'd')));
        lines.write("CANVEN", Value(1.5 + i));
        lines.write("PREVEN", Value(1234.567891));
        lines.write("IVAVEN", Value(19.0));
        // Writes nine of the 57 size fields, 0, 7 and so on up to 56, with a leading zero below 10
        // to match names such as TALLA07.
        for (int t = 0; t < 57; t += 7)
            lines.write("TALLA" + std::string(t < 10 ? "0" : "") + std::to_string(t), Value(t));
        lines.write("DESSER", Value::text("serial text " + std::to_string(i)));
        lines.write("FECFACHAB", Value(rt::Date::fromYmd(2024, 5, 1)));
    }
    double total = 0;
    int n = 0;
    for (lines.goTop(); !lines.eof(); lines.skip(), ++n) {
        // Fields of the current table are read here as if they were variables, so each skip()
        // changes what the names give.
        total += rt::vars().number("CANVEN");
        EXPECT_EQ(rt::vars().text("DESSER"), "serial text " + std::to_string(n));
    }
    EXPECT_EQ(n, 2000);
    // The quantities are 1.5 + i for i from 0 to 1999: 3000 + 1999000 = 2002000. Halves are exact
    // in binary, so the sum has no rounding error.
    EXPECT_DOUBLE_EQ(total, 1.5 * 2000 + 1999.0 * 2000 / 2);
}
