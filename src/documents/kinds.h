#pragma once

// The kinds of sales document the system sends (MaesFaVe.TipFaVe).

namespace documents {

inline constexpr int kInvoice = 3, kCreditNote = 5, kDebitNote = 10;

}  // namespace documents
