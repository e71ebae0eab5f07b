#pragma once

// The PDF of the loaded sales document (document variables, work tables DetaVent and DetaSer),
// drawn from the company's layout file.

#include <string>
#include <string_view>

namespace printing {

// The company's PDF folder, "FacturaElectronica\<trimmed ZCODEMP>\pdf\" under the program
// folder, in the platform's form, and the PDF of a document number there (trimmed, + ".pdf"):
// the file IMPPDFFE writes and the cycle judges and mails. A company code or number holding a
// path separator raises rt::RuntimeError, so that no value names a file outside the folder.
std::string pdfFolder();
std::string pdfPath(std::string_view number);

// Draws the document into pdfPath(CNROFAVE), from the layout
// "Formatos\<company>\<name><format>.txt" (or under ZRUTFORMATOS), whose name is FactVentFE,
// NotCreVFE or NotDebVFE by CTIPFAVE, with the logo <same path>.Jpg. The caller judges the result by the file. False
// only when the numbering resolution cannot be looked up in MNumeros (nothing drawn); a layout that cannot be read or
// drawn, a document number or format that would name a file elsewhere, and any other failure of the drawing raise
// rt::RuntimeError, and then no PDF is written.
bool IMPPDFFE(std::string_view format = {});

}  // namespace printing
