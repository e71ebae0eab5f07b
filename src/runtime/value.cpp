/*
 * Gives checked access to a value that holds one of several kinds, and answers whether it is
 * blank, equal to another or how it reads in a message. The accessors test the kind first and
 * leave through wrongKind on a mismatch, so no conversion between kinds takes place here. describe
 * builds on them and on the number and date texts.
 */
#include "runtime/value.h"

#include "runtime/date.h"
#include "runtime/numtext.h"

namespace rt {

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Empty: return "empty value";
    case Kind::Text: return "text";
    case Kind::Number: return "number";
    case Kind::Date: return "date";
    case Kind::Logical: return "logical";
    case Kind::List: return "list";
    case Kind::Object: return "object";
    }
    return "value";
}

void Value::wrongKind(Kind wanted) const {
    // Reads for example "expected number, got text".
    throw RuntimeError(std::string("expected ") + kindName(wanted) + ", got " + kindName(kind()));
}

const std::string& Value::asText() const {
    if (!isText()) wrongKind(Kind::Text);
    return std::get<std::string>(v_);
}

double Value::asNumber() const {
    if (!isNumber()) wrongKind(Kind::Number);
    return std::get<double>(v_);
}

Date Value::asDate() const {
    if (!isDate()) wrongKind(Kind::Date);
    return std::get<Date>(v_);
}

bool Value::asLogical() const {
    if (!isLogical()) wrongKind(Kind::Logical);
    return std::get<bool>(v_);
}

const ListPtr& Value::asList() const {
    if (!isList()) wrongKind(Kind::List);
    return std::get<ListPtr>(v_);
}

const ObjectPtr& Value::asObject() const {
    if (!isObject()) wrongKind(Kind::Object);
    return std::get<ObjectPtr>(v_);
}

bool Value::isBlank() const {
    switch (kind()) {
    case Kind::Empty: return true;
    case Kind::Text: {
        for (char c : std::get<std::string>(v_))
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
        return true;
    }
    // Minus zero is blank too; a NaN is not, as it equals nothing.
    case Kind::Number: return std::get<double>(v_) == 0;
    case Kind::Date: return std::get<Date>(v_).isEmpty();
    case Kind::Logical: return !std::get<bool>(v_);
    // The list pointer is followed untested, so a List value must hold a list; an object pointer
    // may be null.
    case Kind::List: return std::get<ListPtr>(v_)->empty();
    case Kind::Object: return !std::get<ObjectPtr>(v_);
    }
    return true;
}

// Values of different kinds are unequal even when both are blank: the number 0 does not equal an
// empty text.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

// Only the empty value is excused; a number or date still raises the error of asText.
std::string textOrEmpty(const Value& v) { return v.isEmpty() ? std::string() : v.asText(); }

std::string describe(const Value& v) {
    switch (v.kind()) {
    case Kind::Empty: return "NIL";
    case Kind::Text: return "\"" + v.asText() + "\"";
    case Kind::Number: return shortNumber(v.asNumber());
    case Kind::Date: return formatDate(v.asDate());
    case Kind::Logical: return v.asLogical() ? ".T." : ".F.";
    case Kind::List: {
        std::string out = "{";
        bool first = true;
        for (const Value& item : *v.asList()) {
            if (!first) out += ", ";
            first = false;
            // Nested lists are written by recursion: 2.5 and a true value give "{2.5, .T.}".
            out += describe(item);
        }
        return out + "}";
    }
    case Kind::Object: {
        std::string out(1, '<');  // not "<" + text: GCC 12 warns falsely (-Wrestrict) on that form
        out += v.asObject() ? v.asObject()->typeName() : "null";
        return out + ">";
    }
    }
    return "?";
}

}  // namespace rt
