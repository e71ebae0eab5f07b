/*
 * Derives a document's header totals from its lines. sumLines takes the schemes in the order
 * given, pools the lines' subtotals by scheme and rate, and builds the header amounts on the
 * pooled taxes. DocumentTotals::tax then reads one tax total back by scheme id.
 */
#include "documents/ubl_totals.h"

#include "runtime/numtext.h"

#include <cmath>

namespace documents::ubl {

namespace {

// Rates compare as they are written, to the cent.
bool sameRate(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

}  // namespace

bool LineFigures::hasPercentTax() const {
    for (const TaxTotal& t : taxes)
        if (!t.perUnit) return true;
    return false;
}

double DocumentTotals::tax(const TaxScheme& scheme) const {
    for (const TaxTotal& t : taxes)
        if (t.scheme.id == scheme.id) return t.amount;
    return 0;
}

double cents(double amount) { return rt::roundHalfAway(amount, 2); }

DocumentTotals sumLines(const std::vector<LineFigures>& lines, double allowance, std::span<const TaxScheme> order) {
    DocumentTotals d;
    for (const TaxScheme& scheme : order) {
        TaxTotal total{scheme, false, 0, {}};
        bool carried = false;
        for (const LineFigures& line : lines) {
            for (const TaxTotal& t : line.taxes) {
                if (t.scheme.id != scheme.id) continue;
                carried = true;
                total.perUnit = t.perUnit;
                for (const TaxSubtotal& s : t.subtotals) {
                    // Searched again for each subtotal, because emplace_back may move the groups
                    // and leave an earlier pointer dangling. Rates 19 and 19.001 both scale to
                    // 1900 and share a group.
                    TaxSubtotal* group = nullptr;
                    for (TaxSubtotal& g : total.subtotals)
                        if (sameRate(g.rate, s.rate)) group = &g;
                    if (!group) group = &total.subtotals.emplace_back(TaxSubtotal{0, 0, s.rate, 0});
                    group->taxable = cents(group->taxable + s.taxable);
                    group->amount = cents(group->amount + s.amount);
                    group->units += s.units;
                    total.amount = cents(total.amount + s.amount);
                }
            }
        }
        // A scheme missing from the order reaches neither the tax totals nor taxInclusive, so the
        // order must list each scheme in use, once.
        if (carried) d.taxes.push_back(std::move(total));
    }
    double taxes = 0;
    for (const TaxTotal& t : d.taxes) taxes += t.amount;
    for (const LineFigures& line : lines) {
        d.lineExtension += line.lineExtension;
        if (line.hasPercentTax()) d.taxExclusive += line.taxable;
    }
    d.lineExtension = cents(d.lineExtension);
    d.taxExclusive = cents(d.taxExclusive);
    // Lines of 100.00 with 19.00 of tax and an allowance of 10.00 give 119.00 here and 109.00
    // payable.
    d.taxInclusive = cents(d.lineExtension + taxes);
    d.allowance = cents(allowance);
    d.payable = cents(d.taxInclusive - d.allowance);
    return d;
}

}  // namespace documents::ubl
