// The one-column lookups against a company database of their own.

#include "documents/lookups.h"
#include "frame/database.h"
#include "platform/ado/ado.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/company_session.h"
#include "support/dbserver.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using documents::COLTYPE;
using rt::Value;

Value text(const std::string& s) { return Value::text(s); }
Value list(rt::List items) { return Value::list(std::move(items)); }

// Each test gets its own company database, connection and variable scope. The lookups take no
// connection argument: they depend on the recordset held in the variable ORCS, so a test can break
// them by changing that variable or by closing conn. Some tests alter rows and tables freely and
// do not undo it, because db belongs to the one test.
class LookupTest : public ::testing::Test {
protected:
    // The scope is opened before connecting. The other way round, the new scope would be laid over
    // whatever connecting had already set up.
    void SetUp() override {
        scope = std::make_unique<rt::VarScope>();
        conn = testsupport::connectCompany(db);
    }
    void TearDown() override { scope.reset(); }

    // A fresh connection and template, after a test broke them.
    void reconnect() {
        // The old scope has to go first. SetUp assigns a new VarScope to the pointer, and
        // make_unique would build it while the old one was still alive, so the two would overlap.
        // db is left alone, so rows changed by the test survive a reconnect.
        TearDown();
        SetUp();
    }

    // Goes through db and not through conn, so test data can be changed whatever state the
    // lookups' own connection is in.
    void exec(const std::string& sql) const { db.exec(sql); }

    // Members are destroyed in reverse order of declaration, so db outlives both the connection
    // and the scope. Keep it first.
    testsupport::CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
    std::unique_ptr<rt::VarScope> scope;
};

TEST(ColType, KindLetterOfEachAdoCode) {
    // The split is not the obvious one: 7 and 133 give D, but 134 and 135 give N. That fits the
    // next test, where an empty key gives a date column \"\" but a datetime or timestamp column 0.
    // Code 0 gives U, the same as 72 or 12.
    const std::vector<std::pair<int, const char*>> cases = {
        {3, "N"},   {131, "N"}, {134, "N"}, {135, "N"}, {5, "N"},   {20, "N"},  {7, "D"},   {133, "D"},
        {202, "C"}, {200, "C"}, {129, "C"}, {130, "C"}, {201, "C"}, {203, "C"}, {8, "C"},   {11, "L"},
        {205, "U"}, {204, "U"}, {128, "U"}, {0, "U"},   {72, "U"},  {12, "U"},  {8192, "A"}};
    for (const auto& [code, letter] : cases) EXPECT_EQ(COLTYPE(code), letter) << code;

    // By name, a number no type code can be is of no known kind.
    documents::registerLookupRoutines();
    // Converting a double that does not fit into an int is undefined in C++, so the registered
    // routine has to catch these before it converts. 2147483648 is one above the largest 32-bit
    // int, and a NaN fails any ordinary range comparison. The result is N, not the U that an
    // unlisted code such as 0 gets.
    for (double code : {1e20, -1e20, 2147483648.0, std::nan("")}) {
        rt::Args a({Value(code)});
        EXPECT_EQ(rt::registry().call("COLTYPE", a), Value::text("N")) << code;
    }
    // A fraction is accepted. 202.7 gives C whether it is cut to 202 or rounded to 203, since both
    // codes are of kind C, so this does not pin down which of the two happens.
    rt::Args a({Value(202.7)});
    EXPECT_EQ(rt::registry().call("COLTYPE", a), Value::text("C"));
}

// A key counts as empty when it is no value, the number 0, blanks or an empty text. The result
// then depends on the column alone: 0 for numeric kinds, an empty text for text, date and logical
// ones.
TEST_F(LookupTest, EmptyKeysGiveTheEmptyValueOfTheColumnsKind) {
    exec("DELETE FROM TipEntFE");  // the kind comes from the column description, not from a row
    // Adds a BIT column to look up. Its empty value turns out to be an empty text, not false.
    exec("ALTER TABLE Grupos ADD COLUMN Activo BIT(1) DEFAULT b'1'");
    // The lookup is stored as a callable so that it runs inside the loop, under the case's own
    // message, and not while the table is being built.
    struct Case {
        const char* what;
        std::function<Value()> call;
        Value expected;
    };
    // Where a lookup takes two keys, one empty key is enough: FUNSELUND gives the empty value for
    // a missing unit name as well as for a missing article, and FUNSELNTO for a blank code as well
    // as for ticket number 0.
    const std::vector<Case> cases = {
        {"no value, numeric", [] { return documents::FUNSELCLI(Value(), "LimCre"); }, Value(0)},
        // MySQL would match 'C1' = 0: the number 0 must not reach a query
        {"number 0, numeric", [] { return documents::FUNSELCLI(Value(0), "TDCli"); }, Value(0)},
        {"number 0, text", [] { return documents::FUNSELCLI(Value(0), "NomCli"); }, text("")},
        {"blanks, text", [] { return documents::FUNSELCLI(text("   "), "NomCli"); }, text("")},
        {"empty text, text", [] { return documents::FUNSELPRO(text(""), "NomPro"); }, text("")},
        {"date column", [] { return documents::FUNSELFAVE(text(""), "FecFaVe"); }, text("")},
        {"datetime column", [] { return documents::FUNSELFAVE(text(""), "Fecha"); }, Value(0)},
        {"timestamp column", [] { return documents::FUNSELFAVE(text(""), "FecModif"); }, Value(0)},
        {"logical column", [] { return documents::FUNSELGRU(text(""), "Activo"); }, text("")},
        {"empty table", [] { return documents::FUNSELTEFE(text(" "), "DesTEFE"); }, text("")},
        {"article, numeric", [] { return documents::FUNSELART(text(" "), "PreArt1"); }, Value(0)},
        {"unit name empty", [] { return documents::FUNSELUND(text("A1"), text(""), "CanUndA"); }, Value(0)},
        {"article empty", [] { return documents::FUNSELUND(text(""), text("UND"), "UnidadA"); }, text("")},
        {"second code ignored", [] { return documents::FUNSELARTDA(text(""), text("X"), "PreDA"); }, Value(0)},
        {"ticket", [] { return documents::FUNSELTPP(text(""), "CanOpe"); }, Value(0)},
        {"ticket number 0", [] { return documents::FUNSELNTO(text("C"), Value(0), "CodCli"); }, text("")},
        {"operation code blank", [] { return documents::FUNSELNTO(text("  "), Value(12), "NroTick"); }, Value(0)},
    };
    // The second call, inside the message, runs only when the comparison fails, because gtest
    // evaluates the streamed part on failure alone.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what << ": " << rt::describe(c.call());
}

TEST_F(LookupTest, EachRoutineReadsItsRowAndMissingRowsGiveTheEmptyValue) {
    exec("INSERT INTO ArticulosDA (CodArt, CodDA, DesDA, PreDA) VALUES ('A1', 'D1', 'Azul', 7.5)");
    // T1 is the one ticket that can be found: StatusTA is 1 and NroFaVe is filled. T2 fails on the
    // status and T3 on the empty document number, so each condition is tested by itself.
    exec(
        "INSERT INTO tareasytickets (Ticket, NroTick, StatusTA, NroFaVe, CodOpe, CanOpe) VALUES "
        "('T1', 5, 1, 'FE1', 'COS', 3), ('T2', 6, 0, 'FE1', 'COS', 4), ('T3', 7, 1, '', 'COS', 5)");
    struct Case {
        const char* what;
        std::function<Value()> call;
        Value expected;
    };
    // A missing row gives the same value as an empty key would: 0 for LimCre, an empty text for
    // the date FecFaVe, 0 for the timestamp FecModif. The tickets T2 and T3 exist but are treated
    // as missing, so CanOpe gives 0 and not 4 or 5.
    const std::vector<Case> cases = {
        {"supplier", [] { return documents::FUNSELPRO(text("P1"), "RifPro"); }, text("79123456")},
        {"customer", [] { return documents::FUNSELCLI(text("C1"), "RifCli"); }, text("900123456")},
        {"customer number", [] { return documents::FUNSELCLI(text("C1"), "TDCli"); }, Value(2)},
        {"document", [] { return documents::FUNSELFAVE(text("FE1"), "Total"); }, Value(1190)},
        {"document date", [] { return documents::FUNSELFAVE(text("FE1"), "FecFaVe"); },
         Value(rt::Date::fromYmd(2024, 6, 30))},
        {"article", [] { return documents::FUNSELART(text("A1"), "Unidad"); }, text("UND")},
        {"delivery terms", [] { return documents::FUNSELTEFE(text("FOB"), "DesTEFE"); }, text("Franco a bordo")},
        {"group", [] { return documents::FUNSELGRU(text("G1"), "DesGru"); }, text("Grupo demo")},
        {"second code", [] { return documents::FUNSELARTDA(text(" A1 "), text("D1"), "DesDA"); }, text("Azul")},
        {"ticket", [] { return documents::FUNSELTPP(text("T1"), "CanOpe"); }, Value(3)},
        {"missing customer", [] { return documents::FUNSELCLI(text("C9"), "LimCre"); }, Value(0)},
        {"missing document date", [] { return documents::FUNSELFAVE(text("FE9"), "FecFaVe"); }, text("")},
        {"missing document timestamp", [] { return documents::FUNSELFAVE(text("FE9"), "FecModif"); }, Value(0)},
        {"missing second code", [] { return documents::FUNSELARTDA(text("A1"), text("D2"), "DesDA"); }, text("")},
        {"ticket not active", [] { return documents::FUNSELTPP(text("T2"), "CanOpe"); }, Value(0)},
        {"ticket without document", [] { return documents::FUNSELTPP(text("T3"), "CanOpe"); }, Value(0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what << ": " << rt::describe(c.call());
}

TEST_F(LookupTest, ArticleCodesAreTrimmedCustomerCodesAreNot) {
    EXPECT_EQ(documents::FUNSELART(text(" A1 "), "Unidad"), text("UND"));
    // The leading blank stays part of the key, so ' C1' matches no customer and the text column
    // gives its empty text. Trimming here would make this lookup find the row that the next line
    // finds.
    EXPECT_EQ(documents::FUNSELCLI(text(" C1"), "RifCli"), text(""));
    EXPECT_EQ(documents::FUNSELCLI(text("C1"), "RifCli"), text("900123456"));
}

// A NULL in a row that was found is told apart from a row that is missing: the first gives an
// empty Value, the second the empty value of the column's kind, such as 0 or an empty text.
TEST_F(LookupTest, NullIsNoValue) {
    exec("INSERT INTO Articulos (CodArt, DesArt) VALUES ('N1', NULL)");
    exec("UPDATE Clientes SET Correo = NULL WHERE CodCli = 'C1'");
    EXPECT_TRUE(documents::FUNSELART(text("N1"), "DesArt").isEmpty());
    EXPECT_TRUE(documents::FUNSELCLI(text("C1"), "Correo").isEmpty());
    const Value both = documents::FUNSELARTM(text("N1"), list({text("DesArt"), text("CodArt")}));
    // These two checks are ASSERTs because the lines after them index into the list. The NULL
    // keeps its place, so the size stays 2 and position 1 still belongs to CodArt.
    ASSERT_TRUE(both.isList());
    ASSERT_EQ(both.asList()->size(), 2u);
    EXPECT_TRUE((*both.asList())[0].isEmpty());
    EXPECT_EQ((*both.asList())[1], text("N1"));
}

// The marker differs by routine. FUNSELCLI, FUNSELPRO, FUNSELFAVE, FUNSELUND, FUNSELTEFE and
// FUNSELGRU give an empty Value; the article, second-code and ticket lookups give true. Callers
// have to test for the marker of the routine they use.
TEST_F(LookupTest, QueriesThatCannotOpenGiveTheRoutinesMarker) {
    testsupport::TempDir dir;
    // Gives the diagnostics a folder of their own to land in, which is read back below. dir is
    // declared first so that the directory outlives the program folder built on it.
    testsupport::ProgramFolder programFolder(dir.path(), testsupport::ProgramFolder::WithLogs);
    // The first entry is a well-formed name that reaches the server and fails there. The others
    // are empty or carry a space, semicolon, backtick, bracket or equals sign, which no plain
    // column name has.
    const std::vector<std::string> columns = {"NoSuchColumn", "DesArt; DROP TABLE numeros", "a b", "x`y", "", "DesArt)",
                                              "1 OR 1=1"};
    for (const std::string& column : columns) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(documents::FUNSELCLI(text("C1"), column).isEmpty());
        // An empty key does not hide a bad column. The kind of the empty value comes from the
        // column's description, so the column has to be looked at even when there is no row to
        // search for.
        EXPECT_TRUE(documents::FUNSELCLI(text(""), column).isEmpty());
        EXPECT_TRUE(documents::FUNSELPRO(text("P1"), column).isEmpty());
        EXPECT_TRUE(documents::FUNSELFAVE(text("FE1"), column).isEmpty());
        EXPECT_TRUE(documents::FUNSELUND(text("A1"), text("UND"), column).isEmpty());
        EXPECT_TRUE(documents::FUNSELTEFE(text("FOB"), column).isEmpty());
        EXPECT_TRUE(documents::FUNSELGRU(text("G1"), column).isEmpty());
        EXPECT_EQ(documents::FUNSELART(text("A1"), column), Value(true));
        EXPECT_EQ(documents::FUNSELART(text(""), column), Value(true));
        // One bad name spoils the whole list: the good DesArt beside it is not returned, and the
        // caller gets the marker in place of a list.
        EXPECT_EQ(documents::FUNSELARTM(text("A1"), list({text("DesArt"), text(column)})), Value(true));
        EXPECT_EQ(documents::FUNSELARTDA(text("A1"), text("D1"), column), Value(true));
        EXPECT_EQ(documents::FUNSELTPP(text("T1"), column), Value(true));
        EXPECT_EQ(documents::FUNSELNTO(text("C"), Value(12), column), Value(true));
    }
    // Nothing that came in as a column name ran. A query that the server refused leaves its text
    // and the server's reason beside the cycle log; a name that is refused first sends none.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM numeros"), "1");
    const std::string reasons = testsupport::readFile(dir.path() / "Errores" / "eTarsodex_diagnostico.txt");
    // The logged query shows a question mark where the customer code belongs, so the key is bound
    // as a parameter. Only the column name is written into the SQL text, in backticks, which is
    // why names need checking before use.
    EXPECT_NE(reasons.find(" | query Select `NoSuchColumn` From Clientes Where `CodCli` = ? Limit 1 | "),
              std::string::npos)
        << reasons;
    EXPECT_NE(reasons.find("Unknown column 'NoSuchColumn'"), std::string::npos) << reasons;
    EXPECT_EQ(reasons.find("DROP"), std::string::npos) << reasons;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Clientes"), "1");
}

TEST_F(LookupTest, NoTemplateRecordsetGivesFalse) {
    // Four ways to lose the template: ORCS without a value, ORCS holding a text, a closed
    // connection, and a recordset whose query fails because nada is no known column. The last two
    // lambdas capture this and not conn, since reconnect replaces conn between rounds.
    const std::vector<std::function<void()>> breakIt = {
        [] { rt::vars().assign("ORCS", Value()); },
        [] { rt::vars().assign("ORCS", text("Select * From numeros")); },
        [this] { conn->close(); },
        [this] { rt::vars().assign("ORCS", Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn, "Select nada")))); },
    };
    for (std::size_t i = 0; i < breakIt.size(); ++i) {
        SCOPED_TRACE(i);
        breakIt[i]();
        // False means that no query could be made at all. It is distinct from the two markers for
        // a failed query, which are true and an empty Value.
        const Value no(false);
        EXPECT_EQ(documents::FUNSELPRO(text("P1"), "NomPro"), no);
        EXPECT_EQ(documents::FUNSELCLI(text("C1"), "NomCli"), no);
        // The template is checked before the key: even an empty code gives false here, where a
        // working connection would give an empty text. The same holds for FUNSELARTM below, which
        // would otherwise give an empty list.
        EXPECT_EQ(documents::FUNSELCLI(text(""), "NomCli"), no);
        EXPECT_EQ(documents::FUNSELFAVE(text("FE1"), "Total"), no);
        EXPECT_EQ(documents::FUNSELART(text("A1"), "DesArt"), no);
        EXPECT_EQ(documents::FUNSELARTM(text("A1"), list({text("DesArt")})), no);
        EXPECT_EQ(documents::FUNSELARTM(text(""), list({text("DesArt")})), no);
        EXPECT_EQ(documents::FUNSELUND(text("A1"), text("UND"), "UnidadA"), no);
        EXPECT_EQ(documents::FUNSELTEFE(text("FOB"), "DesTEFE"), no);
        EXPECT_EQ(documents::FUNSELGRU(text("G1"), "DesGru"), no);
        EXPECT_EQ(documents::FUNSELARTDA(text("A1"), text("D1"), "DesDA"), no);
        EXPECT_EQ(documents::FUNSELARTUND(text("A1"), Value(3)), no);
        EXPECT_EQ(documents::FUNSELTPP(text("T1"), "CanOpe"), no);
        EXPECT_EQ(documents::FUNSELNTO(text("C"), Value(12), "CanOpe"), no);
        // Restores a working template before the next round. Without it a later round could pass
        // merely because an earlier break was still in force.
        reconnect();
    }
}

TEST_F(LookupTest, ArticleColumnsInTheOrderOfTheNames) {
    // The stored text is in Windows-1252, so the expected literal is converted before comparing.
    // The blank before A1 is trimmed as in FUNSELART.
    const Value two = documents::FUNSELARTM(text(" A1"), list({text("DesArt"), text("Unidad")}));
    EXPECT_EQ(rt::describe(two), rt::describe(list({text(rt::W1252("Artículo de prueba")), text("UND")})));
    const Value reversed = documents::FUNSELARTM(text("A1"), list({text("Unidad"), text("CanUnd")}));
    EXPECT_EQ(rt::describe(reversed), rt::describe(list({text("UND"), Value(12)})));
    // No row gives a list with no items, not a list of empty values, so a caller has to check the
    // size before it reads a position.
    EXPECT_EQ(rt::describe(documents::FUNSELARTM(text("A9"), list({text("DesArt")}))), "{}");
    EXPECT_EQ(rt::describe(documents::FUNSELARTM(text(" "), list({text("DesArt")}))), "{}");
    // With an empty code the column names are not looked at, so even an unknown one gives the
    // empty list. FUNSELART differs: there a bad column gives true whatever the code.
    EXPECT_EQ(rt::describe(documents::FUNSELARTM(Value(), list({text("NoSuchColumn")}))), "{}");
}

TEST_F(LookupTest, UnitFactorRules) {
    struct Case {
        const char* what;
        const char* stored;  // FacUndA
        const char* peso;
        const char* canUnd;
        const char* column;
        Value expected;
        // 0 when the 999999 rule was applied, -1 in the other cases, including the 9999 rule and
        // columns that have no rule.
        double flag;
    };
    // The 999999 rule divides by weight and by quantity, so when either is 0 the stored 999999 is
    // returned untouched with flag -1. The 9999 rule only multiplies, so a weight of 0 gives a
    // plain 0.
    const std::vector<Case> cases = {
        {"per kilo", "999999", "500", "12", "FacUndA", Value(1 / 0.5 / 12), 0},
        {"per kilo, lower-case column", "999999", "500", "12", "facunda", Value(1 / 0.5 / 12), 0},
        {"kilos per unit", "9999", "500", "12", "FacUndA", Value(6), -1},
        {"kilos per unit, no weight", "9999", "0", "12", "FacUndA", Value(0), -1},
        {"per kilo, no weight", "999999", "0", "12", "FacUndA", Value(999999), -1},
        {"per kilo, no quantity", "999999", "500", "0", "FacUndA", Value(999999), -1},
        {"near 999999 rounds", "999998.6", "500", "12", "FacUndA", Value(1 / 0.5 / 12), 0},
        {"other factor", "2.5", "500", "12", "FacUndA", Value(2.5), -1},
        {"unit name has no rule", "999999", "500", "12", "UnidadA", text("CAJA"), -1},
        {"quantity has no rule", "999999", "500", "12", "CanUndA", Value(12), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(std::string("UPDATE Unidades SET FacUndA = ") + c.stored + " WHERE Unidad = 'UND'");
        exec(std::string("UPDATE Articulos SET Peso = ") + c.peso + ", CanUnd = " + c.canUnd + " WHERE CodArt = 'A1'");
        // 7 is neither of the two values the routine writes, so a flag that was left alone would
        // show up.
        Value flag(7);
        const Value v = documents::FUNSELUND(text("A1"), text("UND"), c.column, &flag);
        if (c.expected.isNumber()) {
            ASSERT_TRUE(v.isNumber()) << rt::describe(v);
            EXPECT_NEAR(v.asNumber(), c.expected.asNumber(), 1e-9);
        } else {
            EXPECT_EQ(v, c.expected);
        }
        EXPECT_EQ(flag, Value(c.flag));
    }
    Value flag(7);
    EXPECT_EQ(documents::FUNSELUND(text("A1"), text("KG"), "FacUndA", &flag), Value(0));  // no row, no rule
    EXPECT_EQ(flag, Value(-1));
}

// The unit number picks one of the alternate units of the article's base unit: 3 reads the B
// columns, 4 the C columns and 9 the H columns. Outside the numbers that name an alternate, or
// with VtaUnd off, the base unit comes back with factor 1.
TEST_F(LookupTest, AlternateSaleUnits) {
    exec(
        "INSERT INTO Unidades (Unidad, UnidadB, CanUndB, FacUndB, UnidadC, CanUndC, UnidadH, CanUndH, FacUndH) "
        "VALUES ('CJ', 'PACK', 6, 0, 'BOLSA', 3, 'PALET', 240, 0)");
    exec("INSERT INTO Articulos (CodArt, Unidad, VtaUnd, CanUnd, Peso) VALUES ('B1', 'CJ', '.t.', 12, 250)");
    struct Case {
        const char* what;
        std::string setup;
        Value unitNumber;
        std::string unit;
        double factor;
        double flag;
    };
    // With a stored factor of 0 the factor is unit quantity over article quantity: 6 / 12 = 0.5
    // for PACK, 240 / 12 = 20 for PALET. An article quantity of 1 turns it round to 1 / 6, and 0
    // leaves the 6 itself. A result of 0 becomes 1. Peso 250 makes the 9999 rule 0.25 * 12 = 3.
    // The order matters: the case that adds FacUndC must follow the one that needs it absent.
    const std::vector<Case> cases = {
        {"quantity over article quantity", "", Value(3), "PACK", 0.5, -1},
        {"one unit per article", "UPDATE Articulos SET CanUnd = 1", Value(3), "PACK", 1.0 / 6, -1},
        {"no article quantity", "UPDATE Articulos SET CanUnd = 0", Value(3), "PACK", 6, -1},
        {"own factor", "UPDATE Unidades SET FacUndB = 3", Value(3), "PACK", 3, -1},
        {"kilos per unit", "UPDATE Unidades SET FacUndB = 9999", Value(3), "PACK", 3, -1},
        {"per kilo", "UPDATE Unidades SET FacUndB = 999999", Value(3), "PACK", 1 / 0.25 / 12, 0},
        {"per kilo, no weight", "UPDATE Unidades SET FacUndB = 999999; UPDATE Articulos SET Peso = 0", Value(3), "PACK",
         999999, -1},
        {"per kilo, no quantity", "UPDATE Unidades SET FacUndB = 999999; UPDATE Articulos SET CanUnd = 0", Value(3),
         "PACK", 999999, -1},
        {"unit quantity 0 with one per article", "UPDATE Unidades SET CanUndB = 0; UPDATE Articulos SET CanUnd = 1",
         Value(3), "PACK", 1, -1},
        {"factor 0 becomes 1", "UPDATE Unidades SET CanUndB = 0", Value(3), "PACK", 1, -1},
        {"last unit", "", Value(9), "PALET", 20, -1},
        {"unit C without a factor column", "", Value(4), "BOLSA", 0.25, -1},
        {"unit C with a factor column", "ALTER TABLE Unidades ADD COLUMN FacUndC DECIMAL(14,4) DEFAULT 5", Value(4),
         "BOLSA", 5, -1},
        {"upper-case flag", "UPDATE Articulos SET VtaUnd = '.T.'", Value(3), "CJ", 1, -1},
        {"flag off", "UPDATE Articulos SET VtaUnd = '.f.'", Value(3), "CJ", 1, -1},
        {"flag NULL", "UPDATE Articulos SET VtaUnd = NULL", Value(3), "CJ", 1, -1},
        {"unit number 1", "", Value(1), "CJ", 1, -1},
        {"unit number 10", "", Value(10), "CJ", 1, -1},
        {"unit number not whole", "", Value(3.5), "CJ", 1, -1},
        {"base unit not in Unidades", "UPDATE Articulos SET Unidad = 'XX'", Value(3), "XX", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the columns that the setups change, for the two rows used here, before the
        // next setup runs. An added column is not undone and stays for the remaining cases.
        exec("UPDATE Unidades SET CanUndB = 6, FacUndB = 0 WHERE Unidad = 'CJ'");
        exec("UPDATE Articulos SET Unidad = 'CJ', VtaUnd = '.t.', CanUnd = 12, Peso = 250 WHERE CodArt = 'B1'");
        // One setup may hold two statements separated by a semicolon, so exec has to accept
        // several at once.
        if (!c.setup.empty()) exec(c.setup);
        Value flag(7);
        const Value v = documents::FUNSELARTUND(text(" B1"), c.unitNumber, &flag);
        ASSERT_TRUE(v.isList()) << rt::describe(v);
        ASSERT_EQ(v.asList()->size(), 2u);
        EXPECT_EQ((*v.asList())[0], text(c.unit));
        ASSERT_TRUE((*v.asList())[1].isNumber());
        EXPECT_NEAR((*v.asList())[1].asNumber(), c.factor, 1e-9);
        EXPECT_EQ(flag, Value(c.flag));
    }
    EXPECT_EQ(rt::describe(documents::FUNSELARTUND(text(""), Value(3))), "{\"\", 1}");
    EXPECT_EQ(rt::describe(documents::FUNSELARTUND(text("B9"), Value(3))), "{\"\", 1}");  // no article: no unit
}

TEST_F(LookupTest, SizeColumnLogsItsQueryToTheCycleLog) {
    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder(dir.path(), testsupport::ProgramFolder::WithLogs);
    const auto log = dir.path() / "Errores" / "eTarsodex.txt";
    // The second row has an empty codart on purpose. If an empty code were searched for, it would
    // match this row and give 1; the case below expects 0.
    exec(
        "INSERT INTO articulosbf (Formato, codart, Talla, CodBar, PreBF) VALUES ('05', 'A1', 'M', '7701234', 9.5), "
        "('05', '', 'M', 'SIN', 1)");

    EXPECT_EQ(documents::FUNSELARTBF(Value(5), text(" A1 "), text("M"), "CodBar"), text("7701234"));
    // The first three lines show the arguments before trimming, so the code keeps its own blanks
    // after the leading one. The query line shows the values as searched for: 5 padded to 05, and
    // A1 without blanks.
    EXPECT_EQ(testsupport::readFile(log),
              " 05\r\n  A1 \r\n M\r\n"
              " Select CodBar From articulosbf Where Formato = \"05\" And codart = \"A1\" And Talla = \"M\"\r\n");

    struct Case {
        const char* what;
        Value format, code, size;
        const char* column;
        Value expected;
    };
    // 5.4 is searched for as 05, while 15 is another format and finds nothing. A format that is no
    // number does not fail but becomes 00, as the log check below shows; a code that is no text
    // gives the marker true.
    const std::vector<Case> cases = {
        {"number", Value(5.4), text("A1"), text("M"), "PreBF", Value(9.5)},
        {"no row", Value(5), text("A1"), text("L"), "PreBF", Value(0)},
        {"other format", Value(15), text("A1"), text("M"), "CodBar", text("")},
        {"format not a number", text("5"), text("A1"), text("M"), "CodBar", text("")},
        {"empty code, even with a matching row", Value(5), text(" "), text("M"), "PreBF", Value(0)},
        {"unknown column", Value(5), text("A1"), text("M"), "NoSuchColumn", Value(true)},
        {"refused column", Value(5), text("A1"), text("M"), "CodBar`", Value(true)},
        {"code not a text", Value(5), Value(12), text("M"), "CodBar", Value(true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documents::FUNSELARTBF(c.format, c.code, c.size, c.column), c.expected) << c.what;

    // The cases above wrote to the log too. Removing it leaves just the lines of the next call to
    // compare.
    std::filesystem::remove(log);
    documents::FUNSELARTBF(text("x"), text(""), Value(), "CodBar");
    EXPECT_EQ(testsupport::readFile(log),
              " 00\r\n \r\n \r\n"
              " Select CodBar From articulosbf Where Formato = \"00\" And codart = \"\" And Talla = \"\"\r\n");

    std::filesystem::remove(log);
    // The argument lines are written before the template is checked, so they appear even though
    // the lookup gives false. This comes last because nothing restores ORCS afterwards.
    rt::vars().assign("ORCS", Value());
    EXPECT_EQ(documents::FUNSELARTBF(Value(5), text("A1"), text("M"), "CodBar"), Value(false));
    EXPECT_EQ(testsupport::readFile(log), " 05\r\n A1\r\n M\r\n");  // no query line without a clone
}

TEST_F(LookupTest, OperationTicketContainsMatchAndWholeTicketNumbers) {
    // T13 and T16 carry the rounding and length cases, T14 is not active and T15 has no document.
    // The differing CanOpe values tell which row was found.
    exec(
        "INSERT INTO tareasytickets (Ticket, NroTick, StatusTA, NroFaVe, CodOpe, CanOpe, CodCli) VALUES "
        "('T12', 12, 1, 'FE1', 'ABC', 3, 'C1'), ('T13', 13, 1, 'FE1', 'A_C%', 4, 'C2'),"
        "('T14', 14, 0, 'FE1', 'ABC', 5, 'C3'), ('T15', 15, 1, '', 'ABC', 6, 'C4'),"
        "('T16', 99999999, 1, 'FE1', 'ABC', 7, 'C5')");
    struct Case {
        const char* what;
        Value code, ticket;
        Value expected;
    };
    // The code matches anywhere inside CodOpe, and underscore and percent keep their LIKE meaning,
    // so A_C finds ABC. The ticket number is rounded first and then checked for length: 12.5
    // becomes 13 and finds T13, and 99999999.5 becomes 100000000, which has nine digits and gives
    // true. Wrong types give true as well, but an empty ticket gives 0.
    const std::vector<Case> cases = {
        {"contains", text("C"), Value(12), Value(3)},
        {"trimmed code", text(" B "), Value(12), Value(3)},
        {"whole code", text("ABC"), Value(12), Value(3)},
        {"not contained", text("X"), Value(12), Value(0)},
        {"rounded down", text("C"), Value(12.4), Value(3)},
        {"rounded up", text("C"), Value(12.5), Value(4)},
        {"underscore is a pattern", text("A_C"), Value(12), Value(3)},
        {"percent is a pattern", text("A%C"), Value(12), Value(3)},
        {"quote is bound", text("C' OR '1'='1"), Value(12), Value(0)},
        {"not active", text("C"), Value(14), Value(0)},
        {"no document", text("C"), Value(15), Value(0)},
        {"eight digits", text("C"), Value(99999999), Value(7)},
        {"nine digits", text("C"), Value(100000000), Value(true)},
        {"nine digits after rounding", text("C"), Value(99999999.5), Value(true)},
        {"ticket not a number", text("C"), text("12"), Value(true)},
        {"code not a text", Value(1), Value(12), Value(true)},
        {"empty ticket", text("C"), Value(), Value(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documents::FUNSELNTO(c.code, c.ticket, "CanOpe"), c.expected)
            << c.what << ": " << rt::describe(documents::FUNSELNTO(c.code, c.ticket, "CanOpe"));
    EXPECT_EQ(documents::FUNSELNTO(text("C"), Value(12), "CodCli"), text("C1"));
}

TEST_F(LookupTest, RegisteredRoutinesWriteTheirFlagsBack) {
    documents::registerLookupRoutines();
    exec("UPDATE Unidades SET FacUndA = 999999 WHERE Unidad = 'UND'");
    // The last argument is the flag, handed in empty for the routine to fill. Positions count from
    // 0, so it is number 3 here and number 2 for FUNSELARTUND, which has one input fewer. The
    // expected factor relies on A1 having Peso 500 and CanUnd 12 in the company data.
    rt::Args und({text("A1"), text("UND"), text("FacUndA"), Value()});
    const Value v = rt::registry().call("FUNSELUND", und);
    EXPECT_NEAR(v.asNumber(), 1 / 0.5 / 12, 1e-9);
    EXPECT_TRUE(und.written(3));
    EXPECT_EQ(und[3], Value(0));

    rt::Args artund({text("A1"), Value(3), Value()});
    EXPECT_EQ(rt::describe(rt::registry().call("FUNSELARTUND", artund)), "{\"PACK\", 0.5}");
    EXPECT_EQ(artund[2], Value(-1));

    rt::Args coltype({Value(135)});
    EXPECT_EQ(rt::registry().call("COLTYPE", coltype), text("N"));
    for (const char* name :
         {"FUNSELPRO", "FUNSELCLI", "FUNSELFAVE", "FUNSELART", "FUNSELARTM", "FUNSELUND", "FUNSELTEFE", "FUNSELGRU",
          "FUNSELARTDA", "FUNSELARTUND", "FUNSELARTBF", "FUNSELTPP", "FUNSELNTO", "COLTYPE"})
        EXPECT_TRUE(rt::registry().has(name)) << name;
    rt::Args cli({text("C1"), text("NomCli")});
    EXPECT_EQ(rt::registry().call("FUNSELCLI", cli), text(rt::W1252("Cliente Demo Ñandú S.A.S.")));
    rt::Args notText({text("C1"), Value(3)});
    EXPECT_TRUE(rt::registry().call("FUNSELCLI", notText).isEmpty());  // a column that is no name: the marker
}

}  // namespace
