/*
 * Turns the loaded document variables into the XML blocks that the UBL documents share:
 * extensions, parties, payment, discounts, taxes, withholdings, totals and line prices. The write
 * functions send their elements straight to a Writer, so the order of calls is the order in the
 * file, and each one closes what it opens. The Party and Address helpers fill in what comes from
 * the variables and leave the other fields to the caller, who then passes the result to
 * writeParty. Amounts reach the Writer as text made by the picture functions at the top.
 */
#include "documents/ubl_common.h"

#include "documents/codes.h"
#include "documents/lookups.h"
#include "frame/numbers.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents::ubl {

using rt::vars;

namespace {

// The picture fixes the number of decimals and the room for whole digits; the trim removes any
// padding around the figure, so 1234.5 in the amount picture becomes "1234.50".
std::string numberText(double v, std::string_view picture) { return rt::trim(rt::transform(v, picture)); }

Attrs currencyAttr(const std::string& code) { return {{"currencyID", code}}; }

// The withholdings' schemes; the ICA rate is written per mille.
constexpr TaxScheme kReteRenta{"06", "ReteRenta"};
constexpr TaxScheme kReteIva{"05", "ReteIVA"};
constexpr TaxScheme kReteIca{"07", "ReteICA"};

}  // namespace

// The pictures differ in width as well as in decimals. Discount percentages go through factorText,
// with eight whole digits, because a discount of 100 needs three and percentText has room for two.
std::string amountText(double v) { return numberText(v, "999999999999.99"); }
std::string percentText(double v) { return numberText(v, "99.99"); }
std::string perMilleText(double v) { return numberText(v, "99.999"); }
std::string factorText(double v) { return numberText(v, "99999999.99"); }
std::string rateText(double v) { return numberText(v, "999999.99"); }
std::string countText(double v) { return numberText(v, "9999"); }

std::string trimmed(std::string_view name) { return rt::trim(xmlChars(vars().text(name))); }
// Unlike trimmed, this keeps blanks, the outer ones too, and drops just tabs and line breaks: "
// A", a tab and "B " give " AB ".
std::string codeInput(std::string_view name) {
    std::string text = xmlChars(vars().text(name));
    std::erase_if(text, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return text;
}

// The series is taken out wherever it occurs, and the blanks left at the ends go with it: "SETP
// 990" with the series "SETP" gives "990".
std::string withoutSeries(std::string_view number, std::string_view series) {
    return rt::trim(rt::replaceAll(number, series, ""));
}

// A number that is not a bare file name is refused, so it cannot lead out of the send folder. The
// parts are joined as they are: FSENTFOLDER has to end with its separator, and the suffix is not
// checked.
std::string sendFolderFile(std::string_view fileNumber, std::string_view suffix) {
    if (!os::isBareName(fileNumber)) throw rt::RuntimeError("document number not usable as a file name");
    return vars().text("FSENTFOLDER") + std::string(fileNumber) + std::string(suffix);
}

// The type is a position from 1 to 11 in the table, so 2 gives "31". It is compared as a double,
// and a fraction such as 2.5, a number out of range or a value that is no number gives the empty
// text.
std::string schemeCode(const rt::Value& idType) {
    static const char* const kCodes[] = {"13", "31", "41", "11", "12", "22", "21", "42", "47", "50", "91"};
    if (!idType.isNumber()) return {};
    const double t = idType.asNumber();
    for (int i = 1; i <= 11; ++i)
        if (t == i) return kCodes[i - 1];
    return {};
}

std::string agencyName() {
    return vars().text("FIDENTIFICATIONCODEFACTURADOR") +
           rt::W1252(", DIAN (Dirección de Impuestos y Aduanas Nacionales)");
}

std::string municipalityCode(const rt::Value& zonPos) {
    return zonPos.isBlank() ? std::string("11001") : zonPos.asText();
}

// The factor is foreign units per local unit: with 0.00025, a local 100000 becomes 25. A local
// amount is returned as it came, without rounding.
double DocumentCurrency::convert(double localAmount) const {
    return foreign ? frame::ROUNDHALFEVEN(localAmount * factor) : localAmount;
}

Writer::Writer(const std::string& file) { w_.New(file, "1.0", "utf-8", true); }

// The depth grows after the tag is written and shrinks before it is closed, so both tags of an
// element get the same figure and its children get two more. close takes no tag name, which is why
// opens and closes have to balance in every caller.
void Writer::open(std::string_view tag, const Attrs& attrs) {
    w_.Open(tag, attrs, "", false, false, 2 * depth_);
    ++depth_;
}

void Writer::close() {
    --depth_;
    w_.Close(2 * depth_);
}

void Writer::leaf(std::string_view tag, std::string_view text, const Attrs& attrs) {
    w_.Open(tag, attrs, text, true, false, 2 * depth_);
}

void Writer::empty(std::string_view tag) { w_.Open(tag, {}, "", false, true, 2 * depth_); }

// The lines travel in the attribute parameter of Open; the extra true at the end is what sets this
// call apart from one with real attributes.
void Writer::textLines(std::string_view tag, const Attrs& lines) {
    w_.Open(tag, lines, "", true, false, 2 * depth_, true);
}

rt::Status Writer::end() { return w_.End(); }

// The callback writes to the path it is given, not to the final name, and reports a Status. A
// failure is raised with its reason, so a builder stops there and does not go on to start the
// signer.
void writeWhole(const std::string& file, const std::function<rt::Status(const std::string& partial)>& write) {
    if (const rt::Status written = os::writeReplacing(os::localPath(file), write); !written.ok())
        throw rt::RuntimeError(written.reason());
}

// invoiceControl adds the block with the numbering authorization, its period and its range;
// without it the extensions begin at the invoice source. The schema lays these elements down as a
// sequence, so they cannot be reordered freely.
void writeExtensions(Writer& w, bool invoiceControl, const std::string& securityCode, const QrText& qr) {
    const std::string agency = agencyName();
    // The country is fixed here, while agencyName takes it from FIDENTIFICATIONCODEFACTURADOR; the
    // two texts agree when that variable holds "CO".
    const std::string dianCo = rt::W1252("CO, DIAN (Dirección de Impuestos y Aduanas Nacionales)");
    w.open("ext:UBLExtensions");
    w.open("ext:UBLExtension");
    w.open("ext:ExtensionContent");
    w.open("sts:DianExtensions");
    if (invoiceControl) {
        w.open("sts:InvoiceControl");
        w.leaf("sts:InvoiceAuthorization", vars().text("FINVOICEAUTHORIZATION"));
        w.open("sts:AuthorizationPeriod");
        w.leaf("cbc:StartDate", vars().text("FSTARTDATE"));
        w.leaf("cbc:EndDate", vars().text("FENDDATE"));
        w.close();
        w.open("sts:AuthorizedInvoices");
        w.leaf("sts:Prefix", vars().text("FPREFIX"));
        w.leaf("sts:From", vars().text("FFROM"));
        w.leaf("sts:To", vars().text("FTO"));
        w.close();
        w.close();
    }
    w.open("sts:InvoiceSource");
    w.leaf("cbc:IdentificationCode", "CO",
           {{"listAgencyID", "6"},
            {"listAgencyName", "United Nations Economic Commission for Europe"},
            {"listSchemeURI", "urn:oasis:names:specification:ubl:codelist:gc:CountryIdentificationCode-2.1"}});
    w.close();
    w.open("sts:SoftwareProvider");
    w.leaf("sts:ProviderID", vars().text("FNIT"),
           {{"schemeID", vars().text("FNITDV")},
            {"schemeName", vars().text("FTDCLIFE")},
            {"schemeAgencyID", "195"},
            {"schemeAgencyName", agency}});
    w.leaf("sts:SoftwareID", vars().text("FSOFTWAREID"), {{"schemeAgencyID", "195"}, {"schemeAgencyName", agency}});
    w.close();
    w.leaf("sts:SoftwareSecurityCode", securityCode, {{"schemeAgencyID", "195"}, {"schemeAgencyName", dianCo}});
    w.open("sts:AuthorizationProvider");
    w.leaf("sts:AuthorizationProviderID", "800197268",
           {{"schemeID", "4"}, {"schemeName", "31"}, {"schemeAgencyID", "195"}, {"schemeAgencyName", dianCo}});
    w.close();
    // Lines take precedence: the single text is written just when there are none.
    if (qr.lines.empty())
        w.leaf("sts:QRCode", qr.text);
    else
        w.textLines("sts:QRCode", qr.lines);
    w.close();  // sts:DianExtensions
    w.close();  // ext:ExtensionContent
    w.close();  // ext:UBLExtension
    w.open("ext:UBLExtension");
    w.empty("ext:ExtensionContent");  // the signer puts the signature here
    w.close();
    w.close();
}

void setDomesticCountry(Address& a) {
    a.countryCode = vars().text("FIDENTIFICATIONCODEFACTURADOR");
    a.countryName = "Colombia";
    a.languageId = "es";
}

// The check digit goes into schemeID and the kind of identification into schemeName. Both
// parameters are strings, so swapped arguments would compile and go unnoticed.
Attrs companyIdAttrs(const std::string& checkDigit, const std::string& scheme) {
    return {{"schemeID", checkDigit},
            {"schemeName", scheme},
            {"schemeAgencyID", "195"},
            {"schemeAgencyName", agencyName()}};
}

void writeTaxScheme(Writer& w, std::string_view id, std::string_view name) {
    w.open("cac:TaxScheme");
    w.leaf("cbc:ID", id);
    w.leaf("cbc:Name", name);
    w.close();
}

// Writes the contents alone; the caller opens and closes the element around them, because the same
// fields serve cac:Address and cac:RegistrationAddress. A missing postal zone leaves its element
// out altogether instead of writing an empty one.
void writeAddress(Writer& w, const Address& a) {
    w.leaf("cbc:ID", a.id);
    w.leaf("cbc:CityName", a.city);
    if (a.postalZone) w.leaf("cbc:PostalZone", *a.postalZone);
    w.leaf("cbc:CountrySubentity", a.state);
    w.leaf("cbc:CountrySubentityCode", a.subentityCode);
    w.open("cac:AddressLine");
    w.leaf("cbc:Line", a.line);
    w.close();
    w.open("cac:Country");
    w.leaf("cbc:IdentificationCode", a.countryCode);
    w.leaf("cbc:Name", a.countryName, {{"languageID", a.languageId}});
    w.close();
}

void writePartyIdentification(Writer& w, const std::string& taxId, const Attrs& attrs) {
    w.open("cac:PartyIdentification");
    w.leaf("cbc:ID", taxId, attrs);
    w.close();
}

// The optional members decide which blocks appear, and the tax scheme block is written for every
// party. One name and one tax id serve all blocks, so the copies in the file cannot differ from
// each other.
void writeParty(Writer& w, const Party& p) {
    w.open(p.element);
    w.leaf("cbc:AdditionalAccountID", p.additionalAccountId);
    w.open("cac:Party");
    if (p.industryCode) w.leaf("cbc:IndustryClassificationCode", *p.industryCode);
    if (p.identification) writePartyIdentification(w, p.taxId, *p.identification);
    if (p.named) {
        w.open("cac:PartyName");
        w.leaf("cbc:Name", p.name);
        w.close();
    }
    if (p.location) {
        w.open("cac:PhysicalLocation");
        w.open("cac:Address");
        writeAddress(w, *p.location);
        w.close();
        w.close();
    }
    w.open("cac:PartyTaxScheme");
    w.leaf("cbc:RegistrationName", p.name);
    w.leaf("cbc:CompanyID", p.taxId, p.taxIdAttrs);
    w.leaf("cbc:TaxLevelCode", p.taxLevel, {{"listName", p.taxLevelList}});
    // registeredAtLocation has an effect only together with a location, whose address is then
    // written a second time.
    if (p.location && p.registeredAtLocation) {
        w.open("cac:RegistrationAddress");
        writeAddress(w, *p.location);
        w.close();
    }
    writeTaxScheme(w, p.taxScheme.id, p.taxScheme.name);
    w.close();
    if (p.legalEntity) {
        w.open("cac:PartyLegalEntity");
        w.leaf("cbc:RegistrationName", p.name);
        w.leaf("cbc:CompanyID", p.taxId, p.taxIdAttrs);
        w.open("cac:CorporateRegistrationScheme");
        if (p.legalEntity->registrationId) w.leaf("cbc:ID", *p.legalEntity->registrationId);
        w.leaf("cbc:Name", p.legalEntity->registrationName);
        w.close();
        w.close();
    }
    if (p.contact) {
        w.open("cac:Contact");
        w.leaf("cbc:Name", p.contact->name);
        w.leaf("cbc:Telephone", p.contact->telephone);
        w.leaf("cbc:ElectronicMail", p.contact->mail);
        if (p.contact->note) w.leaf("cbc:Note", *p.contact->note);
        w.close();
    }
    w.close();
    w.close();
}

// Sets the identity and tax fields from the issuer's variables. Location, contact and legal entity
// are not touched here, and writeParty leaves out those that stay unset.
Party issuerParty(std::string element, const std::string& taxId) {
    Party p;
    p.element = std::move(element);
    p.additionalAccountId = vars().text("FADDITIONALACCOUNTID");
    p.name = vars().text("FEMPRESA");
    p.taxId = taxId;
    p.taxIdAttrs = companyIdAttrs(vars().text("FNITDV"), vars().text("FTDCLIFE"));
    p.taxLevel = vars().text("FTIPRESP");
    p.taxLevelList = vars().text("FLISTNAME");
    return p;
}

// Creates the location but leaves its country and postal zone unset, as well as the party's name,
// tax id attributes and tax level. lineVariable names the variable that holds the address line.
Party partnerParty(std::string element, const std::string& taxId, std::string_view lineVariable) {
    Party p;
    p.element = std::move(element);
    // One character put in, not a literal assigned: GCC 12 reports a false -Wrestrict for that.
    p.additionalAccountId.assign(1, vars().number("CPNAJUEX") == 1 ? '2' : '1');
    p.taxId = taxId;
    Address& a = p.location.emplace();
    a.id = trimmed("CZONPOS");
    a.city = trimmed("CCIUDAD");
    a.state = trimmed("CESTADO");
    // The first two characters of the municipality code are its department: "11001" gives "11". A
    // shorter text is taken whole.
    a.subentityCode = vars().text("CZONPOS").substr(0, 2);
    a.line = trimmed(lineVariable);
    return p;
}

// The due date is never before the issue date: for an issue on the 10th, a credit date of the 8th
// gives the 10th and one of the 25th stays. No value and an empty date both give the issue date.
std::string paymentDueDate(const rt::Value& creditDate, rt::Date issueDate) {
    const rt::Date credit = creditDate.isEmpty() ? rt::Date() : creditDate.asDate();
    return frame::NTOCSQL(credit.isEmpty() || credit < issueDate ? issueDate : credit);
}

void writePaymentMeans(Writer& w, const std::string& dueDate, const std::string& paymentId) {
    const rt::Value means = vars().read("CCODMPFE1");
    std::string code = "10";
    // The document's own code counts only when CMTOEFE is 0 and the code is not blank. With
    // CMTOEFE at 50 the element says "10", whatever CCODMPFE1 holds.
    if (vars().number("CMTOEFE") == 0 && !means.isBlank()) code = rt::textOrEmpty(means);
    w.open("cac:PaymentMeans");
    w.leaf("cbc:ID", vars().number("CMTOCRE") == 0 ? "1" : "2");
    w.leaf("cbc:PaymentMeansCode", code);
    w.leaf("cbc:PaymentDueDate", dueDate);
    w.leaf("cbc:PaymentID", paymentId);
    w.close();
}

// Writes the element even for a discount of 0, so the caller decides whether there is one.
void writeGlobalDiscount(Writer& w, const std::string& currency, const Discount& d) {
    w.open("cac:AllowanceCharge");
    w.leaf("cbc:ID", "1");  // allowances and charges are numbered in order, and this is the document's only one
    w.leaf("cbc:ChargeIndicator", "false");
    w.leaf("cbc:AllowanceChargeReasonCode", "01");
    w.leaf("cbc:MultiplierFactorNumeric", factorText(d.percent));
    w.leaf("cbc:Amount", factorText(d.amount), currencyAttr(currency));
    w.leaf("cbc:BaseAmount", amountText(d.base), currencyAttr(currency));
    w.close();
}

void writeLineDiscount(Writer& w, const std::string& currency, int lineNumber, std::string_view reason, double percent,
                       double amount, double base) {
    w.open("cac:AllowanceCharge");
    w.leaf("cbc:ID", countText(lineNumber));
    w.leaf("cbc:ChargeIndicator", "false");
    w.leaf("cbc:AllowanceChargeReason", reason);
    w.leaf("cbc:MultiplierFactorNumeric", factorText(percent));
    w.leaf("cbc:Amount", amountText(amount), currencyAttr(currency));
    w.leaf("cbc:BaseAmount", amountText(base), currencyAttr(currency));
    w.close();
}

// Amounts are written as passed: the total is not summed from the subtotals here, so the caller
// has to keep them in agreement.
void writeTaxTotal(Writer& w, const std::string& currency, const TaxTotal& t, std::string_view element) {
    const Attrs cur = currencyAttr(currency);
    w.open(element);
    w.leaf("cbc:TaxAmount", amountText(t.amount), cur);
    for (const TaxSubtotal& s : t.subtotals) {
        w.open("cac:TaxSubtotal");
        w.leaf("cbc:TaxableAmount", amountText(s.taxable), cur);
        w.leaf("cbc:TaxAmount", amountText(s.amount), cur);
        // A tax per unit carries the units and the amount for each of them, and its category then
        // has no percentage.
        if (t.perUnit) {
            w.leaf("cbc:BaseUnitMeasure", amountText(s.units), {{"unitCode", "94"}});
            w.leaf("cbc:PerUnitAmount", amountText(s.rate), cur);
        }
        w.open("cac:TaxCategory");
        // ICA rates need the third decimal: a rate of 0.966 percent would not fit the two of
        // percentText.
        if (!t.perUnit) w.leaf("cbc:Percent", t.scheme.id == kReteIca.id ? perMilleText(s.rate) : percentText(s.rate));
        writeTaxScheme(w, t.scheme.id, t.scheme.name);
        w.close();
        w.close();
    }
    w.close();
}

// netBase and vatSum come in the document's currency and are used as they are, while the amounts
// and bases read from the variables are local and are converted here. Mixing the two up would
// convert a figure twice or not at all.
void writeWithholdings(Writer& w, const DocumentCurrency& currency, double netBase, double vatSum) {
    struct Withholding {
        const char* amount;
        double taxable;
        double percent;
        TaxScheme scheme;
    };
    // A base of 0 means that none was stored, and the net base of the document stands in for it.
    auto baseOr = [&](const char* name) {
        return vars().number(name) != 0 ? currency.convert(vars().number(name)) : netBase;
    };
    // The table order is the order in the file. ReteIVA is taken on the VAT, hence vatSum as its
    // base. Dividing the ICA rate by ten turns per mille into percent: 9.66 becomes 0.966.
    const Withholding all[] = {
        {"CTOTISLR", baseOr("CBASEISLR"), vars().number("CPORISLR"), kReteRenta},
        {"CTOTISLR2", baseOr("CBASEISLR2"), vars().number("CPORISLR2"), kReteRenta},
        {"CTOTRET", vatSum, vars().number("CPORRET"), kReteIva},
        {"CTOTICA", netBase, vars().number("CPORICA") / 10, kReteIca},  // the rate is held per mille
    };
    for (const Withholding& h : all) {
        // A withholding without an amount gets no element at all, even when its rate is set.
        if (vars().number(h.amount) == 0) continue;
        const double amount = currency.convert(vars().number(h.amount));
        writeTaxTotal(w, currency.code, {h.scheme, false, amount, {{h.taxable, amount, h.percent, 0}}},
                      "cac:WithholdingTaxTotal");
    }
}

// The element name is a parameter because UBL calls this block RequestedMonetaryTotal in a debit
// note and LegalMonetaryTotal in an invoice. chargeAndPrepaid adds two amounts that are written as
// zero, not taken from the totals.
void writeMonetaryTotal(Writer& w, std::string_view element, const std::string& currency, const DocumentTotals& t,
                        bool chargeAndPrepaid) {
    const Attrs cur = currencyAttr(currency);
    w.open(element);
    w.leaf("cbc:LineExtensionAmount", amountText(t.lineExtension), cur);
    w.leaf("cbc:TaxExclusiveAmount", amountText(t.taxExclusive), cur);
    w.leaf("cbc:TaxInclusiveAmount", amountText(t.taxInclusive), cur);
    w.leaf("cbc:AllowanceTotalAmount", amountText(t.allowance), cur);
    if (chargeAndPrepaid) {
        w.leaf("cbc:ChargeTotalAmount", amountText(0), cur);
        w.leaf("cbc:PrepaidAmount", amountText(0), cur);
    }
    w.leaf("cbc:PayableAmount", amountText(t.payable), cur);
    w.close();
}

void writeItemIdentification(Writer& w, const rt::Value& articleCode) {
    w.open("cac:StandardItemIdentification");
    w.leaf("cbc:ID", rt::trim(articleCode.asText()),
           {{"schemeID", "999"}, {"schemeName", rt::W1252("Estándar de adopción del contribuyente")}});
    w.close();
}

// Uses the fewest decimals, from two to six, at which quantity times price rounds to the gross.
// With rounding to cents, a third of 100 and a quantity of 3, 33.33 gives 99.99 and fails, while
// 33.333 gives 99.999, which rounds to 100.00. The comparison is exact, so gross has to come
// rounded the same way; without a match the price ends at six decimals.
std::string priceText(double price, double quantity, double gross) {
    constexpr int kMostDecimals = 6;
    for (int decimals = 2;; ++decimals) {
        const rt::Decimal p = rt::Decimal(price).rounded(decimals);
        if (decimals == kMostDecimals || frame::ROUNDHALFEVEN(quantity * p.toDouble()) == gross)
            return p.fixed(decimals);
    }
}

void writeLinePrice(Writer& w, const std::string& currency, double price, double quantity, double gross) {
    w.open("cac:Price");
    w.leaf("cbc:PriceAmount", priceText(price, quantity, gross), {{"currencyID", currency}});
    w.leaf("cbc:BaseQuantity", amountText(quantity), {{"unitCode", "NIU"}});
    w.close();
}

// The setting is read at each call, so it has to stay the same through a document or its lines
// would be rounded by different rules.
double lineTax(double amount) {
    return vars().logical("ZTRUNCARIVA") ? frame::DOSDEC(amount, 2) : frame::ROUNDHALFEVEN(amount);
}

// Each call runs a query of its own, so a caller that needs the class more than once should keep
// it. An article without a row gives the column's empty value.
double articleVatClass(const rt::Value& articleCode) { return FUNSELART(articleCode, "IVA").asNumber(); }

std::string articleDescription(const rt::Value& articleCode) {
    return rt::trim(FUNSELART(articleCode, "DesArt").asText());
}

// The number has to be the one the document carries, since the authority computes the code again
// from it.
std::string securityCode(std::string_view number) {
    return softwareSecurityCode(vars().text("FSOFTWAREID"), vars().text("FPIN"), number);
}

}  // namespace documents::ubl
