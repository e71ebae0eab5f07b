#pragma once

// SMTP submission over implicit TLS ("smtps"). The server's certificate and host name are
// always verified, against the system's trust store, or against the CA file named by the
// environment variable TARSO_CA_FILE when it is set (a PEM bundle that then replaces the store
// for mail). The account logs in with its user name and password. The message is one MIME
// message: the headers given, a plain-text body and one part per attached file. Texts come and
// go in Windows-1252; file paths are local paths.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mail {

// Every wait of a submission is bounded: the connection with its TLS handshake, each answer of
// the server and each stretch of the transfer without progress, and the whole submission.
struct Limits {
    std::chrono::seconds connect{60};
    std::chrono::seconds stall{60};
    std::chrono::seconds whole{600};
};

struct Account {
    std::string server;  // host name or address
    int port = 465;
    std::string user;
    std::string password;
};

struct Message {
    std::string from;  // header From, also the envelope sender
    std::string to;    // header To and envelope; addresses separated by ";" or ","
    std::string bcc;   // envelope only, no header; the same separators
    std::string subject;
    std::string body;                      // plain text
    std::string sender;                    // header Sender: this name with the address of from
    std::string organization;              // header Organization
    std::vector<std::string> attachments;  // each file under its bare name, in order
};

// What the transport reports when a submission fails.
struct Failure {
    long code = 0;          // the transport's error code
    long subCode = 0;       // the server's last reply code; 0 before any reply
    long osCode = 0;        // the system's error number of a failed connection; 0 otherwise
    std::string subsystem;  // the part of the transport that failed
    std::string description;
};

class Transport {
public:
    // The account checked: nullopt when the server is no plain host name or address (no scheme,
    // path, user part or blanks) or the port lies outside 1 to 65535.
    static std::optional<Transport> configure(Account account, Limits limits = {});

    // Hands the message to the server (synchronous). nullopt when the server accepted it for
    // every recipient; the failure otherwise. An address holding a control character fails
    // before anything is sent.
    std::optional<Failure> send(const Message& message) const;

private:
    Transport(Account account, Limits limits) : account_(std::move(account)), limits_(limits) {}
    Account account_;
    Limits limits_;
};

// The addresses of a recipient text, trimmed, empty items skipped; the part between "<" and ">"
// where an item holds one.
std::vector<std::string> addresses(const std::string& list);

}  // namespace mail
