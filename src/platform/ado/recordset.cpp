/*
 * Serves a query's rows from memory and writes edits back to the database one row at a time.
 * open() runs the statement and reads the whole result into a snapshot, over which the move
 * methods only shift a position. setValue() and addNew() collect changes in a pending edit, and
 * update() turns them into an INSERT or UPDATE before copying them into the snapshot. Moving away
 * from the row saves the edit first, while cancelUpdate() drops it. Clones share the snapshot but
 * have their own position and edit.
 */
#include "platform/ado/recordset.h"

#include "platform/ado/connection.h"
#include "platform/ado/error.h"
#include "platform/ado/odbc.h"
#include "runtime/text.h"

#include <algorithm>
#include <optional>

namespace ado {

// Held by a recordset and its clones together, so a row saved or added through one of them shows
// in the others.
struct Recordset::Snapshot {
    std::shared_ptr<const odbc::Description> description;  // shared with the prepared statement
    const std::vector<odbc::Column>& columns() const { return description->columns; }
    std::vector<std::vector<rt::Value>> rows;
};

// The pending change of one row. An entry of changes without a value means the field was not
// touched, which differs from a field set to Null. For a new row, row is the index of the blank
// row already appended to the snapshot, and previousPosition is where cancelUpdate() returns to.
struct Recordset::Edit {
    std::size_t row = 0;
    bool isNew = false;
    long long previousPosition = 0;
    std::vector<std::optional<rt::Value>> changes;  // by column
};

namespace {

// A backtick inside the name is doubled, so that it cannot end the quoted identifier early.
std::string quoteName(std::string_view name) {
    std::string quoted(1, '`');
    quoted += rt::replaceAll(name, "`", "``");
    quoted += '`';
    return quoted;
}

bool comparesExactly(const odbc::Column& c) {
    switch (c.sqlType) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return false;
    default: return true;
    }
}

bool sameTable(const odbc::Column& a, const odbc::Column& b) {
    return rt::equalsNoCase(a.catalog, b.catalog) && rt::equalsNoCase(a.baseTable, b.baseTable);
}

// The primary-key columns of a table, in key order (cached on the connection).
const std::vector<std::string>& primaryKey(odbc::ConnectionState& cs, const odbc::Column& table) {
    // Upper case makes the cache key the same however the statement spelled the catalog and table.
    std::string key = rt::upper(table.catalog + "." + table.baseTable);
    auto found = cs.primaryKeys.find(key);
    if (found != cs.primaryKeys.end()) return found->second;

    odbc::Statement st(cs);
    std::string catalog = rt::toUtf8(table.catalog), name = rt::toUtf8(table.baseTable);
    st.check(SQLPrimaryKeys(st.handle(), table.catalog.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(catalog.data()),
                            static_cast<SQLSMALLINT>(catalog.size()), nullptr, 0,
                            reinterpret_cast<SQLCHAR*>(name.data()), static_cast<SQLSMALLINT>(name.size())),
             "SQLPrimaryKeys");
    // readCell() needs a column only for the type to read, so two bare ones do. fetchAll() is no
    // choice here: it asks for a description, which a catalog statement does not have. In the
    // result of SQLPrimaryKeys, column 4 is the key column's name and column 5 its place in the
    // key, counted from 1.
    odbc::Column text;
    text.sqlType = SQL_WVARCHAR;
    odbc::Column number;
    number.sqlType = SQL_INTEGER;
    std::vector<std::pair<double, std::string>> parts;
    while (st.check(SQLFetch(st.handle()), "SQLFetch") != SQL_NO_DATA) {
        rt::Value column = odbc::readCell(st, 4, text);
        rt::Value sequence = odbc::readCell(st, 5, number);
        if (column.isText()) parts.emplace_back(sequence.isNumber() ? sequence.asNumber() : 0, column.asText());
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> columns;
    for (auto& p : parts) columns.push_back(std::move(p.second));
    // An empty list is cached as well, so a table without a primary key is not asked about again.
    return cs.primaryKeys.emplace(key, std::move(columns)).first->second;
}

using Columns = std::vector<odbc::Column>;
using Changes = std::vector<std::optional<rt::Value>>;

// The indexes returned count the recordset's columns, and serve alike for the column list, the
// changes and a snapshot row.
std::vector<std::size_t> changedFields(const Changes& changes) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (changes[i]) changed.push_back(i);
    return changed;
}

// The one base table a change goes to: that of the changed fields, or for a new row without
// values the recordset's one table.
const odbc::Column& baseTableOf(const Columns& columns, const std::vector<std::size_t>& changed) {
    // The result points into columns, so it is valid only as long as that vector. In the second
    // loop, columns without a base table, such as computed ones, are passed over: they say nothing
    // about where a new row belongs.
    const odbc::Column* table = nullptr;
    for (std::size_t i : changed) {
        if (columns[i].baseTable.empty() || columns[i].baseColumn.empty())
            throw rt::RuntimeError("the field " + columns[i].name + " cannot be saved: it has no table column");
        if (table && !sameTable(*table, columns[i]))
            throw rt::RuntimeError("the changed fields do not belong to one table");
        table = &columns[i];
    }
    if (table) return *table;
    for (const auto& c : columns) {
        if (c.baseTable.empty()) continue;
        if (table && !sameTable(*table, c)) throw rt::RuntimeError("the new row does not belong to one table");
        table = &c;
    }
    if (!table) throw rt::RuntimeError("the new row does not belong to a table");
    return *table;
}

std::string tableName(const odbc::Column& table) {
    return (table.catalog.empty() ? "" : quoteName(table.catalog) + ".") + quoteName(table.baseTable);
}

void run(odbc::ConnectionState& cs, const std::string& sql, const std::vector<rt::Value>& params,
         long long* rows = nullptr, const std::vector<SQLSMALLINT>& columnTypes = {}) {
    odbc::Statement st(cs, sql);
    st.execute(params, columnTypes);
    st.finish();
    if (rows) *rows = st.rowCount();
}

// A new row: an INSERT of the fields that were set.
void insertRow(odbc::ConnectionState& cs, const Columns& columns, const odbc::Column& table,
               const std::vector<std::size_t>& changed, const Changes& changes) {
    std::string names, markers;
    std::vector<rt::Value> params;
    for (std::size_t i : changed) {
        // Names, markers and parameters grow in step, so the n-th marker belongs to the n-th name.
        // With name and age set, the lists are `name`, `age` and ?, ?. With nothing set both stay
        // empty, and MySQL takes () VALUES () as a row of defaults.
        names += (names.empty() ? "" : ", ") + quoteName(columns[i].baseColumn);
        markers += markers.empty() ? "?" : ", ?";
        params.push_back(*changes[i]);
    }
    run(cs, "INSERT INTO " + tableName(table) + " (" + names + ") VALUES (" + markers + ")", params);
}

// The fields whose values as read tell the row apart: the table's primary key and the changed
// fields (ADO's default criteria), or every field of the table when the statement did not
// select the whole key. Binary fields, which are not compared, are left out.
struct Criteria {
    std::vector<std::size_t> fields;
    bool byKey = false;
};

Criteria criteriaFor(odbc::ConnectionState& cs, const Columns& columns, const odbc::Column& table,
                     const std::vector<std::size_t>& changed) {
    // Only fields with a base column in this table can stand in its WHERE clause. In a join, the
    // other table's fields fall out here.
    std::vector<std::size_t> ofTable;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameTable(table, columns[i]) && !columns[i].baseColumn.empty()) ofTable.push_back(i);
    auto fieldOf = [&](const std::string& column) -> std::optional<std::size_t> {
        for (std::size_t i : ofTable)
            if (rt::equalsNoCase(columns[i].baseColumn, column)) return i;
        return std::nullopt;
    };

    Criteria c;
    const auto& key = primaryKey(cs, table);
    // With the key (a, b) and only a selected, the loop stops at b with byKey false, and the
    // partial list is then replaced by all the table's fields. With the key id selected and name
    // changed, the criteria are id and name.
    c.byKey = !key.empty();
    for (const auto& k : key) {
        const auto i = fieldOf(k);
        if (!i) {
            c.byKey = false;
            break;
        }
        c.fields.push_back(*i);
    }
    if (c.byKey) {
        for (std::size_t i : changed)
            if (std::find(c.fields.begin(), c.fields.end(), i) == c.fields.end()) c.fields.push_back(i);
    } else {
        c.fields = ofTable;
    }
    std::erase_if(c.fields, [&](std::size_t i) { return !comparesExactly(columns[i]); });
    // Without this check the UPDATE would end in an empty WHERE clause.
    if (c.fields.empty()) throw rt::RuntimeError("the row cannot be told apart for saving");
    return c;
}

// A changed row: an UPDATE of the changed fields where the criteria still hold their values
// as read; no row found means someone changed or deleted it meanwhile. A floating-point
// column's value as read goes as the column's own type, which it matches exactly.
void updateRow(odbc::ConnectionState& cs, const Columns& columns, const odbc::Column& table,
               const std::vector<std::size_t>& changed, const Changes& changes,
               const std::vector<rt::Value>& original) {
    const Criteria criteria = criteriaFor(cs, columns, table, changed);
    // Parameters must follow the order of the markers: first the new values of SET, then the old
    // values of WHERE. Changing name in the row with id 7 gives SET `name` = ? WHERE `id` <=> ?
    // AND `name` <=> ?, with the new name, 7 and the old name. columnTypes runs parallel to
    // params, entry for entry.
    std::vector<rt::Value> params;
    std::string sql = "UPDATE " + tableName(table) + " SET ";
    for (std::size_t n = 0; n < changed.size(); ++n) {
        sql += (n ? ", " : "") + quoteName(columns[changed[n]].baseColumn) + " = ?";
        params.push_back(*changes[changed[n]]);
    }
    std::vector<SQLSMALLINT> columnTypes(params.size(), 0);  // the new values bind by their kind
    sql += " WHERE ";
    for (std::size_t n = 0; n < criteria.fields.size(); ++n) {
        const auto& c = columns[criteria.fields[n]];
        std::string name = quoteName(c.baseColumn);
        if (c.sqlType == SQL_TYPE_TIMESTAMP) name = "DATE(" + name + ")";  // read as its day
        // The null-safe comparison is needed because a plain = with NULL on either side is not
        // true, and a row with a NULL criterion would then not be found.
        sql += (n ? " AND " : "") + name + " <=> ?";
        params.push_back(original[criteria.fields[n]]);
        columnTypes.push_back(c.sqlType);
    }
    // Without the key, several identical rows may match; the limit keeps the change to one of
    // them.
    if (!criteria.byKey) sql += " LIMIT 1";
    long long rows = 0;
    run(cs, sql, params, &rows, columnTypes);
    if (rows < 1) throw rt::RuntimeError("the row cannot be found for saving: it was changed or deleted meanwhile");
}

}  // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::setActiveConnection(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }
// The source and the parameters take effect at the next open(); rows already read stay as they
// are.
void Recordset::setSource(std::string sql) { source_ = std::move(sql); }
void Recordset::setParameters(std::vector<rt::Value> values) { parameters_ = std::move(values); }

// The generation noted by open() must still be the connection's own. Once the two differ, the
// recordset counts as closed, although its snapshot is still in memory.
bool Recordset::isOpen() const {
    return open_ && connection_ && connection_->isOpen() && connection_->state_->generation == generation_;
}

void Recordset::requireOpen() const {
    if (!isOpen()) throw rt::RuntimeError("the recordset is not open");
}

void Recordset::open() {
    if (isOpen()) throw rt::RuntimeError("the recordset is already open");
    // A recordset that isOpen() reports as closed may still hold rows and an edit from before;
    // they are dropped here. The new state is stored only after all rows were read, so a failing
    // statement leaves the recordset closed.
    close();
    if (!connection_ || !connection_->isOpen()) throw rt::RuntimeError("the recordset has no open connection");
    odbc::ConnectionState& cs = *connection_->state_;
    odbc::Statement st(cs, source_);
    st.execute(parameters_);
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->description = st.description();
    if (snapshot->columns().empty()) {  // no rows to serve: the recordset stays closed
        st.finish();
        return;
    }
    snapshot->rows = st.fetchAll();
    st.finish();
    snapshot_ = std::move(snapshot);
    generation_ = cs.generation;
    position_ = 0;
    open_ = true;
}

// A pending edit is dropped here, not saved, unlike on a move.
void Recordset::close() noexcept {
    edit_.reset();
    snapshot_.reset();
    open_ = false;
    position_ = 0;
}

std::shared_ptr<Recordset> Recordset::clone() const {
    if (!isOpen()) throw rt::RuntimeError("a recordset that is not open cannot be cloned");
    auto copy = std::make_shared<Recordset>();
    copy->connection_ = connection_;
    copy->source_ = source_;
    copy->parameters_ = parameters_;
    copy->cursorType_ = cursorType_;
    copy->lockType_ = lockType_;
    copy->cursorLocation_ = cursorLocation_;
    copy->snapshot_ = snapshot_;
    copy->generation_ = generation_;
    // The clone starts at the first row whatever the position of this recordset, and does not take
    // over a pending edit.
    copy->position_ = 0;
    copy->open_ = true;
    return copy;
}

// The position runs from -1, before the first row, to the number of rows, after the last. With 3
// rows, 0 to 2 are rows, -1 is BOF and 3 is EOF. Without rows both eof() and bof() are true.
bool Recordset::eof() const {
    requireOpen();
    return snapshot_->rows.empty() || position_ >= static_cast<long long>(snapshot_->rows.size());
}

bool Recordset::bof() const {
    requireOpen();
    return snapshot_->rows.empty() || position_ < 0;
}

void Recordset::finishEditBeforeMove() {
    // When saving fails, update() throws before the caller has changed the position, so the
    // recordset stays on the row with its edit still pending.
    if (edit_) update();  // moving away saves the pending change, as ADO does
}

void Recordset::moveFirst() {
    requireOpen();
    finishEditBeforeMove();
    position_ = 0;
}

void Recordset::moveLast() {
    requireOpen();
    finishEditBeforeMove();
    position_ = snapshot_->rows.empty() ? 0 : static_cast<long long>(snapshot_->rows.size()) - 1;
}

void Recordset::moveNext() {
    if (eof()) throw rt::RuntimeError("EOF is true: there is no next row");
    finishEditBeforeMove();
    // May step from the last row to EOF, which is allowed once; the next call throws.
    ++position_;
}

void Recordset::movePrevious() {
    if (bof()) throw rt::RuntimeError("BOF is true: there is no previous row");
    finishEditBeforeMove();
    --position_;
}

long long Recordset::recordCount() const {
    requireOpen();
    return static_cast<long long>(snapshot_->rows.size());
}

int Recordset::fieldCount() const {
    requireOpen();
    return static_cast<int>(snapshot_->columns().size());
}

const FieldInfo& Recordset::fieldInfo(int index) const {
    requireOpen();
    if (index < 0 || index >= static_cast<int>(snapshot_->columns().size()))
        throw rt::RuntimeError("no field at position " + std::to_string(index));
    return snapshot_->columns()[static_cast<std::size_t>(index)];
}

int Recordset::fieldIndex(std::string_view name) const {
    requireOpen();
    return snapshot_->description->find(name);
}

const FieldInfo& Recordset::fieldInfo(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw rt::RuntimeError("no field named " + std::string(name));
    return fieldInfo(i);
}

std::size_t Recordset::currentRow() const {
    if (position_ < 0 || position_ >= static_cast<long long>(snapshot_->rows.size()))
        throw rt::RuntimeError("BOF or EOF is true: there is no current row");
    return static_cast<std::size_t>(position_);
}

// A pending change is read back before it is saved, but only on the row being edited; otherwise
// the value comes from the snapshot.
rt::Value Recordset::value(int index) const {
    fieldInfo(index);  // checks that it is open and the position
    std::size_t row = currentRow();
    auto i = static_cast<std::size_t>(index);
    if (edit_ && edit_->row == row && edit_->changes[i]) return *edit_->changes[i];
    return snapshot_->rows[row][i];
}

rt::Value Recordset::value(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw rt::RuntimeError("no field named " + std::string(name));
    return value(i);
}

void Recordset::setValue(int index, rt::Value v) {
    fieldInfo(index);
    if (lockType_ == adLockReadOnly) throw rt::RuntimeError("the recordset is read-only");
    std::size_t row = currentRow();
    // The first value set on a row begins the edit, and later ones join it until update() or
    // cancelUpdate(). After addNew() the edit exists already, so the values go to the new row.
    if (!edit_) {
        edit_ = std::make_unique<Edit>();
        edit_->row = row;
        edit_->previousPosition = position_;
        edit_->changes.resize(snapshot_->columns().size());
    }
    edit_->changes[static_cast<std::size_t>(index)] = std::move(v);
}

void Recordset::setValue(std::string_view name, rt::Value v) {
    int i = fieldIndex(name);
    if (i < 0) throw rt::RuntimeError("no field named " + std::string(name));
    setValue(i, std::move(v));
}

void Recordset::addNew() {
    requireOpen();
    if (lockType_ == adLockReadOnly) throw rt::RuntimeError("the recordset is read-only");
    // An earlier edit is saved first, since there is room for only one. If that fails, no row is
    // added.
    finishEditBeforeMove();
    auto edit = std::make_unique<Edit>();
    edit->isNew = true;
    edit->previousPosition = position_;
    edit->changes.resize(snapshot_->columns().size());
    // Appends a row of empty values, one for each column. With 3 rows and the position at 1, the
    // new row gets index 3 and becomes the current one, and previousPosition keeps 1.
    snapshot_->rows.emplace_back(snapshot_->columns().size());
    edit->row = snapshot_->rows.size() - 1;
    position_ = static_cast<long long>(edit->row);
    edit_ = std::move(edit);
}

void Recordset::update() {
    requireOpen();
    if (!edit_) return;
    // The database comes first: if it refuses the change, the exception leaves the snapshot as
    // read and the edit pending, to be tried again or cancelled. The old values must still be in
    // the row at this point, because updateRow() searches by them.
    saveChanges();
    auto& row = snapshot_->rows[edit_->row];
    for (std::size_t i = 0; i < row.size(); ++i)
        if (edit_->changes[i]) row[i] = std::move(*edit_->changes[i]);
    edit_.reset();
}

void Recordset::cancelUpdate() noexcept {
    if (!edit_) return;
    // Only a new row has to be taken out of the snapshot; for an existing row the changes were
    // never written there, so dropping the edit is enough.
    if (edit_->isNew && snapshot_ && edit_->row < snapshot_->rows.size()) {
        snapshot_->rows.erase(snapshot_->rows.begin() + static_cast<long long>(edit_->row));
        position_ = edit_->previousPosition;
    }
    edit_.reset();
}

// All or nothing for the row: if a name is unknown or saving fails, the values set before it are
// dropped too, along with any edit already pending. After addNew(), a failure also removes the new
// row.
bool Recordset::updateOrCancel(const FieldValues& changes) {
    try {
        for (const auto& [name, value] : changes) setValue(name, value);
        update();
        return true;
    } catch (const std::exception&) {
        cancelUpdate();
        return false;
    }
}

void Recordset::saveChanges() {
    odbc::ConnectionState& cs = *connection_->state_;
    // The base names are looked up only when something is saved, and are kept in the description
    // for later saves. The named columns have the same order as the snapshot's, so the indexes of
    // the edit fit both.
    const auto& columns = snapshot_->description->withBaseNames(cs);
    const std::vector<std::size_t> changed = changedFields(edit_->changes);
    const odbc::Column& table = baseTableOf(columns, changed);
    if (edit_->isNew)
        insertRow(cs, columns, table, changed, edit_->changes);
    else
        updateRow(cs, columns, table, changed, edit_->changes, snapshot_->rows[edit_->row]);
}

}  // namespace ado
