#pragma once

// Program-wide variables: one store, names compared without regard to case (kept upper case).
// A variable belongs to the routine during whose run it was created: such a routine opens a
// VarScope at its top, and leaving the scope removes what was created under it. Assigning to
// an existing name changes that variable, whoever owns it. Reading a name first looks at the
// fields of the current work-table record.

#include "runtime/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

// The current work table's record, as expressions see it (implemented by the work tables).
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The field of that (upper-case) name in the current record, when there is one.
    virtual bool readField(const std::string& upperName, Value& out) const = 0;
};

class VarStore {
public:
    // Reads a name: a field of the current work-table record first, then the variable.
    // Neither: RuntimeError "variable does not exist: NAME".
    Value read(std::string_view name) const;
    // As read(), but the fallback when neither a field nor a variable has that name.
    Value readOr(std::string_view name, Value fallback) const;
    // The variable itself, skipping the fields of the current work-table record (for code
    // that reads settings while it stands on work-table records). Missing: RuntimeError
    // "variable does not exist: NAME".
    const Value& variable(std::string_view name) const;
    // The variable alone (no field lookup); nullptr when it does not exist.
    const Value* find(std::string_view name) const;
    Value* findMutable(std::string_view name);
    bool exists(std::string_view name) const { return find(name) != nullptr; }

    // Changes the variable when it exists, else creates it in the innermost scope.
    void assign(std::string_view name, Value value);
    // Creates the variable in the innermost scope, hiding one of the same name until that
    // scope ends (routine arguments under fixed names, declarations).
    void declare(std::string_view name, Value value = {});

    // Typed reads of variables the C++ code knows by name; a wrong kind raises RuntimeError.
    std::string text(std::string_view name) const { return read(name).asText(); }
    double number(std::string_view name) const { return read(name).asNumber(); }
    bool logical(std::string_view name) const { return read(name).asLogical(); }
    Date date(std::string_view name) const { return read(name).asDate(); }
    // The object the variable holds when it is a T; nullptr when the variable is missing,
    // holds no object or another kind of object.
    template <class T>
    std::shared_ptr<T> object(std::string_view name) const {
        const Value* v = find(name);
        return v && v->isObject() ? std::dynamic_pointer_cast<T>(v->asObject()) : nullptr;
    }

    void setFieldSource(const FieldSource* source) { fields_ = source; }
    const FieldSource* fieldSource() const { return fields_; }

private:
    friend class VarScope;
    struct Binding {
        Value value;
        std::size_t scope;
    };
    static std::string key(std::string_view name);
    // The field of the current work-table record of that key, else the variable; none when
    // neither has it.
    std::optional<Value> lookup(const std::string& key) const;
    void pushScope();
    void popScope();

    std::unordered_map<std::string, std::vector<Binding>> vars_;
    std::vector<std::vector<std::string>> scopes_{1};  // scope 0: the program itself
    const FieldSource* fields_ = nullptr;
};

// The one store of the program (one thread uses it).
VarStore& vars();

// RAII ownership of the variables a routine creates.
class VarScope {
public:
    VarScope() { vars().pushScope(); }
    ~VarScope() { vars().popScope(); }
    VarScope(const VarScope&) = delete;
    VarScope& operator=(const VarScope&) = delete;
};

}  // namespace rt
