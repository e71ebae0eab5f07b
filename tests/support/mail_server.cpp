/*
 * Starts the tests' SMTP server as a child process and rebuilds each message it took from the
 * files it leaves in a temporary folder. The constructor passes settings as command-line arguments
 * and then sets TARSO_CA_FILE, which is one value for the whole process, so only one MailServer
 * should live at a time. Messages are not cached: received() reads the folder afresh on every
 * call, and waitForMessages() polls through it.
 */
#include "support/mail_server.h"

#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Empty lines in the middle are kept and a last line without its line feed counts: "a\n\nb" gives
// "a", "" and "b", while an empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text)
        if (c == '\n')
            out.push_back(line), line.clear();
        else
            line += c;
    if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> serverArguments(const fs::path& folder, const std::string& user, const std::string& password,
                                         MailServer::Mode mode, const std::string& names,
                                         const MailServer::Delays& delays) {
    std::vector<std::string> args{(fs::path(TARSO_SOURCE_DIR) / "tests" / "tools" / "smtpserver").string(),
                                  "--folder",
                                  folder.string(),
                                  "--user",
                                  user,
                                  "--password",
                                  password,
                                  "--names",
                                  names,
                                  "--mode",
                                  mode == MailServer::Mode::Accept    ? "accept"
                                  : mode == MailServer::Mode::NoLogin ? "no-login"
                                                                      : "drop-in-data"};
    // Each delay becomes two arguments: {"auth", "never"} is passed as "--delay" and "auth=never".
    for (const auto& [step, seconds] : delays) args.insert(args.end(), {"--delay", step + "=" + seconds});
    return args;
}

}  // namespace

std::string ReceivedMail::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

MailServer::MailServer(Mode mode, const std::string& names, const Delays& delays)
    : server_("the SMTP server", serverArguments(dir_.path(), kUser, kPassword, mode, names, delays),
              dir_.path() / "port", dir_.path() / "server.out") {
    ::setenv("TARSO_CA_FILE", caFile().c_str(), 1);
}

// This body runs before the members go; then server_ is stopped before dir_, which is declared
// ahead of it and holds its files.
MailServer::~MailServer() { ::unsetenv("TARSO_CA_FILE"); }

std::vector<ReceivedMail> MailServer::received() const {
    std::vector<ReceivedMail> out;
    const fs::path folder = dir_.path() / "mail";
    for (int n = 1;; ++n) {
        const fs::path base = folder / std::to_string(n);
        // The ".envelope" file decides whether a message exists, and the first number without one
        // ends the list.
        if (!fs::exists(base.string() + ".envelope")) break;
        ReceivedMail m;
        m.raw = readFile(base.string() + ".eml");
        for (const std::string& line : lines(readFile(base.string() + ".headers"))) {
            // Splits at the first ": " only, so "Subject: Re: x" gives "Subject" and "Re: x"; a
            // line without one is skipped.
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) m.headers.emplace(line.substr(0, colon), line.substr(colon + 2));
        }
        m.body = readFile(base.string() + ".body");
        m.attachments = lines(readFile(base.string() + ".attachments"));
        m.files = base.string() + ".files";
        for (const std::string& line : lines(readFile(base.string() + ".envelope"))) {
            if (line.starts_with("LOGIN ")) m.login = line.substr(6);
            if (line.starts_with("MAIL FROM:")) m.mailFrom = line.substr(10);
            if (line.starts_with("RCPT TO:")) m.recipients.push_back(line.substr(8));
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<ReceivedMail> MailServer::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const {
    // A timeout raises nothing here: the list may then be shorter than count, and it may also be
    // longer, so callers check its size.
    waitUntil([&] { return received().size() >= count; }, timeout);
    return received();
}

int unusedLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the system to pick a free port, which getsockname() then reads
    // back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    // Port 0 means that a call above failed; the socket is already closed by then.
    if (port == 0) throw std::runtime_error("no free port");
    return port;
}

}  // namespace testsupport
