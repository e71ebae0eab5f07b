#pragma once

// A company session as the program holds one while it works on documents: a program folder
// with its "Errores" folder for the cycle log, the settings, a company database reached
// through OCONEXIONM and the template recordset ORCS ("Select * From numeros"), and rows
// inserted into that database per test. The pieces serve fixtures that need only some of
// them; CompanySessionTest puts them all together.

#include "platform/ado/ado.h"
#include "runtime/value.h"
#include "runtime/vars.h"
#include "support/dbserver.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// SQL text literal of a UTF-8 text: quotes doubled, backslashes escaped.
std::string q(const std::string& utf8);

using Columns = std::vector<std::pair<std::string, std::string>>;  // column, SQL literal

// The INSERT statement of one row, ended by ";" and a line feed.
std::string insertSql(const std::string& table, const Columns& columns);
// The columns with the changes laid over them: a column already there takes the new literal
// in its place, any other is added at the end.
Columns merged(Columns base, const Columns& changes);

// Opens a connection to the company database and declares OCONEXIONM (the connection) and
// ORCS (its recordset of "Select * From numeros") in the innermost variable scope; the
// connection.
std::shared_ptr<ado::Connection> connectCompany(const CompanyDb& db);

// One test's company session: the program folder with its logs, a variable scope with the settings, ZCODEMP
// "emp01" and its work folder "yy", and the company database connected as above. Torn down
// in the reverse order; the database goes with the fixture.
class CompanySessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void setText(const std::string& name, const std::string& text) { rt::vars().assign(name, rt::Value(text)); }
    static void set(const std::string& name, rt::Value v) { rt::vars().assign(name, std::move(v)); }

    void insert(const std::string& table, const Columns& columns) const { db.exec(insertSql(table, columns)); }

    // The cycle log "Errores/eTarsodex.txt" ("" while there is none).
    std::string log() const;

    TempDir dir;
    std::optional<ProgramFolder> programFolder;
    CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
    std::unique_ptr<rt::VarScope> scope;
};

}  // namespace testsupport
