#pragma once

// The board web application of the tests (tests/tools/boardweb) on loopback, and two servers
// that do not answer: an address where nothing listens and one that accepts connections and
// never says a word.

#include "support/server_process.h"
#include "support/tempdir.h"

#include <string>
#include <vector>

namespace testsupport {

// One request as the web application recorded it.
struct BoardRequest {
    std::string method;
    std::string path;
    std::string headerNames;  // lower case, sorted, joined by ","
    std::string contentType;
    std::string body;   // as received (non-printable bytes escaped the Python way)
    std::string pairs;  // the body decoded as a form: a JSON list of [key, value], UTF-8; "INVALID"
};

class BoardWebApp {
public:
    BoardWebApp();

    // "http://127.0.0.1:<port>", the base address the program is given (no trailing slash).
    std::string address() const;
    // Every request so far, in the order received.
    std::vector<BoardRequest> requests() const;
    // Answers by body text: the first pair whose text occurs in a body gives its answer; any
    // other request is answered "OK".
    void setAnswers(const std::vector<std::pair<std::string, std::string>>& answers) const;

private:
    TempDir dir_;
    ServerProcess server_;
};

// A loopback port where nothing listens (taken from the system, then let go).
int freeLoopbackPort();

// A loopback port that accepts connections (the system completes them) but never reads or
// answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string address() const;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
