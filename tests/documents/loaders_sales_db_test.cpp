// The sales-document loader on documents built in the company database, checked in the
// document variables and in DetaVent and DetaSer read back through the work-table engine.

#include "loaders_fixture.h"

#include "runtime/registry.h"

using namespace loadertest;

namespace {

// Inserts sales documents of customer C1, runs the loader on them and compares DetaVent, DetaSer
// and the document variables. The settings a test changes stay in force for its later loads, so
// the table-driven tests set the ones they depend on again for each case.
class SalesLoaderTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        work = documents::prepareSalesWorkTables();
        // When this fails, GoogleTest skips the test body but still calls TearDown.
        ASSERT_TRUE(work.opened.ok());
        documentstest::setSalesCycleContext();

        // The ERP keeps these line columns as a one-digit number and a text, as DetaVent does.
        std::string alter;
        // Builds one ALTER statement for both groups of twenty columns. Dropping and adding a
        // column discards its contents, so this has to run before a test inserts lines.
        for (int n = 1; n <= 20; ++n) {
            const std::string size = "`TALLAISB" + std::to_string(n) + "`", part = "`PartesP" + std::to_string(n) + "`";
            alter += (alter.empty() ? "" : ", ") +
                     ("DROP COLUMN " + size + ", ADD COLUMN " + size + " TINYINT DEFAULT 0, DROP COLUMN " + part +
                      ", ADD COLUMN " + part + " VARCHAR(30) DEFAULT ''");
        }
        db.exec("ALTER TABLE DetaFaVe " + alter);
    }

    void TearDown() override {
        // The work tables are released before the base class ends the session they were prepared
        // in.
        documents::cleanUpSalesWorkTables(work.folder);
        LoaderTest::TearDown();
    }

    // The type given here has to be the one passed to load; both default to 3.
    void header(const std::string& number, Columns more = {}, int type = 3) const {
        more.insert(more.begin(), {{"TipFaVe", std::to_string(type)}, {"NroFaVe", q(number)}, {"CodCli", q("C1")}});
        insert("MaesFaVe", more);
    }

    // A line row carries the document number but no type, even where a test gives its header type
    // 4 or 5. The tests therefore give their documents different numbers.
    void line(const std::string& number, const std::string& code, Columns more = {}) const {
        more.insert(more.begin(), {{"NroFaVe", q(number)}, {"CodArt", q(code)}});
        insert("DetaFaVe", more);
    }

    // The cycle's context of one document, then the loader.
    bool load(const std::string& number, int type = 3) {
        setText("CNROFAVE", number);
        set("CTIPFAVE", Value(type));
        setText("CCODCLI", "C1");
        return documents::CARGARFV(var("ACAMPOSGET"));
    }

    // Holds the folder that TearDown cleans up.
    documents::WorkTables work;
};

// With one line per document, the subtotals in the variables must equal the TOTAL and TOTALVR of
// that line, which checks the summing along with the line arithmetic.
TEST_F(SalesLoaderTest, LinePricesAndTotals) {
    struct Case {
        const char* name;
        int decimals;
        bool snap, fromPrices;
        int country, type;
        double preVen, rebVen, dtoVen, ivaVen, canVen, dtoTotG, isc, rIvaIsc;
        double preVenI, preVenIVR, preVenIVA, total, totalVR;
    };
    // In the rebate case PREVENI takes 11.9 off before tax, 88.1 * 1.19 = 104.84, while PREVENIVR
    // takes it off the taxed price, 119 - 11.9 = 107.1, which gives TOTAL 107.1 / 1.19 = 90. With
    // discounts of 10 % and 5 %, TOTAL is 2 * 900 * 0.95 = 1710, but PREVENI has just the line
    // discount, 900 * 1.19 = 1071. In the consumption tax case PREVENI is 90 * 1.24 + 1 = 112.6,
    // and PREVENIVA, without discount or fixed amount, is 124.
    const Case cases[] = {
        {"19 %", 2, false, false, 1, 3, 1000, 0, 0, 19, 3, 0, 0, 0, 1190, 1190, 1190, 3000, 3570},
        {"snapped up", 2, true, false, 1, 3, 1234.987, 0, 0, 0, 1, 0, 0, 0, 1235, 1235, 1235, 1234.99, 1235},
        {"snapped down", 2, true, false, 1, 3, 1235.015, 0, 0, 0, 1, 0, 0, 0, 1235, 1235, 1235, 1235.02, 1235},
        {"too far to snap", 2, true, false, 1, 3, 1234.956, 0, 0, 0, 1, 0, 0, 0, 1234.96, 1234.95, 1234.95, 1234.96,
         1234.95},
        {"no snapping without ZREDPV", 2, false, false, 1, 3, 1234.987, 0, 0, 0, 1, 0, 0, 0, 1234.99, 1234.99, 1234.99,
         1234.99, 1234.99},
        {"whole units", 0, false, false, 1, 3, 100.3, 0, 0, 19, 2, 0, 0, 0.5, 119.5, 119.5, 119, 200.6, 238},
        {"rebate", 2, false, false, 1, 3, 100, 11.9, 0, 19, 1, 0, 0, 0, 104.84, 107.1, 119, 90, 119},
        {"line and global discounts", 2, false, false, 1, 3, 1000, 0, 10, 19, 2, 5, 0, 0, 1071, 1071, 1190, 1710, 2380},
        {"consumption tax", 2, false, false, 1, 3, 100, 0, 10, 19, 2, 0, 5, 1, 112.6, 112.6, 124, 180, 248},
        {"totals from the prices", 2, false, true, 1, 3, 100, 0, 10, 19, 2, 0, 5, 1, 112.6, 112.6, 124, 187.56, 180},
        {"ZPAIS 2 type 4 keeps the plain totals", 2, false, true, 2, 4, 100, 0, 10, 19, 2, 0, 5, 1, 112.6, 112.6, 124,
         180, 248},
    };
    // Numbers both the document and its article, because the tax columns differ from case to case
    // and belong to the article.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = "LP" + std::to_string(++n), code = "PA" + std::to_string(n);
        article(code, {{"ISC", std::to_string(c.isc)}, {"RIvaISCC", std::to_string(c.rIvaIsc)}});
        header(number, {}, c.type);
        line(number, code,
             {{"PreVen", std::to_string(c.preVen)},
              {"RebVen", std::to_string(c.rebVen)},
              {"DtoVen", std::to_string(c.dtoVen)},
              {"IvaVen", std::to_string(c.ivaVen)},
              {"CanVen", std::to_string(c.canVen)},
              {"DtoTotG", std::to_string(c.dtoTotG)}});
        set("ZDECPREVEN", Value(c.decimals));
        set("ZREDPV", Value(c.snap));
        set("ZPVPREAL", Value(c.fromPrices));
        set("ZPAIS", Value(c.country));
        // The four settings are read during the load, so they have to be set before it.
        ASSERT_TRUE(load(number, c.type));
        const auto rows = records("DetaVent");
        ASSERT_EQ(rows.size(), 2u);
        const Record& r = rows[0];
        // In the whole units case the taxed price is rounded before the fixed amount is added:
        // 100.3 * 1.19 = 119.357 becomes 119, and 119 + 0.5 = 119.5.
        EXPECT_DOUBLE_EQ(num(r, "PREVENI"), c.preVenI);
        EXPECT_DOUBLE_EQ(num(r, "PREVENIVR"), c.preVenIVR);
        EXPECT_DOUBLE_EQ(num(r, "PREVENIVA"), c.preVenIVA);
        // TOTAL does not follow the snapped price: 1234.987 gives PREVENI 1235 but TOTAL 1234.99.
        // With ZPVPREAL it is worked back from the price without the fixed amount: 111.6 / 1.19 =
        // 93.78 a unit, 187.56 for two.
        EXPECT_DOUBLE_EQ(num(r, "TOTAL"), c.total);
        // Normally PREVENIVA times the quantity, so discounts do not lower it: 2 * 124 = 248. With
        // ZPVPREAL it holds the plain total of 180, except for type 4 under ZPAIS 2.
        EXPECT_DOUBLE_EQ(num(r, "TOTALVR"), c.totalVR);
        EXPECT_DOUBLE_EQ(var("CSUBTOTV").asNumber(), c.total);
        EXPECT_DOUBLE_EQ(var("CSUBTOTVVR").asNumber(), c.totalVR);
    }
}

// The rate drops to zero only under ZPAIS 2, and there either for a document whose ExpVen is true
// or for type 4 while ZRIV is off.
TEST_F(SalesLoaderTest, VatZeroRuleKeepsPricesAndTotals) {
    struct Case {
        int country, type;
        bool riv;
        const char* expVen;
        double vat;
    };
    // Neighbouring cases isolate the conditions: the second repeats the first with another
    // country, the fourth repeats the third with ZRIV on, and the fifth repeats the first without
    // the ExpVen flag. The last shows that a lower-case flag counts and that ZRIV does not cancel
    // it.
    const Case cases[] = {
        {2, 3, false, ".T.", 0}, {1, 3, false, ".T.", 19}, {2, 4, false, ".F.", 0},
        {2, 4, true, ".F.", 19}, {2, 3, false, ".F.", 19}, {2, 5, true, ".t.", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string number = "VZ" + std::to_string(++n);
        SCOPED_TRACE(number);
        header(number, {{"ExpVen", q(c.expVen)}}, c.type);
        line(number, "A1", {{"PreVen", "1000"}, {"IvaVen", "19"}, {"CanVen", "1"}});
        set("ZPAIS", Value(c.country));
        set("ZRIV", Value(c.riv));
        ASSERT_TRUE(load(number, c.type));
        const Record r = records("DetaVent").at(0);
        EXPECT_DOUBLE_EQ(num(r, "IVAVEN"), c.vat);
        // The price and both totals still use the 19 % of the line, so the rate has to be cleared
        // after they are worked out.
        EXPECT_DOUBLE_EQ(num(r, "PREVENI"), 1190);
        EXPECT_DOUBLE_EQ(num(r, "TOTAL"), 1000);
        EXPECT_DOUBLE_EQ(num(r, "TOTALVR"), 1190);
    }
}

TEST_F(SalesLoaderTest, SaleKindFromItsPositionInAtipven) {
    header("TV");
    // Zero and NULL select the first entry. Position 7 is still in the list, while 8 is the bad
    // position in the error test further down.
    for (const char* position : {"0", "NULL", "3", "7"}) line("TV", "A1", {{"TipVenD", position}});
    ASSERT_TRUE(load("TV"));
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(txt(rows[0], "TIPVEND"), "Seleccione");
    EXPECT_EQ(txt(rows[1], "TIPVEND"), "Seleccione");
    EXPECT_EQ(txt(rows[2], "TIPVEND"), "PrePago");
    EXPECT_EQ(txt(rows[3], "TIPVEND"), "Recarga Celulares");
}

TEST_F(SalesLoaderTest, UnitRule) {
    article("NOU", {{"Unidad", q("ZZZ")}});
    header("UR");
    // Counts 1 to 3 name units for A1, and 4 gives an empty one. Zero keeps the article's unit,
    // even the "ZZZ" of NOU, whereas count 3 on NOU finds nothing and leaves the unit empty.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"A1", "1"}, {"A1", "2"}, {"A1", "3"}, {"A1", "4"}, {"A1", "0"}, {"A1", "10"}, {"NOU", "3"}, {"NOU", "0"}};
    for (const auto& [code, units] : lines) line("UR", code, {{"CanPUnd", units}});
    ASSERT_TRUE(load("UR"));
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), lines.size() + 1);
    const char* expected[] = {"Unidad", "CAJA", "PACK", "", "UND", "UND", "", "ZZZ"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(txt(rows[i], "UNIDAD"), expected[i]) << "line " << i + 1 << ", CanPUnd " << lines[i].second;
    // A count the one-digit field cannot hold is not stored and leaves the article's unit.
    EXPECT_DOUBLE_EQ(num(rows[5], "CANPUND"), 0);
    EXPECT_DOUBLE_EQ(num(rows[2], "CANPUND"), 3);
}

TEST_F(SalesLoaderTest, HeaderValuesKeptAgainstTheCustomer) {
    // A second salesperson for the customer row, so that the names show whether the code came from
    // the header or the customer.
    insert("Personal", {{"codper", q("V2")}, {"nomper", q("Otro")}, {"apeper", q("Vendedor")}});
    db.exec(
        "UPDATE Clientes SET PorRet = 22, CodPer = 'V2', Ciudad = 'Ciudad Cliente', DtoTotPV = 4, CodActE = 'K1', "
        "PorICA = 9.5, NomCli = 'Nombre Cliente' WHERE CodCli = 'C1'");
    header("HK", {{"PorRet", "11"},
                  {"CodPer", q("V1")},
                  {"Ciudad", q("Ciudad Factura")},
                  {"DtoTotPV", "3"},
                  {"CodActE", q("H1")},
                  {"PorICA", "1.5"},
                  {"NomCli", q("Nombre Factura")}});
    ASSERT_TRUE(load("HK"));
    // The header wins for the rates, the discount, the activity code and the salesperson; the
    // customer wins for the city and the name.
    EXPECT_DOUBLE_EQ(var("CPORRET").asNumber(), 11);
    EXPECT_DOUBLE_EQ(var("CDTOTOTPV").asNumber(), 3);
    EXPECT_DOUBLE_EQ(var("CPORICA").asNumber(), 1.5);
    EXPECT_EQ(varText("CCODACTE"), "H1");
    EXPECT_EQ(varText("CCODPER"), "V1");
    // The names follow the code that won: V1 is Vendedor Demo, while V2 would give Otro Vendedor.
    EXPECT_EQ(varText("CNOMPER"), "Vendedor");
    EXPECT_EQ(varText("CAPEPER"), "Demo");
    EXPECT_EQ(varText("CCIUDAD"), "Ciudad Cliente");
    EXPECT_EQ(varText("CNOMCLI"), "Nombre Cliente");
}

// Only a text that is a flag and nothing else, apart from surrounding spaces, turns into a logical
// value. Text that merely begins with a flag is kept as it is, and so are trailing spaces.
TEST_F(SalesLoaderTest, TextFlagsAndLongTexts) {
    header("TX", {{"NroPlaca", q(" .t. ")},
                  {"SerMF", q(".f.")},
                  {"NroOrden", q(".F.x")},
                  {"NroZ", q(".F.+1")},
                  {"NomPerT", q("abc  ")},
                  {"ExpVen", q(".T.")},
                  {"ObsVen", q("hola")},
                  {"ObsVen2", "NULL"}});
    ASSERT_TRUE(load("TX"));
    EXPECT_EQ(var("CNROPLACA"), Value(true));
    EXPECT_EQ(var("CSERMF"), Value(false));
    EXPECT_EQ(var("CEXPVEN"), Value(true));
    EXPECT_EQ(var("CNROORDEN"), Value::text(".F.x"));
    EXPECT_EQ(var("CNROZ"), Value::text(".F.+1"));
    EXPECT_EQ(var("CNOMPERT"), Value::text("abc  "));
    EXPECT_EQ(var("COBSVEN"), Value("hola" + std::string(1000, ' ')));
    EXPECT_EQ(var("COBSVEN2"), Value(std::string(1000, ' '))) << "a NULL text reads as the empty text";
}

// A NULL description drops the line silently; a missing article keeps it and logs it.
TEST_F(SalesLoaderTest, ArticlesWithoutDescriptionOrMissing) {
    article("NODESC", {{"DesArt", "NULL"}});
    header("AR");
    line("AR", "A1", {{"PreVen", "10"}, {"CanVen", "1"}});
    line("AR", "NODESC", {{"PreVen", "20"}, {"CanVen", "1"}});
    line("AR", "X9", {{"PreVen", "30"}, {"CanVen", "1"}, {"CanPUnd", "1"}});
    ASSERT_TRUE(load("AR"));
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(txt(rows[0], "CODART"), "A1");
    EXPECT_EQ(txt(rows[1], "CODART"), "X9");
    EXPECT_EQ(txt(rows[1], "DESART"), "");
    EXPECT_DOUBLE_EQ(num(rows[1], "TIPPRO"), 0);
    // The unit for count 1 does not depend on the article, so X9 gets it although it has no
    // article row.
    EXPECT_EQ(txt(rows[1], "UNIDAD"), "Unidad");
    EXPECT_DOUBLE_EQ(num(rows[1], "TOTAL"), 30);
    EXPECT_TRUE(isBlankRecord(rows[2]));
    // 10 + 30: the dropped line's 20 must not enter the subtotal.
    EXPECT_DOUBLE_EQ(var("CSUBTOTV").asNumber(), 40);
    EXPECT_EQ(log(), rt::W1252("No existe el Artículo X9\r\n"));
}

TEST_F(SalesLoaderTest, LinesReplaceThePreviousDocumentAndEndWithABlankRecord) {
    header("D1");
    line("D1", "A1", {{"PreVen", "5"}, {"CanVen", "1"}});
    // clang-format off
    header("D2", {{"SubTotV", "1000"}, {"DtoTotV", "100"}, {"IvaTotVG", "171"}, {"IvaTotVR", "5"}, {"IvaTotVA", "1"},
                  {"TotISCV", "2"}, {"TotIcui", "3"}, {"TotRet", "10"}, {"TotISLR", "20"}, {"TotISLR2", "4"},
                  {"TotICA", "6"}, {"SubTotVVR", "777"}});
    // clang-format on
    line("D2", "A1", {{"PreVen", "100.005"}, {"IvaVen", "19"}, {"CanVen", "1"}, {"StatusCM", "1"}});
    // Two units at 200, for a total of 400 and 2 * 238 = 476 with VAT.
    line("D2", "A1", {{"PreVen", "200"}, {"IvaVen", "19"}, {"CanVen", "2"}});
    ASSERT_TRUE(load("D1"));
    // Loaded straight after D1, so a record left over from it would raise the count below.
    ASSERT_TRUE(load("D2"));
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), 3u);
    // The price itself keeps its three decimals; the rounding shows in the totals.
    EXPECT_DOUBLE_EQ(num(rows[0], "PREVEN"), 100.005);
    EXPECT_DOUBLE_EQ(num(rows[0], "STATUSCM"), 1);
    EXPECT_GT(num(rows[0], "IDFAVE"), 0);
    // The lines come in ascending order of their row identifiers.
    EXPECT_LT(num(rows[0], "IDFAVE"), num(rows[1], "IDFAVE"));
    EXPECT_TRUE(isBlankRecord(rows[2]));
    // Sums the rounded line totals, 100.01 + 400, and replaces the header's 1000. In the same way
    // 119.01 + 476 = 595.01 replaces its 777.
    EXPECT_DOUBLE_EQ(var("CSUBTOTV").asNumber(), 500.01);
    EXPECT_DOUBLE_EQ(var("CSUBTOTVVR").asNumber(), 595.01);
    // Uses the header's amounts and not the new subtotals: 1082 less withholdings of 40 is 1042.
    EXPECT_DOUBLE_EQ(var("CTOTAL").asNumber(), 1000 - 100 + 171 + 5 + 1 + 2 + 3 - (10 + 20 + 4 + 6));
    EXPECT_EQ(wt::areas().currentAlias(), "DETAVENT");
}

// Without lines the recalculated subtotals are 0, but the total still comes from the header: 1000
// + 190 = 1190.
TEST_F(SalesLoaderTest, DocumentWithoutLines) {
    header("NL", {{"SubTotV", "1000"}, {"IvaTotVG", "190"}, {"SubTotVVR", "1190"}});
    ASSERT_TRUE(load("NL"));
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(isBlankRecord(rows[0]));
    EXPECT_DOUBLE_EQ(var("CSUBTOTV").asNumber(), 0);
    EXPECT_DOUBLE_EQ(var("CSUBTOTVVR").asNumber(), 0);
    EXPECT_DOUBLE_EQ(var("CTOTAL").asNumber(), 1190);
}

TEST_F(SalesLoaderTest, DocumentWithoutHeaderRow) {
    header("H1", {{"SerMF", q("H1")}});
    line("H1", "A1", {{"StatusCM", "1"}});
    line("H1", "A1", {{"StatusCM", "1"}});
    insert("Seriales",
           {{"CodPrCl", q("C1")}, {"NroFaCV", q("H1")}, {"TipFaCV", "3"}, {"CodArt", q("A1")}, {"Serial1", q("S1")}});
    ASSERT_TRUE(load("H1"));
    // A second blank record, so that the test sees several of them reduced to one.
    wt::areas().find("DetaVent")->appendBlank();

    // Without a header row these variables are not overwritten, and the salesperson and bank
    // lookups work from the codes set here.
    setText("CCODPER", "V1");
    setText("CCODCTABC", "B1");
    // Returns true although no header exists, and H1's header value, lines and serial number stay.
    ASSERT_TRUE(load("NOPE", 7));
    EXPECT_EQ(varText("CSERMF"), "H1");
    EXPECT_EQ(varText("CNOMPER"), "Vendedor");
    EXPECT_EQ(varText("CCODBANC"), "Banco Demo");
    EXPECT_EQ(varText("CNROCTABC"), "001-234567");
    EXPECT_DOUBLE_EQ(var("CTIPCTABC").asNumber(), 1);
    // The blank records give way to one; type 7 reopens the others.
    const auto rows = records("DetaVent");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(txt(rows[0], "CODART"), "A1");
    EXPECT_EQ(txt(rows[1], "CODART"), "A1");
    EXPECT_DOUBLE_EQ(num(rows[0], "STATUSCM"), 0);
    EXPECT_DOUBLE_EQ(num(rows[1], "STATUSCM"), 0);
    EXPECT_TRUE(isBlankRecord(rows[2]));
    EXPECT_EQ(records("DetaSer").size(), 1u);
    EXPECT_EQ(wt::areas().currentAlias(), "DETAVENT");
}

// The last four rows each fail one condition of the selection: a blank serial number, another
// type, another customer, another document number. The D2 row appears once the header has no
// depot.
TEST_F(SalesLoaderTest, SerialNumbersWithTheirDepotFilterAndOrder) {
    article("SR", {{"Serial", "1"}});
    header("SN", {{"CodDep", q("D1")}});
    // clang-format off
    const std::vector<Columns> serials = {
        {{"CodDep", q("D1")}, {"CodArt", q("SR")}, {"NroFact", q("NF1")}, {"Serial1", q(" SA ")},
         {"Serial2", q(" x ")}, {"Serial3", q("y")}, {"TipCoVe", "1"}, {"PreCoVe", "10.5"}},
        {{"CodDep", q("D2")}, {"CodArt", q("SR")}, {"NroFact", q("NF1")}, {"Serial1", q("SB")}},
        {{"CodDep", q("D1")}, {"CodArt", q("NOART")}, {"NroFact", q("NF0")}, {"Serial1", q("SC")}},
        {{"CodDep", q("D1")}, {"CodArt", q("SR")}, {"Serial1", q("  ")}},
        {{"CodDep", q("D1")}, {"CodArt", q("SR")}, {"Serial1", q("SD")}, {"TipFaCV", "5"}},
        {{"CodDep", q("D1")}, {"CodArt", q("SR")}, {"Serial1", q("SE")}, {"CodPrCl", q("C2")}},
        {{"CodDep", q("D1")}, {"CodArt", q("SR")}, {"Serial1", q("SF")}, {"NroFaCV", q("OTHER")}},
    };
    // clang-format on
    for (const Columns& s : serials)
        insert("Seriales", merged({{"CodPrCl", q("C1")}, {"NroFaCV", q("SN")}, {"TipFaCV", "3"}}, s));

    ASSERT_TRUE(load("SN"));
    auto rows = records("DetaSer");
    ASSERT_EQ(rows.size(), 2u);
    // An article the join does not find leaves the rest of its record empty.
    EXPECT_EQ(txt(rows[0], "NROFACT"), "NF0");
    EXPECT_EQ(txt(rows[0], "CODART"), "NOART");
    EXPECT_EQ(txt(rows[0], "SERIAL1"), "");
    EXPECT_EQ(txt(rows[1], "NROFACT"), "NF1");
    EXPECT_EQ(txt(rows[1], "DESART"), "Art SR");
    EXPECT_EQ(txt(rows[1], "SERIAL1"), "SA");
    EXPECT_EQ(txt(rows[1], "SERIAL2"), "x");
    EXPECT_EQ(txt(rows[1], "SERIAL3"), "y");
    EXPECT_DOUBLE_EQ(num(rows[1], "SERIAL"), 1);
    EXPECT_DOUBLE_EQ(num(rows[1], "TIPCOVE"), 1);
    EXPECT_DOUBLE_EQ(num(rows[1], "PRECOVE"), 10.5);
    EXPECT_EQ(wt::areas().currentAlias(), "DETAVENT");

    // Clearing the depot lifts the filter and adds SB; the rows excluded for other reasons stay
    // out.
    db.exec("UPDATE MaesFaVe SET CodDep = '' WHERE NroFaVe = 'SN'");
    ASSERT_TRUE(load("SN"));
    rows = records("DetaSer");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(txt(rows[0], "CODART"), "NOART");
    EXPECT_EQ(txt(rows[1], "SERIAL1"), "SA");
    EXPECT_EQ(txt(rows[2], "SERIAL1"), "SB");
}

// ZSINTALLAS leaves out the sizes and ZSINMATPRO the materials, parts and their texts. TALLAISB1
// needs both settings off, while DesSer and DesDA load in all four cases.
TEST_F(SalesLoaderTest, SizesAndMaterialsSettings) {
    header("SM");
    // clang-format off
    line("SM", "A1", {{"Talla05", "3"},          {"Talla56", "7"},        {"CodArt1", q("M1")},
                      {"CanArt1", "2.5"},        {"CodArt20", q("M20")},  {"TALLAISB1", "1"},
                      {"Partes1", q("p1")},      {"PartesP20", q("pp20")}, {"DesNMat4", q("d4")},
                      {"Materiales", q("mat")},  {"CodPPAux", q("aux")},  {"DesSer", q("ser")},
                      {"DesDA", q("da")}});
    // clang-format on
    struct Case {
        bool noSizes, noMaterials;
        double talla05, tallaIsb1;
        const char *codArt20, *partesP20, *materiales;
    };
    // One document serves all four combinations, so a value that one case leaves out was loaded by
    // the first and would show if the records were not rebuilt.
    const Case cases[] = {
        {false, false, 3, 1, "M20", "pp20", "mat"},
        {true, false, 0, 0, "M20", "pp20", "mat"},
        {false, true, 3, 0, "", "", ""},
        {true, true, 0, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ZSINTALLAS ") + (c.noSizes ? "true" : "false") + ", ZSINMATPRO " +
                     (c.noMaterials ? "true" : "false"));
        set("ZSINTALLAS", Value(c.noSizes));
        set("ZSINMATPRO", Value(c.noMaterials));
        ASSERT_TRUE(load("SM"));
        const Record r = records("DetaVent").at(0);
        EXPECT_DOUBLE_EQ(num(r, "TALLA05"), c.talla05);
        // Talla56 follows the same setting as Talla05, so its expected value is derived from that
        // column.
        EXPECT_DOUBLE_EQ(num(r, "TALLA56"), c.talla05 == 0 ? 0 : 7);
        EXPECT_DOUBLE_EQ(num(r, "TALLAISB1"), c.tallaIsb1);
        EXPECT_EQ(txt(r, "CODART1"), c.noMaterials ? "" : "M1");
        EXPECT_DOUBLE_EQ(num(r, "CANART1"), c.noMaterials ? 0 : 2.5);
        EXPECT_EQ(txt(r, "CODART20"), c.codArt20);
        EXPECT_EQ(txt(r, "PARTES1"), c.noMaterials ? "" : "p1");
        EXPECT_EQ(txt(r, "PARTESP20"), c.partesP20);
        EXPECT_EQ(txt(r, "DESNMAT4"), c.noMaterials ? "" : "d4");
        EXPECT_EQ(txt(r, "MATERIALES"), c.materiales);
        EXPECT_EQ(txt(r, "CODPPAUX"), c.noMaterials ? "" : "aux");
        EXPECT_EQ(txt(r, "DESSER"), "ser");
        EXPECT_EQ(txt(r, "DESDA"), "da");
    }
}

// Dropping a column in the middle of a group shows how far a failure reaches. Values read before
// the gap stay, the rest of that group is left blank, and the load still returns true.
TEST_F(SalesLoaderTest, GuardedStepsStopAtTheirFirstFailure) {
    // The table is wide: its rebuild needs the row-size check relaxed.
    db.exec(
        "SET SESSION innodb_strict_mode = 0; "
        "ALTER TABLE DetaFaVe DROP COLUMN Talla30, DROP COLUMN PartesP5, DROP COLUMN DesSer");
    header("GS");
    // clang-format off
    line("GS", "A1", {{"Talla29", "4"},      {"Talla31", "5"},         {"PartesP4", q("q4")}, {"PartesP6", q("q6")},
                      {"DesNMat1", q("d1")}, {"Materiales", q("mat")}, {"DesDA", q("da")},    {"CanPUnd", "1"}});
    // clang-format on
    ASSERT_TRUE(load("GS"));
    const Record r = records("DetaVent").at(0);
    EXPECT_DOUBLE_EQ(num(r, "TALLA29"), 4);
    EXPECT_DOUBLE_EQ(num(r, "TALLA30"), 0);
    // The row does hold a 5 in Talla31; it stays unread because the sizes stopped at Talla30.
    EXPECT_DOUBLE_EQ(num(r, "TALLA31"), 0);
    EXPECT_EQ(txt(r, "PARTESP4"), "q4");
    EXPECT_EQ(txt(r, "PARTESP5"), "");
    EXPECT_EQ(txt(r, "PARTESP6"), "");
    // The description and material texts are lost together with the parts that follow PartesP5.
    EXPECT_EQ(txt(r, "DESNMAT1"), "");
    EXPECT_EQ(txt(r, "MATERIALES"), "");
    EXPECT_EQ(txt(r, "DESSER"), "");
    // The missing DesSer does not stop DesDA, and the unit and row identifier are still filled in.
    EXPECT_EQ(txt(r, "DESDA"), "da");
    EXPECT_EQ(txt(r, "UNIDAD"), "Unidad");
    EXPECT_GT(num(r, "IDFAVE"), 0);
}

TEST_F(SalesLoaderTest, SalespersonAndBankAccount) {
    struct Case {
        const char *codPer, *codCtaBC, *nomPer, *codBanC;
    };
    // The case with existing rows comes first, so the later ones also show that its names do not
    // linger in the variables.
    const Case cases[] = {
        {"V1", "B1", "Vendedor", "Banco Demo"},
        {"V9", "B9", "", ""},  // no such rows: blank names, the header's bank values
        {"", "", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string number = "SP" + std::to_string(++n);
        SCOPED_TRACE(number);
        header(number, {{"CodPer", q(c.codPer)}, {"CodCtaBC", q(c.codCtaBC)}});
        ASSERT_TRUE(load(number));
        // A salesperson that is not found, or an empty code, leaves a blank name of 40 characters;
        // a name that is found keeps its own length, 8 for "Vendedor".
        EXPECT_EQ(var("CNOMPER").asText().size(), std::string(c.nomPer).empty() ? 40u : 8u);
        EXPECT_EQ(rt::trim(varText("CNOMPER")), c.nomPer);
        EXPECT_EQ(varText("CCODBANC"), c.codBanC);
    }
}

TEST_F(SalesLoaderTest, FalseWhenTheTemplateOrAQueryFails) {
    header("PREV", {{"SerMF", q("PREV")}});
    line("PREV", "A1");
    header("DOC", {{"SerMF", q("DOC")}, {"CodPer", q("V1")}, {"CodCtaBC", q("B1")}});
    line("DOC", "A1");
    line("DOC", "A1");
    insert("Seriales",
           {{"CodPrCl", q("C1")}, {"NroFaCV", q("DOC")}, {"TipFaCV", "3"}, {"CodArt", q("A1")}, {"Serial1", q("S1")}});
    // Besides a table out of reach: no template at all, or a template whose connection the
    // cycle has closed.
    const std::string noTemplate = "", closedConnection = "-";
    struct Case {
        const char* name;
        std::string table;
        const char* serMF;
        std::size_t lines, serials;
        const char* nomPer;
        const char* selected;
    };
    // PREV leaves two records, and the two blanks added in the loop make four. A count of four
    // means the loader stopped before touching DetaVent, two that the surplus blanks were removed,
    // and none that the old lines were cleared. Three means that both lines of DOC and their
    // closing record are in.
    const Case cases[] = {
        {"no template", noTemplate, "PREV", 4, 0, "", "DETAVENT"},
        {"closed connection", closedConnection, "PREV", 4, 0, "", "DETAVENT"},
        {"header", "MaesFaVe", "PREV", 4, 0, "", "DETAVENT"},
        {"customer", "Clientes", "DOC", 2, 0, "", "DETAVENT"},
        {"lines", "DetaFaVe", "DOC", 0, 0, "", "DETAVENT"},
        {"serial numbers", "Seriales", "DOC", 3, 0, "", "DETASER"},
        {"salesperson", "Personal", "DOC", 3, 1, "", "DETAVENT"},
        {"bank account", "cuentasbanco", "DOC", 3, 1, "Vendedor", "DETAVENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load("PREV"));
        EXPECT_EQ(records("DetaSer").size(), 0u);
        wt::areas().find("DetaVent")->appendBlank();
        wt::areas().find("DetaVent")->appendBlank();
        if (c.table == noTemplate)
            set("ORCS", Value());
        else if (c.table == closedConnection)
            conn->close();
        else
            hide(c.table);

        // Not fatal, so the steps below still put the connection, template or table back for the
        // next case.
        EXPECT_FALSE(load("DOC"));

        if (c.table == noTemplate || c.table == closedConnection) {
            // Only the closed connection case needs reopening, but both cases need a new template,
            // opened on the live connection.
            if (!conn->isOpen()) conn->open();
            set("ORCS", Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn, "Select * From numeros"))));
        } else {
            unhide(c.table);
        }
        EXPECT_EQ(varText("CSERMF"), c.serMF);
        EXPECT_EQ(records("DetaVent").size(), c.lines);
        EXPECT_EQ(records("DetaSer").size(), c.serials);
        EXPECT_EQ(rt::trim(varText("CNOMPER")), c.nomPer);
        EXPECT_EQ(wt::areas().currentAlias(), c.selected);
        // Blank in all cases, even the last, where the salesperson is found but the account query
        // fails.
        EXPECT_EQ(rt::trim(varText("CCODBANC")), "");
        // Undoes the selection left by a case such as the serial numbers one before the next load.
        wt::areas().select("DetaVent");
    }
    // Once everything is restored, the same document loads through to its last lookup, the bank
    // account.
    ASSERT_TRUE(load("DOC"));
    EXPECT_EQ(varText("CCODBANC"), "Banco Demo");
}

TEST_F(SalesLoaderTest, BadInputStopsTheLoaderWithARuntimeError) {
    header("GOOD");
    line("GOOD", "A1");

    header("NUL", {{"NomCli", q("Factura")}});
    line("NUL", "A1", {{"PreVen", "10"}, {"CanVen", "1"}});
    // The NULL is in the second line, so that the first shows what remains of the lines already
    // finished.
    line("NUL", "A1", {{"PreVen", "20"}, {"CanVen", "1"}, {"Lote", "NULL"}});
    EXPECT_THROW(load("NUL"), rt::RuntimeError);
    // The header and customer are loaded; the lines stop inside the faulty one.
    EXPECT_EQ(varText("CNOMCLI"), rt::W1252("Cliente Demo Ñandú S.A.S."));
    auto rows = records("DetaVent");
    // One finished line and one begun, with no closing blank record.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(num(rows[0], "TOTAL"), 10);
    EXPECT_EQ(txt(rows[1], "CODART"), "A1");
    // The article code was stored before the NULL Lote stopped the line, but its total of 20 was
    // not.
    EXPECT_DOUBLE_EQ(num(rows[1], "TOTAL"), 0);
    EXPECT_TRUE(load("GOOD"));

    expectBadLinesStopTheLoader(
        [&](const std::string& number, const Columns& columns) {
            header(number);
            line(number, "A1", columns);
        },
        [&](const std::string& number) { return load(number); }, "TipVenD", "8", "ATIPVEN");
    // Neither the bad position nor the failed article lookup may be logged as a missing article.
    EXPECT_EQ(log(), "");
}

// Calls the loader through the routine registry, by its name and with an argument list. Only the
// document number is set here; type and customer stay as SetUp left them.
TEST_F(SalesLoaderTest, ReachableByName) {
    documents::registerLoaderRoutines();
    header("RN");
    setText("CNROFAVE", "RN");
    rt::Args args({var("ACAMPOSGET")});
    EXPECT_EQ(rt::registry().call("CARGARFV", args), Value(true));
    // The document has no lines, so just the closing blank record is expected.
    EXPECT_EQ(records("DetaVent").size(), 1u);
}

}  // namespace
