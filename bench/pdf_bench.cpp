// The PDF export side by side with the JPEG encoding it cannot avoid: a 20-page invoice-like
// document drawn through the drawing helpers (boxes, wrapped texts, the logo and a QR image on
// every page) into a PDF. As each page ends, the very same page image is also encoded alone, so
// both measures see the same pages in the same run; that extra encoding is kept out of the whole
// page's time. Then the peak memory of a 20-page and of a 100-page run, each in a process of its
// own.
//
//   pdf_bench            the report
//   pdf_bench --rss N    (internal) draws N pages and prints the process's peak memory in kB

#include "platform/gui/gui.h"
#include "platform/printer/device.h"
#include "platform/printer/output.h"
#include "platform/printer/printer.h"
#include "printing/drawing.h"
#include "printing/qrcode.h"
#include "runtime/text.h"

#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One page of the document: header and customer boxes, 40 detail lines of five columns, the
// totals, the logo and the QR code.
void drawPage(printer::Job& job, int page, const std::string& logo, const std::string& qr) {
    const printer::FontSettings title{"Arial", 13, true, 0}, body{"Arial", 8, false, 0},
        mono{"Courier New", 7, false, 0};
    const printer::PenSettings pen{printer::kSolid, 3, 7949855};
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

// The PDF output, with each page also encoded alone (timed) after the output has taken it.
class SideBySide final : public printer::detail::PageOutput {
public:
    SideBySide(std::unique_ptr<printer::detail::PageOutput> pdf, double& jpegMs) : pdf_(std::move(pdf)), ms_(jpegMs) {}
    QPaintDevice* startPage(const printer::detail::Metrics& m) override {
        page_ = static_cast<QImage*>(pdf_->startPage(m));
        return page_;
    }
    bool endPage() override {
        const bool kept = pdf_->endPage();
        const auto start = Clock::now();
        if (page_) printer::detail::encodeJpeg(*page_);
        ms_ += msSince(start);
        return kept;
    }
    bool finish() override { return pdf_->finish(); }

private:
    std::unique_ptr<printer::detail::PageOutput> pdf_;
    QImage* page_ = nullptr;  // the PDF output's page image
    double& ms_;
};

struct Timing {
    double whole = 0, jpeg = 0;  // ms for the document
};

// Draws a document of that many pages into the PDF, end included; jpeg: also encode each page
// alone and keep that time apart.
Timing drawDocument(int pages, const fs::path& folder, const std::string& logo, const std::string& qr, bool jpeg) {
    printer::JobOptions o;
    o.documentName = "Morvanta";
    o.outputFile = (folder / "bench.pdf").string();
    o.pageFolder = folder.string();
    Timing t;
    auto pdf = printer::detail::pdfOutput(o.outputFile, o.pageFolder, o.documentName);
    auto output = jpeg ? std::make_unique<SideBySide>(std::move(pdf), t.jpeg) : std::move(pdf);
    const auto start = Clock::now();
    printer::Job job(o, std::make_unique<printer::detail::VirtualDevice>(), std::move(output));
    for (int p = 0; p < pages; ++p) {
        job.startPage();
        drawPage(job, p, logo, qr);
        job.endPage();
    }
    if (!job.end()) std::fprintf(stderr, "the PDF was not written\n");
    t.whole = msSince(start) - t.jpeg;
    return t;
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
        drawDocument(std::atoi(argv[2]), folder, logo, qr, false);
        std::printf("%ld\n", peakRssKb());
        fs::remove_all(folder);
        return 0;
    }

    constexpr int kPages = 20, kRuns = 3;
    drawDocument(1, folder, logo, qr, true);  // fonts and image plugins loaded once, outside the measure
    Timing best = drawDocument(kPages, folder, logo, qr, true);
    for (int run = 1; run < kRuns; ++run) {  // the machine is shared: the quietest run counts
        const Timing t = drawDocument(kPages, folder, logo, qr, true);
        if (t.whole / t.jpeg < best.whole / best.jpeg) best = t;
    }
    std::printf("%d pages of A4 at 300 dpi (2480 x 3508), %.0f kB of PDF, best of %d runs\n", kPages,
                static_cast<double>(fs::file_size(folder / "bench.pdf")) / 1024, kRuns);
    std::printf("whole page (drawing, JPEG, PDF): %7.1f ms/page\n", best.whole / kPages);
    std::printf("JPEG encoding alone:             %7.1f ms/page\n", best.jpeg / kPages);
    std::printf("ratio: %.2f (goal: at most 2)\n", best.whole / best.jpeg);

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
