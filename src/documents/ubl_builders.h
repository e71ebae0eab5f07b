#pragma once

// The builders of the tax authority's UBL 2.1 documents. Each reads the loaded document
// variables and the credential variables of the cycle, writes "<send folder><file number>.xml",
// starts the signer Velmoriq without waiting for it and returns the document code (96
// lower-case hexadecimal characters). A failed query or a value of the wrong kind raises
// rt::RuntimeError before the signer is started.

#include <string>

namespace documents {

std::string FUNDTECOLOMBIAF();   // sales invoice: CUFE
std::string FUNDTECOLOMBIANC();  // credit note: CUDE
std::string FUNDTECOLOMBIAND();  // debit note: CUDE
std::string FUNDTECOLOMBIACF();  // purchase support document: CUDS

void registerBuilderRoutines();

}  // namespace documents
