#pragma once

// The tax authority's document codes: the CUFE of an invoice, the CUDE of a credit or debit
// note, the CUDS of a support document and the software security code. Each is the SHA-384
// digest of a concatenation of the document's figures as they are written in it; the
// concatenations are fixed by the authority, which recomputes the codes from the document.

#include <string>
#include <string_view>

namespace documents {

// SHA-384 of the bytes as given (Windows-1252 text), as 96 lower-case hexadecimal characters.
std::string sha384Hex(std::string_view w1252Bytes);

// The figures of an invoice or note that enter its code, as texts of the document.
struct SalesCodeInput {
    std::string number;         // the full number with its series
    std::string date, time;     // "yyyy-mm-dd", "hh:mm:ss-05:00"
    std::string value;          // line-extension total
    std::string vat, inc, ica;  // tax totals "01", "04" and "03"
    std::string total;          // payable total
    std::string issuerTaxId, partnerTaxId;
    std::string environment;  // 1 production, 2 test
};
// The concatenation, with the secret (technical key for the CUFE, software PIN for the CUDE)
// before the environment; an empty secret gives the note text that stands for an empty
// observation.
std::string salesCodeText(const SalesCodeInput& in, std::string_view secret);

// The figures of a support document that enter its CUDS.
struct SupportCodeInput {
    std::string number, date, time, value, vat, total;
    std::string supplierTaxId, issuerTaxId;
    std::string environment;
};
std::string supportCodeText(const SupportCodeInput& in, std::string_view pin);

// SHA-384 of the software id, the PIN and the trimmed document number.
std::string softwareSecurityCode(std::string_view softwareId, std::string_view pin, std::string_view number);

}  // namespace documents
