// The start-up of the e-invoicing program, end to end: the program (its fast-clock build, whose
// first timer tick comes 0.3 seconds after the start-up) installed in a temporary folder and
// run there against a MariaDB server of its own; and once in-process, through the GUI layer,
// for the window, the tray icon and its menu.

#include "cycle/startup.h"

#include "platform/gui/gui.h"
#include "platform/os/cipher.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/dbserver.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/samples.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using testsupport::Installation;
using testsupport::normalised;
using testsupport::PrivateServer;
using Lines = std::vector<std::string>;

namespace {

// Read once, before main runs; the gate's expected lines and the settings of TheUserGate are built
// from it, so the tests hold under whatever account runs them.
const std::string kUser = os::userName();
// What every timer tick writes first: a tick proves the window and its timer are up.
const std::string kFirstTickLine = "pdf_zpdfFE ";

// The whole log, timer ticks included, for checks that must also see what was written after the
// start-up.
Lines normalisedLog(const Installation& inst) {
    Lines out;
    for (const std::string& line : inst.logLines()) out.push_back(normalised(line));
    return out;
}

// The start-up's lines of the log: those before the first timer tick's.
Lines startUpLog(const Installation& inst) {
    // The prefix is tested on the raw line, before normalising. A log without a tick is returned
    // whole, so this also serves runs that ended at the gate or earlier.
    Lines out;
    for (const std::string& line : inst.logLines()) {
        if (line.starts_with(kFirstTickLine)) break;
        out.push_back(normalised(line));
    }
    return out;
}

// The user gate's first line (no verdict) or its verdict line (" SI " or " NO ").
std::string gate(const std::string& setting, const std::string& verdict = "") {
    // An empty setting leaves two blanks before the user name, and the date follows the name or
    // the verdict without a blank. For a user "build", gate("x", " SI ") gives "pdf_zTarsoUpdf x
    // build SI <date> <time>".
    return "pdf_zTarsoUpdf " + setting + " " + kUser + verdict + "<date> <time>";
}

// For failures before any query could be made. When the connection opens but a table cannot be
// read, the middle line is " Error ADO <time>" instead.
const Lines kAdministrationFails = {" Empresas <time>", " Error <time>", " Empresas NO <time>"};

// Returned by value, so that callers can append their own lines. "Empresas encontrada" is expected
// only when a row of Empresas is marked; the case without a marked row spells out its own log.
Lines databasesOpen() {
    return {" Empresas <time>", " Empresas encontrada<time>", " Empresas SI <time>", " Credenfe <time>",
            " Credenfe SI <time>"};
}

// The log of a start-up that went through every step.
Lines fullStart(const std::string& setting = "") {
    // With the default setting the gate lets anyone through, hence the " SI " verdict. Pass only
    // settings that admit the user who runs the tests.
    Lines lines = databasesOpen();
    lines.push_back(gate(setting));
    lines.push_back(gate(setting, " SI "));
    return lines;
}

// Relative to the company's folder; the empty entry is that folder itself.
const char* const kWorkFolders[] = {"", "64bits", "64bits/yy", "64bits/fe", "32bits", "32bits/yy", "32bits/fe"};

// Looks only for what must be there. Callers pair it with entries() to prove that no other company
// folder was made.
bool hasWorkFolders(const Installation& inst, const std::string& company) {
    for (const char* sub : kWorkFolders)
        if (!fs::is_directory(inst.path("TmpDbf/" + company + "/" + sub))) return false;
    return true;
}

// With the error code, opening a folder that does not exist gives an empty list instead of an
// exception. Sorting is needed because the order of a directory iteration is unspecified.
Lines entries(const fs::path& folder) {
    Lines names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How one run turned out. Past the gate only running is set and exitCode keeps its 0, even for a
// single-document run that has ended; otherwise exitCode and failure are filled in. A refusal at
// the gate is thus running false, exitCode 0 and an empty failure.
struct StartUp {
    Lines log;
    bool running = false;  // through the gate and its first tick came (a normal run still runs)
    int exitCode = 0;      // once ended by itself
    std::string failure;   // the line on standard error of a start-up that failed
};

// A port of four digits on which nothing listens (the system writes the port in four places).
int freeFourDigitPort() {
    // The search starts between 4000 and 8999, depending on the process, and wraps from 9999 to
    // 4000, so the number keeps four digits. Process 12345 starts at 4000 + 2345 = 6345.
    for (int port = 4000 + static_cast<int>(::getpid() % 5000);; port = port >= 9999 ? 4000 : port + 1) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // The bind is only a probe: it fails on a port that is taken. The socket never listens and
        // is closed before the return, so a later connection to the port finds no server.
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
}

// The line a failed start-up writes on standard error ("" when there is none).
std::string failureLine(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // Output that ends without a line feed still has its last line examined; start then moves
        // past the size and the loop ends.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.starts_with("tarsodex: start-up failed: ")) return line;
        start = end + 1;
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so a test may drop tables or remove folders
// without touching the next one. Within one test, server and installation keep their state from
// start to start, and the case tables must undo or build on what earlier cases did.
class Startup : public ::testing::Test {
protected:
    void SetUp() override { inst.useServer(server.info(), "emp01"); }

    // Runs the program until its start-up is over: it ended by itself, or the user gate let it
    // through and it runs its message loop (it is stopped then).
    StartUp startUp(std::string_view documentNumber = "") { return startUp(inst, documentNumber); }

    // Two waits tell the outcomes apart: the " SI " line means that the gate was passed, and the
    // tick after it that the message loop runs. Without " SI " the program has to end by itself,
    // and only then are its exit status and output read. The log is cut at the first tick, since
    // the number of ticks depends on when the run is stopped.
    StartUp startUp(const Installation& installation, std::string_view documentNumber = "") {
        installation.remove("Errores\\eTarsodex.txt");  // an earlier run's lines must not count
        auto run = installation.start(documentNumber);
        StartUp s;
        if (run->waitForLogLine("^pdf_zTarsoUpdf .* SI ")) {
            s.running = run->waitForLogLine("^" + kFirstTickLine);
            // A single-document run ends by itself after its cycle, which on the fast clock can
            // come before this check; any other run keeps its message loop going.
            if (documentNumber.empty()) s.running = s.running && run->running();
            EXPECT_TRUE(s.running) << "no timer tick after the gate: " << run->output();
        } else {
            // Must come before exitCode(), which has a meaning only for an ended process.
            EXPECT_TRUE(run->waitForExit()) << "neither through the gate nor ended";
            s.exitCode = run->exitCode();
            s.failure = failureLine(run->output());
            // A start-up that failed says so twice: by its exit status and by its line.
            EXPECT_EQ(s.exitCode != 0, !s.failure.empty()) << run->output();
        }
        s.log = startUpLog(installation);
        // The search for secrets takes the raw log with its ticks, not s.log, and adds the
        // program's whole output as one more entry, so a password written after the start-up would
        // be caught as well.
        Lines lines = installation.logLines();
        lines.push_back(run->output());
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(server.info().password), std::string::npos) << "a password: " << line;
            EXPECT_EQ(line.find(testsupport::kTestConnectionKey), std::string::npos) << "the key: " << line;
        }
        return s;
    }

    // TmpDbf is made anew, not just removed: the program creates company folders only when TmpDbf
    // itself exists.
    void resetWorkFolders() {
        inst.remove("TmpDbf");
        fs::create_directories(inst.path("TmpDbf"));
    }

    PrivateServer server;  // morvantae (EMP01 marked '*', EMP02), credenfe and emp01
    Installation inst;
};

}  // namespace

// Uses inst.start() directly, because startUp() removes the old log and would hide whether the
// program empties it. If it did not, "left from before" would be the first line compared with
// fullStart().
TEST_F(Startup, GoesThroughEveryStepEmptiesBothLogsAndRuns) {
    inst.writeFile("Errores\\eTarsodex.txt", "left from before\r\n");
    inst.writeFile("Errores\\eTarsoMFE.txt", "left from before\r\n");
    auto run = inst.start();
    ASSERT_TRUE(run->waitForLogLine("^" + kFirstTickLine)) << run->output();
    EXPECT_EQ(startUpLog(inst), fullStart());
    EXPECT_TRUE(run->running()) << run->output();
    // Existence is checked on its own, so that an emptied file is told from one that was removed.
    EXPECT_TRUE(fs::exists(inst.path("Errores\\eTarsoMFE.txt")));
    EXPECT_EQ(inst.readFile("Errores\\eTarsoMFE.txt"), "");
}

// Runs the cases in order on one server and one installation. Each prepare step rewrites what the
// case before it spoiled, except the cleared marks in Empresas: they stay cleared, which does not
// matter to the later cases because those fail before a mark counts.
TEST_F(Startup, TheAdministrationDatabaseNamesTheCompanyOrEndsTheStart) {
    const auto& db = server.info();
    // The clear text of the connection file: host, password and company code, parted by CR LF and
    // with none after the last.
    const std::string plain = db.host + "\r\n" + db.password + "\r\nemp01";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Lines log;
        const char* workFoldersFor;  // the one company folder made; nullptr for none
        const char* why = "";        // what the line on standard error says after its step
    } cases[] = {
        {"the marked row's code, in lower case, wins over the connection file's",
         [&] { inst.writeConnectionFile(db.host, db.password, "EMP02"); }, fullStart(), "emp01"},
        {"no marked row: the connection file's code",
         [&] {
             server.exec("morvantae", "UPDATE Empresas SET Marca = ''");
             inst.writeConnectionFile(db.host, db.password, "emp01");
         },
         {" Empresas <time>", " Empresas SI <time>", " Credenfe <time>", " Credenfe SI <time>", gate(""),
          gate("", " SI ")},
         "emp01"},
        {"a wrong password", [&] { inst.writeConnectionFile(db.host, "not-the-password", "emp01"); },
         kAdministrationFails, nullptr, "Access denied for user"},
        {"no connection file", [&] { inst.remove("ip.txt"); }, kAdministrationFails, nullptr,
         "the connection file ip.txt is missing"},
        {"an empty connection file", [&] { inst.writeFile("ip.txt", ""); }, kAdministrationFails, nullptr,
         "the connection file ip.txt does not decipher under the key ZCLAVEIP"},
        {"a connection file one byte short",
         [&] {
             // Properly enciphered content that lacks its last byte. The whole file must be
             // refused, rather than a company code with a damaged end be accepted.
             const std::string stored = os::encipher(plain, testsupport::kTestConnectionKey);
             inst.writeFile("ip.txt", stored.substr(0, stored.size() - 1));
         },
         kAdministrationFails, nullptr, "the connection file ip.txt does not decipher under the key ZCLAVEIP"},
        {"no key set",
         [&] {
             // Port and user are still given and the connection file is written afresh, so the
             // absent ZCLAVEIP is the only reason left for the failure.
             inst.writeFile("Morvanta.ini",
                            "ZPORTBD=" + std::to_string(db.port) + "\r\nZUSUARIOBD=" + db.user + "\r\n");
             inst.writeConnectionFile(db.host, db.password, "emp01");
         },
         kAdministrationFails, nullptr, "no key (ZCLAVEIP) is set for the connection file ip.txt"},
        {"the selection cannot be opened",  // last: it drops the table
         [&] {
             // Brings back the key that the case before took out of the settings. The connection
             // then opens and only reading the table fails, which is why " Error ADO " is
             // expected.
             inst.useServer(db, "emp01");
             server.exec("morvantae", "DROP TABLE Empresas");
         },
         {" Empresas <time>", " Error ADO <time>", " Empresas NO <time>"},
         nullptr,
         "its table Empresas cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed before every case, as the folder list is compared exactly and a company folder
        // from an earlier case would spoil it.
        resetWorkFolders();
        c.prepare();
        StartUp s = startUp();
        EXPECT_EQ(s.log, c.log);
        // A company folder in the case also means that the start is expected to succeed; nullptr
        // stands for both no folder and exit status 1.
        EXPECT_EQ(s.running, c.workFoldersFor != nullptr);
        if (!c.workFoldersFor) {
            EXPECT_EQ(s.exitCode, 1);
            EXPECT_TRUE(s.failure.starts_with("tarsodex: start-up failed: the administration database morvantae: "))
                << s.failure;
            EXPECT_NE(s.failure.find(c.why), std::string::npos) << s.failure;
        }
        if (c.workFoldersFor) {
            EXPECT_TRUE(hasWorkFolders(inst, c.workFoldersFor));
            // The exact list shows which code won: with EMP02 in the connection file and EMP01
            // marked, emp01 is the only folder.
            EXPECT_EQ(entries(inst.path("TmpDbf")), Lines{c.workFoldersFor});
        } else {
            EXPECT_EQ(entries(inst.path("TmpDbf")), Lines{});
        }
    }
}

TEST_F(Startup, ACredentialsFailureEndsTheStartACompanyFailureDoesNot) {
    // The company step logs only what the database routines log, and the start goes on.
    auto companyStep = [](const char* line) {
        // The failing company connection puts its one line between " Credenfe SI " and the gate's
        // lines; there is no NO line for this step.
        Lines log = databasesOpen();
        log.insert(log.end(), {line, gate(""), gate("", " SI ")});
        return log;
    };
    // Ends without the gate's lines: the user is not checked once the credentials database has
    // failed.
    Lines credentialsFail = {" Empresas <time>",    " Empresas encontrada<time>",
                             " Empresas SI <time>", " Credenfe <time>",
                             " Error <time>",       " Credenfe NO <time>"};
    struct Case {
        const char* name;
        const char* sql;  // the cases build on each other
        Lines log;
        bool runs;
    } cases[] = {
        {"no credentials database", "DROP DATABASE credenfe", credentialsFail, false},
        {"no company database",
         "CREATE DATABASE credenfe; UPDATE morvantae.Empresas SET Marca = ''; "
         "INSERT INTO morvantae.Empresas (CodEmp, Marca) VALUES ('EMP09', '*')",
         companyStep(" Error <time>"), true},
        {"no template table in the company database",
         "DROP TABLE emp01.numeros; DELETE FROM morvantae.Empresas WHERE CodEmp = 'EMP09'; "
         "UPDATE morvantae.Empresas SET Marca = '*' WHERE CodEmp = 'EMP01'",
         companyStep(" Error ADO <time>"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No database is selected, so the statements name theirs. The second case creates credenfe
        // again, since without it the start would end before the company step, and marks EMP09,
        // which has no database. The third unmarks it by deletion and marks EMP01, whose database
        // opens but lacks the table numeros.
        server.exec("", c.sql);
        StartUp s = startUp();
        EXPECT_EQ(s.log, c.log);
        EXPECT_EQ(s.running, c.runs);
        if (!c.runs) {
            EXPECT_EQ(s.exitCode, 1);
            EXPECT_TRUE(s.failure.starts_with("tarsodex: start-up failed: the credentials database credenfe: "))
                << s.failure;
        }
    }
    // Left by the second case, as this test does not reset TmpDbf. It shows that the folders do
    // not depend on the company connection.
    EXPECT_TRUE(hasWorkFolders(inst, "emp09")) << "the folders of a company without a database";
}

TEST_F(Startup, TheUserGate) {
    // A name of one letter would make the prefix below empty, and an empty setting admits anyone;
    // an empty name would make the subtraction wrap around.
    if (kUser.size() < 2) GTEST_SKIP() << "the user name cannot be told";
    // For a user "build" this is "buil", which must be refused although "build-admin" is accepted:
    // the setting has to begin with the user name, not the other way round.
    const std::string prefix = kUser.substr(0, kUser.size() - 1);
    struct Case {
        std::string setting;
        const char* documentNumber;
        bool passes;
    } cases[] = {
        {"", "", true},                        // anyone
        {kUser, "", true},                     // the user
        {kUser + "-admin", "", true},          // the setting begins with the user name
        {"someone-else", "", false},           // another user
        {prefix, "", false},                   // the user name begins with the setting: no
        {"someone-else", "0000012345", true},  // a document number lets anyone through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ZTARSOUPDF=" + c.setting + " number " + c.documentNumber);
        // Writes the settings again for each case, so that a case sees only its own ZTARSOUPDF.
        inst.useServer(server.info(), "emp01", {"ZTARSOUPDF=" + c.setting});
        StartUp s = startUp(c.documentNumber);
        Lines expected = databasesOpen();
        expected.push_back(gate(c.setting));
        expected.push_back(gate(c.setting, c.passes ? " SI " : " NO "));
        EXPECT_EQ(s.log, expected);
        EXPECT_EQ(s.running, c.passes);
        EXPECT_EQ(s.exitCode, 0) << "a refusal is no failure";
    }
}

TEST_F(Startup, WorkTableFoldersOnlyBelowAnExistingTmpDbf) {
    // Only part of the tree exists: 64bits without yy and fe. The start has to fill in what is
    // missing instead of stopping at the first folder it finds.
    fs::create_directories(inst.path("TmpDbf/emp01/64bits"));  // folders already there are kept
    StartUp s = startUp();
    EXPECT_TRUE(s.running);
    EXPECT_TRUE(hasWorkFolders(inst, "emp01"));
    EXPECT_EQ(entries(inst.path("TmpDbf")), Lines{"emp01"});
    EXPECT_EQ(entries(inst.path("TmpDbf/emp01/64bits")), (Lines{"fe", "yy"}));

    // Without TmpDbf the start must log the same lines and run on, but create neither the folder
    // nor anything below it.
    inst.remove("TmpDbf");
    s = startUp();
    EXPECT_EQ(s.log, fullStart());
    EXPECT_TRUE(s.running);
    EXPECT_FALSE(fs::exists(inst.path("TmpDbf")));
}

TEST_F(Startup, WithoutTheErrorsFolderTheLogIsLostAndNothingElseChanges) {
    // Without a log, startUp() cannot see a " SI " line and waits for the program's end. The
    // refusing setting provides that end; an admitted user would leave the program in its message
    // loop.
    inst.remove("Errores");
    inst.useServer(server.info(), "emp01", {"ZTARSOUPDF=someone-else"});  // ends after the gate
    StartUp s = startUp();
    EXPECT_EQ(s.log, Lines{});
    EXPECT_FALSE(fs::exists(inst.path("Errores")));
    // With no log to read, these folders are the evidence that the start got as far as a known
    // company.
    EXPECT_TRUE(hasWorkFolders(inst, "emp01"));
}

// The gate logs the value of ZTARSOUPDF, and that value tells which settings file won. Values such
// as "at-shared" normally refuse the user, so those runs end by themselves with status 0, while
// the empty value lets the program run on; startUp() handles both.
TEST_F(Startup, SettingsFiles) {
    const auto& db = server.info();
    const std::string port = "ZPORTBD=" + std::to_string(db.port), user = "ZUSUARIOBD=" + db.user;
    const std::string key = "ZCLAVEIP=" + std::string(testsupport::kTestConnectionKey);
    testsupport::TempDir second;
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string gateSetting;      // ZTARSOUPDF as the gate logs it
        const char* workFoldersFor;   // the company folder made
        bool companyConnects = true;  // no " Error " line
    } cases[] = {
        {"next to the program", [&] { inst.useServer(db, "emp01", {"ZTARSOUPDF=at-program"}); }, "at-program", "emp01"},
        {"the shared folder hides the program's",
         [&] {
             inst.useServer(db, "emp01", {"ZTARSOUPDF=at-program"});
             // Has to repeat key, port and user: the shared file replaces the program's file and
             // is not merged with it, so without them the administration database could not be
             // reached.
             inst.writeSettings({key, port, user, "ZTARSOUPDF=at-shared"}, "MorvantaIni");
         },
         "at-shared", "emp01"},
        {"also for names only the hidden file mentions",
         [&] {
             inst.useServer(db, "emp01", {"ZTARSOUPDF=at-program"});
             inst.writeSettings({key, port, user}, "MorvantaIni");
         },
         "", "emp01"},
        {"the company's folder hides both once the company is known",
         [&] {
             inst.useServer(db, "emp01", {"ZTARSOUPDF=at-program"});
             inst.writeSettings({key, port, user, "ZTARSOUPDF=at-shared"}, "MorvantaIni");
             // Names no port or user, and yet the company connection must succeed: this file is
             // read when the administration database has already given the company's code.
             inst.writeSettings({"ZTARSOUPDF=at-company"}, "MorvantaIni\\emp01");
         },
         "at-company", "emp01"},
        {"Morvanta2.ini in the folder ZRUTINI names, read last",
         [&] {
             // The program's own file points to the second folder, so both files count here.
             // Morvanta2.ini is read later and its value is the one the gate logs.
             inst.useServer(db, "emp01", {"ZTARSOUPDF=at-program", "ZRUTINI=" + second.path().string()});
             testsupport::writeFile(second.path() / "Morvanta2.ini", "ZTARSOUPDF=at-second\r\n");
         },
         "at-second", "emp01"},
        {"ZBASEDEDATOS: the folders and the third read, after the company connection",
         [&] {
             // The server has no database emp77. As no " Error " line may appear, the company
             // connection must have been made before this name took effect, while the folders and
             // the last settings already follow it.
             inst.useServer(db, "emp01", {"ZBASEDEDATOS=emp77"});
             inst.writeSettings({"ZTARSOUPDF=at-base"}, "MorvantaIni\\emp77");
         },
         "at-base", "emp77"},
        {"ZCODEMP from the company's folder in the third read overrides Empresas",
         [&] {
             // The company is emp01 until its own settings file renames it to emp55, so the work
             // folders go to emp55 although its settings came from emp01's folder.
             inst.useServer(db, "emp01");
             inst.writeSettings({"ZCODEMP=emp55"}, "MorvantaIni\\emp01");
         },
         "", "emp55"},
        {"names in any case, values converted, bad lines skipped",
         [&] {
             // The lines without a name or an equals sign, the unknown name and the unclosed list
             // must not stop the reading. The last line splits at its first equals sign, so " a=b
             // " keeps the second one and is logged as "a=b"; being later, it wins over the empty
             // ZTARSOUPDF above it.
             inst.writeFile("Morvanta.ini", key + "\r\nzportbd= " + std::to_string(db.port) + ".0 port\r\n" + user +
                                                "\r\nno equals sign\r\n=value\r\nZUNKNOWN=1\r\nZTARSOUPDF=\r\n"
                                                "ATIPVEN={\"a\"\r\nztarsoupdf = a=b \r\n");
             inst.writeConnectionFile(db.host, db.password, "emp01");
         },
         "a=b", "emp01"},
        {"only CR LF ends a line",
         [&] {
             inst.writeFile("Morvanta.ini",
                            key + "\r\n" + port + "\r\n" + user + "\r\nZTARSOUPDF=one\nZMAILPORT=1\r\n");
             inst.writeConnectionFile(db.host, db.password, "emp01");
         },
         "one ZMAILPORT=1", "emp01"},  // the log shows the lone line feed as a blank
        {"a port of the wrong form: its number up to the comma", [&] { inst.useServer(db, "emp01", {"ZPORTBD=1,5"}); },
         "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shared or company file left from the case before would hide the program's file that
        // the next case writes.
        inst.remove("MorvantaIni");
        fs::remove(second.path() / "Morvanta2.ini");
        resetWorkFolders();
        c.write();
        StartUp s = startUp();
        // Only the port "1,5" comes here: it is read as port 1, where the test's server does not
        // listen, so the administration step fails as for a server that is down.
        if (!c.workFoldersFor) {
            EXPECT_EQ(s.log, kAdministrationFails);
            EXPECT_EQ(s.exitCode, 1);
            continue;
        }
        // Guards the index below: size() - 2 is unsigned and would wrap around on a log of fewer
        // than two lines.
        ASSERT_GE(s.log.size(), 2u);
        // The last line is the verdict and the one before it shows the setting. The verdict is not
        // compared, because it differs between the cases.
        EXPECT_EQ(s.log[s.log.size() - 2], gate(c.gateSetting));
        EXPECT_EQ(std::count(s.log.begin(), s.log.end(), " Error <time>"), 0) << "the company connection failed";
        EXPECT_EQ(entries(inst.path("TmpDbf")), Lines{c.workFoldersFor});
        EXPECT_TRUE(hasWorkFolders(inst, c.workFoldersFor));
    }
}

// A start-up that fails tells why, on standard error, and ends with exit status 1; the log keeps
// its lines. A settings file that begins with a UTF-8 byte-order mark is read as any other.
TEST_F(Startup, AFailedStartUpSaysWhy) {
    const auto& db = server.info();
    // The key comes first on purpose of the cases: a byte-order mark that was not skipped would
    // become part of the name ZCLAVEIP. With line feeds only, the file is a single line, the key's
    // value swallows the port and user lines, and the connection file no longer deciphers.
    const std::string settings = "ZCLAVEIP=" + std::string(testsupport::kTestConnectionKey) +
                                 "\r\nZPORTBD=" + std::to_string(db.port) + "\r\nZUSUARIOBD=" + db.user + "\r\n";
    // Four digits are required here: a five-digit port is refused for its length before any
    // connection is tried, and the "Can't connect" case would then see the wrong message.
    const int closedPort = freeFourDigitPort();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* why;  // nullptr: the start-up goes through
    } cases[] = {
        {"a settings file with a byte-order mark", [&] { inst.writeFile("Morvanta.ini", "\xEF\xBB\xBF" + settings); },
         nullptr},
        {"a settings file with line feeds only",
         [&] { inst.writeFile("Morvanta.ini", rt::replaceAll(settings, "\r\n", "\n")); },
         "the connection file ip.txt does not decipher under the key ZCLAVEIP"},
        {"a port of five digits", [&] { inst.useServer(db, "emp01", {"ZPORTBD=12345"}); },
         "the port 12345 does not fit the four places of the connection string"},
        {"a server that is down", [&] { inst.useServer(db, "emp01", {"ZPORTBD=" + std::to_string(closedPort)}); },
         "Can't connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores good settings first, so that each case differs from a working installation in
        // one point only.
        inst.useServer(db, "emp01");
        c.prepare();
        StartUp s = startUp();
        EXPECT_EQ(s.running, c.why == nullptr);
        if (!c.why) {
            EXPECT_EQ(s.log, fullStart());
            continue;
        }
        EXPECT_EQ(s.log, kAdministrationFails);
        EXPECT_EQ(s.exitCode, 1);
        EXPECT_TRUE(s.failure.starts_with("tarsodex: start-up failed: the administration database morvantae: "))
            << s.failure;
        EXPECT_NE(s.failure.find(c.why), std::string::npos) << s.failure;
    }
}

// An installation copied from Windows names its files in any letter case; the program finds them
// as Windows does.
TEST_F(Startup, TheInstallationsOwnFilesInAnyLetterCase) {
    const auto& db = server.info();
    // The usual spelling has to go, or the program could read that file and the upper-case one
    // would prove nothing.
    inst.remove("Morvanta.ini");
    inst.writeSettings({"ZPORTBD=" + std::to_string(db.port), "ZUSUARIOBD=" + db.user}, "", "MORVANTA.INI");
    // Both the folders and the file differ in case from the names used elsewhere; the gate's
    // "at-company" below shows that this file was found.
    inst.writeSettings({"ZTARSOUPDF=at-company"}, "MORVANTAINI\\EMP01", "morvanta.INI");
    // " Empresas SI " below can only be logged if the connection file was found under its new
    // name.
    fs::rename(inst.path("ip.txt"), inst.path("IP.TXT"));
    StartUp s = startUp();
    ASSERT_GE(s.log.size(), 2u);
    EXPECT_EQ(s.log[s.log.size() - 2], gate("at-company"));
    EXPECT_EQ(s.log[0], " Empresas <time>");
    EXPECT_EQ(s.log[2], " Empresas SI <time>");
    EXPECT_EQ(s.exitCode, 0) << s.failure;  // the gate of the company's settings refused
}

TEST_F(Startup, ASecondInstanceEndsAtOnceAndTouchesNothing) {
    auto first = inst.start();
    // Waiting for the gate makes sure that the first instance is up, with both logs already
    // emptied, before the file time is taken.
    ASSERT_TRUE(first->waitForLogLine("^pdf_zTarsoUpdf .* SI ")) << first->output();
    // A start empties this log, so an unchanged write time shows that the second instance ended
    // before that step.
    const auto mailTime = fs::last_write_time(inst.path("Errores\\eTarsoMFE.txt"));
    // A document number lets anyone through the user gate, but it must not let a second instance
    // run.
    for (const char* number : {"", "0000012345"}) {
        SCOPED_TRACE(number);
        auto again = inst.start(number);
        EXPECT_TRUE(again->waitForExit(std::chrono::seconds(10)));
        EXPECT_EQ(again->exitCode(), 0) << again->output();
    }
    // The running instance's ticks go on writing; its log keeps its one start-up.
    EXPECT_EQ(startUpLog(inst), fullStart());
    // Counts over the whole log, since startUpLog() stops at the first tick and would miss the
    // lines of a second start-up written after it.
    const Lines lines = normalisedLog(inst);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " Empresas <time>"), 1) << "a second start-up";
    EXPECT_EQ(fs::last_write_time(inst.path("Errores\\eTarsoMFE.txt")), mailTime);
    EXPECT_TRUE(first->running());
}

// Each pair uses two installations in separate folders, so the second program can find the first
// only through the locks they share, not through its own folder.
TEST_F(Startup, EitherBuildFindsTheOtherRunning) {
    struct Case {
        const char* running;
        const char* started;  // in another folder, on the same machine
    } cases[] = {
        {"Tarsodex.Exe", "tarsodex"},       {"Tarsodex64.Exe", "tarsodex"}, {"tarsodex", "Tarsodex64.Exe"},
        {"Tarsodex64.Exe", "Tarsodex.Exe"}, {"tarsodex", "tarsodex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.running) + " then " + c.started);
        Installation first(c.running);
        first.useServer(server.info(), "emp01");
        auto firstRun = first.start();
        ASSERT_TRUE(firstRun->waitForLogLine("^pdf_zTarsoUpdf .* SI ")) << firstRun->output();
        EXPECT_EQ(startUpLog(first), fullStart()) << "a program of a fixed name starts as any other";

        Installation other(c.started);
        // Has to precede start(), so that the second program looks for the first one's lock from
        // its beginning.
        other.shareLocksWith(first);
        other.useServer(server.info(), "emp01");
        auto otherRun = other.start();
        EXPECT_TRUE(otherRun->waitForExit(std::chrono::seconds(10)));
        EXPECT_EQ(otherRun->exitCode(), 0) << otherRun->output();
        // The second program ended before it created its log, hence before any step of the
        // start-up.
        EXPECT_FALSE(fs::exists(other.path("Errores\\eTarsodex.txt")));
        EXPECT_TRUE(firstRun->running());
    }
}

// In-process, through the GUI layer: the window, its timer, the tray icon's handlers and the
// tray menu's "Cerrar Aplicación", which ends the message loop and so MAIN.
TEST(StartupInProcess, TheTrayMenuEndsTheProgram) {
    PrivateServer server;
    Installation inst;
    inst.useServer(server.info(), "emp01");
    testsupport::TempDir locks;
    // The runtime directory must belong to its user alone; Qt checks its permissions.
    fs::permissions(locks.path(), fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", locks.path().c_str(), 1);
    // Set before the application object is built, because Qt chooses its platform plugin there.
    // The offscreen plugin needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path cwd = fs::current_path();
    // The in-process program works in the current folder as the installed one does in its own; the
    // old folder is restored after MAIN.
    fs::current_path(inst.folder());
    testsupport::ProgramFolder programFolder(inst.folder());

    // Must exist before the timer and the widgets below.
    gui::Application app;
    // Collects what the driver sees while the loop runs, so that the checks can be made after MAIN
    // has returned and the window is gone. The shared pointer keeps the tray object alive for the
    // last check.
    struct Seen {
        QString title, toolTip, toolTipAfterRightButton, box, menuItem;
        int timerMs = 0;
        bool timerActive = false;
        std::shared_ptr<gui::Tray> tray;
    } seen;
    // The driver's position: 0 reads the window and clicks, 1 closes the message box and asks for
    // the menu, 2 chooses its item, 3 is done. A stage left at another value means that the ten
    // seconds ran out.
    int stage = 0, ticks = 0;
    // MAIN blocks in the message loop, so the test acts from a timer that fires inside that same
    // loop.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (++ticks > 200) {  // ten seconds: give up, but end the loop
            gui::quit();
            return;
        }
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "MorvantaFE" && w->isVisible()) window = w;
        // The window is not up yet; the next tick looks again.
        if (!window) return;
        auto* qtTray = window->findChild<QSystemTrayIcon*>();
        if (stage == 0 && qtTray) {
            seen.title = window->windowTitle();
            seen.toolTip = qtTray->toolTip();
            const rt::Value* tray = rt::vars().find("OTRAY");
            if (tray && tray->isObject()) seen.tray = std::dynamic_pointer_cast<gui::Tray>(tray->asObject());
            const rt::Value* timer = rt::vars().find("OTIMER");
            if (timer && timer->isObject()) {
                if (auto t = std::dynamic_pointer_cast<gui::Timer>(timer->asObject())) {
                    seen.timerMs = t->intervalMs();
                    seen.timerActive = t->isActive();
                }
            }
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)),
                              Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            // sendEvent delivers the press before it returns, so the changed tool tip can be read
            // on the next line.
            QApplication::sendEvent(window, &press);
            seen.toolTipAfterRightButton = qtTray->toolTip();
            // The offscreen platform has no tray to click, so the icon's signal is raised
            // directly: Trigger for the left click here, Context for the menu later.
            emit qtTray->activated(QSystemTrayIcon::Trigger);
            stage = 1;
        } else if (stage == 1) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    seen.box = box->text();
                    box->close();
                }
            emit qtTray->activated(QSystemTrayIcon::Context);
            stage = 2;
        } else if (stage == 2) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Until the menu is open the stage stays 2 and later ticks try again.
            if (menu && menu->actions().size() == 1) {
                seen.menuItem = menu->actions()[0]->text();
                // Moved on before the trigger, which closes the program: a tick that still comes
                // must not choose the item twice.
                stage = 3;
                menu->actions()[0]->trigger();
            }
        }
    });
    driver.start(50);

    cycle::MAIN("");  // returns once the window has closed
    driver.stop();
    const Lines log = normalisedLog(inst);

    // Restored before the checks, because the ASSERT below can leave the test early and the
    // temporary folder should not be the current one when it is removed.
    fs::current_path(cwd);
    EXPECT_EQ(stage, 3);
    // Compares the whole log, ticks included. The timer's interval here is 30 seconds and the
    // driver gives up after ten, so no tick line belongs in it.
    EXPECT_EQ(log, fullStart()) << "nothing logged after the start-up";
    EXPECT_EQ(seen.title, "MorvantaFE");
    EXPECT_EQ(seen.toolTip, "MorvantaFE");
    EXPECT_EQ(seen.toolTipAfterRightButton, "Hola");
    EXPECT_EQ(seen.box, "Left CLick");
    EXPECT_EQ(seen.menuItem, QString::fromUtf8("Cerrar Aplicación"));
    EXPECT_EQ(seen.timerMs, 30000);
    EXPECT_TRUE(seen.timerActive);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(seen.tray, nullptr);
    EXPECT_TRUE(seen.tray->isEnded()) << "the close ended the tray icon";
}
