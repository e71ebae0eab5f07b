#include "frame/numbers.h"

#include "runtime/registry.h"

#include <gtest/gtest.h>

#include <cmath>

using frame::APALABRAS;
using frame::DOSDEC;
using frame::NTOC;
using frame::ROUNDHALFEVEN;
using frame::SOLONUMEROS;
using rt::Value;

namespace {

Value text(const char* s) { return Value::text(s); }

Value call(const char* name, std::vector<Value> args = {}) {
    rt::Args a(std::move(args));
    return rt::registry().call(name, a);
}

class NumberRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { frame::registerNumberRoutines(); }
};

}  // namespace

TEST(Numbers, RoundHalfEvenDecidesOneDigitPerStage) {
    struct Case {
        double amount, expected;
    } cases[] = {
        {0.125, 0.12},  {0.135, 0.14},    {0.1251, 0.12},  {0.12451, 0.12}, {0.1255, 0.13},
        {2.675, 2.68},  {1.005, 1.00},    {1.0050, 1.00},  {1.0150, 1.02},  {1.0149, 1.02},
        {1.0144, 1.01}, {-1.0150, -1.02}, {-0.135, -0.14}, {0.0, 0.0},      {1234.5678, 1234.57},
    };
    for (const auto& c : cases) EXPECT_EQ(ROUNDHALFEVEN(c.amount), c.expected) << c.amount;
    EXPECT_FALSE(std::signbit(ROUNDHALFEVEN(-0.004)));
}

TEST(Numbers, DosDecCutsAfterPreRoundingToSixDecimals) {
    struct Case {
        double value;
        int decimals, rounding;
        double expected;
    } cases[] = {
        {0.999999999, 2, -1, 1.00},
        {1.2999999999, 2, -1, 1.30},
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
    EXPECT_EQ(DOSDEC(12.3456), 12.34);
    EXPECT_FALSE(std::signbit(DOSDEC(-0.5, 0)));
}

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
        int count = 99;
        EXPECT_EQ(SOLONUMEROS(c.text, count), c.digits) << rt::describe(c.text);
        EXPECT_EQ(count, c.count) << rt::describe(c.text);
    }
}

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

TEST_F(NumberRoutines, SoloNumerosWritesTheCountBack) {
    for (Value input : {text("AB-123"), Value(5)}) {
        rt::Args a({input, Value(99)});
        Value digits = rt::registry().call("SOLONUMEROS", a);
        ASSERT_TRUE(a.written(1));
        EXPECT_EQ(digits, text(input.isText() ? "123" : ""));
        EXPECT_EQ(a[1], Value(input.isText() ? 3 : 0));
    }
}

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
