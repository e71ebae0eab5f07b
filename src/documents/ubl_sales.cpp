#include "documents/ubl_sales.h"

#include <vector>

#include "documents/codes.h"
#include "documents/lookups.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "runtime/date.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents::ubl {

namespace {

using frame::DOSDEC;
using frame::ROUNDHALFEVEN;
using rt::Value;

struct Line {
    Value code;  // CodArt
    double inc, price, rebate, discount, vat, quantity, icui, unitTax, bagTax, incFlag;
};

// The document's lines, in the order the database returns them.
std::vector<Line> readLines() {
    auto rs = frame::ABRETABLAMYSQL(value("OCONEXIONM").asObjectOf<ado::Connection>(),
                                    "Select CodArt, ISCVEN, PREVEN, REBVEN, DTOVEN, IVAVEN, CANVEN, ICUI, RIvaISC, "
                                    "BIvaISC, PIvaISC From DetaFaVe Where NroFaVe = ?",
                                    {value("CNROFAVE")});
    std::vector<Line> lines;
    for (; !rs->eof(); rs->moveNext()) {
        auto n = [&](const char* column) { return rs->value(column).asNumber(); };
        lines.push_back({rs->value("CodArt"), n("ISCVEN"), n("PREVEN"), n("REBVEN"), n("DTOVEN"), n("IVAVEN"),
                         n("CANVEN"), n("ICUI"), n("RIvaISC"), n("BIvaISC"), n("PIvaISC")});
    }
    rs->close();
    return lines;
}

// The price before VAT of a line, after its rebate and its discount.
double netPrice(const Line& l) { return (l.price - DOSDEC(l.rebate / (1 + l.vat / 100), 2)) * (1 - l.discount / 100); }

const char* const kGroupBase[3] = {"CSUBTOTVG", "CSUBTOTVR", "CSUBTOTVA"};
const char* const kGroupVat[3] = {"CIVATOTVG", "CIVATOTVR", "CIVATOTVA"};

double vatSum() { return number("CIVATOTVG") + number("CIVATOTVR") + number("CIVATOTVA"); }

// The header's amounts are recomputed from the lines unless the document has a global
// discount amount; the recomputed values replace the loaded ones.
void computeTotals(bool exportDoc) {
    double fisc = 0, icuiBase = 0;
    if (number("CDTOTOTV") == 0) {
        const double factor = exportDoc ? number("CFACTORMON") : 1;
        double base[3] = {}, vat[3] = {}, incBase = 0, inc = 0, exempt = 0, excluded = 0, class6 = 0;
        for (const Line& l : readLines()) {
            const double klass = articleVatClass(l.code);
            const double b = ROUNDHALFEVEN(ROUNDHALFEVEN(netPrice(l)) * l.quantity * factor);
            const double v = totalsTax(b * l.vat / 100), i = totalsTax(b * l.inc / 100);
            if (l.inc != 0) {
                fisc = l.inc;
                incBase += b;
                inc += i;
            }
            if (l.vat == 0) {
                if (l.icui != 0) icuiBase += b;
                if (klass == 1)
                    exempt += b;
                else if (klass == 5)
                    excluded += b;
                else if (klass == 6)
                    class6 += b;
                else if (klass != 7 && l.inc == 0)
                    exempt += b;
            } else if (const int g = rateGroup(l.vat); g >= 0) {
                base[g] += b;
                vat[g] += v;
            }
        }
        for (int g = 0; g < 3; ++g) {
            set(kGroupBase[g], base[g]);
            set(kGroupVat[g], vat[g]);
        }
        set("CSUBTOTIV", incBase);
        set("CTOTISCVP", inc);
        set("CTOTEXEV", exempt);
        set("CTOTEXCV", excluded);
        set("CTOTIVAV", class6);
    }
    set("FISC", fisc);
    set("FSUBTICUI", icuiBase);
    const double groups = number("CSUBTOTVG") + number("CSUBTOTVR") + number("CSUBTOTVA") + number("CSUBTOTIV");
    const double subtotal = groups + number("CTOTEXEV") + number("CTOTEXCV") + number("CTOTIVAV") + number("CDTOTOTV");
    const double inclusive =
        subtotal + number("CTOTISCVB") + number("CTOTISCVR") + number("CTOTISCVP") + vatSum() + number("CTOTICUI");
    set("NSUBTOTAL", subtotal);
    set("NSUBTOTALE", groups + icuiBase);
    set("NSUBTOTALI", inclusive);
    set("NTOTAL", inclusive - number("CDTOTOTV"));
    set("FFECVTO", frame::NTOCSQL(date("CFECCRE")));
}

// The CUFE (invoice, with the technical key) or CUDE (notes, with the PIN), and the note
// text: the same concatenation without the secret.
DocumentCode computeCode(bool note) {
    set("FNUMFAC", trimmed("CNROFAVE"));
    set("FFECFAC", frame::NTOCSQL(date("CFECFAVE")));
    set("FHORFAC", text("CHORA") + "-05:00");
    set("FVALFAC", amountText(number("NSUBTOTAL")));
    set("FCODIMP1", Value::text("01"));
    set("FVALIMP1", amountText(vatSum()));
    set("FCODIMP2", Value::text("04"));
    set("FVALIMP2", amountText(number("CTOTISCVP")));
    set("FCODIMP3", Value::text("03"));
    set("FVALIMP3", amountText(0));
    set("FVALTOT", amountText(number("NTOTAL")));
    set("FNITOFE", text("FNIT"));
    set("FNUMADQ", trimmed("CRIFCLI"));
    const std::string head = text("FNUMFAC") + text("FFECFAC") + text("FHORFAC") + text("FVALFAC") + "01" +
                             text("FVALIMP1") + "04" + text("FVALIMP2") + "03" + text("FVALIMP3") + text("FVALTOT") +
                             text("FNITOFE") + text("FNUMADQ");
    const std::string sum = head + text(note ? "FPIN" : "FCLAVETECNICA") + text("FTIPAMB");
    const std::string code = sha384Hex(sum);
    set(note ? "FSUMCUDE" : "FSUMCUFE", sum);
    set(note ? "FCUDE" : "FCUFE", code);
    return {code, head + text("FTIPAMB")};
}

void trimIfText(std::string_view name) {
    const Value v = value(name);
    if (v.isText()) set(name, rt::trim(v.asText()));
}

// What the referenced invoice gives a note.
struct BillingReference {
    std::string number, code, date;
};

BillingReference readBillingReference() {
    set("CNROFAVA", rt::trim(FUNSELFAVE(value("CNROFAVE"), "NroFaVA").asText()));
    const Value referenced = value("CNROFAVA");
    return {text("CNROFAVA"), rt::trim(FUNSELFAVE(referenced, "CUFE").asText()),
            frame::NTOCSQL(FUNSELFAVE(referenced, "FecFaVe").asDate())};
}

Address issuerAddress() {
    Address a;
    a.id = text("ZZONEMP");
    a.city = text("ZCIUEMP");
    a.state = text("ZESTEMP");
    a.subentityCode = a.id.substr(0, 2);
    a.line = trimmed("FDIRECCION");
    setDomesticCountry(a);
    return a;
}

void writeSupplierParty(Writer& w, bool note) {
    const Address address = issuerAddress();
    const Attrs id = companyIdAttrs(text("FNITDV"), text("FTDCLIFE"));
    w.open("cac:AccountingSupplierParty");
    w.leaf("cbc:AdditionalAccountID", text("FADDITIONALACCOUNTID"));
    w.open("cac:Party");
    if (!note) w.leaf("cbc:IndustryClassificationCode", text("FACTECO"));
    w.open("cac:PartyName");
    w.leaf("cbc:Name", text("FEMPRESA"));
    w.close();
    w.open("cac:PhysicalLocation");
    w.open("cac:Address");
    writeAddress(w, address);
    w.close();
    w.close();
    w.open("cac:PartyTaxScheme");
    w.leaf("cbc:RegistrationName", text("FEMPRESA"));
    w.leaf("cbc:CompanyID", text("FNIT"), id);
    w.leaf("cbc:TaxLevelCode", text("FTIPRESP"), {{"listName", text("FLISTNAME")}});
    w.open("cac:RegistrationAddress");
    writeAddress(w, address);
    w.close();
    writeTaxScheme(w, "01", "IVA");
    w.close();
    w.open("cac:PartyLegalEntity");
    w.leaf("cbc:RegistrationName", text("FEMPRESA"));
    w.leaf("cbc:CompanyID", text("FNIT"), id);
    w.open("cac:CorporateRegistrationScheme");
    w.leaf("cbc:ID", text(note ? "CSERIEFV" : "FPREFIX"));
    w.leaf("cbc:Name", text("ZREGEMISOR"));
    w.close();
    w.close();
    w.open("cac:Contact");
    w.leaf("cbc:Name", text("FCONTACTO"));
    w.leaf("cbc:Telephone", text("FTELEFONO"));
    w.leaf("cbc:ElectronicMail", text("FEMAIL"));
    w.leaf("cbc:Note", text("FWEBSITE"));
    w.close();
    w.close();
    w.close();
}

void writeCustomerParty(Writer& w, bool note, bool exportDoc) {
    Address address;
    address.id = trimmed("CZONPOS");
    address.city = trimmed("CCIUDAD");
    address.state = trimmed("CESTADO");
    address.subentityCode = text("CZONPOS").substr(0, 2);
    address.line = trimmed("CDIRCLI");
    if (exportDoc) {  // every export customer gets "US", whatever its country
        address.countryCode = "US";
        address.countryName = trimmed("CPAIS");
        address.languageId = "en";
    } else {
        setDomesticCountry(address);
    }
    const std::string taxId = trimmed("CRIFCLI"), name = trimmed("CNOMCLI"), scheme = text("FSCHEMENAME");
    const Attrs id = companyIdAttrs(trimmed("CRIFCLIDV"), scheme);

    w.open("cac:AccountingCustomerParty");
    w.leaf("cbc:AdditionalAccountID", number("CPNAJUEX") == 1 ? "2" : "1");
    w.open("cac:Party");
    if (!note) {
        Attrs idAttrs = {{"schemeID", ""}, {"schemeName", scheme}};
        if (!exportDoc) {
            idAttrs.emplace_back("schemeAgencyID", "195");
            idAttrs.emplace_back("schemeAgencyName", agencyName());
        }
        w.open("cac:PartyIdentification");
        w.leaf("cbc:ID", taxId, idAttrs);
        w.close();
    }
    w.open("cac:PartyName");
    w.leaf("cbc:Name", name);
    w.close();
    w.open("cac:PhysicalLocation");
    w.open("cac:Address");
    writeAddress(w, address);
    w.close();
    w.close();
    w.open("cac:PartyTaxScheme");
    w.leaf("cbc:RegistrationName", name);
    w.leaf("cbc:CompanyID", taxId, id);
    w.leaf("cbc:TaxLevelCode", heldText(value("COBSCLI")), {{"listName", rt::trim(value("CCODGRUT").asText())}});
    w.open("cac:RegistrationAddress");
    writeAddress(w, address);
    w.close();
    writeTaxScheme(w, "01", "IVA");
    w.close();
    w.open("cac:PartyLegalEntity");
    w.leaf("cbc:RegistrationName", name);
    w.leaf("cbc:CompanyID", taxId, id);
    w.open("cac:CorporateRegistrationScheme");
    w.leaf("cbc:Name", text("ZREGADQUIRENTE"));
    w.close();
    w.close();
    w.open("cac:Contact");
    w.leaf("cbc:Name", trimmed("CREPCON"));
    w.leaf("cbc:Telephone", trimmed("CTELCLI"));
    w.leaf("cbc:ElectronicMail", trimmed("CCORREO"));
    w.close();
    w.close();
    w.close();
}

void writeDocumentTaxes(Writer& w) {
    const std::string cur = text("FCURRENCYCODE");
    if (vatSum() != 0) writeVatTotal(w, cur, vatSum(), kGroupBase, kGroupVat);
    if (number("CTOTICUI") != 0) {
        writeTaxTotal(w, {cur,
                          amountText(number("CTOTICUI")),
                          {{amountText(number("CSUBTOTICUI")),
                            amountText(number("CTOTICUI")),
                            percentText(number("ZPORICUI")),
                            {},
                            {}}},
                          "35",
                          "ICUI"});
    }
    if (number("CTOTISCVP") != 0) {
        writeTaxTotal(
            w,
            {cur,
             amountText(number("CTOTISCVP")),
             {{amountText(number("CSUBTOTIV")), amountText(number("CTOTISCVP")), percentText(number("FISC")), {}, {}}},
             "04",
             "INC"});
    }
    const std::string one = amountText(1);
    struct UnitTax {
        const char* amount;
        const char* id;
        const char* name;
    };
    for (const UnitTax& u : {UnitTax{"CTOTISCVB", "22", "INC Bolsas"}, UnitTax{"CTOTISCVR", "02", "IC"}}) {
        const double amount = number(u.amount);
        if (amount == 0) continue;
        writeTaxTotal(
            w, {cur, amountText(amount), {{one, amountText(amount), {}, one, amountText(amount)}}, u.id, u.name});
    }
}

void writeAgentParty(Writer& w) {
    w.open("cac:InformationContentProviderParty");
    w.open("cac:PowerOfAttorney");
    w.open("cac:AgentParty");
    w.open("cac:PartyIdentification");
    w.leaf("cbc:ID", trimmed("CRIFCLI"),
           {{"schemeID", ""},
            {"schemeName", text("FSCHEMENAME")},
            {"schemeAgencyID", "195"},
            {"schemeAgencyName", agencyName()}});
    w.close();
    w.close();
    w.close();
    w.close();
}

// A brand or model: the article's, or the fixed text when it has none.
std::string orDefault(const Value& v, const char* byDefault) { return v.isBlank() ? byDefault : rt::trim(v.asText()); }

void writeLines(Writer& w, const SalesKind& kind, bool exportDoc) {
    const std::string local = text("FCURRENCYCODE");
    const Attrs L = {{"currencyID", local}};
    const Attrs X = {{"currencyID", exportDoc ? heldText(value("CDIVISAD")) : local}};
    const double factor = exportDoc ? number("CFACTORMON") : 1;
    const double globalDiscount = number("CDTOTOTPV");
    int n = 0;
    for (const Line& l : readLines()) {
        ++n;
        const double klass = articleVatClass(l.code);
        const std::string description = rt::trim(FUNSELART(l.code, "DesArt").asText());
        const double price = netPrice(l) * (1 - globalDiscount / 100);
        const double p = kind.note ? ROUNDHALFEVEN(price) : DOSDEC(price, 2);
        const double gross = ROUNDHALFEVEN(l.price * l.quantity * factor);
        const double net = ROUNDHALFEVEN(p * l.quantity * factor);
        const double vat = ROUNDHALFEVEN(net * l.vat / 100), inc = ROUNDHALFEVEN(net * l.inc / 100);
        const std::string quantity = amountText(l.quantity), unitTaxes = amountText(l.unitTax * l.quantity);
        const std::string lineId = countText(n);

        w.open(kind.line);
        w.leaf("cbc:ID", lineId);
        if (kind.note) w.leaf("cbc:Note", "");
        w.leaf(kind.quantity, quantity, {{"unitCode", "94"}});
        w.leaf("cbc:LineExtensionAmount", amountText(gross), X);
        if (exportDoc && kind.lineFreeOfCharge) w.leaf("cbc:FreeOfChargeIndicator", "false");
        if (l.unitTax != 0 && l.bagTax != 0) {  // the schema puts the price reference before the taxes
            w.open("cac:PricingReference");
            w.open("cac:AlternativeConditionPrice");
            w.leaf("cbc:PriceAmount", unitTaxes, L);
            w.leaf("cbc:PriceTypeCode", "01");
            w.close();
            w.close();
        }
        if (!kind.note && l.discount != 0 && gross != 0) {
            w.open("cac:AllowanceCharge");
            w.leaf("cbc:ID", lineId);
            w.leaf("cbc:ChargeIndicator", "false");
            w.leaf("cbc:AllowanceChargeReason", heldText(value("CCODDTOFE")));
            w.leaf("cbc:MultiplierFactorNumeric", factorText(l.discount));
            w.leaf("cbc:Amount", amountText(ROUNDHALFEVEN(gross * l.discount / 100)), X);
            w.leaf("cbc:BaseAmount", amountText(gross), X);
            w.close();
        }
        if (l.vat != 0 || klass == 7) {
            const std::string amount = amountText(l.vat != 0 ? vat : 0);
            writeTaxTotal(w,
                          {X[0].second, amount, {{amountText(net), amount, percentText(l.vat), {}, {}}}, "01", "IVA"});
        }
        if (l.icui != 0) {
            const std::string amount = amountText(net * l.icui / 100);
            writeTaxTotal(w, {local, amount, {{amountText(net), amount, percentText(l.icui), {}, {}}}, "35", "ICUI"});
        }
        if (l.incFlag != 0) {
            writeTaxTotal(w, {local,
                              amountText(inc),
                              {{amountText(net), amountText(inc), percentText(l.inc), {}, {}}},
                              "04",
                              "INC"});
        }
        if (l.unitTax != 0) {
            const bool bag = l.bagTax != 0;
            writeTaxTotal(w, {local,
                              unitTaxes,
                              {{bag ? amountText(0) : quantity, unitTaxes, {}, quantity, amountText(l.unitTax)}},
                              bag ? "22" : "02",
                              bag ? "INC Bolsas" : "IC"});
        }
        w.open("cac:Item");
        w.leaf("cbc:Description", description);
        if (exportDoc) {
            w.leaf("cbc:BrandName", orDefault(FUNSELART(l.code, "CODMAR"), "Unica"));
            w.leaf("cbc:ModelName", orDefault(FUNSELART(l.code, "MODELO"), "Unico"));
        }
        w.open("cac:StandardItemIdentification");
        w.leaf("cbc:ID", rt::trim(l.code.asText()));
        w.close();
        if (exportDoc) {
            w.open("cac:AdditionalItemIdentification");
            w.leaf("cbc:ID", rt::trim(FUNSELART(l.code, "CODARA").asText()),
                   {{"schemeAgencyID", "195"}, {"schemeID", "999"}, {"schemeName", "Partida Arancelaria"}});
            w.close();
        }
        if (kind.note) writeAgentParty(w);
        w.close();
        w.open("cac:Price");
        w.leaf("cbc:PriceAmount", amountText(exportDoc ? p * factor : p), X);
        w.leaf("cbc:BaseQuantity", quantity, {{"unitCode", "NIU"}});
        w.close();
        w.close();
    }
}

}  // namespace

std::string buildSalesDocument(const SalesKind& kind) {
    rt::VarScope scope;
    const bool note = kind.note;
    const bool exportDoc = !value("CINCOTERM").isBlank();

    // The invoice's file (and signer number) leaves the series out; a note keeps its whole number.
    const std::string fileNumber = note ? trimmed("CNROFAVE") : withoutSeries(text("CNROFAVE"), text("CSERIEFV"));
    const std::string file = sendFolderFile(fileNumber);

    const Value customer = value("CCODCLI");
    set("FSCHEMENAME", schemeCode(FUNSELCLI(customer, "TDCLI")));
    set("CZONPOS", municipalityCode(FUNSELCLI(customer, "ZonPos")));
    set("CCODGRUT", FUNSELCLI(customer, "CodGruT"));
    set("COBSCLI", FUNSELCLI(customer, "ObsCli"));

    computeTotals(exportDoc);
    const DocumentCode codes = computeCode(note);
    const std::string typeCode(exportDoc && !note ? "02" : kind.typeCode);
    if (!note) set("FINVOICETYPECODE", typeCode);
    set("CDESTEFE", FUNSELTEFE(value("CCODTEFE"), "DesTEFE"));
    for (const char* name : {"COBSVEN", "COBSVEN2", "COBSVEN3", "COBSCLI"}) trimIfText(name);
    const BillingReference billing = note ? readBillingReference() : BillingReference{};

    const std::string local = text("FCURRENCYCODE");
    const std::string currency = exportDoc ? heldText(value("CDIVISAD")) : local;
    const std::string issueDate = text("FFECFAC");
    const rt::Date documentDate = date("CFECFAVE");
    const Value remark = value("COBSVEN");
    const std::string remarkText = heldText(remark);

    Writer w(file);
    Attrs root = {{"xmlns:ds", kNsDs},   {"xmlns:xades", kNsXades}, {"xmlns:cac", kNsCac},
                  {"xmlns:sts", kNsSts}, {"xmlns:ext", kNsExt},     {"xmlns:cbc", kNsCbc}};
    if (note)
        root.emplace_back("xmlns", kind.defaultNamespace);
    else
        root.insert(root.begin(), {"xmlns", std::string(kind.defaultNamespace)});
    w.open(kind.root, root);

    QrText qr;
    qr.lines = {{"NroFactura", fileNumber},
                {"NitFacturador", text("FNIT")},
                {"NitAdquiriente", trimmed("CRIFCLI")},
                {"FechaFactura", rt::formatDate(documentDate)},
                {"ValorTotalFactura", text("FVALTOT")},
                {"CUFE", codes.code},
                {"URL", text("ZURLCONSULTAHAB") + "/Document/FindDocument?documentKey=" + codes.code +
                            "&partitionKey=co|06|94&emissionDate=" + rt::formatDateCompact(documentDate)}};
    writeExtensions(w, !note, securityCode(text("CNROFAVE")), qr);

    w.leaf("cbc:UBLVersionID", "UBL 2.1");
    w.leaf("cbc:CustomizationID", "10");
    w.leaf("cbc:ProfileID", rt::W1252(kind.profile));
    w.leaf("cbc:ProfileExecutionID", text("FTIPAMB"));
    w.leaf("cbc:ID", trimmed("CNROFAVE"));
    w.leaf("cbc:UUID", codes.code,
           {{"schemeID", text("FTIPAMB")}, {"schemeName", note ? "CUDE-SHA384" : "CUFE-SHA384"}});
    w.leaf("cbc:IssueDate", issueDate);
    w.leaf("cbc:IssueTime", text("FHORFAC"));
    if (!kind.typeCodeElement.empty()) w.leaf(kind.typeCodeElement, typeCode);
    w.leaf("cbc:Note", remark.isBlank() ? codes.noteText : remarkText);
    const Attrs currencyList = {{"listID", "ISO 4217 Alpha"},
                                {"listAgencyID", "6"},
                                {"listAgencyName", "United Nations Economic Commission for Europe"}};
    w.leaf("cbc:DocumentCurrencyCode", currency, note && exportDoc ? Attrs{} : currencyList);
    w.leaf("cbc:LineCountNumeric", countText(number("CTOTITEMV")));
    if (note) {
        w.open("cac:BillingReference");
        w.open("cac:InvoiceDocumentReference");
        w.leaf("cbc:ID", billing.number);
        w.leaf("cbc:UUID", billing.code);
        w.leaf("cbc:IssueDate", billing.date);
        w.leaf("cbc:DocumentDescription", remarkText);
        w.close();
        w.close();
    } else {
        w.open("cac:InvoicePeriod");
        w.leaf("cbc:StartDate", issueDate);
        w.leaf("cbc:EndDate", issueDate);
        w.close();
        w.open("cac:OrderReference");
        w.leaf("cbc:ID", heldText(value("COBSVEN3")));
        w.close();
        w.open("cac:ReceiptDocumentReference");
        w.leaf("cbc:ID", heldText(value("COBSVEN2")));
        w.close();
    }

    writeSupplierParty(w, note);
    writeCustomerParty(w, note, exportDoc);

    const bool discount = number("CDTOTOTPV") != 0;
    auto globalDiscount = [&](DiscountPlace place) {
        if (discount && kind.discountPlace == place)
            writeGlobalDiscount(w, number("CDTOTOTPV"), number("CDTOTOTV"), number("CSUBTOTV"));
    };
    globalDiscount(DiscountPlace::BeforeDeliveryTerms);
    if (exportDoc) {
        w.open("cac:DeliveryTerms");
        w.leaf("cbc:LossRiskResponsibilityCode", trimmed("CCODTEFE"));
        w.leaf("cbc:LossRisk", rt::trim(value("CDESTEFE").asText()));
        w.close();
    }
    writePaymentMeans(w, text("FFECVTO"), trimmed("CNROFAVE"));
    globalDiscount(DiscountPlace::AfterPaymentMeans);
    if (exportDoc) {
        w.open("cac:PaymentExchangeRate");
        w.leaf("cbc:SourceCurrencyCode", currency);
        w.leaf("cbc:SourceCurrencyBaseRate", percentText(1));
        w.leaf("cbc:TargetCurrencyCode", local);
        w.leaf("cbc:TargetCurrencyBaseRate", percentText(1));
        w.leaf("cbc:CalculationRate", rateText(number("CMONEXT")));
        w.leaf("cbc:Date", issueDate);
        w.close();
    }
    globalDiscount(DiscountPlace::AfterExchangeRate);
    writeDocumentTaxes(w);
    if (kind.withholdings) writeWithholdings(w, local, number("NSUBTOTAL") - number("CDTOTOTV"), vatSum());
    MonetaryTotal total;
    total.currency = currency;
    total.lineExtension = number("NSUBTOTAL");
    total.taxExclusive = number("NSUBTOTALE");
    total.taxInclusive = number("NSUBTOTALI");
    total.allowance = exportDoc ? 0 : number("CDTOTOTV");
    total.payable = number("NTOTAL");
    total.chargeAndPrepaid = exportDoc;
    writeMonetaryTotal(w, kind.monetaryTotal, total);
    writeLines(w, kind, exportDoc);
    w.close();
    w.end();

    SignerCall call;
    call.number = fileNumber;
    call.prefix = note ? "" : text("FPREFIX");
    call.partnerNameVar = "CNOMCLI";
    call.partnerCheckDigit = trimmed("CRIFCLIDV");
    call.partnerTaxId = trimmed("CRIFCLI");
    call.code = codes.code;
    call.fixed19 = note ? "" : "AE002";
    call.fixed20 = note ? "" : "FacturaVenta";
    call.fixed21 = note ? "0" : "1207";
    call.kind = kind.signerKind;
    handOff(call);
    return codes.code;
}

}  // namespace documents::ubl
