// The support-document builder on purchase documents loaded from the company database.

#include <functional>

#include "documents/lookups.h"
#include "documents/ubl_builders.h"
#include "ubl_support_fixture.h"

using namespace ubltest;

// Follows one purchase from its rows to the signer's command line: the returned code, the exact
// bytes, the values by path, the arguments and the log. The line is 2 x 100 at 19 percent, so the
// amounts to look for are 200.00, 38.00 and 238.00.
TEST_F(UblSupportTest, SupportDocumentIsWrittenCodedAndHandedToTheSigner) {
    header("DE123", {});
    line("DE123", purchase("B1", "100", "19", {{"CanCom", "2"}}));
    load("DE123");

    const std::string code = documents::FUNDTECOLOMBIACF();
    // The parts stand without separators: number DE123, date, time with offset, 200.00, tax code
    // 01 with 38.00, total 238.00, the supplier's id 79123456 and the company's 900373076. A
    // change in the format of one amount therefore changes the code.
    const std::string noteText = "DE1232024-03-1510:20:30-05:00200.000138.00238.0079123456900373076";
    // The hash is recomputed with openssl, independently of the builder. The PIN goes between the
    // text and the final 2; the document's Note, checked below, holds the same text and the 2 but
    // leaves the PIN out.
    EXPECT_EQ(code, opensslSha384(noteText + kPin + "2"));

    // The file is named after the number without its DE prefix, so DE123 becomes 123.xml.
    const fs::path xml = file("123.xml");
    ASSERT_TRUE(fs::exists(xml));
    // Counts the entries of the folder: exactly one means that the finished document is there and
    // no working file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(sent()), fs::directory_iterator()), 1);  // no partial left
    EXPECT_TRUE(wellFormed(xml));
    const std::string bytes = testsupport::readFile(xml);
    // Compared as raw bytes because a path query sees neither the CRLF line ends nor the order of
    // the namespace declarations; both are part of what is fixed here.
    EXPECT_TRUE(bytes.starts_with(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<Invoice "
        "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
        "xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\" "
        "xmlns:sts=\"dian:gov:co:facturaelectronica:Structures-2-1\" "
        "xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" xmlns:xades141=\"http://uri.etsi.org/01903/v1.4.1#\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2 "
        "http://docs.oasis-open.org/ubl/os-UBL-2.1/xsd/maindoc/UBL-Invoice-2.1.xsd\">\r\n"));
    // The QR address ends in the same code the builder returned, so a code computed twice with
    // different input would show here. The indentation and line end are checked with it.
    EXPECT_NE(bytes.find("          <sts:QRCode>https://catalogo-vpfe.example/document/searchqr?documentkey=" + code +
                         "</sts:QRCode>\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("  <cac:OrderReference>\r\n    <cbc:ID>1</cbc:ID>\r\n    <cbc:IssueDate>2024-03-15"
                         "</cbc:IssueDate>\r\n  </cac:OrderReference>\r\n"),
              std::string::npos);

    // The value is a std::string because several are built at run time from the code, the note
    // text or a digest. Literals with accents are split after the last hex escape where a hex
    // digit follows: an escape takes in every hex digit after it, so the e of "ez" would otherwise
    // become part of \xB1.
    struct Expect {
        const char* path;
        std::string value;
    } const expected[] = {
        {"Invoice/ProfileID", "DIAN 2.1: documento soporte en adquisiciones efectuadas a no obligados a facturar."},
        {"Invoice/ID", "DE123"},
        {"Invoice/UUID", code},
        {"Invoice/UUID/@schemeName", "CUDS-SHA384"},
        {"Invoice/IssueTime", "10:20:30-05:00"},
        {"Invoice/InvoiceTypeCode", "05"},
        {"Invoice/Note", noteText + "2"},
        {"Invoice/LineCountNumeric", "1"},
        {"//DianExtensions/SoftwareSecurityCode",
         opensslSha384("56f2ae4e-9812-4fad-9255-08fcfcd5ccb0" + kPin + "DE123")},
        {"//InvoiceControl/InvoiceAuthorization", "18760000001"},
        {"//AccountingSupplierParty/AdditionalAccountID", "2"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/ID", "11001"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/PostalZone", "11001"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/CountrySubentityCode", "11"},
        {"//AccountingSupplierParty/Party/PhysicalLocation/Address/AddressLine/Line", "Vereda El Rosal"},
        {"//AccountingSupplierParty/Party/PartyTaxScheme/RegistrationName",
         "Pedro \"Pepe\" N\xC3\xBA\xC3\xB1"
         "ez & C\xC3\xAD"
         "a"},
        // CUDS reproducible: the supplier's tax id as it enters the code, without hyphens
        {"//AccountingSupplierParty/Party/PartyTaxScheme/CompanyID", "79123456"},
        {"//AccountingSupplierParty/Party/PartyTaxScheme/CompanyID/@schemeName", "31"},
        {"//AccountingSupplierParty/Party/PartyTaxScheme/TaxLevelCode", "R-99-PN"},
        {"//AccountingSupplierParty/Party/PartyTaxScheme/TaxScheme/ID", "ZZ"},
        {"//AccountingCustomerParty/Party/PartyTaxScheme/CompanyID", "900373076"},
        {"//AccountingCustomerParty/Party/PartyTaxScheme/RegistrationName", "Comercial A&B S.A.S."},
        {"Invoice/PaymentMeans/PaymentDueDate", "2024-03-15"},
        {"Invoice/PaymentMeans/PaymentID", "DE123"},
        {"Invoice/TaxTotal/TaxAmount", "38.00"},
        {"Invoice/LegalMonetaryTotal/PayableAmount", "238.00"},
        {"Invoice/InvoiceLine/InvoicedQuantity/@unitCode", "EA"},
        {"Invoice/InvoiceLine/InvoicePeriod/Description", "Por operaci\xC3\xB3n"},
        {"Invoice/InvoiceLine/Item/Description", "Caf\xC3\xA9 en grano"},
        {"Invoice/InvoiceLine/Item/StandardItemIdentification/ID/@schemeName",
         "Est\xC3\xA1ndar de adopci\xC3\xB3n del contribuyente"},
        {"Invoice/InvoiceLine/Price/PriceAmount", "100.00"},
    };
    // EXPECT lets the loop run on, so one run reports every path that differs, each with its name.
    for (const Expect& e : expected) EXPECT_EQ(xp(xml, e.path), e.value) << e.path;

    const std::string xs = sentFolderSetting().substr(0, sentFolderSetting().size() - 1);
    // The supplier's name takes another form for the signer than in the XML: double quotes become
    // single ones, since the arguments stand between double quotes in the log, and the ampersand
    // is passed as an entity. The expected text goes through W1252, while the document is compared
    // in UTF-8.
    const std::string partner = W1252("Pedro 'Pepe' Núñez &amp; Cía");
    // Position matters: the log check below blanks arguments by index. The supplier's tax id goes
    // to the signer with its hyphens, 79-123-456, although the document and the code use 79123456.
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
                                           "0",
                                           "79-123-456",
                                           code,
                                           "Comercial A&amp;B S.A.S.",
                                           "AE002",
                                           "FacturaVenta",
                                           "1207",
                                           "9"};
    EXPECT_EQ(signerCalls(), standInCallLine(args));
    std::string logged;
    // Indexes 2, 3 and 8 are the technical key, the PIN and the certificate password. They are
    // logged as empty quotes, so the remaining arguments keep their places and the line can still
    // be matched to the call.
    for (std::size_t i = 0; i < args.size(); ++i) logged += " \"" + (i == 2 || i == 3 || i == 8 ? "" : args[i]) + "\"";
    EXPECT_EQ(log(), signer().string() + "\r\n" + logged + "\r\n");
    EXPECT_EQ(rt::vars().text("CNOMPRO"), partner);
    // Only the start of the password is searched for, so that it is also found if its apostrophe
    // was escaped or the rest was cut. The XML is searched as well as the log.
    for (const std::string& secret : {kTechnicalKey, kPin, std::string("CERTPASS")}) {
        EXPECT_EQ(log().find(secret), std::string::npos) << secret;
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    expectAuthorityRules(xml);
}

// The expected figures follow from the lines. Kind 7: 100 at 19 percent gives 19.00 and 40 gives
// 7.60, together 26.60 on a base of 140. Global discount: 1000 plus 190 is 1190, less 50 is 1140
// payable. Truncation: 5 percent of 247.10 is 12.355, cut to 12.35 where rounding would give
// 12.36. Unit price: 0.125 becomes 0.13 before it is multiplied, so four units make 0.52, not
// 0.50.
TEST_F(UblSupportTest, TotalsAreRecomputedFromThePurchaseLines) {
    using Case = DocumentCase;
    // A case holds its description, settings, header columns, lines and expected values by path.
    // Withholding bases are worked back from amount and rate: 25 at 2.5 percent gives 1000, and
    // 28.5 at 15 percent gives 190, the VAT. The ICA rate is held per mille, so 9.66 is written as
    // 0.966 percent. With consumption tax and ICUI, 150 plus VAT of 19 makes 169 payable; the 8
    // and the 10 are not added, and the second line gives no taxable base.
    const Case cases[] = {
        {"header taxes = line taxes: no VAT of its own, kind 2: the general rate in totals and line",
         [] {},
         {},
         {purchase("B1", "100", "0", {{"TIVAC", "2"}})},
         {{"Invoice/TaxTotal/TaxAmount", "19.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxableAmount", "100.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "19.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "19.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxCategory/Percent", "19.00"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "119.00"}}},
        {"header taxes = line taxes: a kind-7 line's VAT on the general rate counts in the VAT total",
         [] {},
         {},
         {purchase("B1", "100", "0", {{"TIVAC", "7"}}), purchase("B1", "40", "19")},
         {{"Invoice/TaxTotal/TaxAmount", "26.60"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxableAmount", "140.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal/TaxAmount", "19.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal/TaxSubtotal/TaxCategory/Percent", "19.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "140.00"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "166.60"}}},
        {"FAU04, header taxes = line taxes: class 7 without VAT or kind: a 0.00 line tax with a 0.00 subtotal",
         [] {},
         {},
         {purchase("X7", "100", "0")},
         {{"Invoice/InvoiceLine/TaxTotal/TaxAmount", "0.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxCategory/Percent", "0.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "0.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "100.00"}}},
        {"FAU02, header taxes per percent: a percent that matches no rate of the day has a subtotal of its own",
         [] {},
         {},
         {purchase("B1", "100", "16")},
         {{"Invoice/TaxTotal/TaxAmount", "16.00"},
          {"Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent", "16.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "16.00"},
          {"Invoice/InvoiceLine/TaxTotal/TaxSubtotal/TaxCategory/Percent", "16.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "100.00"}}},
        {"header taxes = line taxes: ZTRUNCARIVA cuts 12.355 on the line and in the total alike",
         [] { set("ZTRUNCARIVA", Value(true)); },
         {},
         {purchase("B1", "247.10", "5")},
         {{"Invoice/TaxTotal/TaxAmount", "12.35"}, {"Invoice/InvoiceLine/TaxTotal/TaxAmount", "12.35"}}},
        {"line amount = quantity x price - allowance: a line discount is taken off the line and its base",
         [] {},
         {},
         {purchase("B1", "100", "19", {{"DtoCom", "10"}}), purchase("B1", "100", "19")},
         {{"Invoice/InvoiceLine[1]/LineExtensionAmount", "90.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/AllowanceChargeReason", "Descuento"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/MultiplierFactorNumeric", "10.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/Amount", "10.00"},
          {"Invoice/InvoiceLine[1]/AllowanceCharge/BaseAmount", "100.00"},
          {"Invoice/InvoiceLine[1]/TaxTotal/TaxAmount", "17.10"},
          {"count(Invoice/InvoiceLine[2]/AllowanceCharge)", "0"},
          {"Invoice/LineCountNumeric", "2"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "190.00"}}},
        {"FAU02, FAU08, FAU14: a global discount is the document's allowance, outside the line-extension total",
         [] {},
         {{"DtoTotPC", "5"}, {"DtoTotC", "50"}, {"SubTotC", "1000"}},
         {purchase("B1", "1000", "19")},
         {{"Invoice/AllowanceCharge/MultiplierFactorNumeric", "5.00"},
          {"Invoice/AllowanceCharge/Amount", "50.00"},
          {"Invoice/AllowanceCharge/Amount/@currencyID", "COP"},
          {"Invoice/AllowanceCharge/BaseAmount", "1000.00"},
          {"Invoice/LegalMonetaryTotal/LineExtensionAmount", "1000.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "1000.00"},
          {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", "1190.00"},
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
         {purchase("B1", "1000", "19")},
         {{"Invoice/WithholdingTaxTotal[1]/TaxSubtotal/TaxableAmount", "1000.00"},
          {"Invoice/WithholdingTaxTotal[1]/TaxSubtotal/TaxCategory/Percent", "2.50"},
          {"Invoice/WithholdingTaxTotal[2]/TaxSubtotal/TaxableAmount", "190.00"},
          {"Invoice/WithholdingTaxTotal[2]/TaxSubtotal/TaxCategory/Percent", "15.00"},
          {"Invoice/WithholdingTaxTotal[3]/TaxSubtotal/TaxableAmount", "1000.00"},
          {"Invoice/WithholdingTaxTotal[3]/TaxSubtotal/TaxCategory/Percent", "0.966"}}},
        {"FAU02, FAU04: a line with consumption tax and VAT counts once; taxes the document lacks add no base",
         [] {},
         {},
         {purchase("B1", "100", "19", {{"IscCom", "8"}}), purchase("B1", "50", "0", {{"ICUI", "10"}})},
         {{"Invoice/LegalMonetaryTotal/LineExtensionAmount", "150.00"},
          {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", "100.00"},
          {"Invoice/LegalMonetaryTotal/PayableAmount", "169.00"}}},
        {"line amount = quantity x price: a unit price of 0.125 is rounded half away from zero, as every amount",
         [] {},
         {},
         {purchase("B1", "0.125", "0", {{"CanCom", "4"}})},
         {{"Invoice/InvoiceLine/Price/PriceAmount", "0.13"}, {"Invoice/InvoiceLine/LineExtensionAmount", "0.52"}}},
        {"allowances numbered in order: the document's one allowance is 1, also on a sale on credit",
         [] {},
         {{"DtoTotPC", "5"}, {"DtoTotC", "50"}, {"SubTotC", "1000"}, {"MtoCre", "1140"}},
         {purchase("B1", "1000", "19")},
         {{"Invoice/PaymentMeans/ID", "2"}, {"Invoice/AllowanceCharge/ID", "1"}}},
        {"an observation is written as held",
         [] {},
         {{"ObsCom", q("Compra de insumos")}},
         {purchase("B1", "100", "19")},
         {{"Invoice/Note", "Compra de insumos" + std::string(1000, ' ')}}},
    };
    // The function builds one document for a case and returns the path of its file, where the
    // expected values are looked up.
    expectDocuments(cases, [&](const Case& c, int n) {
        // Numbers run from DE700 plus n, so the cases share one database and folder without
        // meeting in a row or a file name.
        const std::string number = "DE" + std::to_string(700 + n);
        set("ZTRUNCARIVA", Value(false));
        // Runs after ZTRUNCARIVA is put back to false, so the case that turns truncation on does
        // not affect those after it, and before the load and the build, so both work under the
        // case's settings.
        c.settings();
        header(number, c.header);
        for (const Columns& l : c.lines) line(number, l);
        load(number);
        documents::FUNDTECOLOMBIACF();
        return file(std::to_string(700 + n) + ".xml");
    });
}

// Covers two moments of failure: while the lines are being written, when output has already begun,
// and at the line query, before there is output. Both must end in rt::RuntimeError with the folder
// as empty as before.
TEST_F(UblSupportTest, FailedBuildLeavesNoFileUnderItsNameAndStartsNoSigner) {
    // The description lookup fails while the lines are written.
    header("DE124", {});
    line("DE124", purchase("NODESC", "100", "19"));
    load("DE124");
    EXPECT_THROW(documents::FUNDTECOLOMBIACF(), rt::RuntimeError);

    // The line query fails before anything is written.
    header("DE125", {});
    line("DE125", purchase("B1", "100", "19"));
    load("DE125");
    // Closed only after load, which needs the database itself; the header is then in place and the
    // builder's own line query is the first to meet the closed connection.
    conn->close();
    EXPECT_THROW(documents::FUNDTECOLOMBIACF(), rt::RuntimeError);

    // One check at the end serves both builds: anything left by either of them would make the
    // folder non-empty.
    EXPECT_TRUE(fs::is_empty(sent()));  // neither a file under its name nor a partial one
    EXPECT_FALSE(signerStarted());
    // A successful build logs the signer's path and arguments, so an empty log confirms that
    // neither build got as far as the call.
    EXPECT_EQ(log(), "");
}

// The code must be reproducible from the document alone. If it were computed over the stored id
// and the document left a character out, a reader hashing the written CompanyID would get another
// code.
TEST_F(UblSupportTest, CodeIsComputedOverTheSupplierTaxIdAsWritten) {
    // A control character in the tax id is left out of the document, and so out of the code.
    db.exec("UPDATE Proveedores SET RifPro = " + q("79-123-456\x01") + " WHERE CodPro = 'P2'");
    // The supplier is changed before the document is stored and loaded, so load and builder alike
    // find the altered id.
    header("DE126", {});
    line("DE126", purchase("B1", "100", "19"));
    load("DE126");
    const std::string code = documents::FUNDTECOLOMBIACF();
    // One unit of 100 at 19 percent gives 100.00, 19.00 and 119.00. The id enters as 79123456,
    // with neither the hyphens nor the control character, which XML 1.0 does not allow.
    EXPECT_EQ(code, opensslSha384("DE1262024-03-1510:20:30-05:00100.000119.00119.0079123456900373076" + kPin + "2"));
    const fs::path xml = file("126.xml");
    // Compares the written id with the very digits hashed above; the two checks only prove the
    // rule together.
    EXPECT_EQ(xp(xml, "//AccountingSupplierParty/Party/PartyTaxScheme/CompanyID"), "79123456");
    expectAuthorityRules(xml);
    signerCalls();
}
