#include "stock/stock.h"

#include "stock/labels.h"

#include "documents/lookups.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/gui/gui.h"
#include "runtime/clock.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace stock {
namespace {

using rt::Value;

bool isText(const Value& v, std::string_view text) { return v.isText() && v.asText() == text; }
bool isNumber(const Value& v, double n) { return v.isNumber() && v.asNumber() == n; }

// 1 when the sign adds to the stock, -1 otherwise.
double direction(const Value& sign) { return isText(sign, "+") ? 1 : -1; }

bool artSerIsOne(const Value& code) { return isNumber(documents::FUNSELART(code, "ArtSer"), 1); }

double cutToStockDecimals(double quantity) {
    return frame::DOSDEC(quantity, static_cast<int>(rt::vars().number("ZDECCANEXI")));
}

// Gives the other writer of the row time to finish, serving window messages meanwhile.
void pauseBeforeRetry() {
    gui::waitDispatching(0.2);
    gui::processPendingOnce();
}

std::string shown(const Value& v) {
    if (v.isText()) return rt::trim(v.asText());
    return v.isEmpty() ? std::string() : rt::describe(v);
}

// After the third refusal the row's part of the movement is lost: say so where it can be found.
void logLostChange(const Movement& m, const Value& depot, double dir) {
    const std::string where = depot.isBlank() ? std::string("existencia propia") : "deposito " + shown(depot);
    frame::cycleLog("Existencia perdida, escritura rechazada: articulo " + shown(m.code) + ", " + where +
                    ", cantidad " + shown(m.quantity) + ", signo " + (dir > 0 ? "+" : "-") + " " + rt::timeText());
}

// Calls f with each {size code, size quantity} pair of the movement. The sizes are a guarded
// step of their own: a fault on one of them skips the remaining ones.
void forEachSize(const Movement& m, const std::function<void(const std::string&, double)>& f) {
    if (m.sizes.isEmpty()) return;
    try {
        for (const Value& pair : *m.sizes.asList()) {
            const rt::List& p = *pair.asList();
            f(p.at(0).asText(), p.at(1).asNumber());
        }
    } catch (const std::exception& e) {
        frame::noteFailure(frame::kCycleLog, "FUNCALEXI sizes " + shown(m.code), e.what());
    }
}

// The article's own stock. Its size quantities follow the sign of the movement's quantity.
void moveArticle(ado::Recordset& row, const Movement& m) {
    const std::string suffix = rt::textOrEmpty(m.suffix);
    const double quantity = m.quantity.asNumber(), dir = direction(m.sign);
    const std::string stockColumn = "CANEXI" + suffix;
    row.setValue(stockColumn, Value(cutToStockDecimals(row.value(stockColumn).asNumber() + dir * quantity)));
    forEachSize(m, [&](const std::string& size, double sizeQuantity) {
        if (quantity < 0) sizeQuantity = -std::fabs(sizeQuantity);
        const std::string column = "TallaE" + suffix + size;
        row.setValue(column, Value(row.value(column).asNumber() + dir * sizeQuantity));
    });
}

// A depot's stock: an existing row moves (its stock cut), a missing one is added with the
// quantities as passed. The size quantities are used as passed.
void moveDepot(ado::Recordset& row, const Movement& m, const Value& depot, double dir) {
    const std::string suffix = rt::textOrEmpty(m.suffix);
    const std::string stockColumn = "CanExiD" + suffix, sizePrefix = "TallaED" + suffix;
    if (row.eof()) {
        if (m.quantity.isBlank()) return;
        row.addNew();
        row.setValue("CodArt", m.code);
        row.setValue("CodDep", depot);
        row.setValue(stockColumn, Value(dir * m.quantity.asNumber()));
        forEachSize(m, [&](const std::string& size, double sizeQuantity) {
            row.setValue(sizePrefix + size, Value(dir * sizeQuantity));
        });
        return;
    }
    row.setValue(stockColumn,
                 Value(cutToStockDecimals(row.value(stockColumn).asNumber() + dir * m.quantity.asNumber())));
    forEachSize(m, [&](const std::string& size, double sizeQuantity) {
        const std::string column = sizePrefix + size;
        row.setValue(column, Value(row.value(column).asNumber() + dir * sizeQuantity));
    });
}

// ---- The article row: CALINV, CALINVE1, CALINVE2 ----

struct ArticleAttempt {
    bool endsOnEmptyQuantityOrDate;
    int statusB;
};

// The attempt after a refused write is the next one; after the last the change is dropped.
// clang-format off
constexpr ArticleAttempt kArticleAttempts[] = {
    {true,  1},  // CALINV
    {false, 2},  // CALINVE1
    {false, 3},  // CALINVE2
};
// clang-format on

// Whether a change dropped after the last refusal is named in the cycle log.
enum class LostChange { Logged, NotLogged };

// True when this attempt or a later one wrote the row.
bool articleAttempt(std::size_t n, const Movement& m, LostChange lost = LostChange::Logged) {
    const ArticleAttempt& attempt = kArticleAttempts[n];
    documents::TemplateClone rows;
    if (!rows) return false;
    if (attempt.endsOnEmptyQuantityOrDate && (m.quantity.isBlank() || m.date.isBlank())) return false;
    if (!rows.open("Select * From Articulos Where CodArt = ?", {m.code}) || rows.rows().eof()) return false;
    ado::Recordset& row = rows.rows();
    const char* dateColumn = isText(m.kind, "C") ? "FECULTC" : "FECULTV";
    if (row.value(dateColumn).asDate() < m.date.asDate()) row.setValue(dateColumn, m.date);
    if (isNumber(row.value("ArtSer"), 1)) moveArticle(row, m);
    row.setValue("StatusB", Value(attempt.statusB));
    if (row.updateOrCancel()) return true;
    if (n + 1 < std::size(kArticleAttempts)) {
        pauseBeforeRetry();
        return articleAttempt(n + 1, m, lost);
    }
    if (lost == LostChange::Logged) logLostChange(m, Value(), direction(m.sign));
    return false;
}

// ---- The depot rows: INVALM, INVALME1, INVALME2 and INVALMT, INVALMTE1, INVALMTE2 ----

enum class StartTest { QuantityAndDepots, None, TransferDepot };

struct DepotAttempt {
    bool transfer;  // the transfer depot's row, with the opposite movement
    bool testsArtSer;
    StartTest start;
    int retry;  // the attempt after a refused write; -1: the change is dropped
    int then;   // run once this attempt and its retries have ended; -1: nothing
};

enum : int { kINVALM, kINVALME1, kINVALME2, kINVALMT, kINVALMTE1, kINVALMTE2 };

// clang-format off
constexpr DepotAttempt kDepotAttempts[] = {
    // row   ArtSer  start test                    retry        then
    {false,  true,   StartTest::QuantityAndDepots, kINVALME1,   kINVALMT},  // INVALM
    {false,  true,   StartTest::None,              kINVALME2,   -1},        // INVALME1
    {false,  true,   StartTest::None,              -1,          -1},        // INVALME2
    {true,   false,  StartTest::TransferDepot,     kINVALMTE1,  -1},        // INVALMT
    {true,   false,  StartTest::TransferDepot,     kINVALMTE2,  -1},        // INVALMTE1
    {true,   false,  StartTest::TransferDepot,     -1,          -1},        // INVALMTE2
};
// clang-format on

bool passesStartTest(StartTest test, const Movement& m) {
    switch (test) {
    case StartTest::QuantityAndDepots:
        return !m.quantity.isBlank() && !(m.depot.isBlank() && m.transferDepot.isBlank());
    case StartTest::TransferDepot: return !m.transferDepot.isBlank();
    case StartTest::None: break;
    }
    return true;
}

void depotAttempt(int n, const Movement& m) {
    const DepotAttempt& attempt = kDepotAttempts[n];
    documents::TemplateClone rows;
    if (!rows || !passesStartTest(attempt.start, m)) return;
    if (attempt.testsArtSer && !artSerIsOne(m.code)) return;
    const Value& depot = attempt.transfer ? m.transferDepot : m.depot;
    if (!depot.isBlank()) {
        if (!rows.open("Select * From Almacenes Where CodArt = ? And CodDep = ?", {m.code, depot})) return;
        const double dir = attempt.transfer ? -direction(m.sign) : direction(m.sign);
        moveDepot(rows.rows(), m, depot, dir);
        if (!rows.rows().updateOrCancel()) {
            if (attempt.retry >= 0) {
                pauseBeforeRetry();
                depotAttempt(attempt.retry, m);
            } else {
                logLostChange(m, depot, dir);
            }
        }
    }
    if (attempt.then >= 0) depotAttempt(attempt.then, m);
}

// ---- Positional arguments of the expression callers ----

Movement movementArgs(const rt::Args& a) { return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]}; }

Movement articleArgs(const rt::Args& a) {
    Movement m;
    m.code = a[0];
    m.date = a[1];
    m.quantity = a[2];
    m.kind = a[3];
    m.sign = a[4];
    m.sizes = a[5];
    m.suffix = a[6];
    return m;
}

Movement depotArgs(const rt::Args& a) {
    Movement m;
    m.code = a[0];
    m.depot = a[1];
    m.quantity = a[2];
    m.sign = a[3];
    m.sizes = a[4];
    m.transferDepot = a[5];
    m.suffix = a[6];
    return m;
}

}  // namespace

void FUNCALEXI(const Movement& m) {
    if (m.code.isBlank()) return;
    try {
        if (artSerIsOne(m.code)) {
            const bool movesBack = m.transferDepot.isBlank() && ((isNumber(m.documentType, 8) && isText(m.kind, "C")) ||
                                                                 (isNumber(m.documentType, 11) && isText(m.kind, "V")));
            // Without a depot the move back undoes the own stock's change, so it runs only when
            // that change was written: undoing a dropped change would leave the stock one quantity
            // off. A dropped change is then not logged either, since the movement as a whole
            // changes no stock and a repair by hand would.
            const bool ownStockMoved =
                m.depot.isBlank() && articleAttempt(0, m, movesBack ? LostChange::NotLogged : LostChange::Logged);
            if (movesBack && (!m.depot.isBlank() || ownStockMoved)) {
                Movement back = m;
                back.quantity = Value(-m.quantity.asNumber());
                CALINV(back);
            }
            if (!m.depot.isBlank() || !m.transferDepot.isBlank()) INVALM(m);
        }
    } catch (const std::exception& e) {
        // The rest of the movement is skipped; the total is recounted all the same.
        frame::noteFailure(frame::kCycleLog, "FUNCALEXI " + shown(m.code), e.what());
    }
    FUNCALINVT(m.code);
}

void CALINV(const Movement& m) { articleAttempt(0, m); }
void CALINVE1(const Movement& m) { articleAttempt(1, m); }
void CALINVE2(const Movement& m) { articleAttempt(2, m); }

void FUNCALINVT(const Value& code) {
    try {
        if (auto conn = rt::vars().object<ado::Connection>("OCONEXIONM"))
            conn->execute(
                "Update Articulos Set CanExiT = CanExi + "
                "IfNull((Select Sum(CanExiD) From Almacenes Where CodArt = ?), 0) Where CodArt = ?",
                {code, code});
    } catch (const std::exception& e) {
        // The next movement of the article recounts it again.
        frame::noteFailure(frame::kCycleLog, "FUNCALINVT " + shown(code), e.what());
    }
}

void INVALM(const Movement& m) { depotAttempt(kINVALM, m); }
void INVALME1(const Movement& m) { depotAttempt(kINVALME1, m); }
void INVALME2(const Movement& m) { depotAttempt(kINVALME2, m); }
void INVALMT(const Movement& m) { depotAttempt(kINVALMT, m); }
void INVALMTE1(const Movement& m) { depotAttempt(kINVALMTE1, m); }
void INVALMTE2(const Movement& m) { depotAttempt(kINVALMTE2, m); }

void registerStockRoutines() {
    rt::Registry& r = rt::registry();
    using Arguments = Movement (*)(const rt::Args&);
    auto add = [&r](std::string_view name, void (*routine)(const Movement&), Arguments arguments) {
        r.add(name, [routine, arguments](rt::Args& a) {
            routine(arguments(a));
            return Value();
        });
    };
    add("FUNCALEXI", FUNCALEXI, movementArgs);
    add("CALINV", CALINV, articleArgs);
    add("CALINVE1", CALINVE1, articleArgs);
    add("CALINVE2", CALINVE2, articleArgs);
    add("INVALM", INVALM, depotArgs);
    add("INVALME1", INVALME1, depotArgs);
    add("INVALME2", INVALME2, depotArgs);
    add("INVALMT", INVALMT, depotArgs);
    add("INVALMTE1", INVALMTE1, depotArgs);
    add("INVALMTE2", INVALMTE2, depotArgs);
    r.add("FUNCALINVT", [](rt::Args& a) {
        FUNCALINVT(a[0]);
        return Value();
    });
    registerLabelRoutines();
}

}  // namespace stock
