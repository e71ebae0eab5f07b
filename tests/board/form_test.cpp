// The form encoding and the number forms of the board's posts.

#include "board/form.h"

#include "runtime/text.h"

#include <gtest/gtest.h>

namespace {

// A blank becomes "+", so a literal plus has to go out as "%2B" or the two could not be told
// apart. Escapes are per UTF-8 byte: "ñ" gives two, "%C3%B1".
TEST(FormEncoding, KeepsTheUnreservedCharactersAndEncodesEveryOtherByteOfTheUtf8Form) {
    struct Case {
        const char* utf8;
        const char* encoded;
    };
    // clang-format off
    const Case cases[] = {
        {"AZaz09*-._",        "AZaz09*-._"},
        {"LINEA: G1",         "LINEA%3A+G1"},
        {"Peña & Hijos = +1", "Pe%C3%B1a+%26+Hijos+%3D+%2B1"},
        {"50% / €",           "50%25+%2F+%E2%82%AC"},  // "€" is one byte (0x80) inside
        {"a\r\nb~'\"",        "a%0D%0Ab%7E%27%22"},
        {"",                  ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(board::formEncode(rt::W1252(c.utf8)), c.encoded) << c.utf8;
}

TEST(FormEncoding, JoinsTheEncodedPairsInTheirOrder) {
    EXPECT_EQ(board::formBody({{"truncate", "SI"}}), "truncate=SI");
    // Names are encoded like values, so the "=" within "a=b" cannot pass for the separator; an
    // empty value still keeps its "=".
    EXPECT_EQ(board::formBody({{"nomper", rt::W1252("Ana María")}, {"a=b", "c&d"}, {rt::W1252("vacío"), ""}}),
              "nomper=Ana+Mar%C3%ADa&a%3Db=c%26d&vac%C3%ADo=");
}

// 2.125 is exact in binary, so 2.13 pins rounding halves away from zero, where half-to-even would
// give 2.12. Eleven digits overflow the ten places and become ten asterisks, never a cut number.
TEST(FormNumbers, AWholeNumberTakesTenPlacesADecimalOneThirteenWithTwoDecimals) {
    struct Case {
        board::FormNumber n;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {{0, false},          "         0"},
        {{5, false},          "         5"},
        {{-12, false},        "       -12"},
        {{5, true},           "         5.00"},
        {{2.125, true},       "         2.13"},
        {{1234567890.5, true}, "1234567890.50"},
        {{12345678901.0, false}, "**********"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.n.text(), c.text) << c.n.value;

    // The default value must be a whole zero: a decimal start would make the first sum "2.00".
    board::FormNumber total;
    total += {2, false};
    EXPECT_EQ(total.text(), "         2");
    total += {0.5, true};
    EXPECT_EQ(total.text(), "         2.50") << "a sum with a decimal part is of the decimal kind";
}

}  // namespace
