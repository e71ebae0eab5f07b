#pragma once

// The board cycle in-process: a program folder with its "Errores" folder, the board's settings,
// a company database of its own on the shared server, the board web application on loopback
// and a clock fixed at 14/03/2025 10:20:30.

#include "board/settings.h"
#include "runtime/vars.h"
#include "support/boardweb.h"
#include "support/dbserver.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/tempdir.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace boardtest {

using Lines = std::vector<std::string>;

inline constexpr const char* kToday = "2025-03-14";
inline constexpr const char* kNotSet = "2008-01-01";
inline constexpr const char* kStamp = " 14/03/2025 10:20:30";

// One production task; the defaults make a pending task of a sold order dated today.
struct Task {
    std::string operation = "OP1";
    std::string quantity = "1";
    std::string article = "A1";
    std::string employee = "";
    std::string fecha = kToday;
    std::string ticketStart = kNotSet, ticketEnd = kNotSet;
    std::string operationStart = kNotSet, operationEnd = kNotSet;
    int printed = 0;
    int status = 1;
    std::string order = "FE1";
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock->setWall({rt::Date::fromYmd(2025, 3, 14), 10, 20, 30});
        scope = std::make_unique<rt::VarScope>();
        board::createBoardSettings();
        const auto& s = db.server();
        set("ZPORTBD", rt::Value(s.port));
        setText("ZUSUARIOBD", s.user);
        setText("CIP", s.host);
        setText("CPASS", s.password);
        setText("ZCODEMP", db.name());
        setText("ZAPIWEBURLTP", web.address());
        set("ZFECINIE", rt::Value(rt::Date::fromYmd(2025, 2, 1)));
        for (const char* name : {"OCONEXION", "ORCS"}) rt::vars().declare(name);
        rt::vars().declare("NTIMER", rt::Value(0));
    }
    void TearDown() override { scope.reset(); }

    static void setText(const std::string& name, const std::string& text) { set(name, rt::Value(text)); }
    static void set(const std::string& name, rt::Value v) { rt::vars().assign(name, std::move(v)); }

    void addTask(const Task& t) const {
        auto q = [](const std::string& s) { return "'" + s + "'"; };
        db.exec(
            "INSERT INTO TareasyTickets (CodOpe, CanOpe, CodArt, CodPer, fecha, FechaITT, FechaFTT, FechaIOpe, "
            "FechaFOpe, CanTickImp, StatusTA, NroFaVe) VALUES (" +
            q(t.operation) + ", " + t.quantity + ", " + q(t.article) + ", " + q(t.employee) + ", " + q(t.fecha) + ", " +
            q(t.ticketStart) + ", " + q(t.ticketEnd) + ", " + q(t.operationStart) + ", " + q(t.operationEnd) + ", " +
            std::to_string(t.printed) + ", " + std::to_string(t.status) + ", " + q(t.order) + ")");
    }

    // The lines of "Errores\eTablero.txt".
    Lines log() const { return testsupport::crlfLines(testsupport::readFile(dir.path() / "Errores" / "eTablero.txt")); }
    void clearLog() const { testsupport::writeFile(dir.path() / "Errores" / "eTablero.txt", ""); }

    // The bodies posted to one path of the web application, in order, from the first'th request on.
    Lines bodies(const std::string& path, std::size_t first = 0) const {
        Lines out;
        const auto all = web.requests();
        for (std::size_t i = first; i < all.size(); ++i)
            if (all[i].path == path) out.push_back(all[i].body);
        return out;
    }

    std::string statusW(const std::string& employee) const {
        return db.scalar("SELECT StatusW FROM Personal WHERE codper = '" + employee + "'");
    }

    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path(), testsupport::ProgramFolder::WithLogs};
    testsupport::ScopedTestClock clock;
    testsupport::CompanyDb db;  // Grupos G1, article A1 of G1, employee V1 on the board (section S1)
    testsupport::BoardWebApp web;
    std::unique_ptr<rt::VarScope> scope;
};

inline const std::string kPersonal = "/apiweb/personal.php";
inline const std::string kBoard = "/apiweb/tablero1.php";

// A figure as posted: the text right-aligned in its width with blanks, each blank a "+".
inline std::string figure(const std::string& text, std::size_t width) {
    return std::string(width - text.size(), '+') + text;
}
inline std::string whole(const std::string& text) { return figure(text, 10); }
inline std::string decimal(const std::string& text) { return figure(text, 13); }

// A board row of today as posted (the operation and the line already encoded).
inline std::string boardRow(const std::string& operation, const std::string& pending, const std::string& inProcess,
                            const std::string& done, const std::string& goal, const std::string& line) {
    return "operacion=" + operation + "&fecdes=2025-03-14&fechas=2025-03-14&pendientes=" + pending +
           "&procesando=" + inProcess + "&realizados=" + done + "&meta=" + goal + "&linea=" + line;
}

}  // namespace boardtest
