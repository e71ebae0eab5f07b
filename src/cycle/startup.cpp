/*
 * Brings the program up, from its variables and settings through its databases to the main window,
 * whose timer runs the cycle. Each step leaves its result in shared variables that later steps
 * read: the administration database yields the company code, which then names the company database
 * and the work folders. The administration and credentials databases are required and stop the
 * start when they fail, while the company database may fail without stopping it. The variables are
 * declared in a scope that stays open while the window runs.
 */
#include "cycle/startup.h"

#include "cycle/cycle.h"

#include "frame/connfile.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "frame/shell.h"
#include "frame/workfolders.h"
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

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// Handed to the main window together with RTIMER: 30 seconds between ticks.
constexpr int kTimerMs = 30000;

std::string now() { return rt::timeText(); }

Value object(std::shared_ptr<rt::Object> o) { return Value(rt::ObjectPtr(std::move(o))); }

// A problem found in the connection file goes before the reason, as "problem; reason". The joined
// text passes through withoutSecrets as a whole, so both parts are filtered before they are shown.
void failed(const char* step, const std::string& reason) {
    const std::string problem = frame::connectionFileProblem(vars().text("ZCLAVEIP"));
    frame::startupFailed(step, rt::withoutSecrets(problem.empty() ? reason : problem + "; " + reason));
}

// The administration database; the row marked '*' names the company.
bool openAdministration() {
    // Before each step that can fail, why is set to what a failure there would mean, so the
    // handler takes the exception's own text just when nothing better is known.
    frame::cycleLog(" Empresas " + now());
    bool ok = false;
    std::string why;
    try {
        frame::DatabaseOpen db = frame::openDatabase("morvantae", frame::Logging::Logged);
        vars().assign("OCONEXIONE", object(db.conn));
        why = db.opened.reason();
        if (db.opened.ok()) {
            why = "its table Empresas cannot be read";
            auto marked = frame::ABRETABLAADO(db.conn, "Select * From Empresas Where Marca = '*'");
            vars().assign("ORCSE", object(marked));
            // With no marked row ZCODEMP keeps its value and the step still counts as successful.
            if (!marked->eof()) {
                vars().assign("ZCODEMP", Value(rt::lower(rt::trim(marked->value("CODEMP").asText()))));
                frame::cycleLog(" Empresas encontrada" + now());
            }
            ok = true;
        }
    } catch (const std::exception& e) {
        if (why.empty()) why = e.what();
        ok = false;
    }
    if (ok) {
        frame::cycleLog(" Empresas SI " + now());
    } else {
        frame::logFailure(frame::kCycleLog, " Empresas NO " + now(), why);
        failed("the administration database morvantae", why);
    }
    return ok;
}

// Unlike the administration step, an exception's text always becomes the reason, because no table
// is read after opening.
bool openCredentials() {
    frame::cycleLog(" Credenfe " + now());
    bool ok = false;
    std::string why;
    try {
        frame::DatabaseOpen db = frame::openDatabase("credenfe", frame::Logging::Logged);
        vars().assign("OCONEXIONCFE", object(db.conn));
        ok = db.opened.ok();
        why = db.opened.reason();
    } catch (const std::exception& e) {
        why = e.what();
        ok = false;
    }
    if (ok) {
        frame::cycleLog(" Credenfe SI " + now());
    } else {
        frame::logFailure(frame::kCycleLog, " Credenfe NO " + now(), why);
        failed("the credentials database credenfe", why);
    }
    return ok;
}

// The company database and the template recordset. A failure is only logged by the database
// routines: every cycle reconnects.
void openCompany() {
    // Needs the ZCODEMP that openAdministration may have set. OCONEXIONM is assigned even if the
    // opening failed, but the template recordset is opened on a working connection alone.
    try {
        frame::DatabaseOpen db = frame::openDatabase(vars().text("ZCODEMP"), frame::Logging::Logged);
        vars().assign("OCONEXIONM", object(db.conn));
        if (db.opened.ok()) frame::openTemplateRecordset(db.conn, frame::Logging::Logged);
    } catch (const std::exception&) {}
}

// Whether the current user may run the program. ZTARSOUPDF matches when it begins with the
// user name; a document number lets anyone through.
bool userGate() {
    // Refuses when userMayRun says no and YNROFAVE is empty; either one is enough to pass. Both
    // the attempt and its outcome are logged.
    const std::string setting = vars().text("ZTARSOUPDF");
    const std::string head = "pdf_zTarsoUpdf " + setting + " " + os::userName();
    const std::string date = rt::formatDate(rt::today());
    frame::cycleLog(head + date + " " + now());
    const bool refused = !frame::userMayRun(setting) && vars().text("YNROFAVE").empty();
    frame::cycleLog(head + (refused ? " NO " : " SI ") + date + " " + now());
    return !refused;
}

}  // namespace

void MAIN(std::string_view documentNumber) {
    rt::RunningRoutine running("MAIN");
    frame::enterProgramFolder();
    rt::VarScope scope;
    // Declared ahead of the steps that assign them, in the scope opened above, which lasts until
    // MAIN returns.
    for (const char* name : {"OCONEXIONE", "OCONEXIONCFE", "OCONEXIONM", "OTRAY", "OAPP"}) vars().declare(name);
    vars().declare("NTIMER", Value(0));
    vars().declare("YNROFAVE", Value(std::string(documentNumber)));

    // Comes before the logs are emptied, so a second start leaves the running instance's logs
    // alone.
    if (frame::anotherInstanceRuns({"Tarsodex.Exe", "Tarsodex64.Exe"})) return;

    // Text is Windows-1252 with the Spanish rules and dates read and written as dd/mm/yyyy
    // with the century epoch 1920 throughout the runtime; nothing to select here.
    frame::createSettings();
    // Start as empty text; the mail phase assigns them again for each document.
    for (const char* name : {"FMEFE", "FPMEFE", "FBODYFE", "FSUBJECT"}) vars().declare(name, Value::text(""));

    frame::INIMORVANTA("Morvanta.ini");
    frame::emptyLog(frame::kCycleLog);
    frame::emptyLog(frame::kMailLog);

    frame::readConnectionFile();

    // Each opener has already reported its failure, so MAIN just leaves.
    if (!openAdministration()) return;
    if (!openCredentials()) return;
    openCompany();

    // After the company connection: the folders, the third read and the cycles use ZBASEDEDATOS.
    frame::readFinalSettings();

    frame::createWorkFolders(vars().text("ZCODEMP"));
    // A refused user gets no window and no timer, though the databases were opened and the folders
    // created by then.
    if (!userGate()) return;
    frame::runMainWindow({std::string(kWindowTitle), std::string(kWindowTitle), kTimerMs, [] { RTIMER(); }, {}});
}

void registerStartupRoutines() {
    auto& r = rt::registry();
    // An argument that is not text counts as no document number, which leaves the user check in
    // force.
    r.add("MAIN", [](rt::Args& a) {
        MAIN(a[0].isText() ? a[0].asText() : std::string());
        return Value();
    });
}

}  // namespace cycle
