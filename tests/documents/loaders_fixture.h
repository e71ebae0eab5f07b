#pragma once

// What the loader tests share: the company session of one test (support/company_session.h)
// with its rows inserted per test, the cycles' context (document_context.h), and the work
// tables read back through the work-table engine.

#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"
#include "support/company_session.h"

#include "document_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loadertest {

namespace fs = std::filesystem;
using rt::Value;
using testsupport::Columns;
using testsupport::merged;
using testsupport::q;
using Record = std::map<std::string, Value>;  // field (upper case), value

class LoaderTest : public testsupport::CompanySessionTest {
protected:
    static Value var(const std::string& name) { return *rt::vars().find(name); }
    static std::string varText(const std::string& name) { return var(name).asText(); }

    // An article with a description and the unit "UND" unless the columns say otherwise.
    void article(const std::string& code, const Columns& more = {}) const {
        insert("Articulos", merged({{"CodArt", q(code)}, {"DesArt", q("Art " + code)}, {"Unidad", q("UND")}}, more));
    }

    // Takes a table out of reach (its queries fail) and back.
    void hide(const std::string& table) const { db.exec("RENAME TABLE `" + table + "` TO `" + table + "_off`"); }
    void unhide(const std::string& table) const { db.exec("RENAME TABLE `" + table + "_off` TO `" + table + "`"); }

    // A loader stops with a RuntimeError at a line whose kind is no position of the kinds' list,
    // and where the article lookup cannot be made; a good document "GOOD" loads after each.
    // write(number, columns) makes a document of one line of article A1 with those columns.
    void expectBadLinesStopTheLoader(const std::function<void(const std::string&, const Columns&)>& write,
                                     const std::function<bool(const std::string&)>& load, const std::string& kindColumn,
                                     const std::string& badKind, const std::string& kindList) const {
        write("POS", {{kindColumn, badKind}});
        try {
            load("POS");
            ADD_FAILURE() << "no error for " << kindColumn << " " << badKind;
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(std::string(e.what()), kindColumn + " " + badKind + " is not a position of " + kindList);
        }
        EXPECT_TRUE(load("GOOD"));

        write("LOOK", {});
        hide("Articulos");
        EXPECT_THROW(load("LOOK"), rt::RuntimeError);
        unhide("Articulos");
        EXPECT_TRUE(load("GOOD"));
    }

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
};

}  // namespace loadertest
