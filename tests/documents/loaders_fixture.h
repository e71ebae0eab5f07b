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
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"
#include "support/company_session.h"

#include "document_context.h"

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
