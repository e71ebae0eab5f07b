/*
 * Checks the texts that identify electronic documents and the SHA-384 digests made from them. The
 * sales and support functions only join their fields into one text, which the caller then hashes,
 * while the software security code joins and hashes in one call. No separators are put between
 * fields, so their order and exact spelling, decimals included, decide the digest.
 */
#include "documents/codes.h"

#include "runtime/text.h"

#include <gtest/gtest.h>

using documents::sha384Hex;

// The last case passes its length, 12, because a plain literal would end at the zero byte: ten
// characters, the zero and the x.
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
    // A digest has 48 bytes, hence 96 digits, and they must be lower case. The bytes are turned
    // into UTF-8 just for the failure message.
    for (const auto& c : cases) {
        std::string hex = sha384Hex(c.bytes);
        EXPECT_EQ(hex, c.hex) << rt::toUtf8(c.bytes);
        EXPECT_EQ(hex.size(), 96u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

// The tax authority's published CUFE example: the concatenation of its figures and its digest.
TEST(Codes, PublishedCufeExampleIsReproduced) {
    // The fields are filled by position, and the amounts are texts that already carry two
    // decimals.
    const documents::SalesCodeInput in{
        "323200000129", "2019-01-16", "10:53:10-05:00", "1500000.00", "285000.00", "0.00",
        "0.00",         "1785000.00", "700085371",      "800199436",  "1"};
    const std::string key = "693ff6f2a553c3646a063436fd4dd9ded0311471";
    // The literals 01, 04 and 03 go before the second, third and fourth amounts, in that order,
    // and the key goes between the last two fields. An empty key adds nothing, so 800199436 is
    // followed directly by 1. Comparing the text before its digest shows which field is wrong when
    // the two differ.
    const std::string text = documents::salesCodeText(in, key);
    EXPECT_EQ(text,
              "3232000001292019-01-1610:53:10-05:001500000.0001285000.00040.00030.001785000.00700085371800199436" +
                  key + "1");
    EXPECT_EQ(sha384Hex(text),
              "8bb918b19ba22a694f1da11c643b5e9de39adf60311cf179179e9b33381030bcd4c3c3f156c506ed5908f9276f5bd9b4");
    // Without the secret: the note text of an empty observation.
    EXPECT_EQ(documents::salesCodeText(in, ""),
              "3232000001292019-01-1610:53:10-05:001500000.0001285000.00040.00030.001785000.007000853718001994361");
}

TEST(Codes, SupportCodeAndSecurityCodeConcatenations) {
    // Unlike the sales text, this one has a single 01, before 38.00, and no 04 or 03 parts.
    const documents::SupportCodeInput in{"DE123",  "2024-03-15", "10:20:30-05:00", "200.00", "38.00",
                                         "238.00", "79123456",   "900373076",      "2"};
    // The PIN takes the place that the key has in a sales text, just before the closing 2.
    EXPECT_EQ(documents::supportCodeText(in, "PIN"),
              "DE1232024-03-1510:20:30-05:00200.000138.00238.0079123456900373076PIN2");
    // The blanks around the document number are trimmed before joining. Both sides use sha384Hex,
    // so this checks the joining and not the digest itself.
    EXPECT_EQ(documents::softwareSecurityCode("56f2ae4e-9812-4fad-9255-08fcfcd5ccb0", "12345", " SETP990000001 "),
              sha384Hex("56f2ae4e-9812-4fad-9255-08fcfcd5ccb012345SETP990000001"));
}
