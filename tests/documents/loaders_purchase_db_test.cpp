// The purchase-document loader on documents built in the company database, checked in the
// document variables and in DetaComp and DetaSer read back through the work-table engine.

#include "loaders_fixture.h"

#include "runtime/date.h"

using namespace loadertest;

namespace {

// Inserts purchase documents of supplier P1 directly into the company tables, then runs the loader
// through the document variables. Number and type are what tell the documents apart, since the
// supplier is the same throughout. A test normally inserts rows, calls load, and reads DetaComp or
// DetaSer with records.
class PurchaseLoaderTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        setText("ZZONEMP", "11001");
        setText("ZCIUEMP", "Bogota");
        setText("ZESTEMP", "Cundinamarca");
        work = documents::prepareSupportWorkTables();
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the work folder is cleaned up in both cases.
        ASSERT_TRUE(work.opened.ok());
        documentstest::setSupportCycleContext();
    }

    void TearDown() override {
        // Reverse order of SetUp: the work tables go first, while the session of the base class
        // still exists.
        documents::cleanUpSupportWorkTables(work.folder);
        LoaderTest::TearDown();
    }

    // The key columns that header and line rows share. P1 has to match the CCODPRO that load sets,
    // and a test that passes a type other than 1 must pass it to header, line and load alike.
    static Columns key(const std::string& number, int type) {
        return {{"CodPro", q("P1")}, {"NroFaCo", q(number)}, {"TipFaCo", std::to_string(type)}};
    }
    void header(const std::string& number, Columns more = {}, int type = 1) const {
        Columns row = key(number, type);
        row.insert(row.end(), more.begin(), more.end());
        insert("MaesFaCo", row);
    }
    void line(const std::string& number, const std::string& code, Columns more = {}, int type = 1) const {
        Columns row = key(number, type);
        row.emplace_back("CodArt", q(code));
        row.insert(row.end(), more.begin(), more.end());
        insert("DetaFaCo", row);
    }
    // The type is fixed at 1, so these serial numbers belong to documents loaded with the default
    // type. The depot, article and serial columns come from the caller.
    void serial(const std::string& number, Columns more) const {
        more.insert(more.begin(), {{"CodPrCl", q("P1")}, {"NroFaCV", q(number)}, {"TipFaCV", "1"}});
        insert("Seriales", more);
    }

    // The support cycle's context of one document, then the loader.
    bool load(const std::string& number, int type = 1) {
        setText("CNROFACO", number);
        set("CTIPFACO", Value(type));
        setText("CCODPRO", "P1");
        return documents::CARGARFC(var("ACAMPOSGET"));
    }

    // Filled in SetUp and kept for TearDown, which needs its folder.
    documents::WorkTables work;
};

// Types 4, 13 and 23 take CanPro as the quantity and leave CANCOM at 0, but a zero CanPro falls
// back to CanCom, as the third case shows. Types 1 and 3 use CanCom even when CanPro is filled.
TEST_F(PurchaseLoaderTest, QuantityColumnByDocumentType) {
    article("Q1", {{"ISCC", "5"}, {"ISC", "7"}});
    struct Case {
        int type;
        double canPro, canCom, expectedPro, expectedCom, total;
    };
    // The unit price is 100 less the rebate of 10, less 10 %, which is 81. The totals are 81 times
    // the quantity chosen: 5 gives 405, 2 gives 162, 3 gives 243 and 1 gives 81. VAT is not part
    // of them.
    const Case cases[] = {
        {13, 5, 2, 5, 0, 405}, {1, 5, 2, 0, 2, 162}, {13, 0, 2, 0, 2, 162},
        {4, 3, 1, 3, 0, 243},  {23, 1, 4, 1, 0, 81}, {3, 5, 2, 0, 2, 162},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string number = "QT" + std::to_string(++n);
        SCOPED_TRACE(number + ", type " + std::to_string(c.type));
        header(number, {}, c.type);
        line(number, "Q1",
             {{"CanPro", std::to_string(c.canPro)},
              {"CanCom", std::to_string(c.canCom)},
              {"PreCom", "100"},
              {"RebCom", "10"},
              {"DtoCom", "10"},
              {"IvaCom", "19"}},
             c.type);
        ASSERT_TRUE(load(number, c.type));
        const auto rows = records("DetaComp");
        // One line plus the closing blank record. The check is fatal because rows[0] and rows[1]
        // are indexed below.
        ASSERT_EQ(rows.size(), 2u);
        const Record& r = rows[0];
        EXPECT_DOUBLE_EQ(num(r, "CANPRO"), c.expectedPro);
        EXPECT_DOUBLE_EQ(num(r, "CANCOM"), c.expectedCom);
        EXPECT_DOUBLE_EQ(num(r, "TOTAL"), c.total);
        // The article has ISCC 5 and ISC 7; a purchase takes the 5.
        EXPECT_DOUBLE_EQ(num(r, "ISC"), 5);
        EXPECT_DOUBLE_EQ(num(r, "PIVAISC"), 5);
        // Both taxes are applied to the discounted price: 81 * (1 + 0.19 + 0.05) = 100.44.
        EXPECT_DOUBLE_EQ(num(r, "PRECOMI"), 100.44);
        EXPECT_TRUE(isBlankRecord(rows[1]));
    }
}

TEST_F(PurchaseLoaderTest, LineFields) {
    article("F1", {{"TipPro", "1"},
                   {"ArtSer", "1"},
                   {"Serial", "1"},
                   {"Iva", "2"},
                   {"RIvaISCC", "3.5"},
                   {"BIvaISCC", q("B")},
                   {"CodGru", q("G1")},
                   {"Unidad", q("KG")}});
    header("LF");
    // The quantity and the price have more decimals than DetaComp keeps: 1.123456789 comes back
    // with eight decimals and 12.3456789 with six.
    line("LF", "F1",
         {{"CanCom", "1.123456789"},
          {"PreCom", "12.3456789"},
          {"CanUndVP", "6"},
          {"CanPeso", "1.5"},
          {"SoloIva", "1"},
          {"Lote", q("L1")},
          {"FecEla", q("2024-01-02")},
          {"FecVto", q("2025-03-04")},
          {"TipComD", "3"},
          {"Talla03", "2"},
          {"Talla56", "9"},
          {"DesSer", q("servicio")},
          {"NroFact", q("NF")},
          {"CanFact", "3"}});
    ASSERT_TRUE(load("LF"));
    const Record r = records("DetaComp").at(0);
    EXPECT_EQ(txt(r, "CODART"), "F1");
    EXPECT_EQ(txt(r, "DESART"), "Art F1");
    EXPECT_EQ(txt(r, "UNIDAD"), "KG");
    EXPECT_EQ(txt(r, "TIPCOMD"), "PrePago");
    EXPECT_DOUBLE_EQ(num(r, "CANCOM"), 1.12345679);
    EXPECT_DOUBLE_EQ(num(r, "PRECOM"), 12.345679);
    EXPECT_DOUBLE_EQ(num(r, "TOTAL"), 13.869837);  // from the stored quantity and price
    EXPECT_DOUBLE_EQ(num(r, "CANUNDVP"), 6);
    EXPECT_DOUBLE_EQ(num(r, "CANPESO"), 1.5);
    EXPECT_DOUBLE_EQ(num(r, "ITEM"), 1);
    EXPECT_DOUBLE_EQ(num(r, "TIPPRO"), 1);
    EXPECT_DOUBLE_EQ(num(r, "ARTSER"), 1);
    EXPECT_DOUBLE_EQ(num(r, "SERIAL"), 1);
    EXPECT_DOUBLE_EQ(num(r, "IVA"), 2);
    // Comes from the article's RIvaISCC, under a shorter field name in the work table.
    EXPECT_DOUBLE_EQ(num(r, "RIVAISC"), 3.5);
    EXPECT_EQ(txt(r, "BIVAISC"), "B");
    EXPECT_EQ(txt(r, "CODGRU"), "G1");
    EXPECT_DOUBLE_EQ(num(r, "SOLOIVA"), 1);
    EXPECT_EQ(txt(r, "LOTE"), "L1");
    EXPECT_EQ(r.at("FECELA").asDate(), rt::Date::fromYmd(2024, 1, 2));
    EXPECT_EQ(r.at("FECVTO").asDate(), rt::Date::fromYmd(2025, 3, 4));
    EXPECT_DOUBLE_EQ(num(r, "TALLA03"), 2);
    EXPECT_DOUBLE_EQ(num(r, "TALLA56"), 9);
    EXPECT_EQ(txt(r, "DESSER"), "servicio");
    EXPECT_EQ(txt(r, "NROFACT"), "NF");
    EXPECT_DOUBLE_EQ(num(r, "CANFACT"), 3);
}

TEST_F(PurchaseLoaderTest, KindFromItsPositionInAtipcom) {
    header("TC");
    // Zero and NULL both select the first entry, "Seleccione"; 3 selects "PrePago".
    for (const char* position : {"0", "NULL", "3"}) line("TC", "A1", {{"TipComD", position}});
    ASSERT_TRUE(load("TC"));
    const auto rows = records("DetaComp");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(txt(rows[0], "TIPCOMD"), "Seleccione");
    EXPECT_EQ(txt(rows[1], "TIPCOMD"), "Seleccione");
    EXPECT_EQ(txt(rows[2], "TIPCOMD"), "PrePago");
}

TEST_F(PurchaseLoaderTest, UnitRule) {
    article("NOU", {{"Unidad", q("ZZZ")}});
    header("UR");
    // Counts 1 and 3 name a unit of their own, while 0 and 10 fall back to the article's unit. The
    // last pair shows that the article matters too: count 3 gives PACK for A1 but an empty unit
    // for NOU.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"A1", "1"}, {"A1", "3"}, {"A1", "0"}, {"A1", "10"}, {"NOU", "3"}};
    for (const auto& [code, units] : lines) line("UR", code, {{"CanPUnd", units}});
    ASSERT_TRUE(load("UR"));
    const auto rows = records("DetaComp");
    ASSERT_EQ(rows.size(), lines.size() + 1);
    const char* expected[] = {"Unidad", "PACK", "UND", "UND", ""};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(txt(rows[i], "UNIDAD"), expected[i]) << "line " << i + 1 << ", CanPUnd " << lines[i].second;
}

TEST_F(PurchaseLoaderTest, HeaderValuesKeptAgainstTheSupplier) {
    // The supplier gets a different value for each column that the header also fills, so the
    // checks show which of the two rows won.
    db.exec(
        "UPDATE Proveedores SET PorRet = 22, Ciudad = 'Ciudad Proveedor', DtoTotPC = 4, CodActE = 'K1', "
        "NomPro = 'Nombre Proveedor' WHERE CodPro = 'P1'");
    // The stored Total of 999 disagrees with the other amounts on purpose: CTOTAL has to be worked
    // out from them.
    header("HK", {{"PorRet", "11"},
                  {"Ciudad", q("Ciudad Compra")},
                  {"DtoTotPC", "3"},
                  {"CodActE", q("H1")},
                  {"NomPro", q("Nombre Compra")},
                  {"NroOrCo", q(" .t. ")},
                  {"NroRet", q(".F.x")},
                  {"ObsCom", q("obs")},
                  {"SubTotC", "100"},
                  {"DtoTotC", "10"},
                  {"IvaTotCG", "17.1"},
                  {"TotISCC", "2"},
                  {"TotRet", "1"},
                  {"TotICA", "0.5"},
                  {"Total", "999"}});
    ASSERT_TRUE(load("HK"));
    // The header wins for the withholding rate, the discount and the activity code; the supplier
    // wins for the city and the name below.
    EXPECT_DOUBLE_EQ(var("CPORRET").asNumber(), 11);
    EXPECT_DOUBLE_EQ(var("CDTOTOTPC").asNumber(), 3);
    EXPECT_EQ(varText("CCODACTE"), "H1");
    EXPECT_EQ(varText("CCIUDAD"), "Ciudad Proveedor");
    EXPECT_EQ(varText("CNOMPRO"), "Nombre Proveedor");
    // A text that is just .T. once trimmed, in either case, becomes a logical value. The ".F.x"
    // below has more after the flag and stays text.
    EXPECT_EQ(var("CNROORCO"), Value(true));
    EXPECT_EQ(var("CRETSN"), Value(true));  // the supplier's ".T."
    EXPECT_EQ(var("CNRORET"), Value::text(".F.x"));
    // The loader appends 1000 spaces to the text, so the comparison includes them.
    EXPECT_EQ(var("COBSCOM"), Value("obs" + std::string(1000, ' ')));
    // 100 - 10 + 17.1 + 2 - 1.5 = 107.6: VAT and consumption tax are added, the withholdings are
    // taken off.
    EXPECT_DOUBLE_EQ(var("CTOTAL").asNumber(), 100 - 10 + 17.1 + 2 - (1 + 0.5));
}

// An article whose description is NULL drops its line without a log entry. An article that does
// not exist keeps its line, with empty description and unit, and is logged.
TEST_F(PurchaseLoaderTest, LinesEndWithAnEmptyRecord) {
    article("NODESC", {{"DesArt", "NULL"}});
    header("LN");
    line("LN", "A1", {{"CanCom", "1"}});
    line("LN", "NODESC", {{"CanCom", "1"}});
    line("LN", "X9", {{"CanCom", "2"}, {"PreCom", "5"}});
    header("EMPTY");
    ASSERT_TRUE(load("LN"));
    auto rows = records("DetaComp");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(txt(rows[0], "CODART"), "A1");
    EXPECT_EQ(txt(rows[1], "CODART"), "X9");
    EXPECT_EQ(txt(rows[1], "DESART"), "");
    EXPECT_EQ(txt(rows[1], "UNIDAD"), "");
    // The line's own quantity and price still count without an article: 2 * 5 = 10.
    EXPECT_DOUBLE_EQ(num(rows[1], "TOTAL"), 10);
    EXPECT_TRUE(isBlankRecord(rows[2]));
    EXPECT_EQ(log(), rt::W1252("No existe el Artículo7 X9\r\n"));
    EXPECT_EQ(wt::areas().currentAlias(), "DETACOMP");

    // The second load must clear the three records of the first, leaving just the blank one.
    ASSERT_TRUE(load("EMPTY"));
    rows = records("DetaComp");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(isBlankRecord(rows[0]));
}

TEST_F(PurchaseLoaderTest, DocumentWithoutHeaderRow) {
    header("H1");
    line("H1", "A1");
    serial("H1", {{"CodArt", q("A1")}, {"Serial1", q("S1")}});
    ASSERT_TRUE(load("H1"));
    const std::string supplierName = varText("CNOMPRO");
    // Renaming the supplier between the loads makes a second reading of its row visible in
    // CNOMPRO.
    db.exec("UPDATE Proveedores SET NomPro = 'Otro nombre' WHERE CodPro = 'P1'");

    // A missing header is not a failure: the loader returns true and leaves the supplier name, the
    // lines and the serial numbers of H1 in place.
    ASSERT_TRUE(load("NOPE"));
    EXPECT_EQ(varText("CNOMPRO"), supplierName);
    EXPECT_EQ(records("DetaComp").size(), 2u);
    EXPECT_EQ(records("DetaSer").size(), 1u);
}

// A depot in the header limits the serial numbers to that depot, and an empty one lifts the limit.
// Blank serial numbers are left out in both loads.
TEST_F(PurchaseLoaderTest, SerialNumbersWithTheirDepotFilter) {
    header("SN", {{"CodDep", q("D1")}});
    serial("SN", {{"CodDep", q("D2")}, {"CodArt", q("A1")}, {"Serial1", q("SB")}});
    serial("SN", {{"CodDep", q("D1")}, {"CodArt", q("A1")}, {"Serial1", q(" SA")}, {"NroFact", q("NF")}});
    serial("SN", {{"CodDep", q("D1")}, {"CodArt", q("A1")}, {"Serial1", q("")}});
    ASSERT_TRUE(load("SN"));
    auto rows = records("DetaSer");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(txt(rows[0], "SERIAL1"), "SA");
    EXPECT_EQ(txt(rows[0], "NROFACT"), "NF");
    EXPECT_EQ(txt(rows[0], "DESART"), rt::W1252("Artículo de prueba"));
    EXPECT_EQ(wt::areas().currentAlias(), "DETACOMP");

    db.exec("UPDATE MaesFaCo SET CodDep = '' WHERE NroFaCo = 'SN'");
    ASSERT_TRUE(load("SN"));
    rows = records("DetaSer");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(txt(rows[0], "SERIAL1"), "SB");
    EXPECT_EQ(txt(rows[1], "SERIAL1"), "SA");
}

TEST_F(PurchaseLoaderTest, FalseWhenTheTemplateOrAQueryFails) {
    header("PREV", {{"NroOrCo", q("PREV")}});
    line("PREV", "A1");
    serial("PREV", {{"CodArt", q("A1")}, {"Serial1", q("S0")}});
    header("DOC", {{"NroOrCo", q("DOC")}});
    line("DOC", "A1");
    line("DOC", "A1");
    serial("DOC", {{"CodArt", q("A1")}, {"Serial1", q("S1")}});
    serial("DOC", {{"CodArt", q("A1")}, {"Serial1", q("S2")}});
    const Value orcs = var("ORCS");

    struct Case {
        const char* name;
        const char* table;  // taken out of reach; nullptr: ORCS cannot be cloned
        const char* nroOrCo;
        std::size_t lines, serials;
    };
    // PREV leaves two line records and one serial number; DOC would give three and two. The counts
    // therefore tell how far the loader got: a failing supplier query comes after the new header
    // but before the old lines are cleared, and a failing line query leaves DetaComp empty with
    // the old serial number still there.
    const Case cases[] = {
        {"clone", nullptr, "PREV", 2, 1},
        {"header", "MaesFaCo", "PREV", 2, 1},
        {"supplier", "Proveedores", "DOC", 2, 1},
        {"lines", "DetaFaCo", "DOC", 0, 1},
        {"serial numbers", "Seriales", "DOC", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading PREV again gives each case the same starting state, whatever the case before
        // left behind.
        ASSERT_TRUE(load("PREV"));
        if (c.table)
            hide(c.table);
        else
            set("ORCS", Value());

        // A non-fatal check, so that the code below still restores the table or the template when
        // it fails.
        EXPECT_FALSE(load("DOC"));

        if (c.table)
            unhide(c.table);
        else
            set("ORCS", orcs);
        EXPECT_EQ(varText("CNROORCO"), c.nroOrCo);
        EXPECT_EQ(records("DetaComp").size(), c.lines);
        EXPECT_EQ(records("DetaSer").size(), c.serials);
        wt::areas().select("DetaComp");
    }
    // With everything restored, DOC loads completely, both serial numbers included.
    ASSERT_TRUE(load("DOC"));
    EXPECT_EQ(records("DetaSer").size(), 2u);
}

TEST_F(PurchaseLoaderTest, BadInputStopsTheLoaderWithARuntimeError) {
    header("GOOD");
    line("GOOD", "A1");

    header("NUL");
    line("NUL", "A1", {{"FecVto", "NULL"}});
    EXPECT_THROW(load("NUL"), rt::RuntimeError);
    // The record of the faulty line is already appended when the NULL date stops the loader, and
    // the closing blank record is not reached.
    EXPECT_EQ(records("DetaComp").size(), 1u);
    EXPECT_TRUE(load("GOOD"));

    expectBadLinesStopTheLoader(
        [&](const std::string& number, const Columns& columns) {
            header(number);
            line(number, "A1", columns);
        },
        [&](const std::string& number) { return load(number); }, "TipComD", "9", "ATIPCOM");
    // A failed article lookup ends in an error and must not be logged as a missing article.
    EXPECT_EQ(log(), "");
}

}  // namespace
