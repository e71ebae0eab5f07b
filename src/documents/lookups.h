#pragma once

// One-column lookups in the ERP tables of the company database. Each call clones the template
// recordset ORCS, points the clone at its own query (keys bound as parameters) and returns the
// column's value as the driver delivers it, the column's empty value ("" or 0) for an empty
// key or a missing row, or a marker: false when ORCS cannot be cloned, true or the empty value
// (by routine) when the query cannot be opened. Database failures never reach the caller.
// Column names go into the query text as identifiers, so a name that is not plain (letters,
// digits, underscore) is refused with the query marker.

#include "runtime/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ado {
class Recordset;
}

namespace documents {

// A routine's own clone of the template recordset ORCS: closed, given the next query and
// opened again for each step, and closed when the routine returns, whatever the path. It is
// false when ORCS cannot be cloned (missing, not a recordset, not open, or its connection
// closed).
class TemplateClone {
public:
    TemplateClone();
    ~TemplateClone();
    TemplateClone(const TemplateClone&) = delete;
    TemplateClone& operator=(const TemplateClone&) = delete;

    explicit operator bool() const { return rs_ != nullptr; }
    // Points the clone at a query (values bound); false when it cannot be opened, the reason then
    // in the cycle log's diagnostics file.
    bool open(std::string sql, std::vector<rt::Value> params = {});
    ado::Recordset& rows() { return *rs_; }

private:
    std::shared_ptr<ado::Recordset> rs_;
};

// The one-letter kind of an ADO data type code: "A", "C", "D", "L", "U" or "N".
std::string COLTYPE(int adoType);

rt::Value FUNSELPRO(const rt::Value& supplierCode, std::string_view column);
rt::Value FUNSELCLI(const rt::Value& customerCode, std::string_view column);
rt::Value FUNSELFAVE(const rt::Value& documentNumber, std::string_view column);
rt::Value FUNSELART(const rt::Value& articleCode, std::string_view column);
// The named columns of one article, in order; the empty list for an empty code or no row.
rt::Value FUNSELARTM(const rt::Value& articleCode, const rt::Value& columnNames);
// flag (optional) is set to -1 at the start and to 0 when the 999999 factor rule applied.
// A column whose name starts with "FacUnd" gets the factor rule: a stored 999999 becomes
// 1 / (Peso / 1000) / CanUnd of the article, a stored 9999 (Peso / 1000) * CanUnd; a Peso or
// CanUnd of 0 leaves the stored value.
rt::Value FUNSELUND(const rt::Value& articleCode, const rt::Value& unitName, std::string_view column,
                    rt::Value* flag = nullptr);
rt::Value FUNSELTEFE(const rt::Value& deliveryTermsCode, std::string_view column);
rt::Value FUNSELGRU(const rt::Value& groupCode, std::string_view column);
rt::Value FUNSELARTDA(const rt::Value& articleCode, const rt::Value& secondCode, std::string_view column);
// {unit name, factor} of alternate sale unit number n (2..9, units A..H) of the article's base
// unit; {article unit, 1} when the article's VtaUnd does not begin with ".t." (as stored, lower
// case) or n is out of range; {"", 1} for an empty code. flag as for FUNSELUND. Units C and F
// take their factor from FacUndC / FacUndF when Unidades has such a column, else from their
// quantity alone; a 999999 factor with a Peso or CanUnd of 0 stays 999999.
rt::Value FUNSELARTUND(const rt::Value& articleCode, const rt::Value& unitNumber, rt::Value* flag = nullptr);
// Logs the format text (NTOC width 2), the article code, the size and the query to the cycle
// log. An article code or size that is neither text nor no value gives the query marker
// without logging.
rt::Value FUNSELARTBF(const rt::Value& formatNumber, const rt::Value& articleCode, const rt::Value& size,
                      std::string_view column);
rt::Value FUNSELTPP(const rt::Value& ticket, std::string_view column);
// CodOpe matches the trimmed operation code anywhere (LIKE "%code%": the code's own "%" and
// "_" keep their meaning). The ticket number is compared rounded to a whole number; one of
// more than eight digits, or one that is not a number, gives the query marker, and so does an
// operation code that is not a text.
rt::Value FUNSELNTO(const rt::Value& operationCode, const rt::Value& ticketNumber, std::string_view column);

// Registers the fourteen routines; the flags of FUNSELUND (fourth argument) and FUNSELARTUND
// (third) are written back by reference.
void registerLookupRoutines();

}  // namespace documents
