#pragma once

// The surroundings in which the evaluator fuzz target runs each input: a few variables of
// every kind, a work-table record and routines that write arguments back, evaluate further
// expressions and fail. The unit test that replays fuzz/regressions/ uses the same.

#include "runtime/expr.h"
#include "runtime/registry.h"
#include "runtime/vars.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace fuzzenv {

class Record : public rt::FieldSource {
public:
    bool readField(const std::string& upperName, rt::Value& out) const override {
        if (upperName == "FCODART" || upperName == "NX") {
            out = rt::Value::text("A-100");
            return true;
        }
        return false;
    }
};

// Fresh values for every input, so that write-backs of one input do not leak into the next.
inline void reset() {
    static Record record;
    static const bool registered = [] {
        rt::registry().add("FZ_OUT", [](rt::Args& a) {
            a.setOut(0, rt::Value::text("written"));
            a.setOut(1, rt::Value(rt::Value::list({rt::Value(1)})));
            a.setOut(4, rt::Value(4));
            return rt::Value(static_cast<double>(a.size()));
        });
        rt::registry().add("FZ_EVAL", [](rt::Args& a) { return rt::evaluate(a[0].asText()); });
        rt::registry().add("FZ_THROW", [](rt::Args&) -> rt::Value { throw std::logic_error("fuzz"); });
        rt::registry().add("FZ_NOTHING", [](rt::Args&) { return rt::Value(); });
        return true;
    }();
    (void)registered;
    rt::VarStore& v = rt::vars();
    v.assign("CTIPFAVE", rt::Value(3));
    v.assign("ZOBSVEN", rt::Value::text("Observaciones"));
    v.assign("CNOMCLI", rt::Value::text("Cliente de prueba  "));
    v.assign("NX", rt::Value(12.5));
    v.assign("DFECHA", rt::Value(rt::Date::fromYmd(2024, 2, 29)));
    v.assign("LFLAG", rt::Value(true));
    v.assign("ALIST", rt::Value::list({rt::Value(1), rt::Value::text("a"), rt::Value::list({rt::Value(2)})}));
    v.assign("XNADA", rt::Value());
    v.assign("CEXPR", rt::Value::text("FZ_EVAL(CEXPR)"));  // evaluates itself without end
    static const std::string big = [] {
        std::string s;
        while (s.size() < 4096) s += "ab";
        return s;
    }();
    v.assign("CBIG", rt::Value(big));  // a long text within reach of few bytes
    v.setFieldSource(&record);
}

// Evaluates one input; only a RuntimeError may come out (anything else escapes to the caller).
inline void run(std::string_view text) {
    reset();
    try {
        rt::evaluate(text);
    } catch (const rt::RuntimeError&) {}
}

}  // namespace fuzzenv
