/*
 * Joins document figures without separators and computes SHA-384 digests; the sales and support
 * texts are returned unhashed, and the exact spelling and place of each figure matter.
 */
#include "documents/codes.h"

#include "runtime/error.h"
#include "runtime/text.h"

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
    // The high half goes first: byte 0xAF gives "af", and the 48 digest bytes give 96 characters.
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 0x0F];
    }
    return out;
}

std::string salesCodeText(const SalesCodeInput& in, std::string_view secret) {
    // Each tax total follows its tax code, in the order 01, 04, 03, which is not ascending.
    return in.number + in.date + in.time + in.value + "01" + in.vat + "04" + in.inc + "03" + in.ica + in.total +
           in.issuerTaxId + in.partnerTaxId + std::string(secret) + in.environment;
}

std::string supportCodeText(const SupportCodeInput& in, std::string_view pin) {
    // The supplier precedes the issuer here, whereas salesCodeText puts the issuer first.
    return in.number + in.date + in.time + in.value + "01" + in.vat + in.total + in.supplierTaxId + in.issuerTaxId +
           std::string(pin) + in.environment;
}

std::string softwareSecurityCode(std::string_view softwareId, std::string_view pin, std::string_view number) {
    // Only the number is trimmed; a space around the id or PIN changes the digest.
    return sha384Hex(std::string(softwareId) + std::string(pin) + rt::trim(number));
}

}  // namespace documents
