// The drawing helpers on a canvas with known metrics (every character 1 cm wide): how PRINTCM
// resolves and wraps a text, the serial-number texts, the size text, fonts and boxes.

#include "printing/drawing.h"

#include "frame/numbers.h"
#include "frame/settings.h"
#include "runtime/error.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include "measuring_canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using printing::TextKind;
using printingtest::MeasuringCanvas;
using rt::Value;

// Fields are face, points, bold and escapement, in that order. The positions expected below follow
// from the canvas's 1 cm per character, not from the 8 points.
const printer::FontSettings kFont{"Arial", 8, false, 0};

// GoogleTest builds a new fixture object for each TEST_F, so SetUp runs again before every test
// here and the variables below start from the same values each time.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opened before anything is assigned and dropped in TearDown, so it brackets all the
        // settings and variables of a test.
        scope = std::make_unique<rt::VarScope>();
        frame::createSettings();
        frame::registerNumberRoutines();
        // Names are assigned in capitals while the tests write cBlank or nTotal, so these cases
        // also depend on lookup ignoring case.
        rt::vars().assign("CBLANK", Value(std::string("   ")));
        // Serves two tests: PRINTCM prints the name nTotal because the value is a number, and
        // fontOf finds "nTotal > 1000" true because 1500 is above it. Keep it over 1000.
        rt::vars().assign("NTOTAL", Value(1500));
        rt::vars().assign("DFECHA", Value(rt::Date::fromYmd(2024, 12, 31)));
        // Values from data that hold the word TRANSFORM, or look like an expression.
        rt::vars().assign("CNOMCLI", Value::text("Transformadores del Valle S.A.S."));
        rt::vars().assign("COBSERVA", Value::text("Incluye transformador 440V"));
        // The expected line goes through the same W1252 call, so the accented letter has the same
        // bytes on both sides of the comparison.
        rt::vars().assign("CDESART", Value(rt::W1252("Transformador monofásico 110V")));
        rt::vars().assign("NCANT", Value(5));
        rt::vars().assign("FPIN", Value::text("75315"));
        // If PRINTCM evaluated the value of cNomPin a second time, the digits of FPIN would show
        // on the canvas. The text itself is expected instead, with a blank after its comma because
        // the wrapping separates words there.
        rt::vars().assign("CNOMPIN", Value::text("FPIN+Transform(0,'9')"));
    }
    void TearDown() override { scope.reset(); }

    std::unique_ptr<rt::VarScope> scope;
};

// One expected call to the canvas: where the line starts, in cm, and its whole text after the
// words are joined again.
struct Line {
    double row, col;
    std::string text;
};

// Each case prints at row 2, column 3. With the default line height of 0.3 a second line lands on
// row 2.3, and the result is the distance from the first row to the last: 0 for one line, 0.3 for
// two.
TEST_F(DrawingTest, PrintcmResolvesAndWrapsTexts) {
    struct Case {
        const char* name;
        Value text;
        TextKind kind;
        double width;
        // Added to the column from the second line on: with 0.5, "aa bb" starts at 3 and "cc" at
        // 3.5.
        double indent;
        bool centre;
        std::vector<Line> lines;
        double result;
    };
    const auto t = [](const char* s) { return Value::text(s); };
    // A word joins the line while line plus word, without the blank between them, is narrower than
    // the column: "abc" and "def" give 6, which breaks at 6 and fits at 6.01. Centring adds half
    // the free width, so in 6 cm "abcd" moves by 1 to column 4 and "ef" by 2 to column 5. A comma
    // ends a word in "uno,dos" but not between digits, as in "1,190.00". Layout texts may be
    // evaluated, once; Value texts are taken literally.
    const Case cases[] = {
        {"a plain word prints itself", t("Gracias"), TextKind::Layout, 256, 0, false, {{2, 3, "Gracias"}}, 0},
        {"a variable holding blanks prints its name",
         t("cBlank"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "cBlank"}},
         0},
        {"the same inside TRANSFORM prints nothing visible",
         t("If(.T., cBlank, Transform(1, '9'))"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "   "}},
         0},
        {"a date written dd/mm/yyyy prints as written",
         t("25/12/2024 vence"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "25/12/2024 vence"}},
         0},
        {"digits print as written", t("0012345"), TextKind::Layout, 256, 0, false, {{2, 3, "0012345"}}, 0},
        {"a number variable prints its name", t("nTotal"), TextKind::Layout, 256, 0, false, {{2, 3, "nTotal"}}, 0},
        {"an expression is evaluated", t("NTOC(5)"), TextKind::Layout, 256, 0, false, {{2, 3, "0000000005"}}, 0},
        {"DTOC( is evaluated",
         t("'Vence ' + DToC(dFecha)"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "Vence 31/12/2024"}},
         0},
        {"a TRANSFORM whose value holds none wraps",
         t("Transform(1234.5, '9999.99')"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "1234.50"}},
         0},
        {"a value holding TRANSFORM prints as it stands",
         t("cNomCli"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "Transformadores del Valle S.A.S."}},
         0},
        {"so does an observation",
         t("cObserva"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "Incluye transformador 440V"}},
         0},
        {"a TRANSFORM beside a description holding the word",
         t("Transform(nCant, '99') + ' ' + cDesArt"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, rt::W1252("5 Transformador monofásico 110V")}},
         0},
        {"a value that is an expression reading a secret prints as written",
         t("cNomPin"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "FPIN+Transform(0, '9')"}},
         0},
        {"a layout date prints dd/mm/yyyy",
         Value(rt::Date::fromYmd(2024, 2, 29)),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "29/02/2024"}},
         0},
        {"a list prints nothing", t("{1, 2}"), TextKind::Layout, 256, 0, false, {}, 0},
        {"a logical prints nothing", t(".T."), TextKind::Layout, 256, 0, false, {}, 0},
        {"a blank text prints nothing", t("   "), TextKind::Layout, 256, 0, false, {}, 0},
        {"a number value prints nothing", Value(42), TextKind::Value, 256, 0, false, {}, 0},
        {"a value that looks like an expression is never evaluated",
         t("NTOC(5)"),
         TextKind::Value,
         256,
         0,
         false,
         {{2, 3, "NTOC(5)"}},
         0},
        {"a date value prints dd/mm/yyyy",
         Value(rt::Date::fromYmd(2024, 12, 31)),
         TextKind::Value,
         256,
         0,
         false,
         {{2, 3, "31/12/2024"}},
         0},
        {"two words exactly as wide as the column break",
         t("abc def"),
         TextKind::Value,
         6,
         0,
         false,
         {{2, 3, "abc"}, {2.3, 3, "def"}},
         0.3},
        {"narrower by a little they stay together",
         t("abc def"),
         TextKind::Value,
         6.01,
         0,
         false,
         {{2, 3, "abc def"}},
         0},
        {"a word wider than the column leaves line 1 empty",
         t("abcdefgh"),
         TextKind::Value,
         3,
         0,
         false,
         {{2, 3, ""}, {2.3, 3, "abcdefgh"}},
         0.3},
        {"later lines are indented",
         t("aa bb cc"),
         TextKind::Value,
         5,
         0.5,
         false,
         {{2, 3, "aa bb"}, {2.3, 3.5, "cc"}},
         0.3},
        {"centring shifts each line", t("abcd ef"), TextKind::Value, 6, 0, true, {{2, 4, "abcd"}, {2.3, 5, "ef"}}, 0.3},
        {"a grouped amount stays whole",
         t("Transform(1190, '999,999.99') + ' ' + Transform(1190, '@E 999,999.99') + ' 1,2'"),
         TextKind::Layout,
         256,
         0,
         false,
         {{2, 3, "1,190.00 1.190,00 1,2"}},
         0},
        {"commas stay with their word, ** stands alone",
         t(" uno,dos**tres "),
         TextKind::Value,
         256,
         0,
         false,
         {{2, 3, "uno, dos ** tres"}},
         0},
    };
    for (const Case& c : cases) {
        // All cases share the same checks, so without the name a failure would not tell which row
        // of the table it came from.
        SCOPED_TRACE(c.name);
        // A new canvas for each case, since texts collects every line drawn and the count below
        // must start at zero.
        MeasuringCanvas canvas;
        printing::TextArgs args;
        args.width = c.width;
        args.indent = c.indent;
        args.centre = c.centre;
        const double result = printing::PRINTCM(canvas, 2, 3, c.text, kFont, args, c.kind);
        EXPECT_DOUBLE_EQ(result, c.result);
        // ASSERT rather than EXPECT, because the loop indexes both vectors; a differing count
        // leaves the whole test, and later cases do not run.
        ASSERT_EQ(canvas.texts.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(canvas.texts[i].row, c.lines[i].row) << i;
            EXPECT_DOUBLE_EQ(canvas.texts[i].col, c.lines[i].col) << i;
            EXPECT_EQ(canvas.texts[i].text, c.lines[i].text) << i;
        }
    }
}

TEST_F(DrawingTest, PrintcmCollectsInsteadOfDrawingAndHandsTheStyleOn) {
    MeasuringCanvas canvas;
    rt::List collected;
    printing::TextArgs args;
    args.width = 4;
    args.lineHeight = 0.5;
    args.print = false;
    // The arguments hold a pointer to the list, so the list has to outlive the call. Each entry is
    // row, column and text.
    args.collected = &collected;
    EXPECT_DOUBLE_EQ(printing::PRINTCM(canvas, 1, 2, Value::text("uno dos tres"), kFont, args, TextKind::Value), 1);
    EXPECT_TRUE(canvas.texts.empty());
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(rt::describe(collected[2]), "{2, 2, \"tres\"}");

    // textArgs reads by position: indexes 7, 8 and 9 are colour, background and alignment. The
    // empty values between leave their defaults.
    const rt::List element = {Value(1), Value(1), Value(),    Value(),  Value(),
                              Value(),  Value(),  Value(255), Value(2), Value(1)};
    printing::PRINTCM(canvas, 1, 2, Value::text("x"), kFont, printing::textArgs(element), TextKind::Value);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].style.colour, 255);
    EXPECT_EQ(canvas.texts[0].style.background, 2);
    EXPECT_EQ(canvas.texts[0].style.alignment, 1);
    // Entries of the wrong type fall back to the defaults checked below instead of failing the
    // drawing. The last one is a number, but far larger than any integer type can hold.
    const rt::List wrongTypes = {
        Value(1), Value(1),           Value(),       Value(),     Value::text("wide"), Value(true),
        Value(),  Value::text("red"), Value::list(), Value(1e300)};
    const printing::TextArgs a = printing::textArgs(wrongTypes);
    EXPECT_DOUBLE_EQ(a.width, 256);
    EXPECT_DOUBLE_EQ(a.lineHeight, 0.3);
    EXPECT_EQ(a.style.colour, 0);
    EXPECT_EQ(a.style.background, 1);
}

// More words than a list may hold: the text is cut there and what fits is drawn.
TEST_F(DrawingTest, PrintcmDrawsWhatFitsOfATextOfTooManyWords) {
    // Ten words beyond the limit, so the cut is visible in the word count and the text still fills
    // many lines.
    std::string text;
    for (std::size_t i = 0; i < rt::kMaxListItems + 10; ++i) text += "a ";
    EXPECT_THROW(frame::APALABRAS(Value(text)), rt::RuntimeError);  // the routine keeps its limit
    MeasuringCanvas canvas;
    printing::TextArgs args;
    args.width = 20;  // ten words a line
    // Declared outside because EXPECT_NO_THROW puts its statement in a block of its own, and the
    // height is needed afterwards.
    double height = 0;
    EXPECT_NO_THROW(height = printing::PRINTCM(canvas, 0, 0, Value(text), kFont, args, TextKind::Value));
    std::size_t words = 0;
    // A line of n one-letter words has n letters and n - 1 blanks, so (length + 1) / 2 gives n
    // back: 19 characters are ten words.
    for (const printingtest::DrawnText& line : canvas.texts) words += (line.text.size() + 1) / 2;
    EXPECT_EQ(words, rt::kMaxListItems);
    // Division rounded up, for a last line that is not full: 25 words would give 34 / 10 = 3
    // lines.
    EXPECT_EQ(canvas.texts.size(), (rt::kMaxListItems + 9) / 10);
    // One line height fewer than there are lines. With this many lines a running sum of 0.3 may
    // drift further from the product than EXPECT_DOUBLE_EQ tolerates (4 ULPs).
    EXPECT_DOUBLE_EQ(height, static_cast<double>(canvas.texts.size() - 1) * 0.3);
}

TEST_F(DrawingTest, PrintcmSkipsAWordOrLineItCannotMeasureOrDraw) {
    // Throws for any text that contains '!', so both the word "cd!" and a line that included it
    // would fail to measure.
    class Fragile : public MeasuringCanvas {
    public:
        double textWidth(std::string_view text, const printer::FontSettings& f) const override {
            if (text.find('!') != std::string_view::npos) throw rt::RuntimeError("cannot measure");
            return MeasuringCanvas::textWidth(text, f);
        }
    };
    Fragile canvas;
    printing::TextArgs args;
    args.width = 5;
    printing::PRINTCM(canvas, 0, 0, Value::text("ab cd! ef"), kFont, args, TextKind::Value);
    ASSERT_EQ(canvas.texts.size(), 1u);
    // The failing word leaves no gap or second blank, and takes no width: "ab" and "ef" come to 4,
    // under the 5 of the column, and share a line.
    EXPECT_EQ(canvas.texts[0].text, "ab ef");
}

// Corners go in as top, left, bottom, right in cm and reach the canvas as left, top, right, bottom
// at 100 units per cm, so 1, 2, 3, 4 becomes 200, 100, 400, 300. The ellipse sizes 10 and 20 pass
// unscaled.
TEST_F(DrawingTest, RcajaConvertsTheCornersAndDefaultsThePen) {
    MeasuringCanvas canvas;
    // A null pen stands for a solid black one of width 1.
    printing::RCAJA(canvas, 1, 2, 3, 4, 10, 20, nullptr, printer::kWhite);
    const printer::PenSettings dashed{printer::kDash, 3, 255};
    printing::RCAJA(canvas, 0.5, 0.5, 1, 1, 0, 0, &dashed, 0);
    ASSERT_EQ(canvas.boxes.size(), 2u);
    const auto& b = canvas.boxes[0];
    EXPECT_EQ((std::vector<double>{b.left, b.top, b.right, b.bottom, b.ellipseWidth, b.ellipseHeight}),
              (std::vector<double>{200, 100, 400, 300, 10, 20}));
    EXPECT_EQ(b.pen.style, printer::kSolid);
    EXPECT_EQ(b.pen.width, 1);
    EXPECT_EQ(b.pen.colour, printer::kBlack);
    EXPECT_EQ(b.fill, printer::kWhite);
    EXPECT_EQ(canvas.boxes[1].pen.style, printer::kDash);
    EXPECT_EQ(canvas.boxes[1].fill, 0);
}

// A font list needs a text face, a numeric size and a bold entry. The fourth entry, the
// escapement, may be missing, and counts as 0 when it is not a number. The flag passed to fontOf
// decides whether a text in the bold place may be evaluated.
TEST_F(DrawingTest, FontListsGiveFontsOrFailTheDrawing) {
    const auto list = [](rt::List items) { return Value::list(std::move(items)); };
    const printer::FontSettings f =
        printing::fontOf(list({Value::text("Arial"), Value(9), Value(true), Value(900)}), false);
    EXPECT_EQ(f.face, "Arial");
    EXPECT_EQ(f.points, 9);
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.escapement, 900);
    EXPECT_EQ(
        printing::fontOf(list({Value::text("Arial"), Value(9), Value(false), Value::text("x")}), false).escapement, 0);
    // A text in the bold place is evaluated where that is allowed (fixed elements).
    EXPECT_TRUE(printing::fontOf(list({Value::text("Arial"), Value(9), Value::text("nTotal > 1000")}), true).bold);
    // A text that yields no logical means not bold; with evaluation allowed it does not throw.
    EXPECT_FALSE(printing::fontOf(list({Value::text("Arial"), Value(9), Value::text("no such")}), true).bold);
    // In turn: no bold entry, a face that is not text, a size given as text, a bold text with
    // evaluation off, and a value that is no list at all.
    const Value failing[] = {
        list({Value::text("Arial"), Value(9)}),
        list({Value(1), Value(9), Value(true)}),
        list({Value::text("Arial"), Value::text("9"), Value(true)}),
        list({Value::text("Arial"), Value(9), Value::text(".T.")}),  // not evaluated outside fixed elements
        Value::text("Arial"),
    };
    for (const Value& v : failing) EXPECT_THROW(printing::fontOf(v, false), rt::RuntimeError) << rt::describe(v);
}

// FUNBUSSER fills three texts from the entries whose code matches, up to the whole units of the
// quantity, and blanks the code of each entry it takes so that it cannot be taken again.
TEST_F(DrawingTest, FunbusserListsAndUsesUpTheArticlesSerials) {
    // Codes are compared with their padding, so "A1" alone does not match a1; the last case relies
    // on that.
    const std::string a1 = "A1" + std::string(20, ' '), b2 = "B2" + std::string(20, ' ');
    const auto entry = [](const std::string& code, const char* s1, const char* s2, const char* s3) {
        return Value::list({Value(code), Value::text(s1), Value::text(s2), Value::text(s3)});
    };
    struct Case {
        const char* name;
        std::vector<Value> serials;
        Value quantity;
        const char *caption, *caption1, *caption2, *caption3;
        const char *text1, *text2, *text3;
        // Counts entries taken, not serials printed: "12" is left out of the text because "123"
        // already contains it, yet both entries are used up.
        int used;  // entries used up
    };
    // When the last entry taken has only a first serial, text 1 gets the single caption, "Serial:"
    // if the setting is empty, and the other texts get none: hence "Serial: S2" beside a bare
    // "L1". When it has a second or third serial, the numbered captions apply, as in "Serie: S1".
    // Serials are trimmed, and 1.9 units count as 1.
    const Case cases[] = {
        {"three units, two serials: both listed",
         {entry(a1, "S-1", "", ""), entry(b2, "X", "", ""), entry(a1, "S-2", "", "")},
         Value(3),
         "",
         "",
         "",
         "",
         "Serial: S-1, S-2",
         "",
         "",
         2},
        {"the single caption from the setting",
         {entry(a1, " S-1 ", "", "")},
         Value(1),
         "Seriales:",
         "",
         "",
         "",
         "Seriales: S-1",
         "",
         "",
         1},
        {"a serial 2 inside an earlier one is not added again",
         {entry(a1, "", "123", ""), entry(a1, "", "12", "")},
         Value(2),
         "",
         "IMEI:",
         "Lote:",
         "",
         "",
         "Lote: 123",
         "",
         2},
        {"three columns with their captions",
         {entry(a1, "S1", "L1", "V1")},
         Value(1),
         "Serial",
         "Serie:",
         "Lote:",
         "Vence:",
         "Serie: S1",
         "Lote: L1",
         "Vence: V1",
         1},
        {"the last entry decides the captions",
         {entry(a1, "", "L1", ""), entry(a1, "S2", "", "")},
         Value(2),
         "",
         "Serie:",
         "Lote:",
         "",
         "Serial: S2",
         "L1",
         "",
         2},
        {"a fractional quantity counts its whole units",
         {entry(a1, "S-1", "", ""), entry(a1, "S-2", "", "")},
         Value(1.9),
         "",
         "",
         "",
         "",
         "Serial: S-1",
         "",
         "",
         1},
        {"no units, no serials", {entry(a1, "S-1", "", "")}, Value(0), "", "", "", "", "", "", "", 0},
        {"the code must match with its blanks", {entry("A1", "S-1", "", "")}, Value(1), "", "", "", "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four captions are assigned for every case, empty ones too, because the variables
        // keep their values from one turn of the loop to the next.
        rt::vars().assign("ZDESSERIAL", Value::text(c.caption));
        rt::vars().assign("ZDESSERIAL1", Value::text(c.caption1));
        rt::vars().assign("ZDESSERIAL2", Value::text(c.caption2));
        rt::vars().assign("ZDESSERIAL3", Value::text(c.caption3));
        rt::List serials;
        // Builds each entry as a new list, since FUNBUSSER writes into the entries and the table
        // in cases should keep its codes.
        for (const Value& e : c.serials) serials.push_back(Value::list(*e.asList()));
        std::string t1, t2, t3;
        printing::FUNBUSSER(Value(a1), t1, t2, t3, c.quantity, serials);
        EXPECT_EQ(t1, c.text1);
        EXPECT_EQ(t2, c.text2);
        EXPECT_EQ(t3, c.text3);
        int used = 0;
        // The mark of a used entry is a code of exactly 20 blanks, shorter than the 22 characters
        // of a1, so a changed mark length would make this count 0.
        for (const Value& e : serials) used += (*e.asList())[0].asText() == std::string(20, ' ');
        EXPECT_EQ(used, c.used);
    }
}

// Each quantity other than zero gives T, the size name, a slash and the number, joined by commas.
// The position in the vector selects the name, and all zeros give an empty text.
TEST_F(DrawingTest, SizeTextHasNoBlankAndNoTrailingComma) {
    std::vector<double> q(57, 0);
    q[52] = 2;  // M among the default names
    q[54] = 1;  // XL
    EXPECT_EQ(printing::sizeText(q, rt::plainNumber), "TM/2,TXL/1");
    q[56] = 0.5;
    EXPECT_EQ(printing::sizeText(q, rt::plainNumber), "TM/2,TXL/1,TXXXL/0.5");
    // A copy of the list the settings created; the changed name takes effect when it is assigned
    // back below.
    rt::List names = *rt::vars().variable("ZATALLAS").asList();
    names[0] = Value::text("x s");
    rt::vars().assign("ZATALLAS", Value::list(names));
    // Blanks are removed from the name ("x s") and from what the formatter returns (" -3") alike.
    // A negative quantity is listed, and a vector shorter than the list of names is accepted.
    EXPECT_EQ(printing::sizeText({-3, 0, 0}, [](double n) { return std::string(" ") + rt::plainNumber(n); }), "Txs/-3");
    EXPECT_EQ(printing::sizeText(std::vector<double>(57, 0), rt::plainNumber), "");
}

}  // namespace
