#pragma once

// What the four UBL builders share: the number texts, the program-wide variables they read,
// a writer that indents by nesting depth, the blocks that look alike in every document (the
// extensions, address blocks, payment means, global discount, tax and withholding totals,
// monetary total), the codes and the hand-off to the signer.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/xmlwriter.h"
#include "runtime/date.h"
#include "runtime/value.h"

namespace documents::ubl {

using Attrs = TXMLWRITE::Attrs;

// Namespaces of the documents.
inline constexpr const char* kNsInvoice = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
inline constexpr const char* kNsCreditNote = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
inline constexpr const char* kNsDebitNote = "urn:oasis:names:specification:ubl:schema:xsd:DebitNote-2";
inline constexpr const char* kNsCac = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr const char* kNsCbc = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
inline constexpr const char* kNsExt = "urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2";
inline constexpr const char* kNsDs = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kNsXades = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr const char* kNsXades141 = "http://uri.etsi.org/01903/v1.4.1#";
inline constexpr const char* kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kNsSts = "dian:gov:co:facturaelectronica:Structures-2-1";
inline constexpr const char* kInvoiceSchema =
    "http://docs.oasis-open.org/ubl/os-UBL-2.1/xsd/maindoc/UBL-Invoice-2.1.xsd";

// Number texts: rounded half away from zero to the decimals shown, no blanks, no grouping.
std::string amountText(double v);    // "999999999999.99": amounts and quantities
std::string percentText(double v);   // "99.99": tax and withholding percents, rate comparison
std::string perMilleText(double v);  // "99.999": the ICA withholding percent
std::string factorText(double v);    // "99999999.99": discount percent and amount
std::string rateText(double v);      // "999999.99": the exchange rate
std::string countText(double v);     // "9999": line numbers and the item count

// The program-wide variables, typed: a value of another kind (or none) raises RuntimeError.
rt::Value value(std::string_view name);
std::string text(std::string_view name);
std::string trimmed(std::string_view name);
double number(std::string_view name);
rt::Date date(std::string_view name);
// A text as held; no value reads as the empty text.
std::string heldText(const rt::Value& v);
// Assigns a working value (or changes the variable when it already exists).
void set(std::string_view name, rt::Value v);

// The file number: the number with every occurrence of the series removed, trimmed.
std::string withoutSeries(std::string_view number, std::string_view series);
// FSENTFOLDER + file number + suffix. A number holding a path separator is refused, so that
// a document number can never name a file outside the send folder.
std::string sendFolderFile(std::string_view fileNumber, std::string_view suffix = ".xml");

// The tax authority's identity-document scheme code of a partner's document type (1 to 11);
// empty for any other value.
std::string schemeCode(const rt::Value& idType);
// FIDENTIFICATIONCODEFACTURADOR + ", DIAN (Dirección de Impuestos y Aduanas Nacionales)".
std::string agencyName();
// The partner's municipality code; "11001" when it has none.
std::string municipalityCode(const rt::Value& zonPos);

// Writes one document line by line; every line is indented by twice its nesting depth.
class Writer {
public:
    explicit Writer(const std::string& file);
    void open(std::string_view tag, const Attrs& attrs = {});  // a container
    void close();                                              // its end tag
    // A whole element on one line; without attributes and text it is an empty element.
    void leaf(std::string_view tag, std::string_view text, const Attrs& attrs = {});
    void empty(std::string_view tag);
    // The pairs as "name=value" lines inside the element (the QR text).
    void textLines(std::string_view tag, const Attrs& lines);
    void end();  // closes the file

private:
    TXMLWRITE w_;
    int depth_ = 0;
};

// The first extension with the tax authority's data, then the empty place of the signature.
struct QrText {
    Attrs lines;       // name=value lines (sales documents)
    std::string text;  // plain text (support document) when there are no lines
};
void writeExtensions(Writer& w, bool invoiceControl, const std::string& securityCode, const QrText& qr);

// The address block of a party (children of cac:Address and cac:RegistrationAddress).
struct Address {
    std::string id, city;
    std::optional<std::string> postalZone;
    std::string state, subentityCode, line, countryCode, countryName, languageId;
};
void writeAddress(Writer& w, const Address& a);

// The domestic country of every address: FIDENTIFICATIONCODEFACTURADOR, "Colombia" in Spanish.
void setDomesticCountry(Address& a);

// The attributes of a party's cbc:CompanyID.
Attrs companyIdAttrs(const std::string& checkDigit, const std::string& scheme);
// cac:TaxScheme with its cbc:ID and cbc:Name.
void writeTaxScheme(Writer& w, const char* id, const char* name);

// cac:PaymentMeans: cbc:ID by the amount on credit, the code by cash and CCODMPFE1.
void writePaymentMeans(Writer& w, const std::string& dueDate, const std::string& paymentId);
// The global discount (cac:AllowanceCharge, "COP" amounts); the caller checks the percent.
void writeGlobalDiscount(Writer& w, double percent, double amount, double base);

// A tax total (or withholding total) in the form of the tax authority.
struct Subtotal {
    std::string taxable, tax;
    std::optional<std::string> percent;            // percent form
    std::optional<std::string> unitBase, perUnit;  // unit-tax form
};
struct TaxTotal {
    std::string currency, taxAmount;
    std::vector<Subtotal> subtotals;
    std::string schemeId, schemeName;
};
void writeTaxTotal(Writer& w, const TaxTotal& t, std::string_view element = "cac:TaxTotal");

// The document's VAT total: one subtotal for each rate group (general, reduced, third) whose
// VAT is not zero, from the variables named by baseVars and vatVars.
void writeVatTotal(Writer& w, const std::string& currency, double vatSum, const char* const (&baseVars)[3],
                   const char* const (&vatVars)[3]);

// The four withholding totals of the header (CTOTISLR, CTOTISLR2, CTOTRET, CTOTICA) that are not
// zero. netBase is NSUBTOTAL less the global discount amount; vatSum the document's VAT.
void writeWithholdings(Writer& w, const std::string& currency, double netBase, double vatSum);

struct MonetaryTotal {
    std::string currency;
    double lineExtension = 0, taxExclusive = 0, taxInclusive = 0, allowance = 0, payable = 0;
    bool chargeAndPrepaid = false;  // export invoices also write 0.00 charges and prepaid
};
void writeMonetaryTotal(Writer& w, std::string_view element, const MonetaryTotal& m);

// The rates of the day: the general, reduced and third VAT percents.
inline constexpr const char* kRateSettings[3] = {"ZIVAG", "ZIVAR", "ZIVAA"};
// The rate group (0 general, 1 reduced, 2 third) whose percent text equals that of the line's
// percent, the first one winning; -1 when none does.
int rateGroup(double percent);
// A line's tax as the totals count it: cut to two decimals with ZTRUNCARIVA, else rounded
// half to even.
double totalsTax(double amount);
// The article's VAT class (1 exempt, 5 excluded, 6 and 7 special classes); a lookup that
// fails raises.
double articleVatClass(const rt::Value& articleCode);

// A document code and the note text: the code's input without its secret.
struct DocumentCode {
    std::string code, noteText;
};

// SHA-384 of FSOFTWAREID + FPIN + the trimmed document number.
std::string securityCode(std::string_view number);

// The partner name as the signer takes it: double quotes become apostrophes, "&" "&amp;",
// then trimmed.
std::string signerPartnerName(std::string_view name);

// The signer's values that differ by document; the rest come from the credentials.
struct SignerCall {
    std::string number, prefix;
    std::string partnerNameVar;  // CNOMCLI or CNOMPRO: changed to the signer's form
    std::string partnerCheckDigit, partnerTaxId, code;
    std::string fixed19, fixed20, fixed21, kind;
    bool logProgramPath = false;  // the support document logs the program path first
};
// " \"v1\" \"v2\" ...", double quotes inside a value replaced by apostrophes; masked leaves the
// technical key, the PIN and the certificate password (values 3, 4 and 9) empty.
std::string argumentLine(const std::vector<std::string>& values, bool masked);
// Logs the argument line without its secrets and starts the signer without waiting. A signer
// that cannot be started is not detected.
void handOff(const SignerCall& call);

}  // namespace documents::ubl
