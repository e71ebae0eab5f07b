// The PDF export side by side with the JPEG encoding it cannot avoid: a 20-page invoice-like
// document drawn through the drawing helpers (boxes, wrapped texts, the logo and a QR image on
// every page) into a PDF, then the same pages' JPEG encoding alone. The page images for the
// second measure are the PDF's own JPEGs read back (pdfimages), so both measures see the same
// pages. Then the peak memory of a 20-page and of a 100-page run, each in a process of its own.
//
//   pdf_bench            the report
//   pdf_bench --rss N    (internal) draws N pages and prints the process's peak memory in kB

#include "platform/gui/gui.h"
#include "platform/printer/output.h"
#include "platform/printer/printer.h"
#include "printing/drawing.h"
#include "printing/qrcode.h"
#include "runtime/text.h"

#include <QDir>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One page of the document: header and customer boxes, 40 detail lines of five columns, the
// totals, the logo and the QR code.
void drawPage(printer::Job& job, int page, const std::string& logo, const std::string& qr) {
    const printer::FontSpec title{"Arial", 13, true, 0}, body{"Arial", 8, false, 0}, mono{"Courier New", 7, false, 0};
    const printer::PenSpec pen{printer::kSolid, 3, 7949855};
    job.drawImage(logo, 112, 118, 496, 248);
    printing::RCAJA(job, 0.7, 5.5, 3.5, 14.9, 60, 60, &pen, printer::kWhite);
    printing::RCAJA(job, 0.7, 15.1, 3.5, 20.3, 60, 60, &pen, 16314858);
    printing::RCAJA(job, 4.1, 0.7, 7.45, 20.3, 40, 40, &pen, printer::kWhite);
    printing::RCAJA(job, 8.3, 0.7, 19.4, 20.3, 0, 0, &pen, printer::kWhite);
    printing::TextArgs centred;
    centred.width = 9;
    centred.style.alignment = 2;
    const auto value = [](const std::string& s) { return rt::Value(rt::W1252(s)); };
    printing::PRINTCM(job, 1.0, 10.2, value("Empresa Demo S.A.S."), title, centred, printing::TextKind::Value);
    printing::PRINTCM(job, 1.6, 10.2, value("NIT 900765432-1 Avenida Siempre Viva 742 - Bogotá, Bogotá D.C."), body,
                      centred, printing::TextKind::Value);
    for (int i = 0; i < 6; ++i)
        printing::PRINTCM(job, 4.3 + 0.45 * i, 1.0,
                          value("Señor(es): Cliente Demo Ñandú S.A.S. línea " + std::to_string(i)), body, {},
                          printing::TextKind::Value);
    printing::TextArgs right;
    right.style.alignment = 1;
    printing::TextArgs description;
    description.width = 7.6;
    for (int line = 0; line < 40; ++line) {
        const double row = 8.5 + 0.26 * line;
        const std::string item = std::to_string(page * 40 + line + 1);
        printing::PRINTCM(job, row, 1.5, value(item), body, right, printing::TextKind::Value);
        printing::PRINTCM(job, row, 1.8, value("ART-" + item), body, {}, printing::TextKind::Value);
        printing::PRINTCM(job, row, 4.3, value("Artículo de prueba con descripción " + item), body, description,
                          printing::TextKind::Value);
        printing::PRINTCM(job, row, 16.3, value("1000.00"), body, right, printing::TextKind::Value);
        printing::PRINTCM(job, row, 20.0, value("1190.00"), body, right, printing::TextKind::Value);
    }
    printing::PRINTCM(job, 19.95, 1.0, value("Son: Un mil ciento noventa pesos m/cte 00/100"), body, {},
                      printing::TextKind::Value);
    printing::PRINTCM(job, 25.55, 4.4, value(std::string(96, 'e')), mono, {}, printing::TextKind::Value);
    job.drawImage(qr, 2890, 94, 360, 360);
}

// Draws a document of that many pages into the PDF; the milliseconds it took, end included.
double drawDocument(int pages, const fs::path& folder, const std::string& logo, const std::string& qr) {
    printer::JobOptions o;
    o.documentName = "Morvanta";
    o.outputFile = (folder / "bench.pdf").string();
    o.pageFolder = folder.string();
    const auto start = Clock::now();
    printer::Job job(o);
    for (int p = 0; p < pages; ++p) {
        job.startPage();
        drawPage(job, p, logo, qr);
        job.endPage();
    }
    if (!job.end()) std::fprintf(stderr, "the PDF was not written\n");
    return msSince(start);
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Application app;
    const fs::path folder = fs::temp_directory_path() / ("pdf_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string logo = TARSO_SOURCE_DIR "/tests/fixtures/layouts/emp01/FactVentFE1.Jpg";
    const fs::path previous = fs::current_path();
    fs::current_path(folder);  // QRCODE writes its files in the current folder
    const std::string qr = (folder / printing::QRCODE(rt::Value(360), rt::Value(360),
                                                      rt::Value::text("NroFactura=FE1 CUFE=" + std::string(96, 'e')),
                                                      rt::Value(5), rt::Value(5), rt::Value(1), rt::Value(14)))
                               .string();
    fs::current_path(previous);

    if (argc == 3 && std::string(argv[1]) == "--rss") {
        drawDocument(std::atoi(argv[2]), folder, logo, qr);
        std::printf("%ld\n", peakRssKb());
        fs::remove_all(folder);
        return 0;
    }

    constexpr int kPages = 20;
    drawDocument(1, folder, logo, qr);  // fonts and image plugins loaded once, outside the measure
    const double whole = drawDocument(kPages, folder, logo, qr);

    const fs::path extracted = folder / "page";
    const std::string list = "pdfimages -j '" + (folder / "bench.pdf").string() + "' '" + extracted.string() + "'";
    if (std::system(list.c_str()) != 0) {
        std::fprintf(stderr, "pdfimages failed\n");
        return 1;
    }
    std::vector<QImage> images;
    for (int p = 0; p < kPages; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.jpg", p);
        images.push_back(
            QImage(QString::fromStdString((folder / name).string())).convertToFormat(QImage::Format_RGB32));
    }
    const auto start = Clock::now();
    std::size_t bytes = 0;
    for (const QImage& image : images) bytes += static_cast<std::size_t>(printer::detail::encodeJpeg(image).size());
    const double jpeg = msSince(start);

    std::printf("%d pages of %dx%d at 300 dpi, %.0f kB of JPEG\n", kPages, images.front().width(),
                images.front().height(), static_cast<double>(bytes) / 1024);
    std::printf("whole page (drawing, JPEG, PDF): %7.1f ms/page\n", whole / kPages);
    std::printf("JPEG encoding alone:             %7.1f ms/page\n", jpeg / kPages);
    std::printf("ratio: %.2f (goal: at most 2)\n", whole / jpeg);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int pages : {20, 100}) {
        const std::string command = "'" + self + "' --rss " + std::to_string(pages);
        FILE* child = popen(command.c_str(), "r");
        long kb = 0;
        if (!child || std::fscanf(child, "%ld", &kb) != 1) kb = -1;
        if (child) pclose(child);
        std::printf("peak memory, %3d pages: %6.1f MB\n", pages, static_cast<double>(kb) / 1024);
    }
    fs::remove_all(folder);
    return 0;
}
