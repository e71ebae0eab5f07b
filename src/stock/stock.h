#pragma once

// The stock movement of one article: its own stock in Articulos, the stock of a depot and of a
// transfer depot in Almacenes, and the recount of its total stock. Layout lines and other
// run-time expressions call these routines by name; nothing in the program does.
//
// Each row write is tried up to three times by a family of attempts: a refused write is
// cancelled, the program dispatches window messages for 0.2 seconds and the next attempt reads
// the row afresh and applies the whole movement again. After the third refusal that row's part
// of the movement is dropped and one line in the cycle log names the article, the depot ("" for
// the article's own stock), the quantity and the sign applied to that row; only the own stock's
// change that FUNCALEXI moves back at once is dropped without a line, since it is then not
// moved back and the movement changes no stock. Every attempt works on its own clone of the
// template recordset ORCS; keys are bound parameters, and column names are only looked up among
// the columns the row query returned.
//
// Stock columns take the movement's column suffix ("CanExi" + suffix, "TallaE" + suffix + size
// code, "CanExiD" + suffix, "TallaED" + suffix + size code); the total is always recounted from
// CanExi and CanExiD. Stock quantities are cut to ZDECCANEXI decimals by DOSDEC after a change
// of an existing row; size columns and the quantity of a new depot row are written as they come.
//
// A run-time fault (a stock or date column holding NULL, an argument of the wrong kind) leaves
// the attempt at once and reaches the caller; FUNCALEXI ends its guarded step there and still
// recounts the total. A fault on one size column only skips the remaining sizes.

#include "runtime/value.h"

namespace stock {

// The arguments of a movement, as the callers give them. A left-out argument is the empty value,
// which counts as its default: document type 0, no sizes, no transfer depot, no suffix.
struct Movement {
    rt::Value code;           // CodArt; empty: nothing happens
    rt::Value date;           // advances FecUltC (kind "C") or FecUltV (any other kind)
    rt::Value quantity;       // may be negative
    rt::Value depot;          // CodDep; empty: the article's own stock moves instead
    rt::Value documentType;   // 8 with kind "C" and 11 with kind "V" move the own stock back
    rt::Value kind;           // "C" purchase; anything else sale
    rt::Value sign;           // "+" adds to the stock; anything else subtracts
    rt::Value sizes;          // list of {size code, size quantity}
    rt::Value transferDepot;  // receives the opposite movement
    rt::Value suffix;         // appended to the stock column names
};

// The whole movement: in one guarded step, when the article's ArtSer is 1, the own stock
// (empty depot), its reversal for document types 8 / "C" and 11 / "V" without a transfer depot,
// and the depots; then the total recount, also after a failure of that step.
void FUNCALEXI(const Movement& m);

// First, second and third attempt on the article row (code, date, quantity, kind, sign,
// sizes, suffix). Only CALINV ends on an empty quantity or date. StatusB takes the attempt's
// number. A missing article row is never added.
void CALINV(const Movement& m);
void CALINVE1(const Movement& m);
void CALINVE2(const Movement& m);

// CanExiT = CanExi + the sum of CanExiD over the article's depot rows (0 without any), by one
// statement on OCONEXIONM; a failure is ignored.
void FUNCALINVT(const rt::Value& code);

// Attempts on the depot row (code, depot, quantity, sign, sizes, transfer depot, suffix); a
// missing row is added. INVALM ends on an empty quantity or when both depots are empty, and
// runs INVALMT once its own attempts have ended, also for an empty depot, but not when its
// ArtSer test or its query failed.
void INVALM(const Movement& m);
void INVALME1(const Movement& m);
void INVALME2(const Movement& m);
// Attempts on the transfer depot's row with the opposite movement; no ArtSer test.
void INVALMT(const Movement& m);
void INVALMTE1(const Movement& m);
void INVALMTE2(const Movement& m);

// Registers the eleven routines by name with their argument orders: FUNCALEXI (code, date,
// quantity, depot, document type, kind, sign, sizes, transfer depot, suffix); CALINV, CALINVE1,
// CALINVE2 (code, date, quantity, kind, sign, sizes, suffix); FUNCALINVT (code); INVALM and the
// rest of its family (code, depot, quantity, sign, sizes, transfer depot, suffix). None of them
// gives a result. The label routines of labels.h are registered with them.
void registerStockRoutines();

}  // namespace stock
