/*
 * Creates, opens, walks and edits dBASE table files, keeping the current record in record_ as its
 * raw stored bytes. Opening checks the header and the field list and works out where each field
 * starts, so that reading and writing a field only address a slice of that buffer. Moves between
 * records go through load() or appendBlank(), which first put a changed record back with
 * flushRecord(). The record count and the next free memo block change in memory at once and reach
 * the files in flush(), which the destructor also calls. Memo texts go to the memo file straight
 * away, and the record holds just their block number.
 */
#include "runtime/worktable/table.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/numtext.h"
#include "runtime/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

// File layout.
//
// Table file (.dbf), dBASE III with the FoxPro 2 version byte when it has a memo:
//   0      version: 0x03 without memo fields, 0xF5 with a memo file
//   1..3   date of creation: year - 1900, month, day
//   4..7   number of records (little-endian)
//   8..9   header size = 32 + 32 * fields + 1 (little-endian)
//   10..11 record size = 1 + sum of the widths (little-endian)
//   12..28 zero
//   29     language driver: 0x03, Windows ANSI (code page 1252), the code page of every text
//   30..31 zero
//   32.. one 32-byte descriptor per field: name (11 bytes, zero-padded, upper case), kind
//        letter, offset of the field in the record (4 bytes, little-endian), width, decimals,
//        14 zero bytes; then 0x0D.
//   Records follow the header: a flag (' ' live, '*' deleted) and the fields as text: C
//   padded with blanks, N right-aligned decimal text, D "yyyymmdd" or blanks, L "T"/"F" or a
//   blank, M the memo's block number right-aligned in 10 characters or blanks for none.
//   0x1A ends the file.
//
// Memo file (.fpt), FoxPro:
//   0..3   next free block (big-endian)
//   6..7   block size, 64 (big-endian)
//   the rest of the first 512 bytes zero.
//   A memo starts on a block: type 1 (text, 4 bytes big-endian), length (4 bytes big-endian),
//   the text, zeros up to the end of its last block.

namespace wt {
namespace {

using rt::RuntimeError;

constexpr unsigned char kVersionPlain = 0x03;
constexpr unsigned char kVersionMemo = 0xF5;
constexpr unsigned char kHeaderEnd = 0x0D;
constexpr unsigned char kLanguageWindowsAnsi = 0x03;
constexpr char kFileEnd = 0x1A;
constexpr std::uint32_t kMemoHeaderSize = 512;
// Used for new memo files only; an opened file is addressed with the block size in its own header.
constexpr std::uint32_t kBlockSize = 64;
constexpr std::uint32_t kMemoText = 1;
// Ten characters hold the largest 32-bit block number, 4294967295, exactly.
constexpr int kMemoWidth = 10;

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The top byte is cast before its shift because p[3] would otherwise promote to a signed int,
// which a byte of 0x80 or more shifted by 24 overflows.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
// Overwrites bytes already present in b, so the caller must have sized the string first. The value
// 97 in two bytes becomes 61 00 in hexadecimal; putBe() gives 00 61.
void putLe(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putBe(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

// Expects an upper-cased name, since lower-case letters are refused. The limit of 10 leaves at
// least one zero in the 11-byte name slot, which is where open() stops reading the name.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 10) return false;
    if (!(name[0] >= 'A' && name[0] <= 'Z')) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool validShape(const Field& f) {
    switch (f.kind) {
    case 'C': return f.width >= 1 && f.width <= 254 && f.decimals == 0;
    case 'N':
        // Decimals need room for the point and one digit before it: width 8 allows up to 6
        // decimals, width 3 allows 1, and width 2 allows none.
        return f.width >= 1 && f.width <= 254 && f.decimals >= 0 && (f.decimals == 0 || f.decimals <= f.width - 2);
    case 'D': return f.width == 8 && f.decimals == 0;
    case 'L': return f.width == 1 && f.decimals == 0;
    case 'M': return f.width == kMemoWidth && f.decimals == 0;
    }
    return false;
}

// Upper-cases the names; false (with the reason) for a structure dBASE cannot hold.
bool checkStructure(Structure& fields, std::string& why) {
    if (fields.empty() || fields.size() > 255) {
        why = "field count";
        return false;
    }
    // Starts at 1 for the deletion flag in front of the fields.
    std::uint32_t size = 1;
    std::unordered_map<std::string, int> seen;
    for (Field& f : fields) {
        f.name = rt::upper(f.name);
        // The name is upper-cased before this test, so "Name" and "NAME" count as duplicates and
        // the second one is refused.
        if (!validName(f.name) || !validShape(f) || !seen.emplace(f.name, 0).second) {
            why = f.name;
            return false;
        }
        size += static_cast<std::uint32_t>(f.width);
    }
    if (size > 65535) {
        why = "record size";
        return false;
    }
    return true;
}

std::uint32_t recordSizeOf(const Structure& fields) {
    std::uint32_t size = 1;
    for (const Field& f : fields) size += static_cast<std::uint32_t>(f.width);
    return size;
}

bool hasMemo(const Structure& fields) {
    for (const Field& f : fields)
        if (f.kind == 'M') return true;
    return false;
}

// An explicit path wins; otherwise only the extension changes, so "data/items.dbf" gives
// "data/items.fpt". create() and open() both resolve the path here and must be given the same
// memoPath to meet at the same file.
std::string memoPathFor(const std::string& dbfPath, const std::string& memoPath) {
    if (!memoPath.empty()) return memoPath;
    return std::filesystem::path(dbfPath).replace_extension(".fpt").string();
}

// fseek takes a long, so where that type has 32 bits an offset beyond 2 GB is refused instead of
// wrapping to a wrong place. Both readAt() and writeAt() seek first, which C also requires between
// a read and a write on a stream opened for update.
bool seekTo(std::FILE* f, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(LONG_MAX) && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

bool readAt(std::FILE* f, std::uint64_t offset, void* data, std::size_t n) {
    return seekTo(f, offset) && std::fread(data, 1, n, f) == n;
}

void writeAt(std::FILE* f, std::uint64_t offset, std::string_view bytes, const std::string& path) {
    if (!seekTo(f, offset) || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw RuntimeError("cannot write table file: " + path);
}

// Leaves the position at the end of the file, so callers must seek before they read. A failure
// gives 0, which open() then rejects as a file too short for its header.
std::uint64_t sizeOf(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long n = std::ftell(f);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// Builds the complete header in memory with a record count of zero. For a C field of width 10 and
// an N field of width 8 the header takes 32 + 64 + 1 = 97 bytes, a record takes 19, and the fields
// start at offsets 1 and 11.
std::string headerBytes(const Structure& fields) {
    const std::uint32_t headerSize = 32 + 32 * static_cast<std::uint32_t>(fields.size()) + 1;
    std::string h(headerSize, '\0');
    h[0] = static_cast<char>(hasMemo(fields) ? kVersionMemo : kVersionPlain);
    rt::Date today = rt::today();
    // Without a current date the three date bytes stay zero. The year is clamped to what one byte
    // holds; 2024 is stored as 124.
    if (!today.isEmpty()) {
        h[1] = static_cast<char>(std::min(255, std::max(0, today.year() - 1900)));
        h[2] = static_cast<char>(today.month());
        h[3] = static_cast<char>(today.day());
    }
    putLe(h, 8, headerSize, 2);
    putLe(h, 10, recordSizeOf(fields), 2);
    h[29] = static_cast<char>(kLanguageWindowsAnsi);
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const std::size_t d = 32 + 32 * i;
        std::memcpy(&h[d], f.name.data(), f.name.size());
        h[d + 11] = f.kind;
        putLe(h, d + 12, offset, 4);
        h[d + 16] = static_cast<char>(f.width);
        h[d + 17] = static_cast<char>(f.decimals);
        offset += static_cast<std::uint32_t>(f.width);
    }
    h[headerSize - 1] = static_cast<char>(kHeaderEnd);
    return h;
}

// A number field's text: blanks for 0, else an optional sign, digits and one point.
bool parseNumber(std::string_view raw, double& out) {
    // "   12.50" gives 12.5 and "-.5" gives -0.5, while "1 2", "+5", "1e3" and a lone "." are
    // refused. The scan checks the form itself because strtod would accept exponents and would
    // stop quietly at a stray character.
    std::size_t b = raw.find_first_not_of(' ');
    if (b == std::string_view::npos) {
        out = 0;
        return true;
    }
    std::string_view t = raw.substr(b);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    std::size_t i = (t[0] == '-') ? 1 : 0, digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            ++digits;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    if (digits == 0) return false;
    // The view points into the record and has no terminating zero, so strtod gets a copy.
    out = std::strtod(std::string(t).c_str(), nullptr);
    return true;
}

}  // namespace

void Table::create(const std::string& dbfPath, const Structure& structure, const std::string& memoPath) {
    // A copy, because checkStructure() upper-cases the names in place.
    Structure fields = structure;
    std::string why;
    if (!checkStructure(fields, why)) throw RuntimeError("invalid table structure: " + why);

    // Append mode does not truncate, so a table that someone holds is refused untouched.
    File dbf(std::fopen(dbfPath.c_str(), "ab"));
    if (!dbf) throw RuntimeError("cannot create table: " + dbfPath);
    // The lock must come before the truncation below; the other order would empty a table that
    // another handle is using.
    if (!os::lockExclusive(dbf.get())) throw RuntimeError("table in use: " + dbfPath);
    std::error_code ec;
    std::filesystem::resize_file(dbfPath, 0, ec);
    if (ec) throw RuntimeError("cannot create table: " + dbfPath);

    // The memo file is written before the table's header, so a failure here leaves no table file
    // whose header promises a memo file. With the constants above the first free block is 512 / 64
    // = 8, the one right after the memo header.
    if (hasMemo(fields)) {
        const std::string path = memoPathFor(dbfPath, memoPath);
        std::string h(kMemoHeaderSize, '\0');
        putBe(h, 0, kMemoHeaderSize / kBlockSize, 4);
        putBe(h, 6, kBlockSize, 2);
        File fpt(std::fopen(path.c_str(), "wb"));
        if (!fpt || std::fwrite(h.data(), 1, h.size(), fpt.get()) != h.size() || std::fflush(fpt.get()) != 0)
            throw RuntimeError("cannot create memo file: " + path);
    }

    // In append mode the bytes go to the current end of the file, which is offset 0 after the
    // truncation.
    std::string bytes = headerBytes(fields) + kFileEnd;
    if (std::fwrite(bytes.data(), 1, bytes.size(), dbf.get()) != bytes.size() || std::fflush(dbf.get()) != 0)
        throw RuntimeError("cannot create table: " + dbfPath);
}

// Every size taken from the file is checked before it is used to allocate, seek or divide. A throw
// at any step destroys the half-built table and so closes whatever files it had opened.
std::unique_ptr<Table> Table::open(const std::string& dbfPath, const std::string& memoPath) {
    std::unique_ptr<Table> t(new Table);
    t->dbfPath_ = dbfPath;
    t->dbf_.reset(std::fopen(dbfPath.c_str(), "r+b"));
    if (!t->dbf_) throw RuntimeError("cannot open table: " + dbfPath);
    std::FILE* f = t->dbf_.get();
    if (!os::lockExclusive(f)) throw RuntimeError("table in use: " + dbfPath);
    // The buffer has to be set before the first read, write or seek on the stream.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);

    const std::uint64_t size = sizeOf(f);
    unsigned char h[32];
    if (size < 32 || !readAt(f, 0, h, sizeof h)) t->damaged();
    if (h[0] != kVersionPlain && h[0] != kVersionMemo) t->damaged();
    t->count_ = le32(h + 4);
    t->headerSize_ = le16(h + 8);
    t->recordSize_ = le16(h + 10);
    // The smallest header holds one field: 32 + 32 + 1 = 65 bytes. This check also keeps the
    // subtraction of 32 below from wrapping around.
    if (t->headerSize_ < 32 + 32 + 1 || t->headerSize_ > size) t->damaged();

    std::string desc(t->headerSize_ - 32, '\0');
    if (!readAt(f, 32, desc.data(), desc.size())) t->damaged();
    std::size_t pos = 0;
    while (pos < desc.size() && static_cast<unsigned char>(desc[pos]) != kHeaderEnd) {
        if (pos + 32 > desc.size()) t->damaged();
        const char* d = desc.data() + pos;
        Field fd;
        // A name slot without a zero yields 11 characters, which checkStructure() refuses.
        fd.name.assign(d, std::find(d, d + 11, '\0'));
        fd.kind = d[11];
        // Read as unsigned because widths go up to 254; where char is signed, a width of 200 would
        // otherwise come out as -56.
        fd.width = static_cast<unsigned char>(d[16]);
        fd.decimals = static_cast<unsigned char>(d[17]);
        t->fields_.push_back(std::move(fd));
        pos += 32;
    }
    std::string why;
    // Running off the end of the descriptors means that the 0x0D mark was never found.
    // checkStructure() applies the rules of create() here too, so a field kind outside C, N, D, L
    // and M makes the open fail.
    if (pos >= desc.size() || !checkStructure(t->fields_, why)) t->damaged();
    if (t->recordSize_ != recordSizeOf(t->fields_)) t->damaged();
    // Multiplied in 64 bits, since count times record size can exceed 32. The end mark is not
    // counted, so a file that stops right after its last record is accepted.
    if (t->headerSize_ + static_cast<std::uint64_t>(t->count_) * t->recordSize_ > size) t->damaged();
    if (hasMemo(t->fields_) != (h[0] == kVersionMemo)) t->damaged();

    int offset = 1;
    // Offsets are summed from the widths; the offset stored in each descriptor is not consulted.
    // Index, field list and offsets share the same positions.
    for (std::size_t i = 0; i < t->fields_.size(); ++i) {
        t->offsets_.push_back(offset);
        t->index_.emplace(t->fields_[i].name, static_cast<int>(i));
        offset += t->fields_[i].width;
    }

    if (hasMemo(t->fields_)) {
        t->memoPath_ = memoPathFor(dbfPath, memoPath);
        t->fpt_.reset(std::fopen(t->memoPath_.c_str(), "r+b"));
        if (!t->fpt_) throw RuntimeError("cannot open memo file: " + t->memoPath_);
        std::FILE* m = t->fpt_.get();
        std::setvbuf(m, nullptr, _IOFBF, 1 << 16);
        const std::uint64_t memoSize = sizeOf(m);
        unsigned char mh[8];
        const auto bad = [&] { throw RuntimeError("damaged memo file: " + t->memoPath_); };
        if (memoSize < kMemoHeaderSize || !readAt(m, 0, mh, sizeof mh)) bad();
        t->nextBlock_ = be32(mh);
        t->blockSize_ = be16(mh + 6);
        if (t->blockSize_ == 0) bad();
        // Rounds the 512 header bytes up to whole blocks: 8 for blocks of 64, and 1 for blocks of
        // 1024. The zero test above must precede this division.
        const std::uint64_t firstBlock = (kMemoHeaderSize + t->blockSize_ - 1) / t->blockSize_;
        // Everything below the next free block must exist in the file. findMemo() relies on this
        // when it uses nextBlock_ as the limit for a memo.
        if (t->nextBlock_ < firstBlock || static_cast<std::uint64_t>(t->nextBlock_) * t->blockSize_ > memoSize) bad();
    }

    t->goTop();
    return t;
}

Table::~Table() {
    try {
        flush();
    } catch (const RuntimeError&) {
        // A table that cannot be written at its close is lost with it; the writes that failed
        // before raised at the record they left.
    }
}

// The current record is written when the table moves away from it; the record count, the end
// mark and the memo file's next block when the table is flushed or closed.
void Table::flushRecord() {
    // The changed flag is cleared only after the write, so a record whose write raised stays
    // pending and is tried again at the next move or flush.
    if (!recordDirty_) return;
    writeAt(dbf_.get(), recordOffset(recno_), record_, dbfPath_);
    recordDirty_ = false;
}

void Table::flush() {
    flushRecord();
    if (countDirty_) {
        // The mark goes where the next record would start: with a header of 97 bytes, records of
        // 19 and a count of 3, that is 97 + 3 * 19 = 154. Appended records overwrite the old mark,
        // so it has to be written anew whenever the count changes.
        writeAt(dbf_.get(), recordOffset(count_ + 1), std::string(1, kFileEnd), dbfPath_);
        std::string n(4, '\0');
        putLe(n, 0, count_, 4);
        writeAt(dbf_.get(), 4, n, dbfPath_);
        countDirty_ = false;
    }
    if (memoDirty_) {
        std::string next(4, '\0');
        putBe(next, 0, nextBlock_, 4);
        writeAt(fpt_.get(), 0, next, memoPath_);
        memoDirty_ = false;
    }
    // The writes above may still sit in the stream buffers, and a full disk may show only here.
    // fpt_ is tested first because fflush on a null pointer would flush all open output streams.
    if (std::fflush(dbf_.get()) != 0 || (fpt_ && std::fflush(fpt_.get()) != 0))
        throw RuntimeError("cannot write table file: " + dbfPath_);
}

void Table::damaged() const { throw RuntimeError("damaged table file: " + dbfPath_); }

int Table::fieldIndex(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

// Throws for an unknown name, so the index is usable as a subscript whenever the call returns.
const Field& Table::fieldAt(std::string_view name, int& index) const {
    index = fieldIndex(name);
    if (index < 0) throw RuntimeError("field does not exist: " + rt::upper(name));
    return fields_[static_cast<std::size_t>(index)];
}

std::uint64_t Table::recordOffset(std::uint32_t recno) const {
    // Records count from 1. The product is taken in 64 bits, as a table may be larger than 4 GB.
    return headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
}

void Table::load(std::uint32_t recno) {
    // Must come first: record_ and recno_ are about to change, and the pending bytes belong to the
    // old position.
    flushRecord();
    if (recno > count_) {
        // All blanks, flag included, so past the end the fields read as blank text, 0, the empty
        // date, false and an empty memo.
        record_.assign(recordSize_, ' ');
        recno_ = count_ + 1;
        return;
    }
    // Read into a local string, so that a failed read or a bad flag leaves the current record and
    // its number as they were.
    std::string bytes(recordSize_, '\0');
    if (!readAt(dbf_.get(), recordOffset(recno), bytes.data(), bytes.size())) damaged();
    if (bytes[0] != ' ' && bytes[0] != '*') damaged();
    record_ = std::move(bytes);
    recno_ = recno;
}

// Loads records one by one, since the deletion flag is part of the record; a long run of deleted
// records is read in full.
void Table::seekToVisible(std::uint32_t from) {
    for (std::uint32_t n = from; n <= count_; ++n) {
        load(n);
        if (record_[0] != '*') return;
    }
    load(count_ + 1);
}

void Table::goTop() { seekToVisible(1); }

void Table::skip() {
    if (!eof()) seekToVisible(recno_ + 1);
}

void Table::appendBlank() {
    if (count_ == UINT32_MAX) throw RuntimeError("table full: " + dbfPath_);
    // The previous record has to be written while recno_ still points at it.
    flushRecord();
    ++count_;
    record_.assign(recordSize_, ' ');
    recno_ = count_;
    // The new record counts as changed even if no field is ever set. Its blanks are therefore
    // written when the table moves on, and the file gets no gap before the next appended record.
    recordDirty_ = countDirty_ = true;
}

rt::Value Table::read(std::string_view name) const {
    int i = 0;
    const Field& f = fieldAt(name, i);
    const std::string_view raw(record_.data() + offsets_[static_cast<std::size_t>(i)],
                               static_cast<std::size_t>(f.width));
    switch (f.kind) {
    case 'C': return rt::Value::text(raw);
    case 'N': {
        double n = 0;
        // Anything but a plain decimal number, such as a field filled with asterisks, is reported
        // as damage and not read as 0.
        if (!parseNumber(raw, n)) damaged();
        return rt::Value(n);
    }
    case 'D': {
        if (raw.find_first_not_of(' ') == std::string_view::npos) return rt::Value(rt::Date());
        // Blanks were handled above, so an empty result here means text that is no valid date.
        rt::Date d = rt::parseDateCompact(raw);
        if (d.isEmpty()) damaged();
        return rt::Value(d);
    }
    case 'L':
        switch (raw[0]) {
        // clang-format off
        case 'T': case 't': case 'Y': case 'y': return rt::Value(true);
        case 'F': case 'f': case 'N': case 'n': case ' ': case '?': return rt::Value(false);
            // clang-format on
        }
        damaged();
    default: return rt::Value::text(readMemo(raw));
    }
}

bool Table::readField(const std::string& upperName, rt::Value& out) const {
    // Answers false for an unknown name instead of raising, which lets the variable store go on to
    // its variables. Past the last record the fields still exist and hide variables of the same
    // name with their blank values.
    if (index_.find(upperName) == index_.end()) return false;
    out = read(upperName);
    return true;
}

void Table::write(std::string_view name, const rt::Value& value) {
    int i = 0;
    const Field& f = fieldAt(name, i);
    if (eof()) throw RuntimeError("no current record: " + dbfPath_);
    // The empty value matches no field kind, so callers must turn a NULL into a blank of the right
    // kind first.
    const bool rightKind = (f.kind == 'C' || f.kind == 'M') ? value.isText()
                           : f.kind == 'N'                  ? value.isNumber()
                           : f.kind == 'D'                  ? value.isDate()
                                                            : value.isLogical();
    if (!rightKind) throw RuntimeError("wrong value for field " + f.name + ": " + rt::kindName(value.kind()));

    const std::size_t at = static_cast<std::size_t>(offsets_[static_cast<std::size_t>(i)]);
    std::string bytes;
    switch (f.kind) {
    // With width 5, "abc" is stored as "abc" and two blanks, and "abcdefg" as "abcde". The blank
    // fill also wipes the rest of a longer earlier text.
    case 'C': {  // in place: most writes are texts
        const std::string& text = value.asText();
        const auto width = static_cast<std::size_t>(f.width);
        const std::size_t n = std::min(text.size(), width);
        std::copy_n(text.begin(), n, record_.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill_n(record_.begin() + static_cast<std::ptrdiff_t>(at + n), width - n, ' ');
        recordDirty_ = true;
        return;
    }
    case 'N':
        bytes = rt::str(value.asNumber(), f.width, f.decimals);
        // An asterisk in the result means the number did not fit. Raising here, before record_ is
        // touched, keeps the old field text.
        if (bytes.find('*') != std::string::npos) throw RuntimeError("number does not fit field " + f.name);
        break;
    case 'D': bytes = rt::formatDateCompact(value.asDate()); break;
    case 'L': bytes.assign(1, value.asLogical() ? 'T' : 'F'); break;
    // The memo text reaches its file now, but the pointer to it stays in record_ until the record
    // is flushed.
    default: bytes = writeMemo(std::string_view(record_).substr(at, kMemoWidth), value.asText()); break;
    }
    // Takes out as many bytes as it puts in, so the record keeps its length and the offsets of
    // later fields stay right.
    record_.replace(at, bytes.size(), bytes);
    recordDirty_ = true;
}

bool Table::isDeleted() const { return !eof() && record_[0] == '*'; }

void Table::markDeleted() {
    if (eof()) throw RuntimeError("no current record: " + dbfPath_);
    // Only the flag changes: the record stays current and its fields readable until the table
    // moves, and later walks pass over it. It still counts in recordCount().
    record_[0] = '*';
    recordDirty_ = true;
}

// Accepts a pointer only if the whole memo lies between the memo header and the next free block.
// With blocks of 64 and nextBlock_ 12, block 9 starts at 576 and the limit is 768, so its text may
// have up to 184 bytes. The outputs are set only on success.
bool Table::findMemo(std::string_view pointer, std::uint32_t& block, std::uint32_t& length) const {
    std::string p = rt::trim(pointer);
    // At most ten digits and nothing else, so stoull below can neither throw nor overflow.
    if (p.empty() || p.size() > kMemoWidth || p.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::uint64_t b = std::stoull(p);
    const std::uint64_t firstBlock = (kMemoHeaderSize + blockSize_ - 1) / blockSize_;
    if (b < firstBlock || b >= nextBlock_) return false;
    const std::uint64_t offset = b * blockSize_, end = static_cast<std::uint64_t>(nextBlock_) * blockSize_;
    unsigned char h[8];
    if (offset + 8 > end || !readAt(fpt_.get(), offset, h, sizeof h)) return false;
    if (be32(h) != kMemoText || offset + 8 + be32(h + 4) > end) return false;
    block = static_cast<std::uint32_t>(b);
    length = be32(h + 4);
    return true;
}

std::string Table::readMemo(std::string_view pointer) const {
    // A blank pointer means no memo and reads as empty text; findMemo() returns false for it as
    // well, so it must be told apart from damage first.
    if (rt::trim(pointer).empty()) return {};
    std::uint32_t block = 0, length = 0;
    if (!findMemo(pointer, block, length)) throw RuntimeError("damaged memo file: " + memoPath_);
    std::string text(length, '\0');
    if (length && !readAt(fpt_.get(), static_cast<std::uint64_t>(block) * blockSize_ + 8, text.data(), length))
        throw RuntimeError("damaged memo file: " + memoPath_);
    return text;
}

std::string Table::writeMemo(std::string_view oldPointer, const std::string& text) {
    // An empty text is stored as a blank pointer. The old memo's blocks stay in the file, no
    // longer referred to by this field.
    if (text.empty()) return std::string(kMemoWidth, ' ');
    if (text.size() > UINT32_MAX - 8) throw RuntimeError("memo too long: " + memoPath_);
    // The 8 bytes of type and length count too: with blocks of 64, a text of 56 bytes takes one
    // block and one of 57 takes two.
    const std::uint64_t blocks = (8 + text.size() + blockSize_ - 1) / blockSize_;
    // The old memo's blocks are written over when the new text fits them; else it goes at the end.
    std::uint32_t block = 0, oldLength = 0;
    const bool inPlace =
        findMemo(oldPointer, block, oldLength) && (8 + oldLength + blockSize_ - 1) / blockSize_ >= blocks;
    if (!inPlace) {
        if (nextBlock_ + blocks > UINT32_MAX) throw RuntimeError("memo file full: " + memoPath_);
        block = nextBlock_;
    }
    // Whole blocks are written, zeros included, so the file always reaches the end of the last
    // block, as open() demands.
    std::string bytes(blocks * blockSize_, '\0');
    putBe(bytes, 0, kMemoText, 4);
    putBe(bytes, 4, static_cast<std::uint32_t>(text.size()), 4);
    std::memcpy(&bytes[8], text.data(), text.size());
    writeAt(fpt_.get(), static_cast<std::uint64_t>(block) * blockSize_, bytes, memoPath_);
    if (!inPlace) {
        // Advanced only after the write succeeded, so a failed write leaves these blocks free for
        // the next memo.
        nextBlock_ = static_cast<std::uint32_t>(nextBlock_ + blocks);
        memoDirty_ = true;
    }
    char pointer[kMemoWidth + 1];
    // Right-aligned to the full field width: block 8 becomes nine blanks and "8", which findMemo()
    // trims again.
    std::snprintf(pointer, sizeof pointer, "%*u", kMemoWidth, block);
    return pointer;
}

}  // namespace wt
