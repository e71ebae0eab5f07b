#pragma once

// The tests' SMTP server (tests/tools/smtpserver): implicit TLS on 127.0.0.1 with a test
// authority made at start, one account, and a record of every message it accepted as its own
// mail parser read it. While it lives, TARSO_CA_FILE names the authority's certificate, so the
// mail layer of this process and of the programs it starts trusts the server, and nothing else.

#include "support/server_process.h"
#include "support/tempdir.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ReceivedMail {
    std::string raw;                                  // the message as received
    std::multimap<std::string, std::string> headers;  // decoded, UTF-8
    std::string body;                                 // the plain-text body decoded, UTF-8
    std::vector<std::string> attachments;             // file names, in order
    std::filesystem::path files;                      // the attachments' contents, by name
    std::string login;
    std::string mailFrom;
    std::vector<std::string> recipients;  // the envelope's, in order

    std::string header(const std::string& name) const;  // "" when missing
};

class MailServer {
public:
    enum class Mode { Accept, NoLogin, DropInData };  // NoLogin: accepts and offers no AUTH
    inline static const std::string kUser = "facturas@empresa.example";
    inline static const std::string kPassword = "smtp-secret-9d41";

    // The answers held back, by step ("greeting", "ehlo", "auth", "mail", "rcpt", "data",
    // "end", "quit"; "body" holds back the reading of the message): seconds, or "never".
    using Delays = std::vector<std::pair<std::string, std::string>>;

    // names: the host names and addresses the server's certificate is made for.
    explicit MailServer(Mode mode = Mode::Accept, const std::string& names = "localhost,127.0.0.1",
                        const Delays& delays = {});
    ~MailServer();
    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;

    int port() const { return server_.port(); }
    std::filesystem::path caFile() const { return dir_.path() / "ca.pem"; }

    // The messages received so far, in order.
    std::vector<ReceivedMail> received() const;
    // Waits until that many messages are there; the messages then.
    std::vector<ReceivedMail> waitForMessages(std::size_t count,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    TempDir dir_;
    ServerProcess server_;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
int unusedLoopbackPort();

}  // namespace testsupport
