/*
 * Recomputes the figures, digests and identifiers of an electronic invoice, credit note or debit
 * note from its XML and returns the rules it breaks, going on after a broken rule so that one run
 * reports as many as it can. check parses the file and hands the root element to a Checker, which
 * picks the element names that fit the kind of document and then runs its rule methods in a fixed
 * order. That order matters: the pass over the lines fills the sums and tax groups that the header
 * and total checks compare against. Amounts are held as whole millionths, so sums and comparisons
 * are exact and a tolerance appears only where a product was rounded. Missing elements read as
 * empty text, which lets the rules run on incomplete documents.
 */
#include "dian_rules.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace dianrules {

namespace {

// clang-format off
const std::string kWellFormed       = "XML 1.0 well-formed";
const std::string kNumberForm       = "number form";
const std::string kCustomization    = "CustomizationID";
const std::string kUuidScheme       = "UUID schemeName";
const std::string kUuidCode         = "FAD06 UUID = SHA-384 of the document's figures";
const std::string kSecurityCode     = "SoftwareSecurityCode = SHA-384 of SoftwareID + PIN + ID";
const std::string kNitCheckDigit    = "schemeID of a NIT (schemeName 31) = its check digit";
const std::string kAllowanceNumbers = "AllowanceCharge ID = 1, 2, ... in document order";
const std::string kLineCount        = "LineCountNumeric = number of lines";
const std::string kCurrency         = "currencyID = DocumentCurrencyCode";
const std::string kLineExtension    = "FAU02 LineExtensionAmount = sum of the lines";
const std::string kTaxExclusive     = "FAU04 TaxExclusiveAmount = sum of the taxed lines' bases";
const std::string kTaxInclusive     = "FAU06 TaxInclusiveAmount = LineExtensionAmount + taxes";
const std::string kAllowanceTotal   = "FAU08 AllowanceTotalAmount = sum of the allowances";
const std::string kChargeTotal      = "FAU10 ChargeTotalAmount = sum of the charges";
const std::string kPayable          = "FAU14 PayableAmount = TaxInclusive - allowances + charges - prepaid";
const std::string kTaxTotalSum      = "TaxTotal/TaxAmount = sum of its TaxSubtotals";
const std::string kTaxRate          = "TaxAmount = TaxableAmount x Percent";
const std::string kUnitTax          = "TaxAmount = BaseUnitMeasure x PerUnitAmount";
const std::string kHeaderTaxes      = "header TaxSubtotals = sums of the line TaxSubtotals per scheme and rate";
const std::string kOneBase          = "a line's percent taxes share one base";
const std::string kLineAmount       = "line LineExtensionAmount = quantity x price - allowances + charges";
const std::string kAllowanceRate    = "AllowanceCharge Amount = BaseAmount x MultiplierFactorNumeric";
const std::string kWithholding      = "WithholdingTaxTotal TaxAmount = TaxableAmount x Percent";
const std::string kDueDate          = "PaymentDueDate not before IssueDate";
const std::string kItemScheme       = "StandardItemIdentification/ID schemeID 999";
const std::string kDiscrepancy      = "DiscrepancyResponse present, before BillingReference";
const std::string kDiscrepancyRef   = "DiscrepancyResponse ReferenceID = referenced document";
const std::string kDiscrepancyCode  = "DiscrepancyResponse ResponseCode in the authority's list";
const std::string kDiscrepancyText  = "DiscrepancyResponse Description not empty";
const std::string kBillingScheme    = "BillingReference UUID schemeName CUFE-SHA384";
// clang-format on

// Numbers in millionths: every figure of the documents has at most six decimals, and products
// are taken in 128 bits.
using Micro = long long;
constexpr Micro kUnit = 1'000'000;
// One hundredth of the currency unit, 0.01 in millionths. Differences from a rate or a price are
// measured against this or its half, while plain sums must match to the millionth.
constexpr Micro kCent = 10'000;
constexpr Micro kHalfCent = 5'000;

// Accepts an optional minus, at least one digit and, after a point, one to six decimals. A plus
// sign, blanks, an exponent, ".5" and "5." all give nullopt, which the caller reports as a
// violation of the number form.
std::optional<Micro> parseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    Micro whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++wholeDigits) {
        if (wholeDigits >= 13) return std::nullopt;
        whole = whole * 10 + (s[i] - '0');
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++fractionDigits) {
            if (fractionDigits >= 6) return std::nullopt;
            fraction = fraction * 10 + (s[i] - '0');
        }
        if (fractionDigits == 0) return std::nullopt;
    }
    if (i != s.size() || wholeDigits == 0) return std::nullopt;
    // Scales the decimals to six places: "12.5" leaves fraction 5 with one digit, five
    // multiplications make it 500000, and the value becomes 12500000.
    for (int d = fractionDigits; d < 6; ++d) fraction *= 10;
    const Micro v = whole * kUnit + fraction;
    return negative ? -v : v;
}

std::string show(Micro v) {
    // The sign is taken off first and written separately, since -500000 / kUnit is 0 and would
    // print without its minus.
    const Micro a = v < 0 ? -v : v;
    std::string frac = std::to_string(a % kUnit);
    // Restores the leading zeros lost in the conversion: 50000 millionths become "050000" and are
    // then shortened to "05", giving 0.05. At least two decimals stay.
    frac.insert(0, 6 - frac.size(), '0');
    while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
    return (v < 0 ? "-" : "") + std::to_string(a / kUnit) + "." + frac;
}

// a × b, both in millionths, in millionths (exact for the figures of a document).
Micro times(Micro a, Micro b) { return static_cast<Micro>(static_cast<__int128>(a) * b / kUnit); }
// a × percent / 100.
Micro percentOf(Micro a, Micro percent) {
    // Both factors are in millionths, hence the extra kUnit in the divisor: 1000.00 at 19 % is
    // 1000000000 * 19000000 / 100000000 = 190000000, or 190.00. The division drops what lies below
    // a millionth.
    return static_cast<Micro>(static_cast<__int128>(a) * percent / (100 * kUnit));
}
Micro distance(Micro a, Micro b) { return a > b ? a - b : b - a; }

// Gives 96 lowercase hex digits for the 48 bytes of the digest. Callers compare the result as
// text, so a digest written in capitals in the document does not match.
std::string sha384(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha384(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 0x0F];
    }
    return out;
}

// Element access by local name, which is unique enough in these documents.
std::string_view localName(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// Looks at direct child elements only, in document order. A null node gives an empty list, and
// child, path, text and attr treat null in the same way, so lookups can be nested without a test
// at each step.
std::vector<xmlNode*> children(const xmlNode* n, std::string_view name) {
    std::vector<xmlNode*> out;
    if (!n) return out;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && localName(c) == name) out.push_back(c);
    return out;
}

xmlNode* child(const xmlNode* n, std::string_view name) {
    const auto all = children(n, name);
    return all.empty() ? nullptr : all.front();
}

// Follows the first child of each name and does not go back: if the first match lacks the next
// step, the result is null even when a later sibling has it.
xmlNode* path(const xmlNode* n, std::initializer_list<std::string_view> steps) {
    const xmlNode* at = n;
    for (std::string_view s : steps) {
        at = child(at, s);
        if (!at) return nullptr;
    }
    return const_cast<xmlNode*>(at);
}

// libxml2 hands over a string that the caller must free, so it is copied and released here. A
// missing element and an empty one both read as "", and surrounding blanks are kept.
std::string text(const xmlNode* n) {
    if (!n) return {};
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

std::string attr(const xmlNode* n, const char* name) {
    if (!n) return {};
    xmlChar* c = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

// Serves a single run: the sums start at zero and are only added to, and run moves the violations
// out. It borrows the nodes and the secrets, so the parsed document and the Secrets object must
// outlive it.
class Checker {
public:
    Checker(xmlNode* root, const Secrets& secrets) : root_(root), secrets_(secrets) {
        kind_ = std::string(localName(root));
        // A support document has the same root element as an invoice and is told apart by its type
        // code. The flag changes the expected UUID scheme and the text behind the digest; the
        // arithmetic rules stay the same.
        support_ = kind_ == "Invoice" && text(child(root, "InvoiceTypeCode")) == "05";
        lineName_ = kind_ == "Invoice" ? "InvoiceLine" : kind_ == "CreditNote" ? "CreditNoteLine" : "DebitNoteLine";
        quantityName_ = kind_ == "Invoice"      ? "InvoicedQuantity"
                        : kind_ == "CreditNote" ? "CreditedQuantity"
                                                : "DebitedQuantity";
        totalName_ = kind_ == "DebitNote" ? "RequestedMonetaryTotal" : "LegalMonetaryTotal";
        lines_ = children(root, lineName_);
    }

    std::vector<Violation> run() {
        header();
        currencies();
        // Must come before headerTaxes and monetaryTotal, because it fills lineGroups_,
        // lineExtension_ and taxedBases_. headerTaxes in turn has to precede monetaryTotal, which
        // needs taxes_. In another order these would still be zero or empty and correct documents
        // would fail.
        lines();
        headerTaxes();
        monetaryTotal();
        withholdings();
        if (kind_ != "Invoice") correction();
        code();
        securityCode();
        nitCheckDigits();
        allowanceNumbers();
        return std::move(out_);
    }

private:
    void fail(const std::string& rule, const std::string& detail) { out_.push_back({rule, detail}); }

    // A figure that cannot be read is reported and counts as 0, so the remaining rules still run;
    // one bad number can therefore bring further violations with it. A missing element counts as
    // unreadable, and an element read by two rules is reported by both.
    Micro amount(const xmlNode* n, const std::string& where) {
        const std::string t = text(n);
        const auto v = parseDecimal(t);
        if (!v) {
            fail(kNumberForm, where + ": \"" + t + "\"");
            return 0;
        }
        return *v;
    }
    // For elements that may be absent: none means zero without a violation, but one that is
    // present must still hold a proper number.
    Micro amountOr0(const xmlNode* n, const std::string& where) { return n ? amount(n, where) : 0; }

    void header() {
        const std::string customization = text(child(root_, "CustomizationID"));
        const std::string expected = kind_ == "CreditNote" ? "20" : kind_ == "DebitNote" ? "30" : "10";
        if (customization != expected) fail(kCustomization, customization + " instead of " + expected);
        const std::string scheme = attr(child(root_, "UUID"), "schemeName");
        const std::string expectedScheme = support_             ? "CUDS-SHA384"
                                           : kind_ == "Invoice" ? "CUFE-SHA384"
                                                                : "CUDE-SHA384";
        if (scheme != expectedScheme) fail(kUuidScheme, scheme + " instead of " + expectedScheme);
        const std::string count = text(child(root_, "LineCountNumeric"));
        // Compared as text, so "03" for three lines is a violation as well.
        if (count != std::to_string(lines_.size()))
            fail(kLineCount, count + " for " + std::to_string(lines_.size()) + " lines");
        const std::string issue = text(child(root_, "IssueDate"));
        for (const xmlNode* means : children(root_, "PaymentMeans")) {
            const std::string due = text(child(means, "PaymentDueDate"));
            // Year, month and day in fixed width sort as text in the order of time, so no date is
            // parsed. The length test catches a missing due date, which reads as empty; a due date
            // equal to the issue date passes.
            if (due.size() != 10 || due < issue) fail(kDueDate, due + " before " + issue);
        }
    }

    void currencies() {
        const std::string currency = text(child(root_, "DocumentCurrencyCode"));
        walk(root_, [&](const xmlNode* n) {
            // Tests for the attribute itself, not its value: an element without currencyID is
            // passed over, while one with an empty currencyID goes on and fails the comparison.
            if (!xmlHasProp(n, reinterpret_cast<const xmlChar*>("currencyID"))) return;
            const std::string c = attr(n, "currencyID");
            if (c != currency) fail(kCurrency, std::string(localName(n)) + " in " + c + ", document in " + currency);
        });
    }

    // Visits the elements below n, each parent before its children and in document order, but not
    // n itself. securityCode relies on this order to keep the first match.
    template <class F>
    static void walk(const xmlNode* n, const F& f) {
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            f(c);
            walk(c, f);
        }
    }

    // The key of a subtotal's group: its scheme and its percent or amount per unit as written.
    static std::string groupKey(const xmlNode* subtotal) {
        const xmlNode* category = child(subtotal, "TaxCategory");
        const std::string scheme = text(path(category, {"TaxScheme", "ID"}));
        const xmlNode* percent = child(category, "Percent");
        // The rate enters the key as written, so "19" and "19.00" form two groups; header and
        // lines must use the same spelling to meet. A key looks like "01 at 19.00 %".
        return scheme + (percent ? " at " + text(percent) + " %"
                                 : " at " + text(child(subtotal, "PerUnitAmount")) + " per unit");
    }

    // Sums over the subtotals that share one key. count tells how many were added, which sets the
    // tolerance for a header tax and reveals a key that appears twice in the header.
    struct Group {
        Micro taxable = 0, amount = 0, units = 0;
        int count = 0;
    };

    // Checks a tax total's own arithmetic; tolerance in cents for the rounding of summed lines.
    void taxTotal(const xmlNode* total, const std::string& where, const std::map<std::string, Group>* lineGroups) {
        Micro sum = 0;
        for (const xmlNode* s : children(total, "TaxSubtotal")) {
            const Micro taxable = amount(child(s, "TaxableAmount"), where + " TaxableAmount");
            const Micro tax = amount(child(s, "TaxAmount"), where + " TaxAmount");
            sum += tax;
            const std::string key = groupKey(s);
            // A header tax adds up line taxes that were rounded one by one, so its tolerance grows
            // with their number: with three lines it may be off by less than 0.03. Line totals
            // pass no groups and keep 1, as does a key that no line carries, which headerTaxes
            // reports.
            int count = 1;
            if (lineGroups) {
                auto g = lineGroups->find(key);
                if (g != lineGroups->end()) count = g->second.count;
            }
            const xmlNode* percent = path(s, {"TaxCategory", "Percent"});
            // The presence of Percent decides the formula; without it the tax must be units times
            // amount per unit, and a missing unit element is then reported as a bad number.
            if (percent) {
                const Micro exact = percentOf(taxable, amount(percent, where + " Percent"));
                // A full cent off already fails. For one subtotal of 1000.00 at 19.00 % the exact
                // tax is 190.00: 190.009 passes and 190.01 does not.
                if (distance(tax, exact) >= kCent * count)
                    fail(kTaxRate, where + " " + key + ": " + show(tax) + " for " + show(exact));
            } else {
                const Micro exact = times(amount(child(s, "BaseUnitMeasure"), where + " BaseUnitMeasure"),
                                          amount(child(s, "PerUnitAmount"), where + " PerUnitAmount"));
                if (distance(tax, exact) >= kCent * count)
                    fail(kUnitTax, where + " " + key + ": " + show(tax) + " for " + show(exact));
            }
        }
        const Micro stated = amount(child(total, "TaxAmount"), where + " TaxAmount");
        // No tolerance here, because the stated total is compared with the stated subtotals, whose
        // sum involves no rounding.
        if (stated != sum) fail(kTaxTotalSum, where + ": " + show(stated) + " for " + show(sum));
    }

    void lines() {
        int n = 0;
        for (const xmlNode* line : lines_) {
            // Lines are named by their position from 1, not by an identifier read from the
            // document, so the message fits even when that identifier is wrong.
            const std::string where = lineName_ + " " + std::to_string(++n);
            const Micro extension = amount(child(line, "LineExtensionAmount"), where + " LineExtensionAmount");
            lineExtension_ += extension;

            Micro adjustments = 0;
            for (const xmlNode* a : children(line, "AllowanceCharge")) {
                const Micro value = allowance(a, where, 1);
                // Anything other than the exact text "true" is deducted, including a missing
                // indicator. Three units at 10.00 with an allowance of 5.00 thus give 25.00 as the
                // expected amount.
                adjustments += text(child(a, "ChargeIndicator")) == "true" ? value : -value;
            }
            const Micro price = amount(path(line, {"Price", "PriceAmount"}), where + " PriceAmount");
            const Micro quantity = amount(child(line, quantityName_.c_str()), where + " quantity");
            const Micro expected = times(quantity, price) + adjustments;
            // The quantity is written to the cent: half a cent of it may move the product.
            const Micro slack = kHalfCent + times(price < 0 ? -price : price, kHalfCent);
            // At a price of 2000.00, half a hundredth of the quantity moves the product by 10.00,
            // so the slack is 10.005. A difference equal to the slack still passes.
            if (distance(extension, expected) > slack)
                fail(kLineAmount, where + ": " + show(extension) + " for " + show(expected));

            // Declared inside the loop over the lines, so that a line without a percent tax does
            // not inherit the base of the line before it.
            std::optional<Micro> base;
            for (const xmlNode* total : children(line, "TaxTotal")) {
                taxTotal(total, where, nullptr);
                for (const xmlNode* s : children(total, "TaxSubtotal")) {
                    // The map creates a zeroed group on the first use of a key. Every subtotal is
                    // grouped, per-unit taxes included, before the test below leaves those out of
                    // the taxed base.
                    Group& g = lineGroups_[groupKey(s)];
                    const Micro taxable = amount(child(s, "TaxableAmount"), where + " TaxableAmount");
                    g.taxable += taxable;
                    g.amount += amount(child(s, "TaxAmount"), where + " TaxAmount");
                    g.units += amountOr0(child(s, "BaseUnitMeasure"), where + " BaseUnitMeasure");
                    ++g.count;
                    if (!path(s, {"TaxCategory", "Percent"})) continue;
                    if (base && *base != taxable) fail(kOneBase, where + ": " + show(*base) + " and " + show(taxable));
                    base = taxable;
                }
            }
            // Added once per line however many percent taxes it bears: a base of 100.00 under two
            // of them adds 100.00, not 200.00. A line with per-unit taxes alone adds nothing.
            if (base) taxedBases_ += *base;

            const xmlNode* id = path(line, {"Item", "StandardItemIdentification", "ID"});
            if (!id || attr(id, "schemeID") != "999")
                fail(kItemScheme, where + ": schemeID \"" + attr(id, "schemeID") + "\"");
        }
    }

    // An allowance or charge: Amount = BaseAmount × MultiplierFactorNumeric / 100 (the factor is
    // written to the hundredth, and a document's allowance sums the rounding of its lines).
    Micro allowance(const xmlNode* a, const std::string& where, std::size_t roundings) {
        const Micro value = amount(child(a, "Amount"), where + " AllowanceCharge Amount");
        const xmlNode* factor = child(a, "MultiplierFactorNumeric");
        const xmlNode* baseNode = child(a, "BaseAmount");
        // Without both a factor and a base there is nothing to recompute, and the stated amount is
        // taken as it is.
        if (factor && baseNode) {
            const Micro base = amount(baseNode, where + " BaseAmount");
            const Micro exact = percentOf(base, amount(factor, where + " MultiplierFactorNumeric"));
            // The second part covers a factor rounded to two decimals: on a base of 1000000.00
            // half a hundredth of a percent is 50.00, so with one rounding the slack is 50.005.
            const Micro slack =
                kHalfCent * static_cast<Micro>(roundings) + percentOf(base < 0 ? -base : base, kHalfCent);
            if (distance(value, exact) > slack)
                fail(kAllowanceRate, where + ": " + show(value) + " for " + show(exact));
        }
        // The stated amount goes back even when the rate check failed, so the totals are tested
        // against the document's own figures and not against a corrected value.
        return value;
    }

    void headerTaxes() {
        std::map<std::string, Group> header;
        for (const xmlNode* total : children(root_, "TaxTotal")) {
            taxTotal(total, "TaxTotal", &lineGroups_);
            taxes_ += amount(child(total, "TaxAmount"), "TaxTotal TaxAmount");
            for (const xmlNode* s : children(total, "TaxSubtotal")) {
                Group& g = header[groupKey(s)];
                g.taxable += amount(child(s, "TaxableAmount"), "TaxTotal TaxableAmount");
                g.amount += amount(child(s, "TaxAmount"), "TaxTotal TaxAmount");
                g.units += amountOr0(child(s, "BaseUnitMeasure"), "TaxTotal BaseUnitMeasure");
                ++g.count;
            }
        }
        // The union of both sides' keys is needed: going through one map alone would miss the
        // groups that exist only in the other.
        std::set<std::string> keys;
        for (const auto& [k, g] : header) keys.insert(k);
        for (const auto& [k, g] : lineGroups_) keys.insert(k);
        for (const std::string& k : keys) {
            const auto h = header.find(k), l = lineGroups_.find(k);
            if (h == header.end()) {
                fail(kHeaderTaxes, k + ": carried by lines, missing in the header");
            } else if (l == lineGroups_.end()) {
                fail(kHeaderTaxes, k + ": in the header, carried by no line");
            } else if (h->second.count != 1) {
                // Two header subtotals for one key are reported even if together they equal the
                // lines, and their sums are then not compared.
                fail(kHeaderTaxes, k + ": " + std::to_string(h->second.count) + " header subtotals");
            } else if (h->second.taxable != l->second.taxable || h->second.amount != l->second.amount ||
                       h->second.units != l->second.units) {
                // The units are part of the comparison but not of the message, so a violation
                // showing equal figures on both sides means that the units differ.
                fail(kHeaderTaxes, k + ": header " + show(h->second.taxable) + " / " + show(h->second.amount) +
                                       ", lines " + show(l->second.taxable) + " / " + show(l->second.amount));
            }
        }
    }

    void monetaryTotal() {
        // Without the total element one violation is reported and the method ends; the document's
        // own allowances and charges are then not checked either.
        const xmlNode* t = child(root_, totalName_);
        if (!t) {
            fail(kLineExtension, "no " + totalName_);
            return;
        }
        auto field = [&](const char* name) { return amountOr0(child(t, name), totalName_ + " " + name); };
        const Micro extension = field("LineExtensionAmount"), exclusive = field("TaxExclusiveAmount");
        const Micro inclusive = field("TaxInclusiveAmount"), allowances = field("AllowanceTotalAmount");
        const Micro charges = field("ChargeTotalAmount"), prepaid = field("PrepaidAmount");
        const Micro rounding = field("PayableRoundingAmount"), payable = field("PayableAmount");
        Micro documentAllowances = 0, documentCharges = 0;
        for (const xmlNode* a : children(root_, "AllowanceCharge")) {
            // A document allowance may gather one rounding per line, so the number of lines scales
            // the slack; the minimum of 1 keeps half a cent for a document without lines.
            const Micro value = allowance(a, "AllowanceCharge", std::max<std::size_t>(1, lines_.size()));
            (text(child(a, "ChargeIndicator")) == "true" ? documentCharges : documentAllowances) += value;
        }
        if (extension != lineExtension_) fail(kLineExtension, show(extension) + " for " + show(lineExtension_));
        if (exclusive != taxedBases_) fail(kTaxExclusive, show(exclusive) + " for " + show(taxedBases_));
        // Built on the stated line extension, not on the sum of the lines, so an error in that
        // field is reported under its own rule and does not spread to this one.
        if (inclusive != extension + taxes_)
            fail(kTaxInclusive, show(inclusive) + " for " + show(extension) + " + " + show(taxes_));
        if (allowances != documentAllowances)
            fail(kAllowanceTotal, show(allowances) + " for " + show(documentAllowances));
        if (charges != documentCharges) fail(kChargeTotal, show(charges) + " for " + show(documentCharges));
        // 1190.00 with 100.00 of allowances, 20.00 of charges and 10.00 prepaid leaves 1100.00.
        // The payable rounding is added with its sign and is zero when absent.
        const Micro expected = inclusive - allowances + charges - prepaid + rounding;
        if (payable != expected) fail(kPayable, show(payable) + " for " + show(expected));
    }

    // Checks these totals only against themselves: withheld amounts enter neither taxes_ nor the
    // payable amount. Each subtotal needs a percent, since a missing one is reported as a bad
    // number.
    void withholdings() {
        for (const xmlNode* total : children(root_, "WithholdingTaxTotal")) {
            Micro sum = 0;
            for (const xmlNode* s : children(total, "TaxSubtotal")) {
                const Micro taxable = amount(child(s, "TaxableAmount"), "WithholdingTaxTotal TaxableAmount");
                const Micro tax = amount(child(s, "TaxAmount"), "WithholdingTaxTotal TaxAmount");
                const Micro exact =
                    percentOf(taxable, amount(path(s, {"TaxCategory", "Percent"}), "withholding Percent"));
                if (distance(tax, exact) >= kCent)
                    fail(kWithholding, groupKey(s) + ": " + show(tax) + " for " + show(exact));
                sum += tax;
            }
            if (sum != amount(child(total, "TaxAmount"), "WithholdingTaxTotal TaxAmount"))
                fail(kTaxTotalSum, "WithholdingTaxTotal");
        }
    }

    void correction() {
        const xmlNode* discrepancy = nullptr;
        bool billingFirst = false;
        for (const xmlNode* c = root_->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            // Only a billing reference met before the first discrepancy response sets the flag;
            // further ones after it do no harm.
            if (localName(c) == "BillingReference" && !discrepancy) billingFirst = true;
            if (localName(c) == "DiscrepancyResponse" && !discrepancy) discrepancy = c;
        }
        if (!discrepancy || billingFirst) {
            fail(kDiscrepancy, discrepancy ? "after the billing reference" : "missing");
            // A response in the wrong place is still examined below, while a missing one ends the
            // method, as the remaining rules would only repeat that it is missing.
            if (!discrepancy) return;
        }
        const xmlNode* reference = path(root_, {"BillingReference", "InvoiceDocumentReference"});
        const std::string referenced = text(child(reference, "ID"));
        // The emptiness test is needed because two missing identifiers would read as "" and
        // compare equal.
        if (text(child(discrepancy, "ReferenceID")) != referenced || referenced.empty())
            fail(kDiscrepancyRef, text(child(discrepancy, "ReferenceID")) + " for " + referenced);
        const std::string code = text(child(discrepancy, "ResponseCode"));
        const std::set<std::string> allowed = kind_ == "CreditNote" ? std::set<std::string>{"1", "2", "3", "4", "5"}
                                                                    : std::set<std::string>{"1", "2", "3", "4"};
        if (!allowed.contains(code)) fail(kDiscrepancyCode, "\"" + code + "\"");
        if (text(child(discrepancy, "Description")).empty()) fail(kDiscrepancyText, "empty");
        const std::string scheme = attr(child(reference, "UUID"), "schemeName");
        if (scheme != "CUFE-SHA384") fail(kBillingScheme, "\"" + scheme + "\"");
    }

    // The code as the authority recomputes it from the document.
    void code() {
        // Finds the first subtotal of the scheme but returns the tax amount of the whole TaxTotal
        // around it. A scheme that does not occur gives "0.00", so its place in the digest text is
        // never left out.
        auto taxOf = [&](std::string_view scheme) {
            for (const xmlNode* total : children(root_, "TaxTotal"))
                for (const xmlNode* s : children(total, "TaxSubtotal"))
                    if (text(path(s, {"TaxCategory", "TaxScheme", "ID"})) == scheme)
                        return text(child(total, "TaxAmount"));
            return std::string("0.00");
        };
        const xmlNode* t = child(root_, totalName_);
        // The digest runs over the figures as written and not as parsed: "100.0" and "100.00" are
        // equal amounts but give different digests.
        const std::string head = text(child(root_, "ID")) + text(child(root_, "IssueDate")) +
                                 text(child(root_, "IssueTime")) + text(child(t, "LineExtensionAmount"));
        const std::string supplier =
            text(path(root_, {"AccountingSupplierParty", "Party", "PartyTaxScheme", "CompanyID"}));
        const std::string customer =
            text(path(root_, {"AccountingCustomerParty", "Party", "PartyTaxScheme", "CompanyID"}));
        const std::string payable = text(child(t, "PayableAmount"));
        const std::string environment = text(child(root_, "ProfileExecutionID"));
        std::string input;
        // The order of the parts is fixed, with scheme 04 before 03. A support document carries
        // scheme 01 alone and puts the supplier first like the others; of the three endings, only
        // an ordinary invoice uses the technical key, all else the PIN.
        if (support_)
            input = head + "01" + taxOf("01") + payable + supplier + customer + secrets_.pin + environment;
        else
            input = head + "01" + taxOf("01") + "04" + taxOf("04") + "03" + taxOf("03") + payable + supplier +
                    customer + (kind_ == "Invoice" ? secrets_.technicalKey : secrets_.pin) + environment;
        const std::string uuid = text(child(root_, "UUID"));
        if (sha384(input) != uuid) fail(kUuidCode, "not the digest of " + input);
    }

    // The security code over the number as written.
    void securityCode() {
        const xmlNode* security = nullptr;
        const xmlNode* softwareId = nullptr;
        // walk cannot be stopped early, so the null tests keep the first match of each name. If an
        // element is missing its text is empty, and the comparison below reports it.
        walk(root_, [&](const xmlNode* n) {
            if (!security && localName(n) == "SoftwareSecurityCode") security = n;
            if (!softwareId && localName(n) == "SoftwareID") softwareId = n;
        });
        const std::string input = text(softwareId) + secrets_.pin + text(child(root_, "ID"));
        if (sha384(input) != text(security)) fail(kSecurityCode, "not the digest of " + input);
    }

    // The tax authority's check digit of a NIT: the digits weighted from the right, modulo 11.
    static std::optional<int> nitCheckDigit(const std::string& nit) {
        static constexpr int kWeights[] = {3, 7, 13, 17, 19, 23, 29, 37, 41, 43, 47, 53, 59, 67, 71};
        // There is one weight for each of at most fifteen digits; a longer or empty number has no
        // check digit, and the caller reports it as a violation.
        if (nit.empty() || nit.size() > std::size(kWeights)) return std::nullopt;
        int sum = 0;
        for (std::size_t i = 0; i < nit.size(); ++i) {
            const char d = nit[nit.size() - 1 - i];
            // Separators are not skipped: a number written with points, blanks or a dash gives
            // nullopt.
            if (d < '0' || d > '9') return std::nullopt;
            sum += (d - '0') * kWeights[i];
        }
        const int r = sum % 11;
        // For "123" the sum is 3*3 + 2*7 + 1*13 = 36, the remainder 3 and the digit 8. Remainders
        // 0 and 1 stand for themselves, because 11 - r would give 11 or 10, which is no single
        // digit.
        return r > 1 ? 11 - r : r;
    }

    void nitCheckDigits() {
        walk(root_, [&](const xmlNode* n) {
            if (attr(n, "schemeName") != "31") return;
            const std::string nit = text(n), digit = attr(n, "schemeID");
            const auto expected = nitCheckDigit(nit);
            if (!expected || digit != std::to_string(*expected))
                fail(kNitCheckDigit, std::string(localName(n)) + " " + nit + ": schemeID \"" + digit + "\"");
        });
    }

    void allowanceNumbers() {
        int n = 0;
        for (const xmlNode* a : children(root_, "AllowanceCharge")) {
            const std::string id = text(child(a, "ID"));
            // n is raised inside the condition, so the message below already shows the expected
            // number. The comparison is by text, and "01" is refused for the first one.
            if (id != std::to_string(++n)) fail(kAllowanceNumbers, "\"" + id + "\" for " + std::to_string(n));
        }
    }

    xmlNode* root_;
    const Secrets& secrets_;
    std::string kind_, lineName_, quantityName_, totalName_;
    bool support_ = false;
    std::vector<xmlNode*> lines_;
    std::map<std::string, Group> lineGroups_;
    // The first two are summed up by lines and the third by headerTaxes; monetaryTotal then
    // compares them with the stated totals.
    Micro lineExtension_ = 0, taxedBases_ = 0, taxes_ = 0;
    std::vector<Violation> out_;
};

}  // namespace

std::vector<Violation> check(const std::filesystem::path& file, const Secrets& secrets) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    // The options keep the parser off the network and stop it from printing; the error remains
    // stored in the context, from where the message is taken.
    xmlDocPtr doc = xmlCtxtReadFile(context, file.string().c_str(), nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::vector<Violation> out;
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(context);
        out.push_back({kWellFormed, e && e->message ? e->message : "not parsed"});
    } else {
        // The violations hold their own strings, so they remain valid after the document and its
        // nodes are freed on the next line.
        out = Checker(xmlDocGetRootElement(doc), secrets).run();
        xmlFreeDoc(doc);
    }
    // Freed last because the error read above belongs to the context and goes with it.
    xmlFreeParserCtxt(context);
    return out;
}

// One line per violation; an empty list gives an empty string.
std::string describe(const std::vector<Violation>& violations) {
    std::string out;
    for (const Violation& v : violations) out += v.rule + ": " + v.detail + "\n";
    return out;
}

}  // namespace dianrules
