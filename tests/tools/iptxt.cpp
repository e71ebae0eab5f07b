// Writes a connection file as a deployment does: tarso_iptxt <file> reads the key, then the
// database host, the database password and the company code, one a line, from standard
// input (so that neither secret shows in a process list) and writes the three values, joined
// by CR LF, enciphered under the key.

#include "platform/os/cipher.h"
#include "platform/os/os.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarso_iptxt <file>  (standard input: key, host, password, company)\n");
        return 2;
    }
    std::string key, values[3];
    std::getline(std::cin, key);
    for (std::string& v : values) std::getline(std::cin, v);
    if (key.empty() || !std::cin) {
        std::fprintf(stderr, "tarso_iptxt: expected four lines: key, host, password, company\n");
        return 2;
    }
    const std::string plain = values[0] + "\r\n" + values[1] + "\r\n" + values[2];
    if (const rt::Status written = os::writeWholeFile(argv[1], os::encipher(plain, key)); !written.ok()) {
        std::fprintf(stderr, "tarso_iptxt: %s\n", written.reason().c_str());
        return 1;
    }
    return 0;
}
