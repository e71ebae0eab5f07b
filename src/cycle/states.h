#pragma once

// The life cycle of the documents the cycles send: the states a document goes through, and the
// one way a phase writes them.

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

#include <string>
#include <string_view>
#include <vector>

namespace cycle {

// The state of a document (MaesFaVe.EnviarFE, MaesFaCo.EnviarDS). The ERP sets ToSend; the
// cycles write the others, each once what it stands for has happened. A support document ends at
// Accepted.
enum class State {
    ToSend = 2,    // its XML is built and handed to the signer
    Accepted = 3,  // the signer left the tax authority's answer in the send folder
    PdfReady = 4,  // its PDF is drawn
    Mailed = 5,    // mailed to the customer
};
constexpr int stateNumber(State state) { return static_cast<int>(state); }

// A table of documents with a state: its name, its state column and the columns of its key.
struct DocumentTable {
    std::string_view name, stateColumn;
    std::vector<std::string_view> key;
};
inline const DocumentTable kSalesDocuments{"MaesFaVe", "EnviarFE", {"NroFaVe"}};
inline const DocumentTable kSupportDocuments{"MaesFaCo", "EnviarDS", {"CodPro", "NroFaCo", "TipFaCo"}};

// The SQL conditions of the selections: "(TipFaVe = 3 Or TipFaVe = 5 Or TipFaVe = 10)", the
// kinds the cycle sends, and "<state column> = <state>".
std::string sentSalesKinds();
std::string inState(const DocumentTable& table, State state);

// How a transition writes a document's state columns.
enum class Write {
    RowSave,              // the selected row saved
    RowSaveAndStatement,  // the row saved, then an update statement on the row's key; a failed statement raises
    Statement,            // an update statement on the row's key alone
};

// Sets the state columns given on the document of the selected row, written as `how` says on the
// company connection. A failed row save is cancelled (the row stays as it was read), a failed
// statement of Write::Statement goes no further; the reason of either goes to the cycle log's
// diagnostics file. A statement of Write::Statement that lost its session is tried once more on
// a new one, and raises when that fails too.
void writeDocument(ado::Connection& company, const DocumentTable& table, ado::Recordset& row,
                   const ado::Recordset::FieldValues& columns, Write how);

// Moves the document of the selected row to the state, with the other columns given set alongside;
// written as writeDocument writes.
void moveTo(ado::Connection& company, const DocumentTable& table, ado::Recordset& row, State state, Write how,
            const ado::Recordset::FieldValues& alongside = {});

// Moves every document of the table that meets the SQL condition to the state, with the other
// columns given set alongside: one update statement, whose failure raises.
void moveAll(ado::Connection& company, const DocumentTable& table, std::string_view condition, State state,
             const ado::Recordset::FieldValues& alongside);

}  // namespace cycle
