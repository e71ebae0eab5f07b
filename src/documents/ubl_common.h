#pragma once

// What the four UBL builders share: the number texts, a writer that indents by nesting depth,
// the blocks that look alike in every document (the extensions, address blocks, payment means,
// discounts, tax and withholding totals, monetary total, item identification) and the codes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/ubl_totals.h"
#include "documents/xmlwriter.h"
#include "runtime/date.h"
#include "runtime/result.h"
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
std::string percentText(double v);   // "99.99": tax and withholding percents
std::string perMilleText(double v);  // "99.999": the ICA withholding percent
std::string factorText(double v);    // "99999999.99": discount percents and amounts
std::string rateText(double v);      // "999999.99": the exchange rate
std::string countText(double v);     // "9999": line numbers and the line count

// A text variable as a document writes it (xmlChars), without its blanks at both ends.
std::string trimmed(std::string_view name);
// A value the authority recomputes the code from (a number, a tax id, the environment, the
// time) as a document writes it, so that the code is computed over the text written: also
// without tab, CR and LF, which a reader of the XML would not read back as they stand (a CR
// reads back as LF).
std::string codeInput(std::string_view name);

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

// The currency every amount of a document is written in. Amounts held in the local currency
// are converted for an export (by CFACTORMON, to cents) and stay as held otherwise.
struct DocumentCurrency {
    std::string code;  // the document's currency code, the currencyID of every amount
    bool foreign = false;
    double factor = 1;
    double convert(double localAmount) const;
};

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
    // Closes the file; fails when any of it could not be written.
    rt::Status end();

private:
    TXMLWRITE w_;
    int depth_ = 0;
};

// Writes a document file whole or not at all (os::writeReplacing): write() is given a temporary
// name in the same folder and writes the document there; the file gets its own name only once
// complete. A failure removes the temporary file and raises RuntimeError with its reason, as
// the builders' guarded steps expect.
void writeWhole(const std::string& file, const std::function<rt::Status(const std::string& partial)>& write);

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
void writeTaxScheme(Writer& w, std::string_view id, std::string_view name);

// A party of a document, as cac:AccountingSupplierParty or cac:AccountingCustomerParty hold
// it: what every document writes, and the blocks that only some write (left out when empty).
struct Party {
    struct LegalEntity {
        std::optional<std::string> registrationId;  // cbc:ID of cac:CorporateRegistrationScheme
        std::string registrationName;
    };
    struct Contact {
        std::string name, telephone, mail;
        std::optional<std::string> note;
    };
    std::string element;  // "cac:AccountingSupplierParty" or "cac:AccountingCustomerParty"
    std::string additionalAccountId;
    std::optional<std::string> industryCode;  // cbc:IndustryClassificationCode
    std::optional<Attrs> identification;      // cac:PartyIdentification: the tax id with these
    bool named = false;                       // cac:PartyName with the name
    std::string name;                         // the registration name
    std::optional<Address> location;          // cac:PhysicalLocation
    bool registeredAtLocation = false;        // the location also as cac:RegistrationAddress
    std::string taxId;
    Attrs taxIdAttrs;  // of cbc:CompanyID
    std::string taxLevel, taxLevelList;
    TaxScheme taxScheme = kVat;
    std::optional<LegalEntity> legalEntity;  // cac:PartyLegalEntity
    std::optional<Contact> contact;          // cac:Contact
};
void writeParty(Writer& w, const Party& p);
// The issuing company as a party (FEMPRESA, its tax id, FTIPRESP, VAT), without its location.
Party issuerParty(std::string element, const std::string& taxId);
// The partner (customer or supplier) as a party: its account kind (CPNAJUEX) and its address
// (CZONPOS, CCIUDAD, CESTADO and the line variable), without its country.
Party partnerParty(std::string element, const std::string& taxId, std::string_view lineVariable);
// cac:PartyIdentification with the tax id.
void writePartyIdentification(Writer& w, const std::string& taxId, const Attrs& attrs);

// The due date of the payment: the credit date, or the issue date when there is none (a
// missing or empty date) or when it lies before the issue date.
std::string paymentDueDate(const rt::Value& creditDate, rt::Date issueDate);
// cac:PaymentMeans: cbc:ID by the amount on credit, the code by cash and CCODMPFE1.
void writePaymentMeans(Writer& w, const std::string& dueDate, const std::string& paymentId);

// The document's discount (cac:AllowanceCharge, reason "01"): its percent, amount and base.
struct Discount {
    double percent = 0, amount = 0, base = 0;
};
void writeGlobalDiscount(Writer& w, const std::string& currency, const Discount& d);
// A line's discount: its percent of the line's gross amount.
void writeLineDiscount(Writer& w, const std::string& currency, int lineNumber, std::string_view reason, double percent,
                       double amount, double base);

// A tax total (or withholding total) in the form of the tax authority.
void writeTaxTotal(Writer& w, const std::string& currency, const TaxTotal& t,
                   std::string_view element = "cac:TaxTotal");

// The four withholding totals of the header (CTOTISLR, CTOTISLR2, CTOTRET, CTOTICA) that are not
// zero. netBase is the line-extension total less the discount, vatSum the document's VAT.
void writeWithholdings(Writer& w, const DocumentCurrency& currency, double netBase, double vatSum);

// The monetary total; an export invoice also writes 0.00 charges and prepaid amounts.
void writeMonetaryTotal(Writer& w, std::string_view element, const std::string& currency, const DocumentTotals& t,
                        bool chargeAndPrepaid = false);

// cac:StandardItemIdentification: the ERP's own article code, under the scheme "999".
void writeItemIdentification(Writer& w, const rt::Value& articleCode);

// A line's unit price as written: with the fewest decimals, two to six, at which the quantity
// times the price rounds to the line's gross amount (six when none does), so that the line's
// amount agrees with its price also where the price is a fraction of a cent.
std::string priceText(double price, double quantity, double gross);
// A line's cac:Price: the unit price in the document's currency for one base quantity.
void writeLinePrice(Writer& w, const std::string& currency, double price, double quantity, double gross);

// A line's VAT or INC amount: cut to two decimals with ZTRUNCARIVA, else rounded half to even.
double lineTax(double amount);
// The article's VAT class (1 exempt, 5 excluded, 6 and 7 special classes); a lookup that
// fails raises.
double articleVatClass(const rt::Value& articleCode);
// The article's description, trimmed; a lookup that fails (or a NULL description) raises.
std::string articleDescription(const rt::Value& articleCode);

// SHA-384 of FSOFTWAREID + FPIN + the trimmed document number.
std::string securityCode(std::string_view number);

}  // namespace documents::ubl
