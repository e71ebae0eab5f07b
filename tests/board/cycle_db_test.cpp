// The board cycle in-process against a company database and the board web application.

#include "board/cycle.h"

#include "board_fixture.h"
#include "platform/ado/recordset.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

// Every step line of a run that went through.
Lines fullRun() {
    Lines lines;
    for (int n : {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 14, 15, 16, 17}) {
        const std::string number = std::to_string(n);
        lines.push_back("=" + number + kStamp);
    }
    return lines;
}

class BoardCycle : public BoardTest {};

// Two operations and three groups, tasks of one group only: the board is cleared, then gets
// the rows of each operation with figures and of that operation and group, and the board
// employee's row; none for the empty group entries.
TEST_F(BoardCycle, PostsTheRowsOfTheOperationsTheirGroupAndTheEmployeesInOrder) {
    db.exec(
        "INSERT INTO Grupos (CodGru) VALUES ('G2'), ('G3');"
        "INSERT INTO Operaciones (IdOpe, TipOpe, CodOpe, Meta) VALUES (2, 2, 'OP2', 50.5), (1, 2, 'OP1', 100),"
        " (3, 1, 'OP9', 10);"
        "INSERT INTO Personal (codper, nomper, apeper, perasr, CodSec) VALUES ('V2', 'Sin', 'Tareas', 1, 'S2');");
    addTask({.operation = "OP1", .quantity = "5", .employee = "V1"});
    addTask({.operation = "OP1", .quantity = "2.5", .ticketStart = kToday, .operationStart = kToday, .printed = 1});
    addTask({.operation = "OP2",
             .quantity = "3",
             .employee = "V1",
             .ticketStart = kToday,
             .ticketEnd = kToday,
             .operationStart = kToday,
             .printed = 1});
    addTask({.operation = "OP9", .quantity = "8"});                         // not a board operation
    addTask({.operation = "OP1", .quantity = "7", .fecha = "2025-01-31"});  // before ZFECINIE
    addTask({.operation = "OP2", .quantity = "4", .status = 0});
    addTask({.operation = "OP2", .quantity = "4", .order = ""});

    board::RTIMER();

    EXPECT_EQ(log(), fullRun());
    EXPECT_EQ(rt::vars().number("NTIMER"), 0);
    EXPECT_EQ(bodies(kPersonal), Lines{});
    const Lines expected{
        "truncate=SI",
        boardRow("OP1", decimal("5.00"), decimal("2.50"), whole("0"), decimal("100.00"), "LINEA%3A+"),
        boardRow("OP1", decimal("5.00"), decimal("2.50"), whole("0"), decimal("100.00"), "LINEA%3A+G1"),
        boardRow("OP2", whole("0"), whole("0"), decimal("3.00"), decimal("50.50"), "LINEA%3A+"),
        boardRow("OP2", whole("0"), whole("0"), decimal("3.00"), decimal("50.50"), "LINEA%3A+G1"),
        boardRow("Vendedor+Demo", decimal("5.00"), whole("0"), decimal("3.00"), whole("0"), "SECCION%3A+S1"),
    };
    EXPECT_EQ(bodies(kBoard), expected);
    for (const auto& r : web.requests()) EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
}

// An answer that begins with "OK" (also after a byte-order mark) marks the employee sent; "ok",
// any other answer or none leaves it marked changed. The form carries the 27 columns in their
// value forms; texts stand as they are and arrive intact, and NULLs are sent as the empty value
// of their column's kind.
TEST_F(BoardCycle, PushesTheChangedEmployeesAndMarksThoseTheWebApplicationAccepted) {
    db.exec(
        "INSERT INTO Personal (codper, tdper, rifper, rifperdv, fecinc, perasr, nomper, apeper, dirper, telper, zonpos,"
        " pais, ciudad, correo, fecnac, sexo, edociv, nacion, StatusW) VALUES ('E1', 2, '79123456', '1', '2020-05-04',"
        " 0, ' Ana ', 'Peña & Hijos = +1', 'Calle 1 # 2-3', '6011234567', '11001', 'Colombia', 'Bogotá',"
        " 'ana@example.com', '1990-12-31', 2, 1, 'Colombiana', 1);"
        "INSERT INTO Personal (codper, StatusW) VALUES ('E2', 1), ('E3', 1), ('E4', 1), ('E6', 0), ('E7', 1);"
        "INSERT INTO Personal (codper, tdper, rifper, fecinc, nomper, apeper, CodSec, perasr, StatusW)"
        " VALUES ('E5', NULL, NULL, NULL, NULL, NULL, NULL, 1, 1);");
    addTask({.operation = "OP1", .quantity = "1", .employee = "E5"});
    web.setAnswers(
        {{"codper=E2&", "ok"}, {"codper=E3&", "NO"}, {"codper=E4&", "OK, guardado"}, {"codper=E7&", "\xEF\xBB\xBFOK"}});

    board::RTIMER();

    EXPECT_EQ(log(), fullRun());
    const Lines sent = bodies(kPersonal);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0],
              "codper=E1&tdper=" + whole("2") +
                  "&rifper=79123456&rifperdv=1&fecinc=2020-05-04&fecret=2008-01-01"
                  "&perasr=" +
                  whole("0") + "&pnajuex=" + whole("1") + "&conces=" + whole("1") +
                  "&nomper=+Ana+&apeper=Pe%C3%B1a+%26+Hijos+%3D+%2B1&repcon=&sucper=&dirper=Calle+1+%23+2-3"
                  "&telper=6011234567&zonpos=11001&pais=Colombia&ciudad=Bogot%C3%A1&estado=&correo=ana%40example.com"
                  "&pagweb=&codzon=&fecnac=1990-12-31&sexo=" +
                  whole("2") + "&edociv=" + whole("1") + "&nacion=Colombiana&codgruter=");
    EXPECT_NE(web.requests()[0].pairs.find(R"(["apeper", "Peña & Hijos = +1"])"), std::string::npos)
        << web.requests()[0].pairs;
    EXPECT_EQ(sent[4].substr(0, sent[4].find("&pnajuex")),
              "codper=E5&tdper=" + whole("0") +
                  "&rifper=&rifperdv=&fecinc=0000-00-00&fecret=2008-01-01&perasr=" + whole("1"));
    EXPECT_NE(sent[4].find("&nomper=&apeper=&"), std::string::npos) << sent[4];

    // clang-format off
    const std::pair<const char*, const char*> states[] = {
        {"E1", "0"}, {"E2", "1"}, {"E3", "1"}, {"E4", "0"}, {"E5", "0"}, {"E6", "0"}, {"E7", "0"}};
    // clang-format on
    for (const auto& [employee, state] : states) EXPECT_EQ(statusW(employee), state) << employee;

    // The employee without names or section still has its board row.
    const Lines rows = bodies(kBoard);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), boardRow("+", decimal("1.00"), whole("0"), whole("0"), whole("0"), "SECCION%3A+"));

    // The next run sends only those still marked.
    const std::size_t before = web.requests().size();
    board::RTIMER();
    EXPECT_EQ(bodies(kPersonal, before).size(), 2u);
}

// Which figure a task counts in, by its dates, its printed tickets and its date against ZFECINIE.
TEST_F(BoardCycle, CountsATaskAsPendingInProcessOrDoneByItsDates) {
    db.exec("INSERT INTO Operaciones (IdOpe, TipOpe, CodOpe, Meta) VALUES (1, 2, 'OP1', 0)");
    const Task inProcess{.quantity = "2", .ticketStart = kToday, .operationStart = kToday, .printed = 1};
    auto with = [&](auto change) {
        Task t = inProcess;
        change(t);
        return t;
    };
    struct Case {
        const char* what;
        Task task;
        const char* figures;  // pending/in process/done of the operation's row, or "none"
    };
    const Case cases[] = {
        {"not started", Task{.quantity = "2"}, "2/0/0"},
        {"dated ZFECINIE", Task{.quantity = "2", .fecha = "2025-02-01"}, "2/0/0"},
        {"in process", inProcess, "0/2/0"},
        {"ticket ended today", with([](Task& t) { t.ticketEnd = kToday; }), "0/0/2"},
        {"ended today, operation too", with([](Task& t) { t.ticketEnd = t.operationEnd = kToday; }), "0/0/2"},
        {"operation ended, ticket open", with([](Task& t) { t.operationEnd = kToday; }), "none"},
        {"no ticket printed", with([](Task& t) { t.printed = 0; }), "none"},
        {"operation starts tomorrow", with([](Task& t) { t.operationStart = "2025-03-15"; }), "none"},
        {"ended yesterday", with([](Task& t) { t.ticketEnd = "2025-03-13"; }), "none"},
        {"in process, before ZFECINIE", with([](Task& t) { t.fecha = "2025-01-31"; }), "none"},
        {"done, before ZFECINIE", with([](Task& t) { t.fecha = "2025-01-31", t.ticketEnd = kToday; }), "none"},
        {"pending, before ZFECINIE", Task{.quantity = "2", .fecha = "2025-01-31"}, "none"},
    };
    for (const Case& c : cases) {
        db.exec("DELETE FROM TareasyTickets");
        addTask(c.task);
        const std::size_t before = web.requests().size();
        board::RTIMER();
        std::string got = "none";
        for (const std::string& body : bodies(kBoard, before)) {
            if (!body.starts_with("operacion=OP1&") || !body.ends_with("&linea=LINEA%3A+")) continue;
            auto value = [&](const std::string& key) {
                const std::size_t at = body.find("&" + key + "=") + key.size() + 2;
                std::string v = body.substr(at, body.find('&', at) - at);
                v = v.substr(v.find_first_not_of('+'));
                return v.ends_with(".00") ? v.substr(0, v.size() - 3) : v;
            };
            got = value("pendientes") + "/" + value("procesando") + "/" + value("realizados");
        }
        EXPECT_EQ(got, c.figures) << c.what;
    }
}

// A run that cannot go on ends where it stands and frees the flag; the next run starts afresh.
TEST_F(BoardCycle, EndsEarlyOnABusyFlagAMissingDatabaseOrAQueryThatCannotBeOpened) {
    db.exec("INSERT INTO Personal (codper, StatusW) VALUES ('E1', 1)");

    set("NTIMER", rt::Value(1));
    board::RTIMER();
    EXPECT_EQ(log(), Lines{"=1" + std::string(kStamp)});
    EXPECT_EQ(rt::vars().number("NTIMER"), 1) << "the run in progress keeps its flag";
    set("NTIMER", rt::Value(0));

    clearLog();
    setText("ZCODEMP", "no_such_company");
    board::RTIMER();
    EXPECT_EQ(log(), (Lines{"=1" + std::string(kStamp), "=2" + std::string(kStamp)}));
    EXPECT_EQ(rt::vars().number("NTIMER"), 0);
    EXPECT_TRUE(web.requests().empty());
    setText("ZCODEMP", db.name());

    clearLog();
    db.exec("RENAME TABLE Operaciones TO OperacionesFuera");
    board::RTIMER();
    const Lines all = fullRun();
    EXPECT_EQ(log(), Lines(all.begin(), all.begin() + 4));
    EXPECT_EQ(rt::vars().number("NTIMER"), 0);
    EXPECT_EQ(bodies(kPersonal).size(), 1u) << "the employees went before";
    EXPECT_EQ(statusW("E1"), "0");
    EXPECT_TRUE(bodies(kBoard).empty()) << "the board is not cleared";
    auto orcs = rt::vars().object<ado::Recordset>("ORCS");
    ASSERT_TRUE(orcs);
    EXPECT_TRUE(orcs->isOpen());
    EXPECT_EQ(orcs->source(), "Select * From Numeros");

    // No changed employee and no figure: the board only becomes empty.
    clearLog();
    db.exec("RENAME TABLE OperacionesFuera TO Operaciones");
    board::RTIMER();
    EXPECT_EQ(log(), fullRun());
    EXPECT_EQ(bodies(kBoard), Lines{"truncate=SI"});
}

// Without the web application the run still goes through, and the employees stay marked.
TEST_F(BoardCycle, AWebApplicationThatIsDownLeavesTheEmployeesMarked) {
    db.exec("INSERT INTO Personal (codper, StatusW) VALUES ('E1', 1)");
    setText("ZAPIWEBURLTP", "http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()));
    board::RTIMER();
    EXPECT_EQ(log(), fullRun());
    EXPECT_EQ(statusW("E1"), "1");
    EXPECT_EQ(rt::vars().number("NTIMER"), 0);
}

}  // namespace
