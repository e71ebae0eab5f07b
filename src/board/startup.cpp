#include "board/startup.h"

#include "board/cycle.h"
#include "board/settings.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "frame/shell.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <cmath>
#include <limits>

namespace board {
namespace {

using rt::Value;
using rt::vars;

constexpr double kDefaultMinutes = 10;

// The company marked '*' in the administration database. False on a run-time failure (the
// selection cannot be read, say); a connection that does not open changes nothing.
bool readDefaultCompany() {
    try {
        frame::DatabaseOpen db = frame::openDatabase("morvantae", frame::Logging::Silent);
        vars().assign("OCONEXIONE", Value(rt::ObjectPtr(db.conn)));
        if (!db.opened.ok()) return true;
        auto marked = frame::ABRETABLAMYSQL(db.conn, "Select * From Empresas Where Marca = '*'");
        if (marked->eof()) return true;
        vars().assign("ZCODEMP", Value(rt::trim(rt::textOrEmpty(marked->value("CODEMP")))));
        // A company without a first date keeps today's.
        if (const Value first = marked->value("FECINIE"); !first.isEmpty())
            vars().assign("ZFECINIE", Value(first.asDate()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool prepareBoard() {
    createBoardSettings();
    frame::emptyLog(frame::kBoardLog);
    frame::appendLog(frame::kBoardLog, "");  // the log starts with one empty line

    frame::INIMORVANTA("Morvanta.ini");
    frame::readConnectionFile();

    if (!readDefaultCompany()) {
        frame::startupFailed("the administration database morvantae", "its table Empresas cannot be read");
        return false;
    }
    std::string line(1, '=');  // no blank between the company and the date
    line += vars().text("ZCODEMP");
    frame::appendLog(frame::kBoardLog, line + rt::formatDate(rt::today()) + " " + rt::timeText());

    frame::readFinalSettings();

    if (!frame::userMayRun(vars().text("ZAPIWEBUSERTP"))) return false;
    return !rt::trim(vars().text("ZAPIWEBURLTP")).empty();
}

void MAIN() {
    rt::RunningRoutine running("MAIN");
    frame::enterProgramFolder();
    rt::VarScope scope;
    for (const char* name : {"OCONEXIONE", "OCONEXION", "ORCS", "OTRAY", "OAPP"}) vars().declare(name);
    vars().declare("NTIMER", Value(0));

    if (frame::anotherInstanceRuns({"Tarsoplan.Exe", "Tarsoplan64.Exe"})) return;
    // Text is Windows-1252 with the Spanish rules and dates read and written as dd/mm/yyyy
    // with the century epoch 1920 throughout the runtime; nothing to select here.
    if (!prepareBoard()) return;
    frame::runMainWindow({.title = "Morvanta Ip",
                          .toolTip = rt::W1252("Morvanta Tablero de Producción"),
                          .intervalMs = timerIntervalMs(vars().number("ZTIMETARSOPLAN")),
                          .timerAction = RTIMER,
                          .beforeTimer = RTIMER});
}

void registerStartupRoutines() {
    rt::registry().add("MAIN", [](rt::Args&) {
        MAIN();
        return Value();
    });
}

int timerIntervalMs(double minutes) {
    if (!(minutes > 0)) minutes = kDefaultMinutes;
    const double ms = std::round(minutes * 60000);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : std::max(1, static_cast<int>(ms));
}

}  // namespace board
