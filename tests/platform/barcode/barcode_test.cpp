// The barcode kit: every symbology encodes a text it can hold, refuses one it cannot, and QR
// Code takes the smallest version at level L.

#include "platform/barcode/barcode.h"

#include "runtime/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using barcode::Symbology;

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

}  // namespace
