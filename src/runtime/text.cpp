/*
 * Converts between UTF-8, UTF-16 and one-byte Windows-1252 texts, and supplies the case, order,
 * search and line-splitting helpers that work on those bytes. Both conversion directions meet in
 * codePoint and byteOf, which share the kHigh table, so a byte survives the trip out and back.
 * Case-blind comparison and hashing read one upper-case table, kUpper, which keeps them in
 * agreement. The collation weights are built at first use by running W1252 over the letter
 * sequences. Replacing and case-blind searching go through findText.
 */
#include "runtime/text.h"

#include <array>
#include <cstdint>

namespace rt {
namespace {

// Code points of 0x80..0x9F in Windows-1252; 0 marks the five unassigned bytes, which
// are carried through as the C1 control of the same value.
// clang-format off
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// clang-format on

char32_t codePoint(unsigned char b) {
    // Zero slots fall through to the plain return: 0x81 stays 0x81, while 0x80 becomes 0x20AC.
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) return kHigh[b - 0x80];
    return b;
}

// The inverse of codePoint; -1 means the code page has no such character, and the callers write
// "?" for it.
int byteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // A zero slot cannot match by accident, because code point 0 has already been answered above.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    // A control code keeps its value only where the slot is unassigned: 0x81 passes, but 0x80
    // gives -1 because that byte stands for 0x20AC.
    if (cp >= 0x80 && cp <= 0x9F && kHigh[cp - 0x80] == 0) return static_cast<int>(cp);
    return -1;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example 0x20AC is split into 2, 2 and 0x2C, giving the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Spanish collation weights: letters with their accented forms next to the base letter,
// Ñ after N, upper case before lower case; every other byte keeps its code order below
// the letters' places.
struct Collation {
    std::array<int, 256> weight{};
    Collation() {
        const char* upperSeq = "AÁÀÂÄÃÅBCÇDEÉÈÊËFGHIÍÌÎÏJKLMNÑOÓÒÔÖÕPQRSŠTUÚÙÛÜVWXYÝŸZŽ";
        const char* lowerSeq = "aáàâäãåbcçdeéèêëfghiíìîïjklmnñoóòôöõpqrsštuúùûüvwxyýÿzž";
        // Four steps per byte make room for the accented forms: the 55 capitals take 260 to 314,
        // between "@" at 256 and "[" at 364, and the 55 small letters take 388 to 442, before "{"
        // at 492.
        for (int i = 0; i < 256; ++i) weight[i] = i * 4;  // non-letters: code order
        auto place = [this](std::string_view seq, int base) {
            // Converted first so that each letter is one byte and its index is its rank; on the
            // UTF-8 bytes an accented letter would count as two.
            std::string bytes = W1252(seq);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                weight[static_cast<unsigned char>(bytes[i])] = base + static_cast<int>(i);
        };
        place(upperSeq, 'A' * 4);  // upper case letters around 'A'
        place(lowerSeq, 'a' * 4);  // lower case letters from 'a' on, below '{'
    }
};

const Collation& collation() {
    static const Collation c;
    return c;
}

}  // namespace

std::string W1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t len;
        // clang-format off
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the text gives a single "?" for all that is left of it.
        if (i + len > utf8.size()) { out += '?'; break; }
        // clang-format on
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 B3 starts as 3 and becomes 3 * 64 + 0x33 =
            // 0xF3.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += '?';
            // Only the lead byte is given up. The byte that broke the sequence is read again as a
            // possible start, so an ordinary character after a stray lead byte is kept.
            ++i;
            continue;
        }
        i += len;
        int b = byteOf(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string toUtf8(std::string_view w1252) {
    std::string out;
    out.reserve(w1252.size() + w1252.size() / 4);
    for (std::size_t i = 0; i < w1252.size();) {
        // Runs of ASCII, most of every text, are copied as they are.
        std::size_t ascii = i;
        while (ascii < w1252.size() && static_cast<unsigned char>(w1252[ascii]) < 0x80) ++ascii;
        out.append(w1252, i, ascii - i);
        if (ascii == w1252.size()) break;
        appendUtf8(out, codePoint(static_cast<unsigned char>(w1252[ascii])));
        i = ascii + 1;
    }
    return out;
}

std::u16string toUtf16(std::string_view w1252) {
    std::u16string out;
    out.reserve(w1252.size());
    for (char ch : w1252) out += static_cast<char16_t>(codePoint(static_cast<unsigned char>(ch)));
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A surrogate without its partner stays as it is and ends as "?". A full pair is joined
        // and skipped as one, so a character beyond 0xFFFF gives one "?", not two.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size()) {
            char32_t lo = utf16[i + 1];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        int b = byteOf(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

namespace {

char upperOf(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    // 0xF7 lies in the middle of the accented small letters but is the division sign; without the
    // exception it would turn into the multiplication sign 0xD7.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
    if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<char>(b - 16);  // š œ ž
    if (b == 0xFF) return static_cast<char>(0x9F);                              // ÿ
    return static_cast<char>(b);
}

// The upper case of every byte, looked up rather than worked out: names are compared and
// hashed without regard to case many times per document line.
const std::array<char, 256> kUpper = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = upperOf(static_cast<unsigned char>(b));
    return table;
}();

}  // namespace

char upperChar(char c) { return kUpper[static_cast<unsigned char>(c)]; }

// Mirrors upperOf range by range; a change to one needs the same change in the other, since
// isLetter relies on both.
char lowerChar(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
    if (b == 0x8A || b == 0x8C || b == 0x8E) return static_cast<char>(b + 16);
    if (b == 0x9F) return static_cast<char>(0xFF);
    return c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperChar(c);
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerChar(c);
    return out;
}

// A letter is a byte that has two cases. 0xDF (ß) has no capital in the code page, so it is named
// separately.
bool isLetter(char c) { return upperChar(c) != lowerChar(c) || c == '\xDF'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Accents and case count: the result is zero only for the same byte, so "a" and "á" are
// neighbours, not equals.
int collateChar(char a, char b) {
    const auto& w = collation().weight;
    return w[static_cast<unsigned char>(a)] - w[static_cast<unsigned char>(b)];
}

// Strips the blank character only; tabs and line breaks stay, unlike in Value::isBlank, which
// counts them as blank.
std::string trimRight(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    return std::string(s.substr(0, end));
}

std::string trimLeft(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return std::string(s.substr(start));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string oneLine(std::string_view s) {
    std::string line(s);
    // The cast matters where char is signed: accented bytes would be negative there and be wiped
    // out as control characters.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kUpper[static_cast<unsigned char>(a[i])] != kUpper[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

bool containsNoCase(std::string_view s, std::string_view what) {
    return findText(upper(s), upper(what)) != std::string::npos;
}

// Hashes through the same table equalsNoCase compares with, so texts equal there hash alike, as an
// unordered map requires.
std::size_t NoCaseHash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the upper-case bytes
    for (char c : s) {
        h ^= static_cast<unsigned char>(kUpper[static_cast<unsigned char>(c)]);
        h *= 1099511628211ull;
    }
    return h;
}

std::size_t findText(std::string_view s, std::string_view what, std::size_t from) {
    // A short search text costs little even in the worst case; a long one uses Knuth-Morris-Pratt.
    if (what.size() <= 32) return s.find(what, from);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (from >= s.size() || what.size() > s.size() - from) return std::string_view::npos;
    // After a mismatch the border tells how much of the search text still matches, so s is never
    // read backwards. For "abab" the borders are 0, 0, 1, 2.
    std::vector<std::uint32_t> border(what.size(), 0);  // longest proper border of each prefix
    for (std::size_t i = 1, k = 0; i < what.size(); ++i) {
        while (k > 0 && what[i] != what[k]) k = border[k - 1];
        if (what[i] == what[k]) ++k;
        border[i] = static_cast<std::uint32_t>(k);
    }
    for (std::size_t i = from, k = 0; i < s.size(); ++i) {
        while (k > 0 && s[i] != what[k]) k = border[k - 1];
        // The match ends at i and is k long, hence the start i + 1 - k.
        if (s[i] == what[k] && ++k == what.size()) return i + 1 - k;
    }
    return std::string_view::npos;
}

std::string replaceAll(std::string_view s, std::string_view what, std::string_view with) {
    // An empty search text would be found at pos again and again without moving on.
    if (what.empty()) return std::string(s);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t found = findText(s, what, pos);
        if (found == std::string_view::npos) break;
        out.append(s.substr(pos, found - pos));
        out.append(with);
        // Goes on behind the match in s, so inserted text is not searched: "aa" replaced by "b"
        // turns "aaa" into "ba".
        pos = found + what.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string expandTabs(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '\t') {
            // A tab gives at least one blank, even on a tab stop: after "ab" it adds two, after
            // "abcd" four.
            do out += ' ';
            while (out.size() % 4 != 0);
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // Width 0 would cut pieces of no length and never finish.
    width = std::max<std::size_t>(width, 1);
    std::size_t pos = 0;
    while (true) {
        // Only the pair CR LF ends a line; a lone CR or LF stays in its line.
        const std::size_t end = text.find("\r\n", pos);
        const std::string line = expandTabs(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
        // Each piece looks back over its own width only, so a long line costs its length.
        std::size_t start = 0;
        while (line.size() - start > width) {
            std::size_t cut = width;
            for (std::size_t i = start + width; i-- > start;)
                if (line[i] == ' ') {
                    // The blank stays at the end of its piece, so the pieces together give the
                    // whole line. With width 5, "ab cdefgh" becomes "ab ", "cdefg" and "h".
                    cut = i + 1 - start;
                    break;
                }
            lines.push_back(line.substr(start, cut));
            start += cut;
        }
        // Added even when empty, so a text ending in CR LF yields a final empty line; an entirely
        // empty text yields none.
        lines.push_back(line.substr(start));
        if (end == std::string_view::npos) break;
        pos = end + 2;
    }
    return lines;
}

}  // namespace rt
