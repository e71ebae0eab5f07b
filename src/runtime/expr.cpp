// Evaluation of parsed expressions against the variable store and the routine registry, and
// the cache of parsed forms.

#include "runtime/expr.h"

#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/expr_tree.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/secrets.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>

namespace rt {

// Not symmetric: "ABC" equals "AB", but "AB" does not equal "ABC", since substr cannot return more
// than the left text has.
bool textEquals(std::string_view left, std::string_view right) { return left.substr(0, right.size()) == right; }

int collate(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = collateChar(a[i], b[i])) return c;
    // With no difference in the common part, the shorter text comes first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace expr {
namespace {

// Evaluation frames of all evaluations on the stack together (a routine called from an
// expression may evaluate further expressions), and how many evaluations are nested.
constexpr int kMaxEvalFrames = 400;
constexpr int kMaxNestedEvaluations = 16;
// Shared by all Evaluator objects, because each run() creates its own and the limit has to hold
// for the whole stack.
int evalFrames = 0;
int nestedEvaluations = 0;

[[noreturn]] void expected(const char* what, const Value& got) {
    throw RuntimeError(std::string("expected ") + what + ", got " + kindName(got.kind()));
}

// A whole number from a number value: the fraction dropped, far-out values pulled in to a
// bound that every caller treats as out of range.
long long whole(double d) {
    // std::clamp lets NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(d)) throw RuntimeError("invalid number");
    constexpr double bound = 1e15;
    // Truncates towards zero, so -2.7 gives -2; the clamp keeps the conversion within the range of
    // long long.
    return static_cast<long long>(std::trunc(std::clamp(d, -bound, bound)));
}
long long whole(const Value& v) { return whole(v.asNumber()); }

const int32_t kLastDay = Date::fromYmd(9999, 12, 31).dayNumber();

// clang-format off
constexpr const char* kMonths[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                   "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
constexpr const char* kDays[] = {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"};
// clang-format on

// Day of the week, 1 for Sunday to 7 for Saturday; day 1 (1 January of year 1) was a Monday.
int weekday(Date d) { return d.dayNumber() % 7 + 1; }

const char* valType(Kind k) {
    switch (k) {
    case Kind::Text: return "C";
    case Kind::Number: return "N";
    case Kind::Date: return "D";
    case Kind::Logical: return "L";
    case Kind::List: return "A";
    case Kind::Object: return "O";
    case Kind::Empty: break;
    }
    return "U";
}

Date shiftDate(Date d, double days) {
    if (d.isEmpty()) throw RuntimeError("arithmetic on the empty date");
    long long n = d.dayNumber() + whole(days);
    // Day number 0 stands for the empty date, so a shift must not reach it.
    if (n < 1 || n > kLastDay) throw RuntimeError("date out of range");
    return Date::fromDayNumber(static_cast<int32_t>(n));
}

// Order of two texts: the collation decides at the first difference; when one text begins
// the other, the rule of "=" decides whether they count as equal.
int orderTexts(const std::string& a, const std::string& b) {
    int c = collate(a, b);
    // "ABC" collates after "AB" but equals it by textEquals, so the result is 0 and both "<=" and
    // ">=" hold. The other way round, "AB" still orders before "ABC".
    return c > 0 && textEquals(a, b) ? 0 : c;
}

bool isComparable(Kind k) { return k == Kind::Text || k == Kind::Number || k == Kind::Date || k == Kind::Logical; }

// Apart from the empty value, both operands must be of the same kind; nothing is converted. The
// Contains test comes first because its left operand is the text searched for and its right one
// the text searched in.
bool compare(Op op, const Value& a, const Value& b) {
    if (op == Op::Contains) {
        if (!a.isText()) expected("text", a);
        if (!b.isText()) expected("text", b);
        // An empty search text occurs nowhere, as At() reports it.
        return !a.asText().empty() && findText(b.asText(), a.asText()) != std::string::npos;
    }
    // The empty value equals only itself and may be tested for equality against a value of any
    // kind, but it has no place in an order.
    if (a.isEmpty() || b.isEmpty()) {
        bool same = a.isEmpty() && b.isEmpty();
        if (op == Op::Eq || op == Op::ExactEq) return same;
        if (op == Op::NotEq) return !same;
        throw RuntimeError("cannot order the empty value");
    }
    if (!isComparable(a.kind())) throw RuntimeError(std::string("cannot compare ") + kindName(a.kind()));
    if (a.kind() != b.kind()) expected(kindName(a.kind()), b);
    int c = 0;
    switch (a.kind()) {
    case Kind::Text:
        if (op == Op::Eq) return textEquals(a.asText(), b.asText());
        if (op == Op::ExactEq) return a.asText() == b.asText();
        if (op == Op::NotEq) return !textEquals(a.asText(), b.asText());
        c = orderTexts(a.asText(), b.asText());
        break;
    case Kind::Number: {
        // Compared directly and not through c, so that NaN is unequal to every number and neither
        // below nor above it.
        double x = a.asNumber(), y = b.asNumber();
        switch (op) {
        case Op::Eq:
        case Op::ExactEq: return x == y;
        case Op::NotEq: return !(x == y);
        case Op::Lt: return x < y;
        case Op::Le: return x <= y;
        case Op::Gt: return x > y;
        default: return x >= y;
        }
    }
    // The empty date, being day 0, sorts before every real day.
    case Kind::Date: c = a.asDate() < b.asDate() ? -1 : a.asDate() > b.asDate() ? 1 : 0; break;
    // False orders before true.
    default: c = static_cast<int>(a.asLogical()) - static_cast<int>(b.asLogical()); break;
    }
    switch (op) {
    case Op::Eq:
    case Op::ExactEq: return c == 0;
    case Op::NotEq: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    default: return c >= 0;
    }
}

class Evaluator {
public:
    explicit Evaluator(bool routines) : routines_(routines) {}

    Value eval(const Node& n) {
        DepthGuard frame(evalFrames, kMaxEvalFrames);
        switch (n.kind) {
        case Node::Kind::Literal:
            if (n.value.isText()) charge(n.value.asText().size());
            return n.value;
        case Node::Kind::Name:
            // Texts stored outside the program see no secret: such a name is unknown to them.
            if (!routines_ && isSecretName(n.name)) throw RuntimeError("variable does not exist: " + n.name);
            return counted(vars().read(n.name));
        case Node::Kind::List: {
            List items;
            items.reserve(n.kids.size());
            for (const NodePtr& k : n.kids) items.push_back(eval(*k));
            return Value::list(std::move(items));
        }
        case Node::Kind::Index: {
            Value base = eval(*n.kids[0]);
            if (!base.isList()) expected("list", base);
            long long i = whole(eval(*n.kids[1]));
            const List& items = *base.asList();
            if (i < 1 || i > static_cast<long long>(items.size())) throw RuntimeError("index out of range");
            return counted(items[static_cast<std::size_t>(i - 1)]);
        }
        case Node::Kind::Unary: {
            Value v = eval(*n.kids[0]);
            if (!v.isNumber()) expected("number", v);
            return n.op == Op::Neg ? Value(-v.asNumber()) : v;
        }
        case Node::Kind::Not: return !logical(*n.kids[0]);
        case Node::Kind::And:
            for (const NodePtr& k : n.kids)
                if (!logical(*k)) return false;
            return true;
        case Node::Kind::Or:
            for (const NodePtr& k : n.kids)
                if (logical(*k)) return true;
            return false;
        case Node::Kind::Binary: {
            Value result = eval(*n.kids[0]);
            for (std::size_t i = 0; i < n.ops.size(); ++i) {
                const Value next = eval(*n.kids[i + 1]);
                const Op op = n.ops[i];
                result = op >= Op::Eq ? Value(compare(op, result, next)) : arithmetic(op, result, next);
            }
            return result;
        }
        case Node::Kind::Builtin: return builtin(n);
        case Node::Kind::Call: return call(n);
        }
        throw RuntimeError("invalid expression");
    }

private:
    bool routines_;
    // Only grows during an evaluation; text that has been dropped again still counts.
    std::size_t produced_ = 0;

    // Every text that enters the evaluation is counted, so that no expression can make the
    // evaluator build or copy more than a bounded amount of text.
    void charge(std::size_t bytes) {
        produced_ += bytes;
        if (produced_ > kMaxProduced) throw RuntimeError("expression produces too much text");
    }
    // Checked before a text of that size is built.
    void reserve(std::size_t bytes) {
        // A single text has its own limit, apart from the total that charge() keeps.
        if (bytes > kMaxText) throw RuntimeError("text too long");
        charge(bytes);
    }
    // For values that already exist, such as variables and routine results. Only a text is
    // charged; a list passes free, and its texts are charged when Index picks them out.
    Value counted(Value v) {
        if (v.isText()) charge(v.asText().size());
        return v;
    }
    // For results known only once they are made, where reserve() cannot be asked beforehand.
    Value built(std::string s) {
        charge(s.size());
        return Value(std::move(s));
    }

    bool logical(const Node& n) {
        Value v = eval(n);
        if (!v.isLogical()) expected("logical", v);
        return v.asLogical();
    }

    // The kind of the left operand selects the rule: text joins text, a date takes a number of
    // days or another date, and anything else must be two numbers. A number plus a date is
    // therefore refused, while a date plus a number works.
    Value arithmetic(Op op, const Value& a, const Value& b) {
        if (op == Op::Add && a.isText()) {
            if (!b.isText()) expected("text", b);
            reserve(a.asText().size() + b.asText().size());
            return Value(a.asText() + b.asText());
        }
        if (a.isDate() && (op == Op::Add || op == Op::Sub)) {
            if (op == Op::Sub && b.isDate()) {
                if (a.asDate().isEmpty() || b.asDate().isEmpty()) throw RuntimeError("arithmetic on the empty date");
                // Whole days between the two, negative when the left date is the earlier one.
                return Value(static_cast<double>(a.asDate().dayNumber() - b.asDate().dayNumber()));
            }
            if (!b.isNumber()) expected("number", b);
            return Value(shiftDate(a.asDate(), op == Op::Add ? b.asNumber() : -b.asNumber()));
        }
        if (!a.isNumber()) expected("number", a);
        if (!b.isNumber()) expected("number", b);
        double x = a.asNumber(), y = b.asNumber();
        switch (op) {
        case Op::Add: return x + y;
        case Op::Sub: return x - y;
        case Op::Mul: return x * y;
        case Op::Div:
            if (y == 0) throw RuntimeError("division by zero");
            return x / y;
        default:
            if (y == 0) throw RuntimeError("division by zero");
            // The remainder takes the sign of the left operand: -7 % 3 is -1.
            return std::fmod(x, y);
        }
    }

    // An argument that was not given reads as the empty value, which the typed readers below
    // reject and optionalWholeArg turns into its default.
    Value arg(const Node& n, std::size_t i) { return i < n.kids.size() ? eval(*n.kids[i]) : Value(); }
    std::string textArg(const Node& n, std::size_t i) {
        Value v = arg(n, i);
        if (!v.isText()) expected("text", v);
        return v.asText();
    }
    double numberArg(const Node& n, std::size_t i) {
        Value v = arg(n, i);
        if (!v.isNumber()) expected("number", v);
        return v.asNumber();
    }
    Date dateArg(const Node& n, std::size_t i) {
        Value v = arg(n, i);
        if (!v.isDate()) expected("date", v);
        return v.asDate();
    }
    long long wholeArg(const Node& n, std::size_t i) { return whole(numberArg(n, i)); }
    // An optional whole-number argument; left out (or the empty value) gives the default.
    long long optionalWholeArg(const Node& n, std::size_t i, long long dflt) {
        Value v = arg(n, i);
        if (v.isEmpty()) return dflt;
        if (!v.isNumber()) expected("number", v);
        return whole(v.asNumber());
    }

    Value builtin(const Node& n) {
        switch (n.fn) {
        case Builtin::If: {
            bool c = logical(*n.kids[0]);
            return eval(*n.kids[c ? 1 : 2]);
        }
        case Builtin::Space: {
            long long count = std::max(wholeArg(n, 0), 0LL);
            reserve(static_cast<std::size_t>(count));
            return Value(std::string(static_cast<std::size_t>(count), ' '));
        }
        case Builtin::Date: return Value(today());
        case Builtin::Time: return built(timeText());
        case Builtin::CToD: return Value(parseDate(textArg(n, 0)));
        case Builtin::DToC: return built(formatDate(dateArg(n, 0)));
        case Builtin::Year: return Value(dateArg(n, 0).year());
        case Builtin::Month: return Value(dateArg(n, 0).month());
        case Builtin::Day: return Value(dateArg(n, 0).day());
        case Builtin::AllTrim: return built(trim(textArg(n, 0)));
        case Builtin::Trim: return built(trimRight(textArg(n, 0)));
        case Builtin::Upper: return built(upper(textArg(n, 0)));
        case Builtin::Lower: return built(lower(textArg(n, 0)));
        case Builtin::SubStr: return subStr(n);
        case Builtin::At: {
            std::string search = textArg(n, 0), in = textArg(n, 1);
            std::size_t at = search.empty() ? std::string::npos : findText(in, search);
            return Value(at == std::string::npos ? 0.0 : static_cast<double>(at + 1));
        }
        case Builtin::StrTran: {
            std::string in = textArg(n, 0), search = textArg(n, 1), with = textArg(n, 2);
            std::size_t hits = 0;  // only a longer replacement can grow the text
            if (!search.empty() && with.size() > search.size())
                for (std::size_t p = findText(in, search); p != std::string::npos;
                     p = findText(in, search, p + search.size()))
                    ++hits;
            reserve(in.size() + hits * (with.size() - search.size()));
            return Value(replaceAll(in, search, with));
        }
        case Builtin::PadR:
        case Builtin::PadL:
        case Builtin::PadC: return pad(n);
        case Builtin::Len: {
            Value v = arg(n, 0);
            if (v.isText()) return Value(static_cast<double>(v.asText().size()));
            if (v.isList()) return Value(static_cast<double>(v.asList()->size()));
            expected("text or list", v);
        }
        case Builtin::Empty: return Value(arg(n, 0).isBlank());
        case Builtin::Val: return Value(numberAtStart(textArg(n, 0)));
        case Builtin::Str: {
            double number = numberArg(n, 0);
            const long long width = std::clamp(optionalWholeArg(n, 1, 10), 1LL, static_cast<long long>(kMaxText) + 1);
            const long long decimals = std::clamp(optionalWholeArg(n, 2, 0), 0LL, width);
            reserve(static_cast<std::size_t>(width));
            return Value(str(number, static_cast<int>(width), static_cast<int>(decimals)));
        }
        case Builtin::Transform: {
            const Value v = arg(n, 0);
            std::string picture = textArg(n, 1);
            reserve(picture.size() + 1);
            if (v.isNumber()) return Value(transform(v.asNumber(), picture));
            if (!v.isText()) expected("number or text", v);
            return built(transformText(v.asText(), picture));
        }
        case Builtin::Round: {
            double number = numberArg(n, 0);
            long long decimals = std::clamp(wholeArg(n, 1), -1000LL, 1000LL);
            return Value(roundHalfAway(number, static_cast<int>(decimals)));
        }
        case Builtin::Left:
        case Builtin::Right: {
            std::string s = textArg(n, 0);
            const auto count =
                static_cast<std::size_t>(std::clamp(wholeArg(n, 1), 0LL, static_cast<long long>(s.size())));
            return built(n.fn == Builtin::Left ? s.substr(0, count) : s.substr(s.size() - count));
        }
        case Builtin::Replicate: {
            std::string s = textArg(n, 0);
            const long long times = std::max(wholeArg(n, 1), 0LL);
            if (s.empty() || times == 0) return Value(std::string());  // no loop of a huge count for nothing
            if (times > static_cast<long long>(kMaxText / s.size())) throw RuntimeError("text too long");
            reserve(s.size() * static_cast<std::size_t>(times));
            std::string out;
            for (long long i = 0; i < times; ++i) out += s;
            return Value(std::move(out));
        }
        case Builtin::StrZero: {
            double number = numberArg(n, 0);
            const long long width = std::clamp(optionalWholeArg(n, 1, 10), 1LL, static_cast<long long>(kMaxText) + 1);
            const long long decimals = std::clamp(optionalWholeArg(n, 2, 0), 0LL, width);
            reserve(static_cast<std::size_t>(width));
            std::string s = str(number, static_cast<int>(width), static_cast<int>(decimals));
            if (s.find('*') != std::string::npos) return Value(std::move(s));
            // Zeros in place of the blanks, the sign in front of them.
            const std::size_t minus = s.find('-');
            if (minus != std::string::npos) s[minus] = ' ';
            std::replace(s.begin(), s.end(), ' ', '0');
            if (minus != std::string::npos) s.front() = '-';
            return Value(std::move(s));
        }
        case Builtin::Int: {
            const double number = numberArg(n, 0);
            return Value(std::isfinite(number) ? Decimal(number).cut(0).toDouble() : number);
        }
        case Builtin::Abs: return Value(std::fabs(numberArg(n, 0)));
        case Builtin::Max:
        case Builtin::Min: {
            const Value a = arg(n, 0), b = arg(n, 1);
            if (!a.isNumber() && !a.isDate()) expected("number or date", a);
            if (a.kind() != b.kind()) expected(kindName(a.kind()), b);
            const bool less = a.isNumber() ? a.asNumber() < b.asNumber() : a.asDate() < b.asDate();
            return (n.fn == Builtin::Max) == less ? b : a;
        }
        case Builtin::Mod: {
            // dBASE's remainder takes the divisor's sign: Mod(-1, 3) is 2.
            const double x = numberArg(n, 0), y = numberArg(n, 1);
            if (y == 0) throw RuntimeError("division by zero");
            double r = std::fmod(x, y);
            if (r != 0 && (r < 0) != (y < 0)) r += y;
            return Value(r);
        }
        case Builtin::LTrim: return built(trimLeft(textArg(n, 0)));
        case Builtin::RTrim: return built(trimRight(textArg(n, 0)));
        case Builtin::Chr: {
            const long long code = wholeArg(n, 0) % 256;
            return built(std::string(1, static_cast<char>(code < 0 ? code + 256 : code)));
        }
        case Builtin::Asc: {
            const std::string s = textArg(n, 0);
            return Value(s.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(s.front())));
        }
        case Builtin::DToS: return built(formatDateCompact(dateArg(n, 0)));
        case Builtin::SToD: return Value(parseDateCompact(textArg(n, 0)));
        case Builtin::CMonth: {
            const Date d = dateArg(n, 0);
            return built(d.isEmpty() ? std::string() : W1252(kMonths[d.month() - 1]));
        }
        case Builtin::CDoW: {
            const Date d = dateArg(n, 0);
            return built(d.isEmpty() ? std::string() : W1252(kDays[weekday(d) - 1]));
        }
        case Builtin::DoW: {
            const Date d = dateArg(n, 0);
            return Value(d.isEmpty() ? 0 : weekday(d));
        }
        case Builtin::ValType: return built(valType(arg(n, 0).kind()));
        }
        throw RuntimeError("invalid expression");
    }

    // PadR, PadL, PadC(text, width, fill): a longer text keeps its first characters; a shorter one
    // gets the fill (its first character, a blank when left out) on the right, left or both sides.
    Value pad(const Node& n) {
        std::string s = textArg(n, 0);
        const auto width = static_cast<std::size_t>(std::max(wholeArg(n, 1), 0LL));
        const Value fillArg = arg(n, 2);
        char fill = ' ';
        if (!fillArg.isEmpty()) {
            if (!fillArg.isText()) expected("text", fillArg);
            if (!fillArg.asText().empty()) fill = fillArg.asText().front();
        }
        reserve(width);
        if (s.size() >= width) return Value(s.substr(0, width));
        const std::size_t missing = width - s.size();
        const std::size_t before = n.fn == Builtin::PadL ? missing : n.fn == Builtin::PadC ? missing / 2 : 0;
        return Value(std::string(before, fill) + s + std::string(missing - before, fill));
    }

    // SubStr(text, start, count): start counts from 1, and from the end when negative.
    Value subStr(const Node& n) {
        std::string s = textArg(n, 0);
        long long size = static_cast<long long>(s.size());
        long long start = wholeArg(n, 1);
        // In a text of 5 characters, start -2 gives offset 3, the last two characters; -9 is
        // pulled up to offset 0. A start of 0 means the same as 1.
        long long from = start > 0 ? start - 1 : start < 0 ? std::max(size + start, 0LL) : 0;
        if (from >= size) return Value(std::string());
        // Without a count the rest of the text is taken, and a larger count is cut to what is
        // left.
        long long count = std::min(optionalWholeArg(n, 2, size - from), size - from);
        if (count <= 0) return Value(std::string());
        return built(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count)));
    }

    Value call(const Node& n) {
        if (!routines_) throw RuntimeError("routine not allowed: " + n.name);
        const Routine* found = registry().find(n.name);
        if (!found) throw RuntimeError("unknown function: " + n.name);
        if (RunningRoutine::running(n.name)) throw RuntimeError(upper(n.name) + " is already running");
        Routine routine = *found;  // the routine may re-register its own name while it runs
        std::vector<Value> values;
        values.reserve(n.kids.size());
        for (const NodePtr& k : n.kids) values.push_back(eval(*k));
        Args args(std::move(values));
        Value result;
        try {
            result = routine(args);
        } catch (const RuntimeError&) {
            throw;
        } catch (const std::exception& e) {
            throw RuntimeError("routine " + n.name + " failed: " + std::string(e.what()).substr(0, 100));
        }
        // By reference: a value written back goes to the variable passed bare at that position.
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
            const Node& k = *n.kids[i];
            if (!args.written(i) || k.kind != Node::Kind::Name || k.grouped || !isVariable(k.name)) continue;
            vars().assign(k.name, args[i]);
        }
        return counted(std::move(result));
    }

    // A name that reads a variable, not a field of the current work-table record.
    static bool isVariable(const std::string& name) {
        if (const FieldSource* fields = vars().fieldSource()) {
            // Only the success of readField matters here; the value itself is thrown away.
            Value ignored;
            if (fields->readField(name, ignored)) return false;
        }
        return vars().exists(name);
    }
};

// Parsed forms by text, least recently used evicted first; bounded in entries and in the
// bytes they hold, so that a stream of distinct texts cannot grow it.
class TreeCache {
public:
    // The caller shares ownership of the tree, so it stays valid even if a nested evaluation
    // evicts its entry while the tree is being walked.
    std::shared_ptr<const Tree> get(std::string_view text) {
        if (auto it = index_.find(text); it != index_.end()) {
            // Splicing relinks the list node without copying it, so the stored iterator and the
            // key's view of its text remain valid.
            entries_.splice(entries_.begin(), entries_, it->second);
            return it->second->tree;
        }
        // A text with a fault throws here, before anything is stored, and is parsed again the next
        // time.
        auto tree = std::make_shared<const Tree>(parse(text));
        std::size_t weight = text.size() + tree->nodes * sizeof(Node);
        // A tree too heavy for the whole cache is handed out without being kept; storing it would
        // empty the cache for nothing.
        if (weight > kMaxWeight) return tree;
        entries_.push_front({std::string(text), tree, weight});
        // The key has to view the entry's own copy, since the caller's text may be gone after this
        // call. A std::list never moves its elements, which keeps the view valid.
        index_.emplace(entries_.front().text, entries_.begin());
        weight_ += weight;
        // The new entry sits at the front and fits on its own, so the loop ends before it could be
        // evicted.
        while (entries_.size() > kMaxEntries || weight_ > kMaxWeight) {
            weight_ -= entries_.back().weight;
            // The index goes first, because its key views the text that pop_back destroys.
            index_.erase(entries_.back().text);
            entries_.pop_back();
        }
        return tree;
    }
    std::size_t size() const { return entries_.size(); }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr std::size_t kMaxWeight = 16 * 1024 * 1024;
    struct Entry {
        std::string text;
        std::shared_ptr<const Tree> tree;
        std::size_t weight;
    };
    std::list<Entry> entries_;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // views into entries_
    std::size_t weight_ = 0;
};

TreeCache& cache() {
    static TreeCache c;
    return c;
}

}  // namespace

std::size_t cachedTrees() { return cache().size(); }

}  // namespace expr

namespace {

// Common path of both public functions: take a nesting slot, get the tree, evaluate it, and turn
// every standard exception into a RuntimeError with a short message.
Value run(std::string_view text, bool routines) {
    try {
        expr::DepthGuard nested(expr::nestedEvaluations, expr::kMaxNestedEvaluations);
        // This local reference keeps the tree alive for the whole evaluation, whatever happens to
        // the cache meanwhile.
        std::shared_ptr<const expr::Tree> tree = expr::cache().get(text);
        return expr::Evaluator(routines).eval(*tree->root);
    } catch (const RuntimeError& e) {
        constexpr std::size_t kMaxMessage = 200;  // a message names the fault, it need not repeat the input
        if (std::strlen(e.what()) <= kMaxMessage) throw;
        // Reached only when the message is longer than kMaxMessage, so that many characters can be
        // read from it.
        throw RuntimeError(std::string(e.what(), kMaxMessage) + "...");
    } catch (const std::bad_alloc&) {
        // Has to stand before the std::exception handler, which would otherwise catch it as well.
        throw RuntimeError("out of memory");
    } catch (const std::exception& e) {
        throw RuntimeError(std::string("expression failed: ") + std::string(e.what()).substr(0, 100));
    }
}

}  // namespace

Value evaluate(std::string_view text) { return run(text, true); }

Value evaluateRestricted(std::string_view text) { return run(text, false); }

}  // namespace rt
