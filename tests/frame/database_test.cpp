/*
 * Checks the connection text and the log files without a database. The first test compares whole
 * strings, so the blanks and the order of the attributes count too; the second follows the log
 * files on disk from a missing folder to an emptied file.
 */
#include "frame/database.h"
#include "frame/log.h"

#include "platform/os/os.h"
#include "runtime/text.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ConnectionString, IsBuiltFromTheSixValues) {
    struct Case {
        const char* driver;
        // The port loses its fraction and has four places: 3306.4 gives 3306, 80 stays unpadded
        // and 10000 turns into asterisks.
        double port;
        const char* server;
        const char* database;
        const char* user;
        const char* password;
        // Server, database, user and password are trimmed but the driver is not: " emp01 " becomes
        // emp01, while " Driver " keeps its blanks inside the braces.
        std::string expected;
    } cases[] = {
        {"MySQL ODBC 5.1 Driver", 3306, " 127.0.0.1 ", " emp01 ", " root ", " secreto ",
         "DRIVER={MySQL ODBC 5.1 Driver};  SERVER=127.0.0.1; Port=3306; DATABASE=emp01; UID=root; PWD=secreto; "
         "OPTION=16387"},
        {" Driver ", 80, "h", "d", "u", "",
         "DRIVER={ Driver };  SERVER=h; Port=80; DATABASE=d; UID=u; PWD=; OPTION=16387"},
        {"D", 10000, "h", "d", "u", "p", "DRIVER={D};  SERVER=h; Port=****; DATABASE=d; UID=u; PWD=p; OPTION=16387"},
        {"D", 3306.4, "h", "d", "u", "p", "DRIVER={D};  SERVER=h; Port=3306; DATABASE=d; UID=u; PWD=p; OPTION=16387"},
        // Values that would end the attribute or open a brace go in braces, "}" doubled.
        {"D", 3306, "h", "d", "u", "a;b}c{d",
         "DRIVER={D};  SERVER=h; Port=3306; DATABASE=d; UID=u; PWD={a;b}}c{d}; OPTION=16387"},
        {"D", 3306, "h", "d", "u", "x; DATABASE=mysql",
         "DRIVER={D};  SERVER=h; Port=3306; DATABASE=d; UID=u; PWD={x; DATABASE=mysql}; OPTION=16387"},
        {"A}B", 3306, "h;1", "d", "u", "p",
         "DRIVER={A}}B};  SERVER={h;1}; Port=3306; DATABASE=d; UID=u; PWD=p; OPTION=16387"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::connectionString(c.driver, c.port, c.server, c.database, c.user, c.password), c.expected);
}

TEST(Log, EntriesAreCrLfLinesUnderTheProgramFolder) {
    testsupport::TempDir dir;
    testsupport::ProgramFolder programFolder(dir.path());
    frame::appendLog(frame::kCycleLog, "lost");  // no "Errores" folder: nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Errores"));
    std::filesystem::create_directory(dir.path() / "Errores");
    frame::appendLog(frame::kCycleLog, rt::W1252(" Empresas: ñ"));
    frame::appendLog(frame::kCycleLog, "pdf0");
    EXPECT_EQ(testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"), rt::W1252(" Empresas: ñ\r\npdf0\r\n"));
    frame::emptyLog(frame::kCycleLog);
    // This log was never written, yet its file exists afterwards: emptying creates a missing file.
    frame::emptyLog(frame::kMailLog);
    EXPECT_EQ(testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Errores" / "eTarsoMFE.txt"));
    frame::emptyLog(frame::kBoardLog);
    // An empty entry still writes its line end, so the file holds one blank line.
    frame::appendLog(frame::kBoardLog, "");
    EXPECT_EQ(testsupport::readFile(dir.path() / "Errores" / "eTablero.txt"), "\r\n");
}
