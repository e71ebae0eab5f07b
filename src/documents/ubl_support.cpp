// The support document of a purchase from a supplier not obliged to invoice: an Invoice of
// type "05" with the parties reversed (the supplier sells, the issuing company buys), its own
// totals (from the purchase lines, VAT only), no export form and lines with an invoice period
// of their own.

#include <optional>
#include <string>
#include <vector>

#include "documents/codes.h"
#include "documents/lookups.h"
#include "documents/signers.h"
#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents {

namespace {

using frame::ROUNDHALFEVEN;
using rt::Value;
using rt::vars;
using namespace ubl;

// The text of cbc:AllowanceChargeReason of a line discount: purchases carry no discount
// reason of their own.
constexpr const char* kLineDiscountReason = "Descuento";

// sumLines gets this list and figuresOf adds no other tax, so VAT is the single tax of the totals.
constexpr TaxScheme kTaxOrder[] = {kVat};

// One DetaFaCo row with what its article says.
struct PurchaseLine {
    Value code;  // CodArt
    // discount and vat are percents. A vat of 0 makes linePercent fall back on vatKind, the column
    // TIVAC.
    double price, quantity, discount, vat, consumption, icui, vatKind;
    double vatClass = 0;
    std::string description;
};

struct PurchaseLineFigures {
    PurchaseLine line;
    double price = 0;     // the unit price written
    double gross = 0;     // quantity × price: the base of the line's discount
    double discount = 0;  // the line discount
    LineFigures carried;
};

// discount stays empty when the purchase has neither a percent nor an amount, and then no global
// discount is written.
struct SupportFigures {
    std::vector<PurchaseLineFigures> lines;
    std::optional<Discount> discount;
    DocumentTotals totals;
};

// Supplier, number and type together pick the rows of one purchase. They are read in full and the
// recordset closed before the article lookups start, so no lookup runs while it is open.
std::vector<PurchaseLine> readLines() {
    auto rs = frame::ABRETABLAMYSQL(vars().read("OCONEXIONM").asObjectOf<ado::Connection>(),
                                    "Select CodArt, PreCom, CanCom, DtoCom, IvaCom, IscCom, ICUI, TIVAC From DetaFaCo "
                                    "Where CodPro = ? And NroFaCo = ? And TipFaCo = ?",
                                    {vars().read("CCODPRO"), vars().read("CNROFACO"), vars().read("CTIPFACO")});
    std::vector<PurchaseLine> lines;
    for (; !rs->eof(); rs->moveNext()) {
        auto n = [&](const char* column) { return rs->value(column).asNumber(); };
        // Filled by position: the values must follow the field order of PurchaseLine, since the
        // seven numbers could be swapped without a compile error. vatClass and description hold
        // placeholders until the loop below.
        lines.push_back({rs->value("CodArt"),
                         n("PreCom"),
                         n("CanCom"),
                         n("DtoCom"),
                         n("IvaCom"),
                         n("IscCom"),
                         n("ICUI"),
                         n("TIVAC"),
                         0,
                         {}});
    }
    rs->close();
    for (PurchaseLine& l : lines) {
        l.vatClass = articleVatClass(l.code);
        l.description = articleDescription(l.code);
    }
    return lines;
}

// The line's VAT percent: its own, else the rate of the day its kind names (7: the general one).
double linePercent(const PurchaseLine& l) {
    // The row's own percent wins, whatever the kind. A row with 0 and kind 3 takes ZIVAR; a kind
    // not listed gives 0.
    if (l.vat != 0) return l.vat;
    const double k = l.vatKind;
    return k == 2 || k == 7 ? vars().number("ZIVAG")
           : k == 3         ? vars().number("ZIVAR")
           : k == 4         ? vars().number("ZIVAA")
                            : 0;
}

PurchaseLineFigures figuresOf(const PurchaseLine& l) {
    PurchaseLineFigures f;
    f.line = l;
    f.price = rt::roundHalfAway(l.price, 2);  // to the cent, half away from zero as every amount
    f.gross = ROUNDHALFEVEN(f.price * l.quantity);
    if (l.discount != 0 && f.gross != 0) f.discount = ROUNDHALFEVEN(f.gross * l.discount / 100);
    LineFigures& c = f.carried;
    c.lineExtension = c.taxable = cents(f.gross - f.discount);
    const double rate = linePercent(l);
    if (rate != 0 || l.vatClass == 7) {
        const double amount = lineTax(c.taxable * rate / 100);
        c.taxes.push_back({kVat, false, amount, {{c.taxable, amount, rate, 0}}});
    }
    return f;
}

// The document's discount does not lower the lines' bases: the percent CDTOTOTPC of the lines'
// total, or the amount CDTOTOTC as held when there is no percent.
SupportFigures computeFigures() {
    SupportFigures figures;
    std::vector<LineFigures> carried;
    for (const PurchaseLine& l : readLines()) carried.push_back(figures.lines.emplace_back(figuresOf(l)).carried);
    const double percent = vars().number("CDTOTOTPC"), amount = vars().number("CDTOTOTC");
    // The base is summed here because sumLines needs the discount as input. Lines of 45.00 and
    // 55.00 give 100.00, and 10% takes 10.00, while their VAT bases stay 45.00 and 55.00.
    double base = 0;
    for (const LineFigures& c : carried) base += c.lineExtension;
    base = cents(base);
    const double taken = percent != 0 ? ROUNDHALFEVEN(base * percent / 100) : amount;
    figures.totals = sumLines(carried, taken, kTaxOrder);
    // An amount of 25 on a base of 200 is recorded as 12.5 percent; a zero base gives 0 instead of
    // a division by zero.
    if (percent != 0 || amount != 0)
        figures.discount = Discount{percent != 0 ? percent : base != 0 ? taken / base * 100 : 0, taken, base};
    return figures;
}

// The CUDS, the note text (its input without the PIN) and its input, whose texts the document
// writes as they stand; the supplier's tax id enters both without hyphens.
struct DocumentCode {
    std::string code, noteText;
    SupportCodeInput in;
};

DocumentCode computeCode(const DocumentTotals& t, const std::string& issueDate, const std::string& issueTime) {
    const SupportCodeInput in{rt::trim(codeInput("CNROFACO")),
                              issueDate,
                              issueTime,
                              amountText(t.lineExtension),
                              amountText(t.tax(kVat)),
                              amountText(t.payable),
                              rt::trim(rt::replaceAll(codeInput("CRIFPRO"), "-", "")),
                              codeInput("FNIT"),
                              codeInput("FTIPAMB")};
    return {sha384Hex(supportCodeText(in, vars().text("FPIN"))), supportCodeText(in, ""), in};
}

void writeSupplierParty(Writer& w, const std::string& taxId) {
    Party p = partnerParty("cac:AccountingSupplierParty", taxId, "CDIRPRO");
    p.location->postalZone = p.location->id;
    setDomesticCountry(*p.location);
    p.name = trimmed("CNOMPRO");
    p.taxIdAttrs = companyIdAttrs(trimmed("CRIFPRODV"), vars().text("FSCHEMENAME"));
    p.taxLevel = "R-99-PN";
    p.taxLevelList = "48";
    p.taxScheme = {"ZZ", "No aplica"};
    writeParty(w, p);
}

void writeLine(Writer& w, const std::string& currency, const std::string& issueDate, int number,
               const PurchaseLineFigures& f) {
    const PurchaseLine& l = f.line;
    const Attrs cur = {{"currencyID", currency}};
    const std::string quantity = amountText(l.quantity);
    w.open("cac:InvoiceLine");
    w.leaf("cbc:ID", countText(number));
    w.leaf("cbc:InvoicedQuantity", quantity, {{"unitCode", "EA"}});
    w.leaf("cbc:LineExtensionAmount", amountText(f.carried.lineExtension), cur);
    w.open("cac:InvoicePeriod");
    w.leaf("cbc:StartDate", issueDate);
    w.leaf("cbc:DescriptionCode", "1");
    w.leaf("cbc:Description", rt::W1252("Por operación"));
    w.close();
    if (f.discount != 0) writeLineDiscount(w, currency, number, kLineDiscountReason, l.discount, f.discount, f.gross);
    for (const TaxTotal& t : f.carried.taxes) writeTaxTotal(w, currency, t);
    w.open("cac:Item");
    w.leaf("cbc:Description", l.description);
    writeItemIdentification(w, l.code);
    w.close();
    writeLinePrice(w, currency, f.price, l.quantity, f.gross);
    w.close();
}

rt::Status writeDocument(const std::string& file, const SupportFigures& figures, const DocumentCode& code,
                         const std::string& issueDate) {
    const DocumentCurrency currency{vars().text("FCURRENCYCODE")};
    const DocumentTotals& totals = figures.totals;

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
    qr.text = vars().text("ZURLCONSULTAFE") + "/document/searchqr?documentkey=" + code.code;
    const SupportCodeInput& in = code.in;
    writeExtensions(w, true, securityCode(in.number), qr);

    w.leaf("cbc:UBLVersionID", "UBL 2.1");
    w.leaf("cbc:CustomizationID", "10");
    w.leaf("cbc:ProfileID", "DIAN 2.1: documento soporte en adquisiciones efectuadas a no obligados a facturar.");
    w.leaf("cbc:ProfileExecutionID", in.environment);
    w.leaf("cbc:ID", in.number);
    w.leaf("cbc:UUID", code.code, {{"schemeID", in.environment}, {"schemeName", "CUDS-SHA384"}});
    w.leaf("cbc:IssueDate", in.date);
    w.leaf("cbc:IssueTime", in.time);
    w.leaf("cbc:InvoiceTypeCode", "05");
    const Value remark = vars().read("COBSCOM");
    w.leaf("cbc:Note", remark.isBlank() ? code.noteText : rt::textOrEmpty(remark));
    w.leaf("cbc:DocumentCurrencyCode", currency.code,
           {{"listID", "ISO 4217 Alpha"},
            {"listAgencyID", "6"},
            {"listAgencyName", "United Nations Economic Commission for Europe"}});
    w.leaf("cbc:LineCountNumeric", countText(static_cast<double>(figures.lines.size())));
    w.open("cac:OrderReference");
    w.leaf("cbc:ID", "1");
    w.leaf("cbc:IssueDate", issueDate);
    w.close();

    writeSupplierParty(w, in.supplierTaxId);
    writeParty(w, issuerParty("cac:AccountingCustomerParty", in.issuerTaxId));
    writePaymentMeans(w, issueDate, in.number);
    if (figures.discount) writeGlobalDiscount(w, currency.code, *figures.discount);
    for (const TaxTotal& t : totals.taxes) writeTaxTotal(w, currency.code, t);
    writeWithholdings(w, currency, cents(totals.lineExtension - totals.allowance), totals.tax(kVat));
    writeMonetaryTotal(w, "cac:LegalMonetaryTotal", currency.code, totals);
    int number = 0;
    for (const PurchaseLineFigures& f : figures.lines) writeLine(w, currency.code, issueDate, ++number, f);
    w.close();
    return w.end();
}

}  // namespace

std::string FUNDTECOLOMBIACF() {
    rt::VarScope scope;
    const std::string fileNumber = withoutSeries(vars().text("CNROFACO"), vars().text("CSERIEFC"));
    const std::string file = sendFolderFile(fileNumber);

    const Value supplier = vars().read("CCODPRO");
    vars().assign("FSCHEMENAME", schemeCode(FUNSELPRO(supplier, "TDPRO")));
    vars().assign("CZONPOS", municipalityCode(FUNSELPRO(supplier, "ZonPos")));

    const SupportFigures figures = computeFigures();
    const std::string issueDate = frame::NTOCSQL(vars().date("CFECFACO"));
    const DocumentCode code = computeCode(figures.totals, issueDate, codeInput("CHORA") + "-05:00");

    // The support cycle takes an existing XML as built for good: the file is there whole or not at all.
    writeWhole(file, [&](const std::string& partial) { return writeDocument(partial, figures, code, issueDate); });

    SignerArguments signer = credentialArguments("CNOMPRO");
    signer.documentNumber = fileNumber;
    signer.prefix = vars().text("FPREFIX");
    signer.partnerCheckDigit = trimmed("CRIFPRODV");
    signer.partnerTaxId = trimmed("CRIFPRO");
    signer.documentCode = code.code;
    signer.fixedText19 = "AE002";
    signer.fixedText20 = "FacturaVenta";
    signer.fixedText21 = "1207";
    signer.documentKind = std::string("9");  // a literal of one character trips GCC 12 (-Wrestrict)
    handOff(signer, true);
    return code.code;
}

}  // namespace documents
