// Validation against the UBL 2.1 schemas with the tax authority's extension (the folder
// TARSO_UBL_SCHEMAS names): one document of every form the builders write, each with every
// optional block it can carry. Without the schemas the tests are skipped with a message,
// unless the build requires them (TARSO_REQUIRE_UBL_SCHEMAS, as CI does); then they fail.

#include <functional>

#include "documents/ubl_builders.h"
#include "ubl_sales_fixture.h"
#include "ubl_support_fixture.h"

using namespace ubltest;

namespace {

const std::string kSchemas = TARSO_UBL_SCHEMAS "/";

bool schemasPresent() { return fs::exists(kSchemas + "maindoc/UBL-Invoice-2.1.xsd"); }

// DIAN_UBL_Structures.xsd is stricter than the tax authority's own samples in two places: the
// schemeID of the two provider ids and the type of the QR text. Every other error counts.
bool extensionValidates(const std::string& content, std::string& errors) {
    const std::string open = "<sts:DianExtensions>", close = "</sts:DianExtensions>";
    const std::size_t from = content.find(open), to = content.find(close);
    if (from == std::string::npos || to == std::string::npos) {
        errors = "no sts:DianExtensions";
        return false;
    }
    const std::string fragment =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sts:DianExtensions "
        "xmlns:sts=\"dian:gov:co:facturaelectronica:Structures-2-1\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">" +
        content.substr(from + open.size(), to + close.size() - from - open.size());
    testsupport::TempDir d;
    const fs::path copy = d.path() / "sts.xml";
    testsupport::writeFile(copy, fragment);
    const std::string out =
        runCommand("xmllint --noout --nonet --schema " + shellQuote(kSchemas + "maindoc/DIAN_UBL_Structures.xsd") +
                   " " + shellQuote(copy.string()) + " 2>&1");
    bool ok = true;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const bool verdict = line.ends_with(" validates") || line.ends_with(" fails to validate");
        const bool knownId = (line.find("element ProviderID:") != std::string::npos ||
                              line.find("element AuthorizationProviderID:") != std::string::npos) &&
                             line.find("attribute 'schemeID'") != std::string::npos;
        const bool knownQr =
            line.find("element QRCode:") != std::string::npos && line.find("anyURI") != std::string::npos;
        if (line.empty() || verdict || knownId || knownQr) continue;
        errors += line + "\n";
        ok = false;
    }
    return ok;
}

// Validation against the UBL 2.1 schema of the document's root. The empty extension that the
// signer fills is the one error an unsigned document has by design, so a copy without it is
// validated. The tax authority's extension, which the UBL schema leaves unchecked, is validated
// on its own against DIAN_UBL_Structures.xsd.
bool validates(const fs::path& file, const std::string& root, std::string& errors) {
    const std::string signaturePlace =
        "    <ext:UBLExtension>\r\n      <ext:ExtensionContent />\r\n    </ext:UBLExtension>\r\n";
    std::string content = testsupport::readFile(file);
    const std::size_t at = content.find(signaturePlace);
    if (at == std::string::npos) {
        errors = "no empty extension for the signature";
        return false;
    }
    content.erase(at, signaturePlace.size());
    testsupport::TempDir d;
    const fs::path copy = d.path() / "doc.xml";
    testsupport::writeFile(copy, content);
    int rc = 0;
    errors =
        runCommand("xmllint --noout --nonet --schema " + shellQuote(kSchemas + "maindoc/UBL-" + root + "-2.1.xsd") +
                       " " + shellQuote(copy.string()) + " 2>&1",
                   &rc);
    std::string extensionErrors;
    const bool extension = extensionValidates(content, extensionErrors);
    errors += extensionErrors;
    return rc == 0 && extension;
}

// Skips (or, when the build requires the schemas, fails) a test without the schemas.
#define REQUIRE_SCHEMAS()                                                                      \
    do {                                                                                       \
        if (schemasPresent()) break;                                                           \
        if (TARSO_REQUIRE_UBL_SCHEMAS) FAIL() << "UBL 2.1 schemas missing in " << kSchemas;    \
        GTEST_SKIP() << "UBL 2.1 schemas not found in " << kSchemas << " (TARSO_UBL_SCHEMAS)"; \
    } while (false)

void expectValidUbl(const fs::path& file, const std::string& root) {
    std::string errors;
    EXPECT_TRUE(validates(file, root, errors)) << file.filename() << ":\n" << errors;
}

}  // namespace

TEST_F(UblSalesTest, EveryFormOfSalesDocumentValidatesAgainstTheUblSchemas) {
    REQUIRE_SCHEMAS();
    header("FE123", {{"FecFaVe", q("2024-03-10")}, {"Cufe", q(std::string(96, 'a'))}, {"EnviarFE", "3"}});
    // Every line form: a discount and a rebate, VAT with INC, ICUI, the bag tax, IC, class 7.
    const std::vector<Columns> lines = {
        {{"CodArt", q("B1")},
         {"CanVen", "2"},
         {"PreVen", "100"},
         {"DtoVen", "10"},
         {"RebVen", "11.9"},
         {"IvaVen", "19"}},
        {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "19"}, {"ISCVEN", "8"}, {"PIvaISC", "1"}},
        {{"CodArt", q("B1")}, {"CanVen", "1"}, {"PreVen", "50"}, {"IvaVen", "0"}, {"ICUI", "10"}},
        {{"CodArt", q("B1")}, {"CanVen", "2"}, {"PreVen", "10"}, {"IvaVen", "19"}, {"RIvaISC", "50"}, {"BIvaISC", "1"}},
        {{"CodArt", q("B1")}, {"CanVen", "2"}, {"PreVen", "500"}, {"IvaVen", "19"}, {"RIvaISC", "30"}},
        {{"CodArt", q("X7")}, {"CanVen", "1"}, {"PreVen", "100"}, {"IvaVen", "0"}},
    };
    const Columns domestic = {{"DtoTotPV", "5"},   {"DtoTotV", "20"},    {"CODDTOFE", q("D01")},
                              {"MtoCre", "100"},   {"TotISLR", "34.01"}, {"PorISLR", "2.5"},
                              {"TotICA", "13.14"}, {"PorICA", "9.66"},   {"NroFaVA", q("FE123")}};
    const Columns exported = {{"CodCli", q("C3")}, {"IncoTerm", q("FOB")}, {"CODTEFE", q("FOB")},  {"TipMon", "2"},
                              {"MonExt", "4000"},  {"DtoTotPV", "5"},      {"NroFaVA", q("FE123")}};
    struct Case {
        const char* number;
        const char* type;
        bool exportDoc;
        std::function<std::string()> build;
        const char* root;
    } const cases[] = {
        {"FE801", "3", false, documents::FUNDTECOLOMBIAF, "Invoice"},
        {"FE802", "3", true, documents::FUNDTECOLOMBIAF, "Invoice"},
        {"NC803", "5", false, documents::FUNDTECOLOMBIANC, "CreditNote"},
        {"NC804", "5", true, documents::FUNDTECOLOMBIANC, "CreditNote"},
        {"ND805", "10", false, documents::FUNDTECOLOMBIAND, "DebitNote"},
        {"ND806", "10", true, documents::FUNDTECOLOMBIAND, "DebitNote"},
    };
    for (const Case& c : cases) {
        Columns row = c.exportDoc ? exported : domestic;
        row.emplace_back("TipFaVe", c.type);
        header(c.number, row);
        for (const Columns& l : lines) line(c.number, l);
        if (c.exportDoc)
            load(c.number, "USD", 1.0 / 4000);
        else
            load(c.number);
        c.build();
        const std::string name = c.type == std::string("3") ? std::string(c.number).substr(2) : c.number;
        const fs::path xml = file(name + ".xml");
        expectValidUbl(xml, c.root);
        expectAuthorityRules(xml);
    }
    signerCalls(std::size(cases));
}

TEST_F(UblSupportTest, SupportDocumentValidatesAgainstTheUblSchemas) {
    REQUIRE_SCHEMAS();
    header("DE901", {{"DtoTotPC", "5"},
                     {"DtoTotC", "50"},
                     {"SubTotC", "1000"},
                     {"TotISLR", "6.89"},
                     {"PorISLR", "2.5"},
                     {"TotRet", "5.42"},
                     {"PorRet", "15"}});
    line("DE901", purchase("B1", "100", "19", {{"DtoCom", "10"}}));
    line("DE901", purchase("B1", "100", "0", {{"TIVAC", "7"}}));
    line("DE901", purchase("X7", "100", "0"));
    load("DE901");
    documents::FUNDTECOLOMBIACF();
    const fs::path xml = file("901.xml");
    expectValidUbl(xml, "Invoice");
    expectAuthorityRules(xml);
    signerCalls();
}
