#pragma once

// The work-table engine: dBASE tables (.dbf) with FoxPro memo files (.fpt), held exclusively
// by one handle. Records marked deleted are skipped by every walk; past the last record the
// table stands on a blank record whose fields read as their empty values. The current record
// is kept in memory: changes reach the files when the table leaves the record, is flushed or
// is closed, and a file that cannot be written raises RuntimeError there.

#include "runtime/text.h"
#include "runtime/value.h"
#include "runtime/vars.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wt {

// One field of a table structure. Kinds: 'C' character, 'N' numeric, 'D' date (width 8),
// 'L' logical (width 1), 'M' memo (width 10). Names: up to 10 letters, digits or "_",
// starting with a letter, compared without regard to case and stored upper case.
struct Field {
    std::string name;
    char kind = 'C';
    int width = 0;
    int decimals = 0;
};
using Structure = std::vector<Field>;

class Table : public rt::FieldSource {
public:
    // Writes an empty table of that structure, replacing existing files: the table file at
    // dbfPath and, when the structure has memo fields, the memo file at memoPath (empty: the
    // table path with the extension ".fpt"). RuntimeError for an invalid structure, a table
    // that is held open, or a file that cannot be written.
    static void create(const std::string& dbfPath, const Structure& structure, const std::string& memoPath = {});

    // Opens a table exclusively, read-write, standing on its first visible record. A second
    // open of the same file, from this process or another, fails while this handle lives.
    // RuntimeError for a missing, held, damaged or foreign file.
    static std::unique_ptr<Table> open(const std::string& dbfPath, const std::string& memoPath = {});

    ~Table() override;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& path() const { return dbfPath_; }
    const Structure& structure() const { return fields_; }

    // Records in the file, deleted ones included.
    std::uint32_t recordCount() const { return count_; }
    // The current record's number from 1; recordCount() + 1 past the last record.
    std::uint32_t recordNumber() const { return recno_; }

    void goTop();  // first record not marked deleted, else past the end
    void skip();   // next record not marked deleted, else past the end
    bool eof() const { return recno_ > count_; }
    void appendBlank();  // a new blank record, which becomes the current one

    // The field of the current record as a value of its kind: C text as stored (trailing
    // blanks kept), N number, D date, L logical, M text. Unknown field: RuntimeError.
    rt::Value read(std::string_view name) const;
    // Stores a value of the field's kind: C is cut to the width and padded with blanks; N is
    // rounded half away from zero to the field's decimals and must fit the width; D, L and M
    // as they are. A value of another kind, a number too wide, or no current record (past the
    // end): RuntimeError, and the field keeps its value.
    void write(std::string_view name, const rt::Value& value);

    bool isDeleted() const;
    void markDeleted();  // no current record: RuntimeError
    // The table is held exclusively, so a record lock always succeeds and needs no release.
    bool lockRecord() { return true; }
    void unlockAll() {}

    // Writes what the table holds in memory (the current record, the record count, the memo
    // file's header) to its files; RuntimeError when they cannot be written. Closing the table
    // does the same, without raising.
    void flush();

    // Expressions read the current record's fields by name.
    bool readField(const std::string& upperName, rt::Value& out) const override;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    Table() = default;
    int fieldIndex(std::string_view name) const;  // -1 when there is none
    const Field& fieldAt(std::string_view name, int& index) const;
    void load(std::uint32_t recno);  // recno past the end loads the blank record
    void flushRecord();
    void seekToVisible(std::uint32_t from);
    std::uint64_t recordOffset(std::uint32_t recno) const;
    [[noreturn]] void damaged() const;

    // The block and length of the memo a record points at; false for none or a bad pointer.
    bool findMemo(std::string_view pointer, std::uint32_t& block, std::uint32_t& length) const;
    std::string readMemo(std::string_view pointer) const;
    std::string writeMemo(std::string_view oldPointer, const std::string& text);

    std::string dbfPath_, memoPath_;
    File dbf_, fpt_;
    Structure fields_;
    std::vector<int> offsets_;  // of each field in the record, after the deletion flag
    std::unordered_map<std::string, int, rt::NoCaseHash, rt::NoCaseEqual> index_;
    std::uint32_t headerSize_ = 0, recordSize_ = 0, count_ = 0, recno_ = 1;
    std::string record_;                                                 // the current record as stored
    bool recordDirty_ = false, countDirty_ = false, memoDirty_ = false;  // not yet in the files
    std::uint32_t blockSize_ = 0, nextBlock_ = 0;
};

}  // namespace wt
