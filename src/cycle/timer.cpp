// The timer action: the main loop of the e-invoicing program.

#include "cycle/common.h"
#include "cycle/cycle.h"
#include "cycle/startup.h"

#include "documents/signers.h"
#include "frame/connfile.h"
#include "frame/database.h"
#include "frame/log.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

constexpr std::size_t kMaxCompanies = 15, kListLineWidth = 79, kCodeWidth = 60;

// The company settings that an Empresas row gives, trimmed and in lower case.
constexpr std::pair<const char*, const char*> kCompanySettings[] = {
    {"CODEMP", "ZCODEMP"}, {"NomEmp", "ZNOMEMP"}, {"TelEmp", "ZTELEMP"}, {"ZonEmp", "ZZONEMP"},
    {"CiuEmp", "ZCIUEMP"}, {"EstEmp", "ZESTEMP"}, {"Correo", "ZCORREO"}, {"PagWeb", "ZPAGWEB"}};

// The company's Empresas row into the company settings. Without a row, or when the
// administration database cannot answer (the recordset routine has logged it), the cycles run
// with the code as listed and the settings of the company before.
void loadCompany(const std::string& code) {
    std::shared_ptr<ado::Recordset> row;
    try {
        row = frame::ABRETABLAADO(vars().object<ado::Connection>("OCONEXIONE"),
                                  "Select * From Empresas Where CodEmp = ?", {Value(code)});
        vars().assign("ORCSE", Value(rt::ObjectPtr(row)));
    } catch (const std::exception&) {}
    frame::cycleLog(" Empresa1: " + vars().text("ZCODEMP"));
    try {
        if (!row || row->eof()) return;
        for (const auto& [column, setting] : kCompanySettings)
            vars().assign(setting, Value(rt::lower(rt::trim(textField(*row, column)))));
    } catch (const std::exception&) {}
}

// A sub-cycle returns normally; should anything escape it all the same, the run goes on.
void runCycle(const std::function<void()>& cycle, const char* name) {
    try {
        cycle();
    } catch (const std::exception& e) {
        frame::logFailure(frame::kCycleLog, std::string("Error ") + name + " " + frame::logStamp(), e.what());
    }
}

// Single-document mode ends the program once the document's sales cycle is over.
[[noreturn]] void endSingleDocumentRun() {
    gui::closeWindowTitled(kWindowTitle);
    gui::quit(0);
    gui::endProcess(0);
}

// The flag must not stay set, or no later tick would ever run.
void runFailed(std::string_view reason) {
    if (const Value* saved = vars().find("XCODEMP")) vars().assign("ZCODEMP", *saved);
    vars().assign("NTIMER", Value(0));
    frame::logFailure(frame::kCycleLog, "Error RTIMER " + frame::logStamp(), reason);
    if (!singleDocument().empty()) endSingleDocumentRun();
}

void run(const PdfDrawer& drawPdf) {
    const std::string single = singleDocument();
    const auto listed = os::readWholeFile(os::programPath("tarsodex.txt"));
    const std::vector<std::string> codes = companyCodes(listed.valueOr(""), vars().text("ZCODEMP"));
    rt::List list;
    for (const std::string& code : codes) list.emplace_back(code);
    vars().declare("ACODEMP", Value::list(std::move(list)));
    const std::string ipText = rt::textOrEmpty(vars().readOr("IPTXT", Value()));
    vars().declare("FIP", Value(frame::connectionLine(ipText, 1)));
    vars().declare("FPASS", Value(frame::connectionLine(ipText, 2)));
    vars().declare("XCODEMP", vars().read("ZCODEMP"));
    vars().declare("FCODEMP", Value::text(""));
    frame::cycleLog(" Empresas: " + rt::str(static_cast<double>(codes.size()), 10));

    for (const std::string& code : codes) {
        vars().assign("FCODEMP", Value(code));
        vars().assign("ZCODEMP", Value(code));
        loadCompany(code);
        gui::processPendingOnce();
        runCycle([&] { MRTIMER(drawPdf); }, "MRTIMER");
        if (!single.empty()) endSingleDocumentRun();
        runCycle(MRTIMERC, "MRTIMERC");
    }
}

}  // namespace

std::vector<std::string> companyCodes(std::string_view listText, const std::string& configured) {
    std::vector<std::string> codes;
    const std::vector<std::string> lines = rt::splitLines(listText, kListLineWidth);
    for (std::size_t i = 0; i < lines.size() && i < kMaxCompanies; ++i) {
        std::string code = rt::trim(std::string_view(lines[i]).substr(0, kCodeWidth));
        if (!code.empty()) codes.push_back(std::move(code));
    }
    if (codes.empty()) codes.push_back(configured);
    return codes;
}

void RTIMER(const PdfDrawer& drawPdf) {
    rt::RunningRoutine running("RTIMER");
    try {
        frame::cycleLog("pdf_zpdfFE (Debe terminar en pdf11)");
        if (!vars().logical("ZPDFFE") && singleDocument().empty()) return;
        frame::cycleLog("pdf0");
        if (vars().number("NTIMER") == 1) return;  // a run is in progress: this tick is dropped
    } catch (...) {
        return;
    }

    vars().assign("NTIMER", Value(1));
    rt::VarScope scope;  // FIP, FPASS, ACODEMP, FCODEMP and XCODEMP live for this run
    try {
        frame::cycleLog("pdf1");
        documents::reapSigners();  // those whose document is done are not looked at again
        run(drawPdf);
        vars().assign("ZCODEMP", vars().read("XCODEMP"));
        vars().assign("NTIMER", Value(0));
        frame::cycleLog(" Regresando: " + vars().text("ZCODEMP"));
    } catch (const std::exception& e) {
        runFailed(e.what());
    } catch (...) {
        runFailed("an error that is no exception of the program");
    }
}

void registerCycleRoutines() {
    auto& r = rt::registry();
    r.add("RTIMER", [](rt::Args&) {
        RTIMER();
        return Value();
    });
    r.add("MRTIMER", [](rt::Args&) {
        MRTIMER();
        return Value();
    });
    r.add("MRTIMERC", [](rt::Args&) {
        MRTIMERC();
        return Value();
    });
}

}  // namespace cycle
