#pragma once

// The printing service of the tests (scripts/cups-server). The CTest fixture "cups_server"
// starts one private CUPS server for the run, listening on a socket in the build folder; each
// test adds its own cups-pdf queues to it (CupsQueue), whose jobs come out as PDF files in the
// queue's own folder, so tests run in parallel. The test process reaches that server through
// CUPS_SERVER, which the printing library reads once, at its first use; a test that must see no
// printer at all points it elsewhere before anything prints (useNoPrintServer), so such a test
// runs in a process of its own, as ctest runs every test.

#include "support/tempdir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Points the process's printing at the run's shared server (CUPS_SERVER).
void useSharedPrintServer();
// Points it at a server that does not exist: no printer is installed.
void useNoPrintServer();

class CupsQueue {
public:
    // A cups-pdf queue (cups-pdf's PPD: A4, 300 dpi; Qt gives it margins of 10 points) on the
    // shared server, named by its prefix, the process and a counter. A prefix sorting before
    // "tarso" puts it first in the list of printers.
    explicit CupsQueue(const std::string& prefix = "tarso");
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    const std::string& name() const { return name_; }
    // The default printer of this process from now on (PRINTER, as the printing library reads it).
    void makeDefault() const;
    // Waits until the queue holds no unfinished job (60 s at most) and gives the PDFs its jobs
    // wrote, in the order of their job numbers.
    std::vector<std::filesystem::path> printed() const;
    // The one PDF printed; fails the test when there is not exactly one.
    std::filesystem::path onlyPdf() const;

private:
    std::string name_;
    TempDir out_;
};

}  // namespace testsupport
