// The header's figures summed from the lines.

#include "documents/ubl_totals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace documents::ubl;

namespace {

LineFigures vatLine(double rate, double taxable) {
    return {taxable, taxable, {{kVat, false, taxable * rate / 100, {{taxable, taxable * rate / 100, rate, 0}}}}};
}

}  // namespace

TEST(UblTotals, RatesThatAgreeToTheCentShareOneSubtotal) {
    const TaxScheme order[] = {kVat};
    struct Case {
        const char* what;
        double first, second;
        std::size_t subtotals;
    } const cases[] = {
        {"one rate written twice", 19, 19, 1}, {"equal at cents, apart below them", 19.004, 18.996, 1},
        {"a cent apart", 19, 19.01, 2},        {"a cent apart, just below and above the half cent", 19.004, 19.006, 2},
        {"a whole point apart", 5, 19, 2},
    };
    for (const Case& c : cases) {
        const DocumentTotals d = sumLines({vatLine(c.first, 100), vatLine(c.second, 200)}, 0, order);
        ASSERT_EQ(d.taxes.size(), 1u) << c.what;
        EXPECT_EQ(d.taxes[0].subtotals.size(), c.subtotals) << c.what;
        // The subtotal keeps the first line's rate as given, 19.004 and not 19.00. Taxable is 100
        // + 200 when merged, 100 when apart.
        EXPECT_DOUBLE_EQ(d.taxes[0].subtotals[0].rate, c.first) << c.what;
        EXPECT_DOUBLE_EQ(d.taxes[0].subtotals[0].taxable, c.subtotals == 1 ? 300 : 100) << c.what;
    }
}
