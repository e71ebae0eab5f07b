#pragma once

// Where a job's finished pages go (private to the printer layer). An output that is destroyed
// without finishing leaves nothing behind. The PDF output is here; the outputs of real printers
// and of the print preview go beside it.

#include <QImage>

#include <memory>
#include <string>

namespace printer::detail {

class PageOutput {
public:
    virtual ~PageOutput() = default;
    // Takes a finished page; false when it could not be kept (the output then fails as a whole).
    virtual bool addPage(const QImage& page) = 0;
    // Writes what the pages make; false when nothing was written.
    virtual bool finish() = 0;
};

// A PDF file: each page becomes one full-page JPEG (Qt's JPEG writer, its default quality) kept
// as a page file in the page folder, on a PDF page of 595 × 842 points, 842 × 595 when the page
// is wider than tall. The PDF is written under a temporary name in the file's folder and renamed
// when complete; the page files are deleted when the output goes.
std::unique_ptr<PageOutput> pdfOutput(const std::string& file, const std::string& pageFolder,
                                      const std::string& documentName);

// The JPEG of a page as the PDF output writes it (also measured by the benchmark).
QByteArray encodeJpeg(const QImage& page);

}  // namespace printer::detail
