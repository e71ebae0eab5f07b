// QRCODE in a folder of its own: both files written, the symbol painted module by module from
// the top-left pixel, decoded back by zbarimg, and every encoding error raised before a file is
// touched.

#include "printing/qrcode.h"

#include "platform/barcode/barcode.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "support/command.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using rt::Value;
using testsupport::readFile;

class QrcodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void SetUp() override {
        app = std::make_unique<gui::Application>();  // QImage reads the files back
        previous = fs::current_path();
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(previous);
        app.reset();
    }

    static std::string qr(const Value& text, int module = 4, const Value& format = Value(1), int size = 400,
                          const Value& type = Value()) {
        return printing::QRCODE(Value(size), Value(size), text, Value(module), Value(module), format, type);
    }

    // zbarimg on the image laid on a white sheet: the file itself has no quiet zone.
    std::string decode(const std::string& file) const {
        const QImage symbol(QString::fromStdString(file));
        QImage sheet(symbol.width() + 80, symbol.height() + 80, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter(&sheet).drawImage(40, 40, symbol);
        const fs::path png = dir.path() / "sheet.png";
        sheet.save(QString::fromStdString(png.string()));
        std::string out =
            testsupport::runCommand("zbarimg --raw -q " + testsupport::shellQuote(png.string()) + " 2>/dev/null");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    testsupport::TempDir dir;
    fs::path previous;
    std::unique_ptr<gui::Application> app;
};

TEST_F(QrcodeTest, WritesBothFilesAndReturnsTheChosenOne) {
    const std::string text = "NroFactura=FE1 CUFE=" + std::string(96, 'a');
    EXPECT_EQ(qr(Value(text), 4, Value(0)), "QRCODE.BMP");
    EXPECT_TRUE(fs::exists("QRCODE.JPG"));
    const std::string bmp = readFile("QRCODE.BMP");
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);  // bits per pixel
    EXPECT_EQ(decode("QRCODE.BMP"), text);

    EXPECT_EQ(qr(Value::text("segundo"), 4, Value(1)), "QRCODE.JPG");
    EXPECT_EQ(qr(Value::text("segundo"), 4, Value()), "QRCODE.BMP");
    const std::string jpg = readFile("QRCODE.JPG");
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(jpg.substr(0, 2), "\xFF\xD8");
    // The frame header (SOF0) of a 24-bit JPEG names three components.
    const std::size_t sof = jpg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(jpg[sof + 9]), 3);
    EXPECT_EQ(decode("QRCODE.JPG"), "segundo");
    // A value that is not a text is encoded in its text form.
    qr(Value(12345));
    EXPECT_EQ(decode("QRCODE.JPG"), "12345");
    // Texts are Windows-1252 inside the system and reach the symbol as the characters they are.
    qr(Value(rt::W1252("Ñandú S.A.S.")));
    EXPECT_EQ(decode("QRCODE.JPG"), "Ñandú S.A.S.");
}

TEST_F(QrcodeTest, ModulesArePaintedFromTheTopLeftAndCutAtTheEdges) {
    const std::string text(200, 'q');
    const barcode::Matrix m = barcode::encode(barcode::Symbology::Qr, text);
    struct Case {
        int width, height, moduleWidth, moduleHeight;
    };
    // 3 x 3 in 200 x 100 cuts the bottom; 5 x 2 in 120 x 300 cuts the right side and leaves white below.
    for (const Case& c : {Case{200, 100, 3, 3}, Case{120, 300, 5, 2}}) {
        printing::QRCODE(Value(c.width), Value(c.height), Value(text), Value(c.moduleHeight), Value(c.moduleWidth),
                         Value(0), Value(14));
        const QImage image(QStringLiteral("QRCODE.BMP"));
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int row = y / c.moduleHeight, col = x / c.moduleWidth;
                const bool dark = row < m.rows() && col < m.columns() && m.dark(row, col);
                wrong += dark != (qGray(image.pixel(x, y)) < 128);
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
    }
}

TEST_F(QrcodeTest, EncodingErrorsLeaveTheEarlierFilesAlone) {
    testsupport::writeFile("QRCODE.BMP", "earlier bmp");
    testsupport::writeFile("QRCODE.JPG", "earlier jpg");
    struct Case {
        const char* name;
        Value text, type, module;
        int size;
    };
    const Case cases[] = {
        {"type 12", Value::text("x"), Value(12), Value(3), 200},
        {"type 0", Value::text("x"), Value(0), Value(3), 200},
        {"type 15", Value::text("x"), Value(15), Value(3), 200},
        {"a type that is not whole", Value::text("x"), Value(14.5), Value(3), 200},
        {"a type that is not a number", Value::text("x"), Value::text("14"), Value(3), 200},
        {"an empty text", Value::text(""), Value(14), Value(3), 200},
        {"no text", Value(), Value(14), Value(3), 200},
        {"more than version 40 holds", Value(std::string(7090, '9')), Value(14), Value(3), 200},
        {"letters in an EAN-13", Value::text("ABCDEFGHIJKL"), Value(1), Value(3), 200},
        {"a list", Value::list(), Value(14), Value(3), 200},
        {"no module size", Value::text("x"), Value(14), Value(), 200},
        {"a huge image", Value::text("x"), Value(14), Value(3), 1000000},
        {"an image one pixel past the largest side", Value::text("x"), Value(14), Value(3), 4001},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(printing::QRCODE(Value(c.size), Value(c.size), c.text, c.module, c.module, Value(1), c.type),
                     rt::RuntimeError)
            << c.name;
        EXPECT_EQ(readFile("QRCODE.BMP"), "earlier bmp") << c.name;
        EXPECT_EQ(readFile("QRCODE.JPG"), "earlier jpg") << c.name;
    }
}

// 4000 pixels is the longest side either way; one more is refused (above).
TEST_F(QrcodeTest, ImageSidesUpTo4000Pixels) {
    for (const QSize size : {QSize(4000, 200), QSize(200, 4000)}) {
        EXPECT_EQ(printing::QRCODE(Value(size.width()), Value(size.height()), Value::text("FE1-2024"), Value(4),
                                   Value(4), Value(0), Value()),
                  "QRCODE.BMP");
        EXPECT_EQ(QImage(QStringLiteral("QRCODE.BMP")).size(), size);
        EXPECT_EQ(QImage(QStringLiteral("QRCODE.JPG")).size(), size);
    }
}

TEST_F(QrcodeTest, OtherTypesPaintTheirBars) {
    EXPECT_EQ(
        printing::QRCODE(Value(300), Value(60), Value::text("FE1-2024"), Value(50), Value(2), Value(1), Value(11)),
        "QRCODE.JPG");
    const QImage image(QStringLiteral("QRCODE.BMP"));
    ASSERT_EQ(image.size(), QSize(300, 60));
    EXPECT_LT(qGray(image.pixel(0, 10)), 128);    // Code 128 starts with a bar
    EXPECT_GT(qGray(image.pixel(0, 55)), 128);    // one row of modules 50 pixels high
    EXPECT_EQ(decode("QRCODE.BMP"), "FE1-2024");  // zbar reads the bars back
}

}  // namespace
