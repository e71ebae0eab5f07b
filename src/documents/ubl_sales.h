#pragma once

// The course shared by the sales documents: the invoice and, as its variants, the credit and
// debit notes. A SalesKind holds what differs between them.

#include <string>
#include <string_view>

namespace documents::ubl {

// Where a document's schema puts the global discount among its header blocks.
enum class DiscountPlace { BeforeDeliveryTerms, AfterPaymentMeans, AfterExchangeRate };

struct SalesKind {
    bool note;  // a credit or debit note: the invoice's variant
    std::string_view root, defaultNamespace;
    std::string_view customizationId;  // "10" an invoice; a note that refers to an invoice "20" or "30"
    std::string_view profile;          // cbc:ProfileID (UTF-8 in the source)
    std::string_view typeCodeElement;  // empty: the document has none
    std::string_view typeCode;         // an export invoice takes "02" instead
    int correctionConcepts;            // a note's correction concepts 1..n of the authority's list, n "other"
    std::string_view conceptVariable;  // the header's concept for the authority: CCODCNCFE, CCODCNDFE
    std::string_view monetaryTotal, line, quantity;
    std::string_view signerKind;
    DiscountPlace discountPlace;
    bool lineFreeOfCharge;  // whether an export line carries cbc:FreeOfChargeIndicator
    bool withholdings;      // whether the document has withholding totals
};

// Writes the document from the loaded document variables and the credentials, hands it to
// the signer and returns its code (CUFE or CUDE).
std::string buildSalesDocument(const SalesKind& kind);

}  // namespace documents::ubl
