#pragma once

// The phases of the sales-document cycle (MRTIMER) and what they share: the document context,
// the credentials by the prefix rule, the signer's attached document, the pauses, the file names
// taken from document values and the size a PDF is judged by.

#include "cycle/cycle.h"

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cycle {

// A lookup's text, trimmed; NULL and a missing row read as the empty text.
std::string lookupText(const rt::Value& v);

// What every phase knows of the selected document before it is loaded.
void setDocumentContext(const ado::Recordset& row);

// The credentials row of the document by the prefix rule, into the credential variables; the
// prefix found, or none when no row serves the document (the variables then keep what they
// held, and the document must not be judged by them).
std::optional<std::string> findCredentials(const ado::Recordset& row);

// Whether the signer's attached document of the document number ("attacheddocument_face_f" or
// "_nc" + the trimmed CRIFCLI + the trimmed number) is in the send folder.
bool attachedDocumentPresent(const std::string& number);

// The documents of a selection ("Select ... Where ..."), restricted to the document of
// single-document mode when there is one; the values bound.
std::shared_ptr<ado::Recordset> selectDocuments(const std::shared_ptr<ado::Connection>& company, std::string sql,
                                                std::string_view numberColumn = "NroFaVe");

// The 30-second pause between phases, dispatching messages; none in single-document mode.
void pause();

// A value from data as a file or folder name; one holding a separator raises, so that no
// document value names a file outside its folder.
std::string asName(std::string_view value);

// The size in bytes by which both phases judge a document's PDF: the PDF phase keeps only a
// larger one, the mail phase mails none that is smaller.
inline constexpr std::uintmax_t kPdfSizeThreshold = 50000;

// The PDF and recheck phases (one guarded step), whose PDF phase draws with drawPdf, and the mail
// phase (another), on the company connection.
void pdfAndRecheckPhases(const std::shared_ptr<ado::Connection>& company, const PdfDrawer& drawPdf);
void mailPhase(const std::shared_ptr<ado::Connection>& company);

}  // namespace cycle
