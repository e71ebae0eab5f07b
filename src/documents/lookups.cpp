#include "documents/lookups.h"

#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/ado/recordset.h"
#include "platform/ado/types.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace documents {
namespace {

using rt::Value;

// The key rule of every lookup: no value, the number 0, or a text of blanks only.
bool emptyKey(const Value& key) {
    // The number 0 is empty but the text "0" is not: that one is searched for like other codes.
    return key.isEmpty() || (key.isNumber() && key.asNumber() == 0) || (key.isText() && rt::trim(key.asText()).empty());
}

Value trimmed(const Value& key) { return key.isText() ? Value(rt::trim(key.asText())) : key; }

// Column names are identifiers in the query text, never parameters: only plain names pass.
bool plainName(std::string_view name) {
    // This check is what lets quoted() wrap a name without escaping: a backtick, blank or dot
    // cannot get through. An empty name is refused because it would leave an empty identifier in
    // the query.
    if (name.empty()) return false;
    for (char c : name)
        if (!rt::isLetter(c) && !rt::isDigit(c) && c != '_') return false;
    return true;
}

// Does no escaping, so pass it a literal or a name that plainName has accepted.
std::string quoted(std::string_view name) {
    std::string out(1, '`');  // not "`" + text: GCC 12 warns falsely (-Wrestrict) on that form
    out += name;
    return out += '`';
}

double divide(double a, double b) {
    // Floating-point division by zero would quietly give infinity or NaN. Raising instead sends
    // control to the caller's guard, which keeps the factor it had before.
    if (b == 0) throw rt::RuntimeError("division by zero");
    return a / b;
}

bool hasRow(ado::Recordset& rs) {
    try {
        // A failing end-of-rows test counts as no row, so callers fall back to the empty value.
        return !rs.eof();
    } catch (const std::exception&) {
        return false;
    }
}

// The empty value of the first column's kind; the empty text when its type cannot be read.
Value emptyOfFirstColumn(ado::Recordset& rs) {
    try {
        // A missing row of a date, logical or text column therefore reads as the empty text, and
        // one of a timestamp column as 0, since COLTYPE gives "N" for it.
        return COLTYPE(rs.fieldInfo(0).type) == "N" ? Value(0) : Value(std::string());
    } catch (const std::exception&) {
        return Value(std::string());
    }
}

// The first column of the first row, or the empty value when there is none or it cannot be read.
Value firstValue(ado::Recordset& rs, bool* found = nullptr) {
    // The fallback is prepared first, so that a value that fails to read still leaves one of the
    // column's kind. The found flag is set before the read and stays true in that case: it reports
    // the row, not the value.
    Value result = emptyOfFirstColumn(rs);
    if (!hasRow(rs)) return result;
    if (found) *found = true;
    try {
        result = rs.value(0);
    } catch (const std::exception&) {}
    return result;
}

// The row that a one-column lookup reads.
struct RowQuery {
    const char* table;
    std::string condition;  // with a "?" for each value
    std::vector<Value> params;
    // When set, the condition and parameters are ignored and the query serves just to learn the
    // column's type.
    bool keyEmpty = false;
    bool keyRefused = false;  // a key that cannot be compared: the query marker
};

// How far a lookup got: no clone, a clone but no usable query, or a query that was opened and
// read.
enum class Outcome { NoClone, NoQuery, Read };

struct LookupResult {
    Outcome outcome = Outcome::NoClone;
    Value value;
    bool found = false;
};

LookupResult lookUp(const RowQuery& q, std::string_view column) {
    LookupResult r;
    TemplateClone clone;
    if (!clone) return r;
    // The outcome is moved on before each step is tried, so an early return already carries the
    // right failure. A refused column name counts as a failed query, and this is tested before the
    // key, so it wins over an empty key.
    r.outcome = Outcome::NoQuery;
    if (!plainName(column)) return r;
    const std::string select = "Select " + quoted(column) + " From " + q.table;
    if (q.keyEmpty) {
        // Only the column's description is needed: this works on an empty table too.
        if (!clone.open(select + " Limit 1")) return r;
        // The found flag stays false here, which keeps FUNSELUND from applying its factor rule to
        // an empty value.
        r.value = emptyOfFirstColumn(clone.rows());
    } else {
        if (q.keyRefused || !clone.open(select + " Where " + q.condition + " Limit 1", q.params)) return r;
        r.value = firstValue(clone.rows(), &r.found);
    }
    r.outcome = Outcome::Read;
    return r;
}

Value result(const LookupResult& r, const Value& queryMarker) {
    switch (r.outcome) {
    case Outcome::NoClone: return Value(false);
    case Outcome::NoQuery: return queryMarker;
    case Outcome::Read: break;
    }
    return r.value;
}

// The two query markers. The article and ticket lookups answer a failed query with true, the
// others with no value.
const Value kNoValue;
const Value kTrue(true);

Value byKey(const char* table, const char* keyColumn, const Value& key, std::string_view column,
            const Value& queryMarker) {
    RowQuery q{table, quoted(keyColumn) + " = ?", {key}};
    q.keyEmpty = emptyKey(key);
    return result(lookUp(q, column), queryMarker);
}

// The factor rules of the unit columns: 999999 means "per kilo" (1 / (Peso / 1000) / quantity,
// and the flag becomes 0), 9999 "kilos per unit" ((Peso / 1000) * quantity). Peso and the
// quantity are read only when a rule applies; a Peso or quantity of 0 in the first rule raises,
// for the caller's guard, before the flag changes.
template <class Quantity>
double unitFactor(double factor, const Value& articleCode, Quantity quantity, Value* flag) {
    // The factor is rounded just for the comparison, so a stored 9999.2 still selects the second
    // rule, while a factor outside both rules is returned unrounded. With a Peso of 500 and a
    // quantity of 12, 9999 gives 0.5 * 12 = 6 and 999999 gives 1 / 0.5 / 12 = 0.1667.
    const double whole = rt::roundHalfAway(factor, 0);
    if (whole != 999999 && whole != 9999) return factor;
    const double kilos = FUNSELART(articleCode, "Peso").asNumber() / 1000;
    if (whole == 9999) return kilos * quantity();
    const double perKilo = divide(divide(1, kilos), quantity());
    if (flag) *flag = Value(0);
    return perKilo;
}

// A name that is not a text becomes the empty name, which plainName refuses, so the script gets
// the query marker instead of an error.
std::string columnArg(const Value& v) { return v.isText() ? v.asText() : std::string(); }

}  // namespace

TemplateClone::TemplateClone() {
    try {
        if (const auto orcs = rt::vars().object<ado::Recordset>("ORCS")) rs_ = orcs->clone();
    } catch (const std::exception&) {
        rs_ = nullptr;
    }
}

TemplateClone::~TemplateClone() {
    if (rs_) rs_->close();
}

bool TemplateClone::open(std::string sql, std::vector<Value> params) {
    rs_->close();
    try {
        rs_->setSource(sql);
        rs_->setParameters(std::move(params));
        rs_->open();
        return rs_->isOpen();
    } catch (const std::exception& e) {
        frame::noteFailure(frame::kCycleLog, "query " + sql, e.what());  // the values are bound, never in it
        return false;
    }
}

std::string COLTYPE(int adoType) {
    using namespace ado;
    if (adoType == adArray) return "A";
    if (isTextType(adoType)) return "C";
    if (isDateType(adoType) && adoType != adDBTimeStamp) return "D";  // a timestamp's kind is "N"
    if (adoType == adBoolean) return "L";
    switch (adoType) {
    // clang-format off
    case adEmpty: case adIDispatch: case adError: case adVariant: case adIUnknown: case adFileTime: case adGUID:
    case adBinary: case adUserDefined: case adChapter: case adPropVariant: case adVarBinary: case adLongVarBinary:
        return "U";
    // clang-format on
    default: return "N";
    }
}

Value FUNSELPRO(const Value& supplierCode, std::string_view column) {
    return byKey("Proveedores", "CodPro", supplierCode, column, kNoValue);
}

Value FUNSELCLI(const Value& customerCode, std::string_view column) {
    return byKey("Clientes", "CodCli", customerCode, column, kNoValue);
}

Value FUNSELFAVE(const Value& documentNumber, std::string_view column) {
    return byKey("MaesFaVe", "NroFaVe", documentNumber, column, kNoValue);
}

Value FUNSELART(const Value& articleCode, std::string_view column) {
    // Unlike the customer, supplier or group codes, an article code is trimmed before it is
    // compared.
    return byKey("articulos", "CodArt", trimmed(articleCode), column, kTrue);
}

Value FUNSELTEFE(const Value& deliveryTermsCode, std::string_view column) {
    return byKey("TipEntFE", "CodTEFE", deliveryTermsCode, column, kNoValue);
}

Value FUNSELGRU(const Value& groupCode, std::string_view column) {
    return byKey("Grupos", "CodGru", groupCode, column, kNoValue);
}

Value FUNSELARTM(const Value& articleCode, const Value& columnNames) {
    TemplateClone clone;
    if (!clone) return Value(false);
    // An empty code is answered before the names are looked at, so it gives the empty list even
    // with a bad name list.
    if (emptyKey(articleCode)) return Value::list();
    if (!columnNames.isList() || columnNames.asList()->empty()) return kTrue;
    std::string select;
    for (const Value& name : *columnNames.asList()) {
        // One bad name refuses the whole call before a query runs, so the result has a place for
        // each name or is a marker.
        if (!name.isText() || !plainName(name.asText())) return kTrue;
        select += (select.empty() ? "" : ", ") + quoted(name.asText());
    }
    if (!clone.open("Select " + select + " From articulos Where `CodArt` = ? Limit 1", {trimmed(articleCode)}))
        return kTrue;
    if (!hasRow(clone.rows())) return Value::list();
    rt::List values;
    const int count = static_cast<int>(columnNames.asList()->size());
    for (int i = 0; i < count; ++i) {
        try {
            values.push_back(clone.rows().value(i));
        } catch (const std::exception&) {
            // An unreadable column leaves a place with no value, so the later values keep the
            // position of their names.
            values.emplace_back();
        }
    }
    return Value::list(std::move(values));
}

Value FUNSELUND(const Value& articleCode, const Value& unitName, std::string_view column, Value* flag) {
    if (flag) *flag = Value(-1);
    RowQuery q{"Unidades", "`Unidad` = ?", {unitName}};
    // The article code is not part of the query, but the factor rule needs it, so an empty one
    // also gives the column's empty value.
    q.keyEmpty = emptyKey(articleCode) || emptyKey(unitName);
    LookupResult r = lookUp(q, column);
    if (r.outcome == Outcome::Read && r.found && rt::upper(column.substr(0, 6)) == "FACUND") {
        try {
            const auto quantity = [&] { return FUNSELART(articleCode, "CanUnd").asNumber(); };
            // The assignment comes last: when the rule raises, as with a stored 999999 and a Peso
            // of 0, the value read from the row stays.
            r.value = Value(unitFactor(r.value.asNumber(), articleCode, quantity, flag));
        } catch (const std::exception&) {}
    }
    return result(r, kNoValue);
}

Value FUNSELARTDA(const Value& articleCode, const Value& secondCode, std::string_view column) {
    RowQuery q{"ArticulosDA", "`CodArt` = ? And `CodDA` = ?", {trimmed(articleCode), secondCode}};
    // An empty second code does not count as an empty key; it is compared as it is.
    q.keyEmpty = emptyKey(articleCode);
    return result(lookUp(q, column), kTrue);
}

Value FUNSELARTUND(const Value& articleCode, const Value& unitNumber, Value* flag) {
    TemplateClone clone;
    if (!clone) return Value(false);
    // Set after the clone test, so without a clone the caller's flag keeps its value; FUNSELUND
    // sets it before.
    if (flag) *flag = Value(-1);
    if (emptyKey(articleCode)) return Value::list({Value(std::string()), Value(1)});

    double factor = 1;
    // The article's own unit is the answer unless an alternate unit replaces it below.
    Value unit = FUNSELART(articleCode, "UNIDAD");
    const Value sellsInUnits = FUNSELART(articleCode, "VTAUND");
    // Compared as stored: only the lower-case ".t." switches the alternate units on, and a
    // VtaUnd that is not a text leaves them off.
    if (sellsInUnits.isText() && sellsInUnits.asText().starts_with(".t.")) {
        const Value q = FUNSELART(articleCode, "CANUND");
        // The columns wanted depend on the unit number and a factor column may not exist. Naming a
        // missing column would fail the query, so the whole row is read.
        if (!clone.open("Select * From Unidades Where `Unidad` = ?", {unit})) return kTrue;
        const double n = unitNumber.isNumber() ? unitNumber.asNumber() : 0;
        if (hasRow(clone.rows()) && n >= 2 && n <= 9 && n == std::floor(n)) {
            // Number 2 gives A, 5 gives D and 9 gives H.
            const std::string x(1, static_cast<char>('A' + static_cast<int>(n) - 2));
            ado::Recordset& row = clone.rows();
            try {
                unit = row.value("Unidad" + x);
            } catch (const std::exception&) {}
            factor = 1;
            try {
                const double quantity = row.value("CanUnd" + x).asNumber();
                const double q1 = q.asNumber();
                // With an alternate quantity of 12, a CanUnd of 1 gives 1 / 12 = 0.0833, a CanUnd
                // of 6 gives 12 / 6 = 2, and a CanUnd of 0 counts as 1 and gives 12.
                factor = q1 == 1 ? divide(1, quantity) : quantity / (q1 == 0 ? 1 : q1);
            } catch (const std::exception&) {
                factor = 1;
            }
            // C and F have no factor column in the ERP's Unidades; one an installation added
            // is used like the others'.
            const std::string factorColumn = "FacUnd" + x;
            if (row.fieldIndex(factorColumn) >= 0) {
                Value stored;
                try {
                    stored = row.value(factorColumn);
                } catch (const std::exception&) {}
                // A stored factor replaces the one worked out from the quantities; 0 or no value
                // leaves that one in force.
                if (stored.isNumber() && stored.asNumber() != 0) {
                    factor = stored.asNumber();
                    try {
                        factor = unitFactor(
                            factor, articleCode, [&] { return q.asNumber(); }, flag);
                    } catch (const std::exception&) {
                        // a Peso or quantity of 0: the stored factor stays
                    }
                }
            }
        }
    }
    // A zero gets here from an alternate quantity of 0 when CanUnd is not 1, or from the 9999 rule
    // with a Peso or CanUnd of 0, which multiplies and so does not raise.
    if (factor == 0) factor = 1;
    return Value::list({unit, Value(factor)});
}

Value FUNSELARTBF(const Value& formatNumber, const Value& articleCode, const Value& size, std::string_view column) {
    if (!(articleCode.isText() || articleCode.isEmpty()) || !(size.isText() || size.isEmpty())) return kTrue;
    const std::string format = frame::NTOC(formatNumber, 2);
    const std::string code = rt::textOrEmpty(articleCode);
    const std::string sizeText = rt::textOrEmpty(size);
    frame::cycleLog(" " + format);
    frame::cycleLog(" " + code);
    frame::cycleLog(" " + sizeText);

    TemplateClone clone;
    if (!clone) return Value(false);
    if (!plainName(column)) return kTrue;
    const std::string trimmedCode = rt::trim(code);
    frame::cycleLog(" Select " + std::string(column) + " From articulosbf Where Formato = \"" + format +
                    "\" And codart = \"" + trimmedCode + "\" And Talla = \"" + sizeText + "\"");
    if (!clone.open("Select " + quoted(column) +
                        " From articulosbf Where `Formato` = ? And `codart` = ? And `Talla` = ? Limit 1",
                    {Value(format), Value(trimmedCode), Value(sizeText)}))
        return kTrue;
    if (emptyKey(articleCode)) return emptyOfFirstColumn(clone.rows());
    return firstValue(clone.rows());
}

Value FUNSELTPP(const Value& ticket, std::string_view column) {
    RowQuery q{"tareasytickets", "`StatusTA` = 1 And `NroFaVe` <> '' And `Ticket` = ?", {ticket}};
    q.keyEmpty = emptyKey(ticket);
    return result(lookUp(q, column), kTrue);
}

Value FUNSELNTO(const Value& operationCode, const Value& ticketNumber, std::string_view column) {
    RowQuery q{"tareasytickets", "`StatusTA` = 1 And `NroFaVe` <> '' And `CodOpe` Like ? And `NroTick` = ?", {}};
    // Blank codes must stop here: the pattern would become "%%", which matches whatever code a row
    // holds.
    q.keyEmpty = emptyKey(operationCode) || emptyKey(ticketNumber);
    if (!q.keyEmpty) {
        const double ticket = ticketNumber.isNumber() ? rt::roundHalfAway(ticketNumber.asNumber(), 0) : 0;
        // The limit is tested after rounding and on the absolute value: 99999999.4 passes as
        // 99999999, 99999999.5 becomes 100000000 and is refused.
        q.keyRefused = !operationCode.isText() || !ticketNumber.isNumber() || std::fabs(ticket) > 99999999;
        if (!q.keyRefused) {
            std::string pattern(1, '%');  // not "%" + text: GCC 12 warns falsely (-Wrestrict) on that form
            pattern += rt::trim(operationCode.asText());
            q.params = {Value(pattern += '%'), Value(ticket)};
        }
    }
    return result(lookUp(q, column), kTrue);
}

void registerLookupRoutines() {
    rt::Registry& r = rt::registry();
    r.add("COLTYPE", [](rt::Args& a) {
        // A number no type code can be (beyond int, or not a number) is of no known kind.
        const double code = a[0].asNumber();
        // Converting a double outside the range of int is undefined in C++, so the range is tested
        // first. NaN fails both comparisons and is caught as well.
        const bool fits = code > INT_MIN - 1.0 && code < INT_MAX + 1.0;
        return Value(COLTYPE(fits ? static_cast<int>(code) : -1));  // -1: no type code
    });
    r.add("FUNSELPRO", [](rt::Args& a) { return FUNSELPRO(a[0], columnArg(a[1])); });
    r.add("FUNSELCLI", [](rt::Args& a) { return FUNSELCLI(a[0], columnArg(a[1])); });
    r.add("FUNSELFAVE", [](rt::Args& a) { return FUNSELFAVE(a[0], columnArg(a[1])); });
    r.add("FUNSELART", [](rt::Args& a) { return FUNSELART(a[0], columnArg(a[1])); });
    r.add("FUNSELARTM", [](rt::Args& a) { return FUNSELARTM(a[0], a[1]); });
    r.add("FUNSELUND", [](rt::Args& a) {
        Value flag = a[3];
        Value v = FUNSELUND(a[0], a[1], columnArg(a[2]), &flag);
        a.setOut(3, flag);
        return v;
    });
    r.add("FUNSELTEFE", [](rt::Args& a) { return FUNSELTEFE(a[0], columnArg(a[1])); });
    r.add("FUNSELGRU", [](rt::Args& a) { return FUNSELGRU(a[0], columnArg(a[1])); });
    r.add("FUNSELARTDA", [](rt::Args& a) { return FUNSELARTDA(a[0], a[1], columnArg(a[2])); });
    r.add("FUNSELARTUND", [](rt::Args& a) {
        // The routine works on a copy that starts with the caller's value, so writing it back
        // changes nothing when the routine left it alone.
        Value flag = a[2];
        Value v = FUNSELARTUND(a[0], a[1], &flag);
        a.setOut(2, flag);
        return v;
    });
    r.add("FUNSELARTBF", [](rt::Args& a) { return FUNSELARTBF(a[0], a[1], a[2], columnArg(a[3])); });
    r.add("FUNSELTPP", [](rt::Args& a) { return FUNSELTPP(a[0], columnArg(a[1])); });
    r.add("FUNSELNTO", [](rt::Args& a) { return FUNSELNTO(a[0], a[1], columnArg(a[2])); });
}

}  // namespace documents
