// The checker of the tax authority's rules: documents as the builders write them pass, and
// each fault the builders once had, put back into such a document, is caught by its rule.

#include "dian_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "documents/codes.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The secrets of the builder tests, with which the samples were coded.
const dianrules::Secrets kSecrets{"TECHKEY-fc8eac422eba16e2", "PIN-75315"};

// The CUFE of invoice.xml, in its cbc:UUID.
const std::string kInvoiceUuid = "<cbc:UUID schemeID=\"2\" schemeName=\"CUFE-SHA384\">";
// The SHA-384 digest in hexadecimal, 384 / 4 = 96 digits. The code case joins it to kInvoiceUuid
// and searches for both as one string, so it must equal the text in invoice.xml digit for digit. A
// change to an amount, a date or a party that enters the code means renewing the sample and this
// constant together.
const std::string kInvoiceCode =
    "8168c425a873e931131e65565b88445ae4ef70c4feeb7b41e8546d0c1a7ebcd654dcffa7bae8ffe9a1e2cb154bc999b4";

// The fixtures are only read here. Altered copies are written to a temporary directory, so one
// test can't spoil a sample for another.
fs::path sample(const std::string& name) { return fs::path(TARSO_SOURCE_DIR) / "tests/fixtures/ubl" / name; }

// Matches the start of the rule name, with case counting, so a test need not repeat a long name in
// full. The prefix has to be specific: "FAU0" would accept FAU02 as well as FAU04, and an empty
// prefix would accept any violation.
bool hasRule(const std::vector<dianrules::Violation>& violations, const std::string& prefix) {
    for (const auto& v : violations)
        if (v.rule.starts_with(prefix)) return true;
    // An empty list ends here too, so a fault that raises no violation counts as not caught.
    return false;
}

}  // namespace

// This is the baseline for the next test: it covers the four samples the fault cases start from,
// so what the checker reports on an altered copy comes from the replacement. A sample newly used
// by a case belongs in this list as well.
TEST(DianRules, DocumentsAsTheBuildersWriteThemPass) {
    for (const char* name : {"invoice.xml", "export-invoice.xml", "credit-note.xml", "support-document.xml"}) {
        // The secrets must be those the samples were coded with, since the checker recomputes the
        // document codes from them.
        const auto violations = dianrules::check(sample(name), kSecrets);
        EXPECT_TRUE(violations.empty()) << name << ":\n" << dianrules::describe(violations);
    }
}

// A single edit can break several rules. The payable total, for example, also enters the invoice
// code, so changing it can upset FAD06 besides FAU14. The test therefore asks only that the named
// rule is among the violations.
TEST(DianRules, EachFaultIsCaughtByItsRule) {
    // The wrong amounts follow from the sample's own figures. In invoice.xml the taxes are 180.50
    // (19 % of 950.00) and 15.20 (8 % of 190.00): 1200.00 + 195.70 = 1395.70 with taxes, less the
    // discount of 60.00 = 1335.70 payable. So 1380.50 leaves out the 15.20, 1330.00 counts the
    // 190.00 base twice, and 1260.00 adds the discount to 1200.00.
    struct Case {
        // Only printed when a case fails; it plays no part in the matching.
        const char* fault;
        const char* sample;
        // Most searched texts run up to the next "<", so that a whole value is matched and not the
        // beginning of a longer one. An empty "to" deletes the text.
        std::string from, to;  // the first occurrence is replaced
        const char* rule;      // the start of the rule's name
    } const cases[] = {
        {"a credit note with the invoice's customization", "credit-note.xml", "<cbc:CustomizationID>20<",
         "<cbc:CustomizationID>10<", "CustomizationID"},
        {"a note without its correction", "credit-note.xml",
         "  <cac:DiscrepancyResponse>\r\n    <cbc:ReferenceID>FE123</cbc:ReferenceID>\r\n    <cbc:ResponseCode>5"
         "</cbc:ResponseCode>\r\n    <cbc:Description>Devolución parcial</cbc:Description>\r\n"
         "  </cac:DiscrepancyResponse>\r\n",
         "", "DiscrepancyResponse present"},
        {"a concept outside the authority's list", "credit-note.xml", "<cbc:ResponseCode>5<", "<cbc:ResponseCode>9<",
         "DiscrepancyResponse ResponseCode"},
        {"a referenced code without its scheme", "credit-note.xml", "<cbc:UUID schemeName=\"CUFE-SHA384\">",
         "<cbc:UUID>", "BillingReference UUID schemeName"},
        {"a line at its gross amount with a net price", "invoice.xml", "<cbc:PriceAmount currencyID=\"COP\">1000.00<",
         "<cbc:PriceAmount currencyID=\"COP\">950.00<", "line LineExtensionAmount"},
        {"the global discount added to the line-extension total", "invoice.xml",
         "<cbc:LineExtensionAmount currencyID=\"COP\">1200.00<", "<cbc:LineExtensionAmount currencyID=\"COP\">1260.00<",
         "FAU02"},
        {"a base counted twice", "invoice.xml", "<cbc:TaxExclusiveAmount currencyID=\"COP\">1140.00<",
         "<cbc:TaxExclusiveAmount currencyID=\"COP\">1330.00<", "FAU04"},
        {"taxes left out of the tax-inclusive total", "invoice.xml",
         "<cbc:TaxInclusiveAmount currencyID=\"COP\">1395.70<", "<cbc:TaxInclusiveAmount currencyID=\"COP\">1380.50<",
         "FAU06"},
        {"an allowance total without its allowance", "invoice.xml",
         "<cbc:AllowanceTotalAmount currencyID=\"COP\">60.00<", "<cbc:AllowanceTotalAmount currencyID=\"COP\">0.00<",
         "FAU08"},
        {"a payable total that ignores the discount", "invoice.xml", "<cbc:PayableAmount currencyID=\"COP\">1335.70<",
         "<cbc:PayableAmount currencyID=\"COP\">1395.70<", "FAU14"},
        {"a discount amount that is not its percent of the base", "invoice.xml",
         "<cbc:Amount currencyID=\"COP\">60.00<", "<cbc:Amount currencyID=\"COP\">50.00<", "AllowanceCharge Amount"},
        {"a consumption-tax total at 0.00 %", "invoice.xml", "<cbc:Percent>8.00<", "<cbc:Percent>0.00<",
         "TaxAmount = TaxableAmount x Percent"},
        {"a header VAT that is not the lines' VAT", "invoice.xml", "<cbc:TaxableAmount currencyID=\"COP\">950.00<",
         "<cbc:TaxableAmount currencyID=\"COP\">1000.00<", "header TaxSubtotals"},
        {"a tax total that is not the sum of its subtotals", "invoice.xml",
         "<cbc:TaxAmount currencyID=\"COP\">180.50</cbc:TaxAmount>\r\n    <cac:TaxSubtotal>",
         "<cbc:TaxAmount currencyID=\"COP\">190.00</cbc:TaxAmount>\r\n    <cac:TaxSubtotal>", "TaxTotal/TaxAmount"},
        {"a tax amount labelled in another currency", "invoice.xml", "<cbc:TaxAmount currencyID=\"COP\">",
         "<cbc:TaxAmount currencyID=\"USD\">", "currencyID"},
        {"a supplier tax id with hyphens beside a code without them", "support-document.xml", ">79123456<",
         ">79-123-456<", "FAD06"},
        {"the header's item count instead of the lines", "invoice.xml", "<cbc:LineCountNumeric>2<",
         "<cbc:LineCountNumeric>5<", "LineCountNumeric"},
        {"a vertical tab in a text", "invoice.xml", "Camisa de", "Camisa\vde", "XML 1.0"},
        {"a due date before the issue date", "invoice.xml", "<cbc:PaymentDueDate>2024-04-14<",
         "<cbc:PaymentDueDate>2008-01-01<", "PaymentDueDate"},
        {"an item code without its scheme", "invoice.xml", " schemeID=\"999\"", "", "StandardItemIdentification"},
        {"an export price converted and rounded to cents before the quantity", "export-invoice.xml",
         "<cbc:PriceAmount currencyID=\"USD\">3.08625<", "<cbc:PriceAmount currencyID=\"USD\">3.09<",
         "line LineExtensionAmount"},
        {"an export line of a fraction of a cent per unit written at a price of 0.00", "export-invoice.xml",
         "<cbc:PriceAmount currencyID=\"USD\">0.0025<", "<cbc:PriceAmount currencyID=\"USD\">0.00<",
         "line LineExtensionAmount"},
        {"a code computed over a control character the XML leaves out", "invoice.xml", kInvoiceUuid + kInvoiceCode,
         kInvoiceUuid + documents::sha384Hex(
                            "FE5072024-03-1510:20:30-05:001200.0001180.500415.20030.001335.70900373076800999111\x01" +
                            kSecrets.technicalKey + "2"),
         "FAD06"},
        {"a security code computed over a control character the XML leaves out", "invoice.xml",
         documents::sha384Hex("56f2ae4e-9812-4fad-9255-08fcfcd5ccb0" + kSecrets.pin + "FE507"),
         documents::sha384Hex("56f2ae4e-9812-4fad-9255-08fcfcd5ccb0" + kSecrets.pin + "FE507\x01"),
         "SoftwareSecurityCode"},
        {"a customer NIT identified without its check digit", "invoice.xml", "<cbc:ID schemeID=\"9\" schemeName=\"31\"",
         "<cbc:ID schemeID=\"\" schemeName=\"31\"", "schemeID of a NIT"},
        {"a note line's agent NIT without its check digit", "credit-note.xml",
         "<cbc:ID schemeID=\"9\" schemeName=\"31\"", "<cbc:ID schemeID=\"\" schemeName=\"31\"", "schemeID of a NIT"},
        {"a check digit that is not the NIT's", "support-document.xml", "schemeID=\"0\" schemeName=\"31\"",
         "schemeID=\"1\" schemeName=\"31\"", "schemeID of a NIT"},
        {"the global discount of a sale on credit numbered 2", "invoice.xml",
         "  <cac:AllowanceCharge>\r\n    <cbc:ID>1<", "  <cac:AllowanceCharge>\r\n    <cbc:ID>2<",
         "AllowanceCharge ID"},
    };
    for (const Case& c : cases) {
        // Read afresh for each case, so faults don't pile up. Some searched texts contain \r\n, so
        // the samples must keep their CRLF line endings.
        std::string content = testsupport::readFile(sample(c.sample));
        const std::size_t at = content.find(c.from);
        // Without this stop, a text no longer in the sample would give npos, and replace would
        // throw std::out_of_range. ASSERT_NE leaves the whole test, so the later cases don't run
        // until the entry is mended.
        ASSERT_NE(at, std::string::npos) << c.fault;
        content.replace(at, c.from.size(), c.to);
        // Declared inside the loop and before the check, so each case has its own directory, still
        // in scope while the file is read.
        testsupport::TempDir dir;
        const fs::path file = dir.path() / c.sample;
        testsupport::writeFile(file, content);
        const auto violations = dianrules::check(file, kSecrets);
        // Unlike the assertion above, this lets the loop go on, so one run shows every fault that
        // went uncaught, each with the violations found instead.
        EXPECT_TRUE(hasRule(violations, c.rule)) << c.fault << ":\n" << dianrules::describe(violations);
    }
}
