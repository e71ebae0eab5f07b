// The mail sender against the tests' SMTP server: the mail log's lines, the attachment items,
// the trimming of the values, and false on every failure.

#include "printing/email.h"

#include "runtime/text.h"
#include "support/installation.h"
#include "support/mail_server.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using testsupport::MailServer;
using testsupport::ReceivedMail;
using Lines = std::vector<std::string>;

const std::string kStamp = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)";

class Email : public ::testing::Test {
protected:
    // The mail log's entries written since the last call, dates and times as <stamp>.
    Lines newLog() {
        const Lines all = testsupport::crlfLines(testsupport::readFile(dir.path() / "Errores" / "eTarsoMFE.txt"));
        Lines fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        seen = all.size();
        for (std::string& line : fresh) line = std::regex_replace(line, std::regex(kStamp), "<stamp>");
        return fresh;
    }
    bool send(const std::string& attachments = "", const std::string& bcc = "",
              const std::string& password = MailServer::kPassword, const std::string& user = MailServer::kUser,
              const std::string& body = "  Cuerpo del correo  ", int port = -1) {
        return printing::EMAIL("localhost  ", "  " + MailServer::kUser, " cliente@example.com;otro@example.com ",
                               rt::W1252("  Factura Electrónica: FE1 "), body, attachments, bcc, user + "  ", password,
                               port < 0 ? server.port() : port);
    }
    std::string file(const std::string& name, const std::string& bytes = "x") const {
        testsupport::writeFile(dir.path() / name, bytes);
        return (dir.path() / name).string();
    }

    testsupport::TempDir dir;
    testsupport::ProgramFolder folder{dir.path(), testsupport::ProgramFolder::WithLogs};
    MailServer server;
    std::size_t seen = 0;
};

TEST_F(Email, SentWithTrimmedValues) {
    EXPECT_TRUE(send("", "  "));
    EXPECT_EQ(newLog(), (Lines{"Enviar Correo 1.3.a <stamp>", "Verificando Correo 1.3.b <stamp>",
                               "Correo por enviar 1.3.c <stamp>", "Correo Enviado 1.3.d <stamp>"}));
    const std::vector<ReceivedMail> got = server.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Subject"), "Factura Electrónica: FE1");
    EXPECT_EQ(got[0].header("From"), MailServer::kUser);
    EXPECT_EQ(got[0].header("To"), "cliente@example.com, otro@example.com");
    EXPECT_EQ(got[0].body, "Cuerpo del correo");
    EXPECT_EQ(got[0].recipients, (Lines{"cliente@example.com", "otro@example.com"}));  // no blind copy
    EXPECT_TRUE(got[0].attachments.empty());
}

// Items up to the first empty or blank one; an item counts when a file exists under it exactly
// as written, and is attached trimmed under its bare name.
TEST_F(Email, AttachmentItems) {
    const std::string a = file("a.pdf"), b = file("b.xml"), c = file("c.zip");
    struct Case {
        std::string items;
        Lines names;
    };
    const Case cases[] = {
        {a + "," + b + "," + c, {"a.pdf", "b.xml", "c.zip"}},
        {a + ",," + b + "," + c, {"a.pdf"}},
        {a + ", ," + b, {"a.pdf"}},
        {" " + a + "," + b, {"b.xml"}},
        {a + "," + (dir.path() / "missing.pdf").string() + "," + c, {"a.pdf", "c.zip"}},
        {"", {}},
    };
    std::size_t sent = 0;
    for (const Case& k : cases) {
        ASSERT_TRUE(send(k.items, "copia@empresa.example ")) << k.items;
        const std::vector<ReceivedMail> got = server.waitForMessages(++sent);
        ASSERT_EQ(got.size(), sent);
        EXPECT_EQ(got.back().attachments, k.names) << k.items;
        EXPECT_EQ(got.back().recipients.back(), "copia@empresa.example");
        EXPECT_EQ(got.back().headers.count("Bcc"), 0u);
    }
}

TEST_F(Email, FailuresReturnFalse) {
    // No user or no password (blanks are none): nothing is tried, and the password never shows.
    EXPECT_FALSE(send("", "", "  "));
    EXPECT_EQ(newLog(), (Lines{"Enviar Correo 1.3.a <stamp>", "Son requeridos nombre de usuario: " + MailServer::kUser +
                                                                  rt::W1252(" y contraseña: <stamp>")}));
    EXPECT_FALSE(send("", "", MailServer::kPassword, ""));
    EXPECT_EQ(newLog(), (Lines{"Enviar Correo 1.3.a <stamp>",
                               rt::W1252("Son requeridos nombre de usuario:  y contraseña: <stamp>")}));

    // A server or port the transport cannot take: no line after the check.
    EXPECT_FALSE(printing::EMAIL("smtp.example.com/x", "a@x.co", "b@x.co", "s", "b", "", "", "u", "p", 465));
    EXPECT_FALSE(send("", "", MailServer::kPassword, MailServer::kUser, "b", 70000));
    EXPECT_EQ(newLog(), (Lines{"Enviar Correo 1.3.a <stamp>", "Verificando Correo 1.3.b <stamp>",
                               "Enviar Correo 1.3.a <stamp>", "Verificando Correo 1.3.b <stamp>"}));

    // Refused login and a port where nothing listens: the transport's report, in one entry of
    // three lines.
    EXPECT_FALSE(send("", "", "wrong-password"));
    Lines log = newLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[2], "Correo por enviar 1.3.c <stamp>");
    EXPECT_EQ(log[3], MailServer::kUser + ",cliente@example.com;otro@example.com," +
                          rt::W1252("Factura Electrónica: FE1") + ",Cuerpo del correo,No se pudo enviar el mensaje");
    EXPECT_EQ(log[4], "Error: 67SubC: 535OSCode: 0SubSystem: libcurl smtps");
    EXPECT_EQ(log[5], "Mensaje: Login denied: 535 5.7.8 Authentication credentials invalid<stamp>");
    EXPECT_FALSE(send("", "", MailServer::kPassword, MailServer::kUser, "b", testsupport::unusedLoopbackPort()));
    log = newLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], "Error: 7SubC: 0OSCode: 111SubSystem: libcurl smtps");
    EXPECT_TRUE(log[5].starts_with("Mensaje: Failed to connect to localhost port ")) << log[5];
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(testsupport::readFile(dir.path() / "Errores" / "eTarsoMFE.txt").find("wrong-password"),
              std::string::npos);
    EXPECT_EQ(testsupport::readFile(dir.path() / "Errores" / "eTarsoMFE.txt").find(MailServer::kPassword),
              std::string::npos);
}

}  // namespace
