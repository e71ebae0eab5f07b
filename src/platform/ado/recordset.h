#pragma once

// A recordset with the behaviour of ADO's Recordset that the system relies on: an SQL text
// with "?" markers and bound values, opened on a connection; the rows as a static snapshot
// fetched at open (what ADO's client-side cursor gives, whatever the cursor properties say);
// a current row with EOF and BOF; fields by name (without regard to case) or position with
// their ADO type code; changes to the current row saved one row at a time; clones.
//
// Saving a changed row runs one UPDATE on the row's base table. Its condition names the
// table's primary-key columns with their values as read, and also the changed columns with
// their values as read, so that a row someone else changed meanwhile refuses the write (ADO's
// default update criteria). A table without a primary key (or whose key columns the
// statement did not select) is matched on every column of the row as read instead, one row
// at most. FLOAT and DOUBLE columns are compared exactly, with the value as read bound as the
// column's own type (a FLOAT as a 4-byte float); binary columns are left out of the condition;
// DATETIME and TIMESTAMP are compared by their day, which is what was read.
// An UPDATE that finds no row raises rt::RuntimeError ("the row cannot be found for saving")
// and keeps the pending changes, for cancelUpdate() to drop. A new row (addNew) is saved by
// an INSERT of the fields that were set. Every value is a bound parameter. As in ADO, moving
// to another row (or adding one) saves the pending change first.
//
// Failures: every operation on a recordset that is not open (never opened, closed, opened by
// a statement that returns no rows, or whose connection has been closed) raises
// rt::RuntimeError, and so do reading a field at EOF or BOF and a name that no field has.
// close() is always harmless.

#include "platform/ado/types.h"
#include "runtime/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ado {

class Connection;

class Recordset : public rt::Object {
public:
    static constexpr const char* kTypeName = "Recordset";

    Recordset();
    ~Recordset() override;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    std::string typeName() const override { return kTypeName; }

    // Properties set before open(), in ADO's order.
    void setActiveConnection(std::shared_ptr<Connection> connection);
    void setSource(std::string sql);  // Windows-1252, "?" for each bound value
    const std::string& source() const { return source_; }
    void setParameters(std::vector<rt::Value> values);  // text, number, date, logical; empty = NULL
    const std::vector<rt::Value>& parameters() const { return parameters_; }
    void setCursorType(int type) { cursorType_ = type; }
    int cursorType() const { return cursorType_; }
    void setLockType(int type) { lockType_ = type; }  // adLockReadOnly refuses changes
    int lockType() const { return lockType_; }
    void setCursorLocation(int location) { cursorLocation_ = location; }
    int cursorLocation() const { return cursorLocation_; }

    // Runs the source on the active connection and fetches its rows. A statement that
    // returns no rows (an UPDATE) runs and leaves the recordset closed, as in ADO. Failures:
    // ado::Error from the driver; rt::RuntimeError when already open or when there is no
    // open connection.
    void open();
    // Drops the rows and any pending change. Harmless when not open.
    void close() noexcept;
    bool isOpen() const;

    // A second recordset over the same connection, source, values, properties and rows,
    // positioned on the first row. Only an open recordset can be cloned.
    std::shared_ptr<Recordset> clone() const;

    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    long long recordCount() const;

    // Fields: readable at EOF too, since the description comes from the statement.
    int fieldCount() const;
    const FieldInfo& fieldInfo(int index) const;  // index from 0
    int fieldIndex(std::string_view name) const;  // -1 when no field has that name
    const FieldInfo& fieldInfo(std::string_view name) const;
    // The value of a field in the current row (pending changes included); NULL is the
    // empty value.
    rt::Value value(int index) const;
    rt::Value value(std::string_view name) const;

    // Changes a field of the current row; saved by update(), dropped by cancelUpdate().
    void setValue(int index, rt::Value v);
    void setValue(std::string_view name, rt::Value v);
    // Appends a new row and makes it current; update() inserts it.
    void addNew();
    // Saves the pending changes of the current row (none: nothing happens).
    void update();
    // Drops the pending changes; a new row that was not saved disappears again.
    void cancelUpdate() noexcept;
    // Sets the fields given (in order) and saves the row, as setValue() and update() do; when any
    // of it fails the pending changes are dropped, so the row stays as it was read. False then.
    using FieldValues = std::vector<std::pair<std::string_view, rt::Value>>;
    bool updateOrCancel(const FieldValues& changes = {});
    bool editPending() const { return edit_ != nullptr; }

    struct Snapshot;  // rows and columns, shared with clones

private:
    struct Edit;

    void requireOpen() const;
    // The current row of a recordset known to be open (every field read checks that once);
    // raises at EOF or BOF.
    std::size_t currentRow() const;
    void finishEditBeforeMove();
    void saveChanges();

    std::shared_ptr<Connection> connection_;
    std::string source_;
    std::vector<rt::Value> parameters_;
    int cursorType_ = adOpenDynamic;
    int lockType_ = adLockOptimistic;
    int cursorLocation_ = adUseClient;

    bool open_ = false;
    std::uint64_t generation_ = 0;  // the connection's generation when opened
    std::shared_ptr<Snapshot> snapshot_;
    long long position_ = 0;  // -1 BOF, rows EOF
    std::unique_ptr<Edit> edit_;
};

}  // namespace ado
