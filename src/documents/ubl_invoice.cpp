/*
 * Describes the sales invoice as one constant set of element names, codes and switches, and leaves
 * the work to buildSalesDocument, whose document code it returns.
 */
#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "documents/ubl_sales.h"

namespace documents {

std::string FUNDTECOLOMBIAF() {
    // No correction concepts and an empty concept variable: the builder asks for them only when
    // note is true.
    static constexpr ubl::SalesKind kInvoice{
        .note = false,
        .root = "Invoice",
        .defaultNamespace = ubl::kNsInvoice,
        .customizationId = "10",
        .profile = "DIAN 2.1: Factura Electrónica de Venta",
        .typeCodeElement = "cbc:InvoiceTypeCode",
        .typeCode = "01",  // "02" for an export
        .correctionConcepts = 0,
        .conceptVariable = "",
        .monetaryTotal = "cac:LegalMonetaryTotal",
        .line = "cac:InvoiceLine",
        .quantity = "cbc:InvoicedQuantity",
        .signerKind = "1",
        .discountPlace = ubl::DiscountPlace::AfterPaymentMeans,
        .lineFreeOfCharge = true,
        .withholdings = true,
    };
    return ubl::buildSalesDocument(kInvoice);
}

}  // namespace documents
