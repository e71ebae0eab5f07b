/*
 * Turns an amount into words by first formatting it as fixed-width text and then reading digits at
 * fixed positions, so the widths and the offsets must change together. CNUMERO works through four
 * groups of three digits with one Spanish rule for each group, while CNUMEROI names each digit
 * position in English. The word tables carry the blanks that join the parts. Both routines are
 * registered by name, with defaults filled in for empty arguments of CNUMERO.
 */
#include "frame/words.h"

#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <string_view>

namespace frame {
namespace {

// Room enough for the words of any amount, the cents and the joining texts.
constexpr std::size_t kMaxWords = 512;

// Starts at 1, so the word for n is at n - 1.
constexpr std::string_view kSpanishUpTo29[] = {
    "Un",          "Dos",        "Tres",        "Cuatro",     "Cinco",      "Seis",      "Siete",      "Ocho",
    "Nueve",       "Diez",       "Once",        "Doce",       "Trece",      "Catorce",   "Quince",     "Dieciseis",
    "Diecisiete",  "Dieciocho",  "Diecinueve",  "Veinte",     "Veintiun",   "Veintidos", "Veintitres", "Veinticuatro",
    "Veinticinco", "Veintiseis", "Veintisiete", "Veintiocho", "Veintinueve"};
constexpr std::string_view kSpanishTens[] = {"Treinta", "Cuarenta", "Cincuenta", "Sesenta",
                                             "Setenta", "Ochenta",  "Noventa"};
// "Cien" stands for exactly 100; CNUMERO adds "To" when more follows.
constexpr std::string_view kSpanishHundreds[] = {"Cien",          "Doscientos",  "Trescientos",
                                                 "Cuatrocientos", "Quinientos",  "Seiscientos",
                                                 "Setecientos",   "Ochocientos", "Novecientos"};

// The groups of three digits from the left: thousands of millions, millions, thousands, units.
struct GroupName {
    std::string_view singular, plural;
};
constexpr GroupName kGroupNames[] = {
    {" Billon ", " Billones "}, {" Millon ", " Millones "}, {" Mil ", " Mil "}, {" ", " "}};

// 1 to 99.
std::string spanishWord(int n) {
    // 0 would index before the table, so callers must skip it. 45 takes kSpanishTens[1],
    // "Cuarenta", then " Y " and kSpanishUpTo29[4], "Cinco".
    if (n < 30) return std::string(kSpanishUpTo29[n - 1]);
    std::string w(kSpanishTens[n / 10 - 3]);
    if (n % 10 != 0) {
        w += " Y ";
        w += kSpanishUpTo29[n % 10 - 1];
    }
    return w;
}

// Indexed by the number (1 to 19) and by the tens digit (2 to 9).
constexpr std::string_view kEnglishUpTo19[] = {"",         "One ",     "Two ",       "Three ",    "Four ",
                                               "Five ",    "Six ",     "Seven ",     "Eight ",    "Nine ",
                                               "Ten ",     "Eleven ",  "Twelve ",    "Thirteen ", "Fourteen ",
                                               "Fifteen ", "Sixteen ", "Seventeen ", "Eighteen ", "Nineteen "};
// The first two entries are never reached, because englishTwoDigits() takes numbers below 20 whole
// from the other table.
constexpr std::string_view kEnglishTens[] = {"",       "",       "Twenty ",  "Thirty ", "Forty ",
                                             "Fifty ", "Sixty ", "Seventy ", "Eighty ", "Ninety "};

// Two digit positions (tens, units) in English; nothing for 0.
std::string englishTwoDigits(int tens, int units) {
    const int n = tens * 10 + units;
    if (n == 0) return {};
    if (n < 20) return std::string(kEnglishUpTo19[n]);
    return std::string(kEnglishTens[tens]) + std::string(kEnglishUpTo19[units]);
}

}  // namespace

std::string CNUMERO(double amount, bool withCurrency, const std::optional<std::string>& currency, bool wordsOnly,
                    bool con) {
    // An empty currency text counts as given and prints no currency; only an unset one falls back
    // on ZMONEDA.
    const std::string money = currency ? *currency : rt::vars().text("ZMONEDA");
    // The currency text is the one part without a fixed bound, so its length is checked before
    // anything is built.
    rt::requireTextSize(money.size() + kMaxWords);
    // 12 positions for the whole part, then the point and the cents; a whole part that does
    // not fit gives asterisks, which count as nothing.
    const std::string s = rt::str(amount, 15, 2);
    // Offsets 0 to 11 hold the whole part, 12 the point, 13 and 14 the cents.
    const std::string cents = s.substr(13, 2);
    std::string text;
    if (amount > 0) {
        int groups[4];
        // 1234567.89 gives the groups 0, 1, 234 and 567; blanks on the left read as 0. The words
        // become "Un Millon Doscientos Treinta Y Cuatro Mil Quinientos Sesenta Y Siete ".
        for (int g = 0; g < 4; ++g) groups[g] = static_cast<int>(rt::numberAtStart(s.substr(3 * g, 3)));
        for (int g = 0; g < 4; ++g) {
            const int n = groups[g];
            if (n == 0) continue;
            const int h = n / 100, r = n % 100;
            if (h > 0) text += kSpanishHundreds[h - 1];
            // 115 gives "CienTo" and then " Quince", which the lowering below turns into "Ciento
            // quince".
            if (r != 0 && h == 1) text += "To";
            if (r == 1 && h == 0) {
                text += "Un";
                text += kGroupNames[g].singular;
            } else if (r != 0) {
                text += ' ';
                text += spanishWord(r);
                text += kGroupNames[g].plural;
            } else {
                text += kGroupNames[g].singular;
            }
        }
        // Leaves before the lowering, so withCurrency and con have no effect here.
        if (wordsOnly) return text + money;
        // Also keeps the next line valid: 0.50 has only zero groups, and substr(1) on an empty
        // text would throw. The blank makes it " ", then the currency and "50/100".
        if (groups[2] == 0 && groups[3] == 0) text += ' ';
        text = text.substr(0, 1) + rt::lower(text.substr(1));
        if (withCurrency) text += money + " " + cents + "/100";
    }
    // Independent of withCurrency: with both set, the cents appear as "/100" and again after
    // "Con".
    if (con && rt::numberAtStart(cents) != 0) text += " Con " + cents;
    return text;
}

std::string CNUMEROI(double amount) {
    if (amount <= 0) return "Zero Dollars";
    // Seven positions for the whole part; blanks and the asterisks of a number that does not
    // fit count as 0.
    const std::string t = rt::transform(amount, "9999999.99");
    // Positions count from 1: 1 is the millions, 2 to 4 the thousands, 5 to 7 the rest. Position 8
    // is the point, so the cents start at offset 8.
    auto digit = [&](int position) {
        const char c = t[static_cast<std::size_t>(position - 1)];
        return rt::isDigit(c) ? c - '0' : 0;
    };
    std::string w;
    if (int c = digit(1)) {
        w += kEnglishUpTo19[c];
        w += c > 1 ? "Millions " : "Million ";
    }
    if (int c = digit(2)) {
        w += kEnglishUpTo19[c];
        w += "Hundred ";
        // 300000 has no tens or units of thousands, so the step below adds nothing and "Thousand"
        // must come from here. For 345000 that step gives "Forty Five Thousand " instead.
        if (digit(3) == 0 && digit(4) == 0) w += "Thousand ";
    }
    if (std::string thousands = englishTwoDigits(digit(3), digit(4)); !thousands.empty()) w += thousands + "Thousand ";
    if (int c = digit(5)) {
        w += kEnglishUpTo19[c];
        w += "Hundred ";
    }
    w += englishTwoDigits(digit(6), digit(7));
    w += amount > 1 ? "Dollars " : "Dollar ";
    return w + "and " + t.substr(8, 2) + " Cts.";
}

void registerWordRoutines() {
    rt::Registry& r = rt::registry();
    r.add("CNUMERO", [](rt::Args& a) {
        std::optional<std::string> currency;
        // Left unset for an empty argument, so that CNUMERO uses ZMONEDA. An empty second argument
        // means true, while empty fourth and fifth ones mean false.
        if (!a[2].isEmpty()) currency = a[2].asText();
        return rt::Value(CNUMERO(a[0].isEmpty() ? 0.0 : a[0].asNumber(), a[1].isEmpty() || a[1].asLogical(), currency,
                                 !a[3].isEmpty() && a[3].asLogical(), !a[4].isEmpty() && a[4].asLogical()));
    });
    r.add("CNUMEROI", [](rt::Args& a) { return rt::Value(CNUMEROI(a[0].asNumber())); });
}

}  // namespace frame
