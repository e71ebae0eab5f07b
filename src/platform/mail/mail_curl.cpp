#include "platform/mail/mail.h"

#include "platform/curl/curl_handles.h"
#include "platform/os/os.h"
#include "runtime/text.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

namespace mail {
namespace {

constexpr const char* kSubsystem = "libcurl smtps";

bool hasNonAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

// Bytes are taken as unsigned: as a negative char, an accented letter would count as below 0x20. A
// tab is refused too.
bool hasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The host goes into the URL unescaped, so characters that would start a port, path or user part
// must not pass.
bool validHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    // An IPv6 address needs its brackets: "[::1]" passes, "::1" fails on the colon below, and "[]"
    // fails on its size. Inside the brackets only the characters are checked, not the form of the
    // address.
    if (host.front() == '[' && host.back() == ']') {
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return host.size() > 2;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// Header text: as it stands when it is ASCII, else as RFC 2047 encoded words ("Q" encoding,
// UTF-8, the characters a display name allows too), each at most 75 characters, never
// splitting a character, folded.
std::string headerText(std::string_view w1252) {
    const std::string text = rt::oneLine(rt::toUtf8(w1252));
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) return text;
    static const char* hex = "0123456789ABCDEF";
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?Q?" + word + "?=";
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;  // the bytes of one character
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        std::string encoded;
        for (std::size_t k = i; k < i + length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            if (c == ' ')
                encoded += '_';
            else if (std::isalnum(c) || std::string_view("!*+-/").find(static_cast<char>(c)) != std::string::npos)
                encoded += static_cast<char>(c);
            else
                encoded += {'=', hex[c >> 4], hex[c & 15]};
        }
        if (word.size() + encoded.size() > 63) flush();
        word += encoded;
        i += length;
    }
    flush();
    return out;
}

// A mailbox of the name and the address: the name as a quoted string, or as encoded words.
std::string mailbox(std::string_view w1252Name, std::string_view w1252Address) {
    std::string name = headerText(w1252Name);
    if (!name.starts_with("=?")) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        name = quoted + "\"";
    }
    return name + " <" + rt::oneLine(rt::toUtf8(w1252Address)) + ">";
}

// The date header in the fixed English form, on universal time.
std::string dateHeader() {
    // Own tables, because strftime() would follow the process locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::gmtime(&now);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", days[t->tm_wday], t->tm_mday,
                  months[t->tm_mon], t->tm_year + 1900, t->tm_hour, t->tm_min, t->tm_sec);
    return buf;
}

// A body with every line ended by CR LF, as the message format wants it.
std::string crlfLines(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The CR of a CR LF pair is skipped and its LF writes both, so the pair is not doubled; a
        // lone CR or LF also becomes CR LF. A last line without a break gets none.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        if (utf8[i] == '\n' || utf8[i] == '\r')
            out += "\r\n";
        else
            out += utf8[i];
    }
    return out;
}

// The content type of an attachment by its extension.
const char* contentType(std::string_view name) {
    static const std::pair<const char*, const char*> kinds[] = {
        {".gif", "image/gif"},       {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"}, {".png", "image/png"},
        {".svg", "image/svg+xml"},   {".txt", "text/plain"},      {".htm", "text/html"},   {".html", "text/html"},
        {".pdf", "application/pdf"}, {".xml", "application/xml"},
    };
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        for (const auto& [extension, type] : kinds)
            if (rt::equalsNoCase(name.substr(dot), extension)) return type;
    return "application/octet-stream";
}

std::string base64(std::string_view bytes, std::size_t lineLength = 0) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 38 + 8);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
        if (lineLength && (column += 4) >= lineLength && i + 3 < bytes.size()) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// Quoted-printable text of CR LF-ended lines: lines of at most 76 characters, a blank at a
// line's end encoded.
std::string quotedPrintable(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t column = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool blank = c == ' ' || c == '\t';
            std::string piece;
            if ((c >= 33 && c <= 126 && c != '=') || (blank && i + 1 < end))
                piece = static_cast<char>(c);
            else
                piece = {'=', hex[c >> 4], hex[c & 15]};
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        if (end == text.size()) break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    static const char* hex = "0123456789abcdef";
    std::random_device random;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned b = random() & 0xFF;
        out += {hex[b >> 4], hex[b & 15]};
    }
    return out;
}

// The characters of a text that may stand in an identifier's part.
std::string idPart(std::string_view text, std::string_view more) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || more.find(c) != std::string_view::npos) out += c;
    return out;
}

// "<key@domain>" of the sender's domain; a unique key when the message brings none.
std::string messageId(std::string_view key, std::string_view sender) {
    std::string left = idPart(key, ".-_");
    if (left.empty()) left = randomHex(16);
    const std::size_t at = sender.rfind('@');
    std::string domain = at == std::string_view::npos ? std::string() : idPart(sender.substr(at + 1), ".-");
    if (domain.empty()) domain = "localhost";
    return "<" + left + "@" + domain + ">";
}

// Lines that begin with a dot get a second one, so that none ends the message early.
std::string dotStuffed(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 64);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

Failure failure(long code, std::string_view description) {
    Failure f;
    f.code = code;
    f.subsystem = kSubsystem;
    f.description =
        rt::fromUtf8(description.empty() ? curl_easy_strerror(static_cast<CURLcode>(code)) : std::string(description));
    return f;
}

// A failed step of the dialogue, carried out of it.
struct Failed {
    Failure failure;
};

using Clock = std::chrono::steady_clock;

struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // without their code
    // The first line as a report may show it: on one line and short.
    std::string text() const {
        std::string first = std::to_string(code) + (lines.empty() || lines[0].empty() ? "" : " " + lines[0]);
        return rt::oneLine(first.substr(0, 200));
    }
};

// The dialogue on the connection libcurl made: each command and its answer within the limit
// of its step, and never beyond the bound of the whole submission.
class Dialogue {
public:
    Dialogue(CURL* handle, curl_socket_t socket, Clock::time_point deadline)
        : handle_(handle), socket_(socket), deadline_(deadline) {}

    Reply answer(std::string_view step, std::chrono::milliseconds limit) { return read(step, until(limit)); }
    Reply command(std::string_view line, std::string_view step, std::chrono::milliseconds limit) {
        const Clock::time_point by = until(limit);
        write(std::string(line) + "\r\n", step, by);
        return read(step, by);
    }
    void write(std::string_view bytes, std::string_view step, Clock::time_point by) {
        while (!bytes.empty()) {
            std::size_t sent = 0;
            const CURLcode rc = curl_easy_send(handle_, bytes.data(), bytes.size(), &sent);
            if (rc == CURLE_OK)
                bytes.remove_prefix(sent);
            else if (rc == CURLE_AGAIN)
                wait(POLLOUT, step, by);
            else
                fail(rc, "");
        }
    }
    Clock::time_point until(std::chrono::milliseconds limit) const { return std::min(Clock::now() + limit, deadline_); }
    // Says goodbye without waiting for the answer, nor for the socket to take it.
    void quit() {
        std::size_t sent = 0;
        curl_easy_send(handle_, "QUIT\r\n", 6, &sent);
    }

    [[noreturn]] void fail(long code, std::string_view description) const {
        Failed f{failure(code, description)};
        f.failure.subCode = lastReply_;
        throw f;
    }

private:
    static constexpr std::size_t kMaxAnswer = 64 * 1024;

    Reply read(std::string_view step, Clock::time_point by) {
        Reply reply;
        std::size_t taken = 0;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                taken += end + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                                   std::isdigit(static_cast<unsigned char>(line[1])) &&
                                   std::isdigit(static_cast<unsigned char>(line[2])) &&
                                   (line.size() == 3 || line[3] == ' ' || line[3] == '-');
                if (!coded) fail(CURLE_WEIRD_SERVER_REPLY, std::string(step) + " is no SMTP answer");
                reply.code = std::stoi(line.substr(0, 3));
                reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
                if (line.size() == 3 || line[3] == ' ') {
                    lastReply_ = reply.code;
                    return reply;
                }
            }
            if (taken + buffer_.size() > kMaxAnswer) fail(CURLE_WEIRD_SERVER_REPLY, std::string(step) + " is too long");
            char chunk[4096];
            std::size_t got = 0;
            const CURLcode rc = curl_easy_recv(handle_, chunk, sizeof chunk, &got);
            if (rc == CURLE_OK && got == 0)
                fail(CURLE_RECV_ERROR, "the server closed the connection before answering " + std::string(step));
            if (rc == CURLE_OK)
                buffer_.append(chunk, got);
            else if (rc == CURLE_AGAIN)
                wait(POLLIN, step, by);
            else
                fail(rc, "");
        }
    }

    void wait(short events, std::string_view step, Clock::time_point by) const {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now()).count();
            if (left <= 0) fail(CURLE_OPERATION_TIMEDOUT, "Timeout was reached waiting for " + std::string(step));
            pollfd p{socket_, events, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (ready > 0) return;
            if (ready < 0 && errno != EINTR) fail(CURLE_RECV_ERROR, std::strerror(errno));
        }
    }

    CURL* handle_;
    curl_socket_t socket_;
    Clock::time_point deadline_;
    std::string buffer_;  // what came and is not read yet
    int lastReply_ = 0;
};

// Whether an EHLO answer names an extension (and, for AUTH, one of its mechanisms).
bool offers(const Reply& ehlo, std::string_view keyword, std::string_view mechanism = "") {
    for (const std::string& line : ehlo.lines) {
        std::vector<std::string> words;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find_first_of(" =", start);
            if (end == std::string::npos) end = line.size();
            if (end > start) words.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (words.empty() || !rt::equalsNoCase(words[0], keyword)) continue;
        if (mechanism.empty()) return true;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (rt::equalsNoCase(words[i], mechanism)) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> addresses(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The start may equal the size: after a trailing separator, or for an empty list, the last
    // pass sees an empty item and skips it.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";,", start);
        if (end == std::string::npos) end = list.size();
        std::string item = rt::trim(std::string_view(list).substr(start, end - start));
        const std::size_t open = item.find('<'), close = item.rfind('>');
        if (open != std::string::npos && close != std::string::npos && close > open)
            item = rt::trim(std::string_view(item).substr(open + 1, close - open - 1));
        if (!item.empty()) out.push_back(std::move(item));
        start = end + 1;
    }
    return out;
}

rt::Result<Transport> Transport::configure(Account account, Timeouts timeouts) {
    if (!validHost(account.server)) return rt::fail("no plain host name or address: " + account.server);
    if (account.port < 1 || account.port > 65535)
        return rt::fail("the port " + std::to_string(account.port) + " lies outside 1 to 65535");
    return Transport(std::move(account), timeouts);
}

namespace {

// An envelope address: one that could add a command or a parameter to it is refused.
bool plainAddress(std::string_view a) {
    return !a.empty() && !hasControl(a) && a.find_first_of(" <>") == std::string_view::npos;
}

// The whole message in its transfer form: headers, the text part and the attachments.
std::string composed(const Message& m, const std::string& sender) {
    std::string toHeader;
    for (const std::string& r : addresses(m.to)) toHeader += (toHeader.empty() ? "" : ", ") + rt::toUtf8(r);
    const std::string boundary = "------------------------" + randomHex(8);
    std::string out = "Content-Type: multipart/mixed; boundary=" + boundary + "\r\nMime-Version: 1.0\r\n";
    for (const std::string& line :
         {dateHeader(), "From: " + rt::oneLine(rt::toUtf8(m.from)), "To: " + rt::oneLine(toHeader),
          "Subject: " + headerText(m.subject), "Message-ID: " + messageId(m.messageKey, rt::toUtf8(sender)),
          "Sender: " + mailbox(m.sender, sender), "Organization: " + headerText(m.organization)})
        out += line + "\r\n";
    out += "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n" +
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + quotedPrintable(crlfLines(rt::toUtf8(m.body)));
    for (const std::string& path : m.attachments) {
        const std::optional<std::string> bytes = readFile(path);
        const std::string name = rt::oneLine(rt::toUtf8(os::baseName(path)));
        if (!bytes) throw Failed{failure(CURLE_READ_ERROR, "cannot read the attachment " + name)};
        std::string quoted;
        for (char c : name) quoted += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
        out += "\r\n--" + boundary + "\r\nContent-Disposition: attachment; filename=\"" + quoted + "\"\r\n" +
               "Content-Type: " + contentType(name) + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               base64(*bytes, 76);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

}  // namespace

rt::Result<void, Failure> Transport::send(const Message& m) const {
    try {
        if (!curl::ready()) return rt::fail(failure(CURLE_FAILED_INIT, ""));
        // Addresses go into the envelope commands: a control character could add a command.
        const std::vector<std::string> sender = addresses(m.from);
        if (sender.size() != 1 || hasControl(m.from) || !plainAddress(sender[0]))
            return rt::fail(failure(CURLE_BAD_FUNCTION_ARGUMENT, "bad sender"));
        if (hasControl(m.to) || hasControl(m.bcc))
            return rt::fail(failure(CURLE_BAD_FUNCTION_ARGUMENT, "bad recipient address"));
        std::vector<std::string> recipients = addresses(m.to);
        const std::vector<std::string> blind = addresses(m.bcc);
        recipients.insert(recipients.end(), blind.begin(), blind.end());
        for (const std::string& r : recipients)
            if (!plainAddress(r)) return rt::fail(failure(CURLE_BAD_FUNCTION_ARGUMENT, "bad recipient address"));
        const std::string message = dotStuffed(composed(m, sender[0])) + ".\r\n";

        curl::Easy h(curl_easy_init());
        if (!h) return rt::fail(failure(CURLE_FAILED_INIT, ""));
        CURL* c = h.get();
        // libcurl makes the TCP connection and the TLS handshake alone (an https address says
        // nothing more is spoken on it, and no ALPN is offered); the SMTP dialogue is ours.
        const std::string url = "https://" + account_.server + ":" + std::to_string(account_.port);
        char error[CURL_ERROR_SIZE] = {0};
        const char* caFile = std::getenv("TARSO_CA_FILE");
        const Clock::time_point deadline = Clock::now() + timeouts_.whole;
        const auto connectMs = std::min(timeouts_.connect, timeouts_.whole).count();
        bool set = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SSL_ENABLE_ALPN, 0L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                   (!caFile || !*caFile || curl_easy_setopt(c, CURLOPT_CAINFO, caFile) == CURLE_OK) &&
                   curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs)) == CURLE_OK;
        if (!set) return rt::fail(failure(CURLE_BAD_FUNCTION_ARGUMENT, ""));
        if (const CURLcode rc = curl_easy_perform(c); rc != CURLE_OK) {
            Failure f = failure(rc, error);
            long os = 0;
            if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os) == CURLE_OK) f.osCode = os;
            return rt::fail(std::move(f));
        }
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
            return rt::fail(failure(CURLE_COULDNT_CONNECT, ""));

        Dialogue d(c, socket, deadline);
        const auto refused = [&](const char* step, const Reply& r) {
            d.fail(CURLE_SEND_ERROR, std::string(step) + " failed: " + r.text());
        };
        if (const Reply r = d.answer("the greeting", timeouts_.greeting); r.code != 220)
            d.fail(CURLE_WEIRD_SERVER_REPLY, "unexpected greeting: " + r.text());
        std::string me = os::hostName();
        if (!validHost(me)) me = "localhost";
        const Reply ehlo = d.command("EHLO " + me, "the answer to EHLO", timeouts_.command);
        if (ehlo.code != 250) d.fail(CURLE_WEIRD_SERVER_REPLY, "EHLO failed: " + ehlo.text());

        // A server that offers no login at all (a relay that knows its clients by address) gets
        // the mail without one.
        if (offers(ehlo, "AUTH")) {
            const std::string user = rt::toUtf8(account_.user), password = rt::toUtf8(account_.password);
            Reply login;
            if (offers(ehlo, "AUTH", "PLAIN")) {
                login = d.command("AUTH PLAIN " + base64(std::string(1, '\0') + user + '\0' + password),
                                  "the answer to the login", timeouts_.command);
            } else if (offers(ehlo, "AUTH", "LOGIN")) {
                login = d.command("AUTH LOGIN", "the answer to the login", timeouts_.command);
                if (login.code == 334) login = d.command(base64(user), "the answer to the login", timeouts_.command);
                if (login.code == 334)
                    login = d.command(base64(password), "the answer to the login", timeouts_.command);
            } else {
                d.fail(CURLE_LOGIN_DENIED, "the server offers no login by PLAIN or LOGIN");
            }
            if (login.code != 235) d.fail(CURLE_LOGIN_DENIED, "Login denied: " + login.text());
        }

        bool international = false;
        for (const std::string& a : recipients) international = international || hasNonAscii(a);
        international = (international || hasNonAscii(sender[0])) && offers(ehlo, "SMTPUTF8");
        if (const Reply r = d.command("MAIL FROM:<" + rt::toUtf8(sender[0]) + ">" + (international ? " SMTPUTF8" : ""),
                                      "the answer to MAIL", timeouts_.mail);
            r.code != 250)
            refused("MAIL", r);
        for (const std::string& to : recipients)
            if (const Reply r =
                    d.command("RCPT TO:<" + rt::toUtf8(to) + ">", "the answer to RCPT", timeouts_.recipient);
                r.code != 250 && r.code != 251)
                refused("RCPT", r);
        if (const Reply r = d.command("DATA", "the answer to DATA", timeouts_.data); r.code != 354) refused("DATA", r);
        constexpr std::size_t kBlock = 64 * 1024;
        for (std::size_t at = 0; at < message.size(); at += kBlock)
            d.write(std::string_view(message).substr(at, kBlock), "a block of the message to go out",
                    d.until(timeouts_.block));
        // Accepted now: the mail counts as sent, whatever the answer to QUIT.
        if (const Reply r = d.answer("the answer to the end of the message", timeouts_.end); r.code != 250)
            refused("The message", r);
        d.quit();
        return {};
    } catch (const Failed& f) {
        return rt::fail(f.failure);
    } catch (const std::exception&) {
        return rt::fail(failure(CURLE_OUT_OF_MEMORY, ""));
    }
}

}  // namespace mail
