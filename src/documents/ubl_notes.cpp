// The credit and debit notes: the invoice with the correction (its concept and reason) and a
// billing reference to the invoice they correct. Where the tax authority's CreditNote and DebitNote schemas differ from
// the Invoice schema, the note follows its own schema: neither has withholding totals, each puts the global discount in
// its own place, and the debit note has no type code and no free-of-charge indicator on its lines.

#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "documents/ubl_sales.h"

namespace documents {

std::string FUNDTECOLOMBIANC() {
    static constexpr ubl::SalesKind kCreditNote{
        .note = true,
        .root = "CreditNote",
        .defaultNamespace = ubl::kNsCreditNote,
        .customizationId = "20",  // refers to an invoice
        .profile = "DIAN 2.1: Nota Crédito de Factura Electrónica de Venta",
        .typeCodeElement = "cbc:CreditNoteTypeCode",
        .typeCode = "91",
        .correctionConcepts = 5,  // 1 to 4 as the authority lists them, 5 other
        .conceptVariable = "CCODCNCFE",
        .monetaryTotal = "cac:LegalMonetaryTotal",
        .line = "cac:CreditNoteLine",
        .quantity = "cbc:CreditedQuantity",
        .signerKind = "2",
        .discountPlace = ubl::DiscountPlace::AfterExchangeRate,
        .lineFreeOfCharge = true,
        .withholdings = false,
    };
    return ubl::buildSalesDocument(kCreditNote);
}

std::string FUNDTECOLOMBIAND() {
    static constexpr ubl::SalesKind kDebitNote{
        .note = true,
        .root = "DebitNote",
        .defaultNamespace = ubl::kNsDebitNote,
        .customizationId = "30",                                             // refers to an invoice
        .profile = "DIAN 2.1: Nota Debito de Factura Electrónica de Venta",  // written without the accent
        .typeCodeElement = "",
        .typeCode = "",
        .correctionConcepts = 4,  // 1 to 3 as the authority lists them, 4 other
        .conceptVariable = "CCODCNDFE",
        .monetaryTotal = "cac:RequestedMonetaryTotal",
        .line = "cac:DebitNoteLine",
        .quantity = "cbc:DebitedQuantity",
        .signerKind = "3",
        .discountPlace = ubl::DiscountPlace::BeforeDeliveryTerms,
        .lineFreeOfCharge = false,
        .withholdings = false,
    };
    return ubl::buildSalesDocument(kDebitNote);
}

}  // namespace documents
