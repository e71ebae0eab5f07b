#include "board/cycle.h"

#include "board/form.h"
#include "board/poster.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/gui/gui.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {
namespace {

using rt::Value;
using rt::vars;

// In the date columns of the tasks this day means "not set".
const rt::Date kNotSet = rt::Date::fromYmd(2008, 1, 1);

// The employee form: each value from the Personal column of the same name, in this order.
// clang-format off
constexpr const char* kEmployeeForm[] = {
    "codper", "tdper",  "rifper", "rifperdv", "fecinc", "fecret", "perasr", "pnajuex", "conces",
    "nomper", "apeper", "repcon", "sucper",   "dirper", "telper", "zonpos", "pais",    "ciudad",
    "estado", "correo", "pagweb", "codzon",   "fecnac", "sexo",   "edociv", "nacion",  "codgruter"};
// clang-format on
static_assert(std::size(kEmployeeForm) == 27);

// The sums of CanOpe per operation over the counted tasks: those of a sold order from ZFECINIE
// on, then the conditions of the figure, then those of the entry's scope.
constexpr const char* kSumHead = "Select T.CodOpe, Sum(T.CanOpe) As CanOpe From TareasyTickets T";
constexpr const char* kCounted = " Where T.StatusTA = 1 And T.NroFave <> '' And T.fecha >= ?";
constexpr const char* kSumTail = " Group By T.CodOpe";

enum Figure { kPending, kInProcess, kDone };
// clang-format off
constexpr const char* kFigureConditions[] = {
    /* pending */    " And T.FechaITT = ? And T.FechaFTT = ? And T.FechaFOpe = ?",
    /* in process */ (" And T.FechaIOpe <= ? And T.FechaIOpe <> ? And T.FechaFOpe = ? And T.CanTickImp <> 0"
                      " And T.FechaITT <> ? And T.FechaFTT = ?"),
    /* done */       " And T.FechaIOpe <= ? And T.CanTickImp <> 0 And T.FechaFTT = ?"};
// clang-format on

struct Scope {
    const char* join;
    const char* condition;  // with one bound value, or ""
};
constexpr Scope kAllTasks{"", ""};
constexpr Scope kOfGroup{" Inner Join Articulos A On A.CodArt = T.CodArt", " And A.CodGru = ?"};
constexpr Scope kOfEmployee{"", " And T.CodPer = ?"};

using Figures = std::array<FormNumber, 3>;  // pending, in process, done

bool anyFigure(const Figures& f) { return f[kPending].value != 0 || f[kInProcess].value != 0 || f[kDone].value != 0; }

struct OperationEntry {
    std::string code;
    std::string group;  // "" for the operation's own entry
    FormNumber goal;
    Figures figures{};
};

struct EmployeeEntry {
    std::string code;
    std::string section;
    std::string name;
    Figures figures{};
};

struct SumRow {
    std::string operation;
    FormNumber sum;
};

// A query of the run that could not be opened: the rest of the run is skipped.
struct QueryFailed {};

void step(int n) {
    std::string line(1, '=');  // built in steps: GCC 12 warns wrongly on "=" + std::to_string(n)
    line += std::to_string(n);
    frame::appendLog(frame::kBoardLog, line + " " + frame::logStamp());
}

std::string trimmedText(const ado::Recordset& rs, std::string_view column) {
    return rt::trim(rt::textOrEmpty(rs.value(column)));
}

std::string boardForm(const std::string& operation, const std::string& day, const Figures& f, const FormNumber& goal,
                      const std::string& line) {
    return formBody({{"operacion", operation},
                     {"fecdes", day},
                     {"fechas", day},
                     {"pendientes", f[kPending].text()},
                     {"procesando", f[kInProcess].text()},
                     {"realizados", f[kDone].text()},
                     {"meta", goal.text()},
                     {"linea", line}});
}

class BoardRun {
public:
    // Closes ORCS and OCONEXION and opens the company database again, with ORCS on "numeros";
    // false when it does not open.
    bool connect();
    // The rest of the run on that connection: employees, entries, figures and the board.
    void publish();

private:
    std::shared_ptr<ado::Recordset> open(std::string_view sql, std::vector<Value> params = {});
    std::vector<SumRow> sums(Figure figure, const Scope& scope, const Value& key = {});

    void pushEmployees();
    void loadEntries();
    void operationFigures();
    void groupFigures();
    void employeeFigures();
    void postBoard();

    std::shared_ptr<ado::Connection> conn_;
    std::string address_;
    rt::Date today_;
    rt::Date firstDay_;
    std::vector<std::string> groups_;
    std::vector<OperationEntry> operations_;
    std::vector<EmployeeEntry> employees_;
};

bool BoardRun::connect() {
    frame::closeTemplateAndConnection("OCONEXION");
    frame::DatabaseOpen db = frame::openDatabase(vars().text("ZCODEMP"), frame::Logging::Silent);
    if (!db.opened.ok()) return false;
    conn_ = db.conn;
    vars().assign("OCONEXION", Value(rt::ObjectPtr(conn_)));
    frame::openTemplateRecordset(conn_, frame::Logging::Silent);
    step(3);
    return true;
}

void BoardRun::publish() {
    today_ = rt::today();
    firstDay_ = vars().date("ZFECINIE");
    address_ = vars().text("ZAPIWEBURLTP");
    try {
        pushEmployees();
        step(4);
        loadEntries();
        step(6);
        operationFigures();
        groupFigures();
        step(11);
        employeeFigures();
        step(12);
        postBoard();
        for (int n : {14, 15, 16, 17}) step(n);
    } catch (const QueryFailed&) {
        vars().assign("ORCS", Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn_, "Select * From Numeros"))));
    }
}

// ORCS pointed at the query.
std::shared_ptr<ado::Recordset> BoardRun::open(std::string_view sql, std::vector<Value> params) {
    auto rs = frame::ABRETABLAMYSQL(conn_, sql, params);
    vars().assign("ORCS", Value(rt::ObjectPtr(rs)));
    if (!rs->isOpen()) throw QueryFailed{};
    return rs;
}

std::vector<SumRow> BoardRun::sums(Figure figure, const Scope& scope, const Value& key) {
    std::vector<Value> params{Value(firstDay_)};
    switch (figure) {
    case kPending: params.insert(params.end(), {Value(kNotSet), Value(kNotSet), Value(kNotSet)}); break;
    case kInProcess:
        params.insert(params.end(), {Value(today_), Value(kNotSet), Value(kNotSet), Value(kNotSet), Value(kNotSet)});
        break;
    case kDone: params.insert(params.end(), {Value(today_), Value(today_)}); break;
    }
    if (*scope.condition) params.push_back(key);
    auto rs =
        open(std::string(kSumHead) + scope.join + kCounted + kFigureConditions[figure] + scope.condition + kSumTail,
             std::move(params));
    std::vector<SumRow> rows;
    for (; !rs->eof(); rs->moveNext()) rows.push_back({trimmedText(*rs, "CodOpe"), numberField(*rs, "CanOpe")});
    return rows;
}

// Each changed employee to the web application; an answer that begins with "OK" marks the row
// sent. Any other answer, or none, leaves it for the next run.
void BoardRun::pushEmployees() {
    auto rs = open("Select * From Personal Where StatusW=1");
    const std::string url = address_ + "/apiweb/personal.php";
    for (; !rs->eof(); rs->moveNext()) {
        FormPairs form;
        for (const char* column : kEmployeeForm) form.emplace_back(column, fieldText(*rs, column));
        const rt::Result<std::string> answer = GETURL(url, formBody(form));
        if (answer.ok() && answer.value().starts_with("OK")) rs->updateOrCancel({{"StatusW", Value(0)}});
    }
}

void BoardRun::loadEntries() {
    auto rs = open("Select * From Personal Where PERASR=1");
    for (; !rs->eof(); rs->moveNext()) {
        employees_.push_back({trimmedText(*rs, "CodPer"), trimmedText(*rs, "CodSec"),
                              trimmedText(*rs, "NomPer") + " " + trimmedText(*rs, "ApePer")});
    }
    rs = open("Select * From Grupos");
    for (; !rs->eof(); rs->moveNext()) groups_.push_back(trimmedText(*rs, "CodGru"));
    rs = open("Select * From Operaciones Where TipOpe = 2 Order by IdOpe");
    for (; !rs->eof(); rs->moveNext()) {
        const std::string code = trimmedText(*rs, "CodOpe");
        const FormNumber goal = numberField(*rs, "Meta");
        operations_.push_back({code, "", goal});
        for (const std::string& group : groups_) operations_.push_back({code, group, goal});
    }
}

void BoardRun::operationFigures() {
    for (Figure figure : {kPending, kInProcess, kDone}) {
        for (const SumRow& row : sums(figure, kAllTasks)) {
            for (OperationEntry& e : operations_) {
                if (e.code == row.operation && e.group.empty()) {
                    e.figures[figure] = row.sum;
                    break;
                }
            }
        }
        step(figure == kPending ? 7 : figure == kInProcess ? 9 : 10);
    }
}

void BoardRun::groupFigures() {
    for (const std::string& group : groups_) {
        for (Figure figure : {kPending, kInProcess, kDone}) {
            for (const SumRow& row : sums(figure, kOfGroup, Value(group))) {
                for (OperationEntry& e : operations_) {
                    if (e.code == row.operation && e.group == group) {
                        e.figures[figure] = row.sum;
                        break;
                    }
                }
            }
        }
    }
}

// An employee's figures are the totals over all the operations the employee worked on.
void BoardRun::employeeFigures() {
    for (EmployeeEntry& e : employees_) {
        for (Figure figure : {kPending, kInProcess, kDone}) {
            FormNumber total;
            for (const SumRow& row : sums(figure, kOfEmployee, Value(e.code))) total += row.sum;
            e.figures[figure] = total;
        }
    }
}

// The answers of the board posts are not looked at: a row that did not arrive is missing from
// the board until the next run.
void BoardRun::postBoard() {
    const std::string url = address_ + "/apiweb/tablero1.php";
    const std::string day = frame::NTOCSQL(today_);
    const auto post = [&](const std::string& body) { (void)GETURL(url, body); };
    post(formBody({{"truncate", "SI"}}));
    for (const OperationEntry& e : operations_)
        if (anyFigure(e.figures)) post(boardForm(e.code, day, e.figures, e.goal, "LINEA: " + e.group));
    step(13);
    for (const EmployeeEntry& e : employees_)
        if (anyFigure(e.figures)) post(boardForm(e.name, day, e.figures, FormNumber{}, "SECCION: " + e.section));
    step(14);
}

bool busy() {
    const Value* flag = vars().find("NTIMER");
    return flag && flag->isNumber() && flag->asNumber() == 1;
}

}  // namespace

void RTIMER() {
    rt::RunningRoutine running("RTIMER");
    try {
        step(1);
        if (busy()) return;  // a run is in progress: this tick is dropped
        vars().assign("NTIMER", Value(1));
    } catch (const std::exception&) {
        return;
    }
    try {
        step(2);
        gui::processPendingOnce();
        BoardRun run;
        if (run.connect()) run.publish();
    } catch (const std::exception& e) {
        frame::logFailure(frame::kBoardLog, "Error RTIMER " + frame::logStamp(), e.what());
    }
    // The flag must not stay set, or no later tick would ever run.
    vars().assign("NTIMER", Value(0));
}

void registerCycleRoutines() {
    rt::registry().add("RTIMER", [](rt::Args&) {
        RTIMER();
        return Value();
    });
}

}  // namespace board
