// The PDF and recheck phases of the sales-document cycle run in-process by the timer action with
// the real drawing of the demo company's layouts, or a stand-in drawing where a test needs a PDF
// of an exact size or a drawing that fails.

#include "cycle_fixture.h"

#include "cycle/cycle.h"
#include "documents/routines.h"
#include "frame/routines.h"
#include "platform/gui/gui.h"
#include "printing/routines.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "support/pdf_tools.h"

using namespace cycletest;

namespace {

const std::string kCufe = std::string(96, 'd');

class PdfCycle : public CycleTest {
protected:
    void SetUp() override {
        CycleTest::SetUp();
        frame::registerFrameRoutines();
        documents::registerDocumentRoutines();
        printing::registerPrintingRoutines();
        fs::create_directories(inst.path("Formatos"));
        fs::copy(TARSO_SOURCE_DIR "/tests/fixtures/layouts/emp01", inst.path("Formatos") / db.name(),
                 fs::copy_options::recursive);
        fs::create_directories(pdfFolder());
    }
    fs::path pdfFolder() const { return inst.path("FacturaElectronica") / db.name() / "pdf"; }
    fs::path pdf(const std::string& number) const { return pdfFolder() / (number + ".pdf"); }
    std::string attached(const std::string& number) const {
        return "attacheddocument_face_f900123456" + number + ".xml";
    }

    // A document the tax authority accepted (state 3 with its code), its attached document there.
    void accepted(const std::string& number, const Columns& columns = {}) {
        salesDocument(db, number, merged({{"EnviarFE", "3"}, {"Cufe", q(kCufe)}}, columns));
        testsupport::writeFile(sent(attached(number)), "<AttachedDocument/>");
    }

    // In place of the drawing: the action, with the layout number it was given; the document
    // number is CNROFAVE, as the drawing has it.
    void standIn(std::function<void(const std::string& number, const std::string& layout)> action) {
        drawPdf = [action = std::move(action)](const std::string& layout) {
            action(rt::textOrEmpty(vars().read("CNROFAVE")), layout);
        };
    }

    // The lines of the list, in their order, that the run holds in that order (others between).
    static bool inOrder(const Lines& run, const Lines& wanted) {
        auto at = run.begin();
        for (const std::string& line : wanted) {
            at = std::find(at, run.end(), line);
            if (at == run.end()) return false;
            ++at;
        }
        return true;
    }

    gui::Application app;
};

TEST_F(PdfCycle, DrawnAndMovedToStateFour) {
    accepted("FE123", {{"FormatoFE", q("7")}});  // there is no layout 7: the series' "FE-1" serves
    const Lines run = tick();
    EXPECT_TRUE(inOrder(run, {"pdf4", "pdf5", "EnviarFE = 3", "EnviarFE = 3 FE123", "pdf7 FE123", "xml FE",
                              "pdf8 FE123", "pdf9 FE123", "pdf10 FE123", "pdf_creado FE123", "EnviarFE = 5", "pdf11",
                              "Borrando Temporales", "Entra si existen  zMEFE y zPMEFE <date> <time>"}));
    EXPECT_EQ(state(db, "FE123"), "4");
    const testsupport::PdfInfo info = testsupport::pdfInfo(pdf("FE123"));
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, 595);
    EXPECT_EQ(info.height, 842);
    EXPECT_GT(fs::file_size(pdf("FE123")), 50000u);
    expectNoSecret();
}

// The PDF is judged by its file alone; only one larger than 50000 bytes passes, and only with
// the attached document there.
TEST_F(PdfCycle, JudgedByTheFile) {
    struct Case {
        std::string number;
        long size;  // of the PDF drawn; -1: none
        bool attachedThere;
        std::string line;  // logged after "pdf10 <number>"
        std::string endState;
        bool pdfStays;
    };
    // clang-format off
    const Case cases[] = {
        {"FE201", 50000, true,  rt::W1252("Borrando pdf no cumple con el tamaño"), "3", false},
        {"FE202", 50001, true,  "pdf_creado FE202",                                "4", true},
        {"FE203", -1,    true,  rt::W1252("No se creó pdf"),                         "3", false},
        {"FE204", 60000, false, "No tiene attacheddocument_faceFE204",              "3", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        accepted(c.number);
        if (!c.attachedThere) fs::remove(sent(attached(c.number)));
    }
    standIn([&](const std::string& number, const std::string&) {
        for (const Case& c : cases)
            if (c.number == number && c.size >= 0) testsupport::writeFile(pdf(number), std::string(c.size, 'p'));
    });
    const Lines run = tick();
    for (const Case& c : cases) {
        EXPECT_TRUE(inOrder(run, {"pdf10 " + c.number, c.line})) << c.number;
        EXPECT_EQ(state(db, c.number), c.endState) << c.number;
        EXPECT_EQ(fs::exists(pdf(c.number)), c.pdfStays) << c.number;
    }
}

// The layout number: the digits of the first MNumeros row of the series, of any document type,
// or the document's own FormatoFE when that row's Formatos is empty.
TEST_F(PdfCycle, LayoutNumber) {
    std::map<std::string, std::string> layouts;
    standIn([&](const std::string& number, const std::string& layout) { layouts[number] = layout; });
    db.exec("UPDATE MNumeros SET Formatos = 'FE-2' WHERE Serie = 'FE'");
    db.exec("INSERT INTO MNumeros (Serie, TipFaVe, Formatos) VALUES ('NC', 5, '')");
    db.exec("INSERT INTO MNumeros (Serie, TipFaVe, Formatos) VALUES ('XY', 5, 'L-3b')");
    db.exec("INSERT INTO credenfe (Prefix, SentFolder) VALUES ('XY', 'FacturaElectronica\\\\SentFE\\\\')");
    accepted("FE301", {{"FormatoFE", q("7")}});
    accepted("XY302", {{"SerieFV", q("XY")}, {"FormatoFE", q("7")}});
    accepted("NC303", {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("FE301")}, {"FormatoFE", q("7")}});
    tick();
    EXPECT_EQ(layouts, (std::map<std::string, std::string>{{"FE301", "2"}, {"XY302", "3"}, {"NC303", "7"}}));
}

// Documents that reached state 3 without a code go back to state 2 with CodApr "NO": all of the
// company's, also in a single-document run for another document.
TEST_F(PdfCycle, StateThreeWithoutACodeRepaired) {
    salesDocument(db, "FE401", {{"EnviarFE", "3"}, {"Cufe", q("")}});
    db.exec(salesDocumentSql("FE402", {{"EnviarFE", "3"}}) +
            "UPDATE MaesFaVe SET Cufe = NULL WHERE NroFaVe = 'FE402';");
    salesDocument(db, "FE403", {{"EnviarFE", "3"}, {"Cufe", q("")}, {"TipFaVe", "1"}});
    accepted("FE404");
    standIn([](const std::string&, const std::string&) {});
    vars().assign("YNROFAVE", Value::text("FE404"));
    vars().assign("FCODEMP", Value(db.name()));
    vars().assign("FIP", Value(db.server().host));
    vars().assign("FPASS", Value(db.server().password));
    cycle::MRTIMER(drawPdf);
    for (const char* repaired : {"FE401", "FE402"}) {
        EXPECT_EQ(state(db, repaired), "2") << repaired;
        EXPECT_EQ(state(db, repaired, "CodApr"), "NO") << repaired;
    }
    EXPECT_EQ(state(db, "FE403"), "3");
    EXPECT_EQ(state(db, "FE404"), "3");  // no PDF drawn by the stand-in
}

// A document whose prefix has no credentials row is neither drawn nor judged: the send folder of
// the document before it is never looked in, and it keeps its state.
TEST_F(PdfCycle, NoCredentialsRowWaits) {
    std::vector<std::string> drawn;
    standIn([&](const std::string& number, const std::string&) {
        drawn.push_back(number);
        testsupport::writeFile(pdf(number), std::string(60000, 'p'));
    });
    accepted("FE501");
    accepted("ZZ502", {{"SerieFV", q("ZZ")}});  // its attached document lies in SentFE
    const Lines run = tick();
    EXPECT_EQ(drawn, (std::vector<std::string>{"FE501"}));
    EXPECT_EQ(state(db, "FE501"), "4");
    EXPECT_EQ(state(db, "ZZ502"), "3");
    EXPECT_TRUE(has(run, "pdf7 ZZ502"));
    EXPECT_FALSE(has(run, "pdf8 ZZ502"));

    // The recheck alike: the mailed document of 2030 without credentials keeps its mark.
    salesDocument(db, "ZZ503", {{"SerieFV", q("ZZ")}, {"EnviarFE", "5"}, {"FecFaVe", q("2030-02-01")}});
    tick();
    EXPECT_EQ(state(db, "ZZ503"), "5");
    EXPECT_EQ(state(db, "ZZ503", "CodApr"), "");
}

// Mailed documents of 2030 with an empty mark: approved while the attached document is there,
// back to state 2 when it is gone; any other year, or a mark already set, is left alone.
TEST_F(PdfCycle, RecheckOf2030) {
    const Columns mailed = {{"EnviarFE", "5"}, {"Cufe", q(kCufe)}, {"FecFaVe", q("2030-06-30")}};
    salesDocument(db, "FE601", mailed);
    testsupport::writeFile(sent(attached("FE601")), "<x/>");
    salesDocument(db, "FE602", mailed);
    salesDocument(db, "FE603", merged(mailed, {{"FecFaVe", q("2029-12-31")}}));
    salesDocument(db, "FE604", merged(mailed, {{"CodApr", q("SI")}}));
    const Lines run = tick();
    EXPECT_TRUE(inOrder(run, {"EnviarFE = 5", "EnviarFE = 5 FE601", "EnviarFE = 5 FE602", "pdf11"}));
    EXPECT_FALSE(has(run, "EnviarFE = 5 FE603"));
    EXPECT_EQ(state(db, "FE601"), "5");
    EXPECT_EQ(state(db, "FE601", "CodApr"), "SI");
    EXPECT_EQ(state(db, "FE602"), "2");
    EXPECT_EQ(state(db, "FE602", "CodApr"), "");
    EXPECT_EQ(state(db, "FE603"), "5");
    EXPECT_EQ(state(db, "FE604", "CodApr"), "SI");
}

// A state that the PDF phase or the recheck cannot save (another writer refuses the row): the log
// reads as before, the document keeps its state, and the reason is in the diagnostics file.
TEST_F(PdfCycle, AStateThatCannotBeSavedLeavesItsReason) {
    struct Case {
        std::string number, endState, write;
    };
    const Case cases[] = {
        {"FE801", "3", "row save of EnviarFE |"},          // drawn: state 4 refused
        {"FE802", "5", "row save of EnviarFE, CodApr |"},  // its attached document gone: state 2 refused
    };
    accepted("FE801");
    salesDocument(db, "FE802", {{"EnviarFE", "5"}, {"Cufe", q(kCufe)}, {"FecFaVe", q("2030-06-30")}});
    standIn([&](const std::string& number, const std::string&) {
        testsupport::writeFile(pdf(number), std::string(60000, 'p'));
    });
    db.exec(
        "DELIMITER //\nCREATE TRIGGER refuse BEFORE UPDATE ON MaesFaVe FOR EACH ROW IF NOT (NEW.EnviarFE <=> "
        "OLD.EnviarFE) THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF//\nDELIMITER ;\n");
    const Lines run = tick();
    EXPECT_TRUE(inOrder(run, {"pdf10 FE801", "pdf_creado FE801", "EnviarFE = 5 FE802", "pdf11"}));
    EXPECT_FALSE(has(run, "Error creando pdf <date> <time>"));
    const Lines reasons = diagnostics();
    ASSERT_EQ(reasons.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(state(db, c.number), c.endState) << c.number;
        const std::string parts[] = {"| MaesFaVe ", c.number, ": " + c.write, "refused"};
        for (const std::string& part : parts)
            EXPECT_NE(reasons[i].find(part), std::string::npos) << part << " in " << reasons[i];
    }
}

// A layout drawn inside the cycle cannot start the timer action or the sales cycle again: the
// calls fail as the elements that make them, and the run goes on as one.
TEST_F(PdfCycle, ADrawingCannotStartTheCyclesAgain) {
    cycle::registerCycleRoutines();
    accepted("FE901");
    std::vector<std::string> refused;
    standIn([&](const std::string&, const std::string& layout) {
        for (const char* call : {"RTIMER()", "MRTIMER()"}) {
            try {
                rt::evaluate(call);
            } catch (const rt::RuntimeError& e) {
                refused.push_back(e.what());
            }
        }
        cycle::drawSalesPdf(layout);
    });
    const Lines run = tick();
    EXPECT_EQ(refused, (std::vector<std::string>{"RTIMER is already running", "MRTIMER is already running"}));
    EXPECT_EQ(std::count(run.begin(), run.end(), std::string("pdf_zpdfFE (Debe terminar en pdf11)")), 1);
    EXPECT_EQ(std::count(run.begin(), run.end(), std::string("pdf4")), 1);
    EXPECT_TRUE(has(run, "pdf_creado FE901"));
    EXPECT_EQ(state(db, "FE901"), "4");
}

// A fault of one document's own data costs that document alone, in the PDF phase and in the
// recheck: the phase's line is logged with the reason in the diagnostics file, the document keeps
// its state, and the documents after it are drawn and rechecked in the same run.
TEST_F(PdfCycle, OneDocumentsFaultCostsThatDocumentOnly) {
    customerLike(db, "C2", {{"RifCli", q("900/123")}});
    const Columns mailed = {{"EnviarFE", "5"}, {"Cufe", q(kCufe)}, {"FecFaVe", q("2030-06-30")}};
    struct Case {
        const char* fault;
        Columns bad;        // the first document's columns
        bool drawingFails;  // the drawing of the first document raises
        const char* badState;
    } cases[] = {
        {"a drawing that fails", {}, true, "3"},
        {"a tax id that makes no file name", {{"CodCli", q("C2")}}, false, "3"},
        {"a tax id that makes no file name, rechecked", merged(mailed, {{"CodCli", q("C2")}}), false, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        db.exec("DELETE FROM MaesFaVe; DELETE FROM DetaFaVe;");
        const bool failing = c.drawingFails;
        standIn([failing, this](const std::string& number, const std::string&) {
            if (failing && number == "FE701") throw rt::RuntimeError("layout line 3: unknown function: NOSUCH");
            testsupport::writeFile(pdf(number), std::string(60000, 'p'));
        });
        accepted("FE701", c.bad);
        accepted("FE702");
        salesDocument(db, "FE703", mailed);
        testsupport::writeFile(sent(attached("FE703")), "<x/>");
        const std::size_t before = diagnostics().size();
        const Lines run = tick();
        EXPECT_TRUE(has(run, "Error creando pdf <date> <time>"));
        EXPECT_TRUE(inOrder(run, {"pdf_creado FE702", "EnviarFE = 5 FE703", "pdf11", "Borrando Temporales"}));
        EXPECT_EQ(state(db, "FE701"), c.badState);
        EXPECT_EQ(state(db, "FE702"), "4");
        EXPECT_EQ(state(db, "FE703", "CodApr"), "SI");
        ASSERT_EQ(diagnostics().size(), before + 1);
        EXPECT_NE(diagnostics().back().find("| Error creando pdf "), std::string::npos);
        EXPECT_NE(diagnostics().back().find("| FE701: "), std::string::npos);
    }
}

// The company's server gone for good while a document fails to draw: the phase ends there, as
// any database fault ends it, instead of going on document after document.
TEST_F(PdfCycle, ServerGoneWithADocumentsFaultEndsThePhase) {
    auto company = std::make_unique<testsupport::PrivateServer>();
    const testsupport::ServerInfo server = company->info();
    vars().assign("IPTXT", Value(server.host + "\r\n" + server.password + "\r\n"));
    vars().assign("ZPORTBD", Value(server.port));
    vars().assign("ZUSUARIOBD", Value(server.user));
    listCompanies({"emp01"});
    for (const char* number : {"FE701", "FE702"})
        company->exec("emp01", salesDocumentSql(number, {{"EnviarFE", "3"}, {"Cufe", q(kCufe)}}));
    std::vector<std::string> drawn;
    standIn([&](const std::string& number, const std::string&) {
        drawn.push_back(number);
        company.reset();
        throw rt::RuntimeError("layout line 3: unknown function: NOSUCH");
    });
    const Lines run = tick();
    EXPECT_EQ(drawn, (std::vector<std::string>{"FE701"}));
    EXPECT_TRUE(has(run, "Error creando pdf <date> <time>"));
    EXPECT_FALSE(has(run, "EnviarFE = 3 FE702"));
    EXPECT_FALSE(has(run, "pdf11"));
    EXPECT_TRUE(has(run, "Borrando Temporales"));
}

// The company connection lost while a document is drawn: its PDF is there but its state is not
// written (the row save that finds the session gone fails and is let go); the recheck phase after
// it runs on a new session, and the next run moves the document to state 4.
TEST_F(PdfCycle, DatabaseLostWhileDrawing) {
    accepted("FE801");
    bool killed = false;
    standIn([&](const std::string&, const std::string& layout) {
        cycle::drawSalesPdf(layout);
        if (killed) return;
        killed = true;
        killCompanyConnection();
    });
    Lines run = tick();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(fs::exists(pdf("FE801")));
    EXPECT_FALSE(has(run, "Error creando pdf <date> <time>"));
    EXPECT_TRUE(has(run, "pdf11"));
    EXPECT_EQ(state(db, "FE801"), "3");
    run = tick();
    EXPECT_TRUE(has(run, "pdf_creado FE801"));
    EXPECT_EQ(state(db, "FE801"), "4");
}

}  // namespace
