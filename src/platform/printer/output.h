#pragma once

// Where a job's pages are painted and where they go when finished (private to the printer
// layer). An output that is destroyed without finishing leaves nothing behind: no file, no
// page printed.

#include "platform/printer/device.h"

#include <QImage>

#include <memory>
#include <string>

class QPaintDevice;
class QPrinter;

namespace printer::detail {

class PageOutput {
public:
    virtual ~PageOutput() = default;
    // A blank page to paint on, in device units of the printable area; nullptr when none can
    // be had (the page is then not drawn).
    virtual QPaintDevice* startPage(const Metrics& metrics) = 0;
    // Takes the page painted since startPage; false when it could not be kept (the output then
    // fails as a whole).
    virtual bool endPage() = 0;
    // Writes or prints what the pages make; false when nothing was written or printed.
    virtual bool finish() = 0;
};

// A PDF file: each page is a QImage of the printable area that becomes one full-page JPEG (Qt's
// JPEG writer, its default quality) kept as a page file in the page folder, on a PDF page of
// 595 × 842 points, 842 × 595 when the page is wider than tall. The PDF is written under a
// temporary name in the file's folder and renamed when complete; the page files are deleted
// when the output goes.
std::unique_ptr<PageOutput> pdfOutput(const std::string& file, const std::string& pageFolder,
                                      const std::string& documentName);

// The JPEG of a page as the PDF output writes it (also measured by the benchmark).
QByteArray encodeJpeg(const QImage& page);

// A printer: each page is recorded as drawing commands (a QPicture) with the printer's page
// layout of the moment, and the pages are printed when the output finishes, in the set-up's
// copies. With preview, and where a person can answer, the print preview (modal) shows them
// first and prints what the user prints from it; unless closeAfterPrinting, it comes back
// after each printing until the user closes it.
std::unique_ptr<PageOutput> printerOutput(std::shared_ptr<QPrinter> printer, bool preview, bool closeAfterPrinting);

}  // namespace printer::detail
