// Stock movements against a company database of their own, called by name through the
// evaluator as a layout line calls them.

#include "stock/stock.h"

#include "frame/database.h"
#include "platform/ado/ado.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/expr.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/command.h"
#include "support/company_session.h"
#include "support/installation.h"
#include "support/sessions.h"
#include "support/tempdir.h"
#include "support/test_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using rt::Value;
using testsupport::Columns;
using testsupport::merged;
using testsupport::q;

class StockTest : public testsupport::CompanySessionTest {
protected:
    // Runs once, before the first test of the suite. The tests reach the routines only by name
    // inside expressions, so the names have to be registered before anything is evaluated.
    static void SetUpTestSuite() { stock::registerStockRoutines(); }
    void SetUp() override {
        // The base set-up comes first and DFECHA is set on top of it. The calls pass DFECHA by
        // name, so an expected date of 2024-06-15 means the movement wrote its date, and
        // 2024-01-01 means the default of article() was left alone.
        CompanySessionTest::SetUp();
        set("DFECHA", Value(rt::Date::fromYmd(2024, 6, 15)));  // the movement date of the calls
    }

    // An article moved by the stock routines, over these defaults. CanExiT starts at -1, which no
    // recount of these tests gives, so a recount shows.
    void article(const std::string& code, const Columns& changes = {}) const {
        // Entries in `changes` replace the default of the same column, so {"CanExi", "1"} starts
        // the article at 1 instead of 10. The values are SQL text: strings and dates have to go
        // through q(), while numbers and NULL are written plain.
        insert("Articulos", merged({{"CodArt", q(code)},
                                    {"ArtSer", "1"},
                                    {"CanExi", "10"},
                                    {"CanExiT", "-1"},
                                    {"FecUltC", q("2024-01-01")},
                                    {"FecUltV", q("2024-01-01")}},
                                   changes));
    }
    // Only CodArt is filled in here, so the caller has to name CodDep itself. Columns left out
    // take the table's own default.
    void depot(const std::string& code, const Columns& columns) const {
        insert("Almacenes", merged({{"CodArt", q(code)}}, columns));
    }

    // Evaluates the expression with "@" standing for the quoted article code; the routines give
    // no result.
    static void call(const std::string& code, const std::string& expression) {
        // With code T0 the expression FUNCALEXI(@, DFECHA, ...) becomes FUNCALEXI("T0", DFECHA,
        // ...). Each "@" in the text is replaced, so an expression can't use that character for
        // anything else, and a code must not contain a double quote because nothing escapes it.
        const std::string text = rt::replaceAll(expression, "@", std::string(1, '"').append(code).append(1, '"'));
        // An EXPECT rather than an ASSERT, so the test goes on to compare the stored state even
        // when the routine returned something.
        EXPECT_TRUE(rt::evaluate(text).isEmpty()) << text;
    }

    // The rows of a query, columns joined by blanks and rows by " | "; NULL reads "NULL".
    std::string rows(const std::string& sql) const {
        // Two depot rows come out as "D1 15.0000 | D2 5.0000". A query without rows gives the
        // empty text, which is how a test states that an article has no depot rows at all.
        std::string out;
        for (const auto& row : db.query(sql)) {
            if (!out.empty()) out += " | ";
            for (std::size_t i = 0; i < row.size(); ++i) out.append(i ? " " : "").append(row[i]);
        }
        return out;
    }
    // The order of the names in `columns` is the order of the values in the result, so the column
    // list and the expected text of a test have to be changed together.
    std::string articleRow(const std::string& code, const std::string& columns) const {
        return rows("SELECT " + columns + " FROM Articulos WHERE CodArt = " + q(code));
    }
    // CodDep is put in front of the requested columns, so each row shows which depot it belongs
    // to. The ORDER BY keeps the text the same whatever order the rows were added in.
    std::string depotRows(const std::string& code, const std::string& columns) const {
        return rows("SELECT CodDep, " + columns + " FROM Almacenes WHERE CodArt = " + q(code) + " ORDER BY CodDep");
    }

    // The lines of the cycle log about lost stock changes, without their time.
    std::vector<std::string> lostChanges() const { return lostChangesIn(log()); }
    static std::vector<std::string> lostChangesIn(const std::string& log) {
        std::vector<std::string> out;
        for (const std::string& line : testsupport::crlfLines(log))
            if (line.starts_with("Existencia perdida")) out.push_back(line.substr(0, line.size() - 9));
        return out;
    }

    // The stock columns of both tables (own, total, depot) as another column type, as many
    // installations of the ERP keep them; the company session starts afresh on them.
    void stockColumnsAs(const std::string& type) const {
        db.exec("ALTER TABLE Articulos MODIFY CanExi " + type + " DEFAULT 0, MODIFY CanExiT " + type +
                " DEFAULT 0; ALTER TABLE Almacenes MODIFY CanExiD " + type + " DEFAULT 0");
        conn->close();
        conn->open();
        frame::openTemplateRecordset(conn, frame::Logging::Silent);
    }
    double number(const std::string& sql) const { return std::stod(db.scalar(sql)); }

    // Whether the server's session waits for a row lock now. Read from the engine's status, which
    // is written afresh each time: information_schema.innodb_trx is refreshed only after 0.1 s in
    // which no session of the server read it, so polling it keeps showing what it held at first.
    bool waitsForARowLock(long long session) const {
        const std::string status = db.query("SHOW ENGINE INNODB STATUS").at(0).at(2);
        return std::regex_search(status,
                                 std::regex("\nLOCK WAIT [^\n]*\n[^\n]* thread id " + std::to_string(session) + ","));
    }

    // From now on the server refuses (SIGNAL 45000) the next `times` writes of one row: an article
    // (key = its code) or a depot row (key = code/depot). Every write tried is recorded in `tries`:
    // the StatusB of an article row save, the depot of a depot row. The recount of CanExiT is
    // neither refused nor recorded. Both tables are MyISAM, so a refusal's rollback keeps them.
    void refuseWrites(const std::string& key, int times) {
        // The tables, the procedure and the triggers are made on the first call of a test only,
        // since the CREATE statements would fail on names that already exist. Later calls just add
        // another row to refuse.
        if (!refusing) {
            // The procedure records the try, lowers the count and then raises the error that
            // cancels the write. With `remaining` at 2, the first two tries bring it to 1 and 0
            // and fail, and the third passes. If the count were rolled back with the write, it
            // would never fall and the row would be refused for good. A key without a row in
            // `refusals` yields NULL, and NULL > 0 is not true, so other rows are recorded but let
            // through. The article trigger tells a row save from a recount by CanExiT staying the
            // same; <=> also treats two NULLs as equal.
            db.exec(R"(
CREATE TABLE refusals (rowkey VARCHAR(80) PRIMARY KEY, remaining INT) ENGINE=MyISAM;
CREATE TABLE tries (n INT AUTO_INCREMENT PRIMARY KEY, codart VARCHAR(22), what VARCHAR(40)) ENGINE=MyISAM;
DELIMITER //
CREATE PROCEDURE refuse_or_record(IN k VARCHAR(80), IN code VARCHAR(22), IN what VARCHAR(40))
BEGIN
  INSERT INTO tries (codart, what) VALUES (code, what);
  IF (SELECT remaining FROM refusals WHERE rowkey = k) > 0 THEN
    UPDATE refusals SET remaining = remaining - 1 WHERE rowkey = k;
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused';
  END IF;
END//
CREATE TRIGGER refuse_article BEFORE UPDATE ON Articulos FOR EACH ROW
  IF NEW.CanExiT <=> OLD.CanExiT THEN
    CALL refuse_or_record(NEW.CodArt, NEW.CodArt, CONCAT('StatusB ', NEW.StatusB));
  END IF//
CREATE TRIGGER refuse_depot_update BEFORE UPDATE ON Almacenes FOR EACH ROW
  CALL refuse_or_record(CONCAT(NEW.CodArt, '/', NEW.CodDep), NEW.CodArt, NEW.CodDep)//
CREATE TRIGGER refuse_depot_insert BEFORE INSERT ON Almacenes FOR EACH ROW
  CALL refuse_or_record(CONCAT(NEW.CodArt, '/', NEW.CodDep), NEW.CodArt, CONCAT('new ', NEW.CodDep))//
DELIMITER ;
)");
            refusing = true;
        }
        // The key is the primary key of `refusals`, so each row can be named only once in a test.
        // Callers use a fresh article code for each case.
        db.exec("INSERT INTO refusals VALUES (" + q(key) + ", " + std::to_string(times) + ")");
    }
    std::string tries(const std::string& code) const {
        // The auto-increment `n` gives the order of the tries, as in "D1, D1, D1, new D2", where
        // "new" marks an insert. GROUP_CONCAT over no rows is NULL, which IFNULL turns into an
        // empty text.
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(what ORDER BY n SEPARATOR ', '), '') FROM tries WHERE codart = " +
                         q(code));
    }

    bool refusing = false;
};

// One movement, its call and the state it leaves. The article gets the code "T" + the case's
// position unless the case names one.
struct Case {
    const char* name;
    Columns article;                 // over the defaults of StockTest::article()
    std::vector<Columns> depots;     // the article's Almacenes rows
    // The calls run one after another on the same rows, so their effects add up: two calls that
    // each add 1 to size 05 leave TallaE05 at 2.00.
    std::vector<std::string> calls;  // "@" stands for the article code
    std::string articleColumns;
    std::string articleExpected;
    std::string depotColumns = "CanExiD";
    // A case that leaves this out still checks something: the article must end without any depot
    // rows.
    std::string depotsExpected = "";
    // Set again before the calls of each case, so a case with 2 decimals doesn't affect the one
    // after it.
    double decimals = 4;  // ZDECCANEXI
};

// Each entry gives the starting rows, the calls and the exact text of the columns afterwards.
// CanExiT tells whether the recount ran: it stays at -1.0000 when an attempt is called alone and
// becomes a real total when FUNCALEXI or FUNCALINVT is called. StatusB tells whether the article
// row was saved by a movement, and stays 0 when only depots moved.
TEST_F(StockTest, MovementsOfTheArticleAndItsDepots) {
    // Some figures traced: 1 + 0.33336 = 1.33336 is cut to 1.3333, where rounding would give
    // 1.3334. The total is the own stock plus the depots, so the type 11 sale from D1 gives 10 + 5
    // = 15, 20 - 5 = 15 and a CanExiT of 30. A transfer moves the second depot the opposite way:
    // adding 4 to D1 takes 4 from D2. With 2 decimals a new D1 keeps 2.129, while the existing D2
    // goes from 7.871 to 7.87, so the total is 10 + 2.129 + 7.87 = 19.999.
    const std::vector<Case> cases = {
        // The own stock, cut to ZDECCANEXI decimals; the dates and StatusB.
        {"plus cuts to four decimals, no depot rows",
         {{"CanExi", "1"}},
         {},
         {R"(FUNCALEXI(@, DFECHA, 0.33336, "", 0, "V", "+"))"},
         "CanExi, CanExiT, StatusB, FecUltV, FecUltC",
         "1.3333 1.3333 1 2024-06-15 2024-01-01"},
        {"subtracting a negative quantity raises the stock and the size",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, -2, "", 0, "V", "-", {{"07", 2}}))"},
         "CanExi, TallaE07, CanExiT",
         "12.0000 2.00 12.0000"},
        {"own size quantities follow the sign of the quantity",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, -2, "", 0, "V", "+", {{"07", 2}, {"08", -1}}))"},
         "CanExi, TallaE07, TallaE08",
         "8.0000 -2.00 -1.00"},
        {"a purchase advances the purchase date only",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 2, "", 0, "C", "+"))"},
         "CanExi, FecUltC, FecUltV",
         "12.0000 2024-06-15 2024-01-01"},
        {"an earlier movement date leaves the sale date",
         {{"FecUltV", q("2024-12-31")}},
         {},
         {R"(FUNCALEXI(@, DFECHA, 1, "", 0, "V", "+"))"},
         "CanExi, FecUltV, StatusB",
         "11.0000 2024-12-31 1"},
        {"type 8 purchase without depots moves the stock back",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 5, "", 8, "C", "+", {{"05", 1}}))"},
         "CanExi, TallaE05, FecUltC, StatusB, CanExiT",
         "10.0000 0.00 2024-06-15 1 10.0000"},
        {"type 8 sale moves nothing back",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 5, "", 8, "V", "+"))"},
         "CanExi",
         "15.0000"},
        {"type 11 sale from D1 moves the own stock opposite to the depot",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "20"}}},
         {R"(FUNCALEXI(@, DFECHA, 5, "D1", 11, "V", "-"))"},
         "CanExi, StatusB, FecUltV, CanExiT",
         "15.0000 1 2024-06-15 30.0000",
         "CanExiD",
         "D1 15.0000"},
        {"type 11 purchase from D1 leaves the own stock",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "20"}}},
         {R"(FUNCALEXI(@, DFECHA, 5, "D1", 11, "C", "-"))"},
         "CanExi, StatusB, CanExiT",
         "10.0000 0 25.0000",
         "CanExiD",
         "D1 15.0000"},
        {"type 11 with a transfer depot moves nothing back",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "20"}}},
         {R"(FUNCALEXI(@, DFECHA, 5, "D1", 11, "V", "-", {}, "D2"))"},
         "CanExi, CanExiT",
         "10.0000 30.0000",
         "CanExiD",
         "D1 15.0000 | D2 5.0000"},
        {"quantity 0 changes no article column, the total is recounted",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "3"}}},
         {R"(FUNCALEXI(@, DFECHA, 0, "", 0, "V", "+"))"},
         "CanExi, StatusB, FecUltV, CanExiT",
         "10.0000 0 2024-01-01 13.0000",
         "CanExiD",
         "D1 3.0000"},
        {"ArtSer 0 gets only the recount",
         {{"ArtSer", "0"}},
         {{{"CodDep", q("D1")}, {"CanExiD", "5"}}},
         {R"(FUNCALEXI(@, DFECHA, 5, "D1", 0, "V", "+", {}, "D2"))"},
         "CanExi, StatusB, CanExiT",
         "10.0000 0 15.0000",
         "CanExiD",
         "D1 5.0000"},
        {"suffix 2 moves the parallel columns, the total stays unsuffixed",
         {{"CanExi2", "4"}},
         {{{"CodDep", q("D1")}, {"CanExiD", "2"}, {"CanExiD2", "9"}}},
         {R"(FUNCALEXI(@, DFECHA, 3, "", 0, "V", "+", {{"05", 1}}, "", "2"))"},
         "CanExi, CanExi2, TallaE05, TallaE205, CanExiT",
         "10.0000 7.0000 0.00 1.00 12.0000",
         "CanExiD, CanExiD2",
         "D1 2.0000 9.0000"},
        // Depots: rows added with the quantities as passed, existing rows cut, sizes as passed.
        {"a missing depot row is added",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 3, "D1", 0, "V", "+", {{"05", 3}}))"},
         "CanExi, StatusB, CanExiT",
         "10.0000 0 13.0000",
         "CanExiD, TallaED05",
         "D1 3.0000 3.00"},
        {"a missing depot row is added negated by a subtracting sign",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 3, "D1", 0, "V", "-", {{"05", 3}}))"},
         "CanExiT",
         "7.0000",
         "CanExiD, TallaED05",
         "D1 -3.0000 -3.00"},
        {"an existing depot row is cut to four decimals",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, 2.123456, "D1", 0, "V", "+"))"},
         "CanExiT",
         "22.1234",
         "CanExiD",
         "D1 12.1234"},
        {"depot size quantities do not follow the quantity's sign",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, -2, "D1", 0, "V", "+", {{"05", 2}}))"},
         "CanExiT",
         "18.0000",
         "CanExiD, TallaED05",
         "D1 8.0000 2.00"},
        {"transfer D1 to D2 adding",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "10"}}, {{"CodDep", q("D2")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "+", {{"05", 1}}, "D2"))"},
         "CanExi, CanExiT",
         "10.0000 30.0000",
         "CanExiD, TallaED05",
         "D1 14.0000 1.00 | D2 6.0000 -1.00"},
        {"transfer D1 to D2 subtracting",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "10"}}, {{"CodDep", q("D2")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "-", {{"05", 1}}, "D2"))"},
         "CanExiT",
         "30.0000",
         "CanExiD, TallaED05",
         "D1 6.0000 -1.00 | D2 14.0000 1.00"},
        {"transfer with suffix 2 to a missing row",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "2"}, {"CanExiD2", "9"}}},
         {R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "+", {{"05", 1}}, "D2", "2"))"},
         "CanExi, CanExi2, CanExiT",
         "10.0000 0.0000 12.0000",
         "CanExiD, CanExiD2, TallaED05, TallaED205",
         "D1 2.0000 13.0000 0.00 1.00 | D2 0.0000 -4.0000 0.00 -1.00"},
        {"empty depot and transfer D2: the own stock and D2 move",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 4, "", 0, "V", "+", {}, "D2"))"},
         "CanExi, StatusB, CanExiT",
         "14.0000 1 10.0000",
         "CanExiD",
         "D2 -4.0000"},
        {"quantity 0 moves no depot",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, 0, "D1", 0, "V", "+", {}, "D2"))"},
         "CanExiT",
         "20.0000",
         "CanExiD",
         "D1 10.0000"},
        {"a new depot row is not cut, an existing one is",
         {},
         {{{"CodDep", q("D2")}, {"CanExiD", "10"}}},
         {R"(FUNCALEXI(@, DFECHA, 2.129, "D1", 0, "V", "+", {}, "D2"))"},
         "CanExiT",
         "19.9990",
         "CanExiD",
         "D1 2.1290 | D2 7.8700",
         2},
        {"the own stock is cut to ZDECCANEXI",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 2.129, "", 0, "V", "+"))"},
         "CanExi",
         "12.1200",
         "CanExiD",
         "",
         2},
        {"the depot query cannot be opened: the transfer depot does not move",
         {},
         {},
         {R"(FUNCALEXI(@, DFECHA, 4, {"D1"}, 0, "V", "+", {}, "D2"))"},
         "CanExi, CanExiT",
         "10.0000 10.0000",
         "CanExiD",
         ""},
        // Faults: a NULL stock or date column ends the movement's guarded step; the recount runs.
        {"NULL own stock ends the movement before the depots",
         {{"CanExi", "NULL"}},
         {},
         {R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+", {}, "D2"))"},
         "CanExi, StatusB, FecUltV, CanExiT",
         "NULL 0 2024-01-01 NULL",
         "CanExiD",
         ""},
        {"NULL sale date ends the movement before the depots",
         {{"FecUltV", "NULL"}},
         {},
         {R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+", {}, "D2"))"},
         "CanExi, StatusB, FecUltV, CanExiT",
         "10.0000 0 NULL 10.0000",
         "CanExiD",
         ""},
        {"NULL depot stock ends the movement before the transfer depot",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "NULL"}}},
         {R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "+", {}, "D2"))"},
         "CanExiT",
         "10.0000",
         "CanExiD",
         "D1 NULL"},
        {"a NULL or missing size column skips the sizes after it",
         {{"TallaE06", "NULL"}},
         {},
         {R"(FUNCALEXI(@, DFECHA, 1, "", 0, "V", "+", {{"05", 1}, {"06", 1}, {"07", 1}}))",
          R"(FUNCALEXI(@, DFECHA, 1, "", 0, "V", "+", {{"05", 1}, {"99", 1}, {"07", 1}}))"},
         "CanExi, TallaE05, TallaE06, TallaE07, StatusB",
         "12.0000 2.00 NULL 0.00 1"},
        // The attempts called alone: only the first of each family has its start test.
        {"CALINV ends on quantity 0",
         {},
         {},
         {R"(CALINV(@, DFECHA, 0, "V", "+"))"},
         "CanExi, StatusB, FecUltV, CanExiT",
         "10.0000 0 2024-01-01 -1.0000"},
        {"CALINVE1 has no start test",
         {},
         {},
         {R"(CALINVE1(@, DFECHA, 0, "V", "+"))"},
         "CanExi, StatusB, FecUltV",
         "10.0000 2 2024-06-15"},
        {"CALINVE2 has no start test",
         {},
         {},
         {R"(CALINVE2(@, CToD(""), 3, "V", "+"))"},
         "CanExi, StatusB, FecUltV",
         "13.0000 3 2024-01-01"},
        {"INVALM ends when both depots are empty",
         {},
         {},
         {R"(INVALM(@, "", 5, "+"))"},
         "CanExi",
         "10.0000",
         "CanExiD",
         ""},
        {"INVALM with an empty depot moves the transfer depot",
         {},
         {},
         {R"(INVALM(@, "", 5, "+", {}, "D2"))"},
         "CanExi, CanExiT",
         "10.0000 -1.0000",
         "CanExiD",
         "D2 -5.0000"},
        {"INVALM tests ArtSer",
         {{"ArtSer", "0"}},
         {},
         {R"(INVALM(@, "D1", 4, "+", {}, "D2"))"},
         "CanExi",
         "10.0000",
         "CanExiD",
         ""},
        {"INVALME1 adds no row for quantity 0 and does not go on to the transfer depot",
         {},
         {},
         {R"(INVALME1(@, "D1", 0, "+", {}, "D2"))", R"(INVALME2(@, "D3", 2, "+", {}, "D2"))"},
         "CanExi",
         "10.0000",
         "CanExiD",
         "D3 2.0000"},
        {"INVALMT ends without a transfer depot",
         {},
         {},
         {R"(INVALMT(@, "D1", 4, "+"))"},
         "CanExi",
         "10.0000",
         "CanExiD",
         ""},
        {"the transfer attempts do not test ArtSer",
         {{"ArtSer", "0"}},
         {},
         {R"(INVALMTE2(@, "D1", 4, "+", {}, "D2"))"},
         "CanExi",
         "10.0000",
         "CanExiD",
         "D2 -4.0000"},
        {"FUNCALINVT alone",
         {},
         {{{"CodDep", q("D1")}, {"CanExiD", "3"}}, {{"CodDep", q("D2")}, {"CanExiD", "4.5"}}},
         {R"(FUNCALINVT(@))"},
         "CanExi, CanExiT",
         "10.0000 17.5000",
         "CanExiD",
         "D1 3.0000 | D2 4.5000"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Names the case in any failure below. As the checks are EXPECTs, one failing case doesn't
        // keep the later ones from running.
        SCOPED_TRACE(c.name);
        // The position gives each case its own code, T0, T1 and so on, so all cases can share one
        // database without touching each other's rows.
        const std::string code = std::string(1, 'T').append(std::to_string(i));
        article(code, c.article);
        for (const Columns& row : c.depots) depot(code, row);
        set("ZDECCANEXI", Value(c.decimals));
        for (const std::string& expression : c.calls) call(code, expression);
        EXPECT_EQ(articleRow(code, c.articleColumns), c.articleExpected);
        EXPECT_EQ(depotRows(code, c.depotColumns), c.depotsExpected);
    }
    // Checked once for all cases together. A movement that a NULL column or an unopenable query
    // ends early leaves no line about lost stock either; the log lines in the tests below come
    // from writes the server rejected.
    EXPECT_TRUE(lostChanges().empty());
}

// A movement that fails on its values is skipped (the total still recounted) and leaves its
// reason beside the cycle log, whose own lines stay as they were.
TEST_F(StockTest, AFaultyMovementLeavesItsReasonBesideTheLog) {
    article("R1");
    const std::string before = log();
    call("R1", R"(FUNCALEXI(@, DFECHA, "5", "", 0, "V", "+"))");
    call("R1", R"(FUNCALEXI(@, DFECHA, 1, "", 0, "V", "+", {{"05", "x"}}))");
    const std::string reasons = testsupport::readFile(dir.path() / "Errores" / "eTarsodex_diagnostico.txt");
    EXPECT_NE(reasons.find(" | FUNCALEXI R1 | expected number, got text"), std::string::npos) << reasons;
    EXPECT_NE(reasons.find(" | FUNCALEXI sizes R1 | expected number, got text"), std::string::npos) << reasons;
    EXPECT_EQ(log(), before);
}

TEST_F(StockTest, EmptyOrUnknownCodesMoveNothing) {
    // A row with the empty code really exists here. Its unchanged values therefore show that the
    // routine stops on the code itself and doesn't merely fail to find a row.
    article("");
    article("A2");
    call("", R"(FUNCALEXI(@, DFECHA, 5, "D1", 0, "V", "+", {}, "D2"))");
    call("   ", R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+"))");
    EXPECT_EQ(articleRow("", "CanExi, StatusB, CanExiT"), "10.0000 0 -1.0000") << "not even the recount";
    call("NOPE", R"(FUNCALEXI(@, DFECHA, 5, "", 8, "C", "+", {}, "D2"))");
    // CALINVE2 is called directly because it has no start test of its own, so an unknown code gets
    // as far as its row access and must still add nothing.
    call("NOPE", R"(CALINVE2(@, DFECHA, 5, "V", "+"))");
    // Two articles are inserted above and one more was there before. A row added for NOPE would
    // make it 4.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Articulos"), "3");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Almacenes WHERE CodArt IN ('', '   ', 'NOPE')"), "0");
    // A2 is never named in a call, so it shows that a movement without a matching article doesn't
    // spill over to another row.
    EXPECT_EQ(articleRow("A2", "CanExi, StatusB, CanExiT"), "10.0000 0 -1.0000");
}

// Refused writes, made on the server by triggers: the retry chain, the final state, and that
// the depots and the recount still run after a row gave up. Every article has D1 holding 10.
TEST_F(StockTest, RefusedWritesAreRetriedTwice) {
    struct RefusalCase {
        const char* name;
        std::string refusedRow;  // "" the article row, else the depot's
        int refusals;
        std::string call;
        std::string triesExpected;
        std::string articleExpected;  // CanExi, StatusB, FecUltV, CanExiT
        std::string depotsExpected;
        std::string lostExpected;  // the log line without its time, "@" the article code; "" none
    };
    const std::vector<RefusalCase> cases = {
        {"article refused once", "", 1, R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+", {}, "D2"))",
         "StatusB 1, StatusB 2, new D2", "15.0000 2 2024-06-15 20.0000", "D1 10.0000 | D2 -5.0000", ""},
        {"article refused twice", "", 2, R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+", {}, "D2"))",
         "StatusB 1, StatusB 2, StatusB 3, new D2", "15.0000 3 2024-06-15 20.0000", "D1 10.0000 | D2 -5.0000", ""},
        {"article refused three times: the depot and the recount still run", "", 3,
         R"(FUNCALEXI(@, DFECHA, 5, "", 0, "V", "+", {{"05", 1}}, "D2"))", "StatusB 1, StatusB 2, StatusB 3, new D2",
         "10.0000 0 2024-01-01 15.0000", "D1 10.0000 | D2 -5.0000",
         "Existencia perdida, escritura rechazada: articulo @, existencia propia, cantidad 5, signo +"},
        // The movement as a whole changes nothing: no undo, and no lost change to repair by hand.
        {"type 8 purchase: a dropped change is neither undone nor logged", "", 3,
         R"(FUNCALEXI(@, DFECHA, 5, "", 8, "C", "+"))", "StatusB 1, StatusB 2, StatusB 3",
         "10.0000 0 2024-01-01 20.0000", "D1 10.0000", ""},
        {"type 11 sale: a dropped change is neither undone nor logged", "", 3,
         R"(FUNCALEXI(@, DFECHA, 5, "", 11, "V", "-"))", "StatusB 1, StatusB 2, StatusB 3",
         "10.0000 0 2024-01-01 20.0000", "D1 10.0000", ""},
        {"depot refused twice", "D1", 2, R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "+", {}, "D2"))",
         "D1, D1, D1, new D2", "10.0000 0 2024-01-01 20.0000", "D1 14.0000 | D2 -4.0000", ""},
        {"new transfer depot row refused three times", "D2", 3,
         R"(FUNCALEXI(@, DFECHA, 4, "D1", 0, "V", "+", {}, "D2"))", "D1, new D2, new D2, new D2",
         "10.0000 0 2024-01-01 24.0000", "D1 14.0000",
         "Existencia perdida, escritura rechazada: articulo @, deposito D2, cantidad 4, signo -"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RefusalCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string code = std::string(1, 'R').append(std::to_string(i));
        article(code);
        depot(code, {{"CodDep", q("D1")}, {"CanExiD", "10"}});
        refuseWrites(c.refusedRow.empty() ? code : code + "/" + c.refusedRow, c.refusals);
        db.exec("DELETE FROM tries");  // the rows made above
        const std::size_t lostBefore = lostChanges().size();
        call(code, c.call);
        EXPECT_EQ(tries(code), c.triesExpected);
        EXPECT_EQ(articleRow(code, "CanExi, StatusB, FecUltV, CanExiT"), c.articleExpected);
        EXPECT_EQ(depotRows(code, "CanExiD"), c.depotsExpected);
        const std::vector<std::string> lost = lostChanges();
        std::vector<std::string> expected;
        if (!c.lostExpected.empty()) expected.push_back(rt::replaceAll(c.lostExpected, "@", code));
        EXPECT_EQ(std::vector<std::string>(lost.begin() + static_cast<long>(lostBefore), lost.end()), expected);
    }
}

// A second session holds the lock of the depot row for longer than this session waits for a
// lock: each of the three writes times out on the server. The transfer depot still moves.
TEST_F(StockTest, DepotRowLockedByAnotherSession) {
    article("L1");
    depot("L1", {{"CodDep", q("D1")}, {"CanExiD", "10"}});
    // The wait is in seconds and applies to each write, so the three attempts take about three
    // seconds in all. With the server's usual value of 50 the test would run for minutes.
    conn->execute("SET SESSION innodb_lock_wait_timeout = 1");
    // A connection of its own is needed, as a session is never blocked by the row locks it holds
    // itself.
    auto other = std::make_shared<ado::Connection>();
    other->setConnectionString(db.connectionString());
    other->open();
    other->execute("START TRANSACTION");
    // The uncommitted UPDATE keeps the row locked until the ROLLBACK below. Plain reads don't wait
    // for that lock and still see 10, so it is the write of the routine that times out.
    other->execute("UPDATE Almacenes SET CanExiD = 99 WHERE CodArt = 'L1' AND CodDep = 'D1'");
    // INVALM is called alone, so only the two depots are involved and no article row is saved or
    // recounted.
    call("L1", R"(INVALM(@, "D1", 4, "+", {}, "D2"))");
    // Rolled back before the check, so the 99 is never stored and the D1 value read next is the
    // one the routine left: 10, not 14.
    other->execute("ROLLBACK");
    EXPECT_EQ(depotRows("L1", "CanExiD"), "D1 10.0000 | D2 -4.0000");
    EXPECT_EQ(lostChanges(),
              std::vector<std::string>{
                  "Existencia perdida, escritura rechazada: articulo L1, deposito D1, cantidad 4, signo +"});
}

// Another session adds 100 to the row between this program's read and its write of a +4
// movement: it holds the row's lock meanwhile and commits once the write waits for it. The write
// then finds the row changed, is refused and retried on the row as it is now, whatever the type of
// the stock columns.
TEST_F(StockTest, AChangeCommittedBetweenReadAndWriteIsRefusedAndRetried) {
    auto other = std::make_shared<ado::Connection>();
    other->setConnectionString(db.connectionString());
    other->open();
    int n = 0;
    for (const char* type : {"DECIMAL(18,4)", "DOUBLE", "FLOAT"}) {
        stockColumnsAs(type);
        const long long session = testsupport::sessionOf(conn);
        for (const char* depot : {"", "D1"}) {
            SCOPED_TRACE(std::string(type) + (*depot ? ", depot D1" : ", own stock"));
            const std::string code = std::string(1, 'B').append(std::to_string(++n));
            article(code);
            this->depot(code, {{"CodDep", q("D1")}, {"CanExiD", "10"}});
            other->execute("START TRANSACTION");
            if (*depot)
                other->execute("UPDATE Almacenes SET CanExiD = CanExiD + 100 WHERE CodArt = ? AND CodDep = 'D1'",
                               {Value::text(code)});
            else
                other->execute("UPDATE Articulos SET CanExi = CanExi + 100 WHERE CodArt = ?", {Value::text(code)});
            bool waited = false;
            std::thread committer([&] {
                waited = testsupport::waitUntil([&] { return waitsForARowLock(session); });
                other->execute("COMMIT");
            });
            call(code, std::string(R"(FUNCALEXI(@, DFECHA, 4, ")") + depot + R"(", 0, "V", "+"))");
            committer.join();
            EXPECT_TRUE(waited) << "the write did not wait for the other session";
            const std::string row = " WHERE CodArt = " + q(code);
            EXPECT_EQ(number("SELECT CanExi FROM Articulos" + row), *depot ? 10 : 114);
            EXPECT_EQ(number("SELECT CanExiD FROM Almacenes" + row), *depot ? 114 : 10);
            EXPECT_EQ(number("SELECT CanExiT FROM Articulos" + row), 124);
            if (!*depot) {
                EXPECT_EQ(db.scalar("SELECT StatusB FROM Articulos" + row), "2") << "the second attempt wrote it";
            }
        }
    }
    EXPECT_TRUE(lostChanges().empty());
}

// Two programs move one article at once, each by its own process and session: its own stock, a
// depot and a transfer between two more. Every change either lands or is named by a lost-change
// line of the program that dropped it, whatever the type of the stock columns.
TEST_F(StockTest, TwoProgramsMovingOneArticleLoseNoChangeSilently) {
    constexpr int kRounds = 200;  // each program's movements of each kind
    int n = 0;
    for (const char* type : {"DOUBLE", "FLOAT"}) {
        SCOPED_TRACE(type);
        stockColumnsAs(type);
        const std::string code = std::string(1, 'M').append(std::to_string(++n));
        article(code);
        for (const char* depot : {"D1", "D2", "D3"}) this->depot(code, {{"CodDep", q(depot)}, {"CanExiD", "10"}});

        // What each row should hold once every movement landed: by row, "" the own stock.
        std::map<std::string, double> expected = {{"", 10}, {"D1", 10}, {"D2", 10}, {"D3", 10}};
        testsupport::TempDir programs;
        std::string command;
        for (int program = 0; program < 2; ++program) {
            const auto folder = programs.path() / std::to_string(program);
            std::filesystem::create_directories(folder);
            std::ofstream movements(folder / "movements.txt");
            for (int i = 0; i < kRounds; ++i) {
                const int quantity = 1 + (i + program) % 3;
                for (const char* rest :
                     {R"("", 0, "V", "+"))", R"("D3", 0, "V", "-"))", R"("D1", 0, "V", "+", {}, "D2"))"})
                    movements << "FUNCALEXI(\"" << code << "\", Date(), " << quantity << ", " << rest << '\n';
                expected[""] += quantity;
                expected["D3"] -= quantity;
                expected["D1"] += quantity;
                expected["D2"] -= quantity;
            }
            command += testsupport::shellQuote(TARSO_STOCK_MOVEMENTS_PATH) + " " +
                       testsupport::shellQuote(folder.string()) + " " + testsupport::shellQuote(db.connectionString()) +
                       " " + testsupport::shellQuote((folder / "movements.txt").string()) +
                       (program == 0 ? " & first=$!; " : "; last=$?; wait $first && exit $last");
        }
        int status = -1;
        testsupport::runCommand(command, &status);
        ASSERT_EQ(status, 0) << "a program failed";

        // Each lost-change line names the row and the change it did not make.
        const std::regex line(R"(articulo (\S+), (existencia propia|deposito (\S+)), cantidad (\S+), signo ([+-]))");
        int lostLines = 0;
        for (int program = 0; program < 2; ++program) {
            const auto log =
                testsupport::readFile(programs.path() / std::to_string(program) / "Errores" / "eTarsodex.txt");
            for (const std::string& lost : lostChangesIn(log)) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(lost, m, line)) << lost;
                EXPECT_EQ(m[1].str(), code);
                expected[m[3].str()] -= (m[5].str() == "+" ? 1 : -1) * std::stod(m[4].str());
                ++lostLines;
            }
        }
        const std::string row = " WHERE CodArt = " + q(code);
        EXPECT_EQ(number("SELECT CanExi FROM Articulos" + row), expected[""]) << lostLines << " lost-change lines";
        for (const char* depot : {"D1", "D2", "D3"}) {
            EXPECT_EQ(number("SELECT CanExiD FROM Almacenes" + row + " AND CodDep = " + q(depot)), expected[depot])
                << depot << ", " << lostLines << " lost-change lines";
        }
    }
}

// Between two attempts the program dispatches window messages for 0.2 seconds of its clock;
// an attempt that succeeds does not pause.
TEST_F(StockTest, RetriesPauseWhileDispatchingWindowMessages) {
    // Qt picks its platform plugin while the application object is being built, so the variable
    // has to be set before `app`.
    if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);  // no windows on a desktop
    gui::Application app;
    // With a clock that stands still, a pause measured on it would never end by itself; the timer
    // below has to move it.
    testsupport::ScopedTestClock clock(0);  // moves only when the test moves it
    clock->setWall({rt::Date::fromYmd(2024, 6, 15), 10, 0, 0});
    // Every dispatch of the pause delivers this timer's tick, which moves the clock on.
    int ticks = 0;
    // Declared after `app`, `clock` and `ticks`, so it is destroyed before them. The timer needs
    // the application's event loop, and its handler holds references to the other two.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        ++ticks;
        // Four ticks of 50 ms make up one pause of 0.2 seconds, so the tick count measures how
        // long the routine kept dispatching without depending on real time.
        clock->advance(std::chrono::milliseconds(50));
    });
    // The interval is 1 ms of real time, short enough that the pauses pass quickly. Ticks are
    // delivered only while something dispatches events, which in this test is the pause itself.
    driver.start(1);

    article("P1");
    call("P1", R"(CALINV(@, DFECHA, 1, "V", "+"))");
    // The timer is already running, so a count of 0 shows that no pause was made after the first
    // attempt succeeded.
    EXPECT_EQ(ticks, 0);

    article("P2");
    // Two refusals make the first and second attempts fail and let the third through, which gives
    // exactly two pauses between attempts.
    refuseWrites("P2", 2);
    call("P2", R"(CALINV(@, DFECHA, 1, "V", "+"))");
    EXPECT_EQ(tries("P2"), "StatusB 1, StatusB 2, StatusB 3");
    EXPECT_GE(ticks, 8) << "two pauses of four 50 ms ticks";
    EXPECT_LE(ticks, 10) << "and the one-shot dispatch after each";
}

}  // namespace
