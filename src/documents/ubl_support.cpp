// The support document of a purchase from a supplier not obliged to invoice: an Invoice of
// type "05" with the parties reversed (the supplier sells, the issuing company buys), its own
// totals (always recomputed from the purchase lines, VAT only), no export form and lines with
// an invoice period of their own.

#include <vector>

#include "documents/codes.h"
#include "documents/lookups.h"
#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents {

namespace {

using frame::ROUNDHALFEVEN;
using rt::Value;
using namespace ubl;

// The text of cbc:AllowanceChargeReason of a line discount: purchases carry no discount
// reason of their own.
constexpr const char* kLineDiscountReason = "Descuento";

struct Line {
    Value code;  // CodArt
    double price, quantity, discount, vat, consumption, icui, vatKind;
};

std::vector<Line> readLines() {
    auto rs = frame::ABRETABLAMYSQL(value("OCONEXIONM").asObjectOf<ado::Connection>(),
                                    "Select CodArt, PreCom, CanCom, DtoCom, IvaCom, IscCom, ICUI, TIVAC From DetaFaCo "
                                    "Where CodPro = ? And NroFaCo = ? And TipFaCo = ?",
                                    {value("CCODPRO"), value("CNROFACO"), value("CTIPFACO")});
    std::vector<Line> lines;
    for (; !rs->eof(); rs->moveNext()) {
        auto n = [&](const char* column) { return rs->value(column).asNumber(); };
        lines.push_back({rs->value("CodArt"), n("PreCom"), n("CanCom"), n("DtoCom"), n("IvaCom"), n("IscCom"),
                         n("ICUI"), n("TIVAC")});
    }
    rs->close();
    return lines;
}

double base(const Line& l) { return ROUNDHALFEVEN(l.price * l.quantity); }

const char* const kGroupBase[3] = {"CSUBTOTCG", "CSUBTOTCR", "CSUBTOTCA"};
const char* const kGroupVat[3] = {"CIVATOTCG", "CIVATOTCR", "CIVATOTCA"};

// The totals, always from the lines (the header's group amounts are replaced); S, the VAT.
double computeTotals() {
    double groupBase[3] = {}, groupVat[3] = {}, consumption = 0, exempt = 0, excluded = 0, class6 = 0, icuiBase = 0;
    int items = 0;
    for (const Line& l : readLines()) {
        const double klass = articleVatClass(l.code);
        ++items;
        const double b = base(l);
        double v = totalsTax(b * l.vat / 100);
        if (l.consumption != 0) consumption += b;
        if (l.vat == 0) {
            if (l.icui != 0) icuiBase += b;
            if (klass == 1 || klass == 7) {
                exempt += b;
            } else if (klass == 5) {
                excluded += b;
            } else if (klass == 6) {
                class6 += b;
            } else if (l.vatKind == 2 || l.vatKind == 3 || l.vatKind == 4) {  // the rate of the day it names
                const int g = static_cast<int>(l.vatKind) - 2;
                v = totalsTax(b * number(kRateSettings[g]) / 100);
                groupBase[g] += b;
                groupVat[g] += v;
            } else if (l.consumption == 0) {
                exempt += b;
            }
        } else if (const int g = rateGroup(l.vat); g >= 0) {
            groupBase[g] += b;
            groupVat[g] += v;
        }
    }
    for (int g = 0; g < 3; ++g) {
        set(kGroupBase[g], groupBase[g]);
        set(kGroupVat[g], groupVat[g]);
    }
    set("CSUBTOTIC", consumption);
    set("CTOTEXEC", exempt);
    set("CTOTEXCC", excluded);
    set("CTOTIVAC", class6);
    set("CTOTITEMC", items);
    set("FSUBTICUI", icuiBase);
    const double groups = groupBase[0] + groupBase[1] + groupBase[2] + consumption;
    const double s = groupVat[0] + groupVat[1] + groupVat[2];
    const double subtotal = groups + exempt + excluded + class6 + number("CDTOTOTC");
    set("NSUBTOTAL", subtotal);
    set("NSUBTOTALE", groups + icuiBase);
    set("NSUBTOTALI", subtotal + s);
    set("NTOTAL", subtotal + s - number("CDTOTOTC"));
    return s;
}

// The CUDS and the note text (its input without the PIN).
DocumentCode computeCode(double vat) {
    set("FFECDS", frame::NTOCSQL(date("CFECFACO")));
    set("FHORDS", text("CHORA") + "-05:00");
    set("FFECVTO", text("FFECDS"));
    set("FNUMDS", trimmed("CNROFACO"));
    set("FVALDS", amountText(number("NSUBTOTAL")));
    set("FCODIMP", Value::text("01"));
    set("FVALIVA", amountText(vat));
    set("FVALTOTDS", amountText(number("NTOTAL")));
    set("FNITABS", text("FNIT"));
    set("FNUMSNO", rt::trim(rt::replaceAll(text("CRIFPRO"), "-", "")));
    const std::string head = text("FNUMDS") + text("FFECDS") + text("FHORDS") + text("FVALDS") + "01" +
                             text("FVALIVA") + text("FVALTOTDS") + text("FNUMSNO") + text("FNITABS");
    const std::string sum = head + text("FPIN") + text("FTIPAMB");
    const std::string code = sha384Hex(sum);
    set("FSUMCUDS", sum);
    set("FCUDS", code);
    return {code, head + text("FTIPAMB")};
}

void writeSupplierParty(Writer& w) {
    Address a;
    a.id = trimmed("CZONPOS");
    a.city = trimmed("CCIUDAD");
    a.postalZone = a.id;
    a.state = trimmed("CESTADO");
    a.subentityCode = text("CZONPOS").substr(0, 2);
    a.line = trimmed("CDIRPRO");
    setDomesticCountry(a);
    w.open("cac:AccountingSupplierParty");
    w.leaf("cbc:AdditionalAccountID", number("CPNAJUEX") == 1 ? "2" : "1");
    w.open("cac:Party");
    w.open("cac:PhysicalLocation");
    w.open("cac:Address");
    writeAddress(w, a);
    w.close();
    w.close();
    w.open("cac:PartyTaxScheme");
    w.leaf("cbc:RegistrationName", trimmed("CNOMPRO"));
    w.leaf("cbc:CompanyID", trimmed("CRIFPRO"), companyIdAttrs(trimmed("CRIFPRODV"), text("FSCHEMENAME")));
    w.leaf("cbc:TaxLevelCode", "R-99-PN", {{"listName", "48"}});
    writeTaxScheme(w, "ZZ", "No aplica");
    w.close();
    w.close();
    w.close();
}

void writeCustomerParty(Writer& w) {
    w.open("cac:AccountingCustomerParty");
    w.leaf("cbc:AdditionalAccountID", text("FADDITIONALACCOUNTID"));
    w.open("cac:Party");
    w.open("cac:PartyTaxScheme");
    w.leaf("cbc:RegistrationName", text("FEMPRESA"));
    w.leaf("cbc:CompanyID", text("FNIT"), companyIdAttrs(text("FNITDV"), text("FTDCLIFE")));
    w.leaf("cbc:TaxLevelCode", text("FTIPRESP"), {{"listName", text("FLISTNAME")}});
    writeTaxScheme(w, "01", "IVA");
    w.close();
    w.close();
    w.close();
}

void writeLines(Writer& w, const Attrs& L) {
    const std::string issueDate = text("FFECDS");
    int n = 0;
    for (const Line& l : readLines()) {
        ++n;
        const double klass = articleVatClass(l.code);
        const std::string description = rt::trim(FUNSELART(l.code, "DesArt").asText());
        const double b = base(l);
        double rate = l.vat;  // a line without VAT shows the rate its kind names (7: the general one)
        if (rate == 0) {
            const double k = l.vatKind;
            rate = k == 2 || k == 7 ? number("ZIVAG") : k == 3 ? number("ZIVAR") : k == 4 ? number("ZIVAA") : 0;
        }
        const std::string quantity = amountText(l.quantity), lineId = countText(n);

        w.open("cac:InvoiceLine");
        w.leaf("cbc:ID", lineId);
        w.leaf("cbc:InvoicedQuantity", quantity, {{"unitCode", "EA"}});
        w.leaf("cbc:LineExtensionAmount", amountText(b), L);
        w.open("cac:InvoicePeriod");
        w.leaf("cbc:StartDate", issueDate);
        w.leaf("cbc:DescriptionCode", "1");
        w.leaf("cbc:Description", rt::W1252("Por operación"));
        w.close();
        if (l.discount != 0 && b != 0) {
            w.open("cac:AllowanceCharge");
            w.leaf("cbc:ID", lineId);
            w.leaf("cbc:ChargeIndicator", "false");
            w.leaf("cbc:AllowanceChargeReason", kLineDiscountReason);
            w.leaf("cbc:MultiplierFactorNumeric", factorText(l.discount));
            w.leaf("cbc:Amount", amountText(ROUNDHALFEVEN(b * l.discount / 100)), L);
            w.leaf("cbc:BaseAmount", amountText(b), L);
            w.close();
        }
        if (rate != 0 || klass == 7) {
            const std::string amount = amountText(rate != 0 ? ROUNDHALFEVEN(b * rate / 100) : 0);
            writeTaxTotal(w, {L[0].second, amount, {{amountText(b), amount, percentText(rate), {}, {}}}, "01", "IVA"});
        }
        w.open("cac:Item");
        w.leaf("cbc:Description", description);
        w.open("cac:StandardItemIdentification");
        w.leaf("cbc:ID", rt::trim(l.code.asText()),
               {{"schemeID", "999"}, {"schemeName", rt::W1252("Estándar de adopción del contribuyente")}});
        w.close();
        w.close();
        w.open("cac:Price");
        w.leaf("cbc:PriceAmount", amountText(l.price), L);
        w.leaf("cbc:BaseQuantity", quantity, {{"unitCode", "NIU"}});
        w.close();
        w.close();
    }
}

void writeDocument(const std::string& file, const DocumentCode& codes, double vat) {
    const std::string local = text("FCURRENCYCODE");
    const Attrs L = {{"currencyID", local}};
    const std::string issueDate = text("FFECDS");

    Writer w(file);
    w.open("Invoice", {{"xmlns", kNsInvoice},
                       {"xmlns:cac", kNsCac},
                       {"xmlns:cbc", kNsCbc},
                       {"xmlns:ds", kNsDs},
                       {"xmlns:ext", kNsExt},
                       {"xmlns:sts", kNsSts},
                       {"xmlns:xades", kNsXades},
                       {"xmlns:xades141", kNsXades141},
                       {"xmlns:xsi", kNsXsi},
                       {"xsi:schemaLocation", std::string(kNsInvoice) + " " + kInvoiceSchema}});
    QrText qr;
    qr.text = text("ZURLCONSULTAFE") + "/document/searchqr?documentkey=" + codes.code;
    writeExtensions(w, true, securityCode(text("CNROFACO")), qr);

    w.leaf("cbc:UBLVersionID", "UBL 2.1");
    w.leaf("cbc:CustomizationID", "10");
    w.leaf("cbc:ProfileID", "DIAN 2.1: documento soporte en adquisiciones efectuadas a no obligados a facturar.");
    w.leaf("cbc:ProfileExecutionID", text("FTIPAMB"));
    w.leaf("cbc:ID", trimmed("CNROFACO"));
    w.leaf("cbc:UUID", codes.code, {{"schemeID", text("FTIPAMB")}, {"schemeName", "CUDS-SHA384"}});
    w.leaf("cbc:IssueDate", issueDate);
    w.leaf("cbc:IssueTime", text("FHORDS"));
    w.leaf("cbc:InvoiceTypeCode", text("FINVOICETYPECODE"));
    const Value remark = value("COBSCOM");
    w.leaf("cbc:Note", remark.isBlank() ? codes.noteText : heldText(remark));
    w.leaf("cbc:DocumentCurrencyCode", local,
           {{"listID", "ISO 4217 Alpha"},
            {"listAgencyID", "6"},
            {"listAgencyName", "United Nations Economic Commission for Europe"}});
    w.leaf("cbc:LineCountNumeric", countText(number("CTOTITEMC")));
    w.open("cac:OrderReference");
    w.leaf("cbc:ID", "1");
    w.leaf("cbc:IssueDate", issueDate);
    w.close();

    writeSupplierParty(w);
    writeCustomerParty(w);
    writePaymentMeans(w, text("FFECVTO"), trimmed("CNROFACO"));
    if (number("CDTOTOTPC") != 0) writeGlobalDiscount(w, number("CDTOTOTPC"), number("CDTOTOTC"), number("CSUBTOTC"));
    if (vat != 0) writeVatTotal(w, local, vat, kGroupBase, kGroupVat);
    const double netBase = number("NSUBTOTAL") - number("CDTOTOTC");
    writeWithholdings(w, local, netBase, vat);
    MonetaryTotal total;
    total.currency = local;
    total.lineExtension = number("NSUBTOTAL");
    total.taxExclusive = number("NSUBTOTALE");
    total.taxInclusive = number("NSUBTOTALI");
    total.allowance = number("CDTOTOTC");
    total.payable = number("NTOTAL");
    writeMonetaryTotal(w, "cac:LegalMonetaryTotal", total);
    writeLines(w, L);
    w.close();
    w.end();
}

}  // namespace

std::string FUNDTECOLOMBIACF() {
    rt::VarScope scope;
    const std::string fileNumber = withoutSeries(text("CNROFACO"), text("CSERIEFC"));
    const std::string file = sendFolderFile(fileNumber);

    const Value supplier = value("CCODPRO");
    set("FSCHEMENAME", schemeCode(FUNSELPRO(supplier, "TDPRO")));
    set("CZONPOS", municipalityCode(FUNSELPRO(supplier, "ZonPos")));

    const double vat = computeTotals();
    const DocumentCode codes = computeCode(vat);
    set("FINVOICETYPECODE", Value::text("05"));

    // The support cycle takes an existing XML as built for good, so the document is written
    // under a temporary name and gets its own only when it is complete.
    const std::string partial = sendFolderFile(fileNumber, ".xml.tmp");
    try {
        writeDocument(partial, codes, vat);
    } catch (...) {
        os::deleteFile(os::localPath(partial));
        throw;
    }
    if (!os::renameFile(os::localPath(partial), os::localPath(file))) {
        os::deleteFile(os::localPath(partial));
        throw rt::RuntimeError("support document file cannot be written");
    }

    SignerCall call;
    call.number = fileNumber;
    call.prefix = text("FPREFIX");
    call.partnerNameVar = "CNOMPRO";
    call.partnerCheckDigit = trimmed("CRIFPRODV");
    call.partnerTaxId = trimmed("CRIFPRO");
    call.code = codes.code;
    call.fixed19 = "AE002";
    call.fixed20 = "FacturaVenta";
    call.fixed21 = "1207";
    call.kind = "9";
    call.logProgramPath = true;
    handOff(call);
    return codes.code;
}

}  // namespace documents
