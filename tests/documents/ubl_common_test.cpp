// The pieces the UBL builders share: number texts, file numbers, scheme codes and the writer's
// nesting.

#include "documents/ubl_common.h"

#include <gtest/gtest.h>

#include "runtime/error.h"
#include "runtime/vars.h"
#include "support/tempdir.h"

using namespace documents::ubl;
using rt::Value;

// 2.675 has no exact binary form and is stored slightly lower, so plain rounding of the double
// would give 2.67. An amount too wide for its picture, such as 1e12, comes out as asterisks, not
// as cut digits.
TEST(UblCommon, NumberTexts) {
    struct Case {
        std::string got, expected;
    } const cases[] = {
        {amountText(1234.5), "1234.50"},
        {amountText(0), "0.00"},
        {amountText(-5), "-5.00"},
        {amountText(2.675), "2.68"},  // half away from zero on the decimal value
        {amountText(1e12), "************.**"},
        {percentText(19), "19.00"},
        {perMilleText(9.66 / 10), "0.966"},
        {factorText(10), "10.00"},
        {rateText(3950.5), "3950.50"},
        {countText(12), "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The price starts at two decimals and gains more until price x quantity gives the line amount, up
// to six. For 12345 / 4000 the five decimals of 3.08625 times 10000 give 30862.50.
TEST(UblCommon, PriceTakesTheDecimalsItsLineAmountNeeds) {
    struct Case {
        double price, quantity, gross;
        const char* text;
    } const cases[] = {
        {1000, 2, 2000, "1000.00"},
        {12345.0 / 4000, 10000, 30862.5, "3.08625"},  // 3.09 would make the line 30900.00
        {10.0 / 4000, 1000, 2.5, "0.0025"},
        {1.0 / 3, 100000, 33333.33, "0.333333"},  // no price of six decimals gives the cents: the nearest
    };
    for (const Case& c : cases) EXPECT_EQ(priceText(c.price, c.quantity, c.gross), c.text) << c.text;
}

TEST(UblCommon, FileNumberLeavesTheSeriesOut) {
    EXPECT_EQ(withoutSeries("FE123", "FE"), "123");
    EXPECT_EQ(withoutSeries("1101", "1"), "0");  // every occurrence goes
    EXPECT_EQ(withoutSeries(" FE12FE3 ", "FE"), "123");
    EXPECT_EQ(withoutSeries("123", ""), "123");

    rt::VarScope scope;
    rt::vars().assign("FSENTFOLDER", Value::text("C:\\Sent\\"));
    EXPECT_EQ(sendFolderFile("123"), "C:\\Sent\\123.xml");
    EXPECT_EQ(sendFolderFile("123", ".xml.tmp"), "C:\\Sent\\123.xml.tmp");
    // A separator of either kind is refused, as it would take the file out of the send folder.
    for (const char* outside : {"../x", "..\\x", "a/b"})
        EXPECT_THROW(sendFolderFile(outside), rt::RuntimeError) << outside;
}

TEST(UblCommon, SchemeCodeByIdentityDocumentType) {
    const char* const codes[] = {"13", "31", "41", "11", "12", "22", "21", "42", "47", "50", "91"};
    // The table is indexed by type less one; types outside 1 to 11 and a null value give an empty
    // code.
    for (int t = 1; t <= 11; ++t) EXPECT_EQ(schemeCode(Value(t)), codes[t - 1]) << t;
    EXPECT_EQ(schemeCode(Value(12)), "");
    EXPECT_EQ(schemeCode(Value(0)), "");
    EXPECT_EQ(schemeCode(Value()), "");  // a customer that is not there
}

TEST(UblCommon, WriterIndentsByNestingDepth) {
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "doc.xml").string();
    {
        // The writer lives in its own block, so it is gone before the file is read back.
        Writer w(file);
        w.open("Invoice", {{"xmlns", "urn:x"}});
        w.open("ext:UBLExtensions");
        // The lines start at the left margin whatever the depth, because indentation would become
        // part of the text; the & is still escaped.
        w.textLines("sts:QRCode", {{"NroFactura", "123"}, {"URL", "https://h/?a=1&b=2"}});
        w.empty("ext:ExtensionContent");
        // Closes ext:UBLExtensions: textLines and empty leave no element open.
        w.close();
        w.leaf("cbc:Note", "");
        // An attribute, even an empty one, gives a start and an end tag, while the bare empty leaf
        // above closes itself.
        w.leaf("cbc:ID", "", {{"schemeID", ""}});
        w.close();
        EXPECT_TRUE(w.end().ok());
    }
    EXPECT_EQ(testsupport::readFile(file),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
              "<Invoice xmlns=\"urn:x\">\r\n"
              "  <ext:UBLExtensions>\r\n"
              "    <sts:QRCode>\r\nNroFactura=123\r\nURL=https://h/?a=1&amp;b=2</sts:QRCode>\r\n"
              "    <ext:ExtensionContent />\r\n"
              "  </ext:UBLExtensions>\r\n"
              "  <cbc:Note />\r\n"
              "  <cbc:ID schemeID=\"\"></cbc:ID>\r\n"
              "</Invoice>\r\n");
}
