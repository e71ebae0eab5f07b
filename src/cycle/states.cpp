/*
 * Turns a state change into database writes and builds the matching SQL conditions for selections.
 * moveTo puts the state column ahead of the other columns and leaves the writing to writeDocument,
 * which saves the selected row, runs a statement on its key, or does both. moveAll builds its
 * statement the same way but touches no recordset. Column values travel as parameters, while names
 * and conditions become part of the SQL text.
 */
#include "cycle/states.h"

#include "documents/kinds.h"
#include "frame/log.h"
#include "platform/ado/error.h"
#include "runtime/value.h"

namespace cycle {
namespace {

using rt::Value;

ado::Recordset::FieldValues withState(const DocumentTable& table, State state,
                                      const ado::Recordset::FieldValues& alongside) {
    ado::Recordset::FieldValues columns{{table.stateColumn, Value(stateNumber(state))}};
    columns.insert(columns.end(), alongside.begin(), alongside.end());
    return columns;
}

// "Update <table> Set <column> = ?, ..." with the columns' values bound, in their order.
std::string updateOf(const DocumentTable& table, const ado::Recordset::FieldValues& columns,
                     std::vector<Value>& values) {
    std::string sql = "Update " + std::string(table.name) + " Set ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + std::string(columns[i].first) + " = ?";
        // Pushed in step with the question marks, since parameters bind by position; key values
        // for a Where must come after these.
        values.push_back(columns[i].second);
    }
    return sql;
}

// What the diagnostics entry of a lost write names: "<table> <key values>: <how> of <columns>".
std::string lostWrite(const DocumentTable& table, const std::vector<Value>& key, std::string_view how,
                      const ado::Recordset::FieldValues& columns) {
    std::string line(table.name);
    for (const Value& value : key) line += " " + rt::describe(value);
    line += ": " + std::string(how) + " of";
    for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? ", " : " ") + std::string(columns[i].first);
    return line;
}

}  // namespace

std::string sentSalesKinds() {
    // The parentheses hold the Or terms together when a caller joins them to other conditions with
    // And.
    return "(TipFaVe = " + std::to_string(documents::kInvoice) +
           " Or TipFaVe = " + std::to_string(documents::kCreditNote) +
           " Or TipFaVe = " + std::to_string(documents::kDebitNote) + ")";
}

std::string inState(const DocumentTable& table, State state) {
    return std::string(table.stateColumn) + " = " + std::to_string(stateNumber(state));
}

void writeDocument(ado::Connection& company, const DocumentTable& table, ado::Recordset& row,
                   const ado::Recordset::FieldValues& columns, Write how) {
    std::vector<Value> key;
    // Read before any column is set, so the Where and the log entries name the document as it was
    // selected.
    for (std::string_view column : table.key) key.push_back(row.value(column));
    if (how != Write::Statement) {
        try {
            for (const auto& [column, value] : columns) row.setValue(column, value);
            row.update();
        } catch (const std::exception& e) {
            row.cancelUpdate();
            // There is no return here: under RowSaveAndStatement the statement below still writes
            // the same columns after a failed save.
            frame::noteFailure(frame::kCycleLog, lostWrite(table, key, "row save", columns), e.what());
        }
    }
    if (how == Write::RowSave) return;
    std::vector<Value> values;
    std::string sql = updateOf(table, columns, values);
    // A support document gets Where CodPro = ? And NroFaCo = ? And TipFaCo = ?. The key needs at
    // least one column, or the update would reach the whole table.
    for (std::size_t i = 0; i < table.key.size(); ++i) {
        sql += (i ? " And " : " Where ") + std::string(table.key[i]) + " = ?";
        values.push_back(key[i]);
    }
    if (how == Write::RowSaveAndStatement) {
        company.execute(sql, values);  // a failure raises
        return;
    }
    try {
        company.execute(sql, values);
    } catch (const ado::Error& e) {
        // Other database errors are logged and the call returns normally. An exception from the
        // retry below leaves this handler directly for the caller; the std::exception handler
        // after it does not catch it.
        if (!e.sessionLost()) {
            frame::noteFailure(frame::kCycleLog, lostWrite(table, key, "update statement", columns), e.what());
            return;
        }
        // What the state records has happened (a mail went): one more try on a new session, and
        // when the database is gone, the phase ends rather than going on without its states.
        company.execute(sql, values);
    } catch (const std::exception& e) {
        frame::noteFailure(frame::kCycleLog, lostWrite(table, key, "update statement", columns), e.what());
    }
}

void moveTo(ado::Connection& company, const DocumentTable& table, ado::Recordset& row, State state, Write how,
            const ado::Recordset::FieldValues& alongside) {
    writeDocument(company, table, row, withState(table, state, alongside), how);
}

void moveAll(ado::Connection& company, const DocumentTable& table, std::string_view condition, State state,
             const ado::Recordset::FieldValues& alongside) {
    std::vector<Value> values;
    // Only the Set values are bound, so the condition must carry its own literals, as inState does
    // with EnviarFE = 2.
    const std::string sql =
        updateOf(table, withState(table, state, alongside), values) + " Where " + std::string(condition);
    company.execute(sql, values);
}

}  // namespace cycle
