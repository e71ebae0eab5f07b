#pragma once

// The figures of a sales document (invoice, credit or debit note), computed once before
// anything is written: its lines as DetaFaVe and the article table give them, what each line
// carries, the document's discount and the header totals as the sums of the lines.

#include <optional>
#include <string>
#include <vector>

#include "documents/ubl_common.h"
#include "documents/ubl_totals.h"
#include "runtime/value.h"

namespace documents::ubl {

// One DetaFaVe row with what its article says.
struct SalesLine {
    rt::Value code;  // CodArt
    double inc = 0, price = 0, rebate = 0, discount = 0, vat = 0, quantity = 0, icui = 0;
    double unitTax = 0;  // per-unit amount of a unit tax: the bag tax when bagTax is not zero, else IC
    double bagTax = 0, incFlag = 0;
    double vatClass = 0;
    std::string description;
    std::string brand, model, tariffHeading;  // exports only
};

struct SalesLineFigures {
    SalesLine line;
    double price = 0;     // the unit price in the document's currency, unrounded for an export
    double gross = 0;     // quantity × price: the base of the line's discount
    double discount = 0;  // the line discount an invoice shows (a note's price is net of it)
    LineFigures carried;  // the line's amount, the base of its percent taxes, its taxes
};

struct SalesFigures {
    std::vector<SalesLineFigures> lines;
    std::optional<Discount> discount;  // the document's discount, when it has one
    DocumentTotals totals;
};

// The lines of CNROFAVE, in the order the database returns them, and their figures. A note
// shows each line at its net price without a discount of its own; an invoice shows the price
// before the line discount and the discount as the line's allowance. The global discount
// percent CDTOTOTPV lowers the base of every line's taxes and is the document's discount; a
// global discount amount CDTOTOTV without a percent is the document's discount alone.
SalesFigures computeSalesFigures(bool note, const DocumentCurrency& currency);

}  // namespace documents::ubl
