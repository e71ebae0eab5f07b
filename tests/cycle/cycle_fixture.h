#pragma once

// What the cycle tests share: an installation folder with the stand-in signer in which the
// timer action runs in-process, company databases on the tests' shared server (one of them
// also holding the Empresas and credenfe tables that the administration and credentials
// connections read), a test clock running a hundred times as fast (a 30-second pause lasts 0.3
// seconds and still dispatches the messages that arrive meanwhile), and readers of the log,
// the send folders and the state columns.

#include "cycle/cycle.h"

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/numtext.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/company_session.h"
#include "support/dbserver.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/samples.h"
#include "support/standin_signer.h"
#include "support/tempdir.h"
#include "support/test_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cycletest {

namespace fs = std::filesystem;
using rt::Value;
using rt::vars;
using Lines = std::vector<std::string>;
using testsupport::Columns;
using testsupport::insertSql;
using testsupport::merged;
using testsupport::normalised;
using testsupport::q;

// The secrets of the credentials rows: they may reach the signer's command line and nothing else.
inline const std::string kTechnicalKey = "TECHKEY-3a9f17c2";
inline const std::string kPin = "PIN-84215";
inline const std::string kCertPassword = "CERTPASS-55e1";

inline void insertRow(const testsupport::CompanyDb& db, const std::string& table, const Columns& columns) {
    db.exec(insertSql(table, columns));
}

// A sales document of the fixture's customer C1 with one line of article A1, in state 2.
inline std::string salesDocumentSql(const std::string& number, const Columns& columns = {}) {
    return insertSql("MaesFaVe", merged({{"TipFaVe", "3"},
                                         {"NroFaVe", q(number)},
                                         {"SerieFV", q("FE")},
                                         {"CodCli", q("C1")},
                                         {"RifCli", q("900123456")},
                                         {"RifCliDV", q("7")},
                                         {"NomCli", q("Cliente Demo")},
                                         {"FecFaVe", q("2024-06-30")},
                                         {"Hora", q("10:20:30")},
                                         {"FecCre", q("2024-07-30")},
                                         {"SubTotV", "1000"},
                                         {"SubTotVG", "1000"},
                                         {"IvaTotVG", "190"},
                                         {"Total", "1190"},
                                         {"TotItemV", "1"},
                                         {"FormatoFE", q("1")},
                                         {"EnviarFE", "2"}},
                                        columns)) +
           insertSql(
               "DetaFaVe",
               {{"NroFaVe", q(number)}, {"CodArt", q("A1")}, {"CanVen", "1"}, {"PreVen", "1000"}, {"IvaVen", "19"}});
}
inline void salesDocument(const testsupport::CompanyDb& db, const std::string& number, const Columns& columns = {}) {
    db.exec(salesDocumentSql(number, columns));
}

// A customer like the fixture's C1 under another code, with the columns changed (SQL literals).
inline void customerLike(const testsupport::CompanyDb& db, const std::string& code, const Columns& changes) {
    std::string set = "CodCli = " + q(code);
    for (const auto& [column, literal] : changes) set += ", " + column + " = " + literal;
    db.exec("CREATE TEMPORARY TABLE c AS SELECT * FROM Clientes WHERE CodCli = 'C1'; UPDATE c SET " + set +
            "; INSERT INTO Clientes SELECT * FROM c; DROP TEMPORARY TABLE c;");
}

// A purchase support document of the fixture's supplier P1 with one line of article A1, in state 2.
inline std::string supportDocumentSql(const std::string& number, const Columns& columns = {}) {
    const Columns key = {{"CodPro", q("P1")}, {"NroFaCo", q(number)}, {"TipFaCo", "1"}};
    const Columns header = merged(key, {{"FecFaCo", q("2024-06-30")},
                                        {"Hora", q("10:20:30")},
                                        {"SubTotC", "1000"},
                                        {"Total", "1000"},
                                        {"EnviarDS", "2"}});
    Columns line = merged(key, {{"CodArt", q("A1")}, {"CanCom", "1"}, {"PreCom", "1000"}, {"IvaCom", "0"}});
    for (const auto& [column, literal] : columns)
        if (column == "TipFaCo" || column == "CodPro") line = merged(line, {{column, literal}});
    return insertSql("MaesFaCo", merged(header, columns)) + insertSql("DetaFaCo", line);
}
inline void supportDocument(const testsupport::CompanyDb& db, const std::string& number, const Columns& columns = {}) {
    db.exec(supportDocumentSql(number, columns));
}

// The installation, the databases and the program-wide variables the start-up leaves for the
// timer action; the test calls RTIMER (or a cycle) as the timer would.
class CycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useTestOdbcRegistration();
        previousFolder = fs::current_path();
        fs::current_path(inst.folder());  // the send folders of the credentials are relative
        for (const char* sent : {"SentFE", "SentDE"}) fs::create_directories(inst.path("FacturaElectronica") / sent);

        // The administration and credentials tables live in the first company database.
        testsupport::loadFixture(db.server(), db.name(), "morvantae.sql");
        testsupport::loadFixture(db.server(), db.name(), "credenfe.sql");
        db.exec("UPDATE credenfe SET ClaveTecnica = " + q(kTechnicalKey) + ", PIN = " + q(kPin) +
                ", ClaveCert = " + q(kCertPassword));
        addCompany(db, "Primera Empresa");

        scope = std::make_unique<rt::VarScope>();
        frame::createSettings();
        const testsupport::ServerInfo& server = db.server();
        vars().declare("NTIMER", Value(0));
        vars().declare("YNROFAVE", Value::text(""));
        vars().declare("IPTXT", Value(server.host + "\r\n" + server.password + "\r\n" + db.name()));
        for (const char* name : {"OCONEXIONM", "ORCS", "ORCSE"}) vars().declare(name);
        vars().declare("OCONEXIONE", Value(rt::ObjectPtr(open(db))));
        vars().declare("OCONEXIONCFE", Value(rt::ObjectPtr(open(db))));
        vars().assign("ZPORTBD", Value(server.port));
        vars().assign("ZUSUARIOBD", Value(server.user));
        vars().assign("ZCODEMP", Value(db.name()));
        vars().assign("ZPDFFE", Value(true));
        vars().assign("ZURLCONSULTAHAB", Value::text("https://catalogo-vpfe-hab.example"));
        vars().assign("ZURLCONSULTAFE", Value::text("https://catalogo-vpfe.example"));
        listCompanies({db.name()});
    }

    void TearDown() override {
        scope.reset();
        fs::current_path(previousFolder);
    }

    static std::shared_ptr<ado::Connection> open(const testsupport::CompanyDb& company) {
        auto conn = std::make_shared<ado::Connection>();
        conn->setConnectionString(company.connectionString());
        conn->open();
        return conn;
    }

    // Kills the company connection that a trigger keeps waiting for the lock 'hold' (GET_LOCK('hold',
    // 30)) as soon as one waits, then lets the lock go: a session lost in the middle of a statement.
    class ConnectionKiller {
    public:
        explicit ConnectionKiller(const testsupport::CompanyDb& company) : holder_(open(company)) {
            holder_->execute("DO GET_LOCK('hold', 0)");
            thread_ = std::thread([this, &company] {
                const std::string waiting =
                    "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User lock' AND DB = " +
                    testsupport::q(company.name());
                if (testsupport::waitUntil([&] { return !company.query(waiting).empty(); }, std::chrono::seconds(60)))
                    company.exec("KILL CONNECTION " + company.scalar(waiting));
                holder_->execute("DO RELEASE_LOCK('hold')");
            });
        }
        ~ConnectionKiller() { join(); }
        void join() {
            if (thread_.joinable()) thread_.join();
        }

    private:
        std::shared_ptr<ado::Connection> holder_;
        std::thread thread_;
    };

    // The company's Empresas row (its code in upper case, as the ERP keeps it) and work folders.
    void addCompany(const testsupport::CompanyDb& company, const std::string& name) const {
        insertRow(
            db, "Empresas",
            {{"CodEmp", q(rt::upper(company.name()))}, {"NomEmp", q("  " + name + "  ")}, {"CiuEmp", q("BOGOTA")}});
        for (const char* bits : {"64bits", "32bits"})
            fs::create_directories(inst.path("TmpDbf") / company.name() / bits / "yy");
    }

    void listCompanies(const std::vector<std::string>& codes) const { inst.writeCompanyList(codes); }
    void signerMode(const std::string& mode) const { inst.writeFile("FacturaElectronica\\velmoriq-mode", mode + "\n"); }

    fs::path sent(const std::string& file, const std::string& folder = "SentFE") const {
        return inst.path("FacturaElectronica") / folder / file;
    }
    bool waitForSent(const std::string& file, const std::string& folder = "SentFE") const {
        return testsupport::waitUntil([&] { return fs::exists(sent(file, folder)); });
    }
    // The signer's calls as the stand-in recorded them, once it recorded that many.
    testsupport::SignerCalls signerCalls(std::size_t expected) const {
        return testsupport::waitForStandInSignerCalls(inst.folder(), expected);
    }

    std::string state(const testsupport::CompanyDb& company, const std::string& number,
                      const std::string& column = "EnviarFE") const {
        return company.scalar("SELECT `" + column + "` FROM MaesFaVe WHERE NroFaVe = " + q(number));
    }
    std::string supportState(const testsupport::CompanyDb& company, const std::string& number,
                             const std::string& column = "EnviarDS") const {
        return company.scalar("SELECT `" + column + "` FROM MaesFaCo WHERE NroFaCo = " + q(number));
    }

    // The log lines written since the last call, with their dates and times normalised.
    Lines newLog() {
        const Lines all = inst.logLines();
        Lines fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        seen = all.size();
        for (std::string& line : fresh) line = normalised(line);
        return fresh;
    }
    // One run of the timer action: the lines it logged.
    Lines tick() {
        cycle::RTIMER(drawPdf);
        return newLog();
    }
    // The lines of a run that name the document (and the builder's, which carry no number).
    static Lines linesOf(const Lines& run, const std::string& number) {
        Lines out;
        for (const std::string& line : run)
            if (line.find(number) != std::string::npos) out.push_back(line);
        return out;
    }
    static bool has(const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Ends the cycle's own session with the company database (OCONEXIONM) on the server's side,
    // as a lost connection; the administration and credentials sessions stay.
    void killCompanyConnection() const {
        auto conn = vars().object<ado::Connection>("OCONEXIONM");
        ASSERT_TRUE(conn);
        ado::Recordset id;
        id.setActiveConnection(conn);
        id.setSource("Select CONNECTION_ID() As id");
        id.open();
        testsupport::runSql(db.server(), "", "KILL " + rt::trim(rt::str(id.value("id").asNumber(), 20, 0)));
    }
    // The diagnostics file beside the cycle log, line by line.
    Lines diagnostics() const {
        Lines lines;
        std::istringstream in(inst.readFile(frame::diagnosticsFile(frame::kCycleLog)));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    void expectNoSecret() const {
        const std::string all = inst.log();
        for (const std::string& secret : {kTechnicalKey, kPin, kCertPassword})
            EXPECT_EQ(all.find(secret), std::string::npos) << "a secret in the log: " << secret;
    }

    testsupport::Installation inst;
    testsupport::ProgramFolder programFolder{inst.folder()};
    testsupport::ScopedTestClock clock{100};
    testsupport::CompanyDb db;
    std::unique_ptr<rt::VarScope> scope;
    fs::path previousFolder;
    std::size_t seen = 0;
    cycle::PdfDrawer drawPdf = cycle::drawSalesPdf;  // what the PDF phase of tick() draws with
};

}  // namespace cycletest
