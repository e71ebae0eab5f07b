// The barcode kit: every symbology encodes a text it can hold, refuses one it cannot, and QR
// Code takes the smallest version at level L; Code 128 keeps to the code set asked for; the
// kit's linear symbols come out of a page as bars that zbarimg reads back to the texts the
// kit's rules give.

#include "platform/barcode/barcode.h"

#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "platform/printer/printer.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "support/pdf_tools.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using barcode::Symbology;

// The modules of a linear symbol up to its last bar.
std::string modules(const barcode::Matrix& m) {
    std::string out;
    for (int c = 0; c < m.columns(); ++c) out += m.dark(0, c) ? '1' : '0';
    return out.substr(0, out.find_last_of('1') + 1);
}

TEST(Barcode, EverySymbologyEncodesWhatItCanHold) {
    struct Case {
        Symbology symbology;
        const char* text;
        int rows, columns;  // 0: not checked
    };
    const Case cases[] = {
        {Symbology::Ean13, "750103131130", 1, 95},
        {Symbology::Ean13, "7501031311309", 1, 95},
        {Symbology::Ean8, "9638507", 1, 67},
        {Symbology::UpcA, "03600029145", 1, 95},
        {Symbology::UpcE, "0123456", 1, 51},
        {Symbology::Itf, "1234567890", 1, 0},
        {Symbology::Msi, "1234", 1, 0},
        {Symbology::Codabar, "A1234B", 1, 0},
        {Symbology::Code11, "123-45", 1, 0},
        {Symbology::Code39, "FACTURA 1", 1, 0},
        {Symbology::Code93, "FE1", 1, 0},
        {Symbology::Code128, "Factura FE1", 1, 0},
        {Symbology::DataMatrix, "FE1", 10, 10},
        {Symbology::Qr, "hola", 21, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const barcode::Matrix m = barcode::encode(c.symbology, c.text);
        EXPECT_EQ(m.rows(), c.rows);
        if (c.columns) {
            EXPECT_EQ(m.columns(), c.columns);
        }
        bool anyDark = false;
        for (int col = 0; col < m.columns(); ++col) anyDark = anyDark || m.dark(0, col);
        EXPECT_TRUE(anyDark);
    }
}

TEST(Barcode, RefusesWhatTheSymbologyCannotHold) {
    struct Case {
        Symbology symbology;
        std::string text;
    };
    const Case cases[] = {
        {Symbology::Qr, ""},
        {Symbology::Qr, std::string(7090, '1')},  // beyond version 40 at level L
        {Symbology::Ean13, "12345"},
        {Symbology::Ean13, "1234567890120"},  // wrong check digit
        {Symbology::Ean13, "12345678901a"},
        {Symbology::Ean8, "123456789012"},
        {Symbology::UpcA, "12345abc"},
        {Symbology::Code39, "lower-case ~"},
        {Symbology::Code128A, "lower"},
        {Symbology::Code128B, "tab\t"},
        {Symbology::Code128B, "\xc3\xb1"},  // beyond ASCII
        {Symbology::Code128C, "12345"},
        {Symbology::Code128C, "12ab"},
        {Symbology::Code128C, ""},
        {Symbology::Code128C, std::string(322, '1')},
    };
    for (const Case& c : cases) EXPECT_THROW(barcode::encode(c.symbology, c.text), rt::RuntimeError) << c.text;
}

TEST(Barcode, QrTakesTheSmallestVersionAtLevelL) {
    struct Case {
        std::size_t digits;
        int modules;
    };
    // Level L holds 41 digits in version 1 (21 modules), 77 in version 2 (25), 7089 in 40 (177).
    const Case cases[] = {{41, 21}, {42, 25}, {77, 25}, {78, 29}, {7089, 177}};
    for (const Case& c : cases) {
        const barcode::Matrix m = barcode::encode(Symbology::Qr, std::string(c.digits, '7'));
        EXPECT_EQ(m.rows(), c.modules) << c.digits;
        EXPECT_EQ(m.columns(), c.modules) << c.digits;
    }
    // The finder pattern's corner module is dark, the one inside its ring light.
    const barcode::Matrix m = barcode::encode(Symbology::Qr, "FE1");
    EXPECT_TRUE(m.dark(0, 0));
    EXPECT_FALSE(m.dark(1, 1));
    EXPECT_TRUE(m.dark(3, 3));
}

// Start A, B or C (11010000100, 11010010000, 11010011100), the data, the check character
// (start plus each value times its place, modulo 103) and the stop; where zint's own choice of
// sets is the same set, the symbols are the same.
TEST(Barcode, Code128KeepsToTheCodeSetAskedFor) {
    const std::string startA = "11010000100", startB = "11010010000", startC = "11010011100";
    const std::string stop = "1100011101011";
    const std::string a = modules(barcode::encode(Symbology::Code128A, "AB\x01"));
    EXPECT_EQ(a.substr(0, 11), startA);
    EXPECT_EQ(a.substr(a.size() - 13), stop);
    EXPECT_EQ(a.size(), 11u * 6 + 2);  // start, three characters, check, stop
    // 103 + 33 * 1 + 34 * 2 + 65 * 3 = 399, check 399 % 103 = 90: widths 214121
    EXPECT_EQ(a.substr(44, 11), "11011110110");
    EXPECT_EQ(modules(barcode::encode(Symbology::Code128B, "Ab 1")),
              modules(barcode::encode(Symbology::Code128, "Ab 1")));
    EXPECT_EQ(modules(barcode::encode(Symbology::Code128B, "Ab 1")).substr(0, 11), startB);
    EXPECT_EQ(modules(barcode::encode(Symbology::Code128C, "123456")),
              modules(barcode::encode(Symbology::Code128, "123456")));
    EXPECT_EQ(modules(barcode::encode(Symbology::Code128C, "12")).substr(0, 11), startC);
    EXPECT_EQ(modules(barcode::encode(Symbology::Code128A, "123456")).substr(0, 11), startA);
}

// The bars of the kit's symbols, as a canvas that records what is drawn sees them.
class BarCanvas : public printer::Canvas {
public:
    printer::Point cmToDevice(double row, double col) const override { return {row * 100 - 3, col * 100 - 5}; }
    printer::Point cmSizeToDevice(double rows, double cols) const override { return {rows * 100, cols * 100}; }
    double textWidth(std::string_view, const printer::FontSettings&) const override { return 0; }
    double unitsToMmX(double units) const override { return units / 10; }
    void drawText(double, double, std::string_view, const printer::FontSettings&, const printer::TextStyle&) override {
        ++texts;
    }
    void drawRoundRect(double left, double top, double right, double bottom, double, double,
                       const printer::PenSettings& pen, int fill) override {
        bars.push_back({left, top, right, bottom});
        EXPECT_EQ(pen.style, printer::kNoOutline);
        EXPECT_EQ(fill, printer::kBlack);
    }
    void drawImage(const std::string&, double, double, double, double) override {}

    struct Bar {
        double left, top, right, bottom;
    };
    std::vector<Bar> bars;
    int texts = 0;

    // The modules the bars cover, along the symbol, at that module width.
    std::string modulesAlong(bool horizontal, double origin, double module) const {
        std::string out;
        for (const Bar& b : bars) {
            const double from = horizontal ? b.left : b.top, to = horizontal ? b.right : b.bottom;
            const auto first = static_cast<std::size_t>((from - origin) / module + 0.5);
            const auto last = static_cast<std::size_t>((to - origin) / module + 0.5);
            if (out.size() < last) out.resize(last, '0');
            for (std::size_t i = first; i < last; ++i) out[i] = '1';
        }
        return out;
    }
};

TEST(Barcode, KitDrawsWholeModulesFromThePointTheCanvasGives) {
    BarCanvas canvas;
    barcode::Placement at;
    at.rowCm = 2;
    at.colCm = 3;
    at.moduleCm = 0.033;  // 3.3 units: 3 whole units a module
    at.heightCm = 1.2;
    barcode::drawLinear(canvas, Symbology::Ean13, "  7501031311300  ", at);
    ASSERT_FALSE(canvas.bars.empty());
    EXPECT_EQ(canvas.texts, 0);
    EXPECT_DOUBLE_EQ(canvas.bars.front().left, 295);  // col 3 cm as the canvas converts the point
    EXPECT_DOUBLE_EQ(canvas.bars.front().top, 197);
    EXPECT_DOUBLE_EQ(canvas.bars.front().bottom, 197 + 120);
    // The last digit gives way to the check digit computed from the first twelve.
    EXPECT_EQ(canvas.modulesAlong(true, 295, 3), modules(barcode::encode(Symbology::Ean13, "7501031311309")));

    BarCanvas down;
    at.horizontal = false;
    at.moduleCm = 0.001;  // below one unit: one unit
    barcode::drawLinear(down, Symbology::Code128C, "123456", at);
    ASSERT_FALSE(down.bars.empty());
    EXPECT_DOUBLE_EQ(down.bars.front().left, 295);
    EXPECT_DOUBLE_EQ(down.bars.front().right, 295 + 120);
    EXPECT_EQ(down.modulesAlong(false, 197, 1), modules(barcode::encode(Symbology::Code128C, "123456")));
}

// The texts as the kit hands them to the symbology: EAN and UPC take their first 12, 11 or 7
// characters with zeros in front, Code 39 is upper-cased and holds 32 characters at most, a
// Codabar text gets start and stop characters when it has none. What cannot be encoded draws
// nothing.
TEST(Barcode, KitPreparesTheTextForEachSymbology) {
    struct Case {
        Symbology symbology;
        const char* text;
        Symbology as;
        const char* encoded;  // nullptr: refused
    };
    const Case cases[] = {
        {Symbology::Ean13, "12345", Symbology::Ean13, "000000012345"},
        {Symbology::Ean13, "75010313113099999", Symbology::Ean13, "750103131130"},
        {Symbology::UpcA, "036000291452", Symbology::UpcA, "03600029145"},
        {Symbology::Ean8, "96385074", Symbology::Ean8, "9638507"},
        {Symbology::Code39, "ab-12", Symbology::Code39, "AB-12"},
        {Symbology::Codabar, "40156", Symbology::Codabar, "A40156A"},
        {Symbology::Codabar, "B40156D", Symbology::Codabar, "B40156D"},
        {Symbology::Ean13, "12345678901A", Symbology::Ean13, nullptr},
        {Symbology::Code39, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", Symbology::Code39, nullptr},
        {Symbology::Code128, "   ", Symbology::Code128, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BarCanvas canvas;
        barcode::Placement at;
        at.moduleCm = 0.01;
        if (!c.encoded) {
            EXPECT_THROW(barcode::drawLinear(canvas, c.symbology, c.text, at), rt::RuntimeError);
            EXPECT_TRUE(canvas.bars.empty());
            continue;
        }
        barcode::drawLinear(canvas, c.symbology, c.text, at);
        EXPECT_EQ(canvas.modulesAlong(true, -5, 1), modules(barcode::encode(c.as, c.encoded)));
    }
}

// Every symbology of the kit on a printed page, read back by zbarimg.
TEST(Barcode, KitSymbolsOnAPageReadBack) {
    if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Application app;
    testsupport::TempDir dir;
    const auto pdf = dir.path() / "bars.pdf";
    printer::JobOptions o;
    o.outputFile = pdf.string();
    o.pageFolder = dir.path().string();
    printer::Job job(o);
    struct Case {
        Symbology symbology;
        const char* text;
        const char* read;
        bool horizontal;
    };
    const Case cases[] = {
        {Symbology::Ean13, "7501031311300", "EAN-13:7501031311309", true},
        {Symbology::UpcA, "03600029145", "EAN-13:0036000291452", true},  // zbar gives UPC-A as EAN-13
        {Symbology::Ean8, "9638507", "EAN-8:96385074", true},
        {Symbology::Code128A, "LABEL-7", "CODE-128:LABEL-7", true},
        {Symbology::Code128B, "Label 7", "CODE-128:Label 7", true},
        {Symbology::Code128C, "00123456", "CODE-128:00123456", true},
        {Symbology::Code128, "FE-2024-0001", "CODE-128:FE-2024-0001", true},
        {Symbology::Code39, "AB-12", "CODE-39:AB-12", true},
        {Symbology::Codabar, "40156", "Codabar:A40156A", true},
        {Symbology::Code39, "VERTICAL-1", "CODE-39:VERTICAL-1", false},
    };
    job.startPage();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        barcode::Placement at;
        at.rowCm = 1 + 2.5 * static_cast<double>(i);
        at.colCm = 2;
        at.heightCm = 1.5;
        at.horizontal = cases[i].horizontal;
        if (!at.horizontal) at.colCm = 15;
        if (!at.horizontal) at.rowCm = 1;
        barcode::drawLinear(job, cases[i].symbology, cases[i].text, at);
    }
    job.endPage();
    ASSERT_TRUE(job.end());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const testsupport::Region r = cases[i].horizontal
                                          ? testsupport::Region{0.5 + 2.5 * static_cast<double>(i), 1, 2.5, 12}
                                          : testsupport::Region{0.5, 14, 12, 3};
        EXPECT_EQ(testsupport::decodeSymbols(pdf, 1, r), cases[i].read);
    }
}

}  // namespace
