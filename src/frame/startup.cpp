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
#include "runtime/secrets.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <memory>
#include <string>
#include <vector>

namespace frame {
namespace {

using rt::Value;
using rt::vars;

constexpr int kTimerMs = 30000;

void log(const std::string& line) { appendLog(kCycleLog, line); }
std::string now() { return rt::timeText(); }

Value object(std::shared_ptr<rt::Object> o) { return Value(rt::ObjectPtr(std::move(o))); }

void failed(const char* step, const std::string& reason) {
    const std::string problem = connectionFileProblem(vars().text("ZCLAVEIP"));
    startupFailed(step, rt::withoutSecrets(problem.empty() ? reason : problem + "; " + reason));
}

// The administration database; the row marked '*' names the company.
bool openAdministration() {
    log(" Empresas " + now());
    bool ok = false;
    std::string why;
    try {
        DatabaseOpen db = openDatabase("morvantae", Logging::Logged);
        vars().assign("OCONEXIONE", object(db.conn));
        why = db.opened.reason();
        if (db.opened.ok()) {
            why = "its table Empresas cannot be read";
            auto marked = ABRETABLAADO(db.conn, "Select * From Empresas Where Marca = '*'");
            vars().assign("ORCSE", object(marked));
            if (!marked->eof()) {
                vars().assign("ZCODEMP", Value(rt::lower(rt::trim(marked->value("CODEMP").asText()))));
                log(" Empresas encontrada" + now());
            }
            ok = true;
        }
    } catch (const std::exception& e) {
        if (why.empty()) why = e.what();
        ok = false;
    }
    if (ok) {
        log(" Empresas SI " + now());
    } else {
        logFailure(kCycleLog, " Empresas NO " + now(), why);
        failed("the administration database morvantae", why);
    }
    return ok;
}

bool openCredentials() {
    log(" Credenfe " + now());
    bool ok = false;
    std::string why;
    try {
        DatabaseOpen db = openDatabase("credenfe", Logging::Logged);
        vars().assign("OCONEXIONCFE", object(db.conn));
        ok = db.opened.ok();
        why = db.opened.reason();
    } catch (const std::exception& e) {
        why = e.what();
        ok = false;
    }
    if (ok) {
        log(" Credenfe SI " + now());
    } else {
        logFailure(kCycleLog, " Credenfe NO " + now(), why);
        failed("the credentials database credenfe", why);
    }
    return ok;
}

// The company database and the template recordset. A failure is only logged by the database
// routines: every cycle reconnects.
void openCompany() {
    try {
        DatabaseOpen db = openDatabase(vars().text("ZCODEMP"), Logging::Logged);
        vars().assign("OCONEXIONM", object(db.conn));
        if (db.opened.ok()) openTemplateRecordset(db.conn, Logging::Logged);
    } catch (const std::exception&) {}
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

void createWorkFolders(std::string_view companyCode) {
    const std::string base = os::programPath("TmpDbf");
    if (!os::folderExists(base)) return;  // "TmpDbf" itself is never made
    const std::string company = os::joinPath(base, os::localPath(rt::trim(companyCode)));
    for (const char* sub : {"", "64bits", "64bits\\yy", "64bits\\fe", "32bits", "32bits\\yy", "32bits\\fe"}) {
        const std::string folder = *sub ? os::joinPath(company, os::localPath(sub)) : company;
        if (!os::folderExists(folder)) os::makeFolder(folder);  // a failure is ignored
    }
}

void MAIN(std::string_view documentNumber) {
    rt::RunningRoutine running("MAIN");
    enterProgramFolder();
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

    readConnectionFile();

    if (!openAdministration()) return;
    if (!openCredentials()) return;
    openCompany();

    // After the company connection: the folders, the third read and the cycles use ZBASEDEDATOS.
    readFinalSettings();

    createWorkFolders(vars().text("ZCODEMP"));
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
