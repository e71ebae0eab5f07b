// Article labels printed on a cups-pdf queue of the test run's CUPS server and checked in the
// PDF it writes: pages of the grid, where labels and their elements land, the barcodes read back
// by zbarimg; and the label variables, "BarrasN.txt", the repair of the partial receptions and
// the printer set-up, against a company database of their own.

#include "stock/labels.h"

#include "platform/ado/recordset.h"
#include "platform/printer/printer.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "stock/stock.h"
#include "support/cups.h"
#include "support/pdf_tools.h"
#include "support/printing_session.h"

#include <gtest/gtest.h>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rt::Value;
using testsupport::q;
using testsupport::Region;

// Line 1 of a label layout: the positions given, every other one up to the last empty (at least
// 13 positions).
std::string configuration(std::map<int, std::string> given) {
    given.emplace(1, ".F.");
    int last = 13;
    for (const auto& [p, v] : given) last = std::max(last, p);
    std::string out = "{";
    for (int p = 1; p <= last; ++p) {
        if (p > 1) out += ", ";
        if (auto it = given.find(p); it != given.end()) out += it->second;
    }
    return out + "}";
}

std::string box(double top, double left, double bottom, double right) {
    return std::string("{-100, ") + std::to_string(top) + ", " + std::to_string(left) + ", " + std::to_string(bottom) +
           ", " + std::to_string(right) + ", 0, 0, 0, 1, 0, 0}";
}

std::string text(double row, double col, const std::string& expression) {
    return std::string("{") + std::to_string(row) + ", " + std::to_string(col) + ", \"" + expression +
           "\", {\"Arial\", 10, .F.}, 12, 0.4, 0, 0, 1, 0}";
}

std::string barcode(double row, double col, const std::string& element, bool vertical = false) {
    return std::string("{") + std::to_string(row) + ", " + std::to_string(col) + ", \"" + element + "\", , 0.03, 1, " +
           (vertical ? ".T." : ".F.") + "}";
}

// A label entry: article code, description, barcode text, sizes, quantity, price, discount,
// ticket and a further number.
Value entry(const std::string& article, const std::string& barcodeText = "", double ticket = 0) {
    return Value::list({Value(article), Value(std::string("Desc ") + article), Value(barcodeText),
                        Value(std::string("M")), Value(std::string()), Value(1), Value(0), Value(0), Value(ticket),
                        Value(0)});
}

Value entries(int count) {
    rt::List out;
    for (int i = 1; i <= count; ++i) out.push_back(entry(std::string(1, 'A').append(std::to_string(i))));
    return Value::list(std::move(out));
}

class LabelsTest : public testsupport::PrintingSessionTest {
protected:
    void SetUp() override { start(true); }

    void start(bool withPrinter) {
        PrintingSessionTest::SetUp();
        stock::registerStockRoutines();
        rt::registry().add("BARRASN", [](rt::Args&) {
            probed().push_back(fs::exists("BarrasN.txt") ? testsupport::readFile("BarrasN.txt") : "(none)");
            return Value(0);
        });
        fs::create_directories(formats() / "emp01");
        if (withPrinter) {
            queue.emplace();
            queue->makeDefault();
        }
    }

    fs::path formats() const { return dir.path() / "Formatos"; }

    // A layout file of these lines (CR LF), in the company's folder unless another is given.
    void layout(const std::vector<std::string>& lines, const std::string& name = "Barras.txt",
                const fs::path& folder = {}) const {
        std::string content;
        for (const std::string& l : lines) content += rt::W1252(l) + "\r\n";
        testsupport::writeFile((folder.empty() ? formats() / "emp01" : folder) / name, content);
    }

    void article(const std::string& code, const testsupport::Columns& more = {}) const {
        insert("Articulos", testsupport::merged({{"CodArt", q(code)}, {"DesArt", q("Artículo " + code)}}, more));
    }

    static Value print(const Value& labels) { return stock::FUNIMPBARRAS(labels); }

    static double dark(const fs::path& pdf, int page, const Region& r) {
        return testsupport::renderRegion(pdf, page, r).darkShare();
    }

    // A black square image file of that many pixels.
    fs::path blackImage(const std::string& name, int pixels) const {
        QImage black(pixels, pixels, QImage::Format_RGB32);
        black.fill(Qt::black);
        const fs::path file = dir.path() / name;
        black.save(QString::fromStdString(file.string()));
        return file;
    }

    std::optional<testsupport::CupsQueue> queue;
};

// A page holds NCANFIL rows of NCANCOL labels; the seventh of 2 x 3 starts page 2 in row 1,
// column 1; six fill one page with no page after it; an empty list prints one empty page; with
// 0 rows per page every row goes on the first page.
TEST_F(LabelsTest, GridFillsRowsThenPages) {
    struct Case {
        const char* rows;
        int labels;
        int pages;
        std::vector<std::vector<int>> filled;  // per page: the cells (row * 10 + column) with a label
    };
    const std::vector<Case> cases = {
        {"2", 7, 2, {{11, 12, 13, 21, 22, 23}, {11}}},
        {"2", 6, 1, {{11, 12, 13, 21, 22, 23}}},
        {"2", 0, 1, {{}}},
        {"0", 7, 1, {{11, 12, 13, 21, 22, 23, 31}}},
    };
    for (const Case& c : cases) {
        layout({configuration({{4, "1"}, {5, "1"}, {17, c.rows}, {18, "3"}, {19, "5"}, {20, "4"}}), box(0, 0, 1, 2)});
        EXPECT_TRUE(print(entries(c.labels)).isEmpty());
    }
    const std::vector<fs::path> pdfs = queue->printed();
    ASSERT_EQ(pdfs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(testsupport::pdfInfo(pdfs[i]).pages, cases[i].pages);
        for (int page = 1; page <= cases[i].pages; ++page) {
            const std::vector<int>& filled = cases[i].filled[static_cast<std::size_t>(page - 1)];
            for (int row = 1; row <= 4; ++row)
                for (int col = 1; col <= 3; ++col) {
                    const bool label = std::find(filled.begin(), filled.end(), row * 10 + col) != filled.end();
                    const double share = dark(pdfs[i], page, {1.2 + 4.0 * (row - 1), 1.2 + 5.0 * (col - 1), 0.6, 1.6});
                    EXPECT_EQ(share > 0.95, label) << "page " << page << " row " << row << " column " << col;
                    if (!label) {
                        EXPECT_LT(share, 0.01);
                    }
                }
        }
    }
}

// With pitches of 4.5 cm across and 2.8 cm down (no positions 21 and 22) the label in row 2,
// column 3 stands 2.8 cm lower and 9 cm further right than the first: its texts and boxes, and
// its images too, which are placed in printer pixels from the printable area without the
// offsets of positions 4 and 5.
TEST_F(LabelsTest, PitchesMoveBoxesAndImagesByTheSameDistances) {
    const fs::path square = blackImage("square.png", 50);
    // 1 cm in printer pixels, as the label's expressions see the printer.
    layout({configuration({{4, "2"}, {5, "1"}, {17, "2"}, {18, "3"}, {19, "4.5"}, {20, "2.8"}}), box(0, 0, 1, 1),
            std::string("{-200, 0, 0, \"'") + square.filename().string() + "'\", NANCCCOLI / 4.5, NANCCCOLI / 4.5}",
            text(8, 0, "PROBE(NANCCCOLI, NLARCFILI)")});
    EXPECT_TRUE(print(entries(6)).isEmpty());
    const fs::path pdf = queue->onlyPdf();
    const double margin = 10 / 72.0 * 2.54;  // Qt's margins of cups-pdf's A4: the printable area's corner
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 3; ++col) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            const double down = 2.8 * (row - 1), across = 4.5 * (col - 1);
            EXPECT_GT(dark(pdf, 1, {2.05 + down, 1.05 + across, 0.9, 0.9}), 0.95) << "box";
            EXPECT_GT(dark(pdf, 1, {margin + 0.05 + down, margin + 0.05 + across, 0.9, 0.9}), 0.95) << "image";
            EXPECT_LT(dark(pdf, 1, {margin + 1.05 + down, margin + 0.05 + across, 0.3, 0.9}), 0.01);
        }
    ASSERT_EQ(probed().size(), 6u);
    const double perCm = 300 / 2.54;  // the units of a printer
    EXPECT_EQ(probed().front(), rt::describe(Value(4.5 * perCm)) + "|" + rt::describe(Value(2.8 * perCm)))
        << "the pitches as lengths, with no offset taken off";
}

// Every barcode element read back by zbarimg: the entry's barcode text, or the element's own from
// character 8 on (which stays for the later elements); the automatic choice by the text; a
// vertical symbol; type digits that draw nothing; an element text that cannot be evaluated
// draws the label's barcode text.
TEST_F(LabelsTest, BarcodesReadBack) {
    article("750103131130");
    struct Case {
        const char* element;
        bool vertical;
        const char* read;
    };
    const Case cases[] = {
        {"CODBAR5", false, "EAN-13:7501031311309"},  // 13 digits: the check digit from the first 12
        {"codbar3'00123456'", false, "CODE-128:00123456"},
        {"CODBAR4'AB-12'", false, "CODE-39:AB-12"},
        {"CODBAR0'4006381333938'", false, "EAN-13:4006381333931"},
        {"CODBAR0'12345'", false, "CODE-128:12345"},
        {"CODBAR0'AB12'", false, "CODE-39:AB12"},
        {"codbar5FCODART", false, "EAN-13:7501031311309"},
        {"CODBAR9", false, ""},
        {"CODBAR", false, ""},
        {"CODBAR2:not an expression", false, "CODE-128:750103131130"},
        {"CODBAR4'VERT-1'", true, "CODE-39:VERT-1"},
    };
    std::vector<std::string> lines = {configuration({})};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        lines.push_back(cases[i].vertical ? barcode(1, 16, cases[i].element, true)
                                          : barcode(1 + 2.4 * static_cast<double>(i), 2, cases[i].element));
    layout(lines);
    EXPECT_TRUE(print(Value::list({entry("750103131130", "7501031311300")})).isEmpty());
    const fs::path pdf = queue->onlyPdf();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].element);
        const Region r =
            cases[i].vertical ? Region{0.5, 15.5, 13, 3} : Region{0.6 + 2.4 * static_cast<double>(i), 1.2, 1.8, 12};
        EXPECT_EQ(testsupport::decodeSymbols(pdf, 1, r), cases[i].read);
        if (!*cases[i].read) {
            EXPECT_LT(dark(pdf, 1, r), 0.001);
        }
    }
    // A barcode text that does not evaluate keeps the label's code, and its reason beside the log.
    const std::string reasons = testsupport::readFile(dir.path() / "Errores" / "eTarsodex_diagnostico.txt");
    EXPECT_NE(reasons.find(" | label barcode CODBAR2:NOT AN EXPRESSION | "), std::string::npos) << reasons;
    // The vertical symbol runs down the page from its corner: bars 1 cm long across, stacked down.
    EXPECT_GT(dark(pdf, 1, {1.1, 16.05, 2, 0.9}), 0.3);
    EXPECT_LT(dark(pdf, 1, {1.1, 17.1, 2, 1}), 0.001);
}

// The label variables: the entry's values, the article's columns (or their defaults for an
// unknown article), the prices with tax, the digits of the barcode text, the grid counters and
// the ticket's customer. Variables the call created are gone afterwards; one that existed keeps
// the call's value.
TEST_F(LabelsTest, LabelVariablesAndPricesWithTax) {
    article("P1", {{"PreArt1", "840.32"},
                   {"PreArt2", "840.30"},
                   {"PreArt3", "1000"},
                   {"Iva", "2"},
                   {"Modelo", q("M-7")},
                   {"FecUltC", q("2024-03-05")}});
    article("P2", {{"PreArt1", "1000"}, {"Iva", "2"}, {"ISC", "8"}});
    insert("TareasyTickets", {{"NroTick", "77"}, {"StatusTA", "1"}, {"NroFaVe", q("FE1")}, {"CodCli", q("C9")}});
    insert("TareasyTickets", {{"NroTick", "78"}, {"StatusTA", "0"}, {"NroFaVe", q("FE2")}, {"CodCli", q("C8")}});
    setText("CCODCLI", "C0");
    set("ZIVAG", Value(19));
    set("ZDECPREVEN", Value(2));
    set("ZREDPV", Value(true));
    layout({configuration({{18, "2"}}),
            text(1, 1, "PROBE(FCODART, FDESART, CDESART, CMODELO, FFECULTC, FPREARTI1, FPREARTI2, FPREARTI3)"),
            text(2, 1, "PROBE(CNUMEROS, NLETRAS, NCANBARF, NCANBARC, NCANCON, CCODCLI, FCODCLI, FNROCON)")});
    const Value labels = Value::list({entry("P1", " AB-123 ", 77), entry("P2", "", 78), entry("NONE", "9", 0)});
    EXPECT_TRUE(print(labels).isEmpty());
    set("ZDECPREVEN", Value(0));
    EXPECT_TRUE(print(Value::list({entry("P1"), entry("P2")})).isEmpty());
    const std::vector<std::string> expected = {
        // ZDECPREVEN 2, ZREDPV: 840.32 gives 999.9808, two cents below 1000; 840.30 gives 999.957,
        // cut to 999.95; CISC 8 before the VAT class.
        R"("P1"|"Desc P1"|"Artículo P1"|"M-7"|05/03/2024|1000|999.95|1190)",
        R"("123"|3|1|1|1|"C9"|""|0)",
        R"("P2"|"Desc P2"|"Artículo P2"|""|01/01/2008|1080|0|0)",
        R"(""|0|1|2|2|"C9"|""|0)",
        // One row a page: the third label starts page 2 in row 1.
        R"("NONE"|"Desc NONE"|""|""|""|0|0|0)",
        R"("9"|0|1|1|3|"C9"|""|0)",
        // ZDECPREVEN 0: the tax rounded on its own, the price as it stands.
        R"("P1"|"Desc P1"|"Artículo P1"|"M-7"|05/03/2024|1000.32|1000.3|1190)",
        R"(""|0|1|1|1|"C9"|""|0)",
        R"("P2"|"Desc P2"|"Artículo P2"|""|01/01/2008|1080|0|0)",
        R"(""|0|1|2|2|"C9"|""|0)",
    };
    std::vector<std::string> seen;
    for (const std::string& call : probed()) seen.push_back(rt::toUtf8(call));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rt::vars().text("CCODCLI"), "C9");
    EXPECT_FALSE(rt::vars().exists("FPREARTI1"));
    EXPECT_FALSE(rt::vars().exists("NCANCON"));
    const std::vector<fs::path> pdfs = queue->printed();
    ASSERT_EQ(pdfs.size(), 2u);
    EXPECT_EQ(testsupport::pdfInfo(pdfs[0]).pages, 2);
}

// A label layout that prints labels itself: the call fails as the element that makes it (the
// text prints as written) and the labels are printed by the one job.
TEST_F(LabelsTest, ALayoutThatPrintsLabelsAgainIsRefused) {
    layout({configuration({}), text(1, 1, "FUNIMPBARRAS({})"), text(2, 1, "PROBE(FCODART)")});
    EXPECT_TRUE(print(entries(2)).isEmpty());
    EXPECT_EQ(probed(), (std::vector<std::string>{"\"A1\"", "\"A2\""}));
    const std::vector<fs::path> pdfs = queue->printed();
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_GT(dark(pdfs[0], 1, {1, 1, 0.4, 3}), 0.02);
}

// "BarrasN.txt" is rewritten for every label before its layout lines are evaluated: each QR
// line's value, or the line itself when it does not evaluate to a text, trimmed and ended by CR
// LF; blank lines are skipped. Without a QR text file it is empty. A company folder without a
// label layout sends both files to "Formatos\".
TEST_F(LabelsTest, BarrasNHoldsTheQrLinesOfEachLabel) {
    layout({configuration({}), text(1, 1, "BARRASN()"), text(2, 1, "PROBE(CDIRFOR, FNOMDOC)")});
    layout({"FCODART", "  \"  padded  \" ", "", "   ", ":no expression", "NCANCON"}, "BarrasQR.txt");
    layout({configuration({}), text(1, 1, "BARRASN()"), text(2, 1, "PROBE(CDIRFOR, FNOMDOC)")}, "Barras.txt",
           formats());
    EXPECT_TRUE(print(Value::list({entry("A1"), entry("A2")})).isEmpty());
    fs::remove(formats() / "emp01" / "Barras.txt");
    EXPECT_TRUE(print(Value::list({entry("A3")})).isEmpty());
    const std::vector<std::string> expected = {
        "A1\r\npadded\r\n:no expression\r\nNCANCON\r\n",
        R"("Formatos\emp01\"|"Formatos\emp01\Barras")",
        "A2\r\npadded\r\n:no expression\r\nNCANCON\r\n",
        R"("Formatos\emp01\"|"Formatos\emp01\Barras")",
        "",
        R"("Formatos\"|"Formatos\Barras")",
    };
    EXPECT_EQ(probed(), expected);
    EXPECT_EQ(testsupport::readFile(dir.path() / "BarrasN.txt"), "");
    EXPECT_EQ(queue->printed().size(), 2u);
}

// The layout and its QR text file are looked for and read under the program folder, whatever the
// current folder, which gets "BarrasN.txt".
TEST_F(LabelsTest, TheLayoutIsReadFromTheProgramFolderWhateverTheCurrentFolder) {
    layout({configuration({}), text(1, 1, "BARRASN()")});
    layout({"FCODART"}, "BarrasQR.txt");
    const testsupport::TempDir elsewhere;
    fs::current_path(elsewhere.path());
    EXPECT_TRUE(print(Value::list({entry("A1")})).isEmpty());
    EXPECT_EQ(probed(), std::vector<std::string>{"A1\r\n"});
    EXPECT_EQ(queue->printed().size(), 1u);
}

// Before the first label, also for an empty list, every partial reception without a size name
// gets "T" and the name at position TallaR of ZATALLAS; a size number outside the list leaves
// the row as it is. ORCS stays on the repair's recordset.
TEST_F(LabelsTest, PartialReceptionsGetTheirSizeNames) {
    for (const auto& [size, name] : std::vector<std::pair<const char*, const char*>>{
             {"1", ""}, {"50", ""}, {"57", ""}, {"58", ""}, {"0", ""}, {"3", "TX"}, {"50", ""}})
        insert("RecepcionparcialOP", {{"NroTick", "5"}, {"TallaR", size}, {"TallaM", q(name)}});
    layout({configuration({}), box(1, 1, 2, 2)});
    EXPECT_TRUE(print(Value::list()).isEmpty());
    EXPECT_EQ(db.query("SELECT TallaR, TallaM FROM RecepcionparcialOP ORDER BY TallaR, TallaM"),
              (testsupport::Rows{
                  {"0", ""}, {"1", "T0"}, {"3", "TX"}, {"50", "TU"}, {"50", "TU"}, {"57", "TXXXL"}, {"58", ""}}));
    const auto orcs = rt::vars().object<ado::Recordset>("ORCS");
    ASSERT_TRUE(orcs);
    EXPECT_EQ(orcs->source(), "Select * From RecepcionparcialOP Where TallaM = '' And TallaR != 0");
    EXPECT_EQ(testsupport::pdfInfo(queue->onlyPdf()).pages, 1);
}

// Landscape and a paper of its own (positions 16, 12 and 13) are used for the sheet; afterwards
// the set-up is portrait with the page measured before as its paper (portrait, even after a
// landscape sheet) and one copy. PRINTORIEN gives the orientation before it and the page after
// the orientation is set.
TEST_F(LabelsTest, PaperAndOrientationAreUsedAndPutBack) {
    layout({configuration({{12, "10"}, {13, "15"}, {16, ".T."}}), box(1, 1, 2, 14),
            text(3, 1, "PROBE(NANCHOP, NLARGOP, NANCHO, NLARGO, NSALTOL)")});
    printer::setup().copies = 3;
    EXPECT_TRUE(print(Value::list({entry("A1")})).isEmpty());
    EXPECT_EQ(probed(), std::vector<std::string>{"297|210|297|210|0.3"});
    EXPECT_EQ(printer::setup().orientation, 1);
    EXPECT_EQ(printer::setup().paperWidth, 2100);
    EXPECT_EQ(printer::setup().paperLength, 2970);
    EXPECT_EQ(printer::setup().copies, 1);
    const fs::path pdf = queue->onlyPdf();
    const testsupport::PdfInfo info = testsupport::pdfInfo(pdf);
    EXPECT_EQ(info.pages, 3) << "the set-up's three copies";
    EXPECT_NEAR(info.width, 100 / 25.4 * 72, 1);  // the paper as it is cut, the page turned on it
    EXPECT_NEAR(info.height, 150 / 25.4 * 72, 1);
    EXPECT_GT(dark(pdf, 1, {1.1, 1.1, 12.8, 0.8}), 0.95);

    const auto list = [](const Value& v) { return rt::describe(v); };
    EXPECT_EQ(list(stock::PRINTORIEN(Value(2), Value(10000), Value(15000), Value(3))), "{1, 2970, 2100, 1}");
    EXPECT_EQ(printer::setup().orientation, 2);
    EXPECT_EQ(printer::setup().paperWidth, 1000);
    EXPECT_EQ(printer::setup().paperLength, 1500);
    EXPECT_EQ(printer::setup().copies, 3);
    EXPECT_EQ(list(rt::evaluate("PRINTORIEN(, , 20000)")), "{2, 1000, 1500, 1}");  // no width: the paper stays
    EXPECT_EQ(printer::setup().paperWidth, 1000);
    EXPECT_EQ(printer::setup().orientation, 1);
    EXPECT_EQ(printer::setup().copies, 1);
    EXPECT_EQ(queue->printed().size(), 1u) << "PRINTORIEN prints nothing";
}

// Images of every kind stand in printer pixels, shifted by the pixel pitches: the value of entry
// 4, or (for -200 and -300) the text itself when drawing with the value fails; an element line
// that is not a list is skipped.
TEST_F(LabelsTest, ImageElementsOfEveryKind) {
    blackImage("black.png", 40);
    layout({configuration({{18, "2"}, {19, "10"}}), R"({-200, 100, 100, "'black.png'", 200, 200})",
            R"({-300, 100, 400, "black.png", 200, 200})",  // no such variable: the text names the file
            R"({-400, 400, 100, "'black.png'", 200, 200})", R"({-500, 400, 400, "black.png", 200, 200})",
            R"({-600, 700, 100, "'black.png'", 200, 200})", R"({-200, 700, 400, "'missing.png'", 200, 200})",
            R"("not a list")", R"({1, 2, )"});
    EXPECT_TRUE(print(Value::list({entry("A1"), entry("A2")})).isEmpty());
    const fs::path pdf = queue->onlyPdf();
    const double px = 2.54 / 300, margin = 10 / 72.0 * 2.54;
    for (int col = 0; col < 2; ++col)
        for (const auto& [row, left, drawn] : std::vector<std::tuple<double, double, bool>>{{100, 100, true},
                                                                                            {100, 400, true},
                                                                                            {400, 100, true},
                                                                                            {400, 400, true},
                                                                                            {700, 100, true},
                                                                                            {700, 400, false}}) {
            SCOPED_TRACE(std::to_string(col) + " " + std::to_string(row) + " " + std::to_string(left));
            const Region r{margin + row * px + 0.05, margin + left * px + 10.0 * col + 0.05, 200 * px - 0.1,
                           200 * px - 0.1};
            EXPECT_EQ(dark(pdf, 1, r) > 0.95, drawn);
            if (!drawn) {
                EXPECT_LT(dark(pdf, 1, r), 0.01);
            }
        }
}

// Bad input fails clearly before anything is printed, and the printer set-up is put back when
// the call had changed it; a query or article lookup that cannot be made gives false.
TEST_F(LabelsTest, BadInputPrintsNothing) {
    const std::string landscape = configuration({{16, ".T."}});
    struct Case {
        Value labels;
        std::vector<std::string> layout;  // empty: no layout file
        const char* error;                // nullptr: the call gives false
        const char* sql = "";
    };
    const std::vector<Case> cases = {
        {Value(std::string("A1")), {configuration({})}, "FUNIMPBARRAS needs a list of label entries"},
        {Value::list({Value::list({Value(1), Value(2)})}),
         {configuration({})},
         "a label entry is a list of at least 10 values"},
        {entries(1), {}, "no label layout Formatos\\Barras.txt"},
        {entries(1), {"1 +"}, nullptr},
        {entries(1),
         {"{.F., .F., 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}"},
         "label layout configuration has fewer than 13 positions"},
        {entries(1), {configuration({{18, "0"}})}, "label layout has fewer than one label per row (position 18)"},
        {entries(2),
         {landscape, "{1, 1, \"text without its font\"}"},
         "label layout element 1: layout element has 3 positions, needs 10"},
        {entries(2),
         {landscape, "{-100, \"top\", 1, 2, 2, 0, 0}"},
         "label layout element 1: expected number, got text"},
        {entries(2), {landscape, text(1, 1, "FCODART")}, nullptr, "ALTER TABLE Articulos DROP COLUMN Temporada"},
        {entries(2), {landscape, text(1, 1, "FCODART")}, nullptr, "DROP TABLE TareasyTickets"},
        {entries(2), {landscape, text(1, 1, "FCODART")}, nullptr, "DROP TABLE RecepcionparcialOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : c.sql);
        fs::remove(formats() / "emp01" / "Barras.txt");
        if (!c.layout.empty()) layout(c.layout);
        if (*c.sql) db.exec(c.sql);
        printer::setup() = {};
        if (!c.error && c.layout.front() == "1 +") {
            EXPECT_THROW(print(c.labels), rt::RuntimeError);
            continue;
        }
        if (c.error) {
            try {
                print(c.labels);
                ADD_FAILURE() << "no error";
            } catch (const rt::RuntimeError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        } else {
            EXPECT_EQ(rt::describe(print(c.labels)), ".F.");
        }
        EXPECT_EQ(printer::setup().orientation, 1) << "the set-up is put back";
    }
    EXPECT_TRUE(queue->printed().empty());
    // ORCS stays on the repair's recordset that did not open: later lookups fail.
    EXPECT_EQ(rt::describe(rt::evaluate("FUNSELART('A1', 'DesArt')")), ".F.");
}

class LabelsWithoutPrinterTest : public LabelsTest {
protected:
    void SetUp() override {
        testsupport::useNoPrintServer();
        start(false);
    }
};

// Without a printer nothing is drawn, the partial receptions are not repaired and the set-up is
// not put back.
TEST_F(LabelsWithoutPrinterTest, NothingIsDrawnRepairedOrPutBack) {
    insert("RecepcionparcialOP", {{"NroTick", "5"}, {"TallaR", "1"}, {"TallaM", q("")}});
    layout({configuration({}), text(1, 1, "PROBE(FCODART)")});
    printer::setup().orientation = 2;
    EXPECT_TRUE(print(entries(2)).isEmpty());
    EXPECT_TRUE(probed().empty());
    EXPECT_EQ(db.scalar("SELECT TallaM FROM RecepcionparcialOP"), "");
    EXPECT_EQ(printer::setup().orientation, 2);
}

}  // namespace
