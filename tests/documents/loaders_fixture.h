#pragma once

// What the loader tests share: a program folder with its work folder and cycle log, the
// settings, a company database reached through OCONEXIONM and the template ORCS, rows
// inserted per test, and the work tables read back through the work-table engine.

#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"
#include "support/dbserver.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loadertest {

namespace fs = std::filesystem;
using rt::Value;

// SQL text literal of a UTF-8 text.
inline std::string q(const std::string& utf8) {
    std::string out = "'";
    for (char c : utf8) out += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

using Columns = std::vector<std::pair<std::string, std::string>>;  // column, SQL literal
using Record = std::map<std::string, Value>;                       // field (upper case), value

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::setProgramFolder(dir.withSlash());
        fs::create_directories(dir.path() / "Errores");
        scope = std::make_unique<rt::VarScope>();
        frame::createSettings();
        setText("ZCODEMP", "emp01");
        fs::create_directories(documents::workFolder("yy"));

        conn = std::make_shared<ado::Connection>();
        conn->setConnectionString(db.connectionString());
        conn->open();
        set("OCONEXIONM", Value(rt::ObjectPtr(conn)));
        set("ORCS", Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn, "Select * From numeros"))));
    }

    void TearDown() override {
        scope.reset();
        os::setProgramFolder("");
    }

    static void setText(const std::string& name, const std::string& text) { rt::vars().assign(name, Value(text)); }
    static void set(const std::string& name, Value v) { rt::vars().assign(name, std::move(v)); }
    static Value var(const std::string& name) { return *rt::vars().find(name); }
    static std::string varText(const std::string& name) { return var(name).asText(); }

    void insert(const std::string& table, const Columns& columns) const {
        std::string names, values;
        for (const auto& [column, literal] : columns) {
            names += (names.empty() ? "`" : ", `") + column + "`";
            values += (values.empty() ? "" : ", ") + literal;
        }
        db.exec("INSERT INTO `" + table + "` (" + names + ") VALUES (" + values + ")");
    }

    // An article with a description and the unit "UND" unless the columns say otherwise.
    void article(const std::string& code, const Columns& more = {}) const {
        Columns row = {{"CodArt", q(code)}, {"DesArt", q("Art " + code)}, {"Unidad", q("UND")}};
        for (const auto& [column, literal] : more) {
            bool given = false;
            for (auto& [c, l] : row)
                if (c == column) l = literal, given = true;
            if (!given) row.emplace_back(column, literal);
        }
        insert("Articulos", row);
    }

    // Takes a table out of reach (its queries fail) and back.
    void hide(const std::string& table) const { db.exec("RENAME TABLE `" + table + "` TO `" + table + "_off`"); }
    void unhide(const std::string& table) const { db.exec("RENAME TABLE `" + table + "_off` TO `" + table + "`"); }

    // Every visible record of an open work table, read through the engine.
    static std::vector<Record> records(const std::string& alias) {
        wt::Table* t = wt::areas().find(alias);
        EXPECT_NE(t, nullptr) << alias;
        std::vector<Record> out;
        if (!t) return out;
        for (t->goTop(); !t->eof(); t->skip()) {
            Record r;
            for (const wt::Field& f : t->structure()) r[rt::upper(f.name)] = t->read(f.name);
            out.push_back(std::move(r));
        }
        return out;
    }
    static double num(const Record& r, const std::string& field) { return r.at(field).asNumber(); }
    static std::string txt(const Record& r, const std::string& field) { return rt::trimRight(r.at(field).asText()); }
    static bool isBlankRecord(const Record& r) {
        for (const auto& [field, value] : r)
            if (!value.isBlank()) return false;
        return true;
    }

    std::string log() const { return testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"); }

    testsupport::TempDir dir;
    testsupport::CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
    std::unique_ptr<rt::VarScope> scope;
};

} // namespace loadertest
