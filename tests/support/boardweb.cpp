#include "support/boardweb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

const std::string kScript = TARSO_SOURCE_DIR "/tests/tools/boardweb";

// A socket bound to an ephemeral loopback port; its port in *port.
int boundLoopbackSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot make a socket");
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

BoardWebApp::BoardWebApp() {
    goDirect();
    const std::string folder = dir_.path().string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the board web application");
    if (pid_ == 0) {
        // It ends with the test, and holds none of the test's output channels, which the test
        // runner waits on.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            if (null >= 0) ::dup2(null, fd);
        ::execl(kScript.c_str(), kScript.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path portFile = dir_.path() / "port";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(portFile)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the board web application ended at start");
        }
        if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the board web application did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = std::stoi(readFile(portFile));
}

BoardWebApp::~BoardWebApp() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string BoardWebApp::address() const { return loopback(port_); }

std::vector<BoardRequest> BoardWebApp::requests() const {
    std::vector<BoardRequest> out;
    const fs::path file = dir_.path() / "requests.txt";
    if (!fs::exists(file)) return out;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = split(line, '\t');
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
    if (::listen(fd_, 64) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot listen on a loopback socket");
    }
}

SilentServer::~SilentServer() { ::close(fd_); }

std::string SilentServer::address() const { return loopback(port_); }

}  // namespace testsupport
