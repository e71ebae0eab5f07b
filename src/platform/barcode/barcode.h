#pragma once

// The barcode kit: a text encoded in a symbology as a grid of modules, which the callers paint
// at the module size they need; and the kit's linear symbols drawn as black bars onto a page.
// A linear symbol is one row of bars and spaces.

#include "platform/printer/printer.h"

#include <string_view>
#include <vector>

namespace barcode {

enum class Symbology {
    Ean13,
    Ean8,
    UpcA,
    UpcE,
    Itf,  // interleaved 2 of 5
    Msi,
    Codabar,
    Code11,
    Code39,
    Code93,
    Code128,  // the code sets chosen by the encoder
    Code128A,
    Code128B,
    Code128C,
    DataMatrix,
    Qr,  // error-correction level L, the smallest version that holds the text
};

class Matrix {
public:
    Matrix(int rows, int columns) : rows_(rows), columns_(columns), dark_(static_cast<std::size_t>(rows * columns)) {}
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool dark(int row, int col) const { return dark_[index(row, col)]; }
    void setDark(int row, int col) { dark_[index(row, col)] = true; }

private:
    std::size_t index(int row, int col) const { return static_cast<std::size_t>(row * columns_ + col); }
    int rows_, columns_;
    std::vector<bool> dark_;
};

// Encodes a UTF-8 text. An empty text, or one the symbology cannot hold (too long, characters
// it lacks, a wrong check digit): rt::RuntimeError with the encoder's reason. EAN-13 takes 12
// digits (or 13 with a correct check digit), EAN-8 7 (or 8). Code 128 in one code set holds
// only that set's characters: A the ASCII codes 0 to 95 (upper case and control characters), B
// 32 to 127, C pairs of digits (so an even number of them).
Matrix encode(Symbology symbology, std::string_view utf8);

// Where a linear symbol is drawn and how large. The module width is taken in whole device
// units (at least one), so that every bar and space of the symbol has its exact width.
struct Placement {
    double rowCm = 0, colCm = 0;  // the corner of the first bar, as the printer converts a point
    double moduleCm = 0.025;      // the narrowest bar
    double heightCm = 1.5;        // the length of the bars
    bool horizontal = true;       // false: the symbol runs down the page from its corner
};

// The kit's operations: the Windows-1252 text, trimmed, prepared as the symbology takes it,
// encoded and drawn in black bars, with no human-readable text. EAN-13, UPC-A and EAN-8 take
// the first 12, 11 or 7 characters, with zeros in front up to that length, and add their check
// digit; Code 39 is upper-cased, without a check character, and holds at most 32 characters;
// a Codabar text without its own start and stop characters (A to D) is framed by A and A.
// A text the symbology cannot hold: rt::RuntimeError, and nothing is drawn.
void drawLinear(printer::Canvas& canvas, Symbology symbology, std::string_view text, const Placement& at);

}  // namespace barcode
