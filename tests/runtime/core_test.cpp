#include "runtime/date.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace rt;

TEST(Text, W1252RoundTripsThroughUtf8AndUtf16) {
    std::string t = W1252("Cerrar Aplicación €");
    // One byte per character: the same text takes 22 bytes in UTF-8, where ó needs two and €
    // three.
    EXPECT_EQ(t.size(), 19u);
    EXPECT_EQ(static_cast<unsigned char>(t[15]), 0xF3);
    EXPECT_EQ(static_cast<unsigned char>(t[18]), 0x80);
    EXPECT_EQ(toUtf8(t), "Cerrar Aplicación €");
    EXPECT_EQ(fromUtf16(toUtf16(t)), t);
}

TEST(Text, SpanishCaseAndCollation) {
    EXPECT_EQ(upper(W1252("ñandú")), W1252("ÑANDÚ"));
    EXPECT_EQ(lower(W1252("ÁRBOL")), W1252("árbol"));
    // The order is by letter, not by byte: Ñ is 0xD1 and would otherwise fall after Z. Accented Á
    // sorts between A and B, and capitals come before small letters.
    EXPECT_LT(collateChar('N', W1252("Ñ")[0]), 0);
    EXPECT_LT(collateChar(W1252("Ñ")[0], 'O'), 0);
    EXPECT_LT(collateChar('A', W1252("Á")[0]), 0);
    EXPECT_LT(collateChar(W1252("Á")[0], 'B'), 0);
    EXPECT_LT(collateChar('Z', 'a'), 0);
    EXPECT_TRUE(containsNoCase(W1252("=Transform(nTotal)"), "TRANSFORM"));
    EXPECT_TRUE(containsNoCase(W1252("año ÑANDÚ"), W1252("ñandú")));
    EXPECT_FALSE(containsNoCase("DToS(d)", "DTOC("));
    EXPECT_TRUE(containsNoCase("", ""));
}

TEST(Text, SplitLinesBreaksLongLinesAfterTheLastBlank) {
    // At width 8 the first piece is "abc def ", which keeps its closing blank, so no character is
    // lost at a break. The tab comes out as two blanks here.
    auto lines = splitLines("abc def ghi\r\nxy\tz", 8);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "abc def ");
    EXPECT_EQ(lines[1], "ghi");
    EXPECT_EQ(lines[2], "xy  z");
    auto noBlank = splitLines("abcdefghij", 4);
    ASSERT_EQ(noBlank.size(), 3u);
    EXPECT_EQ(noBlank[2], "ij");
    EXPECT_EQ(splitLines("a\nb", 10).size(), 1u);  // LF alone does not end a line
    // Each piece looks for its blank within its own width only; a blank further back counts not.
    EXPECT_EQ(splitLines("a bcdefghijklm", 4), (std::vector<std::string>{"a ", "bcde", "fghi", "jklm"}));
    EXPECT_EQ(splitLines("ab cd ef", 3), (std::vector<std::string>{"ab ", "cd ", "ef"}));
    // 3145728 characters at width 60 give 52428 full pieces and one of 48; "end" adds the last,
    // hence the + 2.
    const std::string longLine(3 << 20, 'x');  // as an overgrown connection file
    const auto pieces = splitLines(longLine + "\r\nend", 60);
    ASSERT_EQ(pieces.size(), (3u << 20) / 60 + 2);
    EXPECT_EQ(pieces[pieces.size() - 2], std::string((3 << 20) % 60, 'x'));
    EXPECT_EQ(pieces.back(), "end");
}

// Texts are read as day, month, year, with / or - between. The two-digit years turn at 20: "19"
// becomes 2019 and "20" becomes 1920.
TEST(Dates, ParseWithCenturyEpochAndImpossibleDates) {
    struct Case {
        const char* text;
        int y, m, d;
    } cases[] = {
        {"05/03/2026", 2026, 3, 5},  {"31/12/99", 1999, 12, 31}, {"01/01/20", 1920, 1, 1},    {"01/01/19", 2019, 1, 1},
        {"29/02/2024", 2024, 2, 29}, {"01-01-2008", 2008, 1, 1}, {"29/02/2000", 2000, 2, 29},
    };
    for (const auto& c : cases) {
        Date d = parseDate(c.text);
        EXPECT_FALSE(d.isEmpty()) << c.text;
        EXPECT_EQ(d, Date::fromYmd(c.y, c.m, c.d)) << c.text;
    }
    // Impossible dates yield the empty date instead of rolling over into the next month. 1900 and
    // 2100 divide by 100 but not by 400, so they have no 29 February.
    for (const char* bad : {"31/02/2025", "29/02/2023", "29/02/1900", "29/02/2100", "", "abc", "13/13/2020"})
        EXPECT_TRUE(parseDate(bad).isEmpty()) << bad;
    EXPECT_EQ(formatDate(Date::fromYmd(2024, 3, 15)), "15/03/2024");
    // An empty date keeps the ten-character width of a real one.
    EXPECT_EQ(formatDate(Date()), "  /  /    ");
    Date d = Date::fromYmd(1, 1, 1);
    EXPECT_EQ(d.dayNumber(), 1);
    EXPECT_EQ(Date::fromYmd(2024, 12, 31).year(), 2024);
    // The day after 28 February across the century rule, both ways between dates and day numbers.
    const struct {
        int year;
        bool leap;
    } years[] = {{1900, false}, {2000, true}, {2100, false}, {2024, true}};
    for (const auto& [year, leap] : years) {
        const Date next = Date::fromDayNumber(Date::fromYmd(year, 2, 28).dayNumber() + 1);
        EXPECT_EQ(next.month(), leap ? 2 : 3) << year;
        EXPECT_EQ(next.day(), leap ? 29 : 1) << year;
        EXPECT_EQ(Date::fromYmd(year, 3, 1).dayNumber() - Date::fromYmd(year, 2, 28).dayNumber(), leap ? 2 : 1) << year;
    }
}

// A pointer would turn silently into a logical.
static_assert(!std::is_constructible_v<Value, int*>);
static_assert(!std::is_constructible_v<Value, const Value*>);
// A string literal decays to this pointer type, which is why texts are built with Value::text or
// from a std::string.
static_assert(!std::is_constructible_v<Value, const char*>);

TEST(Numbers, RoundingRuleAndNumberTexts) {
    // The double nearest 2.675 lies slightly below it, so rounding the raw binary value would give
    // 2.67. The rule goes by the decimal number as written.
    EXPECT_DOUBLE_EQ(roundHalfAway(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(roundHalfAway(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(roundHalfAway(-2.675, 2), -2.68);
    EXPECT_DOUBLE_EQ(roundHalfAway(12.5, 0), 13);
    // clang-format off
    struct Case { double n; const char* pic; const char* out; } cases[] = {
        {1234.5, "999999999999.99", "        1234.50"}, {-5.5, "9999", "  -6"},
        {0.5, "99.99", " 0.50"},  {100, "99.99", "**.**"}, {9.66 / 10, "99.999", " 0.966"},
        {12, "@E 9999", "  12"},  {-0.001, "99.99", " 0.00"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(transform(c.n, c.pic), c.out) << c.n << " " << c.pic;
    // Without a decimals argument the number is rounded to a whole one and padded on the left; if
    // it does not fit the width, stars fill it.
    EXPECT_EQ(str(12.5, 4), "  13");
    EXPECT_EQ(str(123, 2), "**");
    EXPECT_EQ(str(-1.25, 8, 1), "    -1.3");
    // clang-format off
    struct Text { double n; const char* plain; const char* short_; } texts[] = {
        {12, "12", "12"}, {-3, "-3", "-3"}, {0.5, "0.5", "0.5"}, {1.0 / 3, "0.3333333333", "0.3333333333"},
        {123456789012, "123456789012", "1.23456789e+11"}, {1e15, "1e+15", "1e+15"}, {-0.0, "-0", "-0"},
    };
    // clang-format on
    for (const auto& t : texts) {
        EXPECT_EQ(plainNumber(t.n), t.plain) << t.n;
        // The short form keeps ten significant digits: 123456789012 becomes 1.234567890e+11, and
        // the trailing zero is dropped.
        EXPECT_EQ(shortNumber(t.n), t.short_) << t.n;
    }
    // Reading stops at the first character that cannot continue the number, here the comma; with
    // no number at the start the result is 0.
    EXPECT_DOUBLE_EQ(numberAtStart("1,5"), 1);
    EXPECT_DOUBLE_EQ(numberAtStart("abc"), 0);
    EXPECT_DOUBLE_EQ(numberAtStart("-12.5x"), -12.5);
}

TEST(Variables, LifetimeFollowsTheCreatingScope) {
    // Created outside both scopes below, so it outlives them and ends as 2, the value assigned
    // within the first.
    vars().assign("ZOUTER", Value(1));
    {
        VarScope scope;
        vars().assign("cInner", Value::text("x"));
        vars().assign("ZOUTER", Value(2));  // existing: changed, not re-created
        EXPECT_EQ(vars().text("CINNER"), "x");
        {
            VarScope inner;
            // Unlike assign, declare makes a new variable in the current scope even when the name
            // exists further out.
            vars().declare("ZOUTER", Value(3));  // hides the outer one while it runs
            EXPECT_EQ(vars().number("zouter"), 3);
        }
        EXPECT_EQ(vars().number("ZOUTER"), 2);
    }
    EXPECT_FALSE(vars().exists("CINNER"));
    EXPECT_THROW(vars().read("CINNER"), RuntimeError);
    EXPECT_EQ(vars().number("ZOUTER"), 2);
}

namespace {
// Returning false leaves the lookup to go on to the variables. The comparison is exact, so names
// must arrive in capitals, even for reads of "codart".
struct OneField : FieldSource {
    bool readField(const std::string& name, Value& out) const override {
        if (name != "CODART") return false;
        out = Value::text("FIELD");
        return true;
    }
};
}  // namespace

TEST(Variables, CurrentRecordFieldsAreReadBeforeVariables) {
    VarScope scope;
    vars().assign("CODART", Value::text("VAR"));
    OneField fields;
    vars().setFieldSource(&fields);
    EXPECT_EQ(vars().text("codart"), "FIELD");
    EXPECT_EQ(vars().readOr("CodArt", Value(1)), Value::text("FIELD"));
    EXPECT_EQ(vars().variable("codart"), Value::text("VAR"));  // the field is skipped
    // The fallback is used only when neither a field nor a variable has the name.
    EXPECT_EQ(vars().readOr("NOSUCH", Value(1)), Value(1));
    EXPECT_THROW(vars().variable("NOSUCH"), RuntimeError);
    // The store holds a pointer to the local fields object, so it must be cleared before that
    // object is destroyed.
    vars().setFieldSource(nullptr);
    EXPECT_EQ(vars().text("codart"), "VAR");
}

namespace {
struct Thing : Object {
    std::string typeName() const override { return "Thing"; }
};
struct Other : Object {
    std::string typeName() const override { return "Other"; }
};
}  // namespace

// A typed read gives null for an object of another type, for a plain text and for an unknown name,
// where read would throw for the last.
TEST(Variables, ObjectReadsAreTyped) {
    VarScope scope;
    vars().assign("OTHING", Value(ObjectPtr(std::make_shared<Thing>())));
    vars().assign("OOTHER", Value(ObjectPtr(std::make_shared<Other>())));
    vars().assign("NTEXT", Value::text("x"));
    EXPECT_NE(vars().object<Thing>("othing"), nullptr);
    EXPECT_EQ(vars().object<Thing>("OOTHER"), nullptr);
    EXPECT_EQ(vars().object<Thing>("NTEXT"), nullptr);
    EXPECT_EQ(vars().object<Thing>("NOSUCH"), nullptr);
    EXPECT_EQ(textOrEmpty(Value()), "");
    EXPECT_EQ(textOrEmpty(Value::text("a")), "a");
    // Only the null value counts as empty; a number is an error and is not converted to text.
    EXPECT_THROW(textOrEmpty(Value(1)), RuntimeError);
}
