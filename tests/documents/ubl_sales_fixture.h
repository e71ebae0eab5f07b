/*
 * Adds two customers and eight articles to the company database and takes a sales document from
 * rows to the loaded state its builder starts from. A test calls header, then line for its article
 * rows, then load, which reads the MaesFaVe row back, sets the context variables from it and runs
 * CARGARFV last. Both rows have to be stored before load, and the builder runs after it. The work
 * tables opened in SetUp are held in one member until TearDown cleans them up. The free functions
 * at the end are small checks on codes, folder names and text.
 */
#pragma once

// The sales builders' fixture: customers and articles in the company database, documents
// written as MaesFaVe and DetaFaVe rows and loaded as the sales cycle loads them.

#include <string>
#include <vector>

#include "documents/lookups.h"
#include "ubl_fixture.h"

namespace ubltest {

inline const std::string kCrlf = "\r\n";

class UblSalesTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        work = documents::prepareSalesWorkTables();
        ASSERT_TRUE(work.opened.ok());
        documentstest::setSalesCycleContext();

        // Values are SQL text: q() gives a string literal, as in the WHERE clause of load, while
        // numbers go in bare. The name carries outer spaces, double quotes, an ampersand and
        // accented letters, so trimming, quoting and escaping all show in what is written.
        insert("Clientes", {{"CodCli", q("C2")},
                            {"TDCli", "2"},
                            {"RifCli", q("800999111")},
                            {"RifCliDV", q("9")},
                            {"PNaJuEx", "2"},
                            {"NomCli", q("  Pedro \"Pepe\" Núñez & Cía  ")},
                            {"RepCon", q("Ana Ríos")},
                            {"DirCli", q("Cra 7 # 8-9")},
                            {"TelCli", q("3001234567")},
                            {"ZonPos", q("")},
                            {"Ciudad", q("Cali")},
                            {"Estado", q("Valle")},
                            {"Pais", q("Colombia")},
                            {"Correo", q("pedro@example.com")},
                            {"CodGruT", q("TRIBUTOS")},
                            {"ObsCli", q("")}});
        insert("Clientes", {{"CodCli", q("C3")},
                            {"TDCli", "12"},
                            {"RifCli", q("US-5550101")},
                            {"PNaJuEx", "1"},
                            {"NomCli", q("Acme Imports Inc.")},
                            {"DirCli", q("1 Main St")},
                            {"ZonPos", q("00000")},
                            {"Ciudad", q("Miami")},
                            {"Estado", q("Florida")},
                            {"Pais", q("Estados Unidos")},
                            {"CodGruT", q("ZZ")},
                            {"ObsCli", q("R-99-PN")}});
        // Iva here is a class, not a percentage: X7 has class 7, while the rate of a sale comes
        // from IvaVen on its line. NODESC has a NULL description, and VT holds a vertical tab, a
        // character XML 1.0 does not allow.
        for (const Columns& article :
             std::vector<Columns>{{{"CodArt", q("B1")}, {"DesArt", q("Camisa de algodón")}, {"Iva", "0"}},
                                  {{"CodArt", q("X7")}, {"DesArt", q("Servicio especial")}, {"Iva", "7"}},
                                  {{"CodArt", q("EXP")},
                                   {"DesArt", q("Computador portátil")},
                                   {"Iva", "0"},
                                   {"CODARA", q("8471300000")},
                                   {"MODELO", q("")},
                                   {"CODMAR", q("")}},
                                  {{"CodArt", q("NODESC")}, {"DesArt", "NULL"}, {"Iva", "0"}},
                                  {{"CodArt", q("VT")}, {"DesArt", q("Camisa\vazul")}, {"Iva", "0"}},
                                  {{"CodArt", q("E1")}, {"DesArt", q("Libro")}, {"Iva", "1"}},
                                  {{"CodArt", q("E5")}, {"DesArt", q("Leche")}, {"Iva", "5"}},
                                  {{"CodArt", q("E6")}, {"DesArt", q("Arroz")}, {"Iva", "6"}}})
            insert("Articulos", article);
    }

    void TearDown() override {
        documents::cleanUpSalesWorkTables(work.folder);
        BuilderTest::TearDown();
    }

    // A MaesFaVe row: the given columns over a dated invoice of customer C2.
    void header(const std::string& number, const Columns& columns) const {
        // TotItemV stays 1 however many lines a test adds, unless the test passes its own value.
        insert("MaesFaVe", merged({{"TipFaVe", "3"},
                                   {"NroFaVe", q(number)},
                                   {"SerieFV", q("FE")},
                                   {"CodCli", q("C2")},
                                   {"FecFaVe", q("2024-03-15")},
                                   {"Hora", q("10:20:30")},
                                   {"FecCre", q("2024-04-14")},
                                   {"TotItemV", "1"},
                                   {"EnviarFE", "2"}},
                                  columns));
    }

    // The columns are taken by value because the number is put in front of them; a caller must not
    // pass NroFaVe as well, or the insert would name it twice.
    void line(const std::string& number, Columns columns) const {
        columns.insert(columns.begin(), {"NroFaVe", q(number)});
        insert("DetaFaVe", columns);
    }

    // Sets the document context as the cycle does and loads the document.
    void load(const std::string& number, const std::string& currency = "COP", double factor = 1) {
        const auto row =
            db.query("SELECT TipFaVe, SerieFV, CodCli, TipMon, MonExt FROM MaesFaVe WHERE NroFaVe = " + q(number));
        // Guards the row[0] reads below against a missing or repeated number. A failed ASSERT
        // returns from load only, so the calling test goes on without a loaded document.
        ASSERT_EQ(row.size(), 1u);
        setText("CNROFAVE", number);
        set("CTIPFAVE", Value(std::stoi(row[0][0])));
        setText("CSERIEFV", row[0][1]);
        setText("CCODCLI", row[0][2]);
        setText("CCODAPR", "");
        set("CRIFCLI", documents::FUNSELCLI(Value(row[0][2]), "RifCli"));
        set("CPNAJUEX", documents::FUNSELCLI(Value(row[0][2]), "PNAJUEX"));
        // header sets neither TipMon nor MonExt, so a plain document relies on the table giving
        // numbers for them: stoi and stod throw on empty text. Currency and factor come from the
        // caller and are not compared with the row; an export with MonExt 4000 passes USD and 1.0
        // / 4000.
        setCurrencyContext(std::stoi(row[0][3]), std::stod(row[0][4]), currency, factor);
        ASSERT_TRUE(documents::CARGARFV(rt::vars().read("ACAMPOSGET")));
    }

    fs::path file(const std::string& name) const { return sent() / name; }

    documents::WorkTables work;
};

// A SHA-384 digest has 384 bits, which is 96 hex digits of 4 bits; uppercase digits are refused.
inline bool isCode(const std::string& s) {
    if (s.size() != 96) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Drops the last character whatever it is, so the folder must come with its closing separator.
inline std::string xsent(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

inline bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace ubltest
