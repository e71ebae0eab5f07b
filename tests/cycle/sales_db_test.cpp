// The sales-document cycle run in-process by the timer action against an installation folder,
// the tests' MariaDB and the stand-in signer: the XML phase's transitions, the selection, the
// prefix rule of notes, the company loop, and the faults that end the phase.

#include "cycle_fixture.h"

#include "documents/signers.h"
#include "platform/gui/gui.h"
#include "support/scratch_mount.h"
#include "support/sessions.h"

#include <signal.h>

#include <map>

using namespace cycletest;

namespace {

const std::string kXmlPath = "FacturaElectronica\\SentFE\\";

class SalesCycle : public CycleTest {
protected:
    // The XML phase's lines of a run that name the document; the later phases' follow them.
    static Lines xmlLinesOf(const Lines& run, const std::string& number) {
        Lines lines = linesOf(run, number);
        lines.erase(std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.starts_with("EnviarFE = 3 "); }),
                    lines.end());
        return lines;
    }
    static std::string attached(const std::string& number, const std::string& taxId = "900123456") {
        return "attacheddocument_face_f" + taxId + number + ".xml";
    }
};

TEST_F(SalesCycle, InvoiceBuiltThenAccepted) {
    salesDocument(db, "FE123");
    Lines run = tick();
    EXPECT_EQ(linesOf(run, "FE123"),
              (Lines{"xml FE123", "xml2 FE123 " + kXmlPath + "123.xml", "xml_creado Cufe FE123", "xml3 FE123"}));
    EXPECT_TRUE(has(run, "xml FE"));
    EXPECT_TRUE(has(run, "xml4"));
    EXPECT_TRUE(fs::exists(sent("123.xml")));
    const std::string cufe = state(db, "FE123", "Cufe");
    EXPECT_TRUE(std::regex_match(cufe, std::regex("[0-9a-f]{96}"))) << cufe;
    EXPECT_EQ(state(db, "FE123"), "2");
    const testsupport::SignerCalls calls = signerCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 22u);
    EXPECT_EQ(calls[0][16], cufe);

    ASSERT_TRUE(waitForSent(attached("FE123")));
    run = tick();
    const std::string shown = kXmlPath + attached("FE123");
    EXPECT_EQ(xmlLinesOf(run, "FE123"), (Lines{"xml FE123", "xml2 FE123 " + kXmlPath + "123.xml", shown, shown + " SI",
                                               "xml_creado Status3 FE123", "xml3 FE123"}));
    EXPECT_EQ(state(db, "FE123"), "3");
    EXPECT_EQ(state(db, "FE123", "Cufe"), cufe);
    EXPECT_EQ(signerCalls(1).size(), 1u) << "built again";

    // State 3 is no longer the XML phase's; the work tables are gone after every run.
    run = tick();
    EXPECT_TRUE(xmlLinesOf(run, "FE123").empty());
    EXPECT_TRUE(fs::is_empty(inst.path("TmpDbf") / db.name() / (sizeof(void*) == 8 ? "64bits" : "32bits") / "yy"));
    expectNoSecret();
}

// The signer did not deliver: the XML, zip and signed XML go, CodApr is emptied, and the run
// after builds the document again. Files of other documents stay.
TEST_F(SalesCycle, UndeliveredXmlRebuilt) {
    signerMode("silent");
    salesDocument(db, "FE124", {{"CodApr", q("SI")}});
    tick();
    ASSERT_TRUE(fs::exists(sent("124.xml")));
    for (const char* other : {"124.zip", "124Firmada.xml", "1240.xml", "124.XML.bak"})
        testsupport::writeFile(sent(other), "x");
    const Lines run = tick();
    const std::string shown = kXmlPath + attached("FE124");
    EXPECT_EQ(linesOf(run, "FE124"),
              (Lines{"xml FE124", "xml2 FE124 " + kXmlPath + "124.xml", shown, shown + " NO", "xml3 FE124"}));
    for (const char* gone : {"124.xml", "124.zip", "124Firmada.xml"}) EXPECT_FALSE(fs::exists(sent(gone))) << gone;
    for (const char* kept : {"1240.xml", "124.XML.bak"}) EXPECT_TRUE(fs::exists(sent(kept))) << kept;
    EXPECT_EQ(state(db, "FE124", "CodApr"), "");
    EXPECT_EQ(state(db, "FE124"), "2");
    tick();
    EXPECT_TRUE(fs::exists(sent("124.xml")));
    EXPECT_EQ(signerCalls(2).size(), 2u);
}

// XML and attached document there but no code: nothing moves, on every run.
TEST_F(SalesCycle, AcceptedWithoutCodeStays) {
    salesDocument(db, "FE125");
    testsupport::writeFile(sent("125.xml"), "<x/>");
    testsupport::writeFile(sent(attached("FE125")), "<x/>");
    for (int i = 0; i < 2; ++i) {
        const Lines run = tick();
        EXPECT_TRUE(has(run, "xml_creado Status3 FE125"));
        EXPECT_EQ(state(db, "FE125"), "2");
    }
    EXPECT_EQ(state(db, "FE125", "Cufe"), "");
}

// Either name of the attached document counts, whatever the document type.
TEST_F(SalesCycle, CreditNoteNameOfTheAttachedDocument) {
    salesDocument(db, "FE126", {{"Cufe", q(std::string(96, 'a'))}});
    testsupport::writeFile(sent("126.xml"), "<x/>");
    testsupport::writeFile(sent("attacheddocument_face_nc900123456FE126.xml"), "<x/>");
    tick();
    EXPECT_EQ(state(db, "FE126"), "3");
}

TEST_F(SalesCycle, OnlyInvoicesAndNotesInStateTwo) {
    for (const auto& [number, type, sendState] : std::vector<std::tuple<std::string, int, int>>{
             {"FE201", 1, 2}, {"FE204", 4, 2}, {"FE207", 7, 2}, {"FE213", 13, 2}, {"FE230", 3, 3}, {"FE200", 3, 0}})
        salesDocument(db, number, {{"TipFaVe", std::to_string(type)}, {"EnviarFE", std::to_string(sendState)}});
    const Lines run = tick();
    for (const char* number : {"FE201", "FE204", "FE207", "FE213", "FE230", "FE200"})
        EXPECT_TRUE(linesOf(run, number).empty()) << number;
    EXPECT_TRUE(fs::is_empty(inst.path("FacturaElectronica") / "SentFE"));
}

TEST_F(SalesCycle, NoCredentialsRowSkipsTheDocument) {
    salesDocument(db, "ZZ1", {{"SerieFV", q("ZZ")}});
    for (int i = 0; i < 2; ++i) {
        const Lines run = tick();
        EXPECT_EQ(linesOf(run, "ZZ1"), (Lines{"xml ZZ1", "xml3 ZZ1"}));
        EXPECT_TRUE(has(run, "xml4"));
    }
    EXPECT_EQ(state(db, "ZZ1"), "2");
    EXPECT_EQ(state(db, "ZZ1", "Cufe"), "");
}

// A credit note waits, unbuilt and with its code emptied, until its invoice has a code and a
// state above 2; the invoice, selected first, gets there in the same run.
TEST_F(SalesCycle, CreditNoteWaitsForItsInvoice) {
    salesDocument(db, "FE300");
    salesDocument(db, "NC7", {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("FE300")}, {"Cufe", q("old")}});
    Lines run = tick();
    EXPECT_EQ(linesOf(run, "NC7"),
              (Lines{"xml NC7", "xml2 NC7 " + kXmlPath + "NC7.xml", "xml_creado Cufe NC7", "xml3 NC7"}));
    EXPECT_TRUE(has(run, "xml FE"));
    EXPECT_FALSE(fs::exists(sent("NC7.xml")));
    EXPECT_EQ(state(db, "NC7", "Cufe"), "");
    EXPECT_EQ(signerCalls(1).size(), 1u);

    ASSERT_TRUE(waitForSent(attached("FE300")));
    tick();
    EXPECT_EQ(state(db, "FE300"), "3");
    EXPECT_TRUE(fs::exists(sent("NC7.xml")));
    EXPECT_TRUE(std::regex_match(state(db, "NC7", "Cufe"), std::regex("[0-9a-f]{96}")));
    EXPECT_EQ(state(db, "NC7"), "2");
}

// A debit note on a credit note whose series has no credentials row is served by the invoice
// behind the credit note.
TEST_F(SalesCycle, DebitNoteOnACreditNote) {
    const Columns accepted = {{"Cufe", q(std::string(96, 'c'))}, {"EnviarFE", "5"}};
    salesDocument(db, "FE400", accepted);
    salesDocument(db, "NC8", merged(accepted, {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("FE400")}}));
    salesDocument(db, "ND9", {{"TipFaVe", "10"}, {"SerieFV", q("ND")}, {"NroFaVA", q("NC8")}});
    const Lines run = tick();
    EXPECT_TRUE(has(run, "xml FE"));
    EXPECT_TRUE(has(run, "xml_creado Cufe ND9"));
    EXPECT_TRUE(fs::exists(sent("ND9.xml")));
    EXPECT_TRUE(std::regex_match(state(db, "ND9", "Cufe"), std::regex("[0-9a-f]{96}")));

    // A credit note takes one step only: on another credit note it finds no credentials.
    salesDocument(db, "NC10", {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("NC8")}});
    EXPECT_EQ(linesOf(tick(), "NC10"), (Lines{"xml NC10", "xml3 NC10"}));
}

// Single-document mode: only that document, and no pause (the clock is the system's here).
TEST_F(SalesCycle, SingleDocumentSelection) {
    rt::setClock(nullptr);
    salesDocument(db, "FE501");
    salesDocument(db, "FE502");
    vars().assign("YNROFAVE", Value::text("FE502"));
    vars().assign("FCODEMP", Value(db.name()));
    vars().assign("FIP", Value(db.server().host));
    vars().assign("FPASS", Value(db.server().password));
    const auto start = std::chrono::steady_clock::now();
    cycle::MRTIMER();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const Lines run = newLog();
    EXPECT_TRUE(linesOf(run, "FE501").empty());
    EXPECT_TRUE(has(run, "xml_creado Cufe FE502"));
    EXPECT_TRUE(has(run, "Borrando Temporales"));
    EXPECT_EQ(run.back(), "Terminando zMEFE y zPMEFE <date> <time>");
    EXPECT_FALSE(fs::exists(sent("501.xml")));
    EXPECT_TRUE(fs::exists(sent("502.xml")));
    EXPECT_EQ(signerCalls(1).size(), 1u);
}

// Series "1" and number "1101": every occurrence of the series goes, so the file is 0.xml.
TEST_F(SalesCycle, FileNumberWithoutEveryOccurrenceOfTheSeries) {
    db.exec("UPDATE credenfe SET Prefix = '1' WHERE Prefix = 'FE'");
    salesDocument(db, "1101", {{"SerieFV", q("1")}});
    EXPECT_TRUE(has(tick(), "xml2 1101 " + kXmlPath + "0.xml"));
    EXPECT_TRUE(fs::exists(sent("0.xml")));
}

// A document number that would name a file outside the send folder, or many files at once,
// never reaches the files: it is refused and logged, and the documents after it are served.
TEST_F(SalesCycle, DocumentNumberThatIsNoFileName) {
    salesDocument(db, "FE..\\..\\x");
    salesDocument(db, "FE813");
    testsupport::writeFile(sent("keep.xml"), "<x/>");
    const Lines run = tick();
    EXPECT_EQ(linesOf(run, "FE..\\..\\x"),
              (Lines{"xml FE..\\..\\x", "xml_numero_rechazado FE..\\..\\x", "xml3 FE..\\..\\x"}));
    EXPECT_FALSE(has(run, "Error creando xml <date> <time>"));
    EXPECT_TRUE(has(run, "xml_creado Cufe FE813"));
    EXPECT_TRUE(has(run, "xml4"));
    EXPECT_TRUE(fs::exists(sent("keep.xml")));
    EXPECT_EQ(state(db, "FE..\\..\\x", "Cufe"), "");
    EXPECT_EQ(state(db, "FE813", "Cufe").size(), 96u);

    // A wildcard deletes nothing but the document's own files.
    db.exec("DELETE FROM MaesFaVe");
    signerMode("silent");
    salesDocument(db, "FE*");
    testsupport::writeFile(sent("*.xml"), "<x/>");
    tick();
    EXPECT_TRUE(fs::exists(sent("keep.xml")));
    EXPECT_FALSE(fs::exists(sent("*.xml")));
}

// A fault of one document's own data costs that document alone: the phase's line is logged with
// the reason in the diagnostics file, the document keeps its state, and the documents after it
// are served in the same run. A NULL where a text is read is the empty text, and no fault.
TEST_F(SalesCycle, OneDocumentsFaultCostsThatDocumentOnly) {
    customerLike(db, "C2", {{"RifCli", q("900/123")}});
    customerLike(db, "C3", {{"Correo", "NULL"}, {"RepCon", "NULL"}, {"TelCli", "NULL"}});
    struct Case {
        const char* fault;
        Columns bad;
        const char* builtFile;  // the bad document's XML, already there: its result is looked for
        bool built;             // the document is no fault after all
    } cases[] = {
        {"a tax id that makes no file name", {{"CodCli", q("C2")}}, "1.xml", false},
        {"a builder that fails", {{"FecFaVe", "NULL"}}, nullptr, false},
        {"NULL customer texts", {{"CodCli", q("C3")}}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        db.exec("DELETE FROM MaesFaVe; DELETE FROM DetaFaVe;");
        for (const auto& entry : fs::directory_iterator(inst.path("FacturaElectronica") / "SentFE"))
            fs::remove(entry.path());
        salesDocument(db, "FE1", c.bad);
        salesDocument(db, "FE2");
        salesDocument(db, "FE3");
        if (c.builtFile) testsupport::writeFile(sent(c.builtFile), "<x/>");
        const std::size_t before = diagnostics().size();
        const Lines run = tick();
        const Lines bad = linesOf(run, "FE1");
        ASSERT_FALSE(bad.empty());
        EXPECT_EQ(bad.back(), "xml3 FE1");
        EXPECT_EQ(has(bad, "xml_creado Cufe FE1"), c.built);
        EXPECT_EQ(has(run, "Error creando xml <date> <time>"), !c.built);
        EXPECT_TRUE(has(run, "xml_creado Cufe FE2"));
        EXPECT_TRUE(has(run, "xml_creado Cufe FE3"));
        EXPECT_TRUE(has(run, "xml4"));
        EXPECT_EQ(state(db, "FE1"), "2");
        for (const char* number : {"FE2", "FE3"}) EXPECT_EQ(state(db, number, "Cufe").size(), 96u) << number;
        const Lines reasons = diagnostics();
        if (c.built) {
            EXPECT_EQ(state(db, "FE1", "Cufe").size(), 96u);
            EXPECT_EQ(reasons.size(), before);
            continue;
        }
        ASSERT_EQ(reasons.size(), before + 1);
        EXPECT_TRUE(std::regex_match(reasons.back(), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \| Error creando )"
                                                                R"(xml \S+ \S+ \| FE1: .+)")))
            << reasons.back();
    }
}

// A line break in a document number never writes a line of its own into the cycle log.
TEST_F(SalesCycle, ALineBreakInADocumentNumberBreaksNoLogLine) {
    signerMode("silent");
    salesDocument(db, "FE9");
    for (const char* table : {"MaesFaVe", "DetaFaVe"})
        db.exec(std::string("UPDATE ") + table +
                " SET NroFaVe = CONCAT('FE9', CHAR(13, 10), 'xml4') WHERE NroFaVe = 'FE9'");
    const Lines run = tick();
    EXPECT_TRUE(has(run, "xml FE9  xml4"));
    EXPECT_EQ(std::count(run.begin(), run.end(), "xml4"), 1);
    for (const std::string& line : inst.logLines()) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

// Several companies: each one's documents with its own database and settings; afterwards the
// configured company again, and the last company's other settings.
TEST_F(SalesCycle, CompanyLoop) {
    testsupport::CompanyDb second;
    addCompany(second, "Segunda Empresa");
    salesDocument(db, "FE601");
    salesDocument(second, "FE602");
    listCompanies({db.name(), "", "nonexistent_company", second.name()});
    vars().assign("ZCODEMP", Value::text("configured"));
    const Lines run = tick();
    EXPECT_EQ(run[3], " Empresas:          3");
    EXPECT_TRUE(has(run, " Empresa1: " + db.name()));
    EXPECT_TRUE(has(run, " Empresa1: nonexistent_company"));
    EXPECT_TRUE(has(run, "Verificando: nonexistent_company"));
    EXPECT_TRUE(has(run, "xml_creado Cufe FE601"));
    EXPECT_TRUE(has(run, "xml_creado Cufe FE602"));
    EXPECT_EQ(run.back(), " Regresando: configured");
    EXPECT_EQ(state(second, "FE602", "Cufe").size(), 96u);
    EXPECT_EQ(vars().text("ZCODEMP"), "configured");
    EXPECT_EQ(vars().text("ZNOMEMP"), "segunda empresa");
    EXPECT_EQ(vars().number("NTIMER"), 0);
}

// The administration and credentials sessions that the start-up opened are dropped by the
// server after a quiet spell: the run that finds them gone fails its steps, the next one opens
// them again and builds the document.
TEST_F(SalesCycle, SessionsDroppedForIdlenessComeBack) {
    const auto admin = vars().object<ado::Connection>("OCONEXIONE");
    const auto credentials = vars().object<ado::Connection>("OCONEXIONCFE");
    const std::string sessions =
        testsupport::sessionCountSql({testsupport::sessionOf(admin), testsupport::sessionOf(credentials)});
    for (const auto& conn : {admin, credentials}) conn->execute("SET SESSION wait_timeout = 1");
    salesDocument(db, "FE801");
    ASSERT_TRUE(testsupport::waitUntil([&] { return db.query(sessions) == testsupport::Rows{{"0"}}; }));
    Lines run = tick();
    EXPECT_TRUE(std::any_of(run.begin(), run.end(), [](const std::string& l) { return l.starts_with(" Error ADO "); }))
        << "the company's row";
    EXPECT_TRUE(has(run, "Error creando xml <date> <time>")) << "the credentials row";
    EXPECT_FALSE(has(run, "xml_creado Cufe FE801"));
    run = tick();
    EXPECT_TRUE(has(run, "xml_creado Cufe FE801"));
    EXPECT_FALSE(has(run, "Error creando xml <date> <time>"));
    EXPECT_EQ(state(db, "FE801", "Cufe").size(), 96u);
}

// The signer gets nothing of the program but its arguments: none of the database sessions or
// work tables the program holds while it builds, and standard input from the null device.
TEST_F(SalesCycle, TheSignerHoldsNothingOfTheProgram) {
    signerMode("descriptors");
    salesDocument(db, "FE811");
    tick();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !testsupport::readStandInSignerDescriptors(inst.folder()).empty(); }));
    const std::map<std::string, std::string> held = testsupport::readStandInSignerDescriptors(inst.folder())[0];
    std::string all;
    for (const auto& [fd, target] : held) all += fd + " -> " + target + "\n";
    EXPECT_EQ(held.size(), 3u) << all;
    EXPECT_EQ(held.count("1") + held.count("2"), 2u) << all;
    EXPECT_EQ(held.count("0") ? held.at("0") : "", "/dev/null") << all;
}

bool isZombie(int pid) {
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

// A signer that does not end is not started again: while it runs, the document keeps its XML and
// waits; once it has ended it is reaped, and the document goes for a rebuild as any undelivered
// one. A signer that ends is reaped by the next run.
TEST_F(SalesCycle, ASignerStillAtWorkIsLeftToFinish) {
    signerMode("hang");
    salesDocument(db, "FE812");
    tick();
    ASSERT_EQ(signerCalls(1).size(), 1u);
    std::vector<int> pids;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !(pids = testsupport::readStandInSignerPids(inst.folder())).empty(); }));
    struct Ender {
        int pid;
        ~Ender() { ::kill(pid, SIGKILL); }
    } ender{pids[0]};

    const std::string shown = kXmlPath + attached("FE812");
    // One run: the fast clock would soon take it past the signer's time limit.
    EXPECT_EQ(linesOf(tick(), "FE812"), (Lines{"xml FE812", "xml2 FE812 " + kXmlPath + "812.xml", shown, shown + " NO",
                                               "xml_firmando FE812", "xml3 FE812"}));
    EXPECT_TRUE(fs::exists(sent("812.xml")));
    EXPECT_EQ(testsupport::readStandInSignerCalls(inst.folder()).size(), 1u) << "started again";

    ::kill(pids[0], SIGKILL);
    ASSERT_TRUE(testsupport::waitUntil([&] { return isZombie(pids[0]); }));
    EXPECT_EQ(linesOf(tick(), "FE812"),
              (Lines{"xml FE812", "xml2 FE812 " + kXmlPath + "812.xml", shown, shown + " NO", "xml3 FE812"}));
    EXPECT_FALSE(fs::exists(sent("812.xml")));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pids[0]))) << "not reaped";

    signerMode("answer");
    tick();
    ASSERT_EQ(signerCalls(2).size(), 2u);
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::readStandInSignerPids(inst.folder()).size() == 2; }));
    const int answered = testsupport::readStandInSignerPids(inst.folder())[1];
    ASSERT_TRUE(waitForSent(attached("FE812")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return isZombie(answered) || !fs::exists("/proc/" + std::to_string(answered)); }));
    tick();
    EXPECT_EQ(state(db, "FE812"), "3");
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(answered))) << "an ended signer not reaped";
}

// A signer that never ends is ended, with the process it started, once it has run past the time
// limit on the program's clock: the cycle logs it, and the document goes for a rebuild as any
// undelivered one.
TEST_F(SalesCycle, AHangingSignerIsEndedAfterTheTimeLimit) {
    signerMode("stuck");
    salesDocument(db, "FE816");
    tick();
    ASSERT_EQ(signerCalls(1).size(), 1u);
    std::vector<int> pids;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !(pids = testsupport::readStandInSignerPids(inst.folder())).empty(); }));
    std::string children;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !(children = inst.readFile("FacturaElectronica\\velmoriq-children")).empty(); }));
    const int signer = pids[0], child = std::stoi(children);
    struct Ender {
        int group;
        ~Ender() { ::kill(-group, SIGKILL); }
    } ender{signer};
    auto ended = [](int pid) { return !fs::exists("/proc/" + std::to_string(pid)) || isZombie(pid); };

    const std::string shown = kXmlPath + attached("FE816");
    clock->advance(documents::kSignerTimeLimit);
    const Lines run = tick();
    EXPECT_TRUE(has(run, "xml_firmador_detenido " + kXmlPath + "816.xml"));
    EXPECT_EQ(linesOf(run, "FE816"),
              (Lines{"xml FE816", "xml2 FE816 " + kXmlPath + "816.xml", shown, shown + " NO", "xml3 FE816"}));
    EXPECT_FALSE(fs::exists(sent("816.xml")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ended(signer) && ended(child); }));
    EXPECT_NE(diagnostics().back().find("| xml_firmador_detenido "), std::string::npos);

    signerMode("answer");
    tick();
    EXPECT_EQ(signerCalls(2).size(), 2u);
    EXPECT_TRUE(fs::exists(sent("816.xml")));
}

// A company of the list other than the configured one gets its work-table folders when its cycle
// first needs them, in the start-up's layout.
TEST_F(SalesCycle, AFurtherCompanyGetsItsWorkFolders) {
    testsupport::CompanyDb second;
    addCompany(second, "Segunda Empresa");
    fs::remove_all(inst.path("TmpDbf") / second.name());
    salesDocument(second, "FE814");
    listCompanies({db.name(), second.name()});
    const Lines run = tick();
    EXPECT_TRUE(has(run, "xml_creado Cufe FE814"));
    EXPECT_EQ(state(second, "FE814", "Cufe").size(), 96u);
    for (const char* sub : {"64bits/yy", "64bits/fe", "32bits/yy", "32bits/fe"})
        EXPECT_TRUE(fs::is_directory(inst.path("TmpDbf") / second.name() / sub)) << sub;
}

// A send folder where the XML cannot be written (read-only, or on a full disk): the failure ends
// the phase, no code is stored, no signer is started and no file is left under the XML's name
// or its temporary one; once the folder takes the file again, the next run builds the document.
TEST_F(SalesCycle, AnXmlThatCannotBeWrittenIsNotTakenForBuilt) {
    testsupport::ScratchMount folder(inst.path("FacturaElectronica") / "SentFE", 64 * 1024);
    if (!folder.mounted()) GTEST_SKIP() << "a file system of its own cannot be mounted here (needs root)";
    salesDocument(db, "FE821");
    struct Case {
        const char* name;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"read-only", [&] { folder.setReadOnly(true); }, [&] { folder.setReadOnly(false); }},
        {"full", [&] { folder.fillUpTo(1024); }, [&] { folder.emptyAgain(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const Lines run = tick();
        c.mend();
        EXPECT_TRUE(has(run, "Error creando xml <date> <time>"));
        EXPECT_FALSE(has(run, "xml_creado Cufe FE821"));
        EXPECT_EQ(state(db, "FE821", "Cufe"), "");
        EXPECT_FALSE(fs::exists(sent("821.xml")));
        EXPECT_FALSE(fs::exists(sent("821.xml.part")));
        EXPECT_TRUE(testsupport::readStandInSignerCalls(inst.folder()).empty());
    }
    EXPECT_TRUE(has(tick(), "xml_creado Cufe FE821"));
    EXPECT_TRUE(fs::exists(sent("821.xml")));
    EXPECT_EQ(state(db, "FE821", "Cufe").size(), 96u);
    EXPECT_EQ(signerCalls(1).size(), 1u);
}

// Ticks that arrive while a run pauses return at once with their two lines.
TEST_F(SalesCycle, TicksDuringTheRun) {
    gui::Application app;
    auto window = std::make_shared<gui::Window>("MorvantaFE", std::make_shared<gui::Icon>("none.ico"));
    gui::Timer timer(*window, 20, [] { cycle::RTIMER(); });
    timer.start();
    salesDocument(db, "FE701");
    Lines run = tick();
    const auto regresando =
        std::count_if(run.begin(), run.end(), [](const std::string& l) { return l.starts_with(" Regresando: "); });
    EXPECT_EQ(regresando, 1);
    const auto starts = std::count(run.begin(), run.end(), std::string("pdf_zpdfFE (Debe terminar en pdf11)"));
    const auto dropped = std::count(run.begin(), run.end(), std::string("pdf0")) - 1;
    EXPECT_GT(dropped, 0) << "no tick arrived during the pause";
    EXPECT_EQ(starts, dropped + 1);
    // Each dropped tick wrote its two lines one after the other.
    for (std::size_t i = 1; i + 1 < run.size(); ++i)
        if (run[i] == "pdf_zpdfFE (Debe terminar en pdf11)") {
            EXPECT_EQ(run[i + 1], "pdf0");
        }
}

// ---- Faults on the third of five invoices ----

class ThirdOfFive : public SalesCycle {
protected:
    void SetUp() override {
        SalesCycle::SetUp();
        for (int i = 1; i <= 5; ++i) salesDocument(db, "FE3" + std::to_string(i));
    }
};

// The server refuses the statements that store the third code (the row save and the update
// statement after it): a fault of that document's row, which costs it alone. Its XML goes for a
// rebuild, the fourth and fifth are built in the same run, and the next run builds the third.
TEST_F(ThirdOfFive, FailingUpdateStatement) {
    db.exec(
        "DELIMITER //\nCREATE TRIGGER refuse BEFORE UPDATE ON MaesFaVe FOR EACH ROW "
        "IF NEW.NroFaVe = 'FE33' AND NOT (NEW.CUFE <=> OLD.CUFE) THEN "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF//\nDELIMITER ;\n");
    const Lines run = tick();
    EXPECT_TRUE(has(run, "Error creando xml <date> <time>"));
    EXPECT_TRUE(has(run, "xml4"));
    for (const char* number : {"FE31", "FE32", "FE34", "FE35"})
        EXPECT_EQ(state(db, number, "Cufe").size(), 96u) << number;
    EXPECT_EQ(state(db, "FE33", "Cufe"), "");
    EXPECT_FALSE(fs::exists(sent("33.xml")));
    EXPECT_TRUE(fs::exists(sent("35.xml")));
    db.exec("DROP TRIGGER refuse");
    tick();
    EXPECT_EQ(state(db, "FE33", "Cufe").size(), 96u);
}

// The company connection is killed while the third code is being stored (a trigger holds that
// statement on the server, waiting for a lock the test holds): the row save fails, the update
// statement after it opens a new session and writes the code, and the run goes on with the
// fourth and fifth.
TEST_F(ThirdOfFive, CompanyConnectionLostOnTheWay) {
    ConnectionKiller killer(db);
    db.exec(
        "CREATE TRIGGER hold BEFORE UPDATE ON MaesFaVe FOR EACH ROW "
        "SET @held = IF(NEW.NroFaVe = 'FE33' AND NOT (NEW.CUFE <=> OLD.CUFE), GET_LOCK('hold', 30), 0)");
    const Lines run = tick();
    killer.join();
    EXPECT_FALSE(has(run, "Error creando xml <date> <time>"));
    EXPECT_TRUE(has(run, "xml_creado Cufe FE33"));
    EXPECT_TRUE(has(run, "xml4"));
    for (const char* number : {"FE31", "FE32", "FE33", "FE34", "FE35"}) {
        EXPECT_EQ(state(db, number, "Cufe").size(), 96u) << number;
        EXPECT_EQ(state(db, number), "2") << number;
    }
    EXPECT_TRUE(fs::exists(sent("35.xml")));
}

}  // namespace
