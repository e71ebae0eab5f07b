#pragma once

// An independent checker of the tax authority's arithmetic and structural rules on a written
// document (invoice, credit note, debit note or support document): it parses the file with
// libxml2 and recomputes every rule in fixed-point decimals from the texts of the document,
// never with the builders' code. Rule names carry the code of the authority's technical annex
// (UBL 2.1, version 1.9) where it has one the checker follows, else a short name.

#include <filesystem>
#include <string>
#include <vector>

namespace dianrules {

struct Violation {
    std::string rule, detail;
};

// The secrets that enter the document codes: the technical key (invoice CUFE) and the
// software PIN (CUDE of the notes, CUDS of the support document).
struct Secrets {
    std::string technicalKey, pin;
};

std::vector<Violation> check(const std::filesystem::path& file, const Secrets& secrets);

// One line per violation, "rule: detail".
std::string describe(const std::vector<Violation>& violations);

}  // namespace dianrules
