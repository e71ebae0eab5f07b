// The support-document cycle run in-process by the timer action against an installation
// folder, the tests' MariaDB and the stand-in signer.

#include "cycle_fixture.h"

#include "support/scratch_mount.h"

using namespace cycletest;

namespace {

const std::string kXmlPath = "FacturaElectronica\\SentDE\\";

class SupportCycle : public CycleTest {
protected:
    // The lines of the support phase of a run that name the document.
    static Lines supportLines(const Lines& run, const std::string& number) {
        Lines out;
        for (const std::string& line : linesOf(run, number))
            if (line.starts_with("xmlC")) out.push_back(line);
        return out;
    }
};

TEST_F(SupportCycle, BuiltThenAccepted) {
    supportDocument(db, "DE45");
    Lines run = tick();
    EXPECT_EQ(supportLines(run, "DE45"),
              (Lines{"xmlC1 DE45", "xmlC3 DE45 " + kXmlPath + "45.xml", "xmlC3_creado CUDS DE45", "xmlC4 DE45"}));
    EXPECT_TRUE(has(run, "xmlC2 DE"));
    EXPECT_TRUE(has(run, "pdfC3 " + db.name()));
    EXPECT_TRUE(has(run, "xmlC"));
    EXPECT_TRUE(fs::exists(sent("45.xml", "SentDE")));
    const std::string cuds = supportState(db, "DE45", "CUDS");
    EXPECT_TRUE(std::regex_match(cuds, std::regex("[0-9a-f]{96}"))) << cuds;
    EXPECT_EQ(supportState(db, "DE45"), "2");
    const testsupport::SignerCalls calls = signerCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 22u);
    EXPECT_EQ(calls[0][16], cuds);

    ASSERT_TRUE(waitForSent("45APP.xml", "SentDE"));
    run = tick();
    EXPECT_EQ(supportLines(run, "DE45"),
              (Lines{"xmlC1 DE45", "xmlC3 DE45 " + kXmlPath + "45.xml", "xmlC3_creado Status3 DE45", "xmlC4 DE45"}));
    EXPECT_EQ(supportState(db, "DE45"), "3");
    EXPECT_EQ(supportState(db, "DE45", "CUDS"), cuds);
    EXPECT_TRUE(supportLines(tick(), "DE45").empty()) << "state 3 selected again";
    EXPECT_EQ(signerCalls(1).size(), 1u);
    EXPECT_TRUE(fs::exists(sent("45.xml", "SentDE")));
    expectNoSecret();
}

// Without the application response the document waits, its XML untouched; with it, the
// document moves to state 3 whatever its CUDS.
TEST_F(SupportCycle, WaitsForTheApplicationResponse) {
    supportDocument(db, "DE46");
    testsupport::writeFile(sent("46.xml", "SentDE"), "<x/>");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(supportLines(tick(), "DE46"),
                  (Lines{"xmlC1 DE46", "xmlC3 DE46 " + kXmlPath + "46.xml", "xmlC4 DE46"}));
        EXPECT_EQ(supportState(db, "DE46"), "2");
    }
    EXPECT_EQ(testsupport::readFile(sent("46.xml", "SentDE")), "<x/>");
    testsupport::writeFile(sent("46APP.xml", "SentDE"), "<x/>");
    tick();
    EXPECT_EQ(supportState(db, "DE46"), "3");
    EXPECT_EQ(supportState(db, "DE46", "CUDS"), "");
}

TEST_F(SupportCycle, OnlyTypesOneAndThreeInStateTwo) {
    supportDocument(db, "DE51", {{"TipFaCo", "3"}});
    supportDocument(db, "DE52", {{"TipFaCo", "2"}});
    supportDocument(db, "DE54", {{"TipFaCo", "4"}});
    supportDocument(db, "DE53", {{"EnviarDS", "3"}});
    const Lines run = tick();
    EXPECT_TRUE(has(run, "xmlC3_creado CUDS DE51"));
    for (const char* number : {"DE52", "DE54", "DE53"}) EXPECT_TRUE(linesOf(run, number).empty()) << number;
    EXPECT_FALSE(fs::exists(sent("52.xml", "SentDE")));
}

TEST_F(SupportCycle, NoCredentialsRowForThePrefix) {
    vars().assign("ZSERIEDE", Value::text("DX"));
    supportDocument(db, "DX47");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(supportLines(tick(), "DX47"), (Lines{"xmlC1 DX47", "xmlC4 DX47"}));
    EXPECT_EQ(supportState(db, "DX47"), "2");
    EXPECT_EQ(supportState(db, "DX47", "CUDS"), "");
}

// A fault of one document's own data costs that document alone: the phase's line is logged with
// the reason in the diagnostics file and the documents after it are served in the same run; the
// clean-up and the next company follow as ever. A NULL where a text is read is the empty text.
TEST_F(SupportCycle, OneDocumentsFaultCostsThatDocumentOnly) {
    testsupport::CompanyDb second;
    addCompany(second, "Segunda Empresa");
    listCompanies({db.name(), second.name()});
    db.exec(
        "CREATE TEMPORARY TABLE p AS SELECT * FROM Proveedores WHERE CodPro = 'P1'; UPDATE p SET CodPro = 'P2', "
        "Correo = NULL, DirPro = NULL; INSERT INTO Proveedores SELECT * FROM p; DROP TEMPORARY TABLE p;");
    struct Case {
        const char* fault;
        Columns bad;
        bool built;  // the document is no fault after all
    } cases[] = {
        {"a builder that fails", {{"FecFaCo", "NULL"}}, false},
        {"NULL supplier texts", {{"CodPro", q("P2")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        for (const testsupport::CompanyDb* company : {&db, &second})
            company->exec("DELETE FROM MaesFaCo; DELETE FROM DetaFaCo;");
        for (const auto& entry : fs::directory_iterator(inst.path("FacturaElectronica") / "SentDE"))
            fs::remove(entry.path());
        supportDocument(db, "DE61", c.bad);
        supportDocument(db, "DE62");
        supportDocument(second, "DE64");
        const std::size_t before = diagnostics().size();
        const Lines run = tick();
        EXPECT_EQ(has(run, "xmlC3_creado CUDS DE61"), c.built);
        EXPECT_TRUE(has(run, "xmlC4 DE61"));
        EXPECT_TRUE(has(run, "xmlC3_creado CUDS DE62"));
        EXPECT_TRUE(has(run, "xmlC3_creado CUDS DE64"));
        EXPECT_EQ(supportState(db, "DE61", "CUDS").size(), c.built ? 96u : 0u);
        EXPECT_EQ(supportState(db, "DE62", "CUDS").size(), 96u);
        EXPECT_TRUE(fs::is_empty(inst.path("TmpDbf") / db.name() / (sizeof(void*) == 8 ? "64bits" : "32bits") / "yy"));
        EXPECT_EQ(diagnostics().size(), before + (c.built ? 0 : 1));
        if (c.built) continue;
        const auto failed = std::find(run.begin(), run.end(), "Error creando xmlC5 <date> <time>");
        ASSERT_NE(failed, run.end());
        EXPECT_EQ(*(failed + 1), "xmlC4 DE61");
        EXPECT_NE(diagnostics().back().find("| Error creando xmlC5 "), std::string::npos);
        EXPECT_NE(diagnostics().back().find("| DE61: "), std::string::npos);
    }
}

// A number that would name a file outside the send folder is refused and logged; the documents
// after it are served.
TEST_F(SupportCycle, DocumentNumberThatIsNoFileName) {
    supportDocument(db, "DE/65");
    supportDocument(db, "DE66");
    const Lines run = tick();
    EXPECT_EQ(linesOf(run, "DE/65"), (Lines{"xmlC1 DE/65", "xmlC3_numero_rechazado DE/65", "xmlC4 DE/65"}));
    EXPECT_TRUE(has(run, "xmlC3_creado CUDS DE66"));
    EXPECT_FALSE(has(run, "Error creando xmlC5 <date> <time>"));
    EXPECT_EQ(supportState(db, "DE/65", "CUDS"), "");
}

// On a full disk the support document is not written, no temporary file is taken for it and
// nothing is stored or handed to the signer; with room again the next run builds it.
TEST_F(SupportCycle, AnXmlThatCannotBeWrittenIsNotTakenForBuilt) {
    testsupport::ScratchMount folder(inst.path("FacturaElectronica") / "SentDE", 64 * 1024);
    if (!folder.mounted()) GTEST_SKIP() << "a file system of its own cannot be mounted here (needs root)";
    supportDocument(db, "DE67");
    folder.fillUpTo(1024);
    const Lines run = tick();
    folder.emptyAgain();
    EXPECT_TRUE(has(run, "Error creando xmlC5 <date> <time>"));
    EXPECT_FALSE(has(run, "xmlC3_creado CUDS DE67"));
    EXPECT_EQ(supportState(db, "DE67", "CUDS"), "");
    EXPECT_FALSE(fs::exists(sent("67.xml", "SentDE")));
    EXPECT_FALSE(fs::exists(sent("67.xml.part", "SentDE")));
    EXPECT_TRUE(testsupport::readStandInSignerCalls(inst.folder()).empty());
    EXPECT_TRUE(has(tick(), "xmlC3_creado CUDS DE67"));
    EXPECT_TRUE(fs::exists(sent("67.xml", "SentDE")));
}

// Two companies: each one's support documents right after its sales documents, both served
// by the one credentials row of ZSERIEDE and its send folder.
TEST_F(SupportCycle, TwoCompaniesOneCredentialsRow) {
    testsupport::CompanyDb second;
    addCompany(second, "Segunda Empresa");
    listCompanies({db.name(), second.name()});
    supportDocument(db, "DE71");
    supportDocument(second, "DE72");
    const Lines run = tick();
    const auto at = [&](const std::string& line) { return std::find(run.begin(), run.end(), line) - run.begin(); };
    EXPECT_LT(at("xml4"), at("xmlC3_creado CUDS DE71"));
    EXPECT_LT(at("xmlC3_creado CUDS DE71"), at(" Empresa1: " + second.name()));
    EXPECT_LT(at(" Empresa1: " + second.name()), at("xmlC3_creado CUDS DE72"));
    EXPECT_TRUE(fs::exists(sent("71.xml", "SentDE")));
    EXPECT_TRUE(fs::exists(sent("72.xml", "SentDE")));
    EXPECT_EQ(supportState(second, "DE72", "CUDS").size(), 96u);
    const testsupport::SignerCalls calls = signerCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) EXPECT_NE(std::find(call.begin(), call.end(), "900765432"), call.end());
}

}  // namespace
