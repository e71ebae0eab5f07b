#pragma once

namespace documents {

// Registers every public routine of the electronic-documents layer by name.
void registerDocumentRoutines();

}  // namespace documents
