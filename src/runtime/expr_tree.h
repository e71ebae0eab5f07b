#pragma once

// The parsed form of an expression text, shared by the parser and the evaluator.

#include "runtime/error.h"
#include "runtime/limits.h"
#include "runtime/value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::expr {

// Limits that keep any input, however hostile, within bounded time, stack and memory.
// (The size of one text it builds is rt::kMaxText.)
constexpr std::size_t kMaxSource = 64 * 1024;           // bytes of one expression text
constexpr int kMaxDepth = 128;                          // nesting of one expression
constexpr std::size_t kMaxName = 64;                    // characters of a name
constexpr std::size_t kMaxProduced = 64 * 1024 * 1024;  // bytes of text one evaluation handles

// clang-format off
enum class Op {
    Neg, Pos,                        // unary
    Mul, Div, Mod, Add, Sub,         // arithmetic
    Eq, ExactEq, NotEq, Lt, Le, Gt, Ge, Contains,  // comparisons: from Eq on, the evaluator relies on it
};

enum class Builtin {
    If, Space, Date, Time, CToD, DToC, Year, Month, Day, AllTrim, Trim, Upper, Lower,
    SubStr, At, StrTran, PadR, Len, Empty, Val, Str, Transform, Round,
    PadL, PadC, Left, Right, Replicate, StrZero, Int, Abs, Max, Min, Mod, LTrim, RTrim, Chr, Asc,
    DToS, SToD, CMonth, CDoW, DoW, ValType,
};
// clang-format on

struct Node;
using NodePtr = std::unique_ptr<Node>;

// A chain of operands joined by operators of one level ("1+2-3", "a .AND. b .AND. c") is one
// node with every operand as a child, evaluated from the left in a loop: a chain is not
// nesting, so its length does not count against kMaxDepth.
struct Node {
    enum class Kind { Literal, Name, List, Index, Unary, Binary, And, Or, Not, Builtin, Call };
    Kind kind;
    Op op = Op::Neg;                               // Unary
    std::vector<Op> ops;                           // Binary: the operator before each operand after the first
    rt::expr::Builtin fn = rt::expr::Builtin::If;  // Builtin
    int height = 1;                                // longest path to a leaf, bounded by kMaxDepth
    bool grouped = false;                          // written in parentheses: a name so written passes its value only
    Value value;                                   // Literal (a left-out list position or argument is the empty value)
    std::string name;                              // Name, Call: upper case
    std::vector<NodePtr> kids;                     // operands, list items, arguments

    explicit Node(Kind k) : kind(k) {}
};

struct Tree {
    NodePtr root;
    std::size_t nodes = 0;
};

// Counts one more level of a recursion for as long as it lives; beyond the limit the level is
// refused with "expression too deeply nested".
class DepthGuard {
public:
    DepthGuard(int& count, int limit) : count_(count) {
        if (count_ >= limit) throw RuntimeError("expression too deeply nested");
        ++count_;
    }
    ~DepthGuard() { --count_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& count_;
};

// Parses a whole expression text; any fault is a RuntimeError naming it.
Tree parse(std::string_view text);

// How many parsed forms the evaluator's cache holds now.
std::size_t cachedTrees();

}  // namespace rt::expr
