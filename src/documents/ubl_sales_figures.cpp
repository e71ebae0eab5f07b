/*
 * Turns the DetaFaVe rows of one document into the amounts written for it, in the document's
 * currency. computeSalesFigures reads the rows with readLines, works out each with figuresOf and
 * gives the carried figures to sumLines for the header. The variables OCONEXIONM, CNROFAVE,
 * CDTOTOTPV and CDTOTOTV must be loaded before the call.
 */
#include "documents/ubl_sales_figures.h"

#include "documents/lookups.h"
#include "frame/database.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents::ubl {

namespace {

using frame::DOSDEC;
using frame::ROUNDHALFEVEN;
using rt::Value;
using rt::vars;

// The order of the document's tax totals.
constexpr TaxScheme kTaxOrder[] = {kVat, kIcui, kInc, kBagTax, kIc};

// A brand or model: the article's, or the fixed text when it has none.
std::string orDefault(const Value& v, const char* byDefault) { return v.isBlank() ? byDefault : rt::trim(v.asText()); }

std::vector<SalesLine> readLines(bool exportDoc) {
    auto rs = frame::ABRETABLAMYSQL(vars().read("OCONEXIONM").asObjectOf<ado::Connection>(),
                                    "Select CodArt, ISCVEN, PREVEN, REBVEN, DTOVEN, IVAVEN, CANVEN, ICUI, RIvaISC, "
                                    "BIvaISC, PIvaISC From DetaFaVe Where NroFaVe = ?",
                                    {vars().read("CNROFAVE")});
    std::vector<SalesLine> lines;
    for (; !rs->eof(); rs->moveNext()) {
        auto n = [&](const char* column) { return rs->value(column).asNumber(); };
        SalesLine& l = lines.emplace_back();
        l.code = rs->value("CodArt");
        l.inc = n("ISCVEN");
        l.price = n("PREVEN");
        l.rebate = n("REBVEN");
        l.discount = n("DTOVEN");
        l.vat = n("IVAVEN");
        l.quantity = n("CANVEN");
        l.icui = n("ICUI");
        l.unitTax = n("RIvaISC");
        l.bagTax = n("BIvaISC");
        l.incFlag = n("PIvaISC");
    }
    rs->close();
    for (SalesLine& l : lines) {
        l.vatClass = articleVatClass(l.code);
        l.description = articleDescription(l.code);
        if (!exportDoc) continue;
        l.brand = orDefault(FUNSELART(l.code, "CODMAR"), "Unica");
        l.model = orDefault(FUNSELART(l.code, "MODELO"), "Unico");
        l.tariffHeading = rt::trim(FUNSELART(l.code, "CODARA").asText());
    }
    return lines;
}

// The rebate includes VAT, so its net part comes off the price first: price 100, rebate 11.90 and
// VAT 19 leave 90. With a 10 percent discount, quantity 1 and factor 1, a note gets unit 81 and no
// discount, an invoice unit 90 and discount 9; both carry 81.
SalesLineFigures figuresOf(const SalesLine& l, bool note, const DocumentCurrency& currency, double globalPercent) {
    SalesLineFigures f;
    f.line = l;
    const double afterRebate = l.price - DOSDEC(l.rebate / (1 + l.vat / 100), 2);
    const double unit = note ? ROUNDHALFEVEN(afterRebate * (1 - l.discount / 100)) : DOSDEC(afterRebate, 2);
    // An export line is converted from the local price times the quantity and rounded once; its
    // price keeps the fraction of a cent that the line's amount needs.
    f.price = unit * currency.factor;
    f.gross = ROUNDHALFEVEN(unit * l.quantity * currency.factor);
    if (!note && l.discount != 0 && f.gross != 0) f.discount = ROUNDHALFEVEN(f.gross * l.discount / 100);

    LineFigures& c = f.carried;
    c.lineExtension = cents(f.gross - f.discount);
    c.taxable = globalPercent == 0 ? c.lineExtension : ROUNDHALFEVEN(c.lineExtension * (1 - globalPercent / 100));
    auto percentTax = [&](const TaxScheme& scheme, double rate, double amount) {
        c.taxes.push_back({scheme, false, amount, {{c.taxable, amount, rate, 0}}});
    };
    // Class 7 keeps a VAT entry even at rate 0; a line of another class at rate 0 gets none.
    if (l.vat != 0 || l.vatClass == 7) percentTax(kVat, l.vat, lineTax(c.taxable * l.vat / 100));
    if (l.icui != 0) percentTax(kIcui, l.icui, ROUNDHALFEVEN(c.taxable * l.icui / 100));
    if (l.inc != 0 || l.incFlag != 0) percentTax(kInc, l.inc, lineTax(c.taxable * l.inc / 100));
    if (l.unitTax != 0) {  // counted in the units the document shows
        const bool bag = l.bagTax != 0;
        const double units = cents(l.quantity), perUnit = currency.convert(l.unitTax);
        const double amount = ROUNDHALFEVEN(perUnit * units);
        // bagTax only picks the scheme; the money comes from unitTax. The taxable field is 0 for
        // the bag tax and the number of units for IC.
        c.taxes.push_back({bag ? kBagTax : kIc, true, amount, {{bag ? 0 : units, amount, perUnit, units}}});
    }
    return f;
}

}  // namespace

SalesFigures computeSalesFigures(bool note, const DocumentCurrency& currency) {
    const double percent = vars().number("CDTOTOTPV"), amount = vars().number("CDTOTOTV");
    SalesFigures figures;
    std::vector<LineFigures> carried;
    double discount = 0;
    for (const SalesLine& l : readLines(currency.foreign)) {
        const SalesLineFigures& f = figures.lines.emplace_back(figuresOf(l, note, currency, percent));
        carried.push_back(f.carried);
        // Adding the rounded differences keeps the header equal to the lines: three lines of 0.33
        // at 10 percent give 0.03 each, 0.09 in all, where 10 percent of 0.99 would round to 0.10.
        discount += f.carried.lineExtension - f.carried.taxable;
    }
    if (percent == 0) discount = currency.convert(amount);
    figures.totals = sumLines(carried, discount, kTaxOrder);
    if (percent != 0 || amount != 0) {
        const double base = figures.totals.lineExtension, taken = figures.totals.allowance;
        // A percent wins over an amount. For an amount alone the percent is derived, 50 on a base
        // of 1000 giving 5; a base of 0 gives 0 and avoids the division.
        figures.discount = Discount{percent != 0 ? percent : base != 0 ? taken / base * 100 : 0, taken, base};
    }
    return figures;
}

}  // namespace documents::ubl
