/*
 * Exercises the work-table library on real files in a temporary folder: tables are created from a
 * structure, opened, filled, closed and reopened, so that what is checked has passed through the
 * .dbf file and its .fpt memo file. Some tests compare the files byte by byte, hand them to
 * another reader or damage them on purpose. An open table holds its file exclusively, so a test
 * must close its table, by leaving a scope or by reset(), before it opens the file again. The last
 * test covers the named work areas, where the fields of the selected table hide variables of the
 * same name.
 */
#include "runtime/worktable/table.h"
#include "runtime/worktable/areas.h"

#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/command.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>

using rt::Date;
using rt::RuntimeError;
using rt::Value;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The order and widths matter: the format test computes offsets from them, and the round-trip test
// expects the mixed-case "PIvaISC" at index 7, stored in upper case.
const wt::Structure kLines = {
    {"CODART", 'C', 22}, {"IVAVEN", 'N', 5, 2}, {"NROTICK", 'N', 8}, {"PRECOVE", 'N', 20, 4},
    {"FECHA", 'D', 8},   {"CHECKA", 'L', 1},    {"DESSER", 'M', 10}, {"PIvaISC", 'N', 14, 2},
};

// The directory must stay the first member, because both paths are initialised from it. Tests pass
// only the .dbf path to create(); the memo file is expected beside it under the same stem.
struct Fixture {
    TempDir dir;
    std::string dbf = (dir.path() / "DetaVent.dbf").string();
    std::string fpt = (dir.path() / "DetaVent.fpt").string();
};

// Opens the table and reads every field of every visible record.
void openAndReadAll(const std::string& dbf) {
    // Some damage may show when the file is opened and some only when a field is read, so one call
    // does both and lets the exception out.
    auto t = wt::Table::open(dbf);
    for (t->goTop(); !t->eof(); t->skip())
        for (const wt::Field& f : t->structure()) t->read(f.name);
}

// Moves the table's own position and leaves it past the last visible record, so callers must
// reposition before they read again.
std::vector<double> walkNumbers(wt::Table& t, const char* field) {
    std::vector<double> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.read(field).asNumber());
    return out;
}

}  // namespace

TEST(WorkTable, EveryFieldKindRoundTripsThroughTheFile) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    const std::string longMemo = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += static_cast<char>('a' + i % 26);
        return s;
    }();
    // Expected values show how writes fit a field: 30 characters are cut to the 22 of CODART, and
    // numbers are rounded half away from zero to the field's decimals, so 2.5 becomes 3 and -0.005
    // becomes -0.01. The last case also looks a field up in lower case.
    struct Case {
        const char* field;
        Value written, readBack;
    } cases[] = {
        {"CODART", Value::text("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"), Value::text("ABCDEFGHIJKLMNOPQRSTUV")},
        {"IVAVEN", Value(12.3456), Value(12.35)},
        {"NROTICK", Value(2.5), Value(3.0)},
        {"PRECOVE", Value(-1234567.00005), Value(-1234567.0001)},
        {"FECHA", Value(Date::fromYmd(2024, 2, 29)), Value(Date::fromYmd(2024, 2, 29))},
        {"CHECKA", Value(true), Value(true)},
        {"DESSER", Value::text(longMemo), Value::text(longMemo)},
        {"pivaisc", Value(-0.005), Value(-0.01)},
    };
    {
        auto t = wt::Table::open(fx.dbf);
        t->appendBlank();
        for (const Case& c : cases) t->write(c.field, c.written);
        // The value is already cut or rounded before the file is closed; the same loop after
        // reopening proves that the stored form agrees.
        for (const Case& c : cases) EXPECT_EQ(t->read(c.field), c.readBack) << c.field;
        // A second record with the other values of each kind.
        t->appendBlank();
        // IVAVEN is deliberately not written in this record, so that its blank state can be
        // checked as 0 below.
        t->write("CODART", Value::text("AB"));
        t->write("FECHA", Value(Date()));
        t->write("CHECKA", Value(false));
        t->write("DESSER", Value::text(""));
    }
    // Opening stands on the first visible record, so the first record is read without goTop().
    auto t = wt::Table::open(fx.dbf);
    ASSERT_EQ(t->recordCount(), 2u);
    for (const Case& c : cases) EXPECT_EQ(t->read(c.field), c.readBack) << c.field;
    t->skip();
    // Text fields come back at full width: two letters and 20 spaces make the 22 of CODART.
    EXPECT_EQ(t->read("CODART"), Value::text("AB" + std::string(20, ' ')));
    EXPECT_EQ(t->read("IVAVEN"), Value(0.0));
    EXPECT_EQ(t->read("FECHA"), Value(Date()));
    EXPECT_EQ(t->read("CHECKA"), Value(false));
    EXPECT_EQ(t->read("DESSER"), Value::text(""));
    EXPECT_EQ(t->structure()[7].name, "PIVAISC");
}

TEST(WorkTable, FileIsAValidDbaseTableWithFoxProMemo) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    {
        auto t = wt::Table::open(fx.dbf);
        t->appendBlank();
        t->write("DESSER", Value::text("memo"));
    }
    const std::string dbf = readFile(fx.dbf);
    // With eight fields the header is 32 + 256 + 1 = 289 bytes. A record is one deletion flag plus
    // the widths, 89 bytes. One record and the closing 0x1A byte make a file of 379 bytes.
    const std::size_t header = 32 + 32 * kLines.size() + 1, record = 1 + 22 + 5 + 8 + 20 + 8 + 1 + 10 + 14;
    ASSERT_EQ(dbf.size(), header + record + 1);
    EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0xF5);
    EXPECT_EQ(dbf[4], 1);
    // Both sizes are stored low byte first: 289 is 0x21 0x01. The casts to unsigned char keep
    // bytes from 0x80 up from turning negative before they are combined.
    EXPECT_EQ(static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8, static_cast<int>(header));
    EXPECT_EQ(static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8, static_cast<int>(record));
    // The eighth descriptor starts at byte 32 + 7 * 32 = 256. The explicit length of 8 keeps the
    // terminating zero in the comparison.
    EXPECT_EQ(dbf.substr(32 + 7 * 32, 8), std::string("PIVAISC\0", 8));
    EXPECT_EQ(dbf[header - 1], '\x0D');
    EXPECT_EQ(dbf.back(), '\x1A');
    const std::string fpt = readFile(fx.fpt);
    // The memo needs 8 bytes of block header and 4 of text, so a single 64-byte block follows the
    // 512-byte file header.
    ASSERT_EQ(fpt.size(), 512u + 64u);
    // The file header covers blocks 0 to 7, so the first memo lies in block 8 and the next one
    // would go to 9. Unlike the sizes in the .dbf, these numbers are stored high byte first.
    EXPECT_EQ(fpt.substr(0, 8), std::string("\0\0\0\x09\0\0\0\x40", 8));  // next free block 9, blocks of 64
    // A memo block opens with type 1 (text) and the length 4, both as four bytes with the high
    // byte first, and then the text itself.
    EXPECT_EQ(fpt.substr(512, 12), std::string("\0\0\0\x01\0\0\0\x04memo", 12));
}

// The header marks the texts as Windows-1252, so that other programs read them right: checked
// with an independent dBASE reader (Python's dbfread), which decodes by that mark.
TEST(WorkTable, OtherReadersDecodeTheTextsAsWindows1252) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    {
        auto t = wt::Table::open(fx.dbf);
        t->appendBlank();
        t->write("CODART", Value(rt::W1252("Artículo")));
        t->write("DESSER", Value(rt::W1252("Ñandú, año")));
    }
    EXPECT_EQ(static_cast<unsigned char>(readFile(fx.dbf)[29]), 0x03) << "language driver: Windows ANSI";
    // json.dumps escapes every character outside ASCII, so the output can be compared whatever
    // encoding the console uses. Strict decoding makes a byte that does not fit the marked code
    // page an error instead of a replacement character.
    const std::string read =
        "import dbfread, json, sys\n"
        "t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')\n"
        "print(t.encoding)\n"
        "for r in t: print(json.dumps([r['CODART'], r['DESSER']]))\n";
    writeFile(fx.dir.path() / "read.py", read);
    int status = -1;
    // Error output is merged into the captured text so that a Python traceback shows up in the
    // failure message.
    const std::string out =
        testsupport::runCommand("/usr/bin/python3 " + testsupport::shellQuote((fx.dir.path() / "read.py").string()) +
                                    " " + testsupport::shellQuote(fx.dbf) + " 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "cp1252\n[\"Art\\u00edculo\", \"\\u00d1and\\u00fa, a\\u00f1o\"]\n");
}

TEST(WorkTable, MemosOfEveryLengthKeepTheirNeighbours) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    auto t = wt::Table::open(fx.dbf);
    // Lengths around the block limit: with its 8-byte header a memo of 56 fills one 64-byte block
    // exactly, 57 needs a second block, and 5000 takes 79.
    const std::string texts[] = {std::string(56, 'a'), std::string(57, 'b'), std::string(5000, 'c'), "x", ""};
    for (const std::string& s : texts) {
        t->appendBlank();
        t->write("DESSER", Value::text(s));
    }
    // Rewrite the first memo shorter, then longer than its blocks hold.
    t->goTop();
    t->write("DESSER", Value::text("short"));
    EXPECT_EQ(t->read("DESSER"), Value::text("short"));
    // 200 characters and the header need 208 bytes, four blocks, while the first memo had one.
    // Writing them in place would run over the memo of the second record, which the loop at the
    // end would notice.
    t->write("DESSER", Value::text(std::string(200, 'z')));
    // The old table must go first: in a plain assignment the new open() would run while the old
    // object still held the file, and would be refused.
    t.reset();
    t = wt::Table::open(fx.dbf);
    std::vector<std::string> seen;
    for (t->goTop(); !t->eof(); t->skip()) seen.push_back(t->read("DESSER").asText());
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], std::string(200, 'z'));
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(seen[i], texts[i]) << i;
}

TEST(WorkTable, RefusedWritesLeaveTheFieldUnchanged) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    auto t = wt::Table::open(fx.dbf);
    EXPECT_THROW(t->write("CODART", Value::text("x")), RuntimeError);  // past the end: no record
    t->appendBlank();
    t->write("IVAVEN", Value(12.5));
    t->write("CODART", Value::text("A1"));
    t->write("FECHA", Value(Date::fromYmd(2020, 1, 2)));
    // IVAVEN has 5 places with 2 decimals: 123.45 needs 6, and -99.999 is rounded to -100.00,
    // which needs 7. NROTICK has 8 places for a number of 9 digits. The other cases pair a field
    // with a value of the wrong type, which is not converted, or name a field that does not exist.
    struct Case {
        const char* field;
        Value value;
    } refused[] = {
        {"IVAVEN", Value(123.45)},       {"IVAVEN", Value(-99.999)}, {"IVAVEN", Value::text("12")},
        {"CODART", Value(5.0)},          {"CODART", Value()},        {"FECHA", Value::text("20200102")},
        {"CHECKA", Value(1.0)},          {"DESSER", Value(true)},    {"NOSUCH", Value(1.0)},
        {"NROTICK", Value(123456789.0)},
    };
    for (const Case& c : refused) EXPECT_THROW(t->write(c.field, c.value), RuntimeError) << c.field;
    t.reset();
    t = wt::Table::open(fx.dbf);
    // Read after reopening, so that a refused write that had reached the file would be seen as
    // well.
    EXPECT_EQ(t->read("IVAVEN"), Value(12.5));
    EXPECT_EQ(t->read("CODART").asText(), "A1" + std::string(20, ' '));
    EXPECT_EQ(t->read("FECHA"), Value(Date::fromYmd(2020, 1, 2)));
    EXPECT_EQ(t->read("NROTICK"), Value(0.0));
    EXPECT_THROW(t->read("NOSUCH"), RuntimeError);
    t->write("IVAVEN", Value(99.99));  // the widest that fits
    EXPECT_EQ(t->read("IVAVEN"), Value(99.99));
}

TEST(WorkTable, DeletedRecordsAreInvisibleToEveryWalk) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    {
        auto t = wt::Table::open(fx.dbf);
        for (int i = 1; i <= 5; ++i) {
            t->appendBlank();
            t->write("NROTICK", Value(i));
            // Records 1, 3 and 5 are marked, which leaves 2 and 4 visible. Marking does not move
            // the position, so isDeleted() can be asked right afterwards.
            if (i % 2 == 1) {
                EXPECT_FALSE(t->isDeleted());
                t->markDeleted();
                EXPECT_TRUE(t->isDeleted());
            }
        }
        EXPECT_EQ(walkNumbers(*t, "NROTICK"), (std::vector<double>{2, 4}));
        // Deleting the record in hand during a walk: the walk goes on with the next one.
        t->goTop();
        t->markDeleted();
        t->skip();
        EXPECT_EQ(t->read("NROTICK"), Value(4.0));
    }
    auto t = wt::Table::open(fx.dbf);
    EXPECT_EQ(t->recordCount(), 5u);            // never removed from the file
    EXPECT_EQ(t->read("NROTICK"), Value(4.0));  // opened on the first visible record
    EXPECT_EQ(walkNumbers(*t, "NROTICK"), (std::vector<double>{4}));
    t->goTop();
    t->markDeleted();
    // The last visible record is now marked, so goTop() finds none and ends past the last record,
    // where there is nothing to mark and markDeleted() throws.
    t->goTop();
    EXPECT_TRUE(t->eof());
    EXPECT_THROW(t->markDeleted(), RuntimeError);
}

TEST(WorkTable, PastTheLastRecordFieldsReadAsEmpty) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    auto t = wt::Table::open(fx.dbf);
    EXPECT_TRUE(t->eof());
    // Past the end the record number is the record count plus one: 1 in an empty table, 2 after
    // one record has been added.
    EXPECT_EQ(t->recordNumber(), 1u);
    EXPECT_FALSE(t->isDeleted());
    EXPECT_TRUE(t->lockRecord());
    EXPECT_EQ(t->read("CODART"), Value::text(std::string(22, ' ')));
    EXPECT_EQ(t->read("IVAVEN"), Value(0.0));
    EXPECT_EQ(t->read("FECHA"), Value(Date()));
    EXPECT_EQ(t->read("CHECKA"), Value(false));
    EXPECT_EQ(t->read("DESSER"), Value::text(""));
    t->appendBlank();
    t->skip();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recordNumber(), 2u);
}

TEST(WorkTable, TableIsHeldExclusively) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    auto t = wt::Table::open(fx.dbf);
    t->appendBlank();
    // The file is refused even to the process that already holds it, and create() must not
    // overwrite it either; the count afterwards shows that the open table kept its record.
    EXPECT_THROW(wt::Table::open(fx.dbf), RuntimeError);
    EXPECT_THROW(wt::Table::create(fx.dbf, kLines), RuntimeError);
    EXPECT_EQ(t->recordCount(), 1u);

    // Another process cannot open it either.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports only through its exit code: 7 when opening was refused, 0 when it
    // succeeded. It leaves by _exit(), so neither the destructors of the objects copied by fork()
    // nor the rest of the test run are executed in it.
    if (pid == 0) {
        int code = 0;
        try {
            wt::Table::open(fx.dbf);
        } catch (const RuntimeError&) {
            code = 7;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, for instance after an exception of another type, fails here
    // instead of passing for a refusal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    t.reset();
    EXPECT_EQ(wt::Table::open(fx.dbf)->recordCount(), 1u);
}

TEST(WorkTable, DamagedOrForeignFilesFailWithoutHarm) {
    // NAME C 10 at 1, QTY N 8.2 at 11, DAY D at 19, OK L at 27, NOTE M at 28.
    const wt::Structure small = {
        {"NAME", 'C', 10}, {"QTY", 'N', 8, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 10}};
    // The header is 32 + 160 + 1 = 193 bytes and a record 1 + 10 + 8 + 8 + 1 + 10 = 38. Offsets
    // within a record count the deletion flag as byte 0, so QTY starts at hs + 11.
    const std::size_t hs = 32 + 5 * 32 + 1, rs = 38;
    using Bytes = std::string;
    // Each case changes the raw bytes of a good pair of files. Setting count bytes 4 and 5 to 0x7F
    // claims 32639 records where there are two; memo pointer 1 means byte 64, still inside the
    // 512-byte memo header. A case without a function stands for deleting the memo file.
    struct Case {
        const char* name;
        std::function<void(Bytes& dbf, Bytes& fpt)> damage;
    } cases[] = {
        // clang-format off
        {"empty file", [](Bytes& d, Bytes&) { d.clear(); }},
        {"truncated header", [](Bytes& d, Bytes&) { d.resize(20); }},
        {"garbage header", [](Bytes& d, Bytes&) { d.replace(0, 32, std::string(32, '\xAB')); }},
        {"foreign version", [](Bytes& d, Bytes&) { d[0] = '\x30'; }},
        {"memo version without memo", [](Bytes& d, Bytes&) { d[0] = '\x03'; }},
        {"record count past the end", [](Bytes& d, Bytes&) { d[4] = '\x7F'; d[5] = '\x7F'; }},
        {"record count huge", [](Bytes& d, Bytes&) { d[7] = '\xFF'; }},
        {"wrong record size", [](Bytes& d, Bytes&) { d[10] = static_cast<char>(rs + 1); }},
        {"header size past the end", [](Bytes& d, Bytes&) { d[8] = '\xFF'; d[9] = '\xFF'; }},
        {"header size too small", [](Bytes& d, Bytes&) { d[8] = 40; d[9] = 0; }},
        {"no header terminator", [hs](Bytes& d, Bytes&) { d[hs - 1] = 'X'; }},
        {"unknown field kind", [](Bytes& d, Bytes&) { d[32 + 11] = 'X'; }},
        {"zero width", [](Bytes& d, Bytes&) { d[32 + 16] = 0; }},
        {"name without end", [](Bytes& d, Bytes&) { d.replace(32, 11, "ABCDEFGHIJK"); }},
        {"truncated records", [hs](Bytes& d, Bytes&) { d.resize(hs + rs); }},
        {"deletion flag garbage", [hs](Bytes& d, Bytes&) { d[hs] = 'X'; }},
        {"number garbage", [hs](Bytes& d, Bytes&) { d.replace(hs + 11, 8, "  12a.50"); }},
        {"date garbage", [hs](Bytes& d, Bytes&) { d.replace(hs + 19, 8, "2024AB01"); }},
        {"logical garbage", [hs](Bytes& d, Bytes&) { d[hs + 27] = 'Q'; }},
        {"memo pointer garbage", [hs](Bytes& d, Bytes&) { d.replace(hs + 28, 10, "   12x    "); }},
        {"memo pointer past the end", [hs](Bytes& d, Bytes&) { d.replace(hs + 28, 10, "    999999"); }},
        {"memo pointer into the header", [hs](Bytes& d, Bytes&) { d.replace(hs + 28, 10, "         1"); }},
        {"memo file missing", nullptr},
        {"memo file truncated", [](Bytes&, Bytes& m) { m.resize(100); }},
        {"memo next block past the end", [](Bytes&, Bytes& m) { m[1] = '\x7F'; }},
        {"memo block size zero", [](Bytes&, Bytes& m) { m[6] = 0; m[7] = 0; }},
        {"memo length past the end", [](Bytes&, Bytes& m) { m[512 + 4] = '\x7F'; }},
        {"memo of another type", [](Bytes&, Bytes& m) { m[512 + 3] = 2; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new directory for each case keeps one kind of damage from hiding the next.
        Fixture fx;
        wt::Table::create(fx.dbf, small);
        {
            auto t = wt::Table::open(fx.dbf);
            t->appendBlank();
            t->write("NAME", Value::text("one"));
            t->write("QTY", Value(1.5));
            t->write("DAY", Value(Date::fromYmd(2024, 1, 31)));
            t->write("OK", Value(true));
            t->write("NOTE", Value::text("a memo"));
            t->appendBlank();
        }
        // Proves that the files read well before the damage, so that the exception expected below
        // can only come from the change made.
        ASSERT_NO_THROW(openAndReadAll(fx.dbf)) << c.name;
        Bytes dbf = readFile(fx.dbf), fpt = readFile(fx.fpt);
        // 193 + 2 * 38 + 1 = 270 bytes. If the layout ever changed, the fixed offsets in the cases
        // would hit other bytes, and this stops the test first.
        ASSERT_EQ(dbf.size(), hs + 2 * rs + 1);
        if (c.damage) {
            c.damage(dbf, fpt);
            writeFile(fx.dbf, dbf);
            writeFile(fx.fpt, fpt);
        } else {
            std::filesystem::remove(fx.fpt);
        }
        EXPECT_THROW(openAndReadAll(fx.dbf), RuntimeError) << c.name;
    }
}

TEST(WorkTable, InvalidStructuresAreRefused) {
    Fixture fx;
    // In order: no fields, a name of 11 characters, a leading digit, a character not allowed in
    // names, names equal but for case, an unknown kind, and widths out of range. N 3 with 2
    // decimals has no place left for a digit before the point; D, L and M accept only their fixed
    // widths 8, 1 and 10.
    const wt::Structure bad[] = {
        {},
        {{"ABCDEFGHIJK", 'C', 5}},
        {{"1ABC", 'C', 5}},
        {{"A-B", 'C', 5}},
        {{"CODART", 'C', 5}, {"codart", 'N', 3}},
        {{"X", 'Q', 5}},
        {{"X", 'C', 0}},
        {{"X", 'C', 255}},
        {{"X", 'N', 3, 2}},
        {{"X", 'D', 7}},
        {{"X", 'L', 2}},
        {{"X", 'M', 4}},
    };
    for (const wt::Structure& s : bad) EXPECT_THROW(wt::Table::create(fx.dbf, s), RuntimeError) << s.size();
    // A refused structure must be rejected before a file is left behind.
    EXPECT_FALSE(std::filesystem::exists(fx.dbf));
    // The accepted side of the same limits: a width of 4 with 2 decimals holds "0.50", and 254 is
    // still a valid text width. "-0.50" would need 5 places, hence the refusal at the end.
    wt::Table::create(fx.dbf, {{"X", 'N', 4, 2}, {"Y", 'C', 254}});
    EXPECT_FALSE(std::filesystem::exists(fx.fpt));  // no memo field, no memo file
    auto t = wt::Table::open(fx.dbf);
    t->appendBlank();
    t->write("X", Value(0.5));
    EXPECT_EQ(t->read("X"), Value(0.5));
    EXPECT_THROW(t->write("X", Value(-0.5)), RuntimeError);  // the sign takes a place too
}

TEST(WorkTable, ManyRecordsStayFast) {
    Fixture fx;
    wt::Table::create(fx.dbf, kLines);
    auto t = wt::Table::open(fx.dbf);
    for (int i = 0; i < 4000; ++i) {
        t->appendBlank();
        t->write("NROTICK", Value(i));
        t->write("CODART", Value::text("ART" + std::to_string(i)));
        // The memo length follows from the record's number, 0 to 149, so the walk below can tell
        // whether each record still points to its own memo.
        t->write("DESSER", Value::text(std::string(static_cast<std::size_t>(i % 150), 'd')));
        if (i % 4 == 0) t->markDeleted();
    }
    double sum = 0;
    int n = 0;
    for (t->goTop(); !t->eof(); t->skip(), ++n) {
        sum += t->read("NROTICK").asNumber();
        EXPECT_EQ(t->read("DESSER").asText().size(), static_cast<std::size_t>(t->read("NROTICK").asNumber()) % 150);
    }
    EXPECT_EQ(n, 3000);
    // The numbers 0 to 3999 add up to 7998000; the 1000 deleted multiples of 4 take away 1998000,
    // leaving 6000000. Whole numbers of this size are exact in a double, so plain equality is
    // enough.
    EXPECT_EQ(sum, 4000.0 * 3999 / 2 - 4.0 * 999 * 1000 / 2);
}

TEST(WorkAreas, SelectedTableFeedsTheVariables) {
    Fixture fx;
    const std::string ser = (fx.dir.path() / "DetaSer.dbf").string();
    wt::Table::create(fx.dbf, kLines);
    wt::Table::create(ser, {{"CODART", 'C', 22}, {"SERIAL1", 'C', 22}, {"PRUEBA", 'M', 10}});
    wt::Areas& areas = wt::areas();
    rt::VarScope scope;
    // Both variables share their names with fields, so each later read shows whether a field or
    // the variable answered.
    rt::vars().declare("CODART", Value::text("variable"));
    rt::vars().declare("SERIAL1", Value::text("var serial"));

    // Opening an area also selects it, so current() is DetaSer here and DetaVent after the next
    // open().
    areas.open("DetaSer", ser).appendBlank();
    areas.current()->write("SERIAL1", Value::text("S-1"));
    wt::Table& lines = areas.open("DetaVent", fx.dbf);
    EXPECT_EQ(areas.currentAlias(), "DETAVENT");
    EXPECT_EQ(areas.current(), &lines);
    EXPECT_THROW(areas.open("detavent", fx.dbf), RuntimeError);

    // Past the end the field still hides the variable, and reads empty.
    EXPECT_EQ(rt::vars().read("codart"), Value::text(std::string(22, ' ')));
    lines.appendBlank();
    lines.write("CODART", Value::text("A1"));
    EXPECT_EQ(rt::trim(rt::vars().text("CODART")), "A1");
    EXPECT_EQ(rt::vars().text("SERIAL1"), "var serial");  // not a field of the current table

    areas.select("detaser");
    EXPECT_EQ(rt::trim(rt::vars().text("SERIAL1")), "S-1");
    // DetaSer has a CODART field too, left blank, and it hides the variable just as a filled one
    // would.
    EXPECT_EQ(rt::trim(rt::vars().text("CODART")), "");
    EXPECT_THROW(areas.select("NoSuch"), RuntimeError);
    // A failed select() keeps the previous selection.
    EXPECT_EQ(areas.currentAlias(), "DETASER");

    areas.close("DetaSer");
    // Closing the selected area leaves none selected, although DetaVent is still open, so names
    // resolve to the variables until the next select().
    EXPECT_EQ(areas.current(), nullptr);
    EXPECT_EQ(rt::vars().text("SERIAL1"), "var serial");
    areas.close("DetaSer");  // not open: nothing
    EXPECT_EQ(areas.find("DETAVENT"), &lines);
    areas.select("DetaVent");
    EXPECT_EQ(rt::trim(rt::vars().text("CODART")), "A1");
    areas.closeAll();
    EXPECT_EQ(rt::vars().text("CODART"), "variable");
    EXPECT_EQ(rt::vars().fieldSource(), nullptr);
    EXPECT_NO_THROW(wt::Table::open(fx.dbf));  // closing released the file
}
