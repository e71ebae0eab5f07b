#pragma once

// The phases of the sales-document cycle (MRTIMER) and what they share: the document context,
// the credentials by the prefix rule, the signer's attached document, the pauses and the files
// of the program folder that the PDF and mail phases name.

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cycle {

inline constexpr double kInvoice = 3, kCreditNote = 5, kDebitNote = 10;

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
// A path under the program folder, written the Windows way, as the platform names it.
std::string programPath(std::string_view relative);

// The PDF folder of the company in hand, "FacturaElectronica\<trimmed ZCODEMP>\pdf\", and the
// PDF of a document number there (trimmed, + ".pdf"), both relative to the program folder.
std::string pdfFolder();
std::string pdfFile(const std::string& number);

// The PDF and recheck phases (one guarded step) and the mail phase (another), on the company
// connection.
void pdfAndRecheckPhases(const std::shared_ptr<ado::Connection>& company);
void mailPhase(const std::shared_ptr<ado::Connection>& company);

}  // namespace cycle
