/*
 * Runs the expression evaluator on short texts and compares what comes out, as a described value
 * or an error message, with results written out by hand. Most tests send tables of cases through
 * expectAll and the fixture's eval, which folds both outcomes into one string. The rest call
 * evaluate or evaluateRestricted directly, where they need a Value, a side effect or the
 * restricted mode. The fixture fixes the clock and clears the variables and the field source
 * between tests. It doesn't undo registry().add, so most routines registered here carry a TEST_
 * prefix that keeps them apart from real names.
 */
#include "runtime/expr.h"
#include "runtime/clock.h"
#include "runtime/expr_tree.h"
#include "runtime/registry.h"
#include "runtime/secrets.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace rt;

namespace {

// Plays the work table whose fields an expression can read by name. Tests own it as a local and
// lend its address to vars(), so it has to stay alive while expressions are evaluated.
class Record : public FieldSource {
public:
    // Keys must be in upper case, because readField looks them up exactly as the evaluator hands
    // them over: fCodArt in an expression is found under FCODART.
    std::map<std::string, Value> fields;
    // On a missing name it returns false and leaves out untouched. That false lets the evaluator
    // go on to the variables, so it must not be replaced by returning an empty value, which would
    // count as a field.
    bool readField(const std::string& upperName, Value& out) const override {
        auto it = fields.find(upperName);
        if (it == fields.end()) return false;
        out = it->second;
        return true;
    }
};

// Surroundings shared by the expression tests. TearDown runs before the members are destroyed, so
// the field source is detached first, then the variables end, and the clock goes last because it
// is declared first.
class Expr : public ::testing::Test {
protected:
    // The expected results of Date() and Time() in the tables, 05/03/2026 and 14:07:09, come from
    // this moment. Changing it means changing those rows too.
    void SetUp() override { clock->setWall({Date::fromYmd(2026, 3, 5), 14, 7, 9}); }
    // Runs after a failed assertion as well, so a pointer to one test's local Record can't reach
    // the next test.
    void TearDown() override { vars().setFieldSource(nullptr); }

    // The value as describe() writes it, or the error's message after "error: ".
    static std::string eval(std::string_view text) {
        // Catches RuntimeError alone. An exception of another type escapes and fails the test, so
        // the error rows check the kind of exception as well as its message.
        try {
            // describe() quotes texts but not numbers, so the rows also check the kind of a
            // result: Len('abc') gives 3, while Str gives a quoted text.
            return describe(evaluate(text));
        } catch (const RuntimeError& e) {
            // A text result starts with a quote, so it can't be mistaken for an error even if its
            // content reads "error: ".
            return std::string("error: ") + e.what();
        }
    }

    testsupport::ScopedTestClock clock;
    VarScope scope;  // every variable a test declares ends with the test
};

// One table row. It holds bare pointers and owns nothing, which suits string literals; inputs
// built at run time or holding a zero byte need std::string pairs instead, as in
// EveryFaultIsAnErrorNamingIt.
struct Case {
    const char* text;
    const char* expected;
};

// Takes eval as a function pointer because the fixture's eval is protected, so this free function
// can't name it. Inside a TEST_F body it can be passed on.
void expectAll(const std::vector<Case>& cases, std::string (*eval)(std::string_view)) {
    // Both sides are converted because the evaluator works on single-byte text: Asc('ñandú') is
    // 241, the code of ñ in Windows-1252. The message prints the text unconverted, and EXPECT_EQ
    // lets the remaining rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(eval(W1252(c.text)), W1252(c.expected)) << c.text;
}

// The rows are chosen so that a wrong grouping changes the result. 2*7%4 is 14%4 = 2, where
// grouping from the right would give 2*3 = 6; 10-4-3 is 3 and not 9. In the short-circuit rows the
// skipped operand would be an error if evaluated, which also shows that unknown functions and
// variables are reported on evaluation and not on parsing.
TEST_F(Expr, LiteralsOperatorsAndPrecedence) {
    // clang-format off
    expectAll({
        {"12", "12"}, {"12.25", "12.25"}, {".5", "0.5"}, {"007", "7"},
        {"'it\"s'", "\"it\"s\""}, {"\"it's\"", "\"it's\""}, {"''", "\"\""},
        {".T.", ".T."}, {".t.", ".T."}, {".F.", ".F."}, {".f.", ".F."}, {"NIL", "NIL"}, {"nil", "NIL"},
        {"1+2*3", "7"}, {"(1+2)*3", "9"}, {"10-4-3", "3"}, {"8/2/2", "2"}, {"2*7%4", "2"},
        {"-2*3", "-6"}, {"- -2", "2"}, {"+5-1", "4"}, {"7.5%2", "1.5"}, {"1-2+3", "2"},
        {"'ab'+'cd'+\"ef\"", "\"abcdef\""},
        {"CToD('01/03/2024')-1", "29/02/2024"}, {"CToD('28/02/2024')+2", "01/03/2024"},
        {"CToD('10/03/2024')-CToD('01/03/2024')", "9"},
        {"2<3", ".T."}, {"3<=3", ".T."}, {"3>=4", ".F."}, {"2=2.0", ".T."}, {"2!=2", ".F."},
        {"Date()>CToD('01/01/2026')", ".T."}, {".F.<.T.", ".T."}, {".T.=.T.", ".T."},
        {"NIL=NIL", ".T."}, {"NIL==1", ".F."}, {"'a'<>NIL", ".T."},
        {"1+1=2", ".T."},                       // arithmetic binds tighter than comparison
        {".NOT. 1=2", ".T."}, {"!1=2", ".T."},  // .NOT. is looser than comparisons
        {"!.F. .AND. .F.", ".F."},              // ... and tighter than .AND.
        {".T. .OR. .F. .AND. .F.", ".T."},      // .AND. tighter than .OR.
        {".T..AND..F.", ".F."}, {".f. .Or. .t.", ".T."}, {".T. .and. .t.", ".T."}, {".NoT. .f.", ".T."},
        {".F. .AND. NOSUCHFUNC()", ".F."}, {".T. .OR. 1/0", ".T."},  // short-circuit
        {"If(.T., 1, 1/0)", "1"}, {"IIf(.F., NOSUCHVAR, 'b')", "\"b\""}, {"iif(1=1,'y','n')", "\"y\""},
    }, eval);
    // clang-format on
}

// An omitted item counts as NIL, so the number of items is the number of commas plus one: {1,} has
// two and {,} has two. Braces with nothing but blanks between them are the exception and give no
// items. Indexes start at 1 and lose their fraction, so [1.9] picks the first item.
TEST_F(Expr, ListsAndIndexing) {
    // clang-format off
    expectAll({
        {"{1,,3}", "{1, NIL, 3}"}, {"{1,}", "{1, NIL}"}, {"{,}", "{NIL, NIL}"}, {"{,1}", "{NIL, 1}"},
        {"{}", "{}"}, {"{ }", "{}"}, {"{{1,2},{3,{}}}", "{{1, 2}, {3, {}}}"},
        {"{'a',.T.,CToD('01/01/2008'),-100}", "{\"a\", .T., 01/01/2008, -100}"},
        {"{10,20,30}[2]", "20"}, {"{{1,2},{3}}[1][2]", "2"}, {"{10,20}[1.9]", "10"},
        {"Len({1,,3})", "3"}, {"Len({})", "0"},
    }, eval);
    // clang-format on
    // The cached form must not share list values between evaluations: lists change in place.
    Value first = evaluate("{1,2}");
    // Empties the list that the first evaluation returned. If the cached tree handed out that same
    // list, the next evaluation of this text would give {}.
    first.asList()->clear();
    EXPECT_EQ(describe(evaluate("{1,2}")), "{1, 2}");
}

// The ordering operators follow from the = rule, which makes them asymmetric. 'abc' = 'ab' holds,
// so 'abc' >= 'ab' is true and 'abc' > 'ab' is false; 'ab' = 'abc' fails, so 'ab' < 'abc' is true.
// Swapping the operands and flipping the operator therefore doesn't keep the result.
TEST_F(Expr, TextComparisonRules) {
    // clang-format off
    expectAll({
        // = : a text equals every text it begins with; an empty right text equals everything
        {"'abc' = ''", ".T."}, {"'' = 'abc'", ".F."}, {"'' = ''", ".T."}, {"'abc' = 'ab'", ".T."},
        {"'ab' = 'abc'", ".F."}, {"'abc' = 'abd'", ".F."}, {"'A' = 'a'", ".F."},
        // == : identical only, so a trailing blank makes two texts differ
        {"'abc' == 'abc'", ".T."}, {"'abc ' == 'abc'", ".F."}, {"'abc' == 'ab'", ".F."}, {"'' == ''", ".T."},
        // != <> # : the negation of =
        {"'abc' != 'ab'", ".F."}, {"'ab' <> 'abc'", ".T."}, {"'ab' # 'abc'", ".T."}, {"'x' != ''", ".F."},
        // ordering by the Spanish collation; where one text begins the other the = rule decides
        {"'abc' < 'abd'", ".T."}, {"'ab' < 'abc'", ".T."}, {"'abc' < 'ab'", ".F."}, {"'abc' > 'ab'", ".F."},
        {"'abc' >= 'ab'", ".T."}, {"'abc' <= 'ab'", ".T."}, {"'ab' >= 'abc'", ".F."}, {"'x' < ''", ".F."},
        {"'N' < 'Ñ'", ".T."}, {"'Ñ' < 'O'", ".T."}, {"'á' < 'b'", ".T."}, {"'Z' < 'a'", ".T."},
        {"'b' < 'B'", ".F."},
        // $ : the left text occurs in the right text
        {"'b' $ 'abc'", ".T."}, {"'abc' $ 'abc'", ".T."}, {"'x' $ 'abc'", ".F."}, {"'abc' $ 'b'", ".F."},
        {"'' $ 'abc'", ".F."},
    }, eval);
    // clang-format on
    EXPECT_TRUE(textEquals("abc", ""));
    // The order of the arguments matters: the first is the text being examined, the second the
    // beginning it must have.
    EXPECT_FALSE(textEquals("", "a"));
    // collate compares whole texts and knows nothing of the = rule. It puts "ab" before "abc",
    // although the expression 'abc' > 'ab' is false.
    EXPECT_LT(collate("ab", "abc"), 0);
    // Only the ñ needs converting; "n" has the same byte in both encodings. Comparing raw bytes
    // would also put ñ after n, but it would put it after O as well, which the rows above exclude.
    EXPECT_GT(collate(W1252("ñ"), "n"), 0);
    EXPECT_EQ(collate("abc", "abc"), 0);
}

// Halves round away from zero in decimal terms. Round(2.675, 2) gives 2.68 although the nearest
// double lies slightly below 2.675, so plain scaling and rounding isn't enough. Str defaults to a
// width of 10, as Str(5,,2) shows with six blanks before 5.00, and fills the width with asterisks
// when the number doesn't fit. StrTran goes from left to right without overlap, so 'aaa' with 'aa'
// replaced by 'b' becomes "ba". An impossible date such as 31/02/2025 becomes the empty date
// instead of an error.
TEST_F(Expr, BuiltinFunctions) {
    // clang-format off
    expectAll({
        {"Space(3)", "\"   \""}, {"Len(Space( 15 ))", "15"}, {"Len(Space(08))", "8"}, {"Space(-1)", "\"\""},
        {"Space(2.9)", "\"  \""},
        {"Ctod('01-01-2008')", "01/01/2008"}, {"CToD('31/12/2025')", "31/12/2025"},
        {"CToD('31/02/2025')", "  /  /    "}, {"Empty(CToD('31/02/2025'))", ".T."},
        {"DToC(CToD('05/03/2026'))", "\"05/03/2026\""}, {"DToC(CToD(''))", "\"  /  /    \""},
        {"Year(CToD('05/03/2026'))", "2026"}, {"Month(CToD('05/03/2026'))", "3"}, {"Day(CToD('05/03/2026'))", "5"},
        {"Year(CToD(''))", "0"}, {"Date()", "05/03/2026"}, {"Time()", "\"14:07:09\""},
        {"AllTrim('  a b  ')", "\"a b\""}, {"Trim('  a  ')", "\"  a\""},
        {"Upper('ñandú x')", "\"ÑANDÚ X\""}, {"Lower('ÁRBOL')", "\"árbol\""},
        {"SubStr('abcdef', 2, 3)", "\"bcd\""}, {"SubStr('abcdef', 3)", "\"cdef\""},
        {"SubStr('abcdef', 5, 10)", "\"ef\""}, {"SubStr('abc', 4)", "\"\""}, {"SubStr('abc', 2, 0)", "\"\""},
        {"SubStr('abcdef', -2)", "\"ef\""}, {"SubStr('abc', 0, 2)", "\"ab\""}, {"SubStr('abc', 2, )", "\"bc\""},
        {"At('c', 'abcabc')", "3"}, {"At('x', 'abc')", "0"}, {"At('', 'abc')", "0"},
        {"StrTran('a-b-c', '-', '+-')", "\"a+-b+-c\""}, {"StrTran('aaa', 'aa', 'b')", "\"ba\""},
        {"StrTran('abc', '', 'x')", "\"abc\""},
        {"PadR('ab', 4)", "\"ab  \""}, {"PadR('abcdef', 3)", "\"abc\""}, {"PadR('ab', -1)", "\"\""},
        {"Len('abc')", "3"}, {"Len('')", "0"},
        {"Empty('  ')", ".T."}, {"Empty(0)", ".T."}, {"Empty(.F.)", ".T."}, {"Empty({})", ".T."},
        {"Empty(NIL)", ".T."}, {"Empty('a')", ".F."}, {"Empty(1)", ".F."}, {"Empty({NIL})", ".F."},
        {"Val('12.5abc')", "12.5"}, {"Val(' -3')", "-3"}, {"Val('abc')", "0"}, {"Val('1,5')", "1"},
        {"Str(12.5)", "\"        13\""}, {"Str(3.14159, 8, 2)", "\"    3.14\""}, {"Str(123456, 3)", "\"***\""},
        {"Str(5,,2)", "\"      5.00\""}, {"Str(-0.5, 4, 0)", "\"  -1\""}, {"Str(1, 3, 5)", "\"***\""},
        {"Transform(1234.5, '999999999999.99')", "\"        1234.50\""},
        {"Transform(-7, '@E 9999')", "\"  -7\""}, {"Transform(123, '99')", "\"**\""},
        {"Round(2.675, 2)", "2.68"}, {"Round(1.005, 2)", "1.01"}, {"Round(-2.5, 0)", "-3"}, {"Round(1250, -2)", "1300"},
        // names of built-ins in any case
        {"space(2)", "\"  \""}, {"ALLTRIM(' x ')", "\"x\""}, {"cTod('01/01/2020')", "01/01/2020"},
    }, eval);
    // clang-format on
}

// The further dBASE functions of the layouts brought from the original platform, with results
// worked out by hand.
TEST_F(Expr, FurtherDBaseFunctions) {
    // clang-format off
    expectAll({
        // number pictures: grouping, functions, literals
        {"Transform(1190, '999,999.99')", "\"  1,190.00\""}, {"Transform(1190, '@E 999,999.99')", "\"  1.190,00\""},
        {"Transform(190, '999,999.99')", "\"    190.00\""}, {"Transform(0.5, '999,999.99')", "\"      0.50\""},
        {"Transform(1234567.891, '999,999,999.99')", "\"  1,234,567.89\""},
        {"Transform(-1190, '999,999.99')", "\" -1,190.00\""}, {"Transform(-123, '999,999')", "\"   -123\""},
        {"Transform(-1190.5, '@E 999,999.99')", "\" -1.190,50\""},
        {"Transform(1234567, '999,999.99')", "\"***,***.**\""}, {"Transform(1234567, '@E 999,999.99')", "\"***.***,**\""},
        {"Transform(1234.5, '###,###.##')", "\"  1,234.50\""},
        {"Transform(0, '@Z 999.99')", "\"      \""}, {"Transform(0.001, '@Z 999.99')", "\"      \""},
        {"Transform(5, '@Z 999.99')", "\"  5.00\""},
        {"Transform(1190, '@B 999,999.99')", "\"1,190.00  \""}, {"Transform(-7, '@B 9999')", "\"-7  \""},
        {"Transform(-1190, '@( 999,999.99')", "\"( 1,190.00)\""}, {"Transform(1190, '@( 999,999.99')", "\"  1,190.00\""},
        {"Transform(-123456, '@( 999,999')", "\"***,***\""}, {"Transform(-5, '@(Z 999')", "\"( 5)\""},
        {"Transform(5551234, '@R 999-9999')", "\"555-1234\""}, {"Transform(1, '@R 999 kg')", "\"  1 kg\""},
        {"Transform(1234, '@e 9999')", "\"1234\""},
        // text pictures
        {"Transform('abc', '@!')", "\"ABC\""}, {"Transform('ñandú', '@!')", "\"ÑANDÚ\""}, {"Transform('abc', '@R')", "\"abc\""},
        {"Transform('9001234567', '@R 999.999.999-9')", "\"900.123.456-7\""},
        {"Transform('abcdef', 'XX-XX')", "\"ab-de\""}, {"Transform('abcd', '!XXX')", "\"Abcd\""},
        {"Transform('ab', '@R XX-XX')", "\"ab-  \""}, {"Transform('abc', '@!R XX-X')", "\"AB-C\""},
        {"Transform('abc', '9')", "\"a\""},
        // pads, cuts, repeats
        {"PadL('ab', 5)", "\"   ab\""}, {"PadL('abcdef', 3)", "\"abc\""}, {"PadL('7', 3, '0')", "\"007\""},
        {"PadL('ab', -1)", "\"\""}, {"PadC('ab', 5)", "\" ab  \""}, {"PadC('ab', 6, '*')", "\"**ab**\""},
        {"PadC('abcdef', 2)", "\"ab\""}, {"PadR('ab', 4, '.')", "\"ab..\""}, {"PadR('ab', 4, '')", "\"ab  \""},
        {"Left('abcdef', 2)", "\"ab\""}, {"Left('ab', 5)", "\"ab\""}, {"Left('ab', -1)", "\"\""},
        {"Right('abcdef', 2)", "\"ef\""}, {"Right('ab', 5)", "\"ab\""}, {"Right('ab', 0)", "\"\""},
        {"Replicate('ab', 3)", "\"ababab\""}, {"Replicate('-', 0)", "\"\""}, {"Replicate('x', -2)", "\"\""},
        {"Len(Replicate('', 1000000000000000))", "0"},
        {"LTrim('  a  ')", "\"a  \""}, {"RTrim('  a  ')", "\"  a\""},
        // numbers
        {"StrZero(5, 4)", "\"0005\""}, {"StrZero(-5, 4)", "\"-005\""}, {"StrZero(12.345, 8, 2)", "\"00012.35\""},
        {"StrZero(12345, 3)", "\"***\""}, {"StrZero(7)", "\"0000000007\""}, {"strzero(1, 2)", "\"01\""},
        {"Int(7.9)", "7"}, {"Int(-7.9)", "-7"}, {"Int(1190.999)", "1190"}, {"Abs(-3.5)", "3.5"}, {"Abs(2)", "2"},
        {"Max(3, 7)", "7"}, {"Min(3, 7)", "3"}, {"Max(-1, -2)", "-1"},
        {"Max(CToD('01/02/2026'), CToD('05/03/2026'))", "05/03/2026"},
        {"Min(CToD('01/02/2026'), CToD('05/03/2026'))", "01/02/2026"},
        {"Mod(7, 3)", "1"}, {"Mod(-1, 3)", "2"}, {"Mod(1, -3)", "-2"}, {"Mod(-7, -3)", "-1"}, {"Mod(5.5, 2)", "1.5"},
        {"Mod(6, 3)", "0"},
        // characters
        {"Chr(65)", "\"A\""}, {"Chr(241)", "\"ñ\""}, {"Chr(321)", "\"A\""}, {"Asc('A')", "65"}, {"Asc('ñandú')", "241"},
        {"Asc('')", "0"}, {"Len(Chr(0))", "1"},
        // dates, in Spanish
        {"DToS(CToD('05/03/2026'))", "\"20260305\""}, {"DToS(CToD(''))", "\"        \""},
        {"SToD('20260305')", "05/03/2026"}, {"SToD('2026-03-05')", "  /  /    "}, {"SToD('20260230')", "  /  /    "},
        {"CMonth(CToD('05/03/2026'))", "\"Marzo\""}, {"CMonth(CToD('01/09/2026'))", "\"Septiembre\""},
        {"CMonth(CToD(''))", "\"\""},
        {"CDoW(CToD('05/03/2026'))", "\"Jueves\""}, {"CDoW(CToD('04/03/2026'))", "\"Miércoles\""},
        {"CDoW(CToD('07/03/2026'))", "\"Sábado\""}, {"CDoW(CToD('08/03/2026'))", "\"Domingo\""}, {"CDoW(CToD(''))", "\"\""},
        {"DoW(CToD('08/03/2026'))", "1"}, {"DoW(CToD('05/03/2026'))", "5"}, {"DoW(CToD('07/03/2026'))", "7"},
        {"DoW(CToD(''))", "0"},
        // kinds
        {"ValType('a')", "\"C\""}, {"ValType(1)", "\"N\""}, {"ValType(Date())", "\"D\""}, {"ValType(.T.)", "\"L\""},
        {"ValType({})", "\"A\""}, {"ValType(NIL)", "\"U\""},
        // what they refuse
        {"Transform(1, '999 kg')", "error: unsupported picture: 999 kg"}, {"Transform(1, '@E')", "error: unsupported picture: @E"},
        {"Transform(1, '@X 999')", "error: unsupported picture: @X 999"},
        {"Transform('a', '@Z X')", "error: unsupported picture: @Z X"},
        {"Transform(.T., 'X')", "error: expected number or text, got logical"},
        {"Replicate('ab', 99999999)", "error: text too long"}, {"PadL('a', 99999999)", "error: text too long"},
        {"StrZero(1, 99999999)", "error: text too long"}, {"PadC('a', 3, 1)", "error: expected text, got number"},
        {"Mod(1, 0)", "error: division by zero"}, {"Max(1, 'a')", "error: expected number, got text"},
        {"Min('a', 'b')", "error: expected number or date, got text"}, {"Left('a')", "error: wrong number of arguments: LEFT"},
        {"CMonth('05/03/2026')", "error: expected date, got text"}, {"Descend(1)", "error: unknown function: DESCEND"},
    }, eval);
    // clang-format on
}

// Evaluates default-value expressions of the kind documents use, in their own mixed case and
// spacing, with the variables they name declared first.
TEST_F(Expr, DocumentVariableDefaults) {
    // "3.Or." has to be read as the number 3 followed by the operator .Or., although a number may
    // also end in a point. Taking the point into the number would leave "Or." behind and break the
    // expression.
    const char* obsVen = "If(cTipFaVe=3.Or.cTipFaVe=4.Or.cTipFaVe=13,zObsVen,'')+Space(2500)";
    vars().declare("ZOBSVEN", Value::text("Gracias por su compra"));
    for (int type : {3, 4, 13, 1, 5, 10}) {
        // The expression text stays the same while this variable changes, so a result kept with
        // the cached tree would show up as a wrong value in the second round or later.
        vars().declare("CTIPFAVE", Value(type));
        bool remark = type == 3 || type == 4 || type == 13;
        // With the remark the result has 21 + 2500 = 2521 characters, without it 2500. The long
        // run of trailing blanks belongs to the value and must not be trimmed.
        std::string expected = (remark ? std::string("Gracias por su compra") : std::string()) + std::string(2500, ' ');
        EXPECT_EQ(evaluate(obsVen), Value(expected)) << type;
    }
    vars().declare("ZNPAIS", Value::text("Colombia"));
    vars().declare("CXTIPPRECIO", Value(1));
    EXPECT_EQ(evaluate("zNPais"), Value::text("Colombia"));
    EXPECT_EQ(evaluate("cxTipPrecio"), Value(1));
    EXPECT_EQ(evaluate("Space( 15 )"), Value(std::string(15, ' ')));
    // A leading zero doesn't mean octal here: 08 is the decimal number 8.
    EXPECT_EQ(evaluate("Space(08)"), Value(std::string(8, ' ')));
    // CToD accepts dashes as well as slashes between day, month and year.
    EXPECT_EQ(evaluate("Ctod('01-01-2008')"), Value(Date::fromYmd(2008, 1, 1)));
    EXPECT_EQ(evaluate(".f."), Value(false));
    // A colon outside quotes is an unexpected character; inside them it is ordinary text.
    EXPECT_EQ(evaluate("'  :  :am'"), Value::text("  :  :am"));
}

// A name is looked up again on each evaluation: in the field source if there is one, then among
// the variables, and failing both it is an error. Parsed trees are cached by text, so they must
// not remember where a name was found.
TEST_F(Expr, NamesReadFieldsBeforeVariables) {
    vars().declare("ZCODEMP", Value::text("empresa01"));
    vars().declare("FCODART", Value::text("variable"));
    EXPECT_EQ(evaluate("zcodemp"), Value::text("empresa01"));
    EXPECT_EQ(evaluate("ZCodEmp"), Value::text("empresa01"));
    Record record;
    record.fields["FCODART"] = Value::text("A-100");
    // vars() receives the address of a local, so the source is detached again below, while the
    // record still exists.
    vars().setFieldSource(&record);
    EXPECT_EQ(evaluate("fCodArt"), Value::text("A-100"));      // the field hides the variable
    EXPECT_EQ(evaluate("ZCODEMP"), Value::text("empresa01"));  // no such field: the variable
    // The message gives the name in upper case, the form used for lookup, whatever case the
    // expression had.
    EXPECT_EQ(eval("cNomCli"), "error: variable does not exist: CNOMCLI");
    vars().setFieldSource(nullptr);
    EXPECT_EQ(evaluate("fCodArt"), Value::text("variable"));
    {
        // assign() creates CNOMCLI here because no variable of that name exists yet. It belongs to
        // this inner scope and ends with the block, which is why the same expression fails again
        // afterwards.
        VarScope cycle;
        vars().assign("CNOMCLI", Value::text("cliente"));
        EXPECT_EQ(evaluate("cNomCli"), Value::text("cliente"));
    }
    EXPECT_EQ(eval("cNomCli"), "error: variable does not exist: CNOMCLI");
}

// Arguments reach a routine by position, with omitted ones as NIL. Values set through setOut go
// back to the caller's variable only where the argument was a bare variable name.
TEST_F(Expr, RoutineCallsArgumentsAndWriteBack) {
    // Returns its arguments as a list, so a row shows both how many arrived and what they were.
    // TEST_ARGS() passes none, while TEST_ARGS(1,) passes two, the second NIL.
    registry().add("TEST_ARGS", [](Args& a) {
        List items;
        for (std::size_t i = 0; i < a.size(); ++i) items.push_back(a[i]);
        return Value::list(std::move(items));
    });
    registry().add("TEST_NOTHING", [](Args&) { return Value(); });
    // Writes its first two arguments back: the first plus one, the second as "out".
    registry().add("TEST_BUMP", [](Args& a) {
        // The -1 covers calls whose first argument isn't a number, such as TEST_BUMP(, ), where it
        // is NIL.
        a.setOut(0, Value(a[0].isNumber() ? a[0].asNumber() + 1 : -1));
        a.setOut(1, Value::text("out"));
        // No call here has eight arguments, so this write has no target. It must be ignored
        // without an error and without disturbing the two writes before it.
        a.setOut(7, Value::text("past the arguments"));
        return Value(true);
    });
    // clang-format off
    expectAll({
        {"TEST_ARGS(1,,3)", "{1, NIL, 3}"}, {"TEST_ARGS()", "{}"}, {"TEST_ARGS(1,)", "{1, NIL}"},
        {"TEST_ARGS(,)", "{NIL, NIL}"}, {"test_args('a', {1}, 2*3)", "{\"a\", {1}, 6}"},
        {"TEST_NOTHING()", "NIL"}, {"TEST_ARGS(1)[1]+1", "2"},
    }, eval);
    // clang-format on

    vars().declare("NX", Value(5));
    vars().declare("CY", Value::text("in"));
    // Shares its name with the field set further down. Its value of 10 has to survive a call in
    // which that field hides it.
    vars().declare("FCODART", Value(10));
    EXPECT_EQ(evaluate("TEST_BUMP(nX, cY)"), Value(true));
    EXPECT_EQ(*vars().find("NX"), Value(6));
    EXPECT_EQ(*vars().find("CY"), Value::text("out"));
    // In these calls the first argument is a computed value, a name in parentheses, a literal or
    // nothing at all. None of them is a bare variable, so NX keeps the 6 from the call above
    // instead of becoming 7.
    for (const char* notBare : {"TEST_BUMP(nX+0)", "TEST_BUMP((nX))", "TEST_BUMP(5, 'x')", "TEST_BUMP(, )"}) {
        evaluate(notBare);
        EXPECT_EQ(*vars().find("NX"), Value(6)) << notBare;
    }
    // A name that reads a work-table field is not a variable: nothing is written back.
    Record record;
    record.fields["FCODART"] = Value(99);
    vars().setFieldSource(&record);
    // FCODART passes the field's 99, and the 100 written back is dropped. nX is still a plain
    // variable and receives "out", so the arguments are judged one by one and not as a whole call.
    evaluate("TEST_BUMP(FCODART, nX)");
    EXPECT_EQ(*vars().find("FCODART"), Value(10));
    EXPECT_EQ(*vars().find("NX"), Value::text("out"));
}

// Built-ins are tried first, so registering a routine as SPACE can't change what other expressions
// get from Space().
TEST_F(Expr, BuiltinsTakePrecedenceOverRoutinesOfTheSameName) {
    registry().add("SPACE", [](Args&) { return Value::text("routine"); });
    EXPECT_EQ(evaluate("Space(2)"), Value::text("  "));
}

// Restriction belongs to the evaluation and not to the parsed tree. The same text is refused in
// restricted mode and then runs normally, even if its tree comes from the cache.
TEST_F(Expr, RestrictedEvaluationCallsNoRoutine) {
    // Shared with the lambda because the registry may keep the routine after this test body has
    // ended; a reference to a local would dangle.
    auto calls = std::make_shared<int>(0);
    registry().add("TEST_COUNT", [calls](Args&) { return Value(++*calls); });
    vars().declare("FNOMCLI", Value::text("Cliente"));
    EXPECT_EQ(evaluateRestricted("'Factura de '+AllTrim(FNOMCLI)"), Value::text("Factura de Cliente"));
    // eval() covers unrestricted evaluation alone, so the message is checked by hand here.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        evaluateRestricted("'x'+Str(TEST_COUNT())");
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "routine not allowed: TEST_COUNT");
    }
    // Proves that the refusal comes before the call and not after the routine has already had its
    // effect.
    EXPECT_EQ(*calls, 0);
    // The counter goes from 0 to 1, and Str pads it to ten characters: nine blanks and the digit.
    EXPECT_EQ(evaluate("'x'+Str(TEST_COUNT())"), Value::text("x         1"));  // the cached text, unrestricted
    // The refusal happens when a call is reached, so a routine in the branch If doesn't take
    // causes no error.
    EXPECT_EQ(evaluateRestricted("If(.F., TEST_COUNT(), 2)"), Value(2));
}

// A restricted text cannot read a variable that holds a secret: the name is unknown to it.
// Log texts lose the values of those variables and of any further secret.
TEST_F(Expr, RestrictedEvaluationReadsNoSecret) {
    VarScope secretsScope;
    // Each name listed here goes through both checks: refused in a restricted text, and masked in
    // the log text built from the collected values.
    const char* secrets[] = {"CPASS",  "FPASS", "IPTXT",         "ZCLAVEIP",  "ZPMEFE",
                             "FPMEFE", "FPIN",  "FCLAVETECNICA", "FCLAVECERT"};
    std::string all;
    for (const char* name : secrets) {
        const std::string value = std::string("valor-de-") + name;
        vars().declare(name, Value(value));
        all += value + " ";
        EXPECT_EQ(evaluate(name), Value(value));
        // Tries the name as declared, in lower case and inside a larger expression, so neither
        // another spelling nor the surrounding text gets around the refusal.
        for (const std::string& text : {std::string(name), lower(name), "'x' + " + std::string(name)}) {
            try {
                evaluateRestricted(text);
                ADD_FAILURE() << text << ": no error";
            } catch (const RuntimeError& e) {
                // The message is the one for a variable that was never declared, so a restricted
                // text can't learn from it that the secret exists.
                EXPECT_EQ(std::string(e.what()), std::string("variable does not exist: ") + name);
            }
        }
    }
    vars().declare("ORCSCFE", Value::text("x"));
    EXPECT_THROW(evaluateRestricted("ORCSCFE"), RuntimeError);
    vars().declare("FNOMCLI", Value::text("Cliente"));
    EXPECT_EQ(evaluateRestricted("FNOMCLI + ' ' + Upper(FNOMCLI)"), Value::text("Cliente CLIENTE"));

    // The two variable values are masked without being passed in, as withoutSecrets takes them
    // from the declared variables. "clave" is masked because the caller supplies it.
    EXPECT_EQ(withoutSecrets("a valor-de-FPIN b valor-de-CPASS c clave", {"clave", ""}), "a *** b *** c ***");
    // Looks for any character other than an asterisk or a blank, so even a fragment of one value
    // left over would fail.
    EXPECT_EQ(withoutSecrets(all).find_first_not_of("* "), std::string::npos);
}

// A routine that holds RunningRoutine cannot be called from an expression while it runs (a layout
// it draws calling it again): its own call fails, the program's call by name does not.
TEST_F(Expr, ARunningRoutineRefusesExpressionCallsOfItself) {
    auto runs = std::make_shared<int>(0);
    // Has three paths: a text argument is evaluated while the routine is marked as running, .T.
    // makes it call itself through the registry, and anything else returns the number of runs. The
    // inner call passes no arguments, so a[0] must be readable on an empty Args and be neither
    // text nor true.
    registry().add("TEST_DRAW", [runs](Args& a) {
        // Marks the routine as running until this object is destroyed, including when evaluate()
        // below throws. Constructing a second one for the same name is allowed; the refusal comes
        // from the expression's call.
        RunningRoutine running("TEST_DRAW");
        ++*runs;
        if (a[0].isText()) return evaluate(a[0].asText());
        if (a[0].isLogical() && a[0].asLogical()) {
            Args none;
            registry().call("test_draw", none);  // the program's own call
        }
        return Value(*runs);
    });
    try {
        // The outer call evaluates its argument, and that text calls the routine again in another
        // case. The inner call is refused before its body runs, so the counter stays at 1.
        evaluate("TEST_DRAW('1 + Test_Draw()')");
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "TEST_DRAW is already running");
    }
    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(RunningRoutine::running("TEST_DRAW"));  // released by the error too
    // The counter stood at 1; the outer run makes it 2 and the inner one 3 before the outer
    // returns it.
    EXPECT_EQ(evaluate("TEST_DRAW(.T.)"), Value(3));
    EXPECT_EQ(evaluate("TEST_DRAW('7')"), Value(7));
}

// In an expression = compares, so nX = 5 asks whether 1 equals 5. There is no assignment operator,
// and := fails at the colon.
TEST_F(Expr, EvaluationChangesNoVariable) {
    vars().declare("NX", Value(1));
    EXPECT_EQ(evaluate("nX = 5"), Value(false));
    EXPECT_EQ(eval("nX := 5"), "error: unexpected character: :");
    EXPECT_EQ(*vars().find("NX"), Value(1));
}

// Pairs faulty inputs with the message each must give. The limits on nesting, length and size
// matter as much as the syntax errors, since they turn runaway input into an ordinary
// RuntimeError.
TEST_F(Expr, EveryFaultIsAnErrorNamingIt) {
    // Throws something other than RuntimeError, which the evaluator has to wrap together with the
    // routine's name. The return type is written out because the body has no return to deduce it
    // from.
    registry().add("TEST_THROWS", [](Args&) -> Value { throw std::logic_error("boom"); });
    registry().add("TEST_EVAL", [](Args& a) { return evaluate(a[0].asText()); });
    // Evaluating this text makes TEST_EVAL evaluate it again, without end. The depth therefore has
    // to be counted across nested evaluate() calls; a count starting afresh in each would never
    // reach its limit.
    vars().declare("CSELF", Value::text("TEST_EVAL(CSELF)"));
    // Nine million characters are accepted in one text, but doubling them with CBIG+CBIG or
    // StrTran is too much.
    vars().declare("CBIG", Value(std::string(9'000'000, 'x')));
    std::string deepParens = std::string(500, '(') + "1" + std::string(500, ')');
    std::string deepLists = std::string(500, '{') + std::string(500, '}');
    std::string manyBig = "{";
    // No single item exceeds the limit for one text, but together they come to 72 million
    // characters, which tests the separate limit on the whole expression. The last comma adds a
    // NIL item without any text.
    for (int i = 0; i < 8; ++i) manyBig += "CBIG,";
    manyBig += "}";
    std::string longName(65, 'a');
    // Uses std::string because some inputs are built here and one is a single zero byte, which a C
    // string would lose. The number row is a 1 followed by 400 zeros, beyond the largest double of
    // about 1.8e308. Long names and numbers are cut to 20 characters and three dots in the
    // message.
    std::vector<std::pair<std::string, std::string>> cases = {
        // clang-format off
        {"(1+2", "unbalanced parenthesis"}, {"1+2)", "unbalanced parenthesis"}, {"Space(1", "unbalanced parenthesis"},
        {"{1,2", "unbalanced brace"}, {"{1,2}}", "unbalanced brace"}, {"{1}[1", "unbalanced bracket"},
        {"{1}]", "unbalanced bracket"}, {"(1]", "unbalanced bracket"},
        {"'abc", "unterminated text"}, {"\"abc'", "unterminated text"},
        {"FOO(1)", "unknown function: FOO"}, {"nope", "variable does not exist: NOPE"},
        {"1/0", "division by zero"}, {"5%0", "division by zero"},
        {"1+'a'", "expected number, got text"}, {"'a'+1", "expected text, got number"}, {"'a'-'b'", "expected number, got text"},
        {"-'a'", "expected number, got text"}, {"Upper(1)", "expected text, got number"},
        {"If(1,2,3)", "expected logical, got number"}, {"1 .AND. .T.", "expected logical, got number"},
        {".T. .AND. 1", "expected logical, got number"}, {"!'a'", "expected logical, got text"},
        {"1 = 'a'", "expected number, got text"}, {"{1} = {1}", "cannot compare list"}, {"NIL < 1", "cannot order the empty value"},
        {"1 $ 'a'", "expected text, got number"}, {"Len(1)", "expected text or list, got number"},
        {"Space(NIL)", "expected number, got empty value"},
        {"{1,2}[3]", "index out of range"}, {"{1}[0]", "index out of range"}, {"'a'[1]", "expected list, got text"},
        {"CToD('x')+1", "arithmetic on the empty date"}, {"CToD('31/12/9999')+1", "date out of range"},
        {"", "empty expression"}, {"   ", "empty expression"}, {"1 2", "unexpected 2"}, {"1 +", "unexpected end of expression"},
        {"()", "unexpected )"}, {"1 'a'", "unexpected text: \"a\""},
        {".XOR.", "unknown operator: .XOR."}, {".T", "unknown operator: .T"}, {"@", "unexpected character: @"},
        {std::string("1+\x01", 3), "unexpected character: 0x01"}, {std::string("\0", 1), "unexpected character: 0x00"},
        {"Space(1,2)", "wrong number of arguments: SPACE"}, {"SubStr('a')", "wrong number of arguments: SUBSTR"},
        {"Date(1)", "wrong number of arguments: DATE"}, {"If(.T.,1)", "wrong number of arguments: IF"},
        {"Transform(1, 'XX')", "unsupported picture: XX"},
        {"TEST_THROWS()", "routine TEST_THROWS failed: boom"},
        {std::string(1, '1').append(400, '0'), "number out of range: 10000000000000000000..."},
        {longName, "name too long: aaaaaaaaaaaaaaaaaaaa..."},
        {"Space(99999999)", "text too long"}, {"Space(1e)", "unexpected e"},
        {"PadR('a', 99999999)", "text too long"}, {"Str(1, 99999999)", "text too long"},
        {"CBIG+CBIG", "text too long"}, {"StrTran(CBIG, 'x', 'xx')", "text too long"},
        {manyBig, "expression produces too much text"},
        {deepParens, "expression too deeply nested"},
        {std::string(1000, '-') + "1", "expression too deeply nested"}, {std::string(1000, '!') + ".T.", "expression too deeply nested"},
        {deepLists, "expression too deeply nested"}, {"TEST_EVAL(CSELF)", "expression too deeply nested"},
        {std::string(70000, ' ') + "1", "expression too long"},
    };
    // clang-format on
    for (const auto& [text, message] : cases) EXPECT_EQ(eval(text), "error: " + message) << text.substr(0, 40);
    // A message that would repeat a long input is cut.
    std::string picture = eval("Transform(1, Space(5000))");
    // The picture has 5000 blanks, but the message after the prefix is 203 characters long.
    EXPECT_EQ(picture.size(), std::string("error: ").size() + 203) << picture.substr(0, 60);
    // The 29 characters are the 7 of the prefix, the 20 of "unsupported picture:", the separating
    // blank and the first blank of the picture itself.
    EXPECT_EQ(picture.substr(0, 29), "error: unsupported picture:  ");
}

// Long runs of one letter make many near matches, the worst case for plain comparison. The
// positions below check that the faster method still finds the first match at or after the start.
TEST(TextSearch, LongSearchTextsAreFoundInLinearTime) {
    std::string period = std::string(40, 'a') + "b";  // longer than the plain search's limit
    // The x is at 0, the two 41-character periods start at 1 and 42, and the tail of 40 a's and a
    // c starts at 83.
    std::string text = "x" + period + period + std::string(40, 'a') + "c";
    EXPECT_EQ(findText(text, period), 1u);
    // Starting at 2 skips the match at 1 and finds the next at 1 + 41 = 42.
    EXPECT_EQ(findText(text, period, 2), 1u + period.size());
    // Starts at 44, just inside the second period. What remains holds no complete one.
    EXPECT_EQ(findText(text, period, 3 + period.size()), std::string::npos);
    EXPECT_EQ(findText(text, std::string(40, 'a') + "c"), 1u + 2 * period.size());
    // At position 1 this matches 122 characters and fails on the last, where the text has c
    // instead of b.
    EXPECT_EQ(findText(text, period + period + period), std::string::npos);
    // A start beyond the end of the text means not found, not an error.
    EXPECT_EQ(findText("abc", "b", 5), std::string::npos);
    // Adjacent matches are both replaced: after one replacement the search goes on right behind
    // the matched text.
    EXPECT_EQ(replaceAll("a" + period + period + "z", period, "-"), "a--z");
}

// The long texts are built by StrTran at run time, which keeps the expressions themselves short
// and within the length limit.
TEST_F(Expr, SearchesOfHugeTextsFinish) {
    // Naive searching would compare millions of characters at each of millions of places.
    const char* many = "StrTran(Space(200000),' ','a')";
    const char* more = "StrTran(Space(400000),' ','a')";
    // The + binds tighter than $, so the b is joined on before the search. With 200,000 possible
    // places and 200,000 matching letters at each, plain searching would need about 4e10
    // comparisons.
    EXPECT_EQ(eval(std::string(many) + "+'b' $ " + more), ".F.");
    EXPECT_EQ(eval(std::string("At(") + many + "+'b', " + more + ")"), "0");
    // Nothing is found to replace, so the text must come back at its full length.
    EXPECT_EQ(eval(std::string("Len(StrTran(") + more + ", " + many + "+'b', ''))"), "400000");
}

// Faults a review found: a chain of operators is not nesting, "1." is a number, a rounding to
// far too few decimals gives 0, and no built-in builds a text beyond the limit.
TEST_F(Expr, ChainsNumbersAndRoundingAtTheEdges) {
    vars().declare("LT", Value(true));
    // Joins the given number of copies of first with op between them: chain("1", "+", 3) is
    // "1+1+1".
    auto chain = [](const char* first, const char* op, int operands) {
        std::string text = first;
        for (int i = 1; i < operands; ++i) text += std::string(op) + first;
        return text;
    };
    // A point after digits belongs to the number unless it opens a dotted operator: 1.+2 is 3,
    // while 3.Or..T. is 3 .Or. .T. and fails on the kind of its operand. Rounding to 1000 or -1000
    // places must not go through a power of ten that a double can't hold. The Str row ends in .00
    // because .00499 is below half of 0.01, so a correction that makes 2.675 round up must not
    // lift this one.
    const std::vector<Case> cases = {
        {"1.", "1"},
        {"1.+2", "3"},
        {"-1. * 2.", "-2"},
        {".5 + 1.", "1.5"},
        {"3.Or..T.", "error: expected logical, got number"},
        {"Round(1.5, -1000)", "0"},
        {"Round(1.5, 1000)", "1.5"},
        {"Round(1250, -2)", "1300"},
        {"Str(-76081286139.00499, 20, 2)", "\"     -76081286139.00\""},
        {"Str(1, 2147483647)", "error: text too long"},
    };
    expectAll(cases, eval);
    // As many operands as there are parentheses in the failing case further down. A chain must be
    // handled without adding a level for each operator.
    EXPECT_EQ(eval(chain("1", "+", 129)), "129");
    // One minus 19,999 ones is -19998; grouping from the right would give 0.
    EXPECT_EQ(eval(chain("1", "-", 20000)), "-19998");
    // LT is true, so .AND. can't stop early and all 500 operands are evaluated. The .OR. chain of
    // .F. does the same for the other operator.
    EXPECT_EQ(eval(chain("LT", " .AND. ", 500)), ".T.");
    EXPECT_EQ(eval(chain(".F.", " .OR. ", 500)), ".F.");
    EXPECT_EQ(eval(chain("2", "*", 10) + " = 1024"), ".T.");
    // The joined text starts with "ab", and = asks no more than that.
    EXPECT_EQ(eval("'a'+" + chain("'b'", "+", 300) + "='ab'"), ".T.");
    // Real nesting keeps its limit.
    EXPECT_EQ(eval(std::string(129, '(') + "1" + std::string(129, ')')), "error: expression too deeply nested");
    // Each sign applies to the one after it, so a row of signs is real nesting, unlike a chain of
    // subtractions.
    EXPECT_EQ(eval(std::string(128, '-') + "1"), "error: expression too deeply nested");
}

// A routine may call evaluate() while an outer evaluation is still under way, so the inner one
// must leave the outer one's state intact.
TEST_F(Expr, NestedEvaluationThroughRoutines) {
    registry().add("TEST_EVAL", [](Args& a) { return evaluate(a[0].asText()); });
    // Three evaluations run inside one another. The alternating quotes let the innermost text pass
    // through both outer levels.
    EXPECT_EQ(evaluate("TEST_EVAL('TEST_EVAL(\"1+1\")')"), Value(2));
    std::string chain = "1";
    for (int i = 0; i < 100; ++i) chain += "+1";  // long concatenations of a template stay valid
    EXPECT_EQ(evaluate(chain), Value(101));
}

// The texts are distinct, so without eviction the cache would hold at least 6000 trees by the end
// of the loop.
TEST_F(Expr, CacheStaysBoundedForDistinctTexts) {
    // ASSERT stops at the first mismatch, which avoids thousands of repeated failures.
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(evaluate(std::to_string(i) + "+1"), Value(i + 1));
    EXPECT_LE(expr::cachedTrees(), 4096u);
    // Rules out meeting the bound by caching nothing at all.
    EXPECT_GT(expr::cachedTrees(), 0u);
    EXPECT_EQ(evaluate("0+1"), Value(1));  // evicted long ago: parsed again
}

}  // namespace
