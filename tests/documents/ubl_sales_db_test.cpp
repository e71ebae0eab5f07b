// The invoice, credit note and debit note builders on documents loaded from the company
// database, checked in the written files, the codes and the signer's call.

#include <functional>

#include "documents/lookups.h"
#include "documents/ubl_builders.h"
#include "runtime/registry.h"
#include "ubl_sales_fixture.h"

using namespace ubltest;

// Follows one plain invoice from the database rows to the returned code, the written file, the
// signer's arguments and the log. The amounts are easy to follow: 2 x 1000 is 2000.00, 19 % VAT is
// 380.00 and the total is 2380.00.
TEST_F(UblSalesTest, InvoiceIsWrittenCodedAndHandedToTheSigner) {
    header("FE123", {{"SubTotV", "2000"}, {"SubTotVG", "2000"}, {"IvaTotVG", "380"}});
    line("FE123", {{"CodArt", q("B1")}, {"CanVen", "2"}, {"PreVen", "1000"}, {"IvaVen", "19"}});
    // Loading comes after the header and its line are inserted, since the builder works on what
    // was loaded for this number.
    load("FE123");

    // The builder takes no arguments: it works from the loaded document and the variables set by
    // the fixture, writes the file, starts the signer and returns the document's code.
    const std::string code = documents::FUNDTECOLOMBIAF();
    // The pieces run together without separators: number, date, time with offset, 2000.00, then 01
    // with 380.00, 04 with 0.00, 03 with 0.00, the total 2380.00, the issuer's and the customer's
    // tax ids, the technical key and the 2 of FTIPAMB. A change in the decimals or the order of a
    // piece changes the whole digest.
    const std::string cufeInput =
        "FE1232024-03-1510:20:30-05:002000.0001380.00040.00030.002380.00900373076800999111" + kTechnicalKey + "2";
    EXPECT_TRUE(isCode(code)) << code;
    // The expected digest comes from the openssl command, so an error in the program's own SHA-384
    // cannot hide by appearing on both sides.
    EXPECT_EQ(code, opensslSha384(cufeInput));

    // The file is named by the number without its series; nothing else is in the send folder.
    const fs::path xml = file("123.xml");
    ASSERT_TRUE(fs::exists(xml));
    // The count covers temporary files as well: a leftover next to 123.xml would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(sent()), fs::directory_iterator()), 1);
    EXPECT_TRUE(wellFormed(xml));
    const std::string bytes = testsupport::readFile(xml);

    // Characteristic lines, byte for byte.
    const std::string qr =
        "          <sts:QRCode>\r\nNroFactura=123\r\nNitFacturador=900373076\r\n"
        "NitAdquiriente=800999111\r\nFechaFactura=15/03/2024\r\nValorTotalFactura=2380.00\r\n"
        "CUFE=" +
        code +
        "\r\nURL=https://catalogo-vpfe-hab.example/Document/FindDocument?"
        "documentKey=" +
        code +
        "&amp;partitionKey=co|06|94&amp;emissionDate=20240315"
        "</sts:QRCode>\r\n";
    // These pieces pin what an XPath query cannot see: indentation, CRLF line ends, attribute
    // order and the form of empty elements. The customer's name is split after \xB1 and \xAD
    // because a hexadecimal escape takes in every hex digit that follows, and the letters e and a
    // are hex digits.
    const std::string lines[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<Invoice "
        "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
        "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:sts=\"dian:gov:co:facturaelectronica:Structures-2-1\" "
        "xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\r\n",
        qr,
        "    <ext:UBLExtension>\r\n      <ext:ExtensionContent />\r\n    </ext:UBLExtension>\r\n  "
        "</ext:UBLExtensions>\r\n",
        "  <cbc:ProfileID>DIAN 2.1: Factura Electr\xC3\xB3nica de Venta</cbc:ProfileID>\r\n",
        "  <cbc:UUID schemeID=\"2\" schemeName=\"CUFE-SHA384\">" + code + "</cbc:UUID>\r\n",
        "  <cac:OrderReference>\r\n    <cbc:ID />\r\n  </cac:OrderReference>\r\n",
        "        <cbc:Name>Comercial A&amp;B S.A.S.</cbc:Name>\r\n",
        "        <cbc:TaxLevelCode listName=\"TRIBUTOS\"></cbc:TaxLevelCode>\r\n",
        "        <cbc:Name>Pedro \"Pepe\" N\xC3\xBA\xC3\xB1"
        "ez &amp; C\xC3\xAD"
        "a</cbc:Name>\r\n",
    };
    for (const std::string& l : lines) EXPECT_TRUE(contains(bytes, l)) << l;
    // The loop above finds a piece anywhere in the file; this ties the declaration and the root
    // element to the very start, with nothing before them.
    EXPECT_TRUE(bytes.starts_with(lines[0]));
    EXPECT_TRUE(bytes.ends_with("  </cac:InvoiceLine>\r\n</Invoice>\r\n"));

    // Paths go by local names, so no prefixes appear, and the values are UTF-8. The supplier's
    // address shows the city of ZCIUEMP, in lower case, and not that of FCITYNAME. The software
    // security code is the SHA-384 of software id, PIN and full number, so it keeps the series
    // that the file name drops.
    struct Expect {
        const char* path;
        std::string value;
    } const expected[] = {
        {"Invoice/ID", "FE123"},
        {"Invoice/IssueDate", "2024-03-15"},
        {"Invoice/IssueTime", "10:20:30-05:00"},
        {"Invoice/InvoiceTypeCode", "01"},
        {"Invoice/DocumentCurrencyCode", "COP"},
        {"Invoice/LineCountNumeric", "1"},
        {"Invoice/UBLExtensions/UBLExtension/ExtensionContent/DianExtensions/SoftwareSecurityCode",
         opensslSha384("56f2ae4e-9812-4fad-9255-08fcfcd5ccb0" + kPin + "FE123")},
        {"//InvoiceControl/AuthorizedInvoices/Prefix", "SETP"},
        {"//AccountingSupplierParty/Party/PartyLegalEntity/CorporateRegistrationScheme/ID", "SETP"},
        {"//AccountingSupplierParty/Party/PartyLegalEntity/CorporateRegistrationScheme/Name", "00000"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/CityName", "bogot\xC3\xA1"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/AddressLine/Line", "Calle 10 # 20-30 Oficina 5"},
        {"//AccountingCustomerParty/AdditionalAccountID", "1"},
        {"//AccountingCustomerParty/Party/PartyIdentification/ID/@schemeName", "31"},
        {"//AccountingCustomerParty/Party/PartyIdentification/ID/@schemeID", "9"},  // the NIT's check digit
        {"//AccountingCustomerParty/Party/PhysicalLocation/Address/ID", "11001"},
        {"//AccountingCustomerParty/Party/PhysicalLocation/Address/CountrySubentityCode", "11"},
        {"Invoice/PaymentMeans/ID", "1"},
        {"Invoice/PaymentMeans/PaymentMeansCode", "10"},
        {"Invoice/PaymentMeans/PaymentDueDate", "2024-04-14"},
        {"Invoice/TaxTotal/TaxAmount", "380.00"},
        {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "19.00"},
        {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "2000.00"},
        {"Invoice/LegalMonetaryTotal/PayableAmount", "2380.00"},
        {"Invoice/InvoiceLine/InvoicedQuantity", "2.00"},
        {"Invoice/InvoiceLine/Price/PriceAmount", "1000.00"},
        {"Invoice/InvoiceLine/Item/Description", "Camisa de algod\xC3\xB3n"},
    };
    for (const Expect& e : expected) EXPECT_EQ(xp(xml, e.path), e.value) << e.path;
    // Counted because xp gives an empty text both for a missing node and for an empty one. A sale
    // without an export term has no delivery terms; the export test below has them.
    EXPECT_EQ(xcount(xml, "//DeliveryTerms"), 0);

    // An empty observation gives the code's input without the technical key.
    const std::string note = xp(xml, "Invoice/Note");
    EXPECT_EQ(note, "FE1232024-03-1510:20:30-05:002000.0001380.00040.00030.002380.009003730768009991112");

    // The signer gets the 22 values; the log shows the line without the secrets.
    const std::string xs = xsent(sentFolderSetting());
    const std::string partner = W1252("Pedro 'Pepe' Núñez &amp; Cía");
    // Three values differ from what the credentials hold: the quote in the certificate password
    // becomes a single one, and the & of the partner's and the issuer's names is escaped. The
    // number goes without its series, the prefix on its own, and the final 1 marks an invoice; the
    // notes further down send 2 and 3.
    const std::vector<std::string> args = {"900373076",
                                           "4",
                                           kTechnicalKey,
                                           kPin,
                                           "56f2ae4e-9812-4fad-9255-08fcfcd5ccb0",
                                           "testset-1",
                                           xs,
                                           "cert.p12",
                                           "CERTPASS-9'x",
                                           "1234abcd",
                                           xs,
                                           "123",
                                           "SETP",
                                           partner,
                                           "9",
                                           "800999111",
                                           code,
                                           "Comercial A&amp;B S.A.S.",
                                           "AE002",
                                           "FacturaVenta",
                                           "1207",
                                           "1"};
    EXPECT_EQ(signerCalls(), standInCallLine(args));
    std::string logged;
    // Builds the expected log line from the same values. Indexes 2, 3 and 8 are the technical key,
    // the PIN and the certificate password; they keep their empty quotes, so the positions can
    // still be counted in the log.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool secret = i == 2 || i == 3 || i == 8;
        logged += " \"" + (secret ? std::string() : args[i]) + "\"";
    }
    EXPECT_EQ(log(), logged + kCrlf);
    // The builder leaves the partner's name in CNOMCLI in the form the signer got, not in the form
    // the XML shows.
    EXPECT_EQ(rt::vars().text("CNOMCLI"), partner);

    // The password is searched by its first part, CERTPASS: its double quote is changed on the way
    // to the signer, so a search for the full text could miss a copy in the changed form.
    for (const std::string& secret : {kTechnicalKey, kPin, std::string("CERTPASS")}) {
        EXPECT_FALSE(contains(log(), secret)) << secret;
        EXPECT_FALSE(contains(bytes, secret)) << secret;
    }
    expectAuthorityRules(xml);
}

// Each case names the rule it covers and lists only the paths that rule touches. Two of them need
// a sum to follow. A rebate of 11.9 includes the 19 % VAT, so it takes 11.9 / 1.19 = 10 off the
// price of 100, and 2 x 90 gives 180.00. Unit taxes go by quantity: 2 x 50 is 100.00 and 2 x 30 is
// 60.00, which with lines of 3000 and VAT of 570 make 3730.00.
TEST_F(UblSalesTest, TotalsFollowTheTaxRules) {
    using Case = DocumentCase;
    // The quantity is 1, so the price is also the line amount. Numbers are given bare and texts
    // through q, because the values go into the row as SQL literals; that is also why a bare NULL
    // can stand for a date below.
    auto vatLine = [](const char* article, const char* price, const char* vat) {
        return Columns{{"CodArt", q(article)}, {"CanVen", "1"}, {"PreVen", price}, {"IvaVen", vat}};
    };
    // In the discount case with percent and amount, the percent wins over the stored 50: 5 % of
    // 1200 is 60.00. The bases become 950 and 190, with VAT of 180.50 and INC of 15.20; 1200 +
    // 195.70 is 1395.70, less 60 is 1335.70. With an amount of 50 and no percent, the factor is
    // worked back as 50 / 1000 = 5.00, the VAT stays 190.00, and 1190 - 50 leaves 1140.00.
    const Case cases[] = {
        {"header taxes per scheme and percent: two rates of the day of one percent give one subtotal",
         [] { set("ZIVAR", Value(19)); },
         {},
         {vatLine("B1", "100", "19")},
         {{"count(Invoice/TaxTotal/TaxSubtotal)", "1"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxableAmount", "100.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "19.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "119.00"},
          {"Invoice/InvoiceLine/Item/StandardItemIdentification/ID/@schemeID", "999"}}},
        {"FAU02, header taxes per percent: a percent that matches no rate of the day has a subtotal of its own",
         [] {},
         {},
         {vatLine("B1", "100", "16")},
         {{"count(Invoice/TaxTotal)", "1"},
          {"Invoice/TaxTotal/TaxAmount", "16.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "16.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "16.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxCategory/Percent", "16.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "116.00"}}},
        {"FAU02, FAU04: a class-7 line at 0 % counts its amount and its base; its 0.00 VAT has a header subtotal",
         [] {},
         {},
         {vatLine("X7", "100", "0")},
         {{"Invoice/InvoiceLine/TaxTotal/TaxAmount", "0.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxCategory/Percent", "0.00"},
          {"Invoice/TaxTotal/TaxAmount", "0.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxableAmount", "100.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "0.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "100.00"}}},
        {"FAU04: a line of any other class without VAT carries no tax and no taxable base",
         [] {},
         {},
         {vatLine("B1", "100", "0")},
         {{"count(Invoice/InvoiceLine/TaxTotal)", "0"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "0.00"}}},
        {"FAU02, FAU04: lines of classes 1, 5 and 6 without VAT count in the line-extension total alone",
         [] {},
         {},
         {vatLine("E1", "10", "0"), vatLine("E5", "20", "0"), vatLine("E6", "30", "0"), vatLine("B1", "100", "19")},
         {{"count(Invoice/InvoiceLine/TaxTotal)", "1"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "160.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "179.00"}}},
        {"header taxes = line taxes: ZTRUNCARIVA cuts 12.355 on the line and in the total alike",
         [] { set("ZTRUNCARIVA", Value(true)); },
         {},
         {vatLine("B1", "247.10", "5")},
         {{"Invoice/TaxTotal/TaxAmount", "12.35"}, {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "12.35"}}},
        {"ZTRUNCARIVA with 12.345 gives 12.34 both ways",
         [] { set("ZTRUNCARIVA", Value(true)); },
         {},
         {vatLine("B1", "246.90", "5")},
         {{"Invoice/TaxTotal/TaxAmount", "12.34"}, {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "12.34"}}},
        {"FAU02, FAU08, FAU14, TaxAmount = base x percent: a global discount percent with an amount lowers the "
         "lines' tax bases and is the document's allowance; the header's stored taxes play no part",
         [] {},
         {{"DtoTotV", "50"},
          {"DtoTotPV", "5"},
          {"SubTotVG", "1000"},
          {"IvaTotVG", "190"},
          {"SubTotIV", "200"},
          {"TotISCVP", "16"}},
         {vatLine("B1", "1000", "19"),
          {{"CodArt", q("B1")},
           {"CanVen", "1"},
           {"PreVen", "200"},
           {"IvaVen", "0"},
           {"ISCVEN", "8"},
           {"PIvaISC", "1"}}},
         {{"Invoice/AllowanceCharge/MultiplierFactorNumeric", "5.00"},
          {"Invoice/AllowanceCharge/Amount", "60.00"},
          {"Invoice/AllowanceCharge/Amount/@currencyID", "COP"},
          {"Invoice/AllowanceCharge/BaseAmount", "1200.00"},
          {"Invoice/TaxTotal[1]/TaxAmount", "180.50"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxableAmount", "190.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxAmount", "15.20"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxCategory/Percent", "8.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "1200.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "1140.00"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "1395.70"},
          {"Invoice/LegalMonetaryTotal/AllowanceTotalAmount", "60.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "1335.70"},
          {"Invoice/InvoiceLine[1]/LineExtensionAmount", "1000.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal/TaxSubtotal/TaxableAmount", "950.00"},
          {"Invoice/InvoiceLine[1]/Price/PriceAmount", "1000.00"}}},
        {"FAU04, FAU08: a global discount percent without an amount lowers the bases and the VAT of the totals",
         [] {},
         {{"DtoTotPV", "10"}},
         {vatLine("B1", "1000", "19")},
         {{"Invoice/AllowanceCharge/Amount", "100.00"},
          {"Invoice/TaxTotal/TaxAmount", "171.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "900.00"},
          {"Invoice/LegalMonetaryTotal/AllowanceTotalAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "1071.00"}}},
        {"FAU02, FAU08: a global discount amount without a percent is the document's allowance alone",
         [] {},
         {{"DtoTotV", "50"}},
         {vatLine("B1", "1000", "19")},
         {{"Invoice/AllowanceCharge/MultiplierFactorNumeric", "5.00"},
          {"Invoice/AllowanceCharge/Amount", "50.00"},
          {"Invoice/AllowanceCharge/BaseAmount", "1000.00"},
          {"Invoice/TaxTotal/TaxAmount", "190.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "1000.00"},
          {"Invoice/LegalMonetaryTotal/AllowanceTotalAmount", "50.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "1140.00"}}},
        {"withholdings: income tax without base, VAT, ICA per mille",
         [] {},
         {{"TotISLR", "25"},
          {"PorISLR", "2.5"},
          {"TotRet", "28.5"},
          {"PorRet", "15"},
          {"TotICA", "9.66"},
          {"PorICA", "9.66"}},
         {vatLine("B1", "1000", "19")},
         {{"Invoice/WithholdingTaxTotal[1]/TaxSubtotal/TaxableAmount", "1000.00"},
          {"Invoice/WithholdingTaxTotal[1]/TaxSubtotal/TaxCategory/Percent", "2.50"},
          {"Invoice/WithholdingTaxTotal[1]/TaxSubtotal/TaxCategory/TaxScheme/Name", "ReteRenta"},
          {"Invoice/WithholdingTaxTotal[2]/TaxSubtotal/TaxableAmount", "190.00"},
          {"Invoice/WithholdingTaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/ID", "05"},
          {"Invoice/WithholdingTaxTotal[3]/TaxAmount", "9.66"},
          {"Invoice/WithholdingTaxTotal[3]/TaxSubtotal/TaxCategory/Percent", "0.966"},
          {"Invoice/WithholdingTaxTotal[3]/TaxSubtotal/TaxCategory/TaxScheme/Name", "ReteICA"}}},
        {"header taxes = line taxes, unit tax = units x per unit: the bag tax with its price reference, the IC",
         [] {},
         {{"TotISCVB", "100"}, {"TotISCVR", "60"}},
         {{{"CodArt", q("B1")},
           {"CanVen", "2"},
           {"PreVen", "1000"},
           {"IvaVen", "19"},
           {"RIvaISC", "50"},
           {"BIvaISC", "1"}},
          {{"CodArt", q("B1")}, {"CanVen", "2"}, {"PreVen", "500"}, {"IvaVen", "19"}, {"RIvaISC", "30"}}},
         {{"Invoice/TaxTotal[2]/TaxAmount", "100.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxableAmount", "0.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/BaseUnitMeasure", "2.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/BaseUnitMeasure/@unitCode", "94"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/PerUnitAmount", "50.00"},
          {"count(Invoice/TaxTotal[2]/TaxSubtotal/TaxCategory/Percent)", "0"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/Name", "INC Bolsas"},
          {"Invoice/TaxTotal[3]/TaxAmount", "60.00"},
          {"Invoice/TaxTotal[3]/TaxSubtotal/PerUnitAmount", "30.00"},
          {"Invoice/TaxTotal[3]/TaxSubtotal/TaxCategory/TaxScheme/ID", "02"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "3730.00"},
          {"Invoice/InvoiceLine[1]/PricingReference/AlternativeConditionPrice/PriceAmount", "100.00"},
          {"Invoice/InvoiceLine[1]/PricingReference/AlternativeConditionPrice/PriceTypeCode", "01"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxAmount", "100.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxSubtotal/TaxableAmount", "0.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxSubtotal/BaseUnitMeasure", "2.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxSubtotal/PerUnitAmount", "50.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/ID", "22"},
          {"count(Invoice/InvoiceLine[2]/PricingReference)", "0"},
          {"Invoice/InvoiceLine[2]/TaxTotal[2]/TaxAmount", "60.00"},
          {"Invoice/InvoiceLine[2]/TaxTotal[2]/TaxSubtotal/TaxableAmount", "2.00"},
          {"Invoice/InvoiceLine[2]/TaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/Name", "IC"}}},
        {"FAU02, FAU04, header taxes = line taxes: a line with VAT and INC counts once; ICUI from the lines",
         [] {},
         {{"TotIcui", "5"}, {"SubTotIcui", "50"}},
         {{{"CodArt", q("B1")},
           {"CanVen", "1"},
           {"PreVen", "100"},
           {"IvaVen", "19"},
           {"ISCVEN", "8"},
           {"PIvaISC", "1"}},
          {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "50"}, {"IvaVen", "0"}, {"ICUI", "10"}}},
         {{"Invoice/TaxTotal[2]/TaxAmount", "5.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxableAmount", "50.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxCategory/Percent", "10.00"},
          {"Invoice/TaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/ID", "35"},
          {"Invoice/TaxTotal[3]/TaxAmount", "8.00"},
          {"Invoice/TaxTotal[3]/TaxSubtotal/TaxableAmount", "100.00"},
          {"Invoice/TaxTotal[3]/TaxSubtotal/TaxCategory/Percent", "8.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "150.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "150.00"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "182.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxAmount", "8.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal[2]/TaxSubtotal/TaxCategory/TaxScheme/Name", "INC"},
          {"Invoice/InvoiceLine[2]/TaxTotal/TaxAmount", "5.00"},
          {"Invoice/InvoiceLine[2]/TaxTotal/TaxSubtotal/TaxCategory/Percent", "10.00"},
          {"Invoice/InvoiceLine[2]/TaxTotal/TaxSubtotal/TaxCategory/TaxScheme/Name", "ICUI"}}},
        {"cash pays with code 10 whatever the payment code",
         [] {},
         {{"MtoEfe", "100"}, {"CODMPFE1", q("42")}},
         {vatLine("B1", "100", "19")},
         {{"Invoice/PaymentMeans/ID", "1"}, {"Invoice/PaymentMeans/PaymentMeansCode", "10"}}},
        {"on credit the payment code stands as held",
         [] {},
         {{"MtoCre", "119"}, {"CODMPFE1", q("42")}},
         {vatLine("B1", "100", "19")},
         {{"Invoice/PaymentMeans/ID", "2"}, {"Invoice/PaymentMeans/PaymentMeansCode", "42"}}},
        {"allowances numbered in order: the document's one allowance is 1, also on a sale on credit",
         [] {},
         {{"MtoCre", "107.1"}, {"DtoTotPV", "10"}},
         {vatLine("B1", "100", "19")},
         {{"Invoice/PaymentMeans/ID", "2"}, {"Invoice/AllowanceCharge/ID", "1"}}},
        {"FAU02, line amount = quantity x price - allowance: a line discount is an allowance on the gross amount",
         [] {},
         {{"CODDTOFE", q("D01")}},
         {{{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100"}, {"DtoVen", "10"}, {"IvaVen", "19"}},
          vatLine("B1", "100", "19")},
         {{"Invoice/InvoiceLine[1]/LineExtensionAmount", "90.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/AllowanceChargeReason", "D01"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/MultiplierFactorNumeric", "10.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/Amount", "10.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/BaseAmount", "100.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal/TaxSubtotal/TaxableAmount", "90.00"},
          {"Invoice/InvoiceLine[1]/Price/PriceAmount", "100.00"},
          {"count(Invoice/InvoiceLine[2]/AllowanceCharge)", "0"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "190.00"}}},
        {"FAU02, line amount = quantity x price: a rebate lowers the price the line shows",
         [] {},
         {},
         {{{"CodArt", q("B1")}, {"CanVen", "2"}, {"PreVen", "100"}, {"RebVen", "11.9"}, {"IvaVen", "19"}}},
         {{"Invoice/InvoiceLine/Price/PriceAmount", "90.00"},
          {"Invoice/InvoiceLine/LineExtensionAmount", "180.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "34.20"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "180.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "214.20"}}},
        {"FAU02, FAU04: one line of 10.015 x 100 has one base in the line and in the totals",
         [] {},
         {},
         {{{"CodArt", q("B1")}, {"CanVen", "100"}, {"PreVen", "10.015"}, {"IvaVen", "19"}}},
         {{"Invoice/InvoiceLine/Price/PriceAmount", "10.01"},
          {"Invoice/InvoiceLine/LineExtensionAmount", "1001.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxableAmount", "1001.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxableAmount", "1001.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "1001.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "1001.00"}}},
        {"LineCountNumeric = number of lines, whatever the header's item count",
         [] {},
         {{"TotItemV", "5"}},
         {vatLine("B1", "100", "19"), vatLine("X7", "50", "19")},
         {{"Invoice/LineCountNumeric", "2"}}},
        {"PaymentDueDate not before IssueDate: the ERP's empty credit date 2008-01-01 gives the issue date",
         [] {},
         {{"FecCre", q("2008-01-01")}},
         {vatLine("B1", "100", "19")},
         {{"Invoice/PaymentMeans/PaymentDueDate", "2024-03-15"}}},
        {"PaymentDueDate not before IssueDate: a NULL credit date writes the document with the issue date",
         [] {},
         {{"FecCre", "NULL"}},
         {vatLine("B1", "100", "19")},
         {{"Invoice/PaymentMeans/PaymentDueDate", "2024-03-15"}}},
        {"XML 1.0 characters: a vertical tab in a description is left out",
         [] {},
         {},
         {vatLine("VT", "100", "19")},
         {{"Invoice/InvoiceLine/Item/Description", "Camisaazul"}}},
    };
    // Keeps the cases in one database and one send folder, where they must not meet.
    // expectDocuments checks a file as soon as it is returned and waits at the end for as many
    // signer calls as there are cases.
    expectDocuments(cases, [&](const Case& c, int n) {
        // The count starts at 1, so the numbers run from FE501 and the files from 501.xml. A case
        // added in the middle shifts the numbers after it, which does no harm as no expected text
        // holds one.
        const std::string number = "FE" + std::to_string(500 + n);
        set("ZIVAR", Value(5));
        set("ZTRUNCARIVA", Value(false));
        // Runs after the two resets, so the case's own rate or truncation holds and that of the
        // case before it does not carry over. A case that changes another setting needs a reset of
        // its own next to them.
        c.settings();
        header(number, c.header);
        for (const Columns& l : c.lines) line(number, l);
        load(number);
        // The returned code is not needed here; the rules checked on the file afterwards cover the
        // document.
        documents::FUNDTECOLOMBIAF();
        return file(std::to_string(500 + n) + ".xml");
    });
}

// An export sale whose rows are in pesos and whose document is in dollars. The price of 400000 at
// 4000 to the dollar is 100.00, two units make 200.00, VAT of 19 % adds 38.00 and the total is
// 238.00. The withholding is shown in dollars too, but does not lower the payable amount.
TEST_F(UblSalesTest, ExportInvoiceIsWrittenInTheDocumentCurrency) {
    // The ERP holds the withholding in the local currency: 20000 COP of 2.5 % are 5.00 USD.
    header("FE900", {{"CodCli", q("C3")},
                     {"IncoTerm", q("FOB")},
                     {"CODTEFE", q("FOB")},
                     {"TipMon", "2"},
                     {"MonExt", "4000"},
                     {"TotISLR", "20000"},
                     {"PorISLR", "2.5"}});
    line("FE900", {{"CodArt", q("EXP")}, {"CanVen", "2"}, {"PreVen", "400000"}, {"IvaVen", "19"}});
    // The currency and the factor 1/4000 work on the lines, while the header's MonExt of 4000 is
    // what the file shows as CalculationRate. The two have to agree, or the file would state a
    // rate its amounts do not follow.
    load("FE900", "USD", 1.0 / 4000);
    documents::FUNDTECOLOMBIAF();
    const fs::path xml = file("900.xml");
    ASSERT_TRUE(wellFormed(xml));
    // An expected empty text, as for schemeName, passes for an empty attribute and for a missing
    // one alike. Where the difference matters the nodes are counted, as is done for schemeAgencyID
    // after the loop.
    struct Expect {
        const char* path;
        const char* value;
    } const expected[] = {
        {"Invoice/InvoiceTypeCode", "02"},
        {"Invoice/DocumentCurrencyCode", "USD"},
        {"//AccountingCustomerParty/AdditionalAccountID", "2"},
        {"//AccountingCustomerParty/Party/PartyIdentification/ID/@schemeName", ""},
        {"//AccountingCustomerParty/Party/PhysicalLocation/Address/Country/IdentificationCode", "US"},
        {"//AccountingCustomerParty/Party/PhysicalLocation/Address/Country/Name", "Estados Unidos"},
        {"//AccountingCustomerParty/Party/PhysicalLocation/Address/Country/Name/@languageID", "en"},
        {"Invoice/DeliveryTerms/LossRiskResponsibilityCode", "FOB"},
        {"Invoice/DeliveryTerms/LossRisk", "Franco a bordo"},
        {"Invoice/PaymentExchangeRate/SourceCurrencyCode", "USD"},
        {"Invoice/PaymentExchangeRate/SourceCurrencyBaseRate", "1.00"},
        {"Invoice/PaymentExchangeRate/TargetCurrencyCode", "COP"},
        {"Invoice/PaymentExchangeRate/CalculationRate", "4000.00"},
        {"Invoice/PaymentExchangeRate/Date", "2024-03-15"},
        {"Invoice/TaxTotal/TaxAmount", "38.00"},
        {"Invoice/TaxTotal/TaxAmount/@currencyID", "USD"},  // every amount in the document's currency
        {"Invoice/WithholdingTaxTotal/TaxAmount", "5.00"},
        {"Invoice/WithholdingTaxTotal/TaxAmount/@currencyID", "USD"},
        {"Invoice/WithholdingTaxTotal/TaxSubtotal/TaxableAmount", "200.00"},
        {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "200.00"},
        {"Invoice/LegalMonetaryTotal/LineExtensionAmount/@currencyID", "USD"},
        {"Invoice/LegalMonetaryTotal/AllowanceTotalAmount", "0.00"},
        {"Invoice/LegalMonetaryTotal/ChargeTotalAmount", "0.00"},
        {"Invoice/LegalMonetaryTotal/PrepaidAmount", "0.00"},
        {"Invoice/LegalMonetaryTotal/PayableAmount", "238.00"},
        {"Invoice/InvoiceLine/LineExtensionAmount", "200.00"},
        {"Invoice/InvoiceLine/LineExtensionAmount/@currencyID", "USD"},
        {"Invoice/InvoiceLine/FreeOfChargeIndicator", "false"},
        {"Invoice/InvoiceLine/Item/BrandName", "Unica"},
        {"Invoice/InvoiceLine/Item/ModelName", "Unico"},
        {"Invoice/InvoiceLine/Item/AdditionalItemIdentification/ID", "8471300000"},
        {"Invoice/InvoiceLine/Item/AdditionalItemIdentification/ID/@schemeName", "Partida Arancelaria"},
        {"Invoice/InvoiceLine/Price/PriceAmount", "100.00"},
        {"Invoice/InvoiceLine/Price/PriceAmount/@currencyID", "USD"},
    };
    for (const Expect& e : expected) EXPECT_EQ(xp(xml, e.path), e.value) << e.path;
    EXPECT_EQ(xcount(xml, "//AccountingCustomerParty/Party/PartyIdentification/ID/@schemeAgencyID"), 0);
    expectAuthorityRules(xml);
    signerCalls();
}

// Follows a credit note on an invoice through the same stations as the invoice test, and checks
// mainly where the two differ: the code's secret, the file name, the reference to the invoice, the
// blocks a note leaves out and the signer's last values.
TEST_F(UblSalesTest, CreditNoteCarriesItsInvoiceAndTheNoteDifferences) {
    const std::string invoiceCode(96, 'a');
    // The invoice has to be in the database with its code and date, because the note's billing
    // reference is filled from this row.
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(invoiceCode)}, {"EnviarFE", "3"}});
    // TipFaVe 5 makes the row a credit note, and NroFaVA names the invoice it corrects. The
    // observation later appears in three places: the note, the discrepancy response and the
    // description of the reference.
    header("NC7",
           {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("FE123")}, {"ObsVen", q("Devolución parcial")}});
    line("NC7", {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100.555"}, {"DtoVen", "10"}, {"IvaVen", "19"}});
    load("NC7");

    const std::string code = documents::FUNDTECOLOMBIANC();
    // The file keeps the full number NC7, although the header gives NC as its series; an invoice
    // drops the series from the name.
    const fs::path xml = file("NC7.xml");
    ASSERT_TRUE(wellFormed(xml));
    const std::string bytes = testsupport::readFile(xml);
    // Net price 100.555 less 10 % is 90.4995: the note rounds it half to even to 90.50.
    const std::string cudeInput =
        "NC72024-03-1510:20:30-05:0090.500117.20040.00030.00107.70900373076800999111" + kPin + "2";
    // A note's code is closed with the PIN where an invoice has the technical key. The VAT is
    // worked out on the rounded base: 19 % of 90.50 is 17.195, written as 17.20, and the total is
    // 107.70.
    EXPECT_EQ(code, opensslSha384(cudeInput));
    // The default namespace stands last among the root's attributes here, while the invoice has it
    // first. An XML reader sees no difference, so only a comparison of bytes can hold the order.
    EXPECT_TRUE(bytes.starts_with(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<CreditNote "
        "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:sts=\"dian:gov:co:facturaelectronica:Structures-2-1\" "
        "xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\">\r\n"));
    EXPECT_TRUE(contains(bytes,
                         "    <cbc:ID>1</cbc:ID>\r\n    <cbc:Note />\r\n    <cbc:CreditedQuantity unitCode=\"94\">"
                         "1.00</cbc:CreditedQuantity>\r\n"));
    // The QR text also carries the full number, unlike the 123 of invoice FE123.
    EXPECT_TRUE(contains(bytes, "\r\nNroFactura=NC7\r\n"));
    // Both blocks are joined in one text to show that the billing reference follows the
    // discrepancy response directly.
    EXPECT_TRUE(contains(bytes, "  </cac:DiscrepancyResponse>\r\n  <cac:BillingReference>\r\n"));
    // The customer's name comes back with its double quotes and a plain &, since XPath returns the
    // unescaped text; the signer gets the changed form further down. The price shown is the net
    // 90.50, because the 10 % discount is already taken off and the line has no allowance of its
    // own.
    struct Expect {
        const char* path;
        std::string value;
    } const expected[] = {
        {"CreditNote/ProfileID",
         "DIAN 2.1: Nota Cr\xC3\xA9"
         "dito de Factura Electr\xC3\xB3nica de Venta"},
        {"CreditNote/ID", "NC7"},
        {"CreditNote/UUID", code},
        {"CreditNote/UUID/@schemeName", "CUDE-SHA384"},
        {"CreditNote/CreditNoteTypeCode", "91"},
        {"CreditNote/CustomizationID", "20"},  // a credit note that refers to an invoice
        {"CreditNote/DiscrepancyResponse/ReferenceID", "FE123"},
        {"CreditNote/DiscrepancyResponse/ResponseCode", "5"},  // no concept of its own: other
        {"CreditNote/DiscrepancyResponse/Description", "Devoluci\xC3\xB3n parcial"},
        {"CreditNote/BillingReference/InvoiceDocumentReference/UUID/@schemeName", "CUFE-SHA384"},
        {"CreditNote/Note", "Devoluci\xC3\xB3n parcial"},
        {"CreditNote/BillingReference/InvoiceDocumentReference/ID", "FE123"},
        {"CreditNote/BillingReference/InvoiceDocumentReference/UUID", invoiceCode},
        {"CreditNote/BillingReference/InvoiceDocumentReference/IssueDate", "2024-03-10"},
        {"CreditNote/BillingReference/InvoiceDocumentReference/DocumentDescription", "Devoluci\xC3\xB3n parcial"},
        {"//AccountingSupplierParty/Party/PartyLegalEntity/CorporateRegistrationScheme/ID", "NC"},
        {"//AccountingCustomerParty/Party/PartyName/Name",
         "Pedro \"Pepe\" N\xC3\xBA\xC3\xB1"
         "ez & C\xC3\xAD"
         "a"},
        {"CreditNote/LegalMonetaryTotal/PayableAmount", "107.70"},
        {"CreditNote/CreditNoteLine/TaxTotal/TaxSubtotal/TaxableAmount", "90.50"},
        {"CreditNote/CreditNoteLine/Price/PriceAmount", "90.50"},
        {"CreditNote/CreditNoteLine/Item/InformationContentProviderParty/PowerOfAttorney/AgentParty/"
         "PartyIdentification/ID",
         "800999111"},
        {"CreditNote/CreditNoteLine/Item/InformationContentProviderParty/PowerOfAttorney/AgentParty/"
         "PartyIdentification/ID/@schemeID",
         "9"},
    };
    for (const Expect& e : expected) EXPECT_EQ(xp(xml, e.path), e.value) << e.path;
    // Each of these must be missing altogether, so the nodes are counted. The customer's
    // PartyIdentification is looked for directly below the customer's Party; the one in the line's
    // AgentParty is a different node, and the table above expects it.
    for (const char* absent :
         {"//InvoiceControl", "//IndustryClassificationCode", "//AccountingCustomerParty/Party/PartyIdentification",
          "//CreditNoteLine/AllowanceCharge", "CreditNote/InvoicePeriod", "CreditNote/OrderReference"})
        EXPECT_EQ(xcount(xml, absent), 0) << absent;

    const std::string xs = xsent(sentFolderSetting());
    // Against the invoice's call, the number is complete and the prefix empty, so the series is
    // not sent twice. Positions 19 and 20 are empty, position 21 is 0 and the kind is 2. The empty
    // values are still sent, because the signer knows its values by position.
    EXPECT_EQ(signerCalls(), standInCallLine({"900373076",
                                              "4",
                                              kTechnicalKey,
                                              kPin,
                                              "56f2ae4e-9812-4fad-9255-08fcfcd5ccb0",
                                              "testset-1",
                                              xs,
                                              "cert.p12",
                                              "CERTPASS-9'x",
                                              "1234abcd",
                                              xs,
                                              "NC7",
                                              "",
                                              W1252("Pedro 'Pepe' Núñez &amp; Cía"),
                                              "9",
                                              "800999111",
                                              code,
                                              "Comercial A&amp;B S.A.S.",
                                              "",
                                              "",
                                              "0",
                                              "2"}));
    expectAuthorityRules(xml);
}

// Two debit notes that differ in what they refer to and in whether they have an observation. ND3
// points to an invoice and has none, which shows the texts that take its place; ND4 points to a
// credit note and has one.
TEST_F(UblSalesTest, DebitNotesReferToAnInvoiceOrToACreditNote) {
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(std::string(96, 'a'))}, {"EnviarFE", "3"}});
    // This credit note has its own code and date, different from those of FE123, so the checks on
    // ND4 can tell which of the two rows the reference was filled from.
    header("NC7", {{"TipFaVe", "5"},
                   {"SerieFV", q("NC")},
                   {"NroFaVA", q("FE123")},
                   {"FecFaVe", q("2024-03-12")},
                   {"Cufe", q(std::string(96, 'b'))},
                   {"EnviarFE", "3"}});
    header("ND3", {{"TipFaVe", "10"}, {"SerieFV", q("ND")}, {"NroFaVA", q("FE123")}});
    header("ND4", {{"TipFaVe", "10"}, {"SerieFV", q("ND")}, {"NroFaVA", q("NC7")}, {"ObsVen", q("Intereses")}});
    for (const char* number : {"ND3", "ND4"})
        line(number, {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "50"}, {"IvaVen", "19"}});

    load("ND3");
    const std::string code = documents::FUNDTECOLOMBIAND();
    fs::path xml = file("ND3.xml");
    ASSERT_TRUE(wellFormed(xml));
    const std::string bytes = testsupport::readFile(xml);
    // The digest's input with the PIN left out: 50.00 of base, 9.50 of VAT and 59.50 in total.
    // Without an observation this text serves as the note and as the description of the
    // discrepancy response.
    const std::string noteText = "ND32024-03-1510:20:30-05:0050.00019.50040.00030.0059.509003730768009991112";
    EXPECT_EQ(code,
              opensslSha384("ND32024-03-1510:20:30-05:0050.00019.50040.00030.0059.50900373076800999111" + kPin + "2"));
    // The substitute text is not used here: without an observation the description of the
    // reference stays an empty element.
    EXPECT_TRUE(contains(bytes, "      <cbc:DocumentDescription />\r\n"));
    EXPECT_TRUE(contains(bytes, "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:DebitNote-2\">\r\n"));
    EXPECT_EQ(xp(xml, "DebitNote/ProfileID"), "DIAN 2.1: Nota Debito de Factura Electr\xC3\xB3nica de Venta");
    EXPECT_EQ(xp(xml, "DebitNote/Note"), noteText);
    EXPECT_EQ(xp(xml, "DebitNote/CustomizationID"), "30");                  // a debit note that refers to an invoice
    EXPECT_EQ(xp(xml, "DebitNote/DiscrepancyResponse/ResponseCode"), "4");  // other
    EXPECT_EQ(xp(xml, "DebitNote/DiscrepancyResponse/Description"), noteText);
    EXPECT_EQ(xp(xml, "DebitNote/BillingReference/InvoiceDocumentReference/ID"), "FE123");
    // Counts the direct children whatever their names, so an amount added to the totals or dropped
    // from them shows even if the payable amount is still right. The block has this name in debit
    // notes only; the next check but one makes sure that the usual one is not written as well.
    EXPECT_EQ(xcount(xml, "DebitNote/RequestedMonetaryTotal/*"), 5);
    EXPECT_EQ(xp(xml, "DebitNote/RequestedMonetaryTotal/PayableAmount"), "59.50");
    EXPECT_EQ(xcount(xml, "DebitNote/LegalMonetaryTotal"), 0);
    EXPECT_EQ(xp(xml, "DebitNote/DebitNoteLine/DebitedQuantity/@unitCode"), "94");
    EXPECT_EQ(xp(xml, "DebitNote/DebitNoteLine/Note"), "");
    // Compares the end of the record, from the code on: issuer, two empty texts, 0 and the kind 3.
    // The values before it are built as in the two tests above, which compare them in full.
    EXPECT_TRUE(
        signerCalls().ends_with(", \"" + code + "\", \"Comercial A&amp;B S.A.S.\", \"\", \"\", \"0\", \"3\"]\n"));
    expectAuthorityRules(xml);

    // The second note is built in the same session, so whatever ND3 left in the variables has to
    // be replaced by this load. The observation shows it: ND4 must write Intereses and not the
    // substitute text of ND3.
    load("ND4");
    documents::FUNDTECOLOMBIAND();
    xml = file("ND4.xml");
    ASSERT_TRUE(wellFormed(xml));
    // The reference keeps the element name InvoiceDocumentReference even though NC7 is a credit
    // note. Its number, code and date are those of NC7 itself, not of the invoice FE123 behind it.
    EXPECT_EQ(xp(xml, "DebitNote/BillingReference/InvoiceDocumentReference/ID"), "NC7");
    EXPECT_EQ(xp(xml, "DebitNote/BillingReference/InvoiceDocumentReference/UUID"), std::string(96, 'b'));
    EXPECT_EQ(xp(xml, "DebitNote/BillingReference/InvoiceDocumentReference/IssueDate"), "2024-03-12");
    EXPECT_EQ(xp(xml, "DebitNote/BillingReference/InvoiceDocumentReference/DocumentDescription"), "Intereses");
    EXPECT_EQ(xp(xml, "DebitNote/Note"), "Intereses");
    expectAuthorityRules(xml);
    // ND3 and ND4 each start a signer, so two calls must be on record before the installation is
    // removed.
    signerCalls(2);
}

TEST_F(UblSalesTest, FailedBuildStartsNoSigner) {
    // A line whose article has no description, a value of the wrong kind and a failed line
    // query: the figures are worked out before the file is begun, so nothing is written.
    header("FE124", {});
    line("FE124", {{"CodArt", q("NODESC")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "19"}});
    load("FE124");
    EXPECT_THROW(documents::FUNDTECOLOMBIAF(), rt::RuntimeError);
    for (const char* number : {"FE125", "FE127"}) {
        header(number, {});
        line(number, {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "19"}});
    }
    load("FE125");
    // Set after load, which would otherwise put the header's date back. The builder then finds a
    // text where it expects a date and has to refuse it.
    setText("CFECFAVE", "15/03/2024");
    EXPECT_THROW(documents::FUNDTECOLOMBIAF(), rt::RuntimeError);
    load("FE127");
    // The header is already loaded when the connection closes, so it is the query for the lines
    // that fails. This case has to stay last: the ones before it still need the connection to
    // insert and load.
    conn->close();
    EXPECT_THROW(documents::FUNDTECOLOMBIAF(), rt::RuntimeError);
    for (const char* name : {"124.xml", "125.xml", "127.xml"}) EXPECT_FALSE(fs::exists(file(name))) << name;

    // A process that was started may need a moment to record its call, so signerStarted polls for
    // 300 ms before it answers no. The empty log also shows that the argument line was never put
    // together.
    EXPECT_FALSE(signerStarted());
    EXPECT_EQ(log(), "");
}

// The executable is removed after loading, yet the builder returns its code, writes the file and
// logs the argument line as usual. The log line therefore says what was to be started and is no
// sign that a signer ran; callers cannot learn of the failure from the returned value.
TEST_F(UblSalesTest, MissingSignerIsNotDetected) {
    header("FE126", {});
    line("FE126", {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "19"}});
    load("FE126");
    fs::remove(signer());
    documents::registerBuilderRoutines();  // the cycle calls the builders by name
    // The routine takes its input from the variables, so the argument list is empty; the code
    // comes back as a Value and is read as text.
    rt::Args none;
    const Value code = rt::registry().call("FUNDTECOLOMBIAF", none);
    EXPECT_TRUE(isCode(code.asText()));
    EXPECT_TRUE(wellFormed(file("126.xml")));
    // Compares the tail of the log from the code on, which is enough to show that the line was
    // written for this document.
    EXPECT_TRUE(log().ends_with(" \"" + code.asText() +
                                "\" \"Comercial A&amp;B S.A.S.\" \"AE002\" \"FacturaVenta\" "
                                "\"1207\" \"1\"\r\n"));
}

// Builds a credit and a debit note from the same export figures, so that what differs in the files
// comes from the kind of note alone. Both have a global discount of 5 % and an income tax
// withholding in the header.
TEST_F(UblSalesTest, NotesFollowTheirOwnSchemaForDiscountsExportsAndWithholdings) {
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(std::string(96, 'a'))}, {"EnviarFE", "3"}});
    const Columns exportWithDiscount = {{"CodCli", q("C3")}, {"IncoTerm", q("FOB")}, {"CODTEFE", q("FOB")},
                                        {"TipMon", "2"},     {"MonExt", "4000"},     {"NroFaVA", q("FE123")},
                                        {"DtoTotPV", "5"},   {"TotISLR", "25"},      {"PorISLR", "2.5"}};
    // Two copies of the shared columns, to which each note adds its own type and series; the
    // common part is kept in one place, so the two headers cannot drift apart.
    Columns credit = exportWithDiscount, debit = exportWithDiscount;
    credit.insert(credit.end(), {{"TipFaVe", "5"}, {"SerieFV", q("NC")}});
    debit.insert(debit.end(), {{"TipFaVe", "10"}, {"SerieFV", q("ND")}});
    header("NC9", credit);
    header("ND9", debit);
    for (const char* number : {"NC9", "ND9"})
        line(number, {{"CodArt", q("EXP")}, {"CanVen", "1"}, {"PreVen", "400000"}, {"IvaVen", "19"}});

    // The discount has a fixed place in each schema. In the credit note it follows the exchange
    // rate, in the debit note the customer. FreeOfChargeIndicator is written once for the credit
    // note's single line and not at all for the debit note.
    struct Case {
        const char* number;
        std::function<std::string()> build;
        const char* root;
        const char* discountAfter;  // the block the global discount follows
        int freeOfCharge;
    } const cases[] = {
        {"NC9", documents::FUNDTECOLOMBIANC, "CreditNote", "  </cac:PaymentExchangeRate>\r\n", 1},
        {"ND9", documents::FUNDTECOLOMBIAND, "DebitNote", "  </cac:AccountingCustomerParty>\r\n", 0},
    };
    for (const Case& c : cases) {
        load(c.number, "USD", 1.0 / 4000);
        c.build();
        const fs::path xml = file(std::string(c.number) + ".xml");
        const std::string bytes = testsupport::readFile(xml);
        // Joins the end of the block before to the start of the allowance, so the check fails if
        // anything is written between them. A search by path would find the allowance wherever it
        // stood.
        EXPECT_TRUE(contains(bytes, std::string(c.discountAfter) + "  <cac:AllowanceCharge>\r\n")) << c.number;
        EXPECT_EQ(xp(xml, std::string(c.root) + "/DocumentCurrencyCode"), "USD");
        EXPECT_EQ(xcount(xml, std::string(c.root) + "/DocumentCurrencyCode/@listID"), 0);
        EXPECT_EQ(xcount(xml, "//FreeOfChargeIndicator"), c.freeOfCharge) << c.number;
        // The header does hold a withholding, TotISLR 25 at 2.5 %, so the zero shows that notes
        // leave it out and not that there was nothing to write.
        EXPECT_EQ(xcount(xml, "//WithholdingTaxTotal"), 0) << c.number;
        expectAuthorityRules(xml);
    }
    signerCalls(2);
}

// The concept is used when its own column holds one the note accepts, after blanks are trimmed: "
// 1" gives 1. An empty value, one out of range or one in the other kind's column falls back to
// "other", which is 5 for credit notes and 4 for debit notes. So 5 is refused on a debit note and
// becomes 4.
TEST_F(UblSalesTest, DiscrepancyResponseTakesTheConceptTheHeaderHoldsForTheAuthority) {
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(std::string(96, 'a'))}, {"EnviarFE", "3"}});
    // Every note keeps the ERP's default note kind 1, which is no concept of the authority.
    struct Case {
        const char* number;
        const char* type;
        const char* column;  // the header's concept of the note's kind, or of the other kind
        const char* held;
        std::function<std::string()> build;
        const char* root;
        const char* expected;  // ResponseCode
    } const cases[] = {
        {"NC31", "5", "CODCNCFE", "3", documents::FUNDTECOLOMBIANC, "CreditNote", "3"},
        {"NC32", "5", "CODCNCFE", " 1", documents::FUNDTECOLOMBIANC, "CreditNote", "1"},
        {"NC33", "5", "CODCNCFE", "", documents::FUNDTECOLOMBIANC, "CreditNote", "5"},
        {"NC34", "5", "CODCNCFE", "6", documents::FUNDTECOLOMBIANC, "CreditNote", "5"},
        {"NC35", "5", "CODCNDFE", "2", documents::FUNDTECOLOMBIANC, "CreditNote", "5"},
        {"ND31", "10", "CODCNDFE", "2", documents::FUNDTECOLOMBIAND, "DebitNote", "2"},
        {"ND32", "10", "CODCNDFE", "5", documents::FUNDTECOLOMBIAND, "DebitNote", "4"},
        {"ND33", "10", "CODCNDFE", "", documents::FUNDTECOLOMBIAND, "DebitNote", "4"},
    };
    for (const Case& c : cases) {
        // TipNotaC is 1 in every case, while the expected codes vary, so a builder that took the
        // concept from that column would fail here. The column under test is itself part of the
        // table.
        header(c.number, {{"TipFaVe", c.type},
                          {"NroFaVA", q("FE123")},
                          {"TipNotaC", "1"},
                          {c.column, q(c.held)},
                          {"ObsVen", q("Ajuste")}});
        line(c.number, {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "50"}, {"IvaVen", "19"}});
        load(c.number);
        c.build();
        const fs::path xml = file(std::string(c.number) + ".xml");
        EXPECT_EQ(xp(xml, std::string(c.root) + "/DiscrepancyResponse/ResponseCode"), c.expected) << c.number;
        EXPECT_EQ(xp(xml, std::string(c.root) + "/DiscrepancyResponse/Description"), "Ajuste") << c.number;
        expectAuthorityRules(xml);
    }
    // One signer is started per case, so the number to wait for is taken from the table and stays
    // right when cases are added.
    signerCalls(std::size(cases));
}

// VAT on the first line is 19 % of 30862.50 = 5863.875, written 5863.88; with the 38.00 of the
// third line the tax is 5901.88. The lines add up to 31065.00, but the taxable base is 31062.50,
// as the second line has no VAT and its 2.50 stays out. The payable amount is 31065.00 + 5901.88 =
// 36966.88.
TEST_F(UblSalesTest, ExportLinesAreWorkedOutFromTheLocalFiguresAndRoundedOnce) {
    // At 4000 COP to the dollar: 10,000 x 12,345 COP are 30,862.50 USD, 1,000 x 10 COP 2.50 USD;
    // each price is written with the decimals its line's amount needs.
    header("FE910",
           {{"CodCli", q("C3")}, {"IncoTerm", q("FOB")}, {"CODTEFE", q("FOB")}, {"TipMon", "2"}, {"MonExt", "4000"}});
    line("FE910", {{"CodArt", q("EXP")}, {"CanVen", "10000"}, {"PreVen", "12345"}, {"IvaVen", "19"}});
    // At two decimals this price of 0.0025 would be written as 0.00 and the line could not be
    // worked out from it; the four decimals give 1000 x 0.0025 = 2.50.
    line("FE910", {{"CodArt", q("EXP")}, {"CanVen", "1000"}, {"PreVen", "10"}, {"IvaVen", "0"}});
    line("FE910", {{"CodArt", q("EXP")}, {"CanVen", "2"}, {"PreVen", "400000"}, {"IvaVen", "19"}});
    load("FE910", "USD", 1.0 / 4000);
    documents::FUNDTECOLOMBIAF();
    const fs::path xml = file("910.xml");
    struct Expect {
        const char* path;
        const char* value;
    } const expected[] = {
        {"Invoice/InvoiceLine[1]/LineExtensionAmount", "30862.50"},
        {"Invoice/InvoiceLine[1]/Price/PriceAmount", "3.08625"},
        {"Invoice/InvoiceLine[1]/TaxTotal/TaxAmount", "5863.88"},
        {"Invoice/InvoiceLine[2]/LineExtensionAmount", "2.50"},
        {"Invoice/InvoiceLine[2]/Price/PriceAmount", "0.0025"},
        {"Invoice/InvoiceLine[3]/LineExtensionAmount", "200.00"},
        {"Invoice/InvoiceLine[3]/Price/PriceAmount", "100.00"},
        {"Invoice/TaxTotal/TaxAmount", "5901.88"},
        {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "31065.00"},
        {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "31062.50"},
        {"Invoice/LegalMonetaryTotal/PayableAmount", "36966.88"},
    };
    for (const Expect& e : expected) EXPECT_EQ(xp(xml, e.path), e.value) << e.path;
    expectAuthorityRules(xml);
    signerCalls();
}

// A document in foreign currency whose MonExt is 0 has no rate to convert with. All three builders
// must throw, name the document in the message, log the refusal and leave no file and no signer
// behind.
TEST_F(UblSalesTest, ForeignCurrencyDocumentWithoutExchangeRateIsRefusedBeforeAnythingIsWritten) {
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(std::string(96, 'a'))}, {"EnviarFE", "3"}});
    const Columns exported = {{"CodCli", q("C3")}, {"IncoTerm", q("FOB")}, {"CODTEFE", q("FOB")},
                              {"TipMon", "2"},     {"MonExt", "0"},        {"NroFaVA", q("FE123")}};
    struct Case {
        const char* number;
        const char* type;
        std::function<std::string()> build;
        const char* file;
    } const cases[] = {
        {"FE911", "3", documents::FUNDTECOLOMBIAF, "911.xml"},
        {"NC911", "5", documents::FUNDTECOLOMBIANC, "NC911.xml"},
        {"ND911", "10", documents::FUNDTECOLOMBIAND, "ND911.xml"},
    };
    std::string expectedLog;
    for (const Case& c : cases) {
        // Copied for each case, so that one case's TipFaVe does not stay in the row of the next.
        Columns row = exported;
        row.emplace_back("TipFaVe", c.type);
        header(c.number, row);
        line(c.number, {{"CodArt", q("EXP")}, {"CanVen", "1"}, {"PreVen", "400000"}, {"IvaVen", "19"}});
        // The factor of 1 is a usable number, so the refusal has to come from the missing rate in
        // the header and not from the conversion.
        load(c.number, "USD", 1);
        // Written out instead of EXPECT_THROW because the message is examined: it must hold the
        // document's number. A build that does not throw is recorded as a failure, and the loop
        // goes on with the next kind.
        try {
            c.build();
            ADD_FAILURE() << c.number << " built";
        } catch (const rt::RuntimeError& e) {
            EXPECT_TRUE(contains(e.what(), c.number)) << e.what();
        }
        EXPECT_FALSE(fs::exists(file(c.file))) << c.number;
        // The expected log grows with the cases, so the comparison at the end checks one line per
        // refusal, in order, and nothing else in the log.
        expectedLog += std::string("xml_sin_tasa_de_cambio ") + c.number + kCrlf;
    }
    // Wider than the check by name in the loop: a temporary file left under another name would
    // fail here.
    EXPECT_TRUE(fs::is_empty(sent()));
    EXPECT_EQ(log(), expectedLog);
    EXPECT_FALSE(signerStarted());
}

// The code is a digest over the tax id, and whoever checks it can read the id only from the XML.
// If the dropped character were still part of the digest's input, the code would not match the
// document it stands in.
TEST_F(UblSalesTest, CodeIsComputedOverTheCustomerTaxIdAsWritten) {
    // A control character in the tax id is left out of the document, and so out of the code; so is
    // a CR, which a reader of the XML would read back as LF.
    const struct {
        const char *customer, *taxId, *number;
    } cases[] = {{"C4", "900111222\x01", "912"}, {"C5", "900111222\r", "913"}};
    std::size_t started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Each case has a customer of its own with the odd character stored in RifCli, so the
        // character takes the usual way from the database to the file. The row is inserted before
        // the header that names the customer.
        insert("Clientes", {{"CodCli", q(c.customer)},
                            {"TDCli", "2"},
                            {"RifCli", q(c.taxId)},
                            {"RifCliDV", q("1")},
                            {"PNaJuEx", "2"},
                            {"NomCli", q("Distribuidora Sur")}});
        const std::string number = std::string("FE") + c.number;
        header(number, {{"CodCli", q(c.customer)}});
        line(number, {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "19"}});
        load(number);
        const std::string code = documents::FUNDTECOLOMBIAF();
        // The expected input has the clean 900111222 for both customers, with 100.00 of base,
        // 19.00 of VAT and 119.00 in total. Only the document number differs between the two
        // cases.
        EXPECT_EQ(code,
                  opensslSha384(number + "2024-03-1510:20:30-05:00100.000119.00040.00030.00119.00900373076900111222" +
                                kTechnicalKey + "2"));
        const fs::path xml = file(std::string(c.number) + ".xml");
        // The tax id stands in two places of the customer's block, and both must show the form
        // that went into the code.
        EXPECT_EQ(xp(xml, "//AccountingCustomerParty/Party/PartyTaxScheme/CompanyID"), "900111222");
        EXPECT_EQ(xp(xml, "//AccountingCustomerParty/Party/PartyIdentification/ID"), "900111222");
        expectAuthorityRules(xml);
        // The record grows over the cases, so the number waited for is the running total: 1 after
        // the first document, 2 after the second.
        signerCalls(++started);
    }
}
