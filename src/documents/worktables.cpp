/*
 * Defines the columns of the DBF work tables DetaSer, DetaVent and DetaComp, creates and opens
 * them in a folder per company, build and slot, and locks and deletes records. prepare pairs
 * DetaSer with a line table: it clears old files, falls back to another slot when some remain,
 * then opens both. The record routines act on whichever table is current in the shared
 * wt::areas(), so one must be selected before they are called. registerWorkTableRoutines offers
 * them by name through the registry.
 */
#include "documents/worktables.h"

#include "documents/filedelete.h"
#include "frame/settings.h"
#include "frame/workfolders.h"
#include "platform/os/os.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"

namespace documents {

// Numbers carry no leading zeros: stem "COMVEN" and 3 give "COMVEN3".
std::string numberedName(std::string_view stem, int n) { return std::string(stem) + std::to_string(n); }

namespace {

void addSizes(wt::Structure& s) {
    for (int i = 0; i < frame::kSizeColumns; ++i) s.push_back({frame::sizeColumn(i), 'N', 7});
}

// A column is a name, a DBF type (C text, N number, L logical, D date, M memo), a width and, for
// some numbers, decimals. An M column keeps its text in the memo file, which is why a table needs
// a second path beside its .dbf.
wt::Structure makeDetaSer() {
    return {
        {"ITEMS", 'C', 8},       {"NROFACT", 'C', 23}, {"CODART", 'C', 22},  {"DESART", 'C', 150}, {"TIPCOVE", 'N', 1},
        {"PRECOVE", 'N', 20, 4}, {"SERIAL1", 'C', 22}, {"SERIAL2", 'C', 50}, {"SERIAL3", 'C', 20}, {"CODDEP", 'C', 40},
        {"SERIAL", 'N', 1},      {"MARCA", 'C', 1},    {"PRUEBA", 'M', 10},
    };
}

wt::Structure makeDetaComp() {
    wt::Structure s = {
        {"CODART", 'C', 22},     {"DESART", 'C', 150},    {"CANPRO", 'N', 22, 8},  {"CANCOM", 'N', 22, 8},
        {"UNIDAD", 'C', 10},     {"TIPCOMD", 'C', 20},    {"CANUNDVP", 'N', 6},    {"CANPESO", 'N', 12, 4},
        {"IVACOM", 'N', 5, 2},   {"PRECOM", 'N', 19, 6},  {"DTOCOM", 'N', 5, 2},   {"REBCOM", 'N', 12, 2},
        {"TOTAL", 'N', 22, 6},   {"ITEM", 'N', 1},        {"PRECOMI", 'N', 19, 6}, {"TIPPRO", 'N', 1},
        {"ARTSER", 'N', 1},      {"SERIAL", 'N', 1},      {"IVA", 'N', 1},         {"ISC", 'N', 5, 2},
        {"PIvaISC", 'N', 14, 2}, {"RIvaISC", 'N', 14, 2}, {"BIvaISC", 'C', 3},     {"LOTE", 'C', 15},
        {"FECELA", 'D', 8},      {"FECVTO", 'D', 8},      {"COSREPD", 'N', 19, 6}, {"CODGRU", 'C', 50},
        {"CANCOMS", 'N', 5},     {"SOLOIVA", 'N', 19, 6},
    };
    // The size columns fall between SOLOIVA and DESSER; the order of the pushes is the order of
    // the columns in the table.
    addSizes(s);
    s.insert(
        s.end(),
        {{"DESSER", 'M', 10}, {"CANPUND", 'N', 1}, {"NROFACT", 'C', 23}, {"CANFACT", 'N', 22, 8}, {"PRUEBA", 'M', 10}});
    return s;
}

wt::Structure makeDetaVent() {
    wt::Structure s = {
        {"CHECKA", 'L', 1},        {"IDFAVE", 'N', 10},     {"CODART", 'C', 22},     {"DESART", 'C', 150},
        {"CANPED", 'N', 22, 8},    {"CANVEN", 'N', 22, 8},  {"UNIDAD", 'C', 10},     {"TIPVEND", 'C', 20},
        {"CANUNDVP", 'N', 6},      {"CANPESO", 'N', 12, 4}, {"IVAVEN", 'N', 5, 2},   {"PREVEN", 'N', 19, 6},
        {"PREVENIVA", 'N', 19, 6}, {"DTOVEN", 'N', 5, 2},   {"REBVEN", 'N', 12, 2},  {"DTOTOTG", 'N', 5, 2},
        {"TOTAL", 'N', 22, 6},     {"TOTALVR", 'N', 22, 6}, {"ITEM", 'N', 1},        {"PREVENI", 'N', 19, 6},
        {"PREVENIVR", 'N', 19, 6}, {"TIPPRO", 'N', 1},      {"ARTSER", 'N', 1},      {"SERIAL", 'N', 1},
        {"IVA", 'N', 1},           {"ISC", 'N', 5, 2},      {"PIvaISC", 'N', 14, 2}, {"RIvaISC", 'N', 14, 2},
        {"BIvaISC", 'C', 3},       {"CODGRU", 'C', 50},     {"UNIDADP", 'C', 10},    {"CANUNDP", 'N', 6},
        {"PRECIOP", 'N', 10, 2},   {"VTAUNDP", 'C', 3},     {"LOTE", 'C', 15},       {"CANVENS", 'N', 5},
        {"SOLOIVA", 'N', 19, 6},
    };
    // These columns alternate: COMVEN1, CODPER1, COMVEN2, CODPER2 and so on up to 6. The CODART
    // and CANART pairs below do the same, while TALLAISB, PARTES, PARTESP and DESNMAT each form an
    // unbroken run.
    for (int i = 1; i <= 6; ++i) {
        s.push_back({numberedName("COMVEN", i), 'N', 7, 4});
        s.push_back({numberedName("CODPER", i), 'C', 15});
    }
    addSizes(s);
    for (int i = 1; i <= 20; ++i) {
        s.push_back({numberedName("CODART", i), 'C', 22});
        s.push_back({numberedName("CANART", i), 'N', 17, 4});
    }
    for (int i = 1; i <= 20; ++i) s.push_back({numberedName("TALLAISB", i), 'N', 1});
    for (int i = 1; i <= 20; ++i) s.push_back({numberedName("PARTES", i), 'C', 100});
    for (int i = 1; i <= 20; ++i) s.push_back({numberedName("PARTESP", i), 'C', 100});
    for (int i = 1; i <= 4; ++i) s.push_back({numberedName("DESNMAT", i), 'C', 40});
    s.insert(s.end(), {
                          {"MATERIALES", 'M', 10}, {"CODPPAUX", 'C', 40}, {"DESSER", 'M', 10},   {"DESDA", 'C', 250},
                          {"INVART", 'M', 10},     {"STATUSCM", 'N', 1},  {"STATUSAS", 'N', 1},  {"IMPPOS", 'N', 1},
                          {"NROTICK", 'N', 8},     {"CODCLIT", 'C', 15},  {"CANPUND", 'N', 1},   {"NROFACT", 'C', 23},
                          {"CANFACT", 'N', 22, 8}, {"NRORES", 'C', 10},   {"NROHAB", 'C', 15},   {"NROCOMR", 'C', 23},
                          {"CANCOMR", 'N', 22, 8}, {"CODPERV", 'C', 15},  {"FECFACHAB", 'D', 8}, {"HORFACHAB", 'C', 8},
                          {"ORIGENCOM", 'C', 1},   {"PRUEBA", 'M', 10},
                      });
    return s;
}

// Holds the structure by reference, so the structure must outlive the definition; the definitions
// below refer to function-local statics, which do.
struct TableDef {
    std::string name;
    const wt::Structure& structure;
};

// Closes the table when it is open (under its name, wherever its files lie) and deletes its
// files in the folder.
void clearTable(const std::string& folder, const TableDef& t) {
    // Closing comes first because a file still open may refuse deletion, as on Windows.
    wt::areas().close(t.name);
    for (const char* ext : {".Dbf", ".Fpt", ".Dbt"}) FILEDELETE(t.name + ext, folder);
}

void clearPair(const std::string& folder, const TableDef& s, const TableDef& l) {
    clearTable(folder, l);
    clearTable(folder, s);
}

// Looks for the .dbf alone and ignores case, so a leftover memo file does not make a slot count as
// occupied.
bool tableFileExists(const std::string& folder, const TableDef& t) {
    return os::findNoCase(folder, t.name + ".dbf").has_value();
}

struct TablePaths {
    std::string dbf, memo;
};

// Creates the table when its file does not exist; an old file is used as it is.
TablePaths ensureTable(const std::string& folder, const TableDef& t) {
    // The name is used as found on disk, since its case may differ from t.name on a case-sensitive
    // file system. When the memo file is missing, the path it would have is returned.
    if (auto dbf = os::findNoCase(folder, t.name + ".dbf")) {
        auto memo = os::findNoCase(folder, t.name + ".fpt");
        return {os::joinPath(folder, *dbf), os::joinPath(folder, memo ? *memo : t.name + ".fpt")};
    }
    TablePaths p{os::joinPath(folder, t.name + ".dbf"), os::joinPath(folder, t.name + ".fpt")};
    wt::Table::create(p.dbf, t.structure, p.memo);
    return p;
}

// Tries the slots "yy", "fe" and "fen" in turn. A table file that survives clearing, for example
// one another process holds open, sends the search to the next slot. What is left in "fen", the
// last one, goes to ensureTable as it stands.
WorkTables prepare(const TableDef& s, const TableDef& l) {
    // Every company of the list gets the folders the start-up makes for the configured one.
    frame::createWorkFolders(rt::vars().text("ZCODEMP"));
    std::string folder = workFolder("yy");
    clearPair(folder, s, l);
    for (const char* slot : {"fe", "fen"}) {
        // Stops at the first slot where both tables are gone; folder still names that slot.
        if (!tableFileExists(folder, s) && !tableFileExists(folder, l)) break;
        folder = workFolder(slot);
        clearPair(folder, s, l);
    }
    try {
        const TablePaths sp = ensureTable(folder, s);
        const TablePaths lp = ensureTable(folder, l);
        wt::areas().open(s.name, sp.dbf, sp.memo);
        wt::areas().open(l.name, lp.dbf, lp.memo);
        // Leaves the line table current, so NETRLOCK and BORRAREGDBF act on it until another is
        // selected.
        wt::areas().select(l.name);
        return {folder, {}};
    } catch (const std::exception& e) {
        // A failure to create or open comes back as a status, together with the folder so that the
        // caller can still clean it up. The try starts after the folder is chosen, so exceptions
        // from the steps above it reach the caller.
        return {folder, rt::fail(e.what())};
    }
}

const TableDef& detaSer() {
    static const TableDef t{"DetaSer", detaSerStructure()};
    return t;
}
const TableDef& detaVent() {
    static const TableDef t{"DetaVent", detaVentStructure()};
    return t;
}
const TableDef& detaComp() {
    static const TableDef t{"DetaComp", detaCompStructure()};
    return t;
}

wt::Table& currentTable() {
    wt::Table* t = wt::areas().current();
    if (!t) throw rt::RuntimeError("no work table selected");
    return *t;
}

bool lockCurrentRecord() {
    wt::Table& t = currentTable();
    // Retries at once, without a pause of its own, and gives up with false after 4000 refusals.
    for (int attempt = 0; attempt < 4000; ++attempt)
        if (t.lockRecord()) return true;
    return false;
}

}  // namespace

// Built on the first call and kept for the whole run, so references to it stay valid.
const wt::Structure& detaSerStructure() {
    static const wt::Structure s = makeDetaSer();
    return s;
}

const wt::Structure& detaCompStructure() {
    static const wt::Structure s = makeDetaComp();
    return s;
}

const wt::Structure& detaVentStructure() {
    static const wt::Structure s = makeDetaVent();
    return s;
}

// For company "01" in a 64-bit build, slot "fe" gives TmpDbf, 01, 64bits, fe below the program's
// path, closed by a separator. The build level keeps 32-bit and 64-bit programs from sharing table
// files.
std::string workFolder(std::string_view slot) {
    const std::string company = rt::trim(rt::vars().text("ZCODEMP"));
    const char* build = sizeof(void*) == 8 ? "64bits" : "32bits";
    std::string folder = os::programPath("TmpDbf");
    for (std::string_view part : {std::string_view(company), std::string_view(build), slot})
        folder = os::joinPath(folder, part);
    return folder + os::kSep;
}

WorkTables prepareSalesWorkTables() { return prepare(detaSer(), detaVent()); }
WorkTables prepareSupportWorkTables() { return prepare(detaSer(), detaComp()); }
// Pass the folder that prepareSalesWorkTables returned, since the slot in use can differ from one
// run to the next.
void cleanUpSalesWorkTables(const std::string& folder) { clearPair(folder, detaSer(), detaVent()); }
void cleanUpSupportWorkTables(const std::string& folder) { clearPair(folder, detaSer(), detaComp()); }

bool NETRLOCK() { return lockCurrentRecord(); }
bool NETRLOCKDBF() { return lockCurrentRecord(); }

void BORRAREGDBF() {
    wt::Table& t = currentTable();
    // Past the last record there is nothing to delete.
    if (t.eof() || t.isDeleted()) return;
    // Without the lock the record stays as it was, and the caller gets no sign of it.
    if (!NETRLOCKDBF()) return;
    // This only marks the record; nothing here removes it from the file.
    t.markDeleted();
    t.unlockAll();
}

void registerWorkTableRoutines() {
    rt::Registry& r = rt::registry();
    r.add("NETRLOCK", [](rt::Args&) { return rt::Value(NETRLOCK()); });
    r.add("NETRLOCKDBF", [](rt::Args&) { return rt::Value(NETRLOCKDBF()); });
    r.add("BORRAREGDBF", [](rt::Args&) {
        BORRAREGDBF();
        return rt::Value();
    });
    r.add("FILEDELETE", [](rt::Args& a) {
        // An empty second argument becomes an empty folder name.
        FILEDELETE(a[0].asText(), a[1].isEmpty() ? std::string() : a[1].asText());
        return rt::Value();
    });
}

}  // namespace documents
