/*
 * Turns a text into one row of bars and spaces in three steps. The characters become symbol
 * values, the start value is put in front with the check and stop values behind, and each value is
 * then looked up as a pattern of widths. The text is checked in full before any module is laid
 * out, so a caller gets a whole symbol or an exception.
 */
#include "platform/barcode/code128.h"

#include "runtime/error.h"

#include <string>
#include <vector>

namespace barcode::detail {
namespace {

// The widths of bar, space, bar, space, bar, space of every symbol character, in modules;
// 103 to 105 are the start characters of sets A, B and C, and the stop character has a
// seventh element, its final bar.
// clang-format off
constexpr const char* kPatterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
// clang-format on
constexpr int kStartA = 103, kStop = 106, kMaxCharacters = 160;

// Gives the data values only, 0 to 95 for sets A and B and 0 to 99 for C, so each is a valid index
// into kPatterns.
std::vector<int> values(char set, std::string_view text) {
    std::vector<int> out;
    const auto refuse = [&](const char* why) {
        throw rt::RuntimeError(std::string("Code 128 set ") + set + " cannot hold the text: " + why);
    };
    if (set == 'C') {
        // Must come before the loop, which reads two characters at a time.
        if (text.size() % 2 != 0) refuse("an odd number of digits");
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const char a = text[i], b = text[i + 1];
            if (a < '0' || a > '9' || b < '0' || b > '9') refuse("not only digits");
            out.push_back((a - '0') * 10 + (b - '0'));
        }
    } else {
        for (char ch : text) {
            // Without the cast, a byte above 127 could be negative where char is signed and would
            // pass the test for set A.
            const int c = static_cast<unsigned char>(ch);
            // In set A the control characters follow the printable ones: "A" (65) gives 33, a tab
            // (9) gives 73.
            if (set == 'A' && c <= 95)
                out.push_back(c < 32 ? c + 64 : c - 32);
            else if (set == 'B' && c >= 32 && c <= 127)
                out.push_back(c - 32);
            else
                refuse("a character outside the set");
        }
    }
    // Counts symbol values, not characters, so set C takes up to 320 digits.
    if (out.size() > kMaxCharacters) refuse("too long");
    return out;
}

}  // namespace

Matrix encodeCode128InSet(char set, std::string_view text) {
    if (set != 'A' && set != 'B' && set != 'C') throw rt::RuntimeError("no Code 128 set " + std::string(1, set));
    if (text.empty()) throw rt::RuntimeError("no text to encode");
    std::vector<int> symbols{kStartA + (set - 'A')};
    const std::vector<int> data = values(set, text);
    symbols.insert(symbols.end(), data.begin(), data.end());
    int check = symbols.front();
    // The start value counts once and each data value times its position from 1. For "A" in set B:
    // 104 + 33 * 1 = 137, and 137 % 103 = 34.
    for (std::size_t i = 1; i < symbols.size(); ++i) check += symbols[i] * static_cast<int>(i);
    symbols.push_back(check % 103);
    symbols.push_back(kStop);

    std::vector<bool> modules;
    for (int s : symbols) {
        // Each pattern begins with a bar. Those of six widths end with a space, so neighbours
        // never merge; the stop's seventh width closes the symbol with a bar.
        bool dark = true;
        for (const char* w = kPatterns[s]; *w; ++w, dark = !dark) modules.insert(modules.end(), *w - '0', dark);
    }
    Matrix m(1, static_cast<int>(modules.size()));
    for (std::size_t c = 0; c < modules.size(); ++c)
        if (modules[c]) m.setDark(0, static_cast<int>(c));
    return m;
}

}  // namespace barcode::detail
