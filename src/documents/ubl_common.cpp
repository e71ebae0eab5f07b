#include "documents/ubl_common.h"

#include "documents/codes.h"
#include "documents/lookups.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents::ubl {

namespace {

std::string numberText(double v, std::string_view picture) { return rt::trim(rt::transform(v, picture)); }

Attrs currency(const std::string& code) { return {{"currencyID", code}}; }

}  // namespace

std::string amountText(double v) { return numberText(v, "999999999999.99"); }
std::string percentText(double v) { return numberText(v, "99.99"); }
std::string perMilleText(double v) { return numberText(v, "99.999"); }
std::string factorText(double v) { return numberText(v, "99999999.99"); }
std::string rateText(double v) { return numberText(v, "999999.99"); }
std::string countText(double v) { return numberText(v, "9999"); }

rt::Value value(std::string_view name) { return rt::vars().read(name); }
std::string text(std::string_view name) { return rt::vars().text(name); }
std::string trimmed(std::string_view name) { return rt::trim(text(name)); }
double number(std::string_view name) { return rt::vars().number(name); }
rt::Date date(std::string_view name) { return rt::vars().date(name); }

std::string heldText(const rt::Value& v) { return v.isEmpty() ? std::string() : v.asText(); }

void set(std::string_view name, rt::Value v) { rt::vars().assign(name, std::move(v)); }

std::string withoutSeries(std::string_view number, std::string_view series) {
    return rt::trim(rt::replaceAll(number, series, ""));
}

std::string sendFolderFile(std::string_view fileNumber, std::string_view suffix) {
    if (fileNumber.find_first_of("/\\") != std::string_view::npos)
        throw rt::RuntimeError("document number not usable as a file name");
    return text("FSENTFOLDER") + std::string(fileNumber) + std::string(suffix);
}

std::string schemeCode(const rt::Value& idType) {
    static const char* const kCodes[] = {"13", "31", "41", "11", "12", "22", "21", "42", "47", "50", "91"};
    if (!idType.isNumber()) return {};
    const double t = idType.asNumber();
    for (int i = 1; i <= 11; ++i)
        if (t == i) return kCodes[i - 1];
    return {};
}

std::string agencyName() {
    return text("FIDENTIFICATIONCODEFACTURADOR") + rt::W1252(", DIAN (Dirección de Impuestos y Aduanas Nacionales)");
}

std::string municipalityCode(const rt::Value& zonPos) {
    return zonPos.isBlank() ? std::string("11001") : zonPos.asText();
}

Writer::Writer(const std::string& file) { w_.New(file, "1.0", "utf-8", true); }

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

void Writer::textLines(std::string_view tag, const Attrs& lines) {
    w_.Open(tag, lines, "", true, false, 2 * depth_, true);
}

void Writer::end() { w_.End(); }

void writeExtensions(Writer& w, bool invoiceControl, const std::string& securityCode, const QrText& qr) {
    const std::string agency = agencyName();
    const std::string dianCo = rt::W1252("CO, DIAN (Dirección de Impuestos y Aduanas Nacionales)");
    w.open("ext:UBLExtensions");
    w.open("ext:UBLExtension");
    w.open("ext:ExtensionContent");
    w.open("sts:DianExtensions");
    if (invoiceControl) {
        w.open("sts:InvoiceControl");
        w.leaf("sts:InvoiceAuthorization", text("FINVOICEAUTHORIZATION"));
        w.open("sts:AuthorizationPeriod");
        w.leaf("cbc:StartDate", text("FSTARTDATE"));
        w.leaf("cbc:EndDate", text("FENDDATE"));
        w.close();
        w.open("sts:AuthorizedInvoices");
        w.leaf("sts:Prefix", text("FPREFIX"));
        w.leaf("sts:From", text("FFROM"));
        w.leaf("sts:To", text("FTO"));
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
    w.leaf("sts:ProviderID", text("FNIT"),
           {{"schemeID", text("FNITDV")},
            {"schemeName", text("FTDCLIFE")},
            {"schemeAgencyID", "195"},
            {"schemeAgencyName", agency}});
    w.leaf("sts:SoftwareID", text("FSOFTWAREID"), {{"schemeAgencyID", "195"}, {"schemeAgencyName", agency}});
    w.close();
    w.leaf("sts:SoftwareSecurityCode", securityCode, {{"schemeAgencyID", "195"}, {"schemeAgencyName", dianCo}});
    w.open("sts:AuthorizationProvider");
    w.leaf("sts:AuthorizationProviderID", "800197268",
           {{"schemeID", "4"}, {"schemeName", "31"}, {"schemeAgencyID", "195"}, {"schemeAgencyName", dianCo}});
    w.close();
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
    a.countryCode = text("FIDENTIFICATIONCODEFACTURADOR");
    a.countryName = "Colombia";
    a.languageId = "es";
}

Attrs companyIdAttrs(const std::string& checkDigit, const std::string& scheme) {
    return {{"schemeID", checkDigit},
            {"schemeName", scheme},
            {"schemeAgencyID", "195"},
            {"schemeAgencyName", agencyName()}};
}

void writeTaxScheme(Writer& w, const char* id, const char* name) {
    w.open("cac:TaxScheme");
    w.leaf("cbc:ID", id);
    w.leaf("cbc:Name", name);
    w.close();
}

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

void writePaymentMeans(Writer& w, const std::string& dueDate, const std::string& paymentId) {
    const rt::Value means = value("CCODMPFE1");
    std::string code = "10";
    if (number("CMTOEFE") == 0 && !means.isBlank()) code = heldText(means);
    w.open("cac:PaymentMeans");
    w.leaf("cbc:ID", number("CMTOCRE") == 0 ? "1" : "2");
    w.leaf("cbc:PaymentMeansCode", code);
    w.leaf("cbc:PaymentDueDate", dueDate);
    w.leaf("cbc:PaymentID", paymentId);
    w.close();
}

void writeGlobalDiscount(Writer& w, double percent, double amount, double base) {
    w.open("cac:AllowanceCharge");
    w.leaf("cbc:ID", number("CMTOCRE") == 0 ? "1" : "2");
    w.leaf("cbc:ChargeIndicator", "false");
    w.leaf("cbc:AllowanceChargeReasonCode", "01");
    w.leaf("cbc:MultiplierFactorNumeric", factorText(percent));
    w.leaf("cbc:Amount", factorText(amount), currency("COP"));
    w.leaf("cbc:BaseAmount", amountText(base), currency("COP"));
    w.close();
}

void writeTaxTotal(Writer& w, const TaxTotal& t, std::string_view element) {
    w.open(element);
    w.leaf("cbc:TaxAmount", t.taxAmount, currency(t.currency));
    for (const Subtotal& s : t.subtotals) {
        w.open("cac:TaxSubtotal");
        w.leaf("cbc:TaxableAmount", s.taxable, currency(t.currency));
        w.leaf("cbc:TaxAmount", s.tax, currency(t.currency));
        if (s.unitBase) w.leaf("cbc:BaseUnitMeasure", *s.unitBase, {{"unitCode", "94"}});
        if (s.perUnit) w.leaf("cbc:PerUnitAmount", *s.perUnit, currency(t.currency));
        w.open("cac:TaxCategory");
        if (s.percent) w.leaf("cbc:Percent", *s.percent);
        writeTaxScheme(w, t.schemeId.c_str(), t.schemeName.c_str());
        w.close();
        w.close();
    }
    w.close();
}

void writeVatTotal(Writer& w, const std::string& currency, double vatSum, const char* const (&baseVars)[3],
                   const char* const (&vatVars)[3]) {
    TaxTotal vat{currency, amountText(vatSum), {}, "01", "IVA"};
    for (int g = 0; g < 3; ++g) {
        if (number(vatVars[g]) == 0) continue;
        vat.subtotals.push_back({amountText(number(baseVars[g])),
                                 amountText(number(vatVars[g])),
                                 percentText(number(kRateSettings[g])),
                                 {},
                                 {}});
    }
    writeTaxTotal(w, vat);
}

void writeWithholdings(Writer& w, const std::string& currency, double netBase, double vatSum) {
    struct Withholding {
        const char* amount;
        double taxable;
        std::string percent;
        const char* schemeId;
        const char* schemeName;
    };
    auto baseOr = [&](const char* name) { return number(name) != 0 ? number(name) : netBase; };
    const Withholding all[] = {
        {"CTOTISLR", baseOr("CBASEISLR"), percentText(number("CPORISLR")), "06", "ReteRenta"},
        {"CTOTISLR2", baseOr("CBASEISLR2"), percentText(number("CPORISLR2")), "06", "ReteRenta"},
        {"CTOTRET", vatSum, percentText(number("CPORRET")), "05", "ReteIVA"},
        {"CTOTICA", netBase, perMilleText(number("CPORICA") / 10), "07", "ReteICA"},
    };
    for (const Withholding& h : all) {
        const double amount = number(h.amount);
        if (amount == 0) continue;
        writeTaxTotal(w,
                      {currency,
                       amountText(amount),
                       {{amountText(h.taxable), amountText(amount), h.percent, {}, {}}},
                       h.schemeId,
                       h.schemeName},
                      "cac:WithholdingTaxTotal");
    }
}

void writeMonetaryTotal(Writer& w, std::string_view element, const MonetaryTotal& m) {
    const Attrs cur = currency(m.currency);
    w.open(element);
    w.leaf("cbc:LineExtensionAmount", amountText(m.lineExtension), cur);
    w.leaf("cbc:TaxExclusiveAmount", amountText(m.taxExclusive), cur);
    w.leaf("cbc:TaxInclusiveAmount", amountText(m.taxInclusive), cur);
    w.leaf("cbc:AllowanceTotalAmount", amountText(m.allowance), cur);
    if (m.chargeAndPrepaid) {
        w.leaf("cbc:ChargeTotalAmount", amountText(0), cur);
        w.leaf("cbc:PrepaidAmount", amountText(0), cur);
    }
    w.leaf("cbc:PayableAmount", amountText(m.payable), cur);
    w.close();
}

int rateGroup(double percent) {
    const std::string p = percentText(percent);
    for (int g = 0; g < 3; ++g)
        if (p == percentText(number(kRateSettings[g]))) return g;
    return -1;
}

double totalsTax(double amount) {
    return rt::vars().logical("ZTRUNCARIVA") ? frame::DOSDEC(amount, 2) : frame::ROUNDHALFEVEN(amount);
}

double articleVatClass(const rt::Value& articleCode) { return FUNSELART(articleCode, "IVA").asNumber(); }

std::string securityCode(std::string_view number) {
    return sha384Hex(text("FSOFTWAREID") + text("FPIN") + rt::trim(number));
}

std::string signerPartnerName(std::string_view name) {
    return rt::trim(rt::replaceAll(rt::replaceAll(name, "\"", "'"), "&", "&amp;"));
}

namespace {

// The 22 values in order; the partner name variable takes the signer's form.
std::vector<std::string> signerValues(const SignerCall& c) {
    const std::string folder = text("FSENTFOLDER");
    const std::string sentFolder = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    const std::string partner = signerPartnerName(text(c.partnerNameVar));
    set(c.partnerNameVar, rt::Value(partner));
    return {text("FNIT"),
            text("FNITDV"),
            text("FCLAVETECNICA"),
            text("FPIN"),
            text("FSOFTWAREID"),
            text("FTESTSETID"),
            sentFolder,
            text("FNOMBRECERT"),
            text("FCLAVECERT"),
            text("FSERIALCERT"),
            sentFolder,
            c.number,
            c.prefix,
            partner,
            c.partnerCheckDigit,
            c.partnerTaxId,
            c.code,
            rt::replaceAll(text("FEMPRESA"), "&", "&amp;"),
            c.fixed19,
            c.fixed20,
            c.fixed21,
            c.kind};
}

// A value cannot break the quoting of the argument line: its double quotes become apostrophes.
std::string unquoted(std::string_view value) { return rt::replaceAll(value, "\"", "'"); }

}  // namespace

std::string argumentLine(const std::vector<std::string>& values, bool masked) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool secret = i == 2 || i == 3 || i == 8;
        line += " \"";
        if (!(masked && secret)) line += unquoted(values[i]);
        line += '"';
    }
    return line;
}

void handOff(const SignerCall& call) {
    std::vector<std::string> values = signerValues(call);
    const std::string program = os::joinPath(os::programFolder(), os::localPath("FacturaElectronica\\Velmoriq.exe"));
    if (call.logProgramPath) frame::appendLog(frame::kCycleLog, program);
    frame::appendLog(frame::kCycleLog, argumentLine(values, true));
    // Each value reaches the signer as the quoted line would give it.
    for (std::string& v : values) v = unquoted(v);
    os::startDetached(program, values);
}

}  // namespace documents::ubl
