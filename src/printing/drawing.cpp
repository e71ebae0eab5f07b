/*
 * Turns layout elements and document data into drawing calls on a canvas. The element readers turn
 * loosely typed lists into pens, fills, fonts and text settings, and their results go to RCAJA and
 * PRINTCM, which place boxes and texts in centimetres. PRINTCM decides whether a text is drawn as
 * it stands or evaluated first, then hands it to a short-lived Printer that measures, wraps, and
 * draws or collects the lines. The remaining functions build texts for a document: captioned
 * serial numbers, and quantities per size summed from database rows.
 */
#include "printing/drawing.h"

#include "documents/lookups.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "platform/ado/recordset.h"
#include "printing/layout.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace printing {
namespace {

using rt::Value;

// An evaluation that throws becomes an empty optional, so callers can tell "not an expression"
// from a value and go on with the text as it stands.
std::optional<Value> tryEvaluate(const std::string& text) {
    try {
        return rt::evaluate(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A text that begins with the dd/mm/yyyy text of the date it reads as.
bool beginsWithDate(const std::string& t) {
    // Parsing alone is not enough: the date is formatted back and must match the start of the
    // text. "01/02/2024 delivered" passes when its first ten characters read as that date and
    // format back to the same ten.
    const rt::Date d = rt::parseDate(t.substr(0, 10));
    return !d.isEmpty() && t.starts_with(rt::formatDate(d));
}

// A comma between two digits groups a number ("1,190.00", "1.190,00"): the number stays whole.
bool groupsDigits(const std::string& word, const std::string& next) {
    // With "1," and "190.00" the character before the comma and the first of the next word are
    // both digits, so wrapped joins them without a space. "Red," and "190" fail the digit test and
    // stay separate words.
    return word.size() >= 2 && word.back() == ',' && rt::isDigit(word[word.size() - 2]) && !next.empty() &&
           rt::isDigit(next.front());
}

// Places one text at one point, in centimetres. It keeps references to the canvas, font and
// arguments, so it must not outlive the call that supplied them.
class Printer {
public:
    Printer(printer::Canvas& c, double row, double col, const printer::FontSettings& f, const TextArgs& a)
        : canvas_(c), row_(row), col_(col), font_(f), args_(a) {}

    // The text's width in centimetres.
    double widthCm(const std::string& text) const { return canvas_.unitsToMmX(canvas_.textWidth(text, font_)) / 10; }

    // A 4 cm line centred in a width of 10 moves right by (10 - 4) / 2 = 3 cm. A line wider than
    // the width gives a negative shift and starts left of the column.
    double shift(const std::string& line) const { return args_.centre ? (args_.width - widthCm(line)) / 2 : 0; }

    void put(double row, double col, const std::string& line) {
        // Printing takes precedence over collecting. With neither asked for, the line is dropped,
        // but callers still get the height it would take.
        if (args_.print) {
            canvas_.drawText(row, col, line, font_, args_.style);
        } else if (args_.collected) {
            args_.collected->push_back(Value::list({Value(row), Value(col), Value(line)}));
        }
    }

    // A TRANSFORM text: drawn as one line without wrapping; collected as written.
    double unwrapped(const std::string& written) {
        try {
            const Value v = rt::evaluate(written);
            if (!v.isText()) return 0;
            // The shift is measured on the evaluated text even when the expression itself is
            // collected, so the stored column suits what will be drawn.
            const double col = col_ + shift(v.asText());
            if (args_.print)
                put(row_, col, v.asText());
            else
                put(row_, col, written);
        } catch (const std::exception& e) {
            frame::noteFailure(frame::kCycleLog, "layout text " + written, e.what());  // it draws nothing
        }
        return 0;
    }

    // A text of more words than a list may hold is cut there: what fits is drawn.
    double wrapped(const Value& text) {
        // Greedy wrapping: words join the current line until the next one would bring it to the
        // full width. All lines are built before the first is put.
        const std::vector<std::string> words = frame::firstWords(text, rt::kMaxListItems);
        std::vector<std::string> lines;
        std::string current;
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Failures are caught word by word: one that cannot be measured is left out and the
            // rest of the text still goes through.
            try {
                if (widthCm(current + words[i]) >= args_.width) {
                    lines.push_back(std::move(current));
                    current = words[i];
                } else {
                    if (i > 0 && !groupsDigits(words[i - 1], words[i])) current += ' ';
                    current += words[i];
                }
            } catch (const std::exception&) {}
        }
        // The loop stores a line only when the following word overflows it, so the last one is
        // still pending here.
        if (!words.empty()) lines.push_back(std::move(current));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            try {
                // Rows count from the text's own row, and lines after the first also take the
                // indent. From row 5 with a line height of 0.4, the third line stands at 5.8.
                const double row = row_ + static_cast<double>(k) * args_.lineHeight;
                put(row, col_ + (k > 0 ? args_.indent : 0) + shift(lines[k]), lines[k]);
            } catch (const std::exception&) {}
        }
        // Gives the height added below the first line, not the whole height: three lines at 0.4
        // give 0.8, a single line gives 0.
        return lines.empty() ? 0 : static_cast<double>(lines.size() - 1) * args_.lineHeight;
    }

private:
    printer::Canvas& canvas_;
    double row_, col_;
    const printer::FontSettings& font_;
    const TextArgs& args_;
};

}  // namespace

// The two corners are given in centimetres and converted; the corner ellipse is passed on
// unconverted, so it must already be in device units. A null pen means the default one: solid, one
// unit wide, black.
void RCAJA(printer::Canvas& canvas, double row1, double col1, double row2, double col2, double cornerWidth,
           double cornerHeight, const printer::PenSettings* pen, int fill) {
    const printer::Point a = canvas.cmToDevice(row1, col1), b = canvas.cmToDevice(row2, col2);
    canvas.drawRoundRect(a.col, a.row, b.col, b.row, cornerWidth, cornerHeight, pen ? *pen : printer::PenSettings{},
                         fill);
}

// Entries that are not numbers keep the TextStyle defaults. The ranges for background and
// alignment are wider than the values TextStyle describes, so a number such as 5 still reaches the
// canvas.
printer::TextStyle textStyle(const Value& colour, const Value& background, const Value& alignment) {
    printer::TextStyle s;
    s.colour = rt::clampedInt(numberOr(colour, s.colour), 0, printer::kWhite, s.colour);
    s.background = rt::clampedInt(numberOr(background, s.background), -1, 9, s.background);
    s.alignment = rt::clampedInt(numberOr(alignment, s.alignment), -1, 9, s.alignment);
    return s;
}

printer::PenSettings boxPen(const rt::List& box) {
    printer::PenSettings pen;
    // The wide bounds only keep the number within what an int holds; they do not restrict it to
    // the known pen styles.
    pen.style = rt::clampedInt(numberOr(position(box, boxElement::kPenStyle), pen.style), -1e9, 1e9, pen.style);
    pen.width = numberOr(position(box, boxElement::kPenWidth), pen.width);
    pen.colour =
        rt::clampedInt(numberOr(position(box, boxElement::kPenColour), pen.colour), 0, printer::kWhite, pen.colour);
    return pen;
}

// A box without a numeric fill is filled white, and since the fill is opaque it covers whatever
// was drawn beneath it.
int boxFill(const rt::List& box) {
    return rt::clampedInt(numberOr(position(box, boxElement::kFill), printer::kWhite), 0, printer::kWhite,
                          printer::kWhite);
}

// Centring, printing and collecting are not read from the element; they keep their TextArgs
// defaults until the caller sets them.
TextArgs textArgs(const rt::List& element) {
    TextArgs a;
    a.width = numberOr(position(element, textElement::kWidth), a.width);
    a.lineHeight = numberOr(position(element, textElement::kLineHeight), a.lineHeight);
    a.indent = numberOr(position(element, textElement::kIndent), a.indent);
    a.style = textStyle(position(element, textElement::kColour), position(element, textElement::kBackground),
                        position(element, textElement::kAlignment));
    return a;
}

// Returns the extra height below the first line, so a caller can move down what follows. A text of
// kind Value is data and is drawn without evaluation; other kinds go through the steps below,
// where "ready" means the text is settled and must not be evaluated further.
double PRINTCM(printer::Canvas& canvas, double row, double col, const Value& text, const printer::FontSettings& font,
               const TextArgs& args, TextKind kind) {
    Printer p(canvas, row, col, font, args);
    if (kind == TextKind::Value) {
        if (text.isDate()) return p.wrapped(Value(rt::formatDate(text.asDate())));
        return text.isText() ? p.wrapped(text) : 0;
    }
    Value t = text;
    bool ready = false;
    bool asWritten = true;  // t is still the layout's own text, not a value it gave
    if (t.isDate()) {
        t = Value(rt::formatDate(t.asDate()));
        ready = true;
    } else if (t.isText() && rt::containsNoCase(t.asText(), "DTOC(")) {
        // If this evaluation fails, the text stays unready and goes through the tests below like
        // any other.
        if (auto v = tryEvaluate(t.asText())) {
            t = *v;
            ready = true;
            asWritten = false;
        }
    }
    if (!ready && t.isText()) {
        // The date test comes first because a date also reads as a division. A text that evaluates
        // to a number is likewise kept as written, so "12/4" is not replaced by its quotient.
        if (beginsWithDate(t.asText())) {
            ready = true;
        } else if (auto v = tryEvaluate(t.asText()); v && v->isNumber()) {
            ready = true;
        }
    }
    if (!ready && t.isText()) {
        // A failed or blank result leaves the layout's text in place, so plain wording that is no
        // expression is still drawn.
        if (auto v = tryEvaluate(t.asText()); v && !v->isBlank()) {
            t = *v;
            asWritten = false;
        }
    }
    // Whatever is not a text by now, such as a number passed in, draws nothing and takes no
    // height.
    if (!t.isText()) return 0;
    // Only the layout's own text is evaluated again: a value it gave is data (a customer
    // "Transformadores ...") and is never run.
    if (asWritten && rt::containsNoCase(t.asText(), "TRANSFORM")) return p.unwrapped(t.asText());
    return p.wrapped(t);
}

// Reads face, size, bold and an optional escapement, in that order. A wrong type in the first
// three throws instead of falling back to a default.
printer::FontSettings fontOf(const Value& fontList, bool textBold) {
    if (!fontList.isList() || fontList.asList()->size() < 3) throw rt::RuntimeError("font list too short");
    const rt::List& f = *fontList.asList();
    const Value &face = position(f, 1), &size = position(f, 2), &bold = position(f, 3);
    if (!face.isText()) throw rt::RuntimeError("font face is not a text");
    if (!size.isNumber()) throw rt::RuntimeError("font size is not a number");
    printer::FontSettings font;
    font.face = rt::trim(face.asText());
    font.points = size.asNumber();
    if (bold.isLogical()) {
        font.bold = bold.asLogical();
    } else if (textBold && bold.isText()) {
        // A bold given as an expression counts as false when its evaluation fails; the font itself
        // is still usable.
        const auto v = tryEvaluate(bold.asText());
        font.bold = v && isTrue(*v);
    } else {
        throw rt::RuntimeError("font bold is not a logical");
    }
    font.escapement = numberOr(position(f, 4), 0);
    return font;
}

// Takes up to the quantity's whole part of matching entries, so 2.7 takes two. Each entry taken
// has its code overwritten with blanks in the caller's list, so the next round, or a later call
// with the same list, moves on to the next match.
void FUNBUSSER(const Value& article, std::string& text1, std::string& text2, std::string& text3, const Value& quantity,
               rt::List& serials) {
    bool columns = false;  // the caption style of the last entry taken
    const double q = quantity.isNumber() ? std::trunc(quantity.asNumber()) : 0;
    for (double i = 1; i <= q && article.isText(); ++i) {
        rt::List* entry = nullptr;
        for (Value& e : serials) {
            if (!e.isList()) continue;
            const Value& code = position(*e.asList(), 1);
            if (code.isText() && code.asText() == article.asText()) {
                entry = e.asList().get();
                break;
            }
        }
        if (!entry) break;  // later rounds find nothing either
        const std::string s1 = rt::trim(rt::textOrEmpty(position(*entry, 2)));
        const std::string s2 = rt::trim(rt::textOrEmpty(position(*entry, 3)));
        const std::string s3 = rt::trim(rt::textOrEmpty(position(*entry, 4)));
        if (!s1.empty()) {
            text1 += s1 + ", ";
            columns = false;
        }
        if (!s2.empty()) {
            // A text already present here is not added again, while the other two texts keep
            // repeats.
            if (rt::findText(text2, s2) == std::string::npos) text2 += s2 + ", ";
            columns = true;
        }
        if (!s3.empty()) {
            text3 += s3 + ", ";
            columns = true;
        }
        (*entry)[0] = Value(std::string(20, ' '));
    }
    // Cuts the last separator: "A1, B2, " becomes "A1, B2". The two characters are not checked, so
    // the texts must arrive empty or ending in a separator.
    for (std::string* t : {&text1, &text2, &text3})
        if (t->size() >= 2) t->resize(t->size() - 2);
    const auto caption = [](std::string& t, const char* setting, const char* fallback) {
        if (t.empty()) return;
        const std::string c = rt::textOrEmpty(rt::vars().variable(setting));
        t = (rt::trim(c).empty() && fallback ? std::string(fallback) : c) + " " + t;
    };
    // The last entry that held any text decides the style for the whole result; in the single
    // style only the first text gets a caption.
    if (!columns) {
        caption(text1, "ZDESSERIAL", "Serial:");
        return;
    }
    caption(text1, "ZDESSERIAL1", nullptr);
    caption(text2, "ZDESSERIAL2", nullptr);
    caption(text3, "ZDESSERIAL3", nullptr);
}

// Nets the rows of a ticket per size: 10 produced and 4 delivered leave 6. A blank ticket gives an
// empty text, whereas a failed query or read gives an empty value.
Value FUNSELCSE(const Value& ticket) {
    if (ticket.isEmpty() || ticket.isBlank()) return Value(std::string());
    documents::TemplateClone clone;
    if (!clone || !clone.open("Select * From CantidadSinElaborar Where NroTick = ?", {ticket})) return Value();
    std::vector<double> sums(frame::kSizeColumns, 0);
    try {
        ado::Recordset& rows = clone.rows();
        for (; !rows.eof(); rows.moveNext()) {
            // A row that throws does not stop the sum. Moving to the next row lies outside this
            // block, so a failure there abandons the whole result.
            try {
                const bool produced = !rows.value("CANSE").isBlank();
                const bool delivered = !rows.value("CANE").isBlank();
                for (int n = 0; n < frame::kSizeColumns; ++n) {
                    const Value q = rows.value(frame::sizeColumn(n));
                    if (q.isBlank()) continue;
                    // A row with both fields filled counts as produced, because that test comes
                    // first.
                    if (produced)
                        sums[static_cast<std::size_t>(n)] += q.asNumber();
                    else if (delivered)
                        sums[static_cast<std::size_t>(n)] -= q.asNumber();
                }
            } catch (const std::exception&) {}
        }
    } catch (const std::exception& e) {
        frame::noteFailure(frame::kCycleLog, "FUNSELCSE " + rt::describe(ticket), e.what());
        return Value();
    }
    return Value(sizeText(sums, rt::plainNumber));
}

// With sizes named "38" and "40", quantities 5 and 2 give "T38/5,T40/2" when formatted plainly.
// Zero quantities are skipped, negative ones are kept.
std::string sizeText(const std::vector<double>& quantities, std::string (*quantityText)(double)) {
    const Value& names = rt::vars().variable("ZATALLAS");
    std::string out;
    for (std::size_t n = 0; n < quantities.size(); ++n) {
        if (quantities[n] == 0) continue;
        // Quantities count from 0 and list positions from 1, hence the added one. A size without a
        // text name leaves nothing between "T" and the slash.
        const Value& name = names.isList() ? position(*names.asList(), n + 1) : Value();
        if (!out.empty()) out += ',';
        out += "T" + (name.isText() ? name.asText() : std::string()) + "/" + quantityText(quantities[n]);
    }
    // Strips spaces from the whole result, which also removes any padding in the size names.
    return rt::replaceAll(out, " ", "");
}

}  // namespace printing
