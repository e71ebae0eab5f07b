// The form post against a real web server on loopback (tests/tools/boardweb) and against
// servers that cannot or will not answer.

#include "platform/http/http.h"

#include "runtime/text.h"
#include "support/boardweb.h"

#include <gtest/gtest.h>

#include <chrono>

using testsupport::BoardWebApp;

namespace {

using namespace std::chrono_literals;

TEST(FormPost, SendsTheBodyInUtf8WithTheOneHeaderAndReturnsTheAnswer) {
    BoardWebApp app;
    app.setAnswers({{"answer=long", "OK y algo m\xc3\xa1s"}});
    const std::string longBody = "answer=long&x=" + std::string(3000, 'a');  // libcurl would add "Expect"

    EXPECT_EQ(http::postForm(app.address() + "/apiweb/personal.php", rt::W1252("nombre=Pe%C3%B1a&raw=ñ")).valueOr(""),
              "OK");
    EXPECT_EQ(http::postForm(app.address() + "/apiweb/tablero1.php", longBody).valueOr(""), rt::W1252("OK y algo más"));

    const auto got = app.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/apiweb/personal.php");
    EXPECT_EQ(got[0].body, "nombre=Pe%C3%B1a&raw=\\xc3\\xb1");  // the Windows-1252 "ñ" went out in UTF-8
    EXPECT_EQ(got[1].path, "/apiweb/tablero1.php");
    EXPECT_EQ(got[1].body, longBody);
    for (const auto& r : got) {
        EXPECT_EQ(r.headerNames, "content-length,content-type,host");
        EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    }
}

TEST(FormPost, AFailedPostGivesItsReason) {
    const std::string nobody = "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort());
    const std::vector<std::string> addresses{
        nobody + "/apiweb/personal.php", "http://", "no address", "file:///etc/hostname", "ftp://127.0.0.1:1/x", ""};
    for (const std::string& address : addresses) {
        const rt::Result<std::string> answer = http::postForm(address, "truncate=SI");
        ASSERT_FALSE(answer.ok()) << address;
        EXPECT_FALSE(answer.reason().empty()) << address;
    }
}

// A server that takes the connection and never answers is given up after the time-outs.
TEST(FormPost, ASilentServerIsGivenUp) {
    testsupport::SilentServer silent;
    struct Case {
        const char* what;
        http::Timeouts timeouts;
    };
    const Case cases[] = {{"no byte for a second", {60s, 1s, 120s}}, {"the whole request", {60s, 30s, 1500ms}}};
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(http::postForm(silent.address() + "/apiweb/tablero1.php", "truncate=SI", c.timeouts).ok())
            << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.what;
    }
}

}  // namespace
