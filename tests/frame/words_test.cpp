/*
 * Pins the exact text, blanks and letter case included, that CNUMERO gives in Spanish and CNUMEROI
 * in English for an amount of money. Tables of amounts and expected strings go through direct
 * calls, and a last test reaches the same routines by name through the registry. That test depends
 * on the fixture registering them once for the suite, while the Spanish texts depend on ZMONEDA
 * being declared before each test.
 */
#include "frame/words.h"

#include "runtime/registry.h"
#include "runtime/vars.h"

#include <gtest/gtest.h>

#include <optional>

using frame::CNUMERO;
using frame::CNUMEROI;
using rt::Value;

namespace {

// ZMONEDA with its built-in value, for the length of one test.
class AmountsInWords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { frame::registerWordRoutines(); }
    void SetUp() override { rt::vars().declare("ZMONEDA", Value::text("Bs.")); }

    // Built before SetUp runs, so the declaration of ZMONEDA falls inside this scope and ends with
    // the fixture object.
    rt::VarScope scope_;
};

}  // namespace

TEST_F(AmountsInWords, SpanishExactTexts) {
    struct Case {
        double amount;
        const char* expected;
    } cases[] = {
        {1234.50, "Un mil doscientos treinta y cuatro Bs. 50/100"},
        {25, " veinticinco Bs. 00/100"},
        {21, " veintiun Bs. 00/100"},
        {31, " treinta y un Bs. 00/100"},
        {1000000, "Un millon  Bs. 00/100"},
        {2000000, " dos millones  Bs. 00/100"},
        {200000000, "Doscientos millon  Bs. 00/100"},
        {2001000000, " dos billones un millon  Bs. 00/100"},
        {101, "Ciento un Bs. 00/100"},
        {150, "Ciento cincuenta Bs. 00/100"},
        {100, "Cien Bs. 00/100"},
        {1, "Un Bs. 00/100"},
        {1001, "Un mil un Bs. 00/100"},
        {0.50, " Bs. 50/100"},
        {0, ""},
        {-5.25, ""},
        {1e12, " Bs. **/100"},
    };
    for (const auto& c : cases) EXPECT_EQ(CNUMERO(c.amount), c.expected) << c.amount;
}

TEST_F(AmountsInWords, SpanishFlags) {
    struct Case {
        double amount;
        bool withCurrency;
        std::optional<std::string> currency;
        bool wordsOnly, con;
        const char* expected;
    } cases[] = {
        {150, true, "Pesos", true, false, "CienTo Cincuenta Pesos"},
        {1234, true, "Pesos", true, false, "Un Mil Doscientos Treinta Y Cuatro Pesos"},
        {12.30, true, std::nullopt, false, true, " doce Bs. 30/100 Con 30"},
        {12, true, std::nullopt, false, true, " doce Bs. 00/100"},
        {-5.25, true, std::nullopt, false, true, " Con 25"},
        {25, false, std::nullopt, false, false, " veinticinco "},
    };
    // Without a currency of its own a call falls back on ZMONEDA. The con flag adds the cents a
    // second time, if there are some: 12.30 ends in "Con 30", while 12 gets no such ending.
    // Turning the currency off drops the cents as well.
    for (const auto& c : cases)
        EXPECT_EQ(CNUMERO(c.amount, c.withCurrency, c.currency, c.wordsOnly, c.con), c.expected) << c.amount;
}

TEST_F(AmountsInWords, SpanishCurrencyIsTheSettingAtTheTimeOfTheCall) {
    // SetUp has already declared "Bs.", so the new name can appear only if the routine reads the
    // variable during the call.
    rt::vars().assign("ZMONEDA", Value::text("Pesos"));
    EXPECT_EQ(CNUMERO(1), "Un Pesos 00/100");
}

TEST_F(AmountsInWords, EnglishExactTexts) {
    struct Case {
        double amount;
        const char* expected;
    } cases[] = {
        {1234.56, "One Thousand Two Hundred Thirty Four Dollars and 56 Cts."},
        {1, "One Dollar and 00 Cts."},
        {1.50, "One Dollars and 50 Cts."},
        {0.50, "Dollar and 50 Cts."},
        {2000000, "Two Millions Dollars and 00 Cts."},
        {120000, "One Hundred Twenty Thousand Dollars and 00 Cts."},
        {1000500, "One Million Five Hundred Dollars and 00 Cts."},
        {9999999, "Nine Millions Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine Dollars and 00 Cts."},
        {0, "Zero Dollars"},
        {-3, "Zero Dollars"},
        {10000000, "Dollars and ** Cts."},
    };
    for (const auto& c : cases) EXPECT_EQ(CNUMEROI(c.amount), c.expected) << c.amount;
}

TEST_F(AmountsInWords, CalledByNameWithTheirDefaults) {
    auto call = [](const char* name, std::vector<Value> args) {
        rt::Args a(std::move(args));
        return rt::registry().call(name, a);
    };
    EXPECT_EQ(call("CNUMERO", {}), Value::text(""));
    EXPECT_EQ(call("CNUMERO", {Value(1234.5)}), Value::text("Un mil doscientos treinta y cuatro Bs. 50/100"));
    // An empty Value holds the place of an argument and leaves its default: the second one here
    // keeps the currency on, so "Pesos" still appears.
    EXPECT_EQ(call("CNUMERO", {Value(150), Value(), Value::text("Pesos"), Value(true)}),
              Value::text("CienTo Cincuenta Pesos"));
    EXPECT_EQ(call("CNUMERO", {Value(12.3), Value(), Value(), Value(), Value(true)}),
              Value::text(" doce Bs. 30/100 Con 30"));
    EXPECT_EQ(call("CNUMEROI", {Value(1)}), Value::text("One Dollar and 00 Cts."));
    // Text is not converted to a number, even when it reads as one. The amount may be left out for
    // CNUMERO, which then gives empty text, but not for CNUMEROI.
    EXPECT_THROW(call("CNUMERO", {Value::text("1")}), rt::RuntimeError);
    EXPECT_THROW(call("CNUMEROI", {}), rt::RuntimeError);
}
