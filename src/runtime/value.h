#pragma once

// The values of the system's language: empty, text (Windows-1252 bytes), number (double),
// date, logical, list (shared, changed in place) and object (connections, recordsets, GUI
// objects). Small and cheap to copy: scalars inline, lists and objects behind shared pointers.

#include "runtime/date.h"
#include "runtime/error.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace rt {

// Declared before the List type so that the enumerator does not hide it.
enum class Kind { Empty, Text, Number, Date, Logical, List, Object };
const char* kindName(Kind k);

class Value;
using List = std::vector<Value>;
using ListPtr = std::shared_ptr<List>;

// Base of every object a variable can hold.
class Object {
public:
    virtual ~Object() = default;
    virtual std::string typeName() const = 0;
};
using ObjectPtr = std::shared_ptr<Object>;

class Value {
public:
    Value() = default;
    Value(std::string text) : v_(std::move(text)) {}
    Value(const char* text) = delete;  // literals are UTF-8: use text() or W1252()
    template <class T>
    Value(T* pointer) = delete;  // would silently become a logical
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(long n) : v_(static_cast<double>(n)) {}
    Value(long long n) : v_(static_cast<double>(n)) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(ListPtr list) : v_(std::move(list)) {}
    Value(ObjectPtr object) : v_(std::move(object)) {}

    // A text from bytes already in Windows-1252 (ASCII literals are the same in both).
    static Value text(std::string_view w1252) { return Value(std::string(w1252)); }
    static Value list(List items = {}) { return Value(std::make_shared<List>(std::move(items))); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isList() const { return kind() == Kind::List; }
    bool isObject() const { return kind() == Kind::Object; }

    // Checked access: a value of another kind raises RuntimeError("expected text, got number").
    const std::string& asText() const;
    double asNumber() const;
    Date asDate() const;
    bool asLogical() const;
    const ListPtr& asList() const;
    const ObjectPtr& asObject() const;
    template <class T>
    std::shared_ptr<T> asObjectOf() const {
        auto p = std::dynamic_pointer_cast<T>(asObject());
        if (!p) throw RuntimeError(std::string("expected ") + T::kTypeName + ", got " + asObject()->typeName());
        return p;
    }

    // The value's kind-specific emptiness (Empty() of the language): blank text, 0, the
    // empty date, false, an empty list and the empty value.
    bool isBlank() const;

    // Same kind and same content; lists and objects by identity. For tests and caching.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, std::string, double, Date, bool, ListPtr, ObjectPtr> v_;
    [[noreturn]] void wrongKind(Kind wanted) const;
};

// A text as held, where the empty value (a database NULL, a variable without a value) reads as
// the empty text; any other kind raises as asText() does.
std::string textOrEmpty(const Value& v);

// A readable rendering for diagnostics and tests ("\"abc\"", "12.5", "01/02/2024", ".T.",
// "{1, 2}", "NIL", "<Recordset>").
std::string describe(const Value& v);

}  // namespace rt
