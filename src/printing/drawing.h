#pragma once

// The drawing helpers of the layout readers: a rounded box given in centimetres, one text
// element resolved and printed with word wrapping, the serial-number texts of a sales line and
// the size text of the quantities a production ticket has not made yet.

#include "platform/printer/printer.h"
#include "runtime/value.h"

#include <string>
#include <vector>

namespace printing {

// Converts both corners from centimetres and draws the rounded box; without a pen the outline
// is solid black, one unit wide.
void RCAJA(printer::Canvas& canvas, double row1, double col1, double row2, double col2, double cornerWidth,
           double cornerHeight, const printer::PenSettings* pen, int fill);

// What PRINTCM is given to print: a text of the layout, which is resolved (it may be an
// expression), or a value from the document's data, which is printed as it stands and never
// evaluated.
enum class TextKind { Layout, Value };

// PRINTCM's arguments after the text and the font, with their defaults.
struct TextArgs {
    double width = 256;       // cm: words wrap at this width
    double lineHeight = 0.3;  // cm between wrapped lines
    double indent = 0;        // cm, added to the column of the second and later lines
    printer::TextStyle style;
    bool centre = false;            // each line centred within the width
    bool print = true;              // false: collect instead of drawing
    rt::List* collected = nullptr;  // collect mode: {row, column, line} appended per line
};

// A text's colour, background mode and alignment; a value that is not a number keeps the
// default (black, transparent, starting at the point).
printer::TextStyle textStyle(const rt::Value& colour, const rt::Value& background, const rt::Value& alignment);

// A text element's positions 5 to 10 (width, line height, indent, colour, background mode,
// alignment); a position that is not a number keeps its default.
TextArgs textArgs(const rt::List& element);

// A box element's pen (positions 8 to 10: style, width, colour) and fill colour (position 11);
// a position that is not a number keeps its default (solid, one unit, black; white).
printer::PenSettings boxPen(const rt::List& box);
int boxFill(const rt::List& box);

// Prints one text at (row, column) in centimetres and returns the height in centimetres it
// took below its first line. Never fails: a text that cannot be resolved prints as written or
// not at all, and a word or line that cannot be measured or drawn is skipped.
double PRINTCM(printer::Canvas& canvas, double row, double col, const rt::Value& text,
               const printer::FontSettings& font, const TextArgs& args = {}, TextKind kind = TextKind::Layout);

// The font of a font list {face, size in points, bold, escapement}. Fewer than three entries,
// a face that is not a text or a size that is not a number: RuntimeError. A bold entry that is
// not a logical is an error too, unless textBold allows a text there, which is evaluated to the
// logical (a text that gives none is taken as not bold). An escapement that is not a number is 0.
printer::FontSettings fontOf(const rt::Value& fontList, bool textBold);

// The serial numbers of up to quantity units of the article (the code compared exactly, blanks
// included) taken from the serial list {article, serial 1, serial 2, serial 3}; each entry
// taken is used up (its code becomes 20 blanks). The three texts get their captions: ZDESSERIAL
// (or "Serial:") before the list of serials 1, or ZDESSERIAL1 to ZDESSERIAL3 before each list
// when the last entry taken had a serial 2 or 3.
void FUNBUSSER(const rt::Value& article, std::string& text1, std::string& text2, std::string& text3,
               const rt::Value& quantity, rt::List& serials);

// The size text of the quantities of a production ticket not yet produced (CantidadSinElaborar);
// "" for an empty ticket; the empty value when the lookup cannot be made or its query fails.
rt::Value FUNSELCSE(const rt::Value& ticket);

// The size text: "T" + size name (entry n + 1 of ZATALLAS) + "/" + quantity for each size n
// whose quantity is not 0, joined by ",", every blank removed.
std::string sizeText(const std::vector<double>& quantities, std::string (*quantityText)(double));

}  // namespace printing
