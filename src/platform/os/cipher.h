#pragma once

// The connection file's text cipher (the GUI kit's DECRYPT and its encipher twin): keyed,
// byte by byte, the output as long as the input. With n the text's length, N = n mod 256, K
// the key of k bytes and j a byte's position from 0:
//   stored j = rotl(plain j XOR N, j mod 8) XOR K[j mod k]
//   plain j  = rotr(stored j XOR K[j mod k], j mod 8) XOR N
// Since N depends on the length, a text that lost or gained a byte deciphers to noise. An
// empty text stays empty, and an empty key gives the empty text.

#include <string>
#include <string_view>

namespace os {

std::string encipher(std::string_view plain, std::string_view key);
std::string decipher(std::string_view stored, std::string_view key);

}  // namespace os
