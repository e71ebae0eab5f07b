/*
 * Carries a program from its first start-up steps into the message loop of its main window. The
 * connection-file and settings steps pass their results on through program-wide variables, and
 * each re-read of the settings relies on the ZCODEMP assigned just before it. The window, icon,
 * timer and tray objects are held in such variables too, where the event handlers look them up
 * when an event arrives. Failures before the window opens go through startupFailed(), which sets
 * the exit status; exceptions from the programs' own actions are dropped so that the loop goes on.
 */
#include "frame/shell.h"

#include "frame/connfile.h"
#include "frame/settings.h"
#include "platform/os/os.h"
#include "runtime/expr.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <cstdio>
#include <memory>

namespace frame {
namespace {

using rt::Value;
using rt::vars;

// Runs an action of the program; nothing it raises reaches the message loop.
void runGuarded(const std::function<void()>& action) {
    // An action may be left empty, as beforeTimer is when a program has nothing to do at that
    // point.
    if (!action) return;
    try {
        action();
    } catch (const std::exception&) {}
}

// A screen position given by an expression, kept within what a screen can have.
int screenPosition(const Value& v) { return rt::clampedInt(v.asNumber(), -1e6, 1e6); }

void showTray(gui::Window& window, const gui::IconPtr& icon, const std::string& toolTip) {
    auto tray = std::make_shared<gui::Tray>(window, icon, toolTip);
    tray->onLeftClick([](int, int) { gui::showInformation("Left CLick"); });
    tray->onRightClick([](int row, int col) {
        if (auto t = vars().object<gui::Tray>("OTRAY")) MENUTRAY(row, col, *t);
    });
    // The local pointer ends with this function, so this variable is what keeps the tray icon
    // alive; the handlers above do not hold it.
    vars().assign("OTRAY", Value(rt::ObjectPtr(tray)));
}

// The one copy of the exit status, written by startupFailed() and read by exitStatus().
int& status() {
    static int value = 0;
    return value;
}

}  // namespace

void enterProgramFolder() { os::setCurrentFolder(os::programFolder()); }

void startupFailed(std::string_view step, std::string_view reason) {
    status() = 1;
    // Step and reason arrive in the runtime's Windows-1252 and are converted for output. The line
    // is written by length and not as a format, so a percent sign in a reason is harmless.
    const std::string line =
        os::programFileName() + ": start-up failed: " + rt::toUtf8(step) + ": " + rt::toUtf8(reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int exitStatus() { return status(); }

// Needs ZCLAVEIP from an earlier settings read. ZCODEMP must be assigned before INIMORVANTA()
// runs, because the file search uses it.
void readConnectionFile() {
    const std::string ipText = readConnectionText(vars().text("ZCLAVEIP"));
    vars().assign("IPTXT", Value(ipText));
    vars().assign("ZCODEMP", Value(connectionLine(ipText, 3)));
    INIMORVANTA("Morvanta.ini");  // now with the company code: its own folder of settings first
    // Assigned after the settings read, so the connection file's lines prevail over anything that
    // read may have put there.
    vars().assign("CIP", Value(connectionLine(ipText, 1)));
    vars().assign("CPASS", Value(connectionLine(ipText, 2)));
}

void readFinalSettings() {
    if (!rt::trim(vars().text("ZBASEDEDATOS")).empty()) vars().assign("ZCODEMP", vars().read("ZBASEDEDATOS"));
    INIMORVANTA("Morvanta.ini");
    // ZRUTINI is looked at only now because the read just above may have set it. Values in the
    // second file override those of the first.
    if (const std::string folder = vars().text("ZRUTINI"); !rt::trim(folder).empty())
        INIMORVANTA("Morvanta2.ini", folder);
}

bool anotherInstanceRuns(const std::vector<std::string>& fixedNames) {
    const std::string own = os::programFileName();
    std::vector<std::string> names{own};
    for (const std::string& fixed : fixedNames)
        if (fixed != own) names.push_back(fixed);
    for (const std::string& name : names) {
        const rt::Result<bool> held = os::isHeldElsewhere(name);
        if (!held.ok()) {
            // Without a lock of its own the program could run twice: it does not start.
            startupFailed("the single-instance lock", rt::fromUtf8(held.reason()));
            return true;
        }
        // An instance found running leaves the exit status at 0, while a failed lock above sets it
        // to 1.
        if (held.value()) return true;
    }
    return false;
}

bool userMayRun(std::string_view userSetting) {
    // The setting has to be the left operand: "caja01" lets the user "caja" through, but "caja"
    // does not let "caja01" through.
    return rt::trim(userSetting).empty() || rt::textEquals(userSetting, os::userName());
}

void runMainWindow(const MainWindow& setup) {
    auto icon = std::make_shared<gui::Icon>(os::programPath("MorvantaR.ICO"));
    vars().assign("OICON", Value(rt::ObjectPtr(icon)));
    auto window = std::make_shared<gui::Window>(setup.title, icon);
    vars().assign("OAPP", Value(rt::ObjectPtr(window)));
    // Runs while OICON and OAPP exist but OTIMER does not, so no tick can fall into it.
    runGuarded(setup.beforeTimer);
    auto timer =
        std::make_shared<gui::Timer>(*window, setup.intervalMs, [action = setup.timerAction] { runGuarded(action); });
    vars().assign("OTIMER", Value(rt::ObjectPtr(timer)));
    timer->start();

    // The handlers are attached before showNormal(), so the first showing already finds them.
    window->onInit([toolTip = setup.toolTip] {
        auto w = vars().object<gui::Window>("OAPP");
        auto i = vars().object<gui::Icon>("OICON");
        if (w && i) showTray(*w, i, toolTip);
    });
    window->onRightButtonDown([] {
        if (auto t = vars().object<gui::Tray>("OTRAY")) t->setToolTip("Hola");
    });
    // The tray icon is ended while the window still exists; returning true lets the closing go
    // ahead.
    window->onValidClose([] {
        if (auto t = vars().object<gui::Tray>("OTRAY")) t->end();
        return true;
    });
    window->showNormal();
    gui::Application::instance().run(*window);
}

void MENUTRAY(int row, int col, gui::Tray& tray) {
    tray.showMenu({{rt::W1252("Cerrar Aplicación"),
                    [] {
                        // The window is looked up when the item is chosen, and nothing happens if
                        // OAPP holds none.
                        if (auto w = vars().object<gui::Window>("OAPP")) w->close();
                    }}},
                  row, col);
}

void registerShellRoutines() {
    rt::registry().add("MENUTRAY", [](rt::Args& a) {
        // Positions come from an expression and are limited first: a row of 2500000 becomes
        // 1000000.
        MENUTRAY(screenPosition(a[0]), screenPosition(a[1]), *a[2].asObjectOf<gui::Tray>());
        return Value();
    });
}

}  // namespace frame
