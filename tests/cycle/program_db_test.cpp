// The document road end to end: the program (its fast-clock build, whose 30-second ticks and
// pauses take 0.3 seconds) installed in a temporary folder, run there against a MariaDB server
// of its own with the stand-in signer. Only what needs the whole program is here: the single-
// document mode that ends the process, and the company loop driven by the timer; the cycles'
// transitions are the in-process tests' (sales_db_test.cpp, support_db_test.cpp).

#include "cycle_fixture.h"

#include "support/command.h"
#include "support/mail_server.h"
#include "support/pdf_tools.h"

#include <random>

using namespace cycletest;
using testsupport::Installation;
using testsupport::PrivateServer;

namespace {

using namespace std::chrono_literals;

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        inst.useServer(
            server.info(), "emp01",
            {"ZURLCONSULTAHAB=https://catalogo-vpfe-hab.example", "ZURLCONSULTAFE=https://catalogo-vpfe.example"});
        inst.writeCompanyList({"emp01", "emp02"});
        for (const char* sent : {"SentFE", "SentDE"}) fs::create_directories(inst.path("FacturaElectronica") / sent);
    }

    std::string scalar(const std::string& company, const std::string& sql) const {
        const testsupport::Rows rows = server.query(company, sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    std::string sales(const std::string& number, const std::string& column) const {
        return scalar("emp01", "SELECT `" + column + "` FROM MaesFaVe WHERE NroFaVe = " + q(number));
    }
    std::string support(const std::string& company, const std::string& number, const std::string& column) const {
        return scalar(company, "SELECT `" + column + "` FROM MaesFaCo WHERE NroFaCo = " + q(number));
    }
    fs::path sent(const std::string& folder, const std::string& file) const {
        return inst.path("FacturaElectronica") / folder / file;
    }
    bool logHas(const std::string& line) const {
        const Lines lines = inst.logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // A single-document run to its end; the program ends by itself after the first tick.
    void runFor(const std::string& number) {
        auto run = inst.start(number);
        ASSERT_TRUE(run->waitForExit(30s)) << run->output();
        EXPECT_EQ(run->exitCode(), 0) << run->output();
    }

    PrivateServer server{{"emp01", "emp02"}};
    Installation inst;
};

// An invoice built by a single-document run: only the first company's sales cycle runs, only
// for that document, and the program ends by itself.
TEST_F(Program, SingleDocumentRoad) {
    server.exec("emp01", salesDocumentSql("FE123") + salesDocumentSql("FE124") + supportDocumentSql("DE45"));
    server.exec("emp02", salesDocumentSql("FE123"));

    runFor("FE123");
    EXPECT_TRUE(fs::exists(sent("SentFE", "123.xml")));
    const std::string cufe = sales("FE123", "Cufe");
    EXPECT_TRUE(std::regex_match(cufe, std::regex("[0-9a-f]{96}"))) << cufe;
    EXPECT_EQ(sales("FE123", "EnviarFE"), "2");
    EXPECT_EQ(sales("FE124", "Cufe"), "");
    EXPECT_TRUE(logHas(" Empresas:          2"));
    EXPECT_TRUE(logHas("xml_creado Cufe FE123"));
    EXPECT_FALSE(logHas(" Empresa1: emp02"));
    EXPECT_FALSE(logHas("pdfC1_Revisando Temporales"));
    EXPECT_TRUE(logHas("Borrando Temporales"));
    EXPECT_TRUE(inst.logLines().back().starts_with("Terminando zMEFE y zPMEFE ")) << "the sales cycle's last line";
    EXPECT_EQ(support("emp01", "DE45", "CUDS"), "");
    EXPECT_EQ(scalar("emp02", "SELECT Cufe FROM MaesFaVe WHERE NroFaVe = 'FE123'"), "");

    const testsupport::SignerCalls signer = testsupport::waitForStandInSignerCalls(inst.folder(), 1);
    ASSERT_EQ(signer.size(), 1u);
    ASSERT_EQ(signer[0].size(), 22u);
    EXPECT_EQ(signer[0][16], cufe);
    for (const std::string& line : inst.logLines()) {
        EXPECT_EQ(line.find(kTechnicalKey), std::string::npos) << line;
        EXPECT_EQ(line.find("clave-tecnica-de-prueba"), std::string::npos) << line;
        EXPECT_EQ(line.find("clave-certificado-de-prueba"), std::string::npos) << line;
    }
}

// A normal run over two companies: each one's support document built after its sales cycle,
// both with the one credentials row of "DE" (the second company's work folders made by its first
// cycle); the configured company restored afterwards; the next run moves the first company's
// document to state 3.
TEST_F(Program, CompanyLoopWithSupportDocuments) {
    inst.useServer(server.info(), "emp01",
                   {"ZPDFFE=.T.", "ZURLCONSULTAHAB=https://catalogo-vpfe-hab.example",
                    "ZURLCONSULTAFE=https://catalogo-vpfe.example"});
    server.exec("emp01", supportDocumentSql("DE45"));
    server.exec("emp02", supportDocumentSql("DE46"));
    auto run = inst.start();
    ASSERT_TRUE(run->waitForLogLine("^ Regresando: ", 60s)) << run->output();
    EXPECT_TRUE(logHas(" Regresando: emp01"));
    EXPECT_TRUE(logHas("xmlC3_creado CUDS DE45"));
    EXPECT_TRUE(logHas("xmlC3_creado CUDS DE46"));
    EXPECT_TRUE(fs::exists(sent("SentDE", "45.xml")));
    EXPECT_TRUE(fs::exists(sent("SentDE", "46.xml")));
    EXPECT_EQ(support("emp02", "DE46", "CUDS").size(), 96u);
    EXPECT_TRUE(fs::is_directory(inst.path("TmpDbf/emp02/64bits/fe")));
    EXPECT_EQ(support("emp01", "DE45", "EnviarDS"), "2");

    ASSERT_TRUE(run->waitForLogLine("^xmlC3_creado Status3 DE45$", 60s)) << run->output();
    EXPECT_EQ(support("emp01", "DE45", "EnviarDS"), "3");
    EXPECT_TRUE(run->running());
    run->stop();
}

// The whole road of an invoice: built by a first run; the second, after the signer's answer,
// accepts it, draws its PDF from the company's layout and mails it with its zip.
TEST_F(Program, WholeRoadToTheCustomersMail) {
    testsupport::MailServer mail;
    inst.useServer(server.info(), "emp01",
                   {"ZURLCONSULTAFE=https://catalogo-vpfe.example", "ZMEFE=" + testsupport::MailServer::kUser,
                    "ZPMEFE=" + testsupport::MailServer::kPassword, "ZMAILSERVER=localhost",
                    "ZMAILPORT=" + std::to_string(mail.port())});
    fs::copy(TARSO_SOURCE_DIR "/tests/fixtures/layouts", inst.path("Formatos"), fs::copy_options::recursive);
    fs::create_directories(inst.path("FacturaElectronica\\emp01\\pdf"));
    server.exec("emp01", salesDocumentSql("FE123"));

    runFor("FE123");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return fs::exists(sent("SentFE", "attacheddocument_face_f900123456FE123.xml")); }));
    runFor("FE123");
    EXPECT_EQ(sales("FE123", "EnviarFE"), "5");
    EXPECT_TRUE(logHas("pdf_creado FE123"));
    const std::vector<testsupport::ReceivedMail> got = mail.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Subject"), "Factura Electrónica: FE123");
    EXPECT_EQ(got[0].recipients.front(), "cliente@example.com");
    EXPECT_EQ(got[0].attachments,
              (std::vector<std::string>{"FE123.pdf", "attacheddocument_face_f900123456FE123.xml", "FE123.zip"}));
    EXPECT_EQ(testsupport::pdfInfo(got[0].files / "FE123.pdf").pages, 1);
    EXPECT_NE(got[0].body.find("documentkey=" + sales("FE123", "Cufe")), std::string::npos) << got[0].body;
    const std::string zip = testsupport::shellQuote((got[0].files / "FE123.zip").string());
    EXPECT_EQ(testsupport::runCommand("unzip -Z1 " + zip), "FE123.pdf\nattacheddocument_face_f900123456FE123.xml\n");
}

// The customer's zip on a disk that is full: no zip cut short is left or sent, nor the mail
// without it, and the document waits in state 4; with room again the next run mails it.
TEST_F(Program, FullDiskWhileTheZipIsWritten) {
    testsupport::MailServer mail;
    inst.useServer(server.info(), "emp01",
                   {"ZURLCONSULTAFE=https://catalogo-vpfe.example", "ZMEFE=" + testsupport::MailServer::kUser,
                    "ZPMEFE=" + testsupport::MailServer::kPassword, "ZMAILSERVER=localhost",
                    "ZMAILPORT=" + std::to_string(mail.port())});
    server.exec("emp01", salesDocumentSql("FE900", {{"EnviarFE", "4"}, {"Cufe", q(std::string(96, 'e'))}}));
    std::mt19937 noise(3);  // bytes that do not compress
    std::string pdf(200000, '\0');
    for (char& c : pdf) c = static_cast<char>(noise());
    inst.writeFile("FacturaElectronica\\emp01\\pdf\\FE900.pdf", pdf);
    inst.writeFile("FacturaElectronica\\SentFE\\900Firmada.xml", "<Firmada/>");
    inst.writeFile("FacturaElectronica\\SentFE\\attacheddocument_face_f900123456FE900.xml", "<AttachedDocument/>");

    auto run = inst.start("FE900", 100000);
    ASSERT_TRUE(run->waitForExit(30s)) << run->output();
    EXPECT_TRUE(run->waitForLogLine("^FE no zip \\d\\d/", 1s));
    EXPECT_TRUE(run->waitForLogLine("^FE correo NO enviado ", 1s));
    EXPECT_EQ(sales("FE900", "EnviarFE"), "4");
    EXPECT_FALSE(fs::exists(inst.path("FacturaElectronica\\emp01\\pdf\\FE900.zip")));
    EXPECT_FALSE(fs::exists(inst.path("FacturaElectronica\\emp01\\pdf\\FE900.zip.part")));
    EXPECT_TRUE(mail.received().empty());

    runFor("FE900");
    EXPECT_EQ(sales("FE900", "EnviarFE"), "5");
    const std::vector<testsupport::ReceivedMail> got = mail.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].attachments.back(), "FE900.zip");
}

// Started from another folder, the program works in its own: its work folders, its send folders
// and its company list (whatever its letter case) are the installation's, and nothing lands in
// the folder it was started from.
TEST_F(Program, StartedFromAnotherFolder) {
    testsupport::TempDir elsewhere;
    fs::create_directories(elsewhere.path() / "TmpDbf");
    fs::rename(inst.path("tarsodex.txt"), inst.path("TARSODEX.TXT"));
    server.exec("emp01", salesDocumentSql("FE125"));
    auto run = inst.start("FE125", std::nullopt, elsewhere.path());
    ASSERT_TRUE(run->waitForExit(30s)) << run->output();
    EXPECT_EQ(run->exitCode(), 0) << run->output();
    EXPECT_TRUE(logHas(" Empresas:          2")) << "the company list";
    EXPECT_TRUE(logHas("xml_creado Cufe FE125"));
    for (const std::string& line : inst.logLines()) EXPECT_FALSE(line.starts_with("pdf1_Error_")) << line;
    EXPECT_TRUE(fs::exists(sent("SentFE", "125.xml")));
    EXPECT_TRUE(fs::is_directory(inst.path("TmpDbf/emp01/64bits/yy")));
    EXPECT_TRUE(fs::is_empty(elsewhere.path() / "TmpDbf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

// The operator's server restarts between two runs: the sessions the start-up opened are gone,
// and the run after the one that finds them gone serves the documents again.
TEST_F(Program, ServerRestartBetweenRuns) {
    inst.useServer(server.info(), "emp01", {"ZPDFFE=.T.", "ZURLCONSULTAHAB=https://catalogo-vpfe-hab.example"});
    auto run = inst.start();
    ASSERT_TRUE(run->waitForLogLine("^ Regresando: ", 60s)) << run->output();
    server.restart();
    server.exec("emp01", salesDocumentSql("FE901"));
    EXPECT_TRUE(run->waitForLogLine("^xml_creado Cufe FE901$", 60s)) << run->output();
    EXPECT_EQ(sales("FE901", "Cufe").size(), 96u);
    EXPECT_TRUE(run->running());
    run->stop();
}

}  // namespace
