// Printing through the system's printing service: the printers Qt lists (CUPS on Linux), the
// printer a job picks, its device, and the output that prints the recorded pages, with Qt's
// printer dialog and print preview where a person can answer them.

#include "platform/os/os.h"
#include "platform/printer/device.h"
#include "platform/printer/output.h"
#include "platform/qt/qt_text.h"
#include "runtime/text.h"

#include <QApplication>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace printer {
namespace detail {
namespace {

// The device units of a printer: those of the virtual device, so that the sizes a layout gives
// in units (images, pens, corners) come out the same on paper and in a PDF. Qt sends the
// printer vectors, so texts and bars keep the printer's own sharpness.
constexpr int kUnitsPerInch = 300;

struct Choice {
    bool named = false;  // the options name a printer
    QString name;        // the one they name, when it is installed
};

// A whole number from 1 picks that entry of the list; a text the printer of that name, ignoring
// case, or else the first whose name contains it. A blank text or any other value names none.
Choice choose(const rt::Value& wanted, const QStringList& names) {
    Choice c;
    if (wanted.isNumber()) {
        c.named = true;
        const double n = wanted.asNumber();
        if (n >= 1 && n <= static_cast<double>(names.size()) && n == std::trunc(n))
            c.name = names.at(static_cast<qsizetype>(n) - 1);
    } else if (wanted.isText() && !rt::trim(wanted.asText()).empty()) {
        c.named = true;
        const QString text = qt::fromW1252(rt::trim(wanted.asText()));
        for (const QString& name : names)
            if (c.name.isEmpty() && name.compare(text, Qt::CaseInsensitive) == 0) c.name = name;
        for (const QString& name : names)
            if (c.name.isEmpty() && name.contains(text, Qt::CaseInsensitive)) c.name = name;
    }
    return c;
}

// A picture plays back scaled from its own resolution to the device's; the pages are recorded
// in device units already, so that scaling is undone.
void play(QPainter& painter, const QPicture& page) {
    const QPaintDevice* device = painter.device();
    painter.save();
    painter.scale(static_cast<double>(page.logicalDpiX()) / device->logicalDpiX(),
                  static_cast<double>(page.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, page);
    painter.restore();
}

class PrinterOutput final : public PageOutput {
public:
    PrinterOutput(std::shared_ptr<QPrinter> printer, bool preview, bool closeAfterPrinting)
        : printer_(std::move(printer)), preview_(preview), closeAfterPrinting_(closeAfterPrinting) {}

    QPaintDevice* startPage(const Metrics&) override {
        pages_.push_back({std::make_unique<QPicture>(), printer_->pageLayout()});
        return pages_.back().picture.get();
    }

    bool endPage() override { return !pages_.empty(); }

    bool finish() override {
        if (pages_.empty()) return false;
        printer_->setCopyCount(setup().copies);
        return preview_ && personCanAnswer() ? previewAndPrint() : printOn(*printer_);
    }

private:
    struct Page {
        std::unique_ptr<QPicture> picture;
        QPageLayout layout;
    };

    bool printOn(QPrinter& target) const {
        QPainter painter;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            target.setPageLayout(pages_[i].layout);
            if (i == 0 ? !painter.begin(&target) : !target.newPage()) return false;
            play(painter, *pages_[i].picture);
        }
        return painter.end() && target.printerState() != QPrinter::Error;
    }

    bool previewAndPrint() const {
        QPrintPreviewDialog dialog(printer_.get());
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [this](QPrinter* target) { printOn(*target); });
        bool printed = false;
        while (dialog.exec() == QDialog::Accepted) {  // the preview accepts once it has printed
            printed = true;
            if (closeAfterPrinting_) break;
        }
        return printed;
    }

    std::shared_ptr<QPrinter> printer_;
    bool preview_, closeAfterPrinting_;
    std::vector<Page> pages_;
};

}  // namespace

SystemPrinterDevice::SystemPrinterDevice(std::shared_ptr<QPrinter> printer)
    : printer_(std::move(printer)), defaultPaper_(QPrinterInfo(*printer_).defaultPageSize()) {}

Metrics SystemPrinterDevice::metrics(const Setup& setup) const {
    QPrinter& p = *printer_;
    p.setPageOrientation(setup.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (setup.paperWidth > 0 && setup.paperLength > 0)
        p.setPageSize(QPageSize(QSizeF(setup.paperWidth / 10.0, setup.paperLength / 10.0), QPageSize::Millimeter));
    else
        p.setPageSize(defaultPaper_);
    const QRectF paper = p.paperRect(QPrinter::DevicePixel), page = p.pageRect(QPrinter::DevicePixel);
    const QRectF paperMm = p.paperRect(QPrinter::Millimeter);
    Metrics m;
    m.dpiX = m.dpiY = p.resolution();
    m.paperWidthMm = paperMm.width();
    m.paperLengthMm = paperMm.height();
    m.offsetX = page.left() - paper.left();
    m.offsetY = page.top() - paper.top();
    m.printableWidth = static_cast<int>(std::lround(page.width()));
    m.printableHeight = static_cast<int>(std::lround(page.height()));
    // The printable area's size in millimetres from its pixels, so that a centimetre is the
    // same number of units everywhere on the page.
    m.printableWidthMm = m.printableWidth * 25.4 / m.dpiX;
    m.printableHeightMm = m.printableHeight * 25.4 / m.dpiY;
    return m;
}

bool personCanAnswer() {
    const QString platform = QGuiApplication::platformName();
    return os::hasDisplay() && qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" &&
           platform != "minimal";
}

std::shared_ptr<QPrinter> pickPrinter(const JobOptions& options) {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty()) return nullptr;
    const Choice choice = choose(options.printer, names);
    QString name = choice.name;
    if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
    if (!names.contains(name)) name = names.front();
    auto printer = std::make_shared<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    const bool ask = options.userChoice || (choice.named && choice.name.isEmpty());
    if (ask && personCanAnswer()) {
        QPrintDialog dialog(printer.get());
        if (dialog.exec() != QDialog::Accepted) return nullptr;
    }
    if (!printer->isValid()) return nullptr;
    printer->setDocName(qt::fromW1252(options.documentName));
    printer->setFullPage(false);
    printer->setResolution(kUnitsPerInch);
    return printer;
}

std::unique_ptr<PageOutput> printerOutput(std::shared_ptr<QPrinter> printer, bool preview, bool closeAfterPrinting) {
    return std::make_unique<PrinterOutput>(std::move(printer), preview, closeAfterPrinting);
}

}  // namespace detail

std::string currentPrinterName() {
    if (!setup().printer.empty()) return setup().printer;
    return qt::toW1252(QPrinterInfo::defaultPrinterName());
}

}  // namespace printer
