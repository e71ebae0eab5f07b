// The SMTP submission against the tests' own server with TLS on loopback: what arrives, and
// what each kind of failure reports.

#include "platform/mail/mail.h"

#include "runtime/text.h"
#include "support/mail_server.h"
#include "support/samples.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

namespace fs = std::filesystem;
using testsupport::MailServer;
using testsupport::randomBytes;
using testsupport::ReceivedMail;

mail::Account account(const MailServer& server, const std::string& password = MailServer::kPassword,
                      const std::string& host = "localhost") {
    return {host, server.port(), MailServer::kUser, password};
}

mail::Message message() {
    mail::Message m;
    m.from = MailServer::kUser;
    m.to = "cliente@example.com";
    m.subject = "Prueba";
    m.body = "Hola";
    m.sender = "Factura Electronica Colombia";
    m.organization = "Morvanta ERP";
    return m;
}

std::optional<mail::Failure> send(const mail::Account& a, const mail::Message& m, mail::Limits limits = {}) {
    const auto transport = mail::Transport::configure(a, limits);
    EXPECT_TRUE(transport);
    return transport ? transport->send(m) : std::nullopt;
}

TEST(Mail, MessageAsItArrives) {
    MailServer server;
    testsupport::TempDir dir;
    const fs::path pdf = dir.path() / "FE1.pdf", xml = dir.path() / "attacheddocument_face_f9001FE1.xml";
    const std::string pdfBytes = randomBytes(70000);
    testsupport::writeFile(pdf, pdfBytes);
    testsupport::writeFile(xml, "<AttachedDocument/>\n");

    mail::Message m = message();
    m.to = "uno@example.com; Dos <dos@example.com>;;";
    m.bcc = "copia@empresa.example;" + MailServer::kUser;
    m.subject = rt::W1252("Factura Electrónica: FE1");
    m.body = rt::W1252("Cliente Ñandú\nlínea dos\r\n.punto al comienzo");
    m.attachments = {pdf.string(), xml.string()};
    const auto failed = send(account(server), m);
    ASSERT_FALSE(failed) << failed->code << " " << failed->description;

    const std::vector<ReceivedMail> got = server.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    const ReceivedMail& r = got[0];
    EXPECT_EQ(r.login, MailServer::kUser);
    EXPECT_EQ(r.mailFrom, MailServer::kUser);
    EXPECT_EQ(r.recipients, (std::vector<std::string>{"uno@example.com", "dos@example.com", "copia@empresa.example",
                                                      MailServer::kUser}));
    EXPECT_EQ(r.header("From"), MailServer::kUser);
    EXPECT_EQ(r.header("To"), "uno@example.com, dos@example.com");
    EXPECT_EQ(r.header("Subject"), "Factura Electrónica: FE1");
    EXPECT_EQ(r.header("Sender"), "Factura Electronica Colombia <" + MailServer::kUser + ">");
    EXPECT_EQ(r.header("Organization"), "Morvanta ERP");
    EXPECT_FALSE(r.header("Date").empty());
    EXPECT_EQ(r.headers.count("Bcc"), 0u);
    EXPECT_EQ(r.raw.find("copia@empresa.example"), std::string::npos) << "a blind copy in the message";
    EXPECT_EQ(r.body, "Cliente Ñandú\r\nlínea dos\r\n.punto al comienzo");
    EXPECT_EQ(r.attachments, (std::vector<std::string>{"FE1.pdf", "attacheddocument_face_f9001FE1.xml"}));
    EXPECT_EQ(testsupport::readFile(r.files / "FE1.pdf"), pdfBytes);
    EXPECT_EQ(testsupport::readFile(r.files / "attacheddocument_face_f9001FE1.xml"), "<AttachedDocument/>\n");
    EXPECT_EQ(r.raw.find(MailServer::kPassword), std::string::npos);
}

// A value with a line break cannot add a header or a recipient of its own.
TEST(Mail, LineBreaksStayInsideTheirHeader) {
    MailServer server;
    mail::Message m = message();
    m.subject = "Factura\r\nBcc: otro@example.com";
    ASSERT_FALSE(send(account(server), m));
    const std::vector<ReceivedMail> got = server.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Subject"), "Factura  Bcc: otro@example.com");
    EXPECT_EQ(got[0].headers.count("Bcc"), 0u);
    EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"cliente@example.com"}));

    // In an address it would add an envelope command: nothing is sent.
    m = message();
    m.bcc = "copia@example.com\r\nRCPT TO:<otro@example.com>";
    const auto failed = send(account(server), m);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->description, "bad recipient address");
    EXPECT_EQ(server.received().size(), 1u);
}

// A socket that takes connections and never speaks.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(Mail, FailuresAsTheTransportReportsThem) {
    MailServer server;
    MailServer otherAuthority(MailServer::Mode::Accept, "mail.example.invalid");  // sets TARSO_CA_FILE last
    ::setenv("TARSO_CA_FILE", server.caFile().c_str(), 1);
    MailServer dropping(MailServer::Mode::DropInData);
    ::setenv("TARSO_CA_FILE", server.caFile().c_str(), 1);  // the three share no authority
    SilentListener silent;
    const int closedPort = testsupport::unusedLoopbackPort();

    struct Case {
        const char* what;
        mail::Account account;
        const char* caFile;  // nullptr: the system's store
        long code;
        long subCode;
        long osCode;
    };
    // clang-format off
    const Case cases[] = {
        {"refused login",       account(server, "wrong"),                      "server", 67, 535, 0},
        {"nothing listens",     {"127.0.0.1", closedPort, "u", "p"},           "server", 7,  0,   ECONNREFUSED},
        {"untrusted authority", account(server),                               nullptr,  60, 0,   0},
        {"other host name",     account(otherAuthority, MailServer::kPassword),"other",  60, 0,   0},
        {"silent server",       {"localhost", silent.port(), "u", "p"},        "server", 28, 0,   0},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (c.caFile == nullptr)
            ::unsetenv("TARSO_CA_FILE");
        else
            ::setenv("TARSO_CA_FILE", (std::string(c.caFile) == "other" ? otherAuthority : server).caFile().c_str(), 1);
        const auto failed = send(c.account, message(), {std::chrono::seconds(1), std::chrono::seconds(1)});
        ASSERT_TRUE(failed) << c.what;
        EXPECT_EQ(failed->code, c.code) << c.what << ": " << failed->description;
        EXPECT_EQ(failed->subCode, c.subCode) << c.what;
        if (c.osCode) {
            EXPECT_EQ(failed->osCode, c.osCode) << c.what;
        }
        EXPECT_FALSE(failed->subsystem.empty());
        EXPECT_FALSE(failed->description.empty()) << c.what;
        EXPECT_EQ(failed->description.find(MailServer::kPassword), std::string::npos);
    }
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(otherAuthority.received().empty());

    // The server drops the connection in the middle of the message.
    ::setenv("TARSO_CA_FILE", dropping.caFile().c_str(), 1);
    testsupport::TempDir dir;
    mail::Message m = message();
    testsupport::writeFile(dir.path() / "big.pdf", randomBytes(300000));
    m.attachments = {(dir.path() / "big.pdf").string()};
    const auto failed = send(account(dropping), m);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->code, 0);
    EXPECT_TRUE(dropping.received().empty());
}

TEST(Mail, ServerAndPortChecked) {
    for (const char* host : {"", "smtp.example.com/x", "user@smtp.example.com", "smtp example", "smtp.example.com:25",
                             "smtp.example.com?x", "[::1"})
        EXPECT_FALSE(mail::Transport::configure({host, 465, "u", "p"})) << host;
    for (int port : {0, -1, 65536}) EXPECT_FALSE(mail::Transport::configure({"smtp.example.com", port, "u", "p"}));
    for (const char* host : {"smtp.example.com", "127.0.0.1", "[::1]", "mail_1.example"})
        EXPECT_TRUE(mail::Transport::configure({host, 465, "u", "p"})) << host;
}

TEST(Mail, Addresses) {
    EXPECT_EQ(mail::addresses(" a@x.co ;b@y.co,, Ana <c@z.co> ;"),
              (std::vector<std::string>{"a@x.co", "b@y.co", "c@z.co"}));
    EXPECT_TRUE(mail::addresses("  ; ").empty());
}

}  // namespace
