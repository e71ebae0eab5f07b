/*
 * Splits a connection string into attributes and manages the life of one ODBC session. open()
 * first draws the password and an option flag from the string, then starts the session; execute()
 * needs that session, and close() ends it and clears what belonged to it. All of them work on one
 * shared state object, which the destructor closes.
 */
#include "platform/ado/connection.h"

#include "platform/ado/error.h"
#include "platform/ado/odbc.h"
#include "runtime/text.h"

#include <cstdlib>

namespace ado {

namespace odbc {

std::vector<Attribute> parseConnectionString(std::string_view text) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t eq = text.find('=', i);
        std::size_t semi = text.find(';', i);
        // Both searches start at i, so a semicolon before the next "=" ends a piece that has none.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            if (semi == std::string_view::npos) break;
            i = semi + 1;  // a piece without "=" carries nothing
            continue;
        }
        Attribute a;
        a.key = rt::upper(rt::trim(text.substr(i, eq - i)));
        std::size_t v = eq + 1;
        while (v < text.size() && text[v] == ' ') ++v;
        // Within braces a semicolon is plain text and "}}" stands for one brace: {a;b}}c} gives
        // the value a;b}c, while raw keeps the braces and the doubling.
        if (v < text.size() && text[v] == '{') {
            std::size_t j = v + 1;
            for (; j < text.size(); ++j) {
                if (text[j] != '}') {
                    a.value += text[j];
                } else if (j + 1 < text.size() && text[j + 1] == '}') {
                    a.value += '}';
                    ++j;
                } else {
                    break;
                }
            }
            // With no closing brace j stops at the end of the text, and the minimum keeps the
            // length within it.
            a.raw = std::string(text.substr(v, std::min(j + 1, text.size()) - v));
            std::size_t next = text.find(';', j);
            i = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            a.raw = std::string(text.substr(v, end - v));
            a.value = rt::trim(a.raw);
            i = end + 1;
        }
        attributes.push_back(std::move(a));
    }
    return attributes;
}

}  // namespace odbc

Connection::Connection() : state_(std::make_unique<odbc::ConnectionState>()) {}

Connection::~Connection() { close(); }

void Connection::setConnectionTimeout(int seconds) { state_->connectionTimeout = seconds; }
int Connection::connectionTimeout() const { return state_->connectionTimeout; }
void Connection::setCommandTimeout(int seconds) { state_->commandTimeout = seconds; }
int Connection::commandTimeout() const { return state_->commandTimeout; }
// The password and OPTION are taken from the text in open(), so a change made while connected
// reaches them at the next open().
void Connection::setConnectionString(std::string text) { state_->connectionString = std::move(text); }

bool Connection::isOpen() const { return state_->open; }

void Connection::open() {
    odbc::ConnectionState& s = *state_;
    if (s.open) throw rt::RuntimeError("the connection is already open");

    // Rebuilt at each open, before the session starts, so that an error raised while connecting
    // can already be masked. The password is added both as written and decoded, as a message could
    // carry either form.
    s.secrets.clear();
    s.secrets.add(s.connectionString);
    s.bigintAsInt = false;
    for (const auto& a : odbc::parseConnectionString(s.connectionString)) {
        if (a.key == "PWD" || a.key == "PASSWORD") {
            s.secrets.add(a.raw);
            s.secrets.add(a.value);
        } else if (a.key == "OPTION") {
            // Tests one bit of the number: 16387 sets the flag, 3 does not, and text without a
            // number reads as 0.
            s.bigintAsInt = (std::strtoll(a.value.c_str(), nullptr, 10) & 16384) != 0;
        }
    }

    odbc::startSession(s);
    // Reached only when startSession() did not throw, so a failed open leaves the connection
    // closed and can be tried again.
    s.open = true;
}

void Connection::close() {
    odbc::ConnectionState& s = *state_;
    if (!s.open) return;
    odbc::endSession(s);
    s.open = false;
    s.lost = false;
    s.primaryKeys.clear();
    // Changes at each real close, so a number noted during one session no longer matches in the
    // next.
    ++s.generation;
}

long long Connection::execute(std::string_view sql, const std::vector<rt::Value>& params) {
    odbc::ConnectionState& s = *state_;
    if (!s.open) throw rt::RuntimeError("the connection is not open");
    odbc::Statement st(s, sql);
    st.execute(params);
    st.finish();
    return st.rowCount();
}

}  // namespace ado
