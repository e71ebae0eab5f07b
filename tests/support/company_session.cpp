/*
 * Builds the surroundings that document code expects, and the SQL text to fill its tables. SetUp()
 * works in a fixed order, from program folder to variable scope, settings, work folder and
 * connection. The SQL helpers pass around pairs of a column and a finished literal, so text goes
 * through q() before insertSql() joins it.
 */
#include "support/company_session.h"

#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/settings.h"

#include <filesystem>

namespace testsupport {
namespace fs = std::filesystem;

std::string q(const std::string& utf8) {
    std::string out = "'";
    // O'Neil becomes 'O''Neil'. Backslashes are doubled because MySQL and MariaDB read them as
    // escapes by default.
    for (char c : utf8) out += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

std::string insertSql(const std::string& table, const Columns& columns) {
    std::string names, values;
    for (const auto& [column, literal] : columns) {
        names += (names.empty() ? "`" : ", `") + column + "`";
        // Literals go in as given, so numbers, NULL and expressions need no quotes.
        values += (values.empty() ? "" : ", ") + literal;
    }
    return "INSERT INTO `" + table + "` (" + names + ") VALUES (" + values + ");\n";
}

Columns merged(Columns base, const Columns& changes) {
    for (const auto& [column, literal] : changes) {
        bool replaced = false;
        // Every base entry of that name is changed; when the changes repeat a column, the last one
        // wins.
        for (auto& existing : base)
            if (existing.first == column) existing.second = literal, replaced = true;
        if (!replaced) base.emplace_back(column, literal);
    }
    return base;
}

std::shared_ptr<ado::Connection> connectCompany(const CompanyDb& db) {
    auto conn = std::make_shared<ado::Connection>();
    conn->setConnectionString(db.connectionString());
    conn->open();
    rt::vars().declare("OCONEXIONM", rt::Value(rt::ObjectPtr(conn)));
    rt::vars().declare("ORCS", rt::Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn, "Select * From numeros"))));
    return conn;
}

void CompanySessionTest::SetUp() {
    programFolder.emplace(dir.path(), ProgramFolder::WithLogs);
    // The scope has to be open before the settings and the connection variables are declared in
    // it.
    scope = std::make_unique<rt::VarScope>();
    frame::createSettings();
    setText("ZCODEMP", "emp01");
    fs::create_directories(documents::workFolder("yy"));
    conn = connectCompany(db);
}

void CompanySessionTest::TearDown() {
    // conn is left to the fixture's destructor, which releases it before db, declared earlier,
    // drops the database.
    scope.reset();
    programFolder.reset();
}

std::string CompanySessionTest::log() const { return readFile(dir.path() / "Errores" / "eTarsodex.txt"); }

}  // namespace testsupport
