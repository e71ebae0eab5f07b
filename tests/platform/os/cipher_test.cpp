#include "platform/os/cipher.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kKey = "Pluvia5831";

// Both strings must hold at least n bytes; with n = 0 the answer is true.
bool differsEverywhere(const std::string& a, const std::string& b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] == b[i]) return false;
    return true;
}

}  // namespace

TEST(Cipher, EnciphersByteByByte) {
    // n = 2, N = 2: rotl(0x41 ^ 2, 0) ^ 'K' = 0x08; rotl(0x42 ^ 2, 1) ^ 'K' = 0xCB.
    EXPECT_EQ(os::encipher("AB", "K"), "\x08\xCB");
    EXPECT_EQ(os::decipher("\x08\xCB", "K"), "AB");
    EXPECT_EQ(os::encipher("", kKey), "");
    EXPECT_EQ(os::decipher("", kKey), "");
    EXPECT_EQ(os::decipher("anything", ""), "");  // the key not set
    EXPECT_EQ(os::encipher("anything", ""), "");
}

TEST(Cipher, RoundTripsForEveryLengthAndFailsOtherwise) {
    for (std::size_t n = 0; n <= 300; ++n) {
        std::string plain = testsupport::randomBytes(n, static_cast<std::uint32_t>(n));
        std::string stored = os::encipher(plain, kKey);
        ASSERT_EQ(stored.size(), n);
        ASSERT_EQ(os::decipher(stored, kKey), plain) << "length " << n;
        if (n == 0) continue;
        EXPECT_TRUE(differsEverywhere(os::decipher(stored, "Xkqwer0000"), plain, n)) << "length " << n;
        // A byte lost or gained changes N, so no byte of the rest comes out right.
        EXPECT_TRUE(differsEverywhere(os::decipher(stored.substr(0, n - 1), kKey), plain, n - 1)) << n;
        EXPECT_TRUE(differsEverywhere(os::decipher(stored + "x", kKey), plain, n)) << n;
    }
}
