#pragma once

// SMTP submission over implicit TLS ("smtps"): libcurl makes the connection and its TLS
// handshake, and the dialogue is spoken here, with a time-out of its own for each answer. The
// server's certificate and host name are always verified, against the system's trust store, or
// against the CA file named by the environment variable TARSO_CA_FILE when it is set (a PEM
// bundle that then replaces the store for mail). The account logs in with its user name and
// password (PLAIN, else LOGIN). The message is one MIME message: the headers given, a
// plain-text body and one part per attached file. Texts come and go in Windows-1252; file paths
// are local paths.

#include "runtime/result.h"

#include <chrono>
#include <string>
#include <vector>

namespace mail {

// Every wait of a submission is bounded. The answers get the time-outs of the SMTP standard
// (RFC 5321, 4.5.3.2), so that a slow server is not given up while it still takes the mail (and
// gets it again on the next try): the greeting, MAIL and RCPT 5 minutes, DATA (its 354) 2
// minutes, each block of the message 3 minutes to go out, the answer to its end 10 minutes; EHLO
// and the login 5 minutes as well. The connection with its TLS handshake has 60 seconds. The
// whole submission has 45 minutes: room for every one of those waits running out once (41
// minutes for one recipient and one block), while a server that trickles is still cut off.
struct Timeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(60)};
    std::chrono::milliseconds greeting{std::chrono::minutes(5)};
    std::chrono::milliseconds command{std::chrono::minutes(5)};  // EHLO and the login
    std::chrono::milliseconds mail{std::chrono::minutes(5)};
    std::chrono::milliseconds recipient{std::chrono::minutes(5)};
    std::chrono::milliseconds data{std::chrono::minutes(2)};
    std::chrono::milliseconds block{std::chrono::minutes(3)};
    std::chrono::milliseconds end{std::chrono::minutes(10)};
    std::chrono::milliseconds whole{std::chrono::minutes(45)};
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
    // What makes the header Message-ID, with the domain of from: one document's code gives it the
    // same header each time it is sent, so that a receiver recognises a repeat. Only letters,
    // digits, ".", "-" and "_" are taken; without any the header is made unique.
    std::string messageKey;
};

// What the transport reports when a submission fails: its parts, since the mail sender's log
// shows each under its own label.
struct Failure {
    long code = 0;          // the transport's error code
    long subCode = 0;       // the server's last reply code; 0 before any reply
    long osCode = 0;        // the system's error number of a failed connection; 0 otherwise
    std::string subsystem;  // the part of the transport that failed
    std::string description;
};

class Transport {
public:
    // The account checked: fails when the server is no plain host name or address (no scheme,
    // path, user part or blanks) or the port lies outside 1 to 65535.
    static rt::Result<Transport> configure(Account account, Timeouts timeouts = {});

    // Hands the message to the server (synchronous). Succeeds once the server has accepted it for
    // every recipient (its answer to the end of the message; the answer to QUIT is not awaited).
    // An address holding a control character, a blank or an angle bracket, and an attachment that
    // cannot be read, fail before anything is sent.
    rt::Result<void, Failure> send(const Message& message) const;

private:
    Transport(Account account, Timeouts timeouts) : account_(std::move(account)), timeouts_(timeouts) {}
    Account account_;
    Timeouts timeouts_;
};

// The addresses of a recipient text, trimmed, empty items skipped; the part between "<" and ">"
// where an item holds one.
std::vector<std::string> addresses(const std::string& list);

}  // namespace mail
