/*
 * Checks the number, date and word routines, both as plain functions and by name through the
 * registry. Rounding and cutting are compared over thousands of generated amounts with the output
 * of a Python script, which receives the exact doubles in a file and answers one line for each.
 * The other tests are tables of worked cases, ending with inputs whose results would pass the size
 * limits. Tests that call a routine by name need the NumberRoutines fixture, which registers them.
 */
#include "frame/numbers.h"
#include "frame/words.h"

#include "runtime/expr.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "support/command.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

using frame::APALABRAS;
using frame::DOSDEC;
using frame::NTOC;
using frame::ROUNDHALFEVEN;
using frame::SOLONUMEROS;
using rt::Value;

namespace {

Value text(const char* s) { return Value::text(s); }

// Arguments not given stay absent, so the routine's defaults apply. The argument list dies with
// this call; a test that wants to see an argument written back must build its own.
Value call(const char* name, std::vector<Value> args = {}) {
    rt::Args a(std::move(args));
    return rt::registry().call(name, a);
}

class NumberRoutines : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture. The plain Numbers tests do not get it and
    // call the functions directly.
    static void SetUpTestSuite() { frame::registerNumberRoutines(); }
};

// Generated amounts and reference results pass through this same conversion, so equal decimal
// texts give equal doubles and the results can be compared with ==.
double fromText(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Amounts over the whole range of a document (up to 999999999999.99, either sign): exact cents,
// three to six decimals with many halves among them, and doubles of 17 digits; then the
// values the review found wrong.
std::vector<double> amounts() {
    // The fixed seed repeats the same amounts on each run with a given standard library, so a
    // reported difference can be reproduced.
    std::mt19937_64 random(20240630);
    // Gives a number from 0 to n - 1; n must be at least 1.
    auto below = [&](long long n) { return std::uniform_int_distribution<long long>(0, n - 1)(random); };
    auto signed_ = [&](const std::string& text) { return fromText((below(4) == 0 ? "-" : "") + text); };
    std::vector<double> out;
    for (int i = 0; i < 4000; ++i) {
        const long long cents = below(100000000000000LL);
        // Adding 100 and dropping the first digit keeps the leading zero of the cents: 1205 gives
        // "12" and "105", hence "12.05".
        out.push_back(signed_(std::to_string(cents / 100) + "." + std::to_string(100 + cents % 100).substr(1)));
    }
    for (int i = 0; i < 6000; ++i) {
        long long whole = 1;
        // Makes whole a power of ten from 10 to 10^12, so that small amounts turn up as often as
        // large ones. A single draw below 10^12 would nearly always have eleven or twelve digits.
        for (long long digits = 1 + below(12); digits > 0; --digits) whole *= 10;
        const int decimals = 3 + static_cast<int>(below(4));
        std::string fraction;
        for (int d = 0; d < decimals; ++d) fraction += static_cast<char>('0' + below(10));
        if (below(2)) fraction.back() = '5';  // a half at the last place
        out.push_back(signed_(std::to_string(below(whole)) + "." + fraction));
    }
    std::uniform_real_distribution<double> any(-1e12, 1e12);
    for (int i = 0; i < 2000; ++i) out.push_back(any(random));
    // 2.675 and 1.005 are stored slightly below their decimal form, so rounding the binary value
    // to cents would give 2.67 and 1.00, where the decimal form gives 2.68 and 1.01.
    for (double v : {8998786330.63, 8962312190.6752, -76081286139.00499, 999999999999.99, -999999999999.99, 2.675,
                     1.005, 0.125, 0.135, 1.0149, 1.2999999999, 0.999999999, 1e15, -1e15, 1e16})
        out.push_back(v);
    return out;
}

// An empty field between two tabs is kept, but one after a final tab would be lost. The last two
// columns are texts enclosed in bars, so they are never empty and their leading blanks stay
// visible.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

}  // namespace

// Rounding, cutting and the amount texts behave as the number's decimal form: each result
// against a reference worked out with Python's decimal module (tests/tools/decimal_reference.py).
TEST(Numbers, RoundingFollowsTheDecimalFormOverTheWholeAmountRange) {
    const std::vector<double> values = amounts();
    testsupport::TempDir dir;
    std::string input;
    for (double v : values) {
        char hex[64];
        // The hexadecimal form carries every bit of the double, so the script works on exactly the
        // same value.
        std::snprintf(hex, sizeof hex, "%a\n", v);
        input += hex;
    }
    testsupport::writeFile(dir.path() / "values.txt", input);
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    const std::string script = std::string(TARSO_SOURCE_DIR) + "/tests/tools/decimal_reference.py";
    const std::string out = testsupport::runCommand("python3 " + testsupport::shellQuote(script) + " < " +
                                                        testsupport::shellQuote((dir.path() / "values.txt").string()),
                                                    &status);
    ASSERT_EQ(status, 0);
    std::stringstream lines(out);
    int wrong = 0;
    for (double v : values) {
        std::string line;
        // The answers are matched to the values by order alone. A missing line ends the test,
        // since every later comparison would be out of step.
        ASSERT_TRUE(std::getline(lines, line)) << "the reference ended early";
        const std::vector<std::string> f = fields(line);
        ASSERT_EQ(f.size(), 8u) << line;
        char shown[40];
        std::snprintf(shown, sizeof shown, "%.17g", v);
        const double expected[] = {fromText(f[0]), fromText(f[1]), fromText(f[2]),
                                   fromText(f[3]), fromText(f[4]), fromText(f[5])};
        const double actual[] = {
            rt::roundHalfAway(v, 2), rt::roundHalfAway(v, 0), DOSDEC(v, 2), DOSDEC(v, 0), DOSDEC(v, 4),
            ROUNDHALFEVEN(v)};
        const char* names[] = {"Round 2", "Round 0", "DOSDEC 2", "DOSDEC 0", "DOSDEC 4", "ROUNDHALFEVEN"};
        // The names, the expected and the actual results are parallel arrays in the order of the
        // script's first six columns; a new rounding must be added to all three and to the script.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(actual[i], expected[i]) << names[i] << " of " << shown;
            wrong += actual[i] != expected[i];
        }
        EXPECT_EQ("|" + rt::str(v, 20, 2) + "|", f[6]) << "Str of " << shown;
        EXPECT_EQ("|" + rt::transform(v, "999999999999.99") + "|", f[7]) << "Transform of " << shown;
        // Only the numeric differences are counted. After more than 20 the test stops, so one
        // broken rule does not print thousands of failures.
        if (wrong > 20) FAIL() << "too many differences";
    }
}

// Digits are dropped one at a time from the right, and each stage sees only the result of the one
// before. So 1.0149 becomes 1.015 and then 1.02, because the 1 before the half is odd, while
// 0.1251 becomes 0.125 and then 0.12. Rounding in a single step would give 1.01 and 0.13.
TEST(Numbers, RoundHalfEvenDecidesOneDigitPerStage) {
    struct Case {
        double amount, expected;
    } cases[] = {
        {0.125, 0.12},  {0.135, 0.14},    {0.1251, 0.12},  {0.12451, 0.12}, {0.1255, 0.13},
        {2.675, 2.68},  {1.005, 1.00},    {1.0050, 1.00},  {1.0150, 1.02},  {1.0149, 1.02},
        {1.0144, 1.01}, {-1.0150, -1.02}, {-0.135, -0.14}, {0.0, 0.0},      {1234.5678, 1234.57},
    };
    for (const auto& c : cases) EXPECT_EQ(ROUNDHALFEVEN(c.amount), c.expected) << c.amount;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a zero needs a check of its own.
    EXPECT_FALSE(std::signbit(ROUNDHALFEVEN(-0.004)));
}

// Cutting goes toward zero: -12.3456 gives -12.34. A value too wide to be held comes back as 0 and
// raises nothing, so a caller cannot tell it from a real zero.
TEST(Numbers, DosDecCutsAfterPreRoundingToSixDecimals) {
    struct Case {
        double value;
        // With rounding at -1 the value is only cut. With 2 it is first rounded to two decimals,
        // so 2.675 kept to three decimals gives 2.68 and not 2.675.
        int decimals, rounding;
        double expected;
    } cases[] = {
        {0.999999999, 2, -1, 1.00},
        {1.2999999999, 2, -1, 1.30},
        {1.2999995, 2, -1, 1.30},  // rounded to six decimals, then cut
        {1.2999994, 2, -1, 1.29},
        {-1.2999995, 2, -1, -1.30},
        {0.4999995, 6, -1, 0.5},
        {0.4999994, 6, -1, 0.499999},
        {12.3456, 2, -1, 12.34},
        {12.3456, 0, -1, 12},
        {-12.3456, 2, -1, -12.34},
        {-1.5, 0, -1, -1},
        {2.675, 3, 2, 2.68},  // the rounding rule works on the decimal value
        {1.005, 3, 2, 1.01},
        {999999999999.99, 2, -1, 999999999999.99},    // the widest amount of a document
        {999999999999999, 0, -1, 999999999999999},    // 15 digits fit
        {-999999999999999, 0, -1, -999999999999999},  // 15 digits and the sign fit
        {1e16, 2, -1, 0},                             // 17 positions
        {-1e15, 2, -1, 0},                            // 16 digits and the sign
        {1e305, 2, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DOSDEC(c.value, c.decimals, c.rounding), c.expected) << c.value << " " << c.decimals;
    // Left out, the decimals default to two, without the extra rounding.
    EXPECT_EQ(DOSDEC(12.3456), 12.34);
    EXPECT_FALSE(std::signbit(DOSDEC(-0.5, 0)));
}

// The number is rounded to a whole one, not cut: 12.5 gives 13. A number wider than the field
// becomes asterisks, so 123 in two places is "**". A pad of several characters makes the result
// longer than the width: "ab" for four missing places gives nine characters in all.
TEST(Numbers, NtocPadsTheWholeNumber) {
    struct Case {
        Value number;
        int width;
        const char* pad;
        const char* expected;
    } cases[] = {
        {Value(0), 10, "0", "0000000000"},
        {Value(12.5), 4, "0", "0013"},
        {Value(7), 2, "0", "07"},
        {Value(2026), 4, "0", "2026"},
        {Value(123), 2, "0", "**"},
        {Value(7), 5, "ab", "abababab7"},  // the whole pad once per missing character
        {Value(7), 3, " ", "  7"},
        {text("12"), 4, "0", "0000"},  // not a number: 0
        {Value(), 3, "0", "000"},
    };
    for (const auto& c : cases) EXPECT_EQ(NTOC(c.number, c.width, c.pad), c.expected) << rt::describe(c.number);
    EXPECT_EQ(NTOC(Value(0)), "0000000000");
}

// The empty date and "0000-00-00" stand for each other in both directions. Reading takes the date
// at the start and ignores a time after it; a month, day or digit that is not valid gives the
// empty date instead of an error.
TEST(Numbers, SqlDateTexts) {
    EXPECT_EQ(frame::NTOCSQL(rt::Date::fromYmd(2026, 3, 5)), "2026-03-05");
    EXPECT_EQ(frame::NTOCSQL(rt::Date()), "0000-00-00");

    struct Case {
        const char* text;
        rt::Date expected;
    } cases[] = {
        {"2026-03-05", rt::Date::fromYmd(2026, 3, 5)},
        {"2026-03-05 14:30:00", rt::Date::fromYmd(2026, 3, 5)},
        {"2024-02-29", rt::Date::fromYmd(2024, 2, 29)},
        {"2026-13-05", rt::Date()},
        {"2025-02-29", rt::Date()},
        {"0000-00-00", rt::Date()},
        {"2026-03-5", rt::Date()},
        {"2026-0a-05", rt::Date()},
        {"", rt::Date()},
    };
    for (const auto& c : cases) EXPECT_EQ(frame::SQLNTOC(c.text), c.expected) << c.text;
}

// The count covers the characters that are not digits, except blanks at either end: "1 2" counts 1
// and "  456  " counts 0. A value that is not text gives no digits and 0, even if it is a number.
TEST(Numbers, SoloNumerosKeepsDigitsAndCountsTheRest) {
    struct Case {
        Value text;
        const char* digits;
        int count;
    } cases[] = {
        {text("AB-123"), "123", 3}, {text("  456  "), "456", 0}, {text("1 2"), "12", 1},
        {text(""), "", 0},          {Value(123), "", 0},
    };
    for (const auto& c : cases) {
        // Starts at 99 so that a count of 0 must have been written by the routine.
        int count = 99;
        EXPECT_EQ(SOLONUMEROS(c.text, count), c.digits) << rt::describe(c.text);
        EXPECT_EQ(count, c.count) << rt::describe(c.text);
    }
}

// A comma stays with the word it touches and stands alone after a blank. A pair of asterisks is
// always a word of its own, taken from the left, so "***" gives "**" and "*". Anything but text
// gives an empty list.
TEST(Numbers, APalabrasSplitsAtBlanksAndCommas) {
    using W = std::vector<std::string>;
    struct Case {
        Value text;
        W words;
    } cases[] = {
        {text("uno, dos  tres"), W{"uno,", "dos", "tres"}},
        {text("uno ,dos"), W{"uno", ",", "dos"}},
        {text("a**b"), W{"a", "**", "b"}},
        {text("***"), W{"**", "*"}},
        {text("  x  "), W{"x"}},
        {text("   "), W{}},
        {Value(5), W{}},
    };
    for (const auto& c : cases) EXPECT_EQ(APALABRAS(c.text), c.words) << rt::describe(c.text);
}

TEST_F(NumberRoutines, CalledByNameWithTheirDefaults) {
    EXPECT_EQ(call("NTOC"), text("0000000000"));
    EXPECT_EQ(call("NTOC", {Value(7), Value(2)}), text("07"));
    // An empty value in the middle counts as an argument left out: the width is the default ten,
    // hence nine dashes.
    EXPECT_EQ(call("NTOC", {Value(7), Value(), text("-")}), text("---------7"));
    EXPECT_EQ(call("DOSDEC", {Value(12.3456)}), Value(12.34));
    EXPECT_EQ(call("DOSDEC", {Value(2.675), Value(3), Value(2)}), Value(2.68));
    EXPECT_EQ(call("ROUNDHALFEVEN", {Value(0.125)}), Value(0.12));
    EXPECT_EQ(call("NTOCSQL", {Value(rt::Date::fromYmd(2026, 3, 5))}), text("2026-03-05"));
    EXPECT_EQ(call("SQLNTOC", {text("2026-03-05 08:00")}), Value(rt::Date::fromYmd(2026, 3, 5)));
    EXPECT_TRUE(call("NADA", {Value(1)}).isEmpty());
    EXPECT_EQ(call("CURDRIVE"), text(""));
    EXPECT_EQ(call("CURDRIVE", {text("c")}), text(""));

    Value words = call("APALABRAS", {text("a, b")});
    ASSERT_TRUE(words.isList());
    ASSERT_EQ(words.asList()->size(), 2u);
    EXPECT_EQ((*words.asList())[0], text("a,"));
    EXPECT_EQ((*words.asList())[1], text("b"));
}

// By name, the count comes back through the second argument. The Args object is kept here to see
// that the routine wrote it, also when the input is not text and the count is 0.
TEST_F(NumberRoutines, SoloNumerosWritesTheCountBack) {
    for (Value input : {text("AB-123"), Value(5)}) {
        rt::Args a({input, Value(99)});
        Value digits = rt::registry().call("SOLONUMEROS", a);
        ASSERT_TRUE(a.written(1));
        EXPECT_EQ(digits, text(input.isText() ? "123" : ""));
        EXPECT_EQ(a[1], Value(input.isText() ? 3 : 0));
    }
}

// Text is not converted to a number nor a number to a date text. A width of 1e12 has the right
// type but does not fit an int, and ROUNDHALFEVEN has no default for its amount.
TEST_F(NumberRoutines, WrongArgumentTypesRaise) {
    struct Case {
        const char* name;
        std::vector<Value> args;
    } cases[] = {
        {"DOSDEC", {text("1")}},           {"DOSDEC", {Value(1), text("2")}}, {"ROUNDHALFEVEN", {}},
        {"NTOC", {Value(1), Value(1e12)}}, {"NTOCSQL", {text("2026-03-05")}}, {"SQLNTOC", {Value(20260305)}},
    };
    for (const auto& c : cases) EXPECT_THROW(call(c.name, c.args), rt::RuntimeError) << c.name;
}

// No routine builds a text or a list beyond the limits before it finds out: each refuses at once.
TEST_F(NumberRoutines, TextsAndListsBeyondTheLimitsAreRefusedBeforeTheyAreBuilt) {
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const rt::RuntimeError& e) {
            // Only the runtime's own error is turned into a message. A call that succeeds gives
            // "no error", which then fails against the expected text.
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string megabyte(1000000, ' ');
    std::string stars, words;
    for (int i = 0; i < 3'000'000; ++i) stars += "**";
    // The <= makes one word more than a list may hold.
    for (std::size_t i = 0; i <= rt::kMaxListItems; ++i) words += "a ";
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {"NTOC of a huge width", [] { NTOC(Value(1), 1000000000); }, "text too long"},
        {"NTOC of the largest width with a pad of two", [] { NTOC(Value(1), INT_MAX, "xx"); }, "text too long"},
        {"NTOC with a long pad", [&] { NTOC(Value(1), 3000, megabyte); }, "text too long"},
        {"NTOC by name", [] { rt::evaluate("NTOC(1, 2147483647, 'xx')"); }, "text too long"},
        {"NTOC by name with a long pad", [] { rt::evaluate("NTOC(1, 3000, Space(1000000))"); }, "text too long"},
        {"APALABRAS of a text its blanks would grow too long", [&] { APALABRAS(Value(stars + stars + stars)); },
         "text too long"},
        {"APALABRAS of too many words", [&] { APALABRAS(Value(words)); }, "list too long"},
        {"CNUMERO with a currency text at the limit", [] { frame::CNUMERO(1, true, std::string(rt::kMaxText, 'x')); },
         "text too long"},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.call), c.error) << c.name;
    // A pad of two within the limits still works: four missing places give eight characters before
    // the 1.
    EXPECT_EQ(NTOC(Value(1), 5, "xx"), "xxxxxxxx1");
}
