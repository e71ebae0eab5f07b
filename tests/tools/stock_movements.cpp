// A program that moves stock beside another, for the stock tests that run two at once: it
// evaluates the stock movements of a file, one expression a line, on a company database, as
// layout lines call them, with its own program folder and cycle log. Its pauses between
// attempts run on a clock twenty times as fast as real time.
//
//   stock_movements <program folder> <connection string> <file of expressions>
//
// Exit status 0 once every line was evaluated; 1 (with the fault on standard error) otherwise.

#include "frame/database.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "runtime/expr.h"
#include "runtime/vars.h"
#include "stock/stock.h"
#include "support/program_folder.h"
#include "support/test_clock.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: stock_movements <program folder> <connection string> <file of expressions>\n");
        return 2;
    }
    try {
        testsupport::ProgramFolder folder(argv[1], testsupport::ProgramFolder::WithLogs);
        testsupport::ScopedTestClock clock(20);
        rt::VarScope scope;
        frame::createSettings();
        auto conn = std::make_shared<ado::Connection>();
        conn->setConnectionString(argv[2]);
        conn->open();
        rt::vars().declare("OCONEXIONM", rt::Value(rt::ObjectPtr(conn)));
        frame::openTemplateRecordset(conn, frame::Logging::Silent);
        stock::registerStockRoutines();
        std::ifstream movements(argv[3]);
        if (!movements) throw std::runtime_error(std::string("cannot read ") + argv[3]);
        for (std::string line; std::getline(movements, line);)
            if (!line.empty()) rt::evaluate(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stock_movements: %s\n", e.what());
        return 1;
    }
    return 0;
}
