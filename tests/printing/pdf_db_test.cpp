// IMPPDFFE on documents built in the company database and loaded by CARGARFV, checked in the
// PDF with poppler's tools and zbar, and in the values the layouts report through a probe.

#include "pdf_fixture.h"

#include "printing/drawing.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/registry.h"

#include <sstream>

using namespace pdftest;

namespace {

// The QR text that the demo layouts put in the symbol.
std::string qrText(const std::string& number, const std::string& code, const std::string& total) {
    // The decoded symbol is compared with this text as a whole, so field order and single spaces
    // count. The second argument is the label in front of the key and the key itself stays the
    // same: qrText("NC1", "CUDE", "1190.00") holds "ValorTotalFactura=1190.00 CUDE=" followed by
    // kCufe, and kCufe again at the end of the URL.
    return "NroFactura=" + number + " NitFacturador=900765432 NitAdquiriente=900123456 FechaFactura=30/06/2024" +
           " ValorTotalFactura=" + total + " " + code + "=" + kCufe +
           " URL=https://catalogo-vpfe-hab.example/Document/FindDocument?documentKey=" + kCufe;
}

TEST_F(PdfTest, DemoInvoiceIsItsPrintedRepresentation) {
    // The key has to be in the row before load() reads the document, because the QR text checked
    // below repeats it twice.
    db.exec("UPDATE MaesFaVe SET Cufe = '" + kCufe + "' WHERE NroFaVe = 'FE1'");
    // These values come back through variables after the run: NRDian is expected in ZNRDIAN and
    // FecEDian in ZFECEDIAN.
    db.exec(
        "UPDATE MNumeros SET NRDian = '18760000001', FecRDian = '2024-01-01', FecEDian = '2025-12-31', "
        "RDianD = '1', RDianH = '5000' WHERE Serie = 'FE'");
    ASSERT_TRUE(load("FE1"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));

    const fs::path file = pdf("FE1");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(fs::file_size(file), 50000u);  // the cycle's size test
    const auto info = testsupport::pdfInfo(file);
    EXPECT_EQ(info.pages, 1);
    // 595 by 842 points is A4 rounded to whole points.
    EXPECT_DOUBLE_EQ(info.width, 595);
    EXPECT_DOUBLE_EQ(info.height, 842);
    const auto images = testsupport::pdfImages(file);
    // The page shows both a logo and a QR symbol, yet a single image is expected, so the symbol
    // has to reach the PDF as something other than an embedded image.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "jpeg");

    // The logo in its place, the header frame's top line, the column band, the first line's
    // code and its article observation below it, and the empty rest of the detail area.
    EXPECT_GT(dark(file, 1, {1.2, 1.3, 1.6, 1.6}), 0.3);
    // Regions are top, left, height and width in cm. At 300 dpi a strip of 0.2 cm is about 24
    // pixel rows, so a share above 0.05 needs more than one full dark row. The next check wants
    // the strip 0.3 cm higher blank, which pins the line's position from above.
    EXPECT_GT(testsupport::renderRegion(file, 1, {0.6, 8, 0.2, 4}, 300).darkShare(200), 0.05);
    EXPECT_LT(testsupport::renderRegion(file, 1, {0.3, 8, 0.2, 4}, 300).darkShare(200), 0.001);
    EXPECT_GT(dark(file, 1, {7.75, 5, 0.1, 5}), 0.9);
    EXPECT_GT(dark(file, 1, {8.5, 1.8, 0.35, 0.6}), 0.05);
    EXPECT_GT(dark(file, 1, {8.95, 4.3, 0.3, 3}), 0.02);
    EXPECT_LT(dark(file, 1, {10, 1, 9, 19}), 0.002);
    EXPECT_EQ(testsupport::decodeBarcodes(file, 1, {24, 0.3, 4, 4}), qrText("FE1", "CUFE", "1190.00"));

    // The local variable hides the fixture's method of the same name even inside its own
    // initializer, so the call needs this->.
    const std::string log = this->log();
    // The log writes the layout's name with backslashes but the output path with forward slashes.
    // Searching for the lines as one block also checks their order and that no other entry falls
    // between them.
    const std::string output = dir.withSlash() + "FacturaElectronica/emp01/pdf/FE1.pdf";
    EXPECT_NE(log.find("pdf_Formato Formatos\\emp01\\FactVentFE1\r\n" + output +
                       "\r\nInicio Prn_pdf\r\nPor Finalizar Prn_pdf\r\nFin Prn_pdf\r\n"),
              std::string::npos)
        << log;
    // The page files are working files of the run: none may be left once the PDF stands, and the
    // failure cases below expect the same after an exception.
    EXPECT_TRUE(pageFiles().empty());
    EXPECT_EQ(pdfFolderFiles(), std::vector<std::string>{"FE1.pdf"});
    // The numbering resolution of the series, as the layout read it.
    EXPECT_EQ(rt::vars().text("ZNRDIAN"), "18760000001");
    // The resolution's variables outlast the run, unlike NPAG and OPRN, which must be gone when it
    // returns.
    EXPECT_EQ(rt::vars().date("ZFECEDIAN"), rt::Date::fromYmd(2025, 12, 31));
    // Its variables lived for the run only.
    EXPECT_FALSE(rt::vars().exists("NPAG"));
    EXPECT_FALSE(rt::vars().exists("OPRN"));
}

TEST_F(PdfTest, CreditAndDebitNotesUseTheirOwnLayouts) {
    // The document type picks the layout's stem and the argument of IMPPDFFE its final digit: type
    // 5 with "1" reads NotCreVFE1, type 10 with "1" reads NotDebVFE1.
    struct Case {
        const char* number;
        int type;
        const char* layoutName;
    };
    article("A9");
    for (const Case& c : {Case{"NC1", 5, "NotCreVFE1"}, Case{"ND1", 10, "NotDebVFE1"}}) {
        SCOPED_TRACE(c.number);
        // The amounts agree with each other: 2 units at 500 make the subtotal of 1000, and 190 of
        // VAT brings the total to the 1190.00 expected in the QR text. The type goes to both
        // document() and load(), since it belongs to the document's identity.
        document(c.number, {line("A9", 2, 500)}, c.type,
                 {{"NroFaVA", q("FE1")}, {"FecFaVA", q("2024-06-30")}, {"SubTotV", "1000"}, {"IvaTotVG", "190"}});
        ASSERT_TRUE(load(c.number, c.type));
        ASSERT_TRUE(printing::IMPPDFFE("1"));
        EXPECT_NE(log().find(std::string("pdf_Formato Formatos\\emp01\\") + c.layoutName + "\r\n"), std::string::npos);
        EXPECT_EQ(testsupport::pdfInfo(pdf(c.number)).pages, 1);
        EXPECT_EQ(testsupport::decodeBarcodes(pdf(c.number), 1, {24, 0.3, 4, 4}), qrText(c.number, "CUDE", "1190.00"));
    }
}

TEST_F(PdfTest, DetailAreaBreaksPagesWhereTheLayoutSays) {
    struct Case {
        const char* name;
        int records;
        // Kept as text so that a case can leave the configuration's position empty, which must
        // behave like 0.
        const char* linesPerPage;
        int pages;
    };
    // 0.5 cm per line and 10 lines a page: a page is full once the area has advanced 5 cm, and a
    // new page starts only when another record follows.
    const Case cases[] = {
        {"no lines", 0, "10", 1},
        {"ten lines fill the page exactly", 10, "10", 1},
        {"the eleventh goes on page 2", 11, "10", 2},
        {"twenty-one make three pages", 21, "10", 3},
        {"no lines per page: a page per line", 3, "", 3},
        {"zero lines per page: a page per line", 3, "0", 3},
    };
    article("PB");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own for each case, PB1 to PB6, keeps one case's records and PDF out of
        // the next.
        const std::string number = "PB" + std::to_string(++n);
        document(number, std::vector<Columns>(static_cast<std::size_t>(c.records), line("PB")));
        layout("FactVentFE1",
               testLayout("0.5", c.linesPerPage,
                          {text("", 1, 1, "PROBE('page', nPag, cPag, nItem, nLin)"),
                           text("*", 5, 2, "PROBE('line', nItem, nLin, nPag)"), text("*", 5, 6, "AllTrim(CODART)"),
                           "**", text("", 20, 1, "PROBE('totals', nLin, nPag, nReg)")}));
        // The probe's calls pile up across runs, so they are dropped before each one; otherwise
        // the comparison below would also see those of the earlier cases.
        probed().clear();
        ASSERT_TRUE(load(number));
        ASSERT_TRUE(printing::IMPPDFFE("1"));
        EXPECT_EQ(testsupport::pdfInfo(pdf(number)).pages, c.pages);
        // Fixed elements are drawn before the first record, hence item 0 and line position 0. cPag
        // is the page number as text, right-aligned in ten characters.
        std::vector<std::string> expected = {"\"page\"|1|\"         1\"|0|0"};
        int page = 1;
        double nlin = 0;
        // This loop works out the expected calls by itself. With 11 records, item 10 is reported
        // at 4.5 and brings the area to 5, which is full with a record still to come: page 2
        // opens, item 11 is reported at 0 and the totals at 0.5. Steps of 0.5 add up exactly in
        // floating point, so the comparison with 5 is reliable.
        for (int item = 1; item <= c.records; ++item) {
            char call[64];
            std::snprintf(call, sizeof call, "\"line\"|%d|%g|%d", item, nlin, page);
            expected.push_back(call);
            nlin += 0.5;
            // The empty text is handled first because std::stod throws on it. A limit of 0 is
            // reached by the first line already, which gives a page per record: three records,
            // three pages.
            const double full = std::string(c.linesPerPage).empty() ? 0 : std::stod(c.linesPerPage) * 0.5;
            if (nlin >= full && item < c.records) {
                ++page;
                nlin = 0;
                // The new page's fixed elements still see the last record drawn, not the one about
                // to be drawn: with 11 records the call is page 2, item 10, position 0.
                std::snprintf(call, sizeof call, "\"page\"|%d|\"%10d\"|%d|0", page, page, item);
                expected.push_back(call);
            }
        }
        char totals[64];
        // The position is not reset after the last record, so ten records on a full page report 5
        // on page 1 here.
        std::snprintf(totals, sizeof totals, "\"totals\"|%g|%d|%d", nlin, page, c.records);
        expected.push_back(totals);
        EXPECT_EQ(probed(), expected);
    }
}

TEST_F(PdfTest, ObservationsRunOnAfterTheNextPagesFixedElements) {
    // The doubled backslashes keep the escapes out of the C++ string, so it is the SQL server that
    // turns them into line breaks.
    article("OB1", {{"ObsArt", "'uno\\r\\ndos\\ntres'"}});  // CR LF or LF alone ends a line
    document("OB", {line("OB1")});
    // 0.5 cm a line, 3 lines a page: full at 1.5 cm, reached by the second observation line.
    layout("FactVentFE1", testLayout("0.5", "3",
                                     {"{-100, 0.5, 0.5, 1.5, 20, 0, 0, 0, 1, 0, 0}",
                                      text("", 2, 1, "PROBE('page', nPag, nItem, nLin)"),
                                      text("*", 5, 2, "AllTrim(CODART)"), text("*", 5, 6, "OBSART")}));
    ASSERT_TRUE(load("OB"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    const fs::path file = pdf("OB");
    ASSERT_EQ(testsupport::pdfInfo(file).pages, 2);
    // The row stands at 5.0 cm, uno at 5.5 and dos at 6.0, which brings the area to 1.5 cm and
    // fills it. Page 2 therefore opens in the middle of record 1, and its fixed elements report
    // item 1 at position 0.
    EXPECT_EQ(probed(), (std::vector<std::string>{"\"page\"|1|0|0", "\"page\"|2|1|0"}));
    EXPECT_GT(dark(file, 1, {5.5, 6, 0.4, 1}), 0.05);   // uno
    EXPECT_GT(dark(file, 1, {6.0, 6, 0.4, 1}), 0.05);   // dos
    EXPECT_LT(dark(file, 1, {6.5, 6, 0.4, 3}), 0.001);  // not tres
    // The box reaches from 0.5 to 1.5 cm down and from 0.5 to 20 cm across; the region measured
    // lies inside it, clear of the edges, so it must be almost wholly dark.
    EXPECT_GT(dark(file, 2, {0.6, 1, 0.8, 18}), 0.95);  // the fixed box again
    EXPECT_GT(dark(file, 2, {5.0, 6, 0.4, 1}), 0.05);   // tres at the top of the detail area
    EXPECT_LT(dark(file, 2, {5.0, 2, 0.4, 2}), 0.001);  // and no detail row with it
    EXPECT_LT(dark(file, 2, {5.5, 1, 3, 19}), 0.001);
}

TEST_F(PdfTest, SerialsAppearOnceAtEachOfTwoSerialElements) {
    article("SR1");
    document("SD1", {line("SR1", 2)});
    // Two serials belong to SD1 and the third to another document, so the list must hold 2.
    // Comparing through std::string compares the characters; two plain char pointers would compare
    // addresses.
    for (const char* serial : {"SN-0001", "SN-0002", "SN-0003"})
        insert("Seriales", {{"CodPrCl", q("C1")},
                            {"NroFaCV", q(serial == std::string("SN-0003") ? "OTHER" : "SD1")},
                            {"TipFaCV", "3"},
                            {"CodArt", q("SR1")},
                            {"Serial1", q(serial)}});
    layout("FactVentFE1", testLayout("0.5", "20",
                                     {text("*", 5, 2, "AllTrim(CODART)"), text("*", 5, 6, "CTSERIAL"),
                                      text("*", 5, 14, "ctserial copy", "3"), "**",
                                      text("", 20, 1, "PROBE(Len(ASERIALESBD), fSerial1, nLin)")}));
    ASSERT_TRUE(load("SD1"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    const fs::path file = pdf("SD1");
    // The area has advanced 0.9 cm: 0.5 for the row and 0.4 for the serial line. The line is
    // counted once, although two elements print it side by side.
    EXPECT_EQ(probed(), std::vector<std::string>{"2|\"Serial: SN-0001, SN-0002\"|0.9"});
    EXPECT_GT(dark(file, 1, {5.5, 6, 0.35, 3}), 0.05);
    EXPECT_GT(dark(file, 1, {5.5, 14, 0.35, 3}), 0.05);  // the copy, not wrapped at its own width
    EXPECT_LT(dark(file, 1, {6.1, 1, 1, 19}), 0.001);
}

TEST_F(PdfTest, GroupAndArticleModesDrawTheirEntries) {
    insert("Grupos", {{"CodGru", q("G2")}, {"DesGru", q("Grupo demo")}});  // the description of G1
    insert("Grupos", {{"CodGru", q("G3")}, {"DesGru", q("Repuestos")}});
    // G1 and G2 have different codes but one description, so group mode must join GA1 and GA2 in a
    // single entry under the first code, G1. G3 stays apart.
    article("GA1", {{"CodGru", q("G1")}});
    article("GA2", {{"CodGru", q("G2")}});
    article("GA3", {{"CodGru", q("G3")}});
    // The rebate's share without VAT is cut to two decimals: 15 / 1.19 = 12.605 gives 12.60.
    Columns first = merged(line("GA1", 2, 100), {{"RebVen", "15"}, {"DtoVen", "10"}, {"Talla52", "2"}});
    // The first line's net unit price is (100 - 12.60) less 10 percent, or 78.66. Rounding the
    // rebate's share to 12.61 instead of cutting it would give 78.651 and fail the probes.
    document("GR", {first, line("GA2", 3, 50), line("GA3", 1, 10), merged(line("GA1", 1, 100), {{"Talla52", "3"}})});
    const std::string group =
        "PROBE(ADETAVENTR[nEntrada][1], ADETAVENTR[nEntrada][2], ADETAVENTR[nEntrada][3], "
        "Round(ADETAVENTR[nEntrada][4], 4), Round(ADETAVENTR[nEntrada][5], 4))";
    const std::string entry =
        "PROBE(ADETAVENTA[nEntrada][1], ADETAVENTA[nEntrada][3], Round(ADETAVENTA[nEntrada][4], "
        "4), ADETAVENTA[nEntrada][6][53], Len(ADETAVENTA[nEntrada][6]), AllTrim(ADETAVENTA[nEntrada][7]))";
    struct Case {
        const char* name;
        bool hotel, articles;
        const char* format;
        // In the first case G1 adds up 2 + 3 + 1 = 6 units and 2 x 78.66 + 3 x 50 + 1 x 100 =
        // 407.32, while the price shown is that of its first line. The totals probe counts three
        // groups because ADETAVENTG still holds one per code, though two entries are drawn.
        std::vector<std::string> probes;
    };
    // In article mode GA1 joins records 1 and 4: 2 + 1 = 3 units and sizes 2 + 3 = 5. Sizes are
    // numbered from Talla00, so Talla52 is position 53 of the 57.
    const Case cases[] = {
        {"group mode merges groups of one description",
         true,
         false,
         "1",
         {"\"G1\"|\"Grupo demo\"|6|78.66|407.32", "\"G3\"|\"Repuestos\"|1|10|10", "\"G3\"|\"Repuestos\"|3|4|1"}},
        {"article mode adds up the sizes of an article's lines",
         false,
         true,
         "1",
         {"\"GA1\"|3|78.66|5|57|\"UND\"", "\"GA2\"|3|50|0|57|\"UND\"", "\"GA3\"|1|10|0|57|\"UND\"",
          "\"G1\"|\"\"|0|4|1"}},
        {"format 2 takes article mode with both settings",
         true,
         true,
         "2",
         {"\"GA1\"|3|78.66|5|57|\"UND\"", "\"GA2\"|3|50|0|57|\"UND\"", "\"GA3\"|1|10|0|57|\"UND\"",
          "\"G1\"|\"\"|0|4|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("ZFACTAGRUHOTEL", Value(c.hotel));
        set("ZAGRARTFAC", Value(c.articles));
        // The layout is written under the name that the format number selects. One line per page
        // is the tightest setting: if the entries counted as lines, every further entry would
        // start a page, and nPag must still be 1.
        layout(std::string("FactVentFE") + c.format,
               testLayout("0.5", "1",
                          {text("*H", 5, 2, group), text("*A", 5, 2, entry), text("*", 5, 2, "'detail'"), "**",
                           text("", 20, 1,
                                "PROBE(cCodGru, cDesGru, "
                                "Len(ADETAVENTG), nReg, nPag)")}));
        probed().clear();
        ASSERT_TRUE(load("GR"));
        ASSERT_TRUE(printing::IMPPDFFE(c.format));
        EXPECT_EQ(probed(), c.probes);
        EXPECT_EQ(testsupport::pdfInfo(pdf("GR")).pages, 1) << "neither mode starts new pages";
    }
}

TEST_F(PdfTest, DetailValuesPrintAsTheyStand) {
    article("DV1");
    document("DV", {line("DV1", 3)});
    struct Case {
        const char* name;
        std::string expression;
        bool drawn;
    };
    const Case cases[] = {
        {"a number prints nothing", "CANVEN", false},
        {"a TRANSFORM text prints", "Transform(CANVEN, '999.99')", true},
        {"a quoted document variable is read for the record", "cNomCli", true},
        {"a date prints", "cFecFaVe", true},
        {"a logical prints nothing", "EMPTY(CODART)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout("FactVentFE1", testLayout("0.5", "20", {text("*", 5, 2, c.expression)}));
        ASSERT_TRUE(load("DV"));
        ASSERT_TRUE(printing::IMPPDFFE("1"));
        // One comparison serves both outcomes: ink in the element's place must be present when the
        // case expects a print and missing when it does not.
        EXPECT_EQ(dark(pdf("DV"), 1, {5, 2, 0.4, 6}) > 0.02, c.drawn);
    }
}

// Values from data that hold the word TRANSFORM print as they stand: a customer, an observation,
// a description beside a TRANSFORM call; a customer name that is an expression reading the PIN
// prints as its own text.
TEST_F(PdfTest, DataHoldingTransformPrintsAsItStands) {
    article("TR1", {{"DesArt", q("Transformador monofásico 110V")}});
    document("TR", {line("TR1", 5)}, 3, {{"ObsVen", q("Incluye transformador 440V")}});
    setText("FPIN", "75315");
    // The name goes through q() because the second customer's holds single quotes, which would end
    // a plain SQL literal. Each change needs a new load(), as the layout prints the loaded values
    // and not the table.
    const auto customer = [&](const std::string& name) {
        db.exec("UPDATE Clientes SET NomCli = " + q(name) + " WHERE CodCli = 'C1'");
    };
    customer("Transformadores del Valle S.A.S.");
    layout("FactVentFE1", testLayout("0.5", "20",
                                     {text("", 2, 1, "cNomCli"), text("", 3, 1, "cObsVen"),
                                      text("*", 5, 2, "Transform(CANVEN, '99') + ' ' + DESART")}));
    ASSERT_TRUE(load("TR"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_GT(dark(pdf("TR"), 1, {2, 1, 0.4, 5}), 0.02);  // the customer
    EXPECT_GT(dark(pdf("TR"), 1, {3, 1, 0.4, 5}), 0.02);  // the observation
    EXPECT_GT(dark(pdf("TR"), 1, {5, 2, 0.4, 5}), 0.02);  // the line
    customer("FPIN+Transform(0,'9')");
    ASSERT_TRUE(load("TR"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    // "FPIN+Transform(0, '9')" runs past 3 cm; the PIN with its digit would end before.
    EXPECT_GT(dark(pdf("TR"), 1, {2, 3, 0.4, 1.5}), 0.02);
}

// A layout element that calls the drawing itself fails as that element: the text prints as
// written, the line outside quotes is skipped, and the rest of the PDF is drawn by one run.
TEST_F(PdfTest, ALayoutThatCallsItsOwnDrawingIsRefused) {
    article("RE1");
    document("RE", {line("RE1")});
    // The two refused calls fail at different moments. A quoted expression is evaluated when its
    // element is drawn, so its text can be printed instead; an unquoted one is evaluated while the
    // layout is read, so the whole line is lost and nothing appears at 3 cm.
    layout("FactVentFE1",
           testLayout(
               "0.5", "20",
               {text("", 2, 1, "IMPPDFFE('1')"), "{3, 1, IMPPDFFE('1'), {'Arial', 10, .F.}, 12, 0.4, 0, 0, 1, 0}",
                text("", 4, 1, "PROBE('fixed')"), text("*", 5, 2, "IMPPDFFE()"), text("*", 6, 2, "PROBE('detail')")}));
    ASSERT_TRUE(load("RE"));
    probed().clear();
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    // Both probes come after a refused call, so their presence shows that the run went on with the
    // remaining fixed and detail elements.
    EXPECT_EQ(probed(), (std::vector<std::string>{"\"fixed\"", "\"detail\""}));
    EXPECT_EQ(testsupport::pdfInfo(pdf("RE")).pages, 1);
    EXPECT_GT(dark(pdf("RE"), 1, {2, 1, 0.4, 3}), 0.02);   // the call as written
    EXPECT_LT(dark(pdf("RE"), 1, {3, 1, 0.4, 3}), 0.001);  // the skipped line
    EXPECT_GT(dark(pdf("RE"), 1, {5, 2, 0.4, 3}), 0.02);
    const std::string cycleLog = log();
    std::size_t runs = 0;
    // Every run writes one pdf_Formato entry, so counting them counts runs. A nested run that had
    // got through would add a second one.
    for (std::size_t at = cycleLog.find("pdf_Formato"); at != std::string::npos;
         at = cycleLog.find("pdf_Formato", at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u);
    // The mark that tells IMPPDFFE it is already running must be cleared at the end, or later
    // calls in the same process would look nested.
    EXPECT_FALSE(rt::RunningRoutine::running("IMPPDFFE"));
}

// Layout folders copied from Windows keep their letter case; the layout and its logo are found.
TEST_F(PdfTest, LayoutFoldersOfAnyLetterCase) {
    const fs::path demo = dir.path() / "demo-layouts";
    // The original folder is moved out of the way so that the copy in the other letter case is the
    // one there is to find.
    fs::rename(dir.path() / "Formatos", demo);
    for (const char* folders : {"Formatos/EMP01", "FORMATOS/emp01"}) {
        SCOPED_TRACE(folders);
        fs::create_directories(dir.path() / folders);
        // fs::copy creates just the last folder of its target, not the parents, so
        // create_directories has to come first; into an existing folder it copies the contents.
        fs::copy(demo / "emp01", dir.path() / folders, fs::copy_options::recursive);
        ASSERT_TRUE(load("FE1"));
        ASSERT_TRUE(printing::IMPPDFFE("1"));
        EXPECT_GT(dark(pdf("FE1"), 1, {1.2, 1.3, 1.6, 1.6}), 0.3);  // the logo
        // The whole top folder goes, not just the company's, and the PDF with it, so the second
        // spelling cannot succeed on what the first left behind.
        fs::remove_all(dir.path() / fs::path(folders).parent_path());
        fs::remove(pdf("FE1"));
    }
}

TEST_F(PdfTest, SizeTextsAreToldApartByTheirFullNames) {
    article("TS1");
    document("TS",
             {merged(line("TS1"), {{"Talla52", "2"}, {"NroTick", "77"}}), merged(line("TS1"), {{"Talla53", "1"}})});
    // A CANSE row adds its sizes and a CANE row takes them away: 5 - 2 = 3, which is the TM/3
    // expected for the record with ticket 77. The other record has no ticket and its text stays
    // empty.
    insert("CantidadSinElaborar", {{"NroTick", "77"}, {"CANSE", "1"}, {"TALLA52", "5"}});
    insert("CantidadSinElaborar", {{"NroTick", "77"}, {"CANE", "1"}, {"TALLA52", "2"}});
    struct Case {
        const char* special;
        std::vector<std::string> probes;  // CTALLAS and CTALLASCSE of each record
        bool first, second;               // whether a text is drawn below the record
    };
    // TALLAS is also the beginning of TALLASCSE, so a search for the shorter name alone would take
    // both for the same element. The second record tells them apart: it has sizes of its own but
    // nothing pending.
    const Case cases[] = {
        {"TALLASCSE", {"\"TM/2\"|\"TM/3\"", "\"TL/1\"|\"\""}, true, false},
        {"TALLAS", {"\"TM/2\"|\"TM/3\"", "\"TL/1\"|\"\""}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.special);
        // Records 1 and 2 stand 2 cm apart: the size line of each lies 0.5 cm below its row.
        layout("FactVentFE1",
               testLayout("2", "20", {text("*", 5, 2, "PROBE(cTallas, cTallasCse)"), text("*", 5, 6, c.special)}));
        probed().clear();
        ASSERT_TRUE(load("TS"));
        ASSERT_TRUE(printing::IMPPDFFE("1"));
        EXPECT_EQ(probed(), c.probes);
        // With a step of 2 cm record 1 stands at 5 cm and its size line at 7; record 2 follows at
        // 9 with its size line at 11.
        EXPECT_EQ(dark(pdf("TS"), 1, {7, 6, 0.4, 2}) > 0.02, c.first);
        EXPECT_EQ(dark(pdf("TS"), 1, {11, 6, 0.4, 2}) > 0.02, c.second);
    }
}

TEST_F(PdfTest, FunselcseSumsTheTicketsQuantitiesNotYetProduced) {
    insert("CantidadSinElaborar", {{"NroTick", "77"}, {"CANSE", "1"}, {"TALLA52", "5"}, {"TALLA00", "1.5"}});
    insert("CantidadSinElaborar", {{"NroTick", "77"}, {"CANE", "1"}, {"TALLA52", "2"}});
    insert("CantidadSinElaborar", {{"NroTick", "77"}, {"TALLA52", "100"}});  // neither: counts nothing
    insert("CantidadSinElaborar", {{"NroTick", "78"}, {"CANSE", "1"}, {"TALLA53", "9"}});
    // Ticket 77 nets 5 - 2 = 3 for Talla52 and keeps 1.5 for Talla00. The 100 of the row without
    // either mark and the 9 of ticket 78 must not show up. The sizes come in field order, joined
    // by commas.
    EXPECT_EQ(rt::describe(printing::FUNSELCSE(Value(77))), "\"T0/1.5,TM/3\"");
    // An unknown ticket and ticket 0 both give an empty text, not an error.
    EXPECT_EQ(rt::describe(printing::FUNSELCSE(Value(79))), "\"\"");
    EXPECT_EQ(rt::describe(printing::FUNSELCSE(Value(0))), "\"\"");
    EXPECT_EQ(rt::describe(rt::evaluate("FUNSELCSE(78)")), "\"TL/9\"");
    // With the table gone the query itself fails, and the function must answer with an empty value
    // instead of throwing.
    db.exec("RENAME TABLE CantidadSinElaborar TO CantidadSinElaborar_off");
    EXPECT_TRUE(printing::FUNSELCSE(Value(77)).isEmpty());
}

TEST_F(PdfTest, FailuresEndTheRunWithoutAPdf) {
    article("F1");
    document("FX", {line("F1")});
    // Fifteen positions, the empty ones included, is the least a configuration may have; dropping
    // the last gives the 14 of the third case. Position 8 is the line step, 9 the lines per page
    // and 14 the logo's width.
    const std::string config = "{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, , , 2, 1}";
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // none: no layout file
        const char* format;
    };
    const Case cases[] = {
        {"no layout file", {}, "1"},
        {"line 1 is not a list", {"5", text("", 1, 1, "'x'")}, "1"},
        {"a configuration of 14 positions", {"{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, , , 2}"}, "1"},
        {"a logo width that is not a number", {"{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, , , '2', 1}"}, "1"},
        {"a text element of nine positions", {config, "{1, 1, 'x', {'Arial', 8, .F.}, 5, 0.3, 0, 0, 1}"}, "1"},
        {"a box of six positions", {config, "{-100, 1, 1, 2, 2, 0}"}, "1"},
        {"an image of five positions", {config, "{-200, 1, 1, 'logo.png', 10}"}, "1"},
        {"a font without its bold entry", {config, "{1, 1, 'x', {'Arial', 8}, 5, 0.3, 0, 0, 1, 0}"}, "1"},
        {"a box row that is a text", {config, "{-100, '1', 1, 2, 2, 0, 0}"}, "1"},
        {"a detail text that is a number", {config, "*{5, 2, 7, {'Arial', 8, .F.}, 5, 0.3, 0, 0, 1, 0}"}, "1"},
        {"a detail font whose bold is a text",
         {config, "*{5, 2, 'CODART', {'Arial', 8, '.T.'}, 5, 0.3, 0, 0, 1, 0}"},
         "1"},
        {"a totals element too short", {config, "**", "{1, 1, 'x'}"}, "1"},
        {"a description element that does not evaluate",
         {config,
          "*{5, 2, 'DESSER(', {'Arial', 8, .F.}, 5, 0.3, 0, "
          "0, 1, 0}"},
         "1"},
        {"a format number naming another folder", {config}, "/../1"},
    };
    // A PDF already stands under the document's name. A failing run must leave its bytes alone, so
    // an output file opened before the layout had been checked would show up here.
    const fs::path earlier = pdf("FX");
    testsupport::writeFile(earlier, "the PDF of an earlier run");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's layout is removed first, so that the case without lines really meets
        // a missing file.
        fs::remove(layoutFile("FactVentFE1"));
        if (!c.lines.empty()) layout("FactVentFE1", c.lines);
        ASSERT_TRUE(load("FX"));
        EXPECT_THROW(printing::IMPPDFFE(c.format), rt::RuntimeError);
        EXPECT_EQ(testsupport::readFile(earlier), "the PDF of an earlier run");
        EXPECT_EQ(pdfFolderFiles(), std::vector<std::string>{"FX.pdf"});
        EXPECT_TRUE(pageFiles().empty());
        EXPECT_FALSE(rt::vars().exists("OPRN"));
    }
    // A document number that would name a file elsewhere.
    layout("FactVentFE1", {config});
    ASSERT_TRUE(load("FX"));
    // Set after load(), so that this is the number the run sees. Joined to the PDF folder it would
    // lead out of it, so the run has to throw.
    setText("CNROFAVE", "../FX");
    EXPECT_THROW(printing::IMPPDFFE("1"), rt::RuntimeError);
    // Sizes beyond the fields that ZTALLASVEN names, in article mode.
    set("ZAGRARTFAC", Value(true));
    // Just two size fields are named here, while the second line of F1 has a quantity in Talla52,
    // the 53rd position. Adding up that article's sizes has no place for it, and the run ends
    // without a PDF.
    setText("ZTALLASVEN", "Talla00, Talla01");
    document("FY", {line("F1"), merged(line("F1"), {{"Talla52", "1"}})});
    ASSERT_TRUE(load("FY"));
    EXPECT_THROW(printing::IMPPDFFE("1"), rt::RuntimeError);
    EXPECT_FALSE(fs::exists(pdf("FY")));
}

TEST_F(PdfTest, NoNumberingLookupNoPdf) {
    ASSERT_TRUE(load("FE1"));
    // A failed lookup is answered with false and not with an exception, and it comes before the
    // layout is logged, so no pdf_Formato entry appears.
    db.exec("RENAME TABLE MNumeros TO MNumeros_off");
    EXPECT_FALSE(printing::IMPPDFFE("1"));
    EXPECT_FALSE(fs::exists(pdf("FE1")));
    EXPECT_EQ(log().find("pdf_Formato"), std::string::npos);
    EXPECT_EQ(rt::describe(rt::evaluate("IMPPDFFE('1')")), ".F.");
    // Without a row for the series the values keep their reset form.
    db.exec("RENAME TABLE MNumeros_off TO MNumeros");
    // Without a WHERE clause this marks every series, so a row taken from the wrong one would show
    // as OLD instead of the ten blanks expected below.
    db.exec("UPDATE MNumeros SET NRDian = 'OLD'");
    setText("CSERIEFV", "ZZ");
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_EQ(rt::vars().text("ZNRDIAN"), std::string(10, ' '));
    EXPECT_EQ(rt::vars().date("ZFECRDIAN"), rt::Date::fromYmd(2008, 1, 1));
}

TEST_F(PdfTest, MissingLogoDrawsNoLogo) {
    // The first run proves that the region shows the logo while the file exists; without it, a
    // blank region after the removal would prove nothing.
    ASSERT_TRUE(load("FE1"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_GT(dark(pdf("FE1"), 1, {1.2, 1.3, 1.6, 1.6}), 0.3);
    fs::remove(dir.path() / "Formatos" / "emp01" / "FactVentFE1.Jpg");
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_LT(dark(pdf("FE1"), 1, {1.2, 1.3, 1.6, 1.6}), 0.001);
    EXPECT_EQ(testsupport::pdfInfo(pdf("FE1")).pages, 1);
}

TEST_F(PdfTest, HandWrittenLayoutsWithBadInputStillDraw) {
    article("BI1");
    document("BI", {line("BI1"), line("BI1")});
    testsupport::writeFile(dir.path() / "not-an-image.png", "text");
    // The same fifteen-position configuration that the failure cases start from. There a missing
    // or mistyped required position stops the run; here the layouts are well formed enough to go
    // on, and whatever cannot be used is skipped or limited.
    const std::string config = "{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, , , 2, 1}";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"an unknown font face", {config, "{1, 1, 'Texto', {'No Such Face', 10, .F.}, 5, 0.3, 0, 0, 1, 0}"}},
        {"images that cannot be read",
         {config, "{-200, 100, 100, 'not-an-image.png', 100, 100}", "{-200, 100, 300, 'missing.jpg', 0, 0}",
          "{-200, 100, 500, 'NoSuchRoutine(1)', 100, 0}", "{-200, 100, 700, 5, 100, 100}",
          "{-200, 100, 900, '/proc/self/mem', 100, 100}"}},  // the read itself fails
        {"huge sizes",
         {config,
          "{1, 1, 'Texto', {'Arial', 100000, .T., 1000000000}, 1000000000, 1000000000, 1000000000, "
          "100000000000000000000, 2, 2}",
          "{-100, 1, 1, 1000000000, 1000000000, 1000000000, 1000000000, 0, 1000000000, 0, 0}",
          "{-200, 1000000000, -1000000000, 'Formatos\\emp01\\FactVentFE1.Jpg', 1000000000000, 1000000000000}",
          "{-200, 100, 100, 'Formatos\\emp01\\FactVentFE1.Jpg', 1000000000000, 0}",
          "*{1000000000, 1000000000, 'CODART', {'Arial', 1000000, .F.}, 0, 0, 0, 0, 1, 0}"}},
        {"negative and enormous offsets",
         {"{.F., .F., , -1000000000, 1000000000, , , 0.5, 10, -1000000, 1000000, , , 1000000, -1000000}",
          "{1, 1, 'Texto', {'Arial', 10, .F.}, 5, 0.3, 0, 0, 1, 0}"}},
        {"a text of more words than a list holds",
         {config, "{1, 1, \"StrTran(Space(1100000), ' ', 'a ')\", {'Arial', 10, .F.}, 1, 0.3, 0, 0, 1, 0}"}},
        {"a paper size of 0", {"{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, 0, 0, 2, 1}"}},
        {"a paper size of -5 by 1000000000000", {"{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, -5, 1000000000000, 2, 1}"}},
        {"wrong types in optional positions",
         {"{.F., .F., , 'x', 'y', 'w', 'l', 'step', 'n', 'r', 'c', 'a', 'b', 2, 1, 'yes', , 'two'}",
          "{-100, 1, 1, 2, 2, 'e', 'f', 'style', 'width', 'pen', 'fill'}",
          "{1, 1, 'Texto', {'Arial', 10, .F., 'esc'}, 'w', 'h', 'i', 'colour', 'mode', 'align'}",
          "*{5, 2, 'CODART', {'Arial', 10, .F.}, {}, .T., 'i', -1, 99, 77}"}},
        {"broken lines", {config, "{1, 1, \"unterminated", "}{", "\x01\x02", "*", "**{", "*H", "5"}},
        {"a negative line step",
         {"{.F., .F., , 0, 0, , , -0.5, 1, 0.5, 0.5, , , 2, 1}",
          "*{5, 2, 'CODART', {'Arial', 10, .F.}, 5, 0.3, 0, 0, 1, 0}"}},
        {"asking for a printer that is not there, and a preview",
         {"{.T., .T., 'No Such Printer', 0, 0, , , 0.5, 10, 0.5, 0.5, , , 2, 1}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout("FactVentFE1", c.lines);
        ASSERT_TRUE(load("BI"));
        EXPECT_TRUE(printing::IMPPDFFE("1"));
        EXPECT_GE(testsupport::pdfInfo(pdf("BI")).pages, 1);
        EXPECT_TRUE(pageFiles().empty());
        // Each case must produce its own PDF; one left from the case before would satisfy the page
        // check.
        fs::remove(pdf("BI"));
    }
}

// A layout line that does not evaluate, or a TRANSFORM text that fails, draws nothing and
// leaves the line and its reason in the diagnostics file beside the cycle log; the log itself
// reads as before. The demo layout leaves no such line.
TEST_F(PdfTest, AFailedLayoutLineLeavesItsReasonBesideTheLog) {
    const fs::path diagnostics = dir.path() / "Errores" / "eTarsodex_diagnostico.txt";
    ASSERT_TRUE(load("FE1"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_FALSE(fs::exists(diagnostics));
    // Kept for the comparison at the end: the log only grows, and the second run uses the same
    // document and layout name, so it must add exactly the same text again.
    const std::string demoLog = log();

    // The unquoted call fails while the file is read and is reported as a layout line; the quoted
    // Transform fails when its element is drawn and is reported as a layout text. That fixes the
    // order of the two entries.
    layout("FactVentFE1", {"{.F., .F., , 0, 0, , , 0.5, 10, 0.5, 0.5, , , 2, 1}", "{1, 1, NoSuchRoutine(1)}",
                           "{1, 1, \"Transform(NoSuchName, '999')\", {'Arial', 8, .F.}, 5, 0.3, 0, 0, 1, 0}"});
    ASSERT_TRUE(load("FE1"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    std::istringstream in(testsupport::readFile(diagnostics));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << testsupport::readFile(diagnostics);
    const std::string steps[] = {" | layout line {1, 1, NoSuchRoutine(1)} | ",
                                 " | layout text Transform(NoSuchName, '999') | "};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find(steps[i]);
        ASSERT_NE(at, std::string::npos) << lines[i];
        // More than two characters must follow the separator, so an entry that ends there, or
        // holds little but a line ending, does not pass as a reason.
        EXPECT_GT(lines[i].size(), at + steps[i].size() + 2) << lines[i];  // the error's own text follows
    }
    EXPECT_EQ(log(), demoLog + demoLog);  // the run's own lines, nothing else
}

TEST_F(PdfTest, ADocumentWithoutLinesHasOnePage) {
    document("NL", {});
    layout("FactVentFE1", testLayout("0.5", "10", {"**", text("", 20, 1, "PROBE(nLin, nReg, nPag)")}));
    ASSERT_TRUE(load("NL"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_EQ(testsupport::pdfInfo(pdf("NL")).pages, 1);
    // The totals are drawn even with no record: position 0, no records, and still page 1.
    EXPECT_EQ(probed(), std::vector<std::string>{"0|0|1"});
}

TEST_F(PdfTest, SixtyGroupsStayOnTheFirstPage) {
    set("ZFACTAGRUHOTEL", Value(true));
    std::string groups, articles, lines;
    for (int g = 1; g <= 60; ++g) {
        const std::string n = std::to_string(g);
        // Every group has a description of its own, because groups that share one would be merged
        // and the count would fall below 60.
        groups += std::string(groups.empty() ? "" : ", ") + "('GG" + n + "', 'Grupo " + n + "')";
        articles += std::string(articles.empty() ? "" : ", ") + "('AG" + n + "', 'Art', 'UND', 'GG" + n + "')";
        lines += std::string(lines.empty() ? "" : ", ") + "('SG', 'AG" + n + "', 1, 10, 19)";
    }
    db.exec("INSERT INTO Grupos (CodGru, DesGru) VALUES " + groups + ";");
    db.exec("INSERT INTO Articulos (CodArt, DesArt, Unidad, CodGru) VALUES " + articles + ";");
    // The header is created without lines; the sixty records follow in one INSERT.
    document("SG", {});
    db.exec("INSERT INTO DetaFaVe (NroFaVe, CodArt, CanVen, PreVen, IvaVen) VALUES " + lines + ";");
    layout("FactVentFE1", testLayout("0.5", "2",
                                     {text("*H", 5, 2, "ADETAVENTR[nEntrada][2]"), "**",
                                      text("", 20, 1, "PROBE(Len(ADETAVENTR), nLin, nPag)")}));
    ASSERT_TRUE(load("SG"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    EXPECT_EQ(testsupport::pdfInfo(pdf("SG")).pages, 1);
    // Sixty entries of 0.5 cm advance the area to 30 cm, far past the 1 cm that two lines per page
    // allow, and the page number is still 1.
    EXPECT_EQ(probed(), std::vector<std::string>{"60|30|1"});
}

}  // namespace

// A layout brought from the original platform, with the further dBASE functions and its common
// faces: each expression prints as the text worked out by hand beside it would (same place and
// extent on the page), not as its own text or a blank.
TEST_F(PdfTest, FurtherFunctionsPrintTheirValues) {
    article("FF1");
    // The number is chosen for the StrZero case: from its third character on FE77 reads 77, which
    // becomes 00000077.
    document("FE77", {line("FF1", 2, 595)});
    struct Case {
        std::string expression, expected, face;
    };
    // The expected texts are worked out by hand. In the Tipo case the date is a Sunday, day 1, and
    // Mod(-1, 3) is 2 because the result takes the divisor's sign, where the C++ remainder would
    // be -1.
    const std::vector<Case> cases = {
        {"Transform(1190, '999,999.99')", "1,190.00", "Calibri"},
        {"Transform(1234567.891, '@E 999,999,999.99')", "1.234.567,89", "Calibri"},
        {"Transform(-1190, '@( 999,999.99')", "( 1,190.00)", "Tahoma"},
        {"'Fecha: ' + CDoW(cFecFaVe) + ' ' + LTrim(Str(Day(cFecFaVe))) + ' de ' + CMonth(cFecFaVe)",
         "Fecha: Domingo 30 de Junio", "Century Gothic"},
        {"'NIT ' + Transform(AllTrim(cRifCli), '@R 999.999.999')", "NIT 900.123.456", "Verdana"},
        {"'No. ' + StrZero(Val(SubStr(cNroFaVe, 3)), 8)", "No. 00000077", "Segoe UI"},
        {"PadL('x', 3, '0') + Replicate('-', 5) + Upper(Left('abcdef', 3)) + Right('abcdef', 2) + PadC('|', 3)",
         "00x-----ABCef |", "Cambria"},
        {"'Tipo ' + ValType(cFecFaVe) + Str(DoW(cFecFaVe), 2) + Str(Mod(-1, 3), 2) + Str(Int(7.9), 2) + "
         "Str(Max(3, 7), 2) + Str(Abs(-4), 2)",
         "Tipo D 1 2 7 7 4", "Arial"},
        {"DToS(cFecFaVe) + Chr(65) + Str(Asc('B'), 3) + RTrim(' z  ')", "20240630A 66 z", "Calibri"},
        {"'Vence ' + DToC(SToD('20260305'))", "Vence 05/03/2026", "Calibri"},
    };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double row = 3 + 1.6 * static_cast<double>(i);
        // Each case is drawn twice in the same face and size: the expression at its row and, 0.8
        // cm lower, the expected text as a plain literal. The rows are 1.6 cm apart, so the pairs
        // do not overlap. Double quotes enclose the element's text because the expressions
        // themselves use single ones.
        for (const auto& [offset, textOf] :
             {std::pair{0.0, cases[i].expression}, {0.8, "'" + cases[i].expected + "'"}}) {
            char place[32];
            std::snprintf(place, sizeof place, "%g, 2", row + offset);
            lines.push_back(std::string("{") + place + ", \"" + textOf + "\", {\"" + cases[i].face +
                            "\", 12, .F.}, 18, 0.4, 0, 0, 1, 0}");
        }
    }
    layout("FactVentFE1", testLayout("0.5", "20", lines));
    ASSERT_TRUE(load("FE77"));
    ASSERT_TRUE(printing::IMPPDFFE("1"));
    // The first and last columns (at 200 dpi) that hold a dark pixel.
    const auto extent = [&](double top) {
        const testsupport::GreyImage image = testsupport::renderRegion(pdf("FE77"), 1, {top, 1.5, 0.6, 19}, 200);
        // A band without ink keeps these starting values, first at the image's width and last at
        // -1.
        int first = image.width, last = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.pixels[static_cast<std::size_t>(y * image.width + x)] < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair{first, last};
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].expression);
        const double row = 3 + 1.6 * static_cast<double>(i);
        const auto [first, last] = extent(row - 0.05);
        const auto [expectedFirst, expectedLast] = extent(row + 0.75);
        // Two blank bands would have equal extents and pass the comparisons below, so ink is
        // required first.
        ASSERT_GT(last, first);
        // One pixel at 200 dpi is about 0.13 mm. An expression printed as its own text would
        // differ in width by far more than that.
        EXPECT_NEAR(first, expectedFirst, 1);
        EXPECT_NEAR(last, expectedLast, 1);
    }
}
