/*
 * Turns recordset fields and key/value pairs into the text of a form post. The column type and the
 * kind of value found decide a field's text; finished pairs are then encoded and joined. Encoding
 * comes last, so callers pass plain text and a number's padding blanks travel as "+".
 */
#include "board/form.h"

#include "frame/numbers.h"
#include "platform/ado/types.h"
#include "runtime/numtext.h"
#include "runtime/text.h"

namespace board {
namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string formEncode(std::string_view w1252) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : rt::toUtf8(w1252)) {
        // Unsigned, because a negative char would give a negative index into kHex. Example: "é" is
        // the bytes C3 A9 in UTF-8 and comes out as "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string formBody(const FormPairs& pairs) {
    std::string body;
    for (const auto& [key, value] : pairs) {
        // Even a pair of two empty texts adds "=", so body is empty just before the first pair.
        if (!body.empty()) body += '&';
        body += formEncode(key) + '=' + formEncode(value);
    }
    return body;
}

FormNumber& FormNumber::operator+=(const FormNumber& other) {
    value += other.value;
    // One decimal operand makes the sum decimal for good: whole 5 plus decimal 0.25 prints with
    // two decimals.
    decimal = decimal || other.decimal;
    return *this;
}

std::string FormNumber::text() const { return decimal ? rt::str(value, 13, 2) : rt::str(value, 10, 0); }

FormNumber numberField(const ado::Recordset& row, std::string_view column) {
    const rt::Value v = row.value(column);
    return {v.isEmpty() ? 0 : v.asNumber(), ado::isFractionalNumberType(row.fieldInfo(column).type)};
}

std::string fieldText(const ado::Recordset& row, std::string_view column) {
    const rt::Value v = row.value(column);
    const int type = row.fieldInfo(column).type;
    // The value's kind chooses the form; the column type settles whole or decimal, and what a NULL
    // becomes.
    switch (v.kind()) {
    case rt::Kind::Empty:
        if (ado::isNumberType(type)) return FormNumber{0, ado::isFractionalNumberType(type)}.text();
        return ado::isDateType(type) ? frame::NTOCSQL(rt::Date()) : std::string();
    case rt::Kind::Number: return FormNumber{v.asNumber(), ado::isFractionalNumberType(type)}.text();
    case rt::Kind::Date: return frame::NTOCSQL(v.asDate());
    case rt::Kind::Logical: return FormNumber{v.asLogical() ? 1.0 : 0.0}.text();
    default: return v.asText();
    }
}

}  // namespace board
