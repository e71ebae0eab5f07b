#include "documents/codes.h"

#include "runtime/error.h"

#include <openssl/evp.h>

namespace documents {

std::string sha384Hex(std::string_view w1252Bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(w1252Bytes.data(), w1252Bytes.size(), md, &len, EVP_sha384(), nullptr) != 1)
        throw rt::RuntimeError("SHA-384 digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 0x0F];
    }
    return out;
}

}  // namespace documents
