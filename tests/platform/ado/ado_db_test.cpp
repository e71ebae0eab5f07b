/*
 * Exercises connections and recordsets through the ODBC driver on a live database, and checks what
 * was stored through the company database's own query calls. The fixture opens one connection
 * before each test, and its open() helper runs a statement on it and returns the recordset. A
 * recordset holds the rows fetched at its opening; changed fields stay pending until update() or a
 * move writes them, or cancelUpdate() drops them. A save looks for the row by the values it was
 * read with, so much of the code changes rows behind the recordset's back.
 */
#include "platform/ado/ado.h"

#include "runtime/text.h"
#include "support/dbserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

using rt::Value;
using rt::W1252;
using testsupport::CompanyDb;

namespace {

class AdoTest : public ::testing::Test {
protected:
    // Opening throws on failure, so a test whose connection cannot be made fails before its body
    // runs.
    void SetUp() override {
        conn = std::make_shared<ado::Connection>();
        conn->setConnectionString(db.connectionString());
        conn->open();
    }

    // The connection, the statement and the parameters must be in place before open() runs the
    // statement. Parameters go to the question marks by position. Cursor and lock keep their
    // defaults, which allow changes; a test that needs others builds its own recordset.
    std::shared_ptr<ado::Recordset> open(const std::string& sql, std::vector<Value> params = {}) {
        auto rs = std::make_shared<ado::Recordset>();
        rs->setActiveConnection(conn);
        rs->setSource(sql);
        rs->setParameters(std::move(params));
        rs->open();
        return rs;
    }

    // Declared before conn, so the connection is released first and the database object goes after
    // it.
    CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
};

// Converts the UTF-8 of this source to the Windows-1252 the program's texts are in. Literals with
// plain ASCII letters need no conversion and use Value::text directly.
Value text(const std::string& utf8) { return Value(W1252(utf8)); }

}  // namespace

TEST_F(AdoTest, ConnectionOpensClosesAndReopens) {
    EXPECT_TRUE(conn->isOpen());
    EXPECT_EQ(conn->connectionTimeout(), 60);
    EXPECT_EQ(conn->commandTimeout(), 60);
    // Opening twice is an error, whereas closing twice is not. The connection string survives a
    // close, so the same object can be opened again.
    EXPECT_THROW(conn->open(), rt::RuntimeError);
    conn->close();
    EXPECT_FALSE(conn->isOpen());
    conn->close();  // harmless
    EXPECT_THROW(conn->execute("UPDATE numeros SET Numero = 2"), rt::RuntimeError);
    conn->open();
    EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = 2"), 1);
    ado::Connection never;
    never.close();  // harmless too
}

TEST_F(AdoTest, ExecuteCountsTheRowsMatchedNotOnlyChanged) {
    // The row already holds 1, so the update matches it without changing it, and the count is
    // still 1. A caller can therefore read 0 as "no such row".
    EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = ? WHERE Serie = ?", {Value(1), Value::text("FE")}), 1);
    EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = 1 WHERE Serie = 'XX'"), 0);
}

TEST_F(AdoTest, BoundValuesOfEveryKindStayData) {
    db.exec("CREATE TABLE p (t VARCHAR(80), n DECIMAL(12,4), i INT, d DATE, l TINYINT, e VARCHAR(5))");
    // Quotes, a semicolon, a comment mark and a final backslash: pasted into the statement any of
    // these could alter it, while a bound value must be stored as it is.
    const std::string hostile = "O'Brien\"; DROP TABLE p; -- \\";
    conn->execute("INSERT INTO p VALUES (?, ?, ?, ?, ?, ?)",
                  {Value::text(hostile), Value(1234.5678), Value(-42), Value(rt::Date::fromYmd(2024, 2, 29)),
                   Value(true), Value()});
    // The empty date is stored as NULL, like the empty value in the first row, but empty text
    // stays an empty text.
    conn->execute("INSERT INTO p VALUES (?, ?, ?, ?, ?, ?)",
                  {Value::text(""), Value(0.1), Value(0), Value(rt::Date()), Value(false), Value::text("x")});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(db.query("SELECT t, n, i, d, l, e FROM p ORDER BY i"),
              (testsupport::Rows{{hostile, "1234.5678", "-42", "2024-02-29", "1", "NULL"},
                                 {"", "0.1000", "0", "NULL", "0", "x"}}));

    // The same values must also find their row when bound in a condition, which for the decimal
    // means that no digit is lost on the way.
    auto rs = open("SELECT i FROM p WHERE t = ? AND n = ? AND d = ? AND l = ?",
                   {Value::text(hostile), Value(1234.5678), Value(rt::Date::fromYmd(2024, 2, 29)), Value(true)});
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("i"), Value(-42));
    // A list has no column form, so binding one is refused.
    EXPECT_THROW(open("SELECT ?", {Value::list({})}), rt::RuntimeError);
}

TEST_F(AdoTest, RowsAreASnapshotWalkedWithEofAndBof) {
    auto rs = open("SELECT CodArt FROM Articulos ORDER BY CodArt");
    db.exec("INSERT INTO Articulos (CodArt) VALUES ('A2'), ('A3')");
    EXPECT_EQ(rs->recordCount(), 1);  // fetched at open
    // This recordset does see the two new rows, and it goes on showing A3 after the row has been
    // deleted from the table.
    rs = open("SELECT CodArt FROM Articulos ORDER BY CodArt");
    db.exec("DELETE FROM Articulos WHERE CodArt = 'A3'");
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_FALSE(rs->bof());
    std::vector<std::string> seen;
    while (!rs->eof()) {
        seen.push_back(rs->value(0).asText());
        rs->moveNext();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "A3"}));
    // Once past the last row, both another step forward and a read throw. moveLast() and
    // moveFirst() are still allowed and lead back to a row.
    EXPECT_THROW(rs->moveNext(), rt::RuntimeError);
    EXPECT_THROW(rs->value(0), rt::RuntimeError);
    rs->moveLast();
    EXPECT_EQ(rs->value(0), Value::text("A3"));
    // Three steps back from A3 pass A2 and A1 and end before the first row, where bof() is true
    // and eof() is not.
    rs->movePrevious();
    rs->movePrevious();
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_FALSE(rs->eof());
    EXPECT_THROW(rs->movePrevious(), rt::RuntimeError);
    rs->moveFirst();
    EXPECT_EQ(rs->value(0), Value::text("A1"));

    auto none = open("SELECT CodArt FROM Articulos WHERE CodArt = ?", {Value::text("ZZ")});
    // Without rows both ends are reported at once, so a loop on either one does not start.
    EXPECT_TRUE(none->eof());
    EXPECT_TRUE(none->bof());
    EXPECT_EQ(none->recordCount(), 0);
    EXPECT_EQ(none->fieldInfo("CodArt").type, ado::adVarWChar);  // described without a row
    EXPECT_THROW(none->value("CodArt"), rt::RuntimeError);
}

TEST_F(AdoTest, FieldsByNameInAnyCaseAndByPosition) {
    auto rs = open("SELECT CodCli, NomCli AS Nombre FROM Clientes WHERE CodCli = ?", {Value::text("C1")});
    ASSERT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->fieldInfo(1).name, "Nombre");
    for (const char* name : {"codcli", "CODCLI", "CodCli"}) EXPECT_EQ(rs->value(name), Value::text("C1")) << name;
    EXPECT_EQ(rs->value("NOMBRE"), text("Cliente Demo Ñandú S.A.S."));
    EXPECT_EQ(rs->fieldIndex("nombre"), 1);
    // An alias replaces the column's name, and the original is no longer found. fieldIndex()
    // answers -1 for an unknown name, while value() and fieldInfo() throw.
    EXPECT_EQ(rs->fieldIndex("NomCli"), -1);
    EXPECT_THROW(rs->value("NomCli"), rt::RuntimeError);
    // Positions count from 0, so 2 is already past the two columns.
    EXPECT_THROW(rs->value(2), rt::RuntimeError);
    EXPECT_THROW(rs->fieldInfo("Nada"), rt::RuntimeError);
}

TEST_F(AdoTest, ColumnTypesMapToTheCodesAdoReports) {
    // Precision and scale are 0 for the types that report none, such as texts, dates and BIT; the
    // integer types report their number of digits.
    struct Case {
        const char* table;
        const char* column;
        int type;
        int precision;
        int scale;
    } cases[] = {
        {"MaesFaVe", "RifCliDV", ado::adWChar, 0, 0},           // CHAR(1)
        {"MaesFaVe", "NomCli", ado::adVarWChar, 0, 0},          // VARCHAR
        {"MaesFaVe", "ObsVen", ado::adLongVarWChar, 0, 0},      // TEXT: long text
        {"DetaFaVe", "DesSer", ado::adLongVarWChar, 0, 0},      // LONGTEXT
        {"MaesFaVe", "FecFaVe", ado::adDBDate, 0, 0},           // DATE
        {"MaesFaVe", "Fecha", ado::adDBTimeStamp, 0, 0},        // DATETIME
        {"MaesFaVe", "FecModif", ado::adDBTimeStamp, 0, 0},     // TIMESTAMP
        {"MaesFaVe", "Hora", ado::adDBTime, 0, 0},              // TIME
        {"MaesFaVe", "Total", ado::adNumeric, 16, 2},           // DECIMAL(16,2)
        {"MaesFaVe", "TDCli", ado::adTinyInt, 3, 0},            // TINYINT
        {"Articulos", "ArtSer", ado::adUnsignedTinyInt, 3, 0},  // TINYINT UNSIGNED
        {"MaesFaVe", "TipFaVe", ado::adSmallInt, 5, 0},         // SMALLINT
        {"MaesFaVe", "EnviarFE", ado::adInteger, 10, 0},        // INT
        {"Seriales", "IdSerial", ado::adInteger, 10, 0},        // BIGINT under OPTION 16384
        {"Articulos", "Peso", ado::adSingle, 7, 0},             // FLOAT
        {"Articulos", "CanUnd", ado::adDouble, 15, 0},          // DOUBLE
        {"Clientes", "Bloqueado", ado::adBoolean, 0, 0},        // BIT(1)
        {"Articulos", "Foto", ado::adLongVarBinary, 0, 0},      // BLOB
    };
    for (const auto& c : cases) {
        auto rs = open(std::string("SELECT ") + c.column + " FROM " + c.table + " LIMIT 1");
        const ado::FieldInfo& f = rs->fieldInfo(0);
        EXPECT_EQ(f.type, c.type) << c.table << "." << c.column;
        EXPECT_EQ(f.precision, c.precision) << c.table << "." << c.column;
        EXPECT_EQ(f.numericScale, c.scale) << c.table << "." << c.column;
    }

    // Without the option flag 16384 a BIGINT is ADO's adBigInt.
    auto plain = std::make_shared<ado::Connection>();
    // 16387 is 16384 + 3, so this clears that one flag and leaves the rest of the option as it
    // was.
    plain->setConnectionString(rt::replaceAll(db.connectionString(), "OPTION=16387", "OPTION=3"));
    plain->open();
    ado::Recordset rs;
    rs.setActiveConnection(plain);
    rs.setSource("SELECT IdSerial FROM Seriales");
    rs.open();
    EXPECT_EQ(rs.fieldInfo(0).type, ado::adBigInt);
}

TEST_F(AdoTest, ValuesComeAsTheirKindsAndNullIsTheEmptyValue) {
    db.exec("UPDATE MaesFaVe SET Fecha = '2024-06-30 23:59:58', ObsVen = NULL, Total = 1234.56 WHERE NroFaVe = 'FE1'");
    db.exec("UPDATE Clientes SET Bloqueado = b'1' WHERE CodCli = 'C1'");
    auto rs = open("SELECT Fecha, FecFaVe, Hora, ObsVen, Total, TipFaVe, NomCli FROM MaesFaVe WHERE NroFaVe = ?",
                   {Value::text("FE1")});
    // Only the date of a DATETIME comes back; the time 23:59:58 is dropped. A TIME column, in
    // contrast, comes as text.
    EXPECT_EQ(rs->value("Fecha"), Value(rt::Date::fromYmd(2024, 6, 30)));
    EXPECT_EQ(rs->value("FecFaVe"), Value(rt::Date::fromYmd(2024, 6, 30)));
    EXPECT_EQ(rs->value("Hora"), Value::text("10:20:30"));
    EXPECT_TRUE(rs->value("ObsVen").isEmpty());
    EXPECT_EQ(rs->value("Total"), Value(1234.56));
    EXPECT_EQ(rs->value("TipFaVe"), Value(3));
    // A BIT(1) column gives a logical value, not the number 1.
    EXPECT_EQ(open("SELECT Bloqueado FROM Clientes")->value(0), Value(true));
    EXPECT_EQ(open("SELECT Peso FROM Articulos")->value(0), Value(500));
    db.exec("UPDATE Articulos SET FecUltC = '0000-00-00'");
    EXPECT_TRUE(open("SELECT FecUltC FROM Articulos")->value(0).isEmpty());  // the driver gives NULL
}

TEST_F(AdoTest, TextRoundTripsAsWindows1252InLatin1AndUtf8Columns) {
    db.exec(
        "CREATE TABLE u (id INT PRIMARY KEY, l VARCHAR(40) CHARACTER SET latin1, "
        "w VARCHAR(40) CHARACTER SET utf8mb4, m TEXT CHARACTER SET latin1)");
    // The euro sign is in Windows-1252 but not in ISO 8859-1. The server's latin1 is really the
    // Windows code page, so the sign fits that column too.
    const std::string sample = W1252("Ñandú, ó y 5 €");
    std::string longText;
    // The sample has 14 characters, one byte each in the code page, so the long text is 28000
    // bytes and still fits a TEXT column.
    for (int i = 0; i < 2000; ++i) longText += sample;  // read back in pieces
    conn->execute("INSERT INTO u VALUES (1, ?, ?, ?)", {Value(sample), Value(sample), Value(longText)});
    EXPECT_EQ(db.query("SELECT l, w FROM u"), (testsupport::Rows{{"Ñandú, ó y 5 €", "Ñandú, ó y 5 €"}}));
    // The text is also bound in the condition, so it must reach the server in a form that equals
    // what was stored.
    auto rs = open("SELECT l, w, m FROM u WHERE l = ?", {Value(sample)});
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("l"), Value(sample));
    EXPECT_EQ(rs->value("w"), Value(sample));
    // The length is checked apart from the content, so a piece lost or repeated shows up as a
    // plain number.
    EXPECT_EQ(rs->value("m").asText().size(), longText.size());
    EXPECT_EQ(rs->value("m"), Value(longText));
}

// A clone starts open, with the rows of its template, and uses the same connection. It must be
// closed before it gets a new statement, and neither that nor its reopening touches the template's
// rows, position or source.
TEST_F(AdoTest, CloneIsRepointedAndReopenedWhileTheTemplateStays) {
    auto orcs = open("Select * From numeros");
    auto copy = orcs->clone();
    EXPECT_TRUE(copy->isOpen());
    EXPECT_EQ(copy->value("Serie"), Value::text("FE"));
    copy->close();
    copy->setSource("Select NomCli From Clientes Where CodCli = ?");
    copy->setParameters({Value::text("C1")});
    copy->open();
    EXPECT_EQ(copy->value("NomCli"), text("Cliente Demo Ñandú S.A.S."));
    EXPECT_EQ(copy->lockType(), ado::adLockOptimistic);
    EXPECT_EQ(orcs->value("Numero"), Value(1));
    EXPECT_EQ(orcs->source(), "Select * From numeros");

    // Closing the connection closes its recordsets: the template can no longer be cloned.
    conn->close();
    EXPECT_FALSE(orcs->isOpen());
    EXPECT_FALSE(copy->isOpen());
    EXPECT_THROW(orcs->clone(), rt::RuntimeError);
    EXPECT_THROW(orcs->eof(), rt::RuntimeError);
    conn->open();
    EXPECT_FALSE(orcs->isOpen());  // a reopened connection does not bring them back
    ado::Recordset closed;
    // There is nothing to copy from a recordset that was never opened, so cloning it throws.
    EXPECT_THROW(closed.clone(), rt::RuntimeError);
}

TEST_F(AdoTest, RecordsetThatDidNotOpenFailsOnFirstUse) {
    ado::Recordset never;
    never.close();  // harmless
    EXPECT_FALSE(never.isOpen());
    EXPECT_THROW(never.eof(), rt::RuntimeError);
    EXPECT_THROW(never.value("x"), rt::RuntimeError);
    EXPECT_THROW(never.open(), rt::RuntimeError);  // no connection

    ado::Recordset bad;
    bad.setActiveConnection(conn);
    bad.setSource("Select * From NoSuchTable");
    // Caught by hand because the state, the server's code and the driver's text of the error are
    // all checked. The driver's text shows the table name in lower case although the statement has
    // it in mixed case.
    try {
        bad.open();
        FAIL() << "the open should fail";
    } catch (const ado::Error& e) {
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.nativeCode(), 1146);
        EXPECT_NE(e.driverText().find("nosuchtable"), std::string::npos) << e.what();
    }
    // After a failed open the recordset is simply closed: reading throws and closing it is
    // allowed.
    EXPECT_THROW(bad.eof(), rt::RuntimeError);
    bad.close();

    // A statement without rows runs and leaves the recordset closed, as in ADO.
    ado::Recordset update;
    update.setActiveConnection(conn);
    update.setSource("UPDATE numeros SET Numero = 7");
    update.open();
    EXPECT_FALSE(update.isOpen());
    EXPECT_EQ(db.scalar("SELECT Numero FROM numeros"), "7");
}

// A new value is visible through the recordset at once, but the table keeps the old one until
// update(). After that the recordset holds the saved values without being read again.
TEST_F(AdoTest, SavingARowUpdatesItsTableByPrimaryKey) {
    auto rs = open("Select * From MaesFaVe Where NroFaVe = ? And TipFaVe = ?", {Value::text("FE1"), Value(3)});
    rs->setValue("EnviarFE", Value(3));
    rs->setValue("Cufe", Value::text(std::string(96, 'a')));
    EXPECT_TRUE(rs->editPending());
    EXPECT_EQ(rs->value("EnviarFE"), Value(3));
    EXPECT_EQ(db.scalar("SELECT EnviarFE FROM MaesFaVe"), "0");
    rs->update();
    EXPECT_FALSE(rs->editPending());
    EXPECT_EQ(db.query("SELECT EnviarFE, Cufe FROM MaesFaVe"), (testsupport::Rows{{"3", std::string(96, 'a')}}));
    EXPECT_EQ(rs->value("EnviarFE"), Value(3));

    // Text with the code page's letters, and a join saved to the table of its changed fields.
    auto join = open("Select c.CodCli, c.NomCli, m.NroFaVe From Clientes c Join MaesFaVe m On m.CodCli = c.CodCli");
    join->setValue("NomCli", text("Ñoño & Cía."));
    join->update();
    EXPECT_EQ(db.scalar("SELECT NomCli FROM Clientes"), "Ñoño & Cía.");
    // The two changed fields belong to different tables, and one save can write to only one, so it
    // is refused as a whole. The changes stay pending after the refusal until they are cancelled.
    join->setValue("NomCli", Value::text("X"));
    join->setValue("NroFaVe", Value::text("Y"));
    EXPECT_THROW(join->update(), rt::RuntimeError);
    join->cancelUpdate();
    EXPECT_EQ(db.scalar("SELECT NomCli FROM Clientes"), "Ñoño & Cía.");
}

TEST_F(AdoTest, SavingARowOfATableWithoutKeyMatchesAllItsValues) {
    // The last two rows are alike in every column, so a condition on all the values cannot tell
    // them apart. Both saves must still succeed, leaving T2 in each.
    db.exec("INSERT INTO RecepcionparcialOP (NroTick, TallaR, TallaM) VALUES (1, 1, ''), (1, 2, ''), (1, 2, '')");
    auto rs = open("Select * From RecepcionparcialOP Where TallaM = '' And TallaR != 0");
    ASSERT_EQ(rs->recordCount(), 3);
    // Filling TallaM makes a row fail the statement's own condition, but the rows were fetched at
    // the opening, so the walk neither skips nor loses one.
    while (!rs->eof()) {
        std::string size = std::to_string(static_cast<int>(rs->value("TallaR").asNumber()));
        // insert() puts the letter before the digits and returns the changed string, so 1 becomes
        // "T1".
        rs->setValue("TallaM", Value::text(size.insert(0, 1, 'T')));
        rs->update();
        rs->moveNext();
    }
    EXPECT_EQ(db.query("SELECT TallaR, TallaM FROM RecepcionparcialOP ORDER BY TallaR"),
              (testsupport::Rows{{"1", "T1"}, {"2", "T2"}, {"2", "T2"}}));
}

// The new stock is worked out from the 10 read earlier, giving 11, while another session has
// stored 99. Saving 11 would wipe out that change, so the update is refused, and the StatusB set
// in the same save is not written either.
TEST_F(AdoTest, AWriteToARowChangedMeanwhileIsRefusedAndCancelled) {
    auto rs = open("Select * From Articulos Where CodArt = ?", {Value::text("A1")});
    db.exec("UPDATE Articulos SET CanExi = 99 WHERE CodArt = 'A1'");
    rs->setValue("CanExi", Value(rs->value("CanExi").asNumber() + 1));
    rs->setValue("StatusB", Value(1));
    EXPECT_THROW(rs->update(), rt::RuntimeError);
    // A refused save keeps the changes pending. They must be cancelled before the row is left,
    // because moving away would try to save them again.
    EXPECT_TRUE(rs->editPending());
    rs->cancelUpdate();
    EXPECT_FALSE(rs->editPending());
    // Cancelling goes back to the value as read, 10, and does not fetch the 99 now in the table.
    EXPECT_EQ(rs->value("CanExi"), Value(10));
    EXPECT_EQ(db.query("SELECT CanExi, StatusB FROM Articulos"), (testsupport::Rows{{"99.0000", "0"}}));

    // A change to another column of the row does not stand in the way.
    rs = open("Select * From Articulos Where CodArt = ?", {Value::text("A1")});
    // DesArt is not among the fields being saved, and the table has a key, so its new value is not
    // part of the condition.
    db.exec("UPDATE Articulos SET DesArt = 'otra' WHERE CodArt = 'A1'");
    rs->setValue("StatusB", Value(2));
    rs->update();
    EXPECT_EQ(db.scalar("SELECT StatusB FROM Articulos"), "2");

    // updateOrCancel: a refused save, or a field that cannot be set, leaves the row as read.
    db.exec("UPDATE Articulos SET StatusB = 5 WHERE CodArt = 'A1'");
    EXPECT_FALSE(rs->updateOrCancel({{"CanExi", Value(1)}, {"StatusB", Value(3)}}));
    // CanExi is set before the unknown column fails, and that first change must be dropped along
    // with the rest.
    EXPECT_FALSE(rs->updateOrCancel({{"CanExi", Value(1)}, {"NoSuchColumn", Value(3)}}));
    EXPECT_FALSE(rs->editPending());
    EXPECT_EQ(rs->value("StatusB"), Value(2));
    // The row has to be read again before a save can succeed, because the recordset's copy still
    // has the old StatusB.
    rs = open("Select * From Articulos Where CodArt = ?", {Value::text("A1")});
    EXPECT_TRUE(rs->updateOrCancel({{"StatusB", Value(3)}}));
    EXPECT_EQ(db.query("SELECT CanExi, StatusB FROM Articulos"), (testsupport::Rows{{"99.0000", "3"}}));
}

// FLOAT and DOUBLE columns are in a row save's condition, compared exactly with their values as
// read (and as saved since): an unchanged value always matches, one changed by the smallest step
// meanwhile never does. Keyed tables compare the changed column, tables without a key every one.
TEST_F(AdoTest, FloatingPointColumnsAsReadTellAChangedRowApart) {
    db.exec("CREATE TABLE fk (id INT PRIMARY KEY, f FLOAT, d DOUBLE, n INT DEFAULT 0)");
    db.exec("CREATE TABLE fn (id INT, f FLOAT, d DOUBLE, n INT DEFAULT 0)");
    struct Case {
        const char* name;
        const char* stored;  // SQL literal of the value the row holds at first
        Value set;           // the value the program then saves
        // False for a value outside the range of a FLOAT; such a case runs on the DOUBLE column
        // alone.
        bool fitsFloat = true;
    };
    const Case cases[] = {
        {"a tenth", "0.1", Value(0.1)},
        {"a small fraction", "1e-7", Value(1e-7)},
        {"a whole number beyond a float's digits", "123456789", Value(123456789)},
        {"near the largest float", "3.4e38", Value(3.4e38)},
        {"a sum in binary", "0.30000000000000004", Value(0.1 + 0.2)},
        {"zero, saved as negative zero", "0", Value(-0.0)},
        {"NULL", "NULL", Value()},
        {"beyond a float", "1e300", Value(1e300), false},
    };
    // The smallest step away from a value as the column holds it; 0 for NULL.
    auto stepAway = [](const Value& v, bool isFloat) {
        char text[32] = "0";
        if (v.isNumber() && isFloat) {
            // The step must be taken in the column's own width: the neighbour of a double lies so
            // close that a FLOAT column would round it back to the same value.
            const float f = static_cast<float>(v.asNumber());
            // Steps go upward, except from the largest value, where the next one up would be
            // infinity, which the column cannot hold.
            const float to = f == std::numeric_limits<float>::max() ? 0.0f : std::numeric_limits<float>::infinity();
            // 17 significant digits are enough to bring back exactly the same double when the text
            // is read.
            std::snprintf(text, sizeof text, "%.17g", static_cast<double>(std::nextafter(f, to)));
        } else if (v.isNumber()) {
            const double d = v.asNumber();
            const double to = d == std::numeric_limits<double>::max() ? 0.0 : std::numeric_limits<double>::infinity();
            std::snprintf(text, sizeof text, "%.17g", std::nextafter(d, to));
        }
        return std::string(text);
    };
    int id = 0;
    for (const Case& c : cases) {
        for (const char* column : {"f", "d"}) {
            const bool isFloat = column[0] == 'f';
            if (isFloat && !c.fitsFloat) continue;
            for (const char* table : {"fk", "fn"}) {
                SCOPED_TRACE(std::string(c.name) + ", " + column + " of " + table);
                const bool keyed = table[1] == 'k';
                // With a key, only a changed column is compared, so the floating-point column
                // itself has to be the one changed. Without a key every column is compared, so
                // changing n is enough to bring the other into the condition.
                const std::string changed = keyed ? column : "n";  // in the condition with its value as read
                // Each round has its own id and thus its own row, also in the table where id is
                // not a key.
                const std::string row = " WHERE id = " + std::to_string(++id);
                db.exec(std::string("INSERT INTO ") + table + " (id, " + column + ") VALUES (" + std::to_string(id) +
                        ", " + c.stored + ")");
                const std::string select = std::string("SELECT * FROM ") + table + row;

                // Unchanged: the value as read, then the values as saved, match.
                auto rs = open(select);
                EXPECT_TRUE(rs->updateOrCancel({{changed, Value(2)}}));
                EXPECT_TRUE(rs->updateOrCancel({{column, c.set}}));
                // This save is the one that compares with the value saved just before, without the
                // row having been read again.
                EXPECT_TRUE(rs->updateOrCancel({{changed, Value(3)}}));
                // In the keyed table n is never changed and keeps its default of 0; in the other
                // it holds the last save.
                EXPECT_EQ(db.scalar(std::string("SELECT n FROM ") + table + row), keyed ? "0" : "3");

                // Changed meanwhile by the smallest step: refused, and the other session's value stays.
                db.exec(std::string("UPDATE ") + table + " SET " + column + " = " + c.stored + row);
                rs = open(select);
                const std::string away = stepAway(rs->value(column), isFloat);
                db.exec(std::string("UPDATE ") + table + " SET " + column + " = " + away + row);
                rs->setValue(changed, Value(4));
                EXPECT_THROW(rs->update(), rt::RuntimeError);
                rs->cancelUpdate();
                // Reads the row afresh to show that the neighbouring value written meanwhile is
                // still there and that 4 did not get in.
                EXPECT_EQ(open(select)->value(column), Value(std::strtod(away.c_str(), nullptr)));
            }
        }
    }
}

TEST_F(AdoTest, CancelDropsPendingChanges) {
    auto rs = open("Select * From Clientes");
    rs->setValue("Correo", Value::text("otro@example.com"));
    rs->cancelUpdate();
    EXPECT_EQ(rs->value("Correo"), Value::text("cliente@example.com"));
    // With nothing pending update() returns without an error, so callers need not check
    // editPending() first.
    rs->update();  // nothing pending: nothing happens
    EXPECT_EQ(db.scalar("SELECT Correo FROM Clientes"), "cliente@example.com");
    rs->cancelUpdate();  // harmless
}

TEST_F(AdoTest, MovingAwaySavesThePendingChange) {
    db.exec("INSERT INTO Grupos (CodGru) VALUES ('G2')");
    auto rs = open("Select * From Grupos Order By CodGru");
    rs->setValue("DesGru", Value::text("primero"));
    // A move saves as update() does, so code that wants to give up its changes must cancel before
    // it moves.
    rs->moveNext();
    EXPECT_EQ(db.scalar("SELECT DesGru FROM Grupos WHERE CodGru = 'G1'"), "primero");
}

TEST_F(AdoTest, AddedRowsAreInsertedOnSave) {
    auto rs = open("Select * From Almacenes Where CodArt = ? And CodDep = ?", {Value::text("A1"), Value::text("D1")});
    ASSERT_TRUE(rs->eof());
    // The new row becomes the current one, so a recordset that was at its end is no longer there
    // and fields can be set.
    rs->addNew();
    EXPECT_FALSE(rs->eof());
    rs->setValue("CodArt", Value::text("A1"));
    rs->setValue("CodDep", Value::text("D1"));
    rs->setValue("CanExiD", Value(3));
    rs->setValue("TallaED05", Value(3));
    rs->update();
    EXPECT_EQ(rs->recordCount(), 1);
    // Columns that were not set, such as TallaED06, take the table's default in the inserted row.
    EXPECT_EQ(db.query("SELECT CodArt, CodDep, CanExiD, TallaED05, TallaED06 FROM Almacenes"),
              (testsupport::Rows{{"A1", "D1", "3.0000", "3.00", "0.00"}}));

    rs->addNew();
    rs->setValue("CodArt", Value::text("A1"));
    // Cancelling a new row removes it from the recordset and returns to the row that was current
    // before.
    rs->cancelUpdate();
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("CodDep"), Value::text("D1"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Almacenes"), "1");

    rs->addNew();
    rs->setValue("CodArt", Value::text("A1"));
    rs->setValue("CodDep", Value::text("D1"));  // the key exists already
    // Here the server itself refuses the insert. The new row stays in the recordset until it is
    // cancelled, after which the count is back to 1.
    EXPECT_THROW(rs->update(), ado::Error);
    rs->cancelUpdate();
    EXPECT_EQ(rs->recordCount(), 1);
}

TEST_F(AdoTest, AReadOnlyRecordsetRefusesChanges) {
    ado::Recordset rs;
    rs.setActiveConnection(conn);
    rs.setSource("Select * From Clientes");
    // The lock type is chosen before the opening. Changes are then refused as soon as a field is
    // set, not only when the row is saved.
    rs.setLockType(ado::adLockReadOnly);
    rs.open();
    EXPECT_THROW(rs.setValue("NomCli", Value::text("x")), rt::RuntimeError);
    EXPECT_THROW(rs.addNew(), rt::RuntimeError);
}

TEST_F(AdoTest, AStatementLongerThanTheCommandTimeoutFailsAndTheConnectionGoesOn) {
    // The timeout is changed on an open connection and must apply to statements run from now on,
    // through a recordset as well as through execute().
    conn->setCommandTimeout(1);
    ado::Recordset rs;
    rs.setActiveConnection(conn);
    rs.setSource("SELECT SLEEP(20) AS s");
    auto start = std::chrono::steady_clock::now();
    try {
        rs.open();
        ADD_FAILURE() << "the statement should time out";
    } catch (const ado::Error& e) {
        EXPECT_EQ(e.sqlState(), "HYT00") << e.what();
    }
    // The statement would take 20 seconds, so ending in under 10 shows that it was broken off; the
    // wide margin allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(rs.isOpen());
    EXPECT_THROW(conn->execute("UPDATE numeros SET Numero = SLEEP(20)"), ado::Error);
    // A statement that timed out must not leave the connection blocked or unusable for the next
    // one.
    EXPECT_EQ(conn->execute("UPDATE numeros SET Numero = 5"), 1);
    EXPECT_EQ(db.scalar("SELECT Numero FROM numeros"), "5");
}

TEST_F(AdoTest, ConnectErrorsCarryTheDriversDiagnosticButNoSecret) {
    struct Case {
        std::string connectionString;
        std::string secret;
        std::string sqlState;
        // The server's error number, which is compared only when sqlState is not empty: without a
        // driver no server has answered.
        long native;
    };
    const auto& server = db.server();
    // A user whose password is also the name of the database asked for: the driver's text
    // ("Unknown database '...'") would show it.
    const std::string user = db.name() + "_u", secret = "Pw" + db.name();
    // The user gets rights on the database that does not exist. Without them the server would
    // refuse access instead of reporting an unknown database, and the name would not be tested in
    // that message.
    db.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + secret + "'; GRANT ALL ON `" + secret + "`.* TO '" +
            user + "'@'%'");
    const std::string base =
        "DRIVER={MySQL ODBC 5.1 Driver};  SERVER=" + server.host + "; Port=" + std::to_string(server.port) + "; ";
    Case cases[] = {
        {base + "DATABASE=" + db.name() + "; UID=root; PWD=wrong-Secret-1; OPTION=16387", "wrong-Secret-1", "28000",
         1045},
        {base + "DATABASE=" + secret + "; UID=" + user + "; PWD=" + secret + "; OPTION=16387", secret, "42000", 1049},
        {"DRIVER={No Such Driver};  SERVER=x; PWD=Driverless-Secret; OPTION=16387", "Driverless-Secret", "", 0},
    };
    for (const auto& c : cases) {
        ado::Connection bad;
        bad.setConnectionString(c.connectionString);
        try {
            bad.open();
            ADD_FAILURE() << "should not connect: " << c.sqlState;
        } catch (const ado::Error& e) {
            std::string message = e.what();
            if (!c.sqlState.empty()) {
                EXPECT_EQ(e.sqlState(), c.sqlState) << message;
                EXPECT_EQ(e.nativeCode(), c.native) << message;
            }
            EXPECT_FALSE(e.driverText().empty());
            // Both sides are put in capitals, so the secret is also found if the driver or the
            // server changed its case.
            EXPECT_EQ(rt::upper(message).find(rt::upper(c.secret)), std::string::npos) << message;
            EXPECT_EQ(message.find("PWD="), std::string::npos) << message;
            if (c.sqlState == "42000") {
                // The rest of the message must survive: only the name is masked, so the cause can
                // still be read.
                EXPECT_NE(message.find("Unknown database '***'"), std::string::npos) << message;
            }
        }
        EXPECT_FALSE(bad.isOpen());
    }
    // The account belongs to the whole server, so it must be removed here. The checks above record
    // failures without leaving the test, which lets a failing case still reach this line.
    db.exec("DROP USER '" + user + "'@'%'");
}
