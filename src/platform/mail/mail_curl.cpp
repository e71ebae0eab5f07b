/*
 * Builds a mail message as a libcurl MIME tree and submits it in one blocking call. configure()
 * checks the account once, and send() relies on that when it puts server and port into the URL.
 * send() then splits the address texts, fills the envelope and the header list, adds the body and
 * the files, sets the options and runs the transfer. The small helpers before it turn Windows-1252
 * values into header and body text that keeps to the message format. Errors come back as a Failure
 * built by failure().
 */
#include "platform/mail/mail.h"

#include "platform/curl/curl_handles.h"
#include "platform/os/os.h"
#include "runtime/text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace mail {
namespace {

constexpr const char* kSubsystem = "libcurl smtps";

// Lets a unique_ptr own the MIME tree; freeing the root frees its parts as well.
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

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

// A header's text on one line: control characters (a line break among them) become blanks, so
// that no value can add a header of its own.
std::string oneLine(std::string_view utf8) {
    std::string out(utf8);
    // Each byte is replaced one for one, so CR LF becomes two blanks. The bytes of a multi-byte
    // UTF-8 character are all 0x80 or above and stay untouched.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

// Header text: as it stands when it is ASCII, else as RFC 2047 encoded words ("Q" encoding,
// UTF-8, the characters a display name allows too), each at most 75 characters, never
// splitting a character, folded.
std::string headerText(std::string_view w1252) {
    const std::string text = oneLine(rt::toUtf8(w1252));
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) return text;
    static const char* hex = "0123456789ABCDEF";
    std::string out, word;
    // Closes the current encoded word. Readers drop the line break and blank between two encoded
    // words, so folding adds no gap to the text; real blanks travel as "_" inside the words.
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?Q?" + word + "?=";
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        // UTF-8 continuation bytes have the form 10xxxxxx. The euro sign, E2 82 AC, thus counts as
        // one character of length 3.
        std::size_t length = 1;  // the bytes of one character
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        std::string encoded;
        for (std::size_t k = i; k < i + length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            // "_" stands for a blank in this encoding, so a real underscore has to take the hex
            // form, as does "?", which becomes "=3F".
            if (c == ' ')
                encoded += '_';
            else if (std::isalnum(c) || std::string_view("!*+-/").find(static_cast<char>(c)) != std::string::npos)
                encoded += static_cast<char>(c);
            else
                encoded += {'=', hex[c >> 4], hex[c & 15]};
        }
        // The frame "=?UTF-8?Q?" and "?=" takes 12 characters, which leaves 63 of the 75 for the
        // content. Flushing before the append keeps a character's bytes in one word.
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
    // Encoded words must stay outside quotes, as readers do not decode them in a quoted string.
    // Any other name is quoted with its quotes and backslashes escaped: Ann "Bo" becomes "Ann
    // \"Bo\"".
    if (!name.starts_with("=?")) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        name = quoted + "\"";
    }
    return name + " <" + oneLine(rt::toUtf8(w1252Address)) + ">";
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

// An empty description falls back to libcurl's general text for the code. Pass the handle only
// after a transfer has run; without it subCode and osCode stay 0.
Failure failure(CURLcode code, std::string description, CURL* h = nullptr) {
    Failure f;
    f.code = code;
    f.subsystem = kSubsystem;
    f.description = rt::fromUtf8(description.empty() ? curl_easy_strerror(code) : description);
    if (h) {
        long reply = 0, os = 0;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK) f.subCode = reply;
        if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os) == CURLE_OK) f.osCode = os;
    }
    return f;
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

// The constructor is private, so this check is the way to a new Transport. The limits are taken as
// they are.
std::optional<Transport> Transport::configure(Account account, Limits limits) {
    if (!validHost(account.server) || account.port < 1 || account.port > 65535) return std::nullopt;
    return Transport(std::move(account), limits);
}

std::optional<Failure> Transport::send(const Message& m) const {
    try {
        if (!curl::ready()) return failure(CURLE_FAILED_INIT, "");
        // Addresses go into the envelope commands: a control character could add a command.
        const std::vector<std::string> sender = addresses(m.from);
        // Exactly one sender is required, as sender[0] serves both the envelope and the Sender
        // header.
        if (sender.size() != 1 || hasControl(m.from)) return failure(CURLE_BAD_FUNCTION_ARGUMENT, "bad sender");
        if (hasControl(m.to) || hasControl(m.bcc)) return failure(CURLE_BAD_FUNCTION_ARGUMENT, "bad recipient address");
        // The blind recipients join the envelope list only; the To header below is built from m.to
        // alone.
        std::vector<std::string> recipients = addresses(m.to);
        const std::vector<std::string> blind = addresses(m.bcc);
        recipients.insert(recipients.end(), blind.begin(), blind.end());

        curl::Easy h(curl_easy_init());
        if (!h) return failure(CURLE_FAILED_INIT, "");
        CURL* c = h.get();

        curl::List envelope, headers;
        for (const std::string& r : recipients)
            if (!curl::append(envelope, "<" + rt::toUtf8(r) + ">")) return failure(CURLE_OUT_OF_MEMORY, "");
        // Rebuilt with commas, the separator the header format knows: "a@x; b@y" becomes "a@x,
        // b@y".
        std::string toHeader;
        for (const std::string& r : addresses(m.to)) toHeader += (toHeader.empty() ? "" : ", ") + rt::toUtf8(r);
        for (const std::string& line :
             {dateHeader(), "From: " + oneLine(rt::toUtf8(m.from)), "To: " + oneLine(toHeader),
              "Subject: " + headerText(m.subject), "Sender: " + mailbox(m.sender, sender[0]),
              "Organization: " + headerText(m.organization)})
            if (!curl::append(headers, line)) return failure(CURLE_OUT_OF_MEMORY, "");

        // Declared after the easy handle it is made for, and so freed before it.
        std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
        if (!mime) return failure(CURLE_OUT_OF_MEMORY, "");
        const std::string body = crlfLines(rt::toUtf8(m.body));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        // rc holds the first error, and the steps after it are skipped until the check below the
        // loop.
        CURLcode rc = text ? CURLE_OK : CURLE_OUT_OF_MEMORY;
        if (rc == CURLE_OK) rc = curl_mime_data(text, body.data(), body.size());
        if (rc == CURLE_OK) rc = curl_mime_type(text, "text/plain; charset=UTF-8");
        if (rc == CURLE_OK) rc = curl_mime_encoder(text, "quoted-printable");
        for (const std::string& path : m.attachments) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            if (rc == CURLE_OK) rc = part ? curl_mime_filedata(part, path.c_str()) : CURLE_OUT_OF_MEMORY;
            // Must follow curl_mime_filedata(), which sets a file name of its own from the path. A
            // file that cannot be read already fails there, before any connection is made.
            if (rc == CURLE_OK) rc = curl_mime_filename(part, rt::toUtf8(os::baseName(path)).c_str());
            if (rc == CURLE_OK) rc = curl_mime_encoder(part, "base64");
        }
        if (rc != CURLE_OK) return failure(rc, "");

        const std::string url = "smtps://" + account_.server + ":" + std::to_string(account_.port);
        // Given as options, not in the URL, so "@" or ":" in them needs no escaping.
        const std::string user = rt::toUtf8(account_.user), password = rt::toUtf8(account_.password);
        const std::string from = "<" + rt::toUtf8(sender[0]) + ">";
        // Starts empty, so that failure() uses the general text when libcurl writes no details.
        char error[CURL_ERROR_SIZE] = {0};
        const char* caFile = std::getenv("TARSO_CA_FILE");
        // curl_easy_setopt() is variadic and reads these options as long, so the cast is needed.
        const auto seconds = [](std::chrono::seconds s) { return static_cast<long>(s.count()); };
        // libcurl does not copy the envelope and header lists, so they must outlive the transfer.
        // The stall limit is set twice: for the wait for a server reply and for a transfer below
        // one byte a second.
        bool set = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtps") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                   (!caFile || !*caFile || curl_easy_setopt(c, CURLOPT_CAINFO, caFile) == CURLE_OK) &&
                   curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_MAIL_RCPT, envelope.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds(limits_.connect)) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(limits_.stall)) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds(limits_.stall)) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_TIMEOUT, seconds(limits_.whole)) == CURLE_OK;
        if (!set) return failure(CURLE_BAD_FUNCTION_ARGUMENT, "");
        // One refused recipient fails the whole submission, as libcurl is not told to allow such
        // failures.
        rc = curl_easy_perform(c);
        if (rc != CURLE_OK) return failure(rc, error, c);
        return std::nullopt;
    } catch (const std::exception&) {
        // The code is the same whatever the exception was.
        return failure(CURLE_OUT_OF_MEMORY, "");
    }
}

}  // namespace mail
