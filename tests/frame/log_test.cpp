// The log helper: entries on lines of their own whatever the values hold, and the reasons of
// failed steps in the diagnostics file beside the log, without the program's secrets.

#include "frame/log.h"

#include "platform/os/os.h"
#include "runtime/vars.h"
#include "support/program_folder.h"
#include "support/tempdir.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using rt::Value;
using rt::vars;

class LogLines : public ::testing::Test {
protected:
    std::string read(std::string_view relative) const { return testsupport::readFile(os::programPath(relative)); }

    testsupport::TempDir folder;
    testsupport::ProgramFolder programFolder{folder.path(), testsupport::ProgramFolder::WithLogs};
    rt::VarScope scope;
};

// Control characters of the values become blanks: no value adds a line or breaks one; an entry
// of several lines keeps its own line ends.
TEST_F(LogLines, ValuesNeverBreakALine) {
    frame::emptyLog(frame::kCycleLog);
    frame::appendLog(frame::kCycleLog, "xml FE1\r\nxml_creado Status3 FE1");
    frame::appendLog(frame::kCycleLog, std::string("a\tb\0c\x1b"
                                                   "d\x7f"
                                                   "e\xe9",
                                                   10));
    frame::appendLog(frame::kCycleLog, {"Cliente\r\nFalso,No se pudo enviar el mensaje", "Error: 1", "Mensaje: x"});
    EXPECT_EQ(read(frame::kCycleLog),
              "xml FE1  xml_creado Status3 FE1\r\na b c d e\xe9\r\n"
              "Cliente  Falso,No se pudo enviar el mensaje\r\nError: 1\r\nMensaje: x\r\n");
}

// A failed step: its own line in the log, and the time, that line and the reason, on one line,
// in the diagnostics file, with every secret the program holds masked. Emptying the log at a
// start removes the diagnostics file too.
TEST_F(LogLines, FailureReasonsBesideTheLog) {
    testsupport::ScopedTestClock clock;
    clock->setWall({rt::Date::fromYmd(2027, 1, 2), 3, 4, 5});
    vars().declare("FPIN", Value::text("PIN-4711"));
    vars().declare("FPMEFE", Value::text(" clave-correo "));
    vars().declare("IPTXT", Value::text("db.example\r\nclave-db\r\n"));
    vars().declare("FNIT", Value::text("900765432"));
    frame::logFailure(frame::kCycleLog, "Error creando xml 02/01/2027 03:04:05",
                      "FE1: PIN-4711 clave-correo clave-db 900765432\r\nsecond line");
    EXPECT_EQ(frame::diagnosticsFile(frame::kCycleLog), "Errores\\eTarsodex_diagnostico.txt");
    EXPECT_EQ(read(frame::kCycleLog), "Error creando xml 02/01/2027 03:04:05\r\n");
    EXPECT_EQ(
        read(frame::diagnosticsFile(frame::kCycleLog)),
        "02/01/2027 03:04:05 | Error creando xml 02/01/2027 03:04:05 | FE1: *** *** *** 900765432  second line\r\n");
    // A step without a line of its own adds to the diagnostics file alone.
    frame::noteFailure(frame::kCycleLog, "query Select 1", "lost PIN-4711");
    EXPECT_EQ(read(frame::kCycleLog), "Error creando xml 02/01/2027 03:04:05\r\n");
    EXPECT_TRUE(read(frame::diagnosticsFile(frame::kCycleLog))
                    .ends_with("\r\n02/01/2027 03:04:05 | query Select 1 | lost ***\r\n"));

    frame::emptyLog(frame::kCycleLog);
    EXPECT_EQ(read(frame::kCycleLog), "");
    EXPECT_FALSE(fs::exists(folder.path() / "Errores" / "eTarsodex_diagnostico.txt"));
}

}  // namespace
