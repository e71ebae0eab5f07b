#include "documents/codes.h"

#include "runtime/text.h"

#include <gtest/gtest.h>

using documents::sha384Hex;

TEST(Codes, Sha384HexOfKnownTexts) {
    struct Case {
        std::string bytes;
        const char* hex;
    } cases[] = {
        // FIPS 180-4 examples
        {"", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
        // the code page's bytes (ó = F3, ° = B0, € = 80), not their UTF-8 forms
        {rt::W1252("Facturación electrónica N° 5 €"),
         "5560e2a42578ca6fe1944c91788a641d5a0387ba8bd66454290804bd5f69d759c529c86a7de9c293ae0bced47f7c7bd2"},
        // every byte counts, also one after a zero byte
        {std::string("SETP990001\0x", 12),
         "249af15d5d05f0774520678c099fa55928f12ff87ac94e2871e81bf758ebe04ce3ed5c27a9ddf32a250c0a4cd4bb3b9f"},
    };
    for (const auto& c : cases) {
        std::string hex = sha384Hex(c.bytes);
        EXPECT_EQ(hex, c.hex) << rt::toUtf8(c.bytes);
        EXPECT_EQ(hex.size(), 96u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}
