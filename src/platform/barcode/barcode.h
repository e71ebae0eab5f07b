#pragma once

// The barcode kit: a text encoded in a symbology as a grid of modules, which the callers paint
// at the module size they need. A linear symbol is one row of bars and spaces.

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
// digits (or 13 with a correct check digit), EAN-8 7 (or 8).
Matrix encode(Symbology symbology, std::string_view utf8);

}  // namespace barcode
