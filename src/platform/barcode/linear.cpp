// The kit's linear symbols on a page: the text prepared as each symbology takes it, encoded,
// and every run of dark modules drawn as one black rectangle.

#include "platform/barcode/barcode.h"

#include "runtime/error.h"
#include "runtime/text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace barcode {
namespace {

constexpr std::size_t kCode39Longest = 32;

// The first `length` characters, with zeros in front up to that length.
std::string leadingZeros(const std::string& text, std::size_t length) {
    // A longer text is cut without an error, so 13 digits for EAN-13 lose their last one and the
    // encoder works it out anew. "123" at length 12 becomes "000000000123". The head is never
    // longer than the length, so the subtraction below cannot wrap.
    const std::string head = text.substr(0, length);
    return std::string(length - head.size(), '0') + head;
}

bool codabarStartStop(char c) { return std::string_view("ABCDabcd").find(c) != std::string_view::npos; }

std::string kitText(Symbology symbology, std::string_view w1252) {
    std::string text = rt::trim(w1252);
    if (text.empty()) throw rt::RuntimeError("no text to encode");
    switch (symbology) {
    case Symbology::Ean13: return leadingZeros(text, 12);
    case Symbology::UpcA: return leadingZeros(text, 11);
    case Symbology::Ean8: return leadingZeros(text, 7);
    case Symbology::Code39:
        if (text.size() > kCode39Longest) throw rt::RuntimeError("Code 39 holds at most 32 characters");
        return rt::upper(text);
    case Symbology::Codabar:
        // The size test keeps a lone "A" from counting as both start and stop. "12" becomes
        // "A12A".
        if (text.size() < 2 || !codabarStartStop(text.front()) || !codabarStartStop(text.back()))
            text = "A" + text + "A";
        return text;
    default: return text;
    }
}

}  // namespace

// Encoding and the row check come before the first drawing call, so a refused text leaves the
// canvas untouched.
void drawLinear(printer::Canvas& canvas, Symbology symbology, std::string_view text, const Placement& at) {
    const Matrix symbol = encode(symbology, rt::toUtf8(kitText(symbology, text)));
    if (symbol.rows() != 1) throw rt::RuntimeError("not a linear symbology");
    const printer::Point moduleSize = canvas.cmSizeToDevice(at.moduleCm, at.moduleCm);
    const printer::Point barSize = canvas.cmSizeToDevice(at.heightCm, at.heightCm);
    // Modules are measured along the direction the symbol runs, bar length across it. A width of
    // 2.4 device units becomes 2, and one of 0.3 becomes 1 instead of vanishing.
    const double module = std::max(1.0, std::round(at.horizontal ? moduleSize.col : moduleSize.row));
    const double length = at.horizontal ? barSize.row : barSize.col;
    const printer::Point corner = canvas.cmToDevice(at.rowCm, at.colCm);
    // With a whole corner and a whole module width, every bar edge falls on a whole device unit.
    const double row = std::round(corner.row), col = std::round(corner.col);
    const printer::PenSettings noOutline{printer::kNoOutline, 0, printer::kBlack};
    // The loop has no step of its own: each pass moves start on, by one over a light module or
    // past a whole dark run.
    for (int start = 0; start < symbol.columns();) {
        if (!symbol.dark(0, start)) {
            ++start;
            continue;
        }
        int end = start;
        while (end < symbol.columns() && symbol.dark(0, end)) ++end;
        // For modules 11010 at 3 units each, the bars run from 0 to 6 and from 9 to 12.
        const double from = start * module, to = end * module;
        if (at.horizontal)
            canvas.drawRoundRect(col + from, row, col + to, row + length, 0, 0, noOutline, printer::kBlack);
        else
            canvas.drawRoundRect(col, row + from, col + length, row + to, 0, 0, noOutline, printer::kBlack);
        start = end;
    }
}

}  // namespace barcode
