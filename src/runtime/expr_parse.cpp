// Lexer and recursive-descent parser of the expression language.

#include "runtime/expr_tree.h"

#include "runtime/error.h"
#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace rt::expr {
namespace {

// clang-format off
enum class Tok {
    End, Number, Text, Name, True, False, Nil, And, Or, Not,
    Plus, Minus, Star, Slash, Percent,
    Eq, ExactEq, NotEq, Lt, Le, Gt, Ge, Dollar,
    LParen, RParen, LBrace, RBrace, LBracket, RBracket, Comma,
};
// clang-format on

struct Token {
    Tok kind = Tok::End;
    // Views the source text, which must stay alive until parsing has finished.
    std::string_view text;  // the lexeme; the contents for a text literal
    double number = 0;
};

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A lexeme for a message: short, and with unprintable bytes shown by their code.
std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 20)) {
        // char may be signed; without this step a byte such as 0xE1 would be negative, pass as
        // below 0x20 and print with extra leading digits.
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", b);
            out += buf;
        }
    }
    if (s.size() > 20) out += "...";
    return out;
}

// Splits an expression text into tokens: numbers, texts, names, the dot words (.T., .AND. ...)
// and the symbols.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // Chooses the reader by the first character. A point is ambiguous: before a digit it begins a
    // number, otherwise a dot word. The token list is moved out at the end, so a Lexer can run
    // only once.
    std::vector<Token> run() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (isBlank(c))
                ++i_;
            else if (isDigit(c) || (c == '.' && isDigit(at(i_ + 1))))
                number();
            else if (c == '.')
                dotWord();
            else if (c == '"' || c == '\'')
                text();
            else if (isNameStart(c))
                name();
            else
                symbol();
        }
        // The parser looks at the current token without a bounds check and relies on this end mark
        // being there, even for an empty text.
        out_.push_back({Tok::End, {}, 0});
        return std::move(out_);
    }

private:
    // Past the end it gives a character that is neither digit nor letter, so looking ahead needs
    // no length checks.
    char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
    void add(Tok k, std::size_t len) {
        out_.push_back({k, s_.substr(i_, len), 0});
        i_ += len;
    }

    // Digits with an optional decimal point ("1.", ".5", "1.5"). A point followed by a letter
    // starts a dot word instead: "3.Or." is 3 then .Or.
    void number() {
        std::size_t j = i_;
        while (isDigit(at(j))) ++j;
        // In "1.5" the point is followed by a digit and belongs to the number; in "3.Or." it is
        // followed by a letter and is left for dotWord(). There is no exponent form: "1E5" splits
        // into the number 1 and the name E5.
        if (at(j) == '.' && !isNameStart(at(j + 1))) {
            ++j;
            while (isDigit(at(j))) ++j;
        }
        Token t{Tok::Number, s_.substr(i_, j - i_), 0};
        // std::from_chars ignores the locale, so the decimal mark is a point on every system.
        const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
        if (ec != std::errc() || end != t.text.data() + t.text.size())
            throw RuntimeError("number out of range: " + shown(t.text));
        out_.push_back(t);
        i_ = j;
    }

    void dotWord() {
        std::size_t j = i_ + 1;
        while (j < s_.size() && isNameStart(s_[j])) ++j;
        // Compared in capitals, so ".and." and ".AND." are the same operator.
        const std::string word = upper(s_.substr(i_ + 1, j - i_ - 1));
        // The closing point is required and must follow the letters directly; ".T" and ".T ." are
        // both refused.
        if (j >= s_.size() || s_[j] != '.' || word.empty())
            throw RuntimeError("unknown operator: " + shown(s_.substr(i_, j - i_ + 1)));
        // clang-format off
        const Tok k = word == "T" ? Tok::True : word == "F" ? Tok::False : word == "AND" ? Tok::And
                    : word == "OR" ? Tok::Or : word == "NOT" ? Tok::Not : Tok::End;
        // clang-format on
        if (k == Tok::End) throw RuntimeError("unknown operator: " + shown(s_.substr(i_, j - i_ + 1)));
        add(k, j - i_ + 1);
    }

    // Between double or single quotes, no escapes inside.
    void text() {
        // Only the same kind of quote closes the text, so an apostrophe can stand between double
        // quotes and a double quote between single ones.
        const std::size_t close = s_.find(s_[i_], i_ + 1);
        if (close == std::string_view::npos) throw RuntimeError("unterminated text");
        out_.push_back({Tok::Text, s_.substr(i_ + 1, close - i_ - 1), 0});
        i_ = close + 1;
    }

    void name() {
        std::size_t j = i_;
        while (j < s_.size() && isNameChar(s_[j])) ++j;
        if (j - i_ > kMaxName) throw RuntimeError("name too long: " + shown(s_.substr(i_, j - i_)));
        // NIL is the one reserved word written without points, in any case; it can never be the
        // name of a variable or routine.
        add(equalsNoCase(s_.substr(i_, j - i_), "NIL") ? Tok::Nil : Tok::Name, j - i_);
    }

    void symbol() {
        // The two-character operators are recognised by the next character, so "<=" is not split
        // into "<" and "=". Unequal has three spellings: "#", "!=" and "<>". A "!" without "="
        // means the same as ".NOT.".
        const char next = at(i_ + 1);
        switch (s_[i_]) {
        case '+': add(Tok::Plus, 1); break;
        case '-': add(Tok::Minus, 1); break;
        case '*': add(Tok::Star, 1); break;
        case '/': add(Tok::Slash, 1); break;
        case '%': add(Tok::Percent, 1); break;
        case '$': add(Tok::Dollar, 1); break;
        case '#': add(Tok::NotEq, 1); break;
        case '(': add(Tok::LParen, 1); break;
        case ')': add(Tok::RParen, 1); break;
        case '{': add(Tok::LBrace, 1); break;
        case '}': add(Tok::RBrace, 1); break;
        case '[': add(Tok::LBracket, 1); break;
        case ']': add(Tok::RBracket, 1); break;
        case ',': add(Tok::Comma, 1); break;
        case '=': next == '=' ? add(Tok::ExactEq, 2) : add(Tok::Eq, 1); break;
        case '!': next == '=' ? add(Tok::NotEq, 2) : add(Tok::Not, 1); break;
        case '<':
            if (next == '=')
                add(Tok::Le, 2);
            else if (next == '>')
                add(Tok::NotEq, 2);
            else
                add(Tok::Lt, 1);
            break;
        case '>': next == '=' ? add(Tok::Ge, 2) : add(Tok::Gt, 1); break;
        default: throw RuntimeError("unexpected character: " + shown(s_.substr(i_, 1)));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<Token> out_;
};

// The operators of each level of chains; none for any other token.
std::optional<Op> comparisonOp(Tok t) {
    switch (t) {
    case Tok::Eq: return Op::Eq;
    case Tok::ExactEq: return Op::ExactEq;
    case Tok::NotEq: return Op::NotEq;
    case Tok::Lt: return Op::Lt;
    case Tok::Le: return Op::Le;
    case Tok::Gt: return Op::Gt;
    case Tok::Ge: return Op::Ge;
    case Tok::Dollar: return Op::Contains;
    default: return std::nullopt;
    }
}
std::optional<Op> additiveOp(Tok t) {
    if (t == Tok::Plus) return Op::Add;
    if (t == Tok::Minus) return Op::Sub;
    return std::nullopt;
}
std::optional<Op> multiplicativeOp(Tok t) {
    if (t == Tok::Star) return Op::Mul;
    if (t == Tok::Slash) return Op::Div;
    if (t == Tok::Percent) return Op::Mod;
    return std::nullopt;
}
// .AND. and .OR. chains carry no operators of their own: the node's kind says which.
std::optional<Op> andOp(Tok t) { return t == Tok::And ? std::optional(Op::Add) : std::nullopt; }
std::optional<Op> orOp(Tok t) { return t == Tok::Or ? std::optional(Op::Add) : std::nullopt; }

struct BuiltinInfo {
    // In capitals, because primary() compares it with the upper-cased name from the source.
    const char* name;
    Builtin fn;
    // Both inclusive. The evaluator depends on them for If, whose three arguments it reaches
    // without checking that they exist.
    int minArgs, maxArgs;
};

// The language's own functions. They are resolved before the registry: their meaning is
// fixed (If evaluates lazily, Date() is today), so a routine registered under one of these
// names cannot change what existing layouts and defaults compute.
// clang-format off
constexpr BuiltinInfo kBuiltins[] = {
    {"IF", Builtin::If, 3, 3},           {"IIF", Builtin::If, 3, 3},
    {"SPACE", Builtin::Space, 1, 1},     {"DATE", Builtin::Date, 0, 0},
    {"TIME", Builtin::Time, 0, 0},       {"CTOD", Builtin::CToD, 1, 1},
    {"DTOC", Builtin::DToC, 1, 1},       {"YEAR", Builtin::Year, 1, 1},
    {"MONTH", Builtin::Month, 1, 1},     {"DAY", Builtin::Day, 1, 1},
    {"ALLTRIM", Builtin::AllTrim, 1, 1}, {"TRIM", Builtin::Trim, 1, 1},
    {"UPPER", Builtin::Upper, 1, 1},     {"LOWER", Builtin::Lower, 1, 1},
    {"SUBSTR", Builtin::SubStr, 2, 3},   {"AT", Builtin::At, 2, 2},
    {"STRTRAN", Builtin::StrTran, 3, 3}, {"PADR", Builtin::PadR, 2, 3},
    {"LEN", Builtin::Len, 1, 1},         {"EMPTY", Builtin::Empty, 1, 1},
    {"VAL", Builtin::Val, 1, 1},         {"STR", Builtin::Str, 1, 3},
    {"TRANSFORM", Builtin::Transform, 2, 2}, {"ROUND", Builtin::Round, 2, 2},
    // further dBASE functions that the layouts of installations use
    {"PADL", Builtin::PadL, 2, 3},       {"PADC", Builtin::PadC, 2, 3},
    {"LEFT", Builtin::Left, 2, 2},       {"RIGHT", Builtin::Right, 2, 2},
    {"REPLICATE", Builtin::Replicate, 2, 2}, {"STRZERO", Builtin::StrZero, 1, 3},
    {"INT", Builtin::Int, 1, 1},         {"ABS", Builtin::Abs, 1, 1},
    {"MAX", Builtin::Max, 2, 2},         {"MIN", Builtin::Min, 2, 2},
    {"MOD", Builtin::Mod, 2, 2},         {"LTRIM", Builtin::LTrim, 1, 1},
    {"RTRIM", Builtin::RTrim, 1, 1},     {"CHR", Builtin::Chr, 1, 1},
    {"ASC", Builtin::Asc, 1, 1},         {"DTOS", Builtin::DToS, 1, 1},
    {"STOD", Builtin::SToD, 1, 1},       {"CMONTH", Builtin::CMonth, 1, 1},
    {"CDOW", Builtin::CDoW, 1, 1},       {"DOW", Builtin::DoW, 1, 1},
    {"VALTYPE", Builtin::ValType, 1, 1},
};
// clang-format on

class Parser {
public:
    // The whole text is split up front, so a bad character or an unclosed quote is reported before
    // any error of syntax, wherever it stands.
    explicit Parser(std::string_view text) : toks_(Lexer(text).run()) {}

    Tree run() {
        // Also the outcome for a text of blanks only, since the lexer drops them.
        if (peek() == Tok::End) throw RuntimeError("empty expression");
        Tree t;
        t.root = orExpr();
        // Catches what follows a complete expression, such as the 2 in "1 2" or a closing bracket
        // that was never opened.
        if (peek() != Tok::End) unexpected();
        // The cache estimates the memory a tree takes from this count.
        t.nodes = nodes_;
        return t;
    }

private:
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::size_t nodes_ = 0;

    // Bounds the parser's own recursion (brackets, chains of prefix operators).
    struct Nest : DepthGuard {
        explicit Nest(int& depth) : DepthGuard(depth, kMaxDepth) {}
    };

    Tok peek() const { return toks_[pos_].kind; }
    // Called only after peek() has shown a token other than End, so the position never moves
    // beyond the end mark.
    const Token& take() { return toks_[pos_++]; }
    bool accept(Tok k) {
        if (peek() != k) return false;
        ++pos_;
        return true;
    }

    [[noreturn]] void unexpected() const {
        switch (peek()) {
        case Tok::End: throw RuntimeError("unexpected end of expression");
        case Tok::RParen: throw RuntimeError("unbalanced parenthesis");
        case Tok::RBrace: throw RuntimeError("unbalanced brace");
        case Tok::RBracket: throw RuntimeError("unbalanced bracket");
        case Tok::Text: throw RuntimeError("unexpected text: \"" + shown(toks_[pos_].text) + "\"");
        default: throw RuntimeError("unexpected " + shown(toks_[pos_].text));
        }
    }
    // The closing bracket of an opened one; missing at the end means unbalanced.
    void close(Tok k, const char* what) {
        if (accept(k)) return;
        if (peek() == Tok::End) throw RuntimeError(std::string("unbalanced ") + what);
        // Some other token stands where the closing bracket was due, and the message names that
        // token.
        unexpected();
    }

    NodePtr node(Node::Kind k) {
        ++nodes_;
        return std::make_unique<Node>(k);
    }
    // Adds a child; the height bound keeps the evaluator's recursion within kMaxDepth.
    static void adopt(Node& parent, NodePtr child) {
        // The child must be complete when it is handed over: its height is read once, and growth
        // after that would not reach the parent.
        parent.height = std::max(parent.height, child->height + 1);
        if (parent.height > kMaxDepth) throw RuntimeError("expression too deeply nested");
        parent.kids.push_back(std::move(child));
    }
    // Operands of one level joined by its operators, as one chain node (a single operand as it
    // is).
    using Level = NodePtr (Parser::*)();
    // Parses one precedence level. "1 + 2 - 3" becomes a single node with three children and the
    // operators Add and Sub, so a long chain is wide and not deep, and its length does not use up
    // the depth limit. opOf tells which tokens continue the level.
    NodePtr chain(Node::Kind kind, Level operand, std::optional<Op> (*opOf)(Tok)) {
        NodePtr first = (this->*operand)();
        NodePtr joined;
        while (const std::optional<Op> op = opOf(peek())) {
            ++pos_;
            if (!joined) {
                joined = node(kind);
                // The first operand is wrapped only once an operator has been seen.
                adopt(*joined, std::move(first));
            }
            if (kind == Node::Kind::Binary) joined->ops.push_back(*op);
            adopt(*joined, (this->*operand)());
        }
        // Without an operator the level leaves no trace, so a lone name stays a bare Name node,
        // which the write-back of routine arguments depends on.
        return joined ? std::move(joined) : std::move(first);
    }

    // Entry point for every complete expression, also inside parentheses, indexes, lists and
    // arguments, so the recursion of all of them is counted here. From here down each level binds
    // tighter: or, and, not, comparison, sum, product, sign, index.
    NodePtr orExpr() {
        Nest nest(depth_);
        return chain(Node::Kind::Or, &Parser::andExpr, orOp);
    }
    NodePtr andExpr() { return chain(Node::Kind::And, &Parser::notExpr, andOp); }

    // Binds looser than the comparisons: ".NOT. a = b" negates the whole comparison. For the same
    // reason "a = .NOT. b" is refused unless the right side is put in parentheses.
    NodePtr notExpr() {
        if (!accept(Tok::Not)) return comparison();
        Nest nest(depth_);
        NodePtr n = node(Node::Kind::Not);
        adopt(*n, notExpr());
        return n;
    }

    NodePtr comparison() { return chain(Node::Kind::Binary, &Parser::additive, comparisonOp); }
    NodePtr additive() { return chain(Node::Kind::Binary, &Parser::multiplicative, additiveOp); }
    NodePtr multiplicative() { return chain(Node::Kind::Binary, &Parser::unary, multiplicativeOp); }

    // The sign binds tighter than "*" but looser than an index, so "-x[1]" negates the element.
    // Each further sign recurses and is counted, which stops a long run of them.
    NodePtr unary() {
        if (peek() != Tok::Minus && peek() != Tok::Plus) return postfix();
        Nest nest(depth_);
        NodePtr n = node(Node::Kind::Unary);
        n->op = take().kind == Tok::Minus ? Op::Neg : Op::Pos;
        adopt(*n, unary());
        return n;
    }

    NodePtr postfix() {
        NodePtr n = primary();
        // Repeats for "x[1][2]", where the result of the first index becomes the base of the
        // second.
        while (accept(Tok::LBracket)) {
            NodePtr index = node(Node::Kind::Index);
            // The evaluator expects the base as child 0 and the position as child 1.
            adopt(*index, std::move(n));
            adopt(*index, orExpr());
            close(Tok::RBracket, "bracket");
            n = std::move(index);
        }
        return n;
    }

    NodePtr literal(Value v) {
        NodePtr n = node(Node::Kind::Literal);
        n->value = std::move(v);
        return n;
    }

    // Items up to the closing token; a position left empty holds the empty value.
    void items(Node& parent, Tok closing, const char* what) {
        // Nothing between the brackets means no items at all, not a single empty one.
        if (accept(closing)) return;
        while (true) {
            // The placeholder keeps later arguments at their positions: "Str(n,,2)" has three
            // arguments, and the empty width then takes its default of 10.
            if (peek() == Tok::Comma || peek() == closing)
                adopt(parent, literal(Value()));
            else
                adopt(parent, orExpr());
            if (accept(Tok::Comma)) {
                if (peek() == closing) {  // "{1,}": the position after the last comma is empty
                    adopt(parent, literal(Value()));
                    ++pos_;
                    return;
                }
                continue;
            }
            close(closing, what);
            return;
        }
    }

    NodePtr primary() {
        switch (peek()) {
        case Tok::Number: return literal(Value(take().number));
        case Tok::Text: return literal(Value::text(take().text));
        case Tok::True: ++pos_; return literal(Value(true));
        case Tok::False: ++pos_; return literal(Value(false));
        case Tok::Nil: ++pos_; return literal(Value());
        case Tok::LParen: {
            ++pos_;
            NodePtr inner = orExpr();
            close(Tok::RParen, "parenthesis");
            // Parentheses get no node of their own; this mark is what tells "(x)" from "x" when a
            // routine writes to its arguments.
            inner->grouped = true;
            return inner;
        }
        case Tok::LBrace: {
            ++pos_;
            Nest nest(depth_);
            NodePtr list = node(Node::Kind::List);
            items(*list, Tok::RBrace, "brace");
            return list;
        }
        case Tok::Name: {
            // Names are stored in capitals, which makes variables, functions and routines
            // independent of case.
            std::string name = upper(take().text);
            // Only an opening parenthesis makes a call, so "Date" without one reads a variable of
            // that name.
            if (!accept(Tok::LParen)) {
                NodePtr n = node(Node::Kind::Name);
                n->name = std::move(name);
                return n;
            }
            Nest nest(depth_);
            auto info = std::find_if(std::begin(kBuiltins), std::end(kBuiltins),
                                     [&](const BuiltinInfo& b) { return name == b.name; });
            // Any name missing from the table becomes a Call and is looked up only at evaluation,
            // so an unknown routine is not an error of parsing.
            NodePtr call = node(info == std::end(kBuiltins) ? Node::Kind::Call : Node::Kind::Builtin);
            call->name = std::move(name);
            items(*call, Tok::RParen, "parenthesis");
            if (info != std::end(kBuiltins)) {
                // Positions left empty are counted too: "Len(x,)" has two arguments and is
                // refused.
                int n = static_cast<int>(call->kids.size());
                if (n < info->minArgs || n > info->maxArgs)
                    throw RuntimeError("wrong number of arguments: " + call->name);
                call->fn = info->fn;
            }
            return call;
        }
        case Tok::End: throw RuntimeError("unexpected end of expression");
        default: throw RuntimeError("unexpected " + shown(toks_[pos_].text));
        }
    }
};

}  // namespace

Tree parse(std::string_view text) {
    // Checked before the lexer runs, so the size of the token list is bounded as well.
    if (text.size() > kMaxSource) throw RuntimeError("expression too long");
    return Parser(text).run();
}

}  // namespace rt::expr
