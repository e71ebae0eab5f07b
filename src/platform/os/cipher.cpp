/*
 * Turns a text into its stored form and back, one byte at a time. The two functions undo each
 * other only under the same key, because decipher takes encipher's steps in reverse.
 */
#include "platform/os/cipher.h"

namespace os {
namespace {

unsigned char rotl(unsigned char b, unsigned n) {
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b << n) | (b >> (8 - n)));
}

unsigned char rotr(unsigned char b, unsigned n) {
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b >> n) | (b << (8 - n)));
}

}  // namespace

std::string encipher(std::string_view plain, std::string_view key) {
    if (key.empty()) return {};
    const auto n = static_cast<unsigned char>(plain.size() % 256);
    std::string out(plain.size(), '\0');
    for (std::size_t j = 0; j < plain.size(); ++j) {
        auto p = static_cast<unsigned char>(plain[j]);
        auto k = static_cast<unsigned char>(key[j % key.size()]);
        // Plain "AB" with key "k" has n = 2. At j = 1, 0x42 ^ 2 is 0x40, rotated left by 1 it is
        // 0x80, and ^ 0x6B it is stored as 0xEB.
        out[j] = static_cast<char>(rotl(p ^ n, j % 8) ^ k);
    }
    return out;
}

std::string decipher(std::string_view stored, std::string_view key) {
    if (key.empty()) return {};
    const auto n = static_cast<unsigned char>(stored.size() % 256);
    std::string out(stored.size(), '\0');
    for (std::size_t j = 0; j < stored.size(); ++j) {
        auto s = static_cast<unsigned char>(stored[j]);
        auto k = static_cast<unsigned char>(key[j % key.size()]);
        out[j] = static_cast<char>(rotr(s ^ k, j % 8) ^ n);
    }
    return out;
}

}  // namespace os
