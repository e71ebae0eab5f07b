// The mail phase of the sales-document cycle run in-process by the timer action against the
// tests' MariaDB and the tests' SMTP server with TLS on loopback: what the customer receives,
// the checks, the series' sender and templates, and the faults that leave a document in state 4.

#include "cycle_fixture.h"

#include "platform/gui/gui.h"
#include "support/command.h"
#include "support/mail_server.h"
#include "support/samples.h"

#include <numeric>

using namespace cycletest;
using testsupport::MailServer;
using testsupport::randomBytes;
using testsupport::ReceivedMail;

namespace {

const std::string kCufe = std::string(48, 'c') + std::string(48, '7');
const std::string kBodySentence =
    "Aprobación por la DIAN, Factura firmada en formato xml y formato pdf con código CUFE y Código QR";

class MailCycle : public CycleTest {
protected:
    void SetUp() override {
        CycleTest::SetUp();
        useServer(server);
        vars().assign("ZMEFE", Value(MailServer::kUser));
        vars().assign("ZPMEFE", Value(MailServer::kPassword));
        db.exec("UPDATE Empresas SET Correo = ' Contabilidad@Empresa.example ' WHERE CodEmp = " +
                q(rt::upper(db.name())));
    }
    void useServer(const MailServer& s) const {
        vars().assign("ZMAILSERVER", Value::text("localhost"));
        vars().assign("ZMAILPORT", Value(s.port()));
        ::setenv("TARSO_CA_FILE", s.caFile().c_str(), 1);
    }

    fs::path pdfFolder() const { return inst.path("FacturaElectronica") / db.name() / "pdf"; }

    // A document whose PDF is ready (state 4): the PDF of that size, the signer's signed XML and
    // attached document in the send folder of its series.
    void readyForMail(const std::string& number, const Columns& columns = {}, std::size_t pdfSize = 60000) {
        salesDocument(db, number, merged({{"EnviarFE", "4"}, {"Cufe", q(kCufe)}}, columns));
        fs::create_directories(pdfFolder());
        testsupport::writeFile(pdfFolder() / (number + ".pdf"), randomBytes(pdfSize));
        const std::string file = number.substr(2);
        testsupport::writeFile(sent(file + "Firmada.xml"), "<Firmada/>\n");
        testsupport::writeFile(sent("attacheddocument_face_f900123456" + number + ".xml"), "<AttachedDocument/>\n");
    }

    std::string mailLog() const { return inst.readFile("Errores\\eTarsoMFE.txt"); }
    void expectNoPasswordOrRecipient() const {
        for (const std::string& line : inst.logLines()) {
            EXPECT_EQ(line.find(MailServer::kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find("cliente@example.com"), std::string::npos) << line;
        }
        EXPECT_EQ(mailLog().find(MailServer::kPassword), std::string::npos);
    }

    MailServer server;
};

std::string unzip(const fs::path& zip, const std::string& options) {
    return testsupport::runCommand("unzip " + options + " " + testsupport::shellQuote(zip.string()) + " 2>&1");
}

// The customer's mail for each StatusMFE: headers, body with the lookup address, the blind
// copies in the envelope only, and the attachments; every document reaches state 5.
TEST_F(MailCycle, MailedWithItsFiles) {
    for (int kind = 0; kind <= 3; ++kind)
        readyForMail("FE10" + std::to_string(kind), {{"StatusMFE", std::to_string(kind)}});
    const Lines run = tick();
    EXPECT_EQ(linesOf(run, "FE101"), (Lines{"FE FE101<date> <time>", "FE correo por enviar FE101 <date> <time>",
                                            rt::W1252("FE verificando si envió correo FE101 <date> <time>")}));
    const auto first = std::find(run.begin(), run.end(), "FE FE100<date> <time>");
    ASSERT_NE(first, run.end());
    EXPECT_EQ(Lines(first - 1, first + 7),
              (Lines{"FE  Empieza a Generar Correo <date> <time>", "FE FE100<date> <time>",
                     "FE no xml1 (" + inst.folder().string() + "/FacturaElectronica/Sent/100Firmada.xml)<date> <time>",
                     "FE correo por enviar FE100 <date> <time>",
                     rt::W1252("FE verificando si envió correo FE100 <date> <time>"), "FE correo enviado <date> <time>",
                     "FE correo SI enviado <date> <time>", "FE  Empieza a Generar Correo <date> <time>"}));
    EXPECT_TRUE(has(run, "SI  zMEFE y zPMEFE <date> <time>"));
    EXPECT_TRUE(has(run, "FIN SI  zMEFE y zPMEFE <date> <time>"));
    EXPECT_TRUE(has(run, "Terminando zMEFE y zPMEFE <date> <time>"));

    const std::vector<ReceivedMail> mails = server.waitForMessages(4);
    ASSERT_EQ(mails.size(), 4u);
    const std::vector<Lines> attachments = {{},
                                            {"FE101.pdf", "attacheddocument_face_f900123456FE101.xml", "FE101.zip"},
                                            {"FE102.zip"},
                                            {"FE103.pdf", "attacheddocument_face_f900123456FE103.xml"}};
    for (int kind = 0; kind <= 3; ++kind) {
        const std::string number = "FE10" + std::to_string(kind);
        const ReceivedMail& m = mails[static_cast<std::size_t>(kind)];
        EXPECT_EQ(state(db, number), "5");
        EXPECT_EQ(m.header("Subject"), "Factura Electrónica: " + number);
        EXPECT_EQ(m.header("From"), MailServer::kUser);
        EXPECT_EQ(m.header("To"), "cliente@example.com");
        EXPECT_EQ(m.header("Organization"), "Morvanta ERP");
        EXPECT_EQ(m.headers.count("Bcc"), 0u);
        EXPECT_EQ(m.body, "Cliente Demo Ñandú S.A.S. " + kBodySentence +
                              " https://catalogo-vpfe.example/document/searchqr?documentkey=" + kCufe);
        EXPECT_EQ(m.login, MailServer::kUser);
        EXPECT_EQ(m.recipients, (Lines{"cliente@example.com", "contabilidad@empresa.example", MailServer::kUser}));
        EXPECT_EQ(m.attachments, attachments[static_cast<std::size_t>(kind)]) << number;
        if (kind == 1 || kind == 2) {
            const fs::path zip = m.files / (number + ".zip");
            EXPECT_NE(unzip(zip, "-t").find("No errors detected"), std::string::npos) << unzip(zip, "-t");
            EXPECT_EQ(unzip(zip, "-Z1"), number + ".pdf\nattacheddocument_face_f900123456" + number + ".xml\n");
            EXPECT_EQ(
                testsupport::runCommand("unzip -p " + testsupport::shellQuote(zip.string()) + " " + number + ".pdf"),
                testsupport::readFile(pdfFolder() / (number + ".pdf")));
        }
    }
    // The zip and the attached document's copy stay in the PDF folder.
    EXPECT_TRUE(fs::exists(pdfFolder() / "FE101.zip"));
    EXPECT_TRUE(fs::exists(pdfFolder() / "attacheddocument_face_f900123456FE101.xml"));
    expectNoPasswordOrRecipient();
    expectNoSecret();

    // Mailed documents are not selected again.
    tick();
    EXPECT_EQ(server.received().size(), 4u);
}

// A document mailed again (its state 5 lost, say by a crash right after the sending) carries the
// same Message-ID, made of its code and the sender's domain, so that the receiver knows it.
TEST_F(MailCycle, ADocumentMailedAgainKeepsItsMessageId) {
    readyForMail("FE201");
    tick();
    ASSERT_EQ(state(db, "FE201"), "5");
    db.exec("UPDATE MaesFaVe SET EnviarFE = 4 WHERE NroFaVe = 'FE201'");
    tick();
    const std::vector<ReceivedMail> mails = server.waitForMessages(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].header("Message-ID"), "<" + kCufe + "@empresa.example>");
    EXPECT_EQ(mails[1].header("Message-ID"), mails[0].header("Message-ID"));
}

// Each check is made and logged; a document that fails one stays in state 4 and nothing is sent.
TEST_F(MailCycle, ChecksBeforeSending) {
    const std::string base = inst.folder().string() + "/FacturaElectronica/";
    struct Case {
        std::string number;
        std::function<void()> spoil;
        Lines lines;  // after "FE <number>"
    };
    // The signed XML lies in the series' folder, the second one looked at.
    const auto notInSent = [&](const std::string& file) {
        return "FE no xml1 (" + base + "Sent/" + file + ")<date> <time>";
    };
    const Case cases[] = {
        {"FE201", [] {}, {notInSent("201Firmada.xml")}},  // exactly 50000 bytes pass
        {"FE202",
         [this] { fs::resize_file(pdfFolder() / "FE202.pdf", 49999); },
         {notInSent("202Firmada.xml"), rt::W1252("FE no Tamaño pdf <date> <time>"),
          "FE no Correo Enviar<date> <time>"}},
        {"FE203",
         [this] { fs::remove(pdfFolder() / "FE203.pdf"); },
         {"FE no pdf <date> <time>", notInSent("203Firmada.xml"), "FE no Correo Enviar<date> <time>"}},
        {"FE204",
         [this] { fs::remove(sent("204Firmada.xml")); },
         {notInSent("204Firmada.xml"), "FE no xml2 (" + base + "SentFE/204Firmada.xml)<date> <time>",
          "FE no xml3 (" + base + "Sent/204Firmada.xml)<date> <time>", "FE no xml3 <date> <time>",
          "FE no Correo Enviar<date> <time>"}},
    };
    for (const Case& c : cases) {
        readyForMail(c.number, {}, 50000);
        c.spoil();
    }
    // A customer list of one semicolon is no recipient.
    db.exec("INSERT INTO Clientes (CodCli, RifCli, NomCli, Correo) VALUES ('C2', '800', 'Otro', ';')");
    readyForMail("FE205", {{"CodCli", q("C2")}}, 50000);
    testsupport::writeFile(sent("attacheddocument_face_f800FE205.xml"), "<x/>");

    const Lines run = tick();
    for (const Case& c : cases) {
        Lines after;
        const auto at = std::find(run.begin(), run.end(), "FE " + c.number + "<date> <time>");
        ASSERT_NE(at, run.end()) << c.number;
        for (auto it = at + 1; it != run.end() && !it->starts_with("FE correo por enviar") &&
                               !it->starts_with("FE  Empieza") && !it->starts_with("FIN SI");
             ++it)
            after.push_back(*it);
        EXPECT_EQ(after, c.lines) << c.number;
        EXPECT_EQ(state(db, c.number), c.lines.size() == 1 ? "5" : "4") << c.number;
    }
    const auto empty = std::find(run.begin(), run.end(), "FE FE205<date> <time>");
    ASSERT_NE(empty, run.end());
    EXPECT_EQ(*(empty + 2), rt::W1252("FE el Correo está vacio: <date> <time>"));
    EXPECT_EQ(state(db, "FE205"), "4");
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
}

// The series' sender and templates: evaluated without routine calls, over the row variables.
TEST_F(MailCycle, SeriesSenderAndTemplates) {
    vars().assign("ZMEFE", Value::text("otra-cuenta@empresa.example"));
    vars().assign("ZPMEFE", Value::text("otra-clave"));
    db.exec("UPDATE MNumeros SET MEFE = " + q(MailServer::kUser) + ", PMEFE = " + q(MailServer::kPassword) +
            ", BODYFE = " + q("'Su factura ' + FNROFAVE + ' (' + XNROFAVE + ')'") +
            ", SUBJECTFE = " + q("'Factura ' + FNROFAVE + ' de ' + FNOMCLI") + " WHERE Serie = 'FE' AND TipFaVe = 3");
    readyForMail("FE301");
    tick();
    std::vector<ReceivedMail> mails = server.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].login, MailServer::kUser);
    EXPECT_EQ(mails[0].header("Subject"), "Factura FE301 de Cliente Demo Ñandú S.A.S.");
    EXPECT_TRUE(mails[0].body.starts_with("Cliente Demo Ñandú S.A.S. Su factura FE301 (301) https://"))
        << mails[0].body;
    EXPECT_EQ(mails[0].recipients.back(), MailServer::kUser);
    EXPECT_EQ(state(db, "FE301"), "5");

    // A template that fails, or calls a routine, stands as its own text.
    testsupport::writeFile(inst.path("keep.txt"), "x");
    db.exec("UPDATE MNumeros SET BODYFE = " + q("FILEDELETE('keep.txt')") + ", SUBJECTFE = " + q("NOSUCHVARIABLE + 1"));
    readyForMail("FE302");
    tick();
    mails = server.waitForMessages(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].header("Subject"), "NOSUCHVARIABLE + 1");
    EXPECT_TRUE(mails[1].body.starts_with("Cliente Demo Ñandú S.A.S. FILEDELETE('keep.txt') https://"));
    EXPECT_TRUE(fs::exists(inst.path("keep.txt")));

    // A subject that is not text fails the sending; a body that is not text costs the document.
    db.exec("UPDATE MNumeros SET BODYFE = '', SUBJECTFE = '1 + 2'");
    readyForMail("FE303");
    Lines run = tick();
    EXPECT_TRUE(has(run, "FE correo no enviado FE303 <date> <time>"));
    EXPECT_TRUE(has(run, "FE correo NO enviado <date> <time>"));
    EXPECT_EQ(state(db, "FE303"), "4");
    db.exec("UPDATE MNumeros SET BODYFE = '1 + 2', SUBJECTFE = ''");
    run = tick();
    EXPECT_TRUE(has(run, "Error entrando a zMEFE y zPMEFE <date> <time>"));
    EXPECT_TRUE(has(run, "FIN SI  zMEFE y zPMEFE <date> <time>"));
    EXPECT_TRUE(has(run, "Terminando zMEFE y zPMEFE <date> <time>"));
    EXPECT_EQ(state(db, "FE303"), "4");

    // A series sender without its password: the sender refuses, the document waits.
    db.exec("UPDATE MNumeros SET BODYFE = '', PMEFE = ''");
    run = tick();
    EXPECT_TRUE(has(run, "FE correo NO enviado <date> <time>"));
    EXPECT_EQ(state(db, "FE303"), "4");
    EXPECT_NE(mailLog().find("Son requeridos nombre de usuario: " + MailServer::kUser), std::string::npos);
    EXPECT_EQ(server.received().size(), 2u);
    expectNoPasswordOrRecipient();
}

// A series' templates cannot read a secret: a body or subject naming one stands as its own
// text, while the row variables still work; a failed send writes no secret into the mail log,
// also when the body holds one.
TEST_F(MailCycle, TemplatesSeeNoSecret) {
    const std::string databasePassword = "clave-bd-7c2e", connectionKey = "clave-ip-41aa";
    vars().assign("CPASS", Value(databasePassword));
    vars().assign("ZCLAVEIP", Value(connectionKey));
    vars().assign("FCLAVETECNICA", Value(kTechnicalKey));
    vars().assign("FPIN", Value(kPin));
    vars().assign("FCLAVECERT", Value(kCertPassword));
    const std::vector<std::string> secrets = {databasePassword, connectionKey,        kTechnicalKey, kPin,
                                              kCertPassword,    MailServer::kPassword};
    const auto setTemplates = [&](const std::string& body, const std::string& subject) {
        db.exec("UPDATE MNumeros SET BODYFE = " + q(body) + ", SUBJECTFE = " + q(subject) +
                " WHERE Serie = 'FE' AND TipFaVe = 3");
    };
    const char* names[] = {"CPASS",  "FPASS", "IPTXT",         "ZCLAVEIP",  "ZPMEFE",
                           "FPMEFE", "FPIN",  "FCLAVETECNICA", "FCLAVECERT"};
    int n = 0;
    for (const char* name : names) {
        const std::string number = "FE9" + std::to_string(10 + n++);
        const std::string body = "'Clave ' + " + std::string(name), subject = "FNROFAVE + ' ' + " + std::string(name);
        setTemplates(body, subject);
        readyForMail(number);
        tick();
        const std::vector<ReceivedMail> mails = server.waitForMessages(static_cast<std::size_t>(n));
        ASSERT_EQ(mails.size(), static_cast<std::size_t>(n)) << name;
        const ReceivedMail& m = mails.back();
        EXPECT_EQ(m.header("Subject"), subject) << name;
        EXPECT_TRUE(m.body.starts_with("Cliente Demo Ñandú S.A.S. " + body + " https://")) << m.body;
        for (const std::string& secret : secrets) {
            EXPECT_EQ(m.body.find(secret), std::string::npos) << name;
            EXPECT_EQ(m.header("Subject").find(secret), std::string::npos) << name;
        }
    }
    setTemplates("'Su factura ' + XNROFAVE", "'Factura ' + FNROFAVE + ' de ' + FNOMCLI");
    readyForMail("FE950");
    tick();
    const std::vector<ReceivedMail> mails = server.waitForMessages(static_cast<std::size_t>(n + 1));
    ASSERT_EQ(mails.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(mails.back().header("Subject"), "Factura FE950 de Cliente Demo Ñandú S.A.S.");
    EXPECT_TRUE(mails.back().body.starts_with("Cliente Demo Ñandú S.A.S. Su factura 950 https://"));

    // A failed send logs the body; secrets that reach it all the same (here through the body
    // setting) are written as asterisks.
    setTemplates("", "'Asunto ' + FPIN");
    std::string sentence = "Claves";
    for (const std::string& secret : secrets) sentence += " " + secret;
    vars().assign("ZBODYFE", Value(sentence));
    vars().assign("ZMAILPORT", Value(testsupport::unusedLoopbackPort()));
    readyForMail("FE951");
    const Lines run = tick();
    EXPECT_TRUE(has(run, "FE correo NO enviado <date> <time>"));
    EXPECT_EQ(state(db, "FE951"), "4");
    const std::string log = mailLog();
    EXPECT_NE(log.find("'Asunto ' + FPIN,Cliente Demo"), std::string::npos) << log;
    EXPECT_NE(log.find("Claves ***"), std::string::npos) << log;
    for (const std::string& secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(inst.log().find(secret), std::string::npos) << secret;
    }
}

// Without the company's sender or its password nothing is mailed, even with a series sender.
TEST_F(MailCycle, NoCompanySenderNoMail) {
    vars().assign("ZPMEFE", Value::text(""));
    db.exec("UPDATE MNumeros SET MEFE = " + q(MailServer::kUser) + ", PMEFE = " + q(MailServer::kPassword));
    readyForMail("FE401");
    const Lines run = tick();
    const auto entry = std::find(run.begin(), run.end(), "Entra si existen  zMEFE y zPMEFE <date> <time>");
    ASSERT_NE(entry, run.end());
    EXPECT_EQ(*(entry + 1), "Terminando zMEFE y zPMEFE <date> <time>");
    EXPECT_EQ(state(db, "FE401"), "4");
    EXPECT_TRUE(server.received().empty());
}

// A refused login, a port where nothing listens and a connection dropped in the middle of the
// message: the document stays in state 4 with the sender's report, and goes on the next run.
TEST_F(MailCycle, SendingFailuresLeaveStateFour) {
    readyForMail("FE501");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string report;
    };
    MailServer dropping(MailServer::Mode::DropInData);
    const Case cases[] = {
        {"refused login",
         [this] {
             useServer(server);
             vars().assign("ZPMEFE", Value::text("wrong"));
         },
         "Error: 67SubC: 535OSCode: 0SubSystem: libcurl smtps"},
        {"nothing listens",
         [this] {
             useServer(server);
             vars().assign("ZPMEFE", Value(MailServer::kPassword));
             vars().assign("ZMAILPORT", Value(testsupport::unusedLoopbackPort()));
         },
         "Error: 7SubC: 0OSCode: 111SubSystem: libcurl smtps"},
        {"dropped in the message", [this, &dropping] { useServer(dropping); }, "SubSystem: libcurl smtps"},
    };
    for (const Case& c : cases) {
        c.arrange();
        const std::size_t before = testsupport::crlfLines(mailLog()).size();
        const Lines run = tick();
        EXPECT_TRUE(has(run, "FE correo NO enviado <date> <time>")) << c.what;
        EXPECT_EQ(state(db, "FE501"), "4") << c.what;
        const Lines mail = testsupport::crlfLines(mailLog());
        const std::string fresh = std::accumulate(mail.begin() + static_cast<long>(before), mail.end(), std::string(),
                                                  [](std::string a, const std::string& b) { return a + b + "\n"; });
        EXPECT_NE(fresh.find("No se pudo enviar el mensaje"), std::string::npos) << c.what << fresh;
        EXPECT_NE(fresh.find(c.report), std::string::npos) << c.what << fresh;
    }
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(dropping.received().empty());

    useServer(server);
    tick();
    EXPECT_EQ(state(db, "FE501"), "5");
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
    expectNoPasswordOrRecipient();
}

// The mail went but its state cannot be written: the log reads as for any mail sent, the
// document stays in state 4 (mailed again next run), and the reason is in the diagnostics file.
TEST_F(MailCycle, AStateThatCannotBeWrittenLeavesItsReason) {
    readyForMail("FE551");
    db.exec(
        "DELIMITER //\nCREATE TRIGGER refuse BEFORE UPDATE ON MaesFaVe FOR EACH ROW "
        "IF NEW.EnviarFE = 5 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF//\nDELIMITER ;\n");
    const Lines run = tick();
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
    EXPECT_TRUE(has(run, "FE correo enviado <date> <time>"));
    EXPECT_TRUE(has(run, "FE correo SI enviado <date> <time>"));
    EXPECT_EQ(state(db, "FE551"), "4");
    const Lines reasons = diagnostics();
    ASSERT_EQ(reasons.size(), 1u);
    for (const char* part : {"| MaesFaVe ", "FE551", ": update statement of EnviarFE |", "refused"})
        EXPECT_NE(reasons[0].find(part), std::string::npos) << part << " in " << reasons[0];
}

// The session is lost while the state of a mailed document is written (a trigger holds that
// statement on the server until the test kills its connection): the statement is written again on
// a new session, so the mail that went is recorded and not sent again by the next run.
TEST_F(MailCycle, AStateWhoseSessionIsLostIsWrittenOnANewOne) {
    readyForMail("FE552");
    ConnectionKiller killer(db);
    db.exec(
        "CREATE TRIGGER hold BEFORE UPDATE ON MaesFaVe FOR EACH ROW "
        "SET @held = IF(NEW.EnviarFE = 5, GET_LOCK('hold', 30), 0)");
    const Lines run = tick();
    killer.join();
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
    EXPECT_TRUE(has(run, "FE correo SI enviado <date> <time>"));
    EXPECT_FALSE(has(run, "Error entrando a zMEFE y zPMEFE <date> <time>"));
    EXPECT_EQ(state(db, "FE552"), "5");
}

// A credit note whose invoice has the series FE: the signed XML is found under the note's full
// number, last in SentFE, and its attached document is that folder's "_nc" file.
TEST_F(MailCycle, CreditNoteOfAnInvoiceOfSeriesFE) {
    salesDocument(db, "FE600", {{"EnviarFE", "5"}, {"Cufe", q(std::string(96, 'a'))}});
    salesDocument(
        db, "NC7",
        {{"TipFaVe", "5"}, {"SerieFV", q("NC")}, {"NroFaVA", q("FE600")}, {"EnviarFE", "4"}, {"Cufe", q(kCufe)}});
    fs::create_directories(pdfFolder());
    testsupport::writeFile(pdfFolder() / "NC7.pdf", randomBytes(60000));
    testsupport::writeFile(sent("NC7Firmada.xml"), "<Firmada/>");
    testsupport::writeFile(sent("attacheddocument_face_nc900123456NC7.xml"), "<AttachedDocument/>");
    const Lines run = tick();
    const std::string base = inst.folder().string() + "/FacturaElectronica/";
    EXPECT_TRUE(has(run, "FE no xml1 (" + base + "Sent/NC7Firmada.xml)<date> <time>"));
    EXPECT_TRUE(has(run, "FE no xml2 (" + base + "SentNC/NC7Firmada.xml)<date> <time>"));
    EXPECT_FALSE(has(run, "FE no xml3 <date> <time>"));
    EXPECT_EQ(state(db, "NC7"), "5");
    const std::vector<ReceivedMail> mails = server.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].attachments, (Lines{"NC7.pdf", "attacheddocument_face_nc900123456NC7.xml", "NC7.zip"}));
    EXPECT_EQ(unzip(mails[0].files / "NC7.zip", "-Z1"), "NC7.pdf\nattacheddocument_face_nc900123456NC7.xml\n");
}

// A fault of one document's own data costs that document alone: the phase's line is logged with
// the reason in the diagnostics file, nothing is sent for it and it stays in state 4, and the
// documents after it are mailed in the same run. A NULL where a text is read is the empty text.
TEST_F(MailCycle, OneDocumentsFaultCostsThatDocumentOnly) {
    customerLike(db, "C2", {{"RifCli", q("900/123")}});
    customerLike(db, "C3", {{"NomCli", "NULL"}, {"RifCliDV", "NULL"}});
    struct Case {
        const char* fault;
        std::string number;
        Columns bad;
        bool mailed;  // the document is no fault after all
    } cases[] = {
        {"a document number that makes no file name", "FE..\\..\\x", {}, false},
        {"a tax id that makes no file name", "FE1", {{"CodCli", q("C2")}}, false},
        {"a note series that makes no file name", "NC1", {{"TipFaVe", "5"}, {"SerieFV", q("N/C")}}, false},
        {"NULL customer texts", "FE1", {{"CodCli", q("C3")}}, true},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        db.exec("DELETE FROM MaesFaVe; DELETE FROM DetaFaVe;");
        if (c.number.find('\\') != std::string::npos)
            salesDocument(db, c.number, {{"EnviarFE", "4"}, {"Cufe", q(kCufe)}});
        else
            readyForMail(c.number, c.bad);
        readyForMail("FE2");
        const std::size_t before = diagnostics().size();
        const Lines run = tick();
        sent += c.mailed ? 2 : 1;
        EXPECT_EQ(server.waitForMessages(sent).size(), sent);
        EXPECT_EQ(state(db, c.number), c.mailed ? "5" : "4");
        EXPECT_EQ(state(db, "FE2"), "5");
        EXPECT_EQ(has(run, "Error entrando a zMEFE y zPMEFE <date> <time>"), !c.mailed);
        EXPECT_TRUE(has(run, "FIN SI  zMEFE y zPMEFE <date> <time>"));
        EXPECT_EQ(diagnostics().size(), before + (c.mailed ? 0 : 1));
        if (!c.mailed) {
            EXPECT_NE(diagnostics().back().find("| " + c.number + ": "), std::string::npos);
        }
    }
    EXPECT_EQ(server.received().size(), sent);
}

// Line breaks in the customer's data never break the lines of the mail log: the failure entry
// keeps its three lines.
TEST_F(MailCycle, LineBreaksOfCustomerDataBreakNoLogLine) {
    customerLike(db, "C2", {{"NomCli", "CONCAT('Cliente', CHAR(13, 10), 'Correo Enviado 1.3.d falso')"}});
    readyForMail("FE901", {{"CodCli", q("C2")}});
    vars().assign("ZMAILPORT", Value(testsupport::unusedLoopbackPort()));
    const std::size_t before = testsupport::crlfLines(mailLog()).size();
    tick();
    const Lines mail = testsupport::crlfLines(mailLog());
    const Lines fresh(mail.begin() + static_cast<long>(before), mail.end());
    ASSERT_EQ(fresh.size(), 6u) << "1.3.a, 1.3.b, 1.3.c and the failure entry of three lines";
    EXPECT_TRUE(fresh[3].starts_with(MailServer::kUser + ",")) << fresh[3];
    EXPECT_NE(fresh[3].find("Cliente  Correo Enviado 1.3.d falso"), std::string::npos) << fresh[3];
    EXPECT_TRUE(fresh[4].starts_with("Error: 7SubC: ")) << fresh[4];
    EXPECT_TRUE(fresh[5].starts_with("Mensaje: ")) << fresh[5];
    EXPECT_EQ(state(db, "FE901"), "4");
}

// Single-document mode: no opening pause, only the given document.
TEST_F(MailCycle, SingleDocument) {
    readyForMail("FE701");
    readyForMail("FE702");
    vars().assign("YNROFAVE", Value::text("FE702"));
    vars().assign("FCODEMP", Value(db.name()));
    vars().assign("FIP", Value(db.server().host));
    vars().assign("FPASS", Value(db.server().password));
    cycle::MRTIMER();
    EXPECT_EQ(state(db, "FE701"), "4");
    EXPECT_EQ(state(db, "FE702"), "5");
    EXPECT_EQ(server.waitForMessages(1).size(), 1u);
}

// The company database lost during the phase's opening pause: the phase ends, the document
// waits in state 4, and the next run, on a new connection, mails it.
TEST_F(MailCycle, DatabaseLostDuringThePhase) {
    readyForMail("FE801");
    gui::Application app;
    auto window = std::make_shared<gui::Window>("MorvantaFE", std::make_shared<gui::Icon>("none.ico"));
    bool killed = false;
    gui::Timer timer(*window, 20, [&] {
        if (killed || inst.log().find("SI  zMEFE y zPMEFE") == std::string::npos) return;
        killed = true;
        killCompanyConnection();
    });
    timer.start();
    Lines run = tick();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(has(run, "Error entrando a zMEFE y zPMEFE <date> <time>"));
    EXPECT_EQ(state(db, "FE801"), "4");
    EXPECT_TRUE(server.received().empty());
    run = tick();
    EXPECT_TRUE(has(run, "FE correo SI enviado <date> <time>"));
    EXPECT_EQ(state(db, "FE801"), "5");
}

}  // namespace
