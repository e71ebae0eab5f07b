/*
 * Runs the connection and recordset routines against a live database server and checks both what
 * they hand back and what they write to the log in a temporary program folder. The routines come
 * in pairs taking the same arguments: of each pair one adds an error line to the log and the other
 * leaves it empty. Each fixture test has its own folder, pinned clock and company database, so the
 * log can be compared as a whole. The last test does without the fixture and builds a private
 * server with several databases.
 */
#include "frame/database.h"

#include "platform/ado/error.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "support/dbserver.h"
#include "support/program_folder.h"
#include "support/tempdir.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using rt::Value;
using testsupport::CompanyDb;

namespace {

const std::string kDriver = "MySQL ODBC 5.1 Driver";

class DatabaseRoutines : public ::testing::Test {
protected:
    // Log lines carry the time of day, so the clock is pinned to let the tests compare whole lines
    // such as " Error 10:20:30".
    void SetUp() override { clock->setWall({rt::Date::fromYmd(2024, 6, 30), 10, 20, 30}); }
    std::string log() const { return testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"); }
    // Entries are appended, so a test empties the file between steps; log() then shows the entry
    // of the last step alone.
    void clearLog() const { testsupport::writeFile(dir.path() / "Errores" / "eTarsodex.txt", ""); }
    frame::DatabaseOpen openCompany(bool logging) const {
        const auto& s = db.server();
        return logging ? frame::ABREBDADO(kDriver, s.port, s.host, db.name(), s.user, s.password)
                       : frame::ABREBDMYSQL(kDriver, s.port, s.host, db.name(), s.user, s.password);
    }

    // The order of the members matters: programFolder is built from the path of dir, and being
    // destroyed in reverse order it goes before the folder itself does.
    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path(), testsupport::ProgramFolder::WithLogs};
    testsupport::ScopedTestClock clock;
    CompanyDb db;
};

}  // namespace

TEST_F(DatabaseRoutines, ConnectionTwinsReportFailureAndOnlyOneLogs) {
    const auto& s = db.server();
    // Each case spoils one argument of a connection that otherwise works, so the failure can only
    // come from that argument.
    struct Case {
        const char* name;
        double port;
        std::string database;
        std::string password;
    } cases[] = {
        {"wrong password", static_cast<double>(s.port), db.name(), "not-the-password"},
        {"unknown database", static_cast<double>(s.port), "no_such_database", s.password},
        {"closed port", 1, db.name(), s.password},
        {"port above 9999", 10000, db.name(), s.password},
    };
    for (const auto& c : cases) {
        clearLog();
        frame::DatabaseOpen r = frame::ABREBDADO(kDriver, c.port, s.host, c.database, s.user, c.password);
        ASSERT_FALSE(r.opened.ok()) << c.name;
        EXPECT_FALSE(r.opened.reason().empty()) << c.name;
        EXPECT_EQ(r.opened.reason().find(c.password), std::string::npos) << c.name;
        // A failed open still hands back a connection object, only closed. Callers must therefore
        // look at opened; a test of conn for null tells them nothing.
        ASSERT_TRUE(r.conn) << c.name;
        EXPECT_FALSE(r.conn->isOpen()) << c.name;
        EXPECT_EQ(log(), " Error 10:20:30\r\n") << c.name;  // neither the string nor the error

        clearLog();
        r = frame::ABREBDMYSQL(kDriver, c.port, s.host, c.database, s.user, c.password);
        EXPECT_FALSE(r.opened.ok()) << c.name;
        EXPECT_EQ(log(), "") << c.name;
    }

    frame::DatabaseOpen good = openCompany(true);
    EXPECT_TRUE(good.opened.ok());
    EXPECT_TRUE(good.conn->isOpen());
    EXPECT_EQ(good.conn->connectionTimeout(), 60);
    EXPECT_EQ(good.conn->commandTimeout(), 60);
    // The log was last emptied before the silent twin's final case, so an empty log here shows
    // that a successful open through the logging twin writes nothing.
    EXPECT_EQ(log(), "");
}

TEST_F(DatabaseRoutines, RecordsetTwinsHandBackTheRecordsetEitherWay) {
    auto conn = openCompany(false).conn;
    auto rs = frame::ABRETABLAADO(conn, "Select NomCli From Clientes Where CodCli = ?", {Value::text("C1")});
    ASSERT_TRUE(rs->isOpen());
    EXPECT_EQ(rs->value("NomCli"), Value(rt::W1252("Cliente Demo Ñandú S.A.S.")));
    EXPECT_EQ(rs->cursorType(), 2);
    EXPECT_EQ(rs->lockType(), 3);
    EXPECT_EQ(rs->cursorLocation(), 3);
    EXPECT_EQ(log(), "");

    // A statement that fails does not throw here: the routine returns a recordset that is not
    // open, and the error surfaces at its first use, such as eof().
    rs = frame::ABRETABLAADO(conn, "Select * From NoSuchTable");
    EXPECT_FALSE(rs->isOpen());
    EXPECT_THROW(rs->eof(), rt::RuntimeError);
    EXPECT_EQ(log(), " Error ADO 10:20:30\r\n");

    clearLog();
    rs = frame::ABRETABLAMYSQL(conn, "Select * From NoSuchTable");
    EXPECT_THROW(rs->eof(), rt::RuntimeError);
    EXPECT_EQ(log(), "");

    // A closed connection: the open fails inside the routine.
    conn->close();
    rs = frame::ABRETABLAADO(conn, "Select * From numeros");
    EXPECT_FALSE(rs->isOpen());
    EXPECT_EQ(log(), " Error ADO 10:20:30\r\n");
    // A null connection is treated differently from a closed one: it throws at once and no
    // recordset comes back.
    EXPECT_THROW(frame::ABRETABLAADO(nullptr, "Select 1"), rt::RuntimeError);
}

// In an ODBC connection string a semicolon ends an attribute and a closing brace ends a quoted
// value. Put in unquoted, this password would be cut short and its tail read as a DATABASE
// attribute, so the test asks the server which database it is in.
TEST_F(DatabaseRoutines, APasswordWithSemicolonAndBracesConnects) {
    const auto& s = db.server();
    const std::string user = db.name() + "_q", password = "p;w}x{y; DATABASE=mysql";
    db.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + password + "'; GRANT ALL ON `" + db.name() + "`.* TO '" +
            user + "'@'%'");
    frame::DatabaseOpen r = frame::ABREBDADO(kDriver, s.port, s.host, db.name(), user, password);
    EXPECT_TRUE(r.opened.ok());
    auto rs = frame::ABRETABLAMYSQL(r.conn, "Select DATABASE() As d");
    EXPECT_EQ(rs->value("d"), Value::text(db.name()));  // the password added no attribute
    EXPECT_EQ(log(), "");
    // Accounts belong to the server and not to one database, so this one has to be dropped
    // separately.
    db.exec("DROP USER '" + user + "'@'%'");
}

TEST_F(DatabaseRoutines, RoutinesAreReachableByName) {
    frame::registerDatabaseRoutines();
    const auto& s = db.server();
    rt::Args open({Value::text(kDriver), Value(s.port), Value::text(s.host), Value::text(db.name()),
                   Value::text(s.user), Value::text(s.password)});
    // Called by name, the open returns a list of two: whether it opened, then the connection,
    // which later calls take as their first argument.
    Value pair = rt::registry().call("ABREBDADO", open);
    ASSERT_TRUE(pair.isList());
    ASSERT_EQ(pair.asList()->size(), 2u);
    EXPECT_EQ((*pair.asList())[0], Value(true));
    Value conn = (*pair.asList())[1];

    // The parameter list is the sixth argument, so the third to fifth are passed empty to reach
    // it.
    rt::Args table({conn, Value::text("Select CodArt From Articulos Where CodArt = ?"), Value(), Value(), Value(),
                    Value::list({Value::text("A1")})});
    Value rs = rt::registry().call("ABRETABLAMYSQL", table);
    EXPECT_EQ(rs.asObjectOf<ado::Recordset>()->value("CodArt"), Value::text("A1"));

    rt::Args nothing({Value(), Value::text("Select 1")});
    EXPECT_THROW(rt::registry().call("ABRETABLAADO", nothing), rt::RuntimeError);
    // The port must be a number; text made of digits is not converted.
    rt::Args textPort({Value::text(kDriver), Value::text("3306"), Value::text(s.host), Value::text(db.name()),
                       Value::text(s.user), Value::text(s.password)});
    EXPECT_THROW(rt::registry().call("ABREBDADO", textPort), rt::RuntimeError);

    // The production-board program's silent set.
    frame::registerDatabaseRoutines(false);
    rt::Args wrong({Value::text(kDriver), Value(1), Value::text(s.host), Value::text(db.name()), Value::text(s.user),
                    Value::text(s.password)});
    EXPECT_EQ((*rt::registry().call("ABREBDADO", wrong).asList())[0], Value(false));
    rt::Args bad({conn, Value::text("Select * From NoSuchTable")});
    rt::registry().call("ABRETABLAADO", bad);
    // This also covers the two calls refused above for their arguments, which left no line either.
    EXPECT_EQ(log(), "");
}

TEST(PrivateServer, HoldsTheAdministrationCredentialsAndCompanyDatabases) {
    testsupport::PrivateServer server({"emp01", "emp02"});
    const auto& s = server.info();
    frame::DatabaseOpen admin = frame::ABREBDMYSQL(kDriver, s.port, s.host, "morvantae", s.user, s.password);
    ASSERT_TRUE(admin.opened.ok());
    auto empresas = frame::ABRETABLAMYSQL(admin.conn, "Select * From Empresas Where Marca = '*'");
    ASSERT_FALSE(empresas->eof());
    // The code is trimmed and lowercased first, so padding or capitals in the stored value do not
    // matter.
    EXPECT_EQ(rt::lower(rt::trim(empresas->value("CODEMP").asText())), "emp01");

    frame::DatabaseOpen cred = frame::ABREBDMYSQL(kDriver, s.port, s.host, "credenfe", s.user, s.password);
    ASSERT_TRUE(cred.opened.ok());
    auto row = frame::ABRETABLAMYSQL(cred.conn, "Select * From credenfe Where Prefix = ?", {Value::text("FE")});
    ASSERT_FALSE(row->eof());
    EXPECT_EQ(row->fieldCount(), 37);
    for (int i = 0; i < row->fieldCount(); ++i) EXPECT_EQ(row->fieldInfo(i).type, ado::adVarWChar) << i;
    EXPECT_EQ(row->value("SentFolder"), Value::text("FacturaElectronica\\SentFE\\"));

    for (const char* company : {"emp01", "emp02"}) {
        frame::DatabaseOpen c = frame::ABREBDMYSQL(kDriver, s.port, s.host, company, s.user, s.password);
        ASSERT_TRUE(c.opened.ok()) << company;
        EXPECT_FALSE(frame::ABRETABLAMYSQL(c.conn, "Select * From numeros")->eof()) << company;
    }
    EXPECT_EQ(server.query("emp01", "SELECT COUNT(*) FROM articulos"), (testsupport::Rows{{"1"}}));
}
