#pragma once

// What the sales and support cycles share: their log lines, the reopening of the company
// database, the credential variables, the currency rule and the files of the send folder.

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "runtime/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cycle {

// The document number of single-document mode (YNROFAVE); "" in a normal run.
std::string singleDocument();

// A field of the row as text: NULL reads as the empty text, any other kind raises.
std::string textField(const ado::Recordset& row, std::string_view column);

// Closes ORCS and OCONEXIONM (failures ignored), logs the marker followed by FCODEMP and opens
// the company database FCODEMP on FIP with FPASS again. On success it becomes OCONEXIONM, ORCS
// becomes "Select * From numeros" on it, and the VAT rates of today are loaded from it. Null
// when the connection failed (the open routine has logged it).
std::shared_ptr<ado::Connection> reopenCompanyDatabase(std::string_view marker);

// Reads the credenfe row of the prefix (ORCSCFE) and sets the 37 credential variables, "F" +
// column, trimmed texts. False when there is no such row.
bool loadCredentials(const std::string& prefix);

// CMONDOP, CDIVISAD and CFACTORMON from a document's TipMon and MonExt.
void setCurrency(const rt::Value& tipMon, const rt::Value& monExt);

// A file of the send folder (FSENTFOLDER + name + suffix) as the platform names it. A name
// holding a path separator raises, so that no document value reaches outside the folder.
std::string sendFile(std::string_view name, std::string_view suffix);
// FSENTFOLDER + name + suffix as the log shows it.
std::string sendFileText(std::string_view name, std::string_view suffix);
bool sendFileExists(std::string_view name, std::string_view suffix);
// Deletes exactly that file of the send folder (its name compared without regard to case);
// a file that cannot be deleted stays.
void deleteSendFile(std::string_view name, std::string_view suffix);

// Serves one document of a phase as a step of its own. A fault of the document (a value that
// names no file or has the wrong kind, a load, build or drawing that fails) costs that
// document alone: the phase's failure line (failureLine + the date and time) is logged and the
// phase goes on; so does a statement the server refuses for the document's row. A fault of the
// database (a statement that lost its session, a company database that no longer answers) is
// raised again and ends the phase.
void serveDocument(ado::Connection& company, std::string_view failureLine, std::string_view number,
                   const std::function<void()>& serve);

}  // namespace cycle
