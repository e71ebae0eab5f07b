#pragma once

// The figures of a document as the tax authority checks them: what each line carries (its
// amount, the base of its percent taxes and its taxes), and the header's totals computed as
// the sums of exactly that, so that the line-extension, tax-exclusive, tax-inclusive and
// payable totals and every tax total agree with the lines. Amounts are in the document's
// currency, rounded to cents. Nothing here reads variables or writes XML.

#include <span>
#include <string_view>
#include <vector>

namespace documents::ubl {

struct TaxScheme {
    std::string_view id, name;
};
inline constexpr TaxScheme kVat{"01", "IVA"};
inline constexpr TaxScheme kIcui{"35", "ICUI"};
inline constexpr TaxScheme kInc{"04", "INC"};
inline constexpr TaxScheme kBagTax{"22", "INC Bolsas"};
inline constexpr TaxScheme kIc{"02", "IC"};

// A percent tax has a rate and a taxable amount; a unit tax (bag tax, IC) has an amount per
// unit and a number of units instead, beside a taxable amount of its own form.
struct TaxSubtotal {
    double taxable = 0, amount = 0;
    double rate = 0;   // the percent, or the amount per unit
    double units = 0;  // unit taxes: the base unit measure
};

struct TaxTotal {
    TaxScheme scheme;
    bool perUnit = false;
    double amount = 0;  // the sum of the subtotals
    std::vector<TaxSubtotal> subtotals;
};

struct LineFigures {
    double lineExtension = 0;     // the line's amount, after its own allowance
    double taxable = 0;           // the base of its percent taxes
    std::vector<TaxTotal> taxes;  // one subtotal each, in the order written
    bool hasPercentTax() const;
};

struct DocumentTotals {
    double lineExtension = 0;  // sum of the lines' amounts
    double taxExclusive = 0;   // sum of the bases of the lines that carry a percent tax
    double taxInclusive = 0;   // line extension plus every tax total
    double allowance = 0;      // the document's discount
    double payable = 0;        // tax inclusive less the discount
    std::vector<TaxTotal> taxes;
    // The amount of the tax total of that scheme; 0 when the document has none.
    double tax(const TaxScheme& scheme) const;
};

// A sum of amounts in cents, rid of the binary remainder of the additions.
double cents(double amount);

// The header's figures from the lines: one tax total per scheme that a line carries, in the
// order given, with one subtotal per rate in the order the lines first show it.
DocumentTotals sumLines(const std::vector<LineFigures>& lines, double allowance, std::span<const TaxScheme> order);

}  // namespace documents::ubl
