#include "frame/startup.h"

#include "frame/connfile.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/expr.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <memory>
#include <string>

namespace frame {
namespace {

using rt::Value;
using rt::vars;

constexpr std::string_view kWindowTitle = "MorvantaFE";
constexpr int kTimerMs = 30000;

void log(const std::string& line) { appendLog(kCycleLog, line); }
std::string now() { return rt::timeText(); }

Value object(std::shared_ptr<rt::Object> o) { return Value(rt::ObjectPtr(std::move(o))); }

// The object a variable holds when it is of that kind; nullptr otherwise.
template <class T>
std::shared_ptr<T> objectVar(std::string_view name) {
    const Value* v = vars().find(name);
    return v && v->isObject() ? std::dynamic_pointer_cast<T>(v->asObject()) : nullptr;
}

// Tests the names in order and stops at the first one held elsewhere. The names taken stay
// held until the process ends, so that a later start of either build finds one of them.
bool anotherInstanceRuns() {
    const std::string own = os::programFileName();
    if (os::isHeldElsewhere(own)) return true;
    for (const std::string fixed : {"Tarsodex.Exe", "Tarsodex64.Exe"})
        if (fixed != own && os::isHeldElsewhere(fixed)) return true;
    return false;
}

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
    const std::string user = os::userName();
    const std::string head = "pdf_zTarsoUpdf " + setting + " " + user;
    const std::string date = rt::formatDate(rt::today());
    log(head + date + " " + now());
    const bool refused =
        !rt::trim(setting).empty() && !rt::textEquals(setting, user) && vars().text("YNROFAVE").empty();
    log(head + (refused ? " NO " : " SI ") + date + " " + now());
    return !refused;
}

// Nothing may escape the timer action; RTIMER guards its own steps.
void tick() {
    try {
        rt::Args none;
        rt::registry().call("RTIMER", none);
    } catch (const std::exception&) {}
}

void showTray(gui::Window& window, const gui::IconPtr& icon) {
    auto tray = std::make_shared<gui::Tray>(window, icon, kWindowTitle);
    tray->onLeftClick([](int, int) { gui::showInformation("Left CLick"); });
    tray->onRightClick([](int row, int col) {
        if (auto t = objectVar<gui::Tray>("OTRAY")) MENUTRAY(row, col, *t);
    });
    vars().assign("OTRAY", object(tray));
}

// The handlers read the objects from their variables: capturing them would keep the window
// alive from inside itself.
void runMainWindow() {
    auto icon = std::make_shared<gui::Icon>("MorvantaR.ICO");
    vars().assign("OICON", object(icon));
    auto window = std::make_shared<gui::Window>(kWindowTitle, icon);
    vars().assign("OAPP", object(window));
    auto timer = std::make_shared<gui::Timer>(*window, kTimerMs, tick);
    vars().assign("OTIMER", object(timer));
    timer->start();

    window->onInit([] {
        if (auto w = objectVar<gui::Window>("OAPP")) {
            if (auto i = objectVar<gui::Icon>("OICON")) showTray(*w, i);
        }
    });
    window->onRightButtonDown([] {
        if (auto t = objectVar<gui::Tray>("OTRAY")) t->setToolTip("Hola");
    });
    window->onValidClose([] {
        if (auto t = objectVar<gui::Tray>("OTRAY")) t->end();
        return true;
    });
    window->showNormal();
    gui::Application::instance().run(*window);
}

}  // namespace

void MAIN(std::string_view documentNumber) {
    rt::VarScope scope;
    for (const char* name : {"OCONEXIONE", "OCONEXIONCFE", "OCONEXIONM", "OTRAY", "OAPP"}) vars().declare(name);
    vars().declare("NTIMER", Value(0));
    vars().declare("YNROFAVE", Value(std::string(documentNumber)));

    if (anotherInstanceRuns()) return;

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
    runMainWindow();
}

void MENUTRAY(int row, int col, gui::Tray& tray) {
    tray.showMenu({{rt::W1252("Cerrar Aplicación"),
                    [] {
                        if (auto w = objectVar<gui::Window>("OAPP")) w->close();
                    }}},
                  row, col);
}

void registerStartupRoutines() {
    auto& r = rt::registry();
    r.add("MAIN", [](rt::Args& a) {
        MAIN(a[0].isText() ? a[0].asText() : std::string());
        return Value();
    });
    r.add("MENUTRAY", [](rt::Args& a) {
        MENUTRAY(static_cast<int>(a[0].asNumber()), static_cast<int>(a[1].asNumber()), *a[2].asObjectOf<gui::Tray>());
        return Value();
    });
}

}  // namespace frame
