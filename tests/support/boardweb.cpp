/*
 * Gives tests three loopback peers: a scripted web application, a port nobody listens on, and a
 * listener that stays mute. The application and the test share one temporary folder: the script
 * gets it as an argument, requests() parses the record found there, and setAnswers() rewrites the
 * answer table. The other two start from the same ephemeral bind and differ in whether the socket
 * is closed at once or kept listening. All three turn proxies off for the whole process.
 */
#include "support/boardweb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

const std::string kScript = TARSO_SOURCE_DIR "/tests/tools/boardweb";

// A socket bound to an ephemeral loopback port; its port in *port.
int boundLoopbackSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot make a socket");
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname()
    // then tells which it gave.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Loopback requests of the tests never go through a proxy that the environment may name.
void goDirect() {
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
}

std::string loopback(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// Empty fields are kept, so positions stay fixed: "a", tab, tab, "b" gives three parts, and an
// empty line gives one empty part.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts(1);
    for (char c : line)
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

}  // namespace

BoardWebApp::BoardWebApp()
    : server_("the board web application", {kScript, dir_.path().string()}, dir_.path() / "port",
              dir_.path() / "server.out") {
    goDirect();
}

std::string BoardWebApp::address() const { return loopback(server_.port()); }

std::vector<BoardRequest> BoardWebApp::requests() const {
    std::vector<BoardRequest> out;
    const fs::path file = dir_.path() / "requests.txt";
    if (!fs::exists(file)) return out;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = split(line, '\t');
        // Pads a short record with empty strings, so the six indexes below exist.
        f.resize(6);
        out.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return out;
}

void BoardWebApp::setAnswers(const std::vector<std::pair<std::string, std::string>>& answers) const {
    std::string text;
    for (const auto& [key, answer] : answers) text += key + "\t" + answer + "\n";
    writeFile(dir_.path() / "answers", text);
}

int freeLoopbackPort() {
    goDirect();
    int port = 0;
    ::close(boundLoopbackSocket(&port));
    return port;
}

SilentServer::SilentServer() {
    goDirect();
    fd_ = boundLoopbackSocket(&port_);
    // The destructor does not run when a constructor throws, so the socket has to be closed here.
    if (::listen(fd_, 64) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot listen on a loopback socket");
    }
}

SilentServer::~SilentServer() { ::close(fd_); }

std::string SilentServer::address() const { return loopback(port_); }

}  // namespace testsupport
