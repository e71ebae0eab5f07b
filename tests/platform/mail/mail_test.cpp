// The SMTP submission against the tests' own server with TLS on loopback: what arrives, and
// what each kind of failure reports.

#include "platform/mail/mail.h"

#include "runtime/text.h"
#include "support/mail_server.h"
#include "support/samples.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <regex>

namespace {

namespace fs = std::filesystem;
using testsupport::MailServer;
using testsupport::randomBytes;
using testsupport::ReceivedMail;

// The defaults give a login the server accepts, so a test changes only the part it wants to see
// fail.
mail::Account account(const MailServer& server, const std::string& password = MailServer::kPassword,
                      const std::string& host = "localhost") {
    return {host, server.port(), MailServer::kUser, password};
}

// A minimal message with one recipient, plain ASCII text and no attachment; tests replace the
// fields they are about.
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

rt::Result<void, mail::Failure> send(const mail::Account& a, const mail::Message& m, mail::Timeouts timeouts = {}) {
    const auto transport = mail::Transport::configure(a, timeouts);
    EXPECT_TRUE(transport.ok());
    if (!transport.ok()) return rt::fail(mail::Failure{0, 0, 0, "configure", transport.reason()});
    return transport.value().send(m);
}

// Every wait of a submission the same.
mail::Timeouts every(std::chrono::milliseconds limit) {
    return {limit, limit, limit, limit, limit, limit, limit, limit, limit};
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
    // A line longer than a quoted-printable line may be, with "=" and blanks, one at its end, and
    // a last line of a dot alone.
    const std::string longLine = std::string(100, 'x') + " = " + std::string(100, 'y') + " ";
    m.body = rt::W1252("Cliente Ñandú\nlínea dos\r\n.punto al comienzo\n" + longLine + "\n.");
    m.attachments = {pdf.string(), xml.string()};
    const auto sent = send(account(server), m);
    ASSERT_TRUE(sent.ok()) << sent.reason().code << " " << sent.reason().description;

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
    EXPECT_EQ(r.body, "Cliente Ñandú\r\nlínea dos\r\n.punto al comienzo\r\n" + longLine + "\r\n.");
    EXPECT_EQ(r.attachments, (std::vector<std::string>{"FE1.pdf", "attacheddocument_face_f9001FE1.xml"}));
    EXPECT_EQ(testsupport::readFile(r.files / "FE1.pdf"), pdfBytes);
    EXPECT_EQ(testsupport::readFile(r.files / "attacheddocument_face_f9001FE1.xml"), "<AttachedDocument/>\n");
    EXPECT_EQ(r.raw.find(MailServer::kPassword), std::string::npos);
}

// A server that offers no login at all (a relay that knows its clients by address) gets the
// mail without one.
TEST(Mail, SentWithoutLoginWhereTheServerOffersNone) {
    MailServer server(MailServer::Mode::NoLogin);
    const auto sent = send(account(server), message());
    ASSERT_TRUE(sent.ok()) << sent.reason().code << " " << sent.reason().description;
    const std::vector<ReceivedMail> got = server.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].login, "");
    EXPECT_EQ(got[0].recipients, std::vector<std::string>{"cliente@example.com"});
}

// A value with a line break cannot add a header or a recipient of its own.
TEST(Mail, LineBreaksStayInsideTheirHeader) {
    MailServer server;
    mail::Message m = message();
    m.subject = "Factura\r\nBcc: otro@example.com";
    ASSERT_TRUE(send(account(server), m).ok());
    const std::vector<ReceivedMail> got = server.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Subject"), "Factura  Bcc: otro@example.com");
    EXPECT_EQ(got[0].headers.count("Bcc"), 0u);
    EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"cliente@example.com"}));

    // In an address it would add an envelope command: nothing is sent.
    m = message();
    m.bcc = "copia@example.com\r\nRCPT TO:<otro@example.com>";
    const auto failed = send(account(server), m);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.reason().description, "bad recipient address");
    EXPECT_EQ(server.received().size(), 1u);
}

// A socket that takes connections and never speaks.
class SilentListener {
public:
    // Binding to port 0 lets the system choose a free port, which is then read back. Nothing calls
    // accept: the system completes connections within the backlog, so a client connects and then
    // waits for a greeting that never comes.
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
        const auto failed = send(c.account, message(), every(std::chrono::seconds(1)));
        ASSERT_FALSE(failed.ok()) << c.what;
        EXPECT_EQ(failed.reason().code, c.code) << c.what << ": " << failed.reason().description;
        EXPECT_EQ(failed.reason().subCode, c.subCode) << c.what;
        if (c.osCode) {
            EXPECT_EQ(failed.reason().osCode, c.osCode) << c.what;
        }
        EXPECT_FALSE(failed.reason().subsystem.empty());
        EXPECT_FALSE(failed.reason().description.empty()) << c.what;
        EXPECT_EQ(failed.reason().description.find(MailServer::kPassword), std::string::npos);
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
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.reason().code, 0);
    EXPECT_TRUE(dropping.received().empty());
}

// Each answer waits as long as its own limit, and no longer: a server that answers one step
// late within that limit gets the mail once; beyond it the submission fails. The limits are the
// standard's, scaled down.
TEST(Mail, EachAnswerHasATimeOutOfItsOwn) {
    using namespace std::chrono_literals;
    struct Case {
        const char* step;  // of the server
        std::chrono::milliseconds mail::Timeouts::*limit;
        long lastReply;  // when the answer does not come in time
    };
    const Case cases[] = {
        {"greeting", &mail::Timeouts::greeting, 0}, {"ehlo", &mail::Timeouts::command, 220},
        {"auth", &mail::Timeouts::command, 250},    {"mail", &mail::Timeouts::mail, 235},
        {"rcpt", &mail::Timeouts::recipient, 250},  {"data", &mail::Timeouts::data, 250},
        {"body", &mail::Timeouts::block, 354},      {"end", &mail::Timeouts::end, 354},
    };
    testsupport::TempDir dir;
    const fs::path big = dir.path() / "big.pdf";  // more than the connection holds unread
    testsupport::writeFile(big, randomBytes(12'000'000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MailServer server(MailServer::Mode::Accept, "localhost,127.0.0.1", {{c.step, "6"}});
        mail::Message m = message();
        if (std::string(c.step) == "body") m.attachments = {big.string()};

        mail::Timeouts within = every(3s);
        within.connect = within.whole = 60s;
        within.*c.limit = 30s;
        const auto sent = send(account(server), m, within);
        EXPECT_TRUE(sent.ok()) << sent.reason().code << " " << sent.reason().description;
        EXPECT_EQ(server.waitForMessages(1).size(), 1u);

        mail::Timeouts beyond = every(30s);
        beyond.*c.limit = 3s;
        const auto late = send(account(server), m, beyond);
        ASSERT_FALSE(late.ok());
        EXPECT_EQ(late.reason().code, 28) << late.reason().description;
        EXPECT_EQ(late.reason().subCode, c.lastReply);
        // A server that had the whole message keeps it, whatever it answers.
        EXPECT_EQ(server.received().size(), std::string(c.step) == "end" ? 2u : 1u);
    }

    // Waits within their steps' limits still end with the bound of the whole submission.
    MailServer slow(MailServer::Mode::Accept, "localhost,127.0.0.1", {{"mail", "6"}});
    mail::Timeouts bounded = every(30s);
    bounded.whole = 3s;
    const auto late = send(account(slow), message(), bounded);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.reason().code, 28) << late.reason().description;
    EXPECT_EQ(late.reason().subCode, 235);
    EXPECT_TRUE(slow.received().empty());
}

// The mail counts as sent once the server has accepted it: a server that never answers QUIT
// holds nothing up.
TEST(Mail, SentWithoutWaitingForTheAnswerToQuit) {
    MailServer server(MailServer::Mode::Accept, "localhost,127.0.0.1", {{"quit", "never"}});
    auto sending = std::async(std::launch::async, [&] { return send(account(server), message()); });
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               std::chrono::seconds(20)));
    EXPECT_TRUE(sending.get().ok());
    EXPECT_EQ(server.received().size(), 1u);
}

// The Message-ID is made of the message's key and the sender's domain: the same for every
// sending of one document, so that a receiver recognises a repeat; unique without a key.
TEST(Mail, MessageIdOfTheKeyAndTheSendersDomain) {
    MailServer server;
    const std::string code(96, 'a');
    mail::Message m = message();
    m.messageKey = code;
    ASSERT_TRUE(send(account(server), m).ok());
    ASSERT_TRUE(send(account(server), m).ok());
    m.messageKey = "<a b>@\r\n";
    ASSERT_TRUE(send(account(server), m).ok());
    m.messageKey.clear();
    ASSERT_TRUE(send(account(server), m).ok());
    ASSERT_TRUE(send(account(server), m).ok());
    const std::vector<ReceivedMail> got = server.waitForMessages(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].header("Message-ID"), "<" + code + "@empresa.example>");
    EXPECT_EQ(got[1].header("Message-ID"), got[0].header("Message-ID"));
    EXPECT_EQ(got[2].header("Message-ID"), "<ab@empresa.example>");
    EXPECT_TRUE(std::regex_match(got[3].header("Message-ID"), std::regex("<[0-9a-f]{32}@empresa\\.example>")))
        << got[3].header("Message-ID");
    EXPECT_NE(got[3].header("Message-ID"), got[4].header("Message-ID"));
}

TEST(Mail, ServerAndPortChecked) {
    for (const char* host : {"", "smtp.example.com/x", "user@smtp.example.com", "smtp example", "smtp.example.com:25",
                             "smtp.example.com?x", "[::1"})
        EXPECT_FALSE(mail::Transport::configure({host, 465, "u", "p"}).ok()) << host;
    for (int port : {0, -1, 65536}) {
        const auto refused = mail::Transport::configure({"smtp.example.com", port, "u", "p"});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.reason(), "the port " + std::to_string(port) + " lies outside 1 to 65535");
    }
    for (const char* host : {"smtp.example.com", "127.0.0.1", "[::1]", "mail_1.example"})
        EXPECT_TRUE(mail::Transport::configure({host, 465, "u", "p"}).ok()) << host;
}

TEST(Mail, Addresses) {
    // Both semicolons and commas separate. The text splits into five pieces, two of them empty and
    // dropped; the others lose their spaces and the display name.
    EXPECT_EQ(mail::addresses(" a@x.co ;b@y.co,, Ana <c@z.co> ;"),
              (std::vector<std::string>{"a@x.co", "b@y.co", "c@z.co"}));
    EXPECT_TRUE(mail::addresses("  ; ").empty());
}

}  // namespace
