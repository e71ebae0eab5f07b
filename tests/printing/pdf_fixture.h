#pragma once

// What the PDF tests share: a printing session (support/printing_session.h) whose folder holds
// the demo company's layout files, the sales cycle's context with its work tables and
// credentials, and documents built in the company database and loaded by CARGARFV.

#include "documents/loaders.h"
#include "documents/worktables.h"
#include "printing/pdf.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/pdf_tools.h"
#include "support/printing_session.h"

#include "../documents/document_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pdftest {

namespace fs = std::filesystem;
using rt::Value;
using testsupport::Columns;
using testsupport::merged;
using testsupport::q;
using testsupport::Region;

inline const std::string kCufe =
    "0b5f3a8e2c1d4f6a9b7e0c3d5f8a1b2c4d6e9f0a3b5c7d8e1f2a4b6c8d0e3f5a7b9c1d2e4f6a8b0c2d4e6f8a1b3c5d7e9f";

class PdfTest : public testsupport::PrintingSessionTest {
protected:
    void SetUp() override {
        PrintingSessionTest::SetUp();
        work = documents::prepareSalesWorkTables();
        ASSERT_TRUE(work.opened.ok());
        documentstest::setSalesCycleContext();
        for (const auto& [name, value] : credentials()) setText(name, rt::W1252(value));
        setText("ZURLCONSULTAHAB", "https://catalogo-vpfe-hab.example");
        fs::create_directories(pages());
        setText("ZPRINTTMP", pages().string());
        fs::create_directories(pdfFolder());
        fs::copy(TARSO_SOURCE_DIR "/tests/fixtures/layouts", dir.path() / "Formatos", fs::copy_options::recursive);
    }

    void TearDown() override {
        documents::cleanUpSalesWorkTables(work.folder);
        PrintingSessionTest::TearDown();
    }

    static std::map<std::string, std::string> credentials() {
        return {{"FEMPRESA", "Empresa Demo S.A.S."},
                {"FNIT", "900765432"},
                {"FNITDV", "1"},
                {"FDIRECCION", "Avenida Siempre Viva 742"},
                {"FCITYNAME", "Bogotá"},
                {"FDEPARMENT", "Bogotá D.C."},
                {"FTELEFONO", "6017654321"},
                {"FEMAIL", "facturacion@example.com"},
                {"FACTECO", "4711"}};
    }

    fs::path pages() const { return dir.path() / "pages"; }
    fs::path pdfFolder() const { return dir.path() / "FacturaElectronica" / "emp01" / "pdf"; }
    fs::path pdf(const std::string& number) const { return pdfFolder() / (number + ".pdf"); }
    fs::path layoutFile(const std::string& name) const { return dir.path() / "Formatos" / "emp01" / (name + ".txt"); }

    // A layout of the lines given (UTF-8 here, Windows-1252 and CR LF in the file).
    void layout(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& l : lines) text += rt::W1252(l) + "\r\n";
        testsupport::writeFile(layoutFile(name), text);
    }

    // A sales document of the customer C1 with its lines; the article of each line must exist.
    void document(const std::string& number, const std::vector<Columns>& lines, int type = 3,
                  const Columns& more = {}) const {
        insert("MaesFaVe", merged({{"TipFaVe", std::to_string(type)},
                                   {"NroFaVe", q(number)},
                                   {"SerieFV", q(type == 3 ? "FE" : "NC")},
                                   {"CodCli", q("C1")},
                                   {"RifCli", q("900123456")},
                                   {"NomCli", q("Cliente Demo Ñandú S.A.S.")},
                                   {"FecFaVe", q("2024-06-30")},
                                   {"Cufe", q(kCufe)}},
                                  more));
        for (const Columns& l : lines) insert("DetaFaVe", merged({{"NroFaVe", q(number)}}, l));
    }
    void article(const std::string& code, const Columns& more = {}) const {
        insert("Articulos",
               merged({{"CodArt", q(code)}, {"DesArt", q("Artículo " + code)}, {"Unidad", q("UND")}}, more));
    }
    static Columns line(const std::string& code, double quantity = 1, double price = 1000) {
        return {{"CodArt", q(code)},
                {"CanVen", std::to_string(quantity)},
                {"PreVen", std::to_string(price)},
                {"IvaVen", "19"}};
    }

    // The cycle's context of one document, then the loader.
    bool load(const std::string& number, int type = 3) {
        setText("CNROFAVE", number);
        set("CTIPFAVE", Value(type));
        setText("CCODCLI", "C1");
        return documents::CARGARFV(rt::vars().read("ACAMPOSGET"));
    }

    static double dark(const fs::path& file, int page, const Region& r) {
        return testsupport::renderRegion(file, page, r).darkShare();
    }

    std::vector<std::string> pageFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(pages())) out.push_back(e.path().filename().string());
        return out;
    }
    std::vector<std::string> pdfFolderFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(pdfFolder())) out.push_back(e.path().filename().string());
        return out;
    }

    documents::WorkTables work;
};

// A test layout: line 1 with the step and lines per page given, then the lines. The logo place
// is 0.5 cm from the corner, 2 x 1 cm.
inline std::vector<std::string> testLayout(const std::string& step, const std::string& linesPerPage,
                                           std::vector<std::string> elements) {
    elements.insert(elements.begin(),
                    "{.F., .F., , 0, 0, , , " + step + ", " + linesPerPage + ", 0.5, 0.5, , , 2, 1, .F.}");
    return elements;
}

// A text element of ten positions at a row and column, in Arial 10.
inline std::string text(const std::string& marker, double row, double col, const std::string& expression,
                        const std::string& width = "12") {
    char place[64];
    std::snprintf(place, sizeof place, "%g, %g", row, col);
    return marker + "{" + place + ", \"" + expression + "\", {\"Arial\", 10, .F.}, " + width + ", 0.4, 0, 0, 1, 0}";
}

}  // namespace pdftest
