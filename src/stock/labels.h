#pragma once

// Sheets of article labels on a printer, and the printer set-up routine they put the set-up
// back with. Layout lines and other run-time expressions call both by name; nothing in the
// program does.
//
// FUNIMPBARRAS lays one label per entry out in a grid of rows and columns per page, drawing each
// from the label layout "Formatos\<company>\Barras.txt" (or "Formatos\Barras.txt" when the
// company folder has none) under the program folder, whose element lines are evaluated afresh for every label: texts
// (PRINTCM), boxes (RCAJA), images and linear barcodes. Before the first label it fills in the
// missing size names of RecepcionparcialOP, and the recordset of that repair stays in ORCS.
// For every label "BarrasN.txt" in the current folder is rewritten from the layout's QR text
// file ("BarrasQR.txt" beside it). Label variables the call creates go when it returns.
//
// Nothing is printed unless the whole sheet could be drawn: the pages are printed when the job
// ends. A call that stops early (false, or a RuntimeError) drops its job unprinted and, when
// it had changed the printer set-up, puts it back as the end of a call does.

#include "runtime/value.h"

namespace stock {

// Prints one label per entry of the list; each entry is a list of at least ten values (article
// code, description, barcode text, size, second size, quantity, price, discount, ticket number,
// a further number). Result: false when the template recordset ORCS cannot be copied at the
// start, or when the repair query, a label's ticket query or its article lookup cannot be
// made; otherwise the empty value. RuntimeError, before anything is printed, for: an argument
// that is not such a list; a missing label layout; a layout line 1 that is not a list of at
// least 13 positions; labels per row (position 18) below 1; an element that lacks a position
// its kind needs (text: ten positions with a number row and column and a font list; box: seven
// with numbers at 2 to 5); a failed write of "BarrasN.txt". An element line whose value is not a
// list is skipped; an image or barcode that cannot be drawn draws nothing.
rt::Value FUNIMPBARRAS(const rt::Value& labels);

// Sets the current printer's orientation (1 portrait, any other value landscape), its paper
// size when width and length (hundredths of a millimetre) are both numbers other than 0, and
// its copies; a left-out orientation or number of copies is 1. Result: {the orientation before the call (1 or 2), the
// physical page width and length in tenths of a millimetre measured after the orientation and before the size (0
// without a printer), 1}. Nothing is printed.
rt::Value PRINTORIEN(const rt::Value& orientation = {}, const rt::Value& width = {}, const rt::Value& length = {},
                     const rt::Value& copies = {});

// Registers FUNIMPBARRAS (label list) and PRINTORIEN (orientation, width, length, copies).
void registerLabelRoutines();

}  // namespace stock
