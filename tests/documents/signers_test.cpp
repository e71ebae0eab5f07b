// The signer's argument line: its 22 values in the signer's order, quoted, with the secrets left
// out of the logged form.

#include "documents/signers.h"

#include <gtest/gtest.h>

#include "runtime/text.h"

#include <string>

using namespace documents;
using rt::W1252;

// Proves the order, quoting and masking of the argument line by giving the fields values that name
// their own position, so two swapped fields change the text.
TEST(Signers, ArgumentLine) {
    // Outer blanks go, double quotes become single ones and & becomes &amp;, so the name cannot
    // end its quoted argument early.
    EXPECT_EQ(signerPartnerName(W1252("  Pedro \"Pepe\" Núñez & Cía  ")), W1252("Pedro 'Pepe' Núñez &amp; Cía"));
    SignerArguments a;
    // Index is position less one. The null at index 10 has no field of its own: position 11
    // repeats the send folder of position 7.
    std::string* const byPosition[] = {&a.issuerTaxId,
                                       &a.issuerCheckDigit,
                                       &a.technicalKey,
                                       &a.pin,
                                       &a.softwareId,
                                       &a.testSetId,
                                       &a.sendFolder,
                                       &a.certificateFile,
                                       &a.certificatePassword,
                                       &a.certificateSerial,
                                       nullptr,
                                       &a.documentNumber,
                                       &a.prefix,
                                       &a.partnerName,
                                       &a.partnerCheckDigit,
                                       &a.partnerTaxId,
                                       &a.documentCode,
                                       &a.issuerName,
                                       &a.fixedText19,
                                       &a.fixedText20,
                                       &a.fixedText21,
                                       &a.documentKind};
    for (std::size_t i = 0; i < 22; ++i)
        if (byPosition[i]) *byPosition[i] = std::string("v").append(std::to_string(i + 1));
    a.technicalKey = "key";
    a.pin = "pin";
    a.certificatePassword = "pa\"ss";
    a.prefix = "";
    a.issuerName = "say \"hi\"";
    std::string full, masked;
    for (std::size_t i = 0; i < 22; ++i) {
        // Index 10 is decided before the dereference, since its pointer is null.
        const std::string v = i == 10 ? "v7" : i == 8 ? "pa'ss" : i == 17 ? "say 'hi'" : *byPosition[i];
        full += " \"" + v + "\"";
        // A masked secret leaves an empty pair of quotes, so the later values keep their
        // positions.
        masked += " \"" + (i == 2 || i == 3 || i == 8 ? std::string() : v) + "\"";
    }
    EXPECT_EQ(argumentLine(a, false), full);
    EXPECT_EQ(argumentLine(a, true), masked);  // the technical key, the PIN and the certificate password
}
