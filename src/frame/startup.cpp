#include "frame/startup.h"

#include "frame/connfile.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "frame/shell.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <memory>
#include <string>

namespace frame {
namespace {

using rt::Value;
using rt::vars;

constexpr int kTimerMs = 30000;

void log(const std::string& line) { appendLog(kCycleLog, line); }
std::string now() { return rt::timeText(); }

Value object(std::shared_ptr<rt::Object> o) { return Value(rt::ObjectPtr(std::move(o))); }

DatabaseOpen connect(std::string_view database) {
    return ABREBDADO(vars().text("ZORIGENBD"), vars().number("ZPORTBD"), vars().text("CIP"), database,
                     vars().text("ZUSUARIOBD"), vars().text("CPASS"));
}

// The administration database; the row marked '*' names the company.
bool openAdministration() {
    log(" Empresas " + now());
    bool ok = false;
    try {
        DatabaseOpen db = connect("morvantae");
        vars().assign("OCONEXIONE", object(db.conn));
        if (db.ok) {
            auto marked = ABRETABLAADO(db.conn, "Select * From Empresas Where Marca = '*'");
            vars().assign("ORCSE", object(marked));
            if (!marked->eof()) {
                vars().assign("ZCODEMP", Value(rt::lower(rt::trim(marked->value("CODEMP").asText()))));
                log(" Empresas encontrada" + now());
            }
            ok = true;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    log((ok ? " Empresas SI " : " Empresas NO ") + now());
    return ok;
}

bool openCredentials() {
    log(" Credenfe " + now());
    bool ok = false;
    try {
        DatabaseOpen db = connect("credenfe");
        vars().assign("OCONEXIONCFE", object(db.conn));
        ok = db.ok;
    } catch (const std::exception&) {
        ok = false;
    }
    log((ok ? " Credenfe SI " : " Credenfe NO ") + now());
    return ok;
}

// The company database and the template recordset. A failure is only logged by the database
// routines: every cycle reconnects.
void openCompany() {
    try {
        DatabaseOpen db = connect(vars().text("ZCODEMP"));
        vars().assign("OCONEXIONM", object(db.conn));
        if (db.ok) vars().assign("ORCS", object(ABRETABLAADO(db.conn, "Select * From numeros")));
    } catch (const std::exception&) {}
}

// Relative to the current folder; "TmpDbf" itself is never made, so without it nothing is.
void createWorkFolders() {
    const std::string base = os::joinPath("TmpDbf", os::localPath(rt::trim(vars().text("ZCODEMP"))));
    for (const char* sub : {"", "64bits", "64bits\\yy", "64bits\\fe", "32bits", "32bits\\yy", "32bits\\fe"}) {
        const std::string folder = *sub ? os::joinPath(base, os::localPath(sub)) : base;
        if (!os::folderExists(folder)) os::makeFolder(folder);  // a failure is ignored
    }
}

// Whether the current user may run the program. ZTARSOUPDF matches when it begins with the
// user name; a document number lets anyone through.
bool userGate() {
    const std::string setting = vars().text("ZTARSOUPDF");
    const std::string head = "pdf_zTarsoUpdf " + setting + " " + os::userName();
    const std::string date = rt::formatDate(rt::today());
    log(head + date + " " + now());
    const bool refused = !userMayRun(setting) && vars().text("YNROFAVE").empty();
    log(head + (refused ? " NO " : " SI ") + date + " " + now());
    return !refused;
}

// The timer action RTIMER guards its own steps.
void tick() {
    rt::Args none;
    rt::registry().call("RTIMER", none);
}

}  // namespace

void MAIN(std::string_view documentNumber) {
    rt::VarScope scope;
    for (const char* name : {"OCONEXIONE", "OCONEXIONCFE", "OCONEXIONM", "OTRAY", "OAPP"}) vars().declare(name);
    vars().declare("NTIMER", Value(0));
    vars().declare("YNROFAVE", Value(std::string(documentNumber)));

    if (anotherInstanceRuns({"Tarsodex.Exe", "Tarsodex64.Exe"})) return;

    // Text is Windows-1252 with the Spanish rules and dates read and written as dd/mm/yyyy
    // with the century epoch 1920 throughout the runtime; nothing to select here.
    createSettings();
    for (const char* name : {"FMEFE", "FPMEFE", "FBODYFE", "FSUBJECT"}) vars().declare(name, Value::text(""));

    INIMORVANTA("Morvanta.ini");
    emptyLog(kCycleLog);
    emptyLog(kMailLog);

    const std::string ipText = readConnectionText(vars().text("ZCLAVEIP"));
    vars().assign("IPTXT", Value(ipText));
    vars().assign("ZCODEMP", Value(connectionLine(ipText, 3)));

    INIMORVANTA("Morvanta.ini");  // now with the company code: its own folder of settings first
    vars().assign("CIP", Value(connectionLine(ipText, 1)));
    vars().assign("CPASS", Value(connectionLine(ipText, 2)));

    if (!openAdministration()) return;
    if (!openCredentials()) return;
    openCompany();

    // After the company connection: the folders, the third read and the cycles use it.
    if (!rt::trim(vars().text("ZBASEDEDATOS")).empty()) vars().assign("ZCODEMP", vars().read("ZBASEDEDATOS"));

    INIMORVANTA("Morvanta.ini");
    if (const std::string folder = vars().text("ZRUTINI"); !rt::trim(folder).empty())
        INIMORVANTA("Morvanta2.ini", folder);

    createWorkFolders();
    if (!userGate()) return;
    runMainWindow({std::string(kWindowTitle), std::string(kWindowTitle), kTimerMs, tick, {}});
}

void registerStartupRoutines() {
    auto& r = rt::registry();
    r.add("MAIN", [](rt::Args& a) {
        MAIN(a[0].isText() ? a[0].asText() : std::string());
        return Value();
    });
}

}  // namespace frame
