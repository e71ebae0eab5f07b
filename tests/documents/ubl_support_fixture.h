/*
 * Puts one supplier, P2, three articles and the open support work tables in place before a test
 * runs. A test then writes a purchase with header() and line() under one number, with purchase()
 * building the line's columns, and calls load() to set the variables and run the loader. The
 * folder of the work tables stays in work, because TearDown() needs it to clean up.
 */
#pragma once

// The support builder's fixture: a supplier and articles in the company database, purchase
// documents written as MaesFaCo and DetaFaCo rows and loaded as the support cycle loads them.

#include <string>
#include <vector>

#include "documents/lookups.h"
#include "ubl_fixture.h"

namespace ubltest {

class UblSupportTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // When the check below fails, googletest skips the test body but still runs TearDown(),
        // which takes the folder from work.
        work = documents::prepareSupportWorkTables();
        ASSERT_TRUE(work.opened.ok());
        documentstest::setSupportCycleContext();

        insert("Proveedores", {{"CodPro", q("P2")},
                               {"TDPro", "2"},
                               {"RifPro", q("79-123-456")},
                               {"RifProDV", q("0")},
                               {"PNaJuEx", "1"},
                               {"NomPro", q("  Pedro \"Pepe\" Núñez & Cía  ")},
                               {"DirPro", q("Vereda El Rosal")},
                               {"ZonPos", q("")},
                               {"Ciudad", q("Rionegro")},
                               {"Estado", q("Antioquia")},
                               {"Pais", q("Colombia")}});
        // Values are SQL literals: text goes through q(), while numbers and NULL are written bare.
        // NODESC thus has a null description, not an empty one.
        for (const Columns& article :
             std::vector<Columns>{{{"CodArt", q("B1")}, {"DesArt", q("Café en grano")}, {"Iva", "0"}},
                                  {{"CodArt", q("X7")}, {"DesArt", q("Transporte")}, {"Iva", "7"}},
                                  {{"CodArt", q("NODESC")}, {"DesArt", "NULL"}, {"Iva", "0"}}})
            insert("Articulos", article);
    }

    void TearDown() override {
        documents::cleanUpSupportWorkTables(work.folder);
        BuilderTest::TearDown();
    }

    void header(const std::string& number, Columns columns) const {
        Columns row = {{"CodPro", q("P2")},          {"NroFaCo", q(number)},  {"TipFaCo", "1"},
                       {"FecFaCo", q("2024-03-15")}, {"Hora", q("10:20:30")}, {"EnviarDS", "2"}};
        row.insert(row.end(), columns.begin(), columns.end());
        insert("MaesFaCo", row);
    }

    void line(const std::string& number, Columns columns) const {
        // The key repeats what header() writes, P2, the number and type 1, so that the line
        // belongs to that document.
        columns.insert(columns.begin(), {{"CodPro", q("P2")}, {"NroFaCo", q(number)}, {"TipFaCo", "1"}});
        insert("DetaFaCo", columns);
    }

    // Sets the document context as the support cycle does and loads the document.
    void load(const std::string& number) {
        setText("CNROFACO", number);
        set("CTIPFACO", Value(1));
        setText("CSERIEFC", "DE");
        setText("CCODPRO", "P2");
        set("CRIFPRO", documents::FUNSELPRO(Value::text("P2"), "RifPro"));
        set("CPNAJUEX", documents::FUNSELPRO(Value::text("P2"), "PNAJUEX"));
        setCurrencyContext(1, 0, "COP", 1);
        // ASSERT returns only from this method, so a failed load doesn't by itself stop the
        // calling test.
        ASSERT_TRUE(documents::CARGARFC(rt::vars().read("ACAMPOSGET")));
    }

    fs::path file(const std::string& name) const { return sent() / name; }

    documents::WorkTables work;
};

// A purchase line of one unit, or of the quantity among the further columns.
inline Columns purchase(const char* article, const char* price, const char* vat, const Columns& more = {}) {
    Columns c = {{"CodArt", q(article)}, {"CanCom", "1"}, {"PreCom", price}, {"IvaCom", vat}};
    for (const auto& [column, literal] : more) {
        // A given quantity replaces the default in place, so that CanCom isn't listed twice:
        // {"CanCom", "3"} turns c[1] from 1 into 3.
        if (column == "CanCom")
            c[1].second = literal;
        else
            c.emplace_back(column, literal);
    }
    return c;
}

}  // namespace ubltest
