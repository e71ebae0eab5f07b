// The print job on Qt: each page is painted with QPainter on the surface its output gives (an
// image of the printable area for a PDF, a recording for a printer) in device units.

#include "platform/printer/printer.h"

#include "platform/os/os.h"
#include "platform/printer/device.h"
#include "platform/printer/output.h"
#include "platform/qt/qt_text.h"
#include "runtime/error.h"
#include "runtime/text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <vector>

namespace printer {

// One set-up, built on first use and shared by the whole process: the orientation, paper, copies
// and printer that one job stores here stay in force for the jobs after it.
Setup& setup() {
    static Setup s;
    return s;
}

namespace {

// Far beyond any page, in device units: coordinates are pulled in to this, and so the painter
// never sees an overflowing or non-finite number.
constexpr double kFar = 1e7;
constexpr double kWidestPen = 1000;
// A file above this size is not drawn at all, rather than cut short.
constexpr std::uintmax_t kLargestImageFile = 64 * 1024 * 1024;

// std::clamp hands a NaN back unchanged, so finiteness is tested first; an infinity becomes 0 too,
// not kFar.
double tame(double v) { return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0; }

// Red sits in the lowest byte, as in a GDI colour: 0x0000FF is pure red. Negative values become
// black, values above kWhite white.
QColor colourOf(int c) {
    c = std::clamp(c, 0, kWhite);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

Qt::PenStyle qtStyle(int style, double width) {
    // GDI draws a styled pen wider than one unit solid.
    if (width > 1 && style != kNoOutline) return Qt::SolidLine;
    switch (style) {
    case kDash: return Qt::DashLine;
    case kDot: return Qt::DotLine;
    case kDashDot: return Qt::DashDotLine;
    case kDashDotDot: return Qt::DashDotDotLine;
    case kNoOutline: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Nothing for a file that cannot be read whole. read() turns what the file buffer throws on an
// I/O error (a share that drops, "/proc/self/mem") into the stream's bad state, and the bytes
// are counted as they come, since a file may hold more than its size said.
std::optional<QByteArray> readImageFile(const std::string& path) {
    const auto size = os::fileSize(path);
    if (!size || *size > kLargestImageFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    QByteArray bytes;
    std::vector<char> chunk(64 * 1024);
    while (in) {
        // The last chunk is usually short, which sets the stream's fail state and ends the loop,
        // yet gcount() still tells how many bytes came; so they are appended before the state is
        // tested again.
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::uintmax_t>(in.gcount());
        if (in.bad() || static_cast<std::uintmax_t>(bytes.size()) + n > kLargestImageFile) return std::nullopt;
        bytes.append(chunk.data(), static_cast<qsizetype>(n));
    }
    return bytes;
}

// Fonts and painting in Qt need a QGuiApplication. With no application object the cast gives null
// as well, so that case throws too.
void requireGuiApplication() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw rt::RuntimeError("printing needs the GUI application");
}

}  // namespace

struct Job::State {
    JobOptions options;
    std::unique_ptr<detail::Device> device;
    std::unique_ptr<detail::PageOutput> output;
    detail::Metrics m;
    std::string printerName;
    std::unique_ptr<QPainter> painter;
    int pagesEnded = 0;
    bool ended = false;
    struct CachedFont {
        QFont font;
        QFontMetricsF metrics;
    };
    // Mutable so that the const textWidth can fill it. Entries stay where they are when the map
    // grows, so a reference from font() remains good for the job's life.
    mutable std::unordered_map<std::string, CachedFont> fonts;

    // Must follow each change of the set-up that affects the page. Without a device the metrics
    // stay all zero, which the conversions test for.
    void refresh() {
        if (device) m = device->metrics(setup());
    }

    const CachedFont& font(const FontSettings& f) const {
        const double points = std::isfinite(f.points) ? f.points : 0;
        // A point is 1/72 inch: 12 points at 300 units per inch give 50 pixels. The lower bound
        // keeps the size valid for Qt, which refuses a pixel size of zero or less.
        const int pixels = static_cast<int>(std::lround(std::clamp(points * m.dpiY / 72, 1.0, 20000.0)));
        // The pixel size is part of the key, so a change of resolution leads to another entry and
        // nothing has to be cleared. The face is the one asked for, not its substitute.
        std::string key = f.face;
        key += '\n';
        key += std::to_string(pixels);
        if (f.bold) key += 'b';
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            QFont q(qt::fromW1252(drawnFace(f.face)));
            q.setPixelSize(pixels);
            q.setBold(f.bold);
            it = fonts.emplace(std::move(key), CachedFont{q, QFontMetricsF(q)}).first;
        }
        return it->second;
    }
};

// An output file decides for PDF before any printer is looked for. When no printer is picked, the
// job still exists but has neither device nor output, and its pages and drawing calls do nothing.
Job::Job(JobOptions options) : s_(std::make_unique<State>()) {
    requireGuiApplication();
    if (!options.outputFile.empty()) {
        s_->device = std::make_unique<detail::VirtualDevice>();
        s_->output = detail::pdfOutput(options.outputFile, options.pageFolder, options.documentName);
    } else if (std::shared_ptr<QPrinter> printer = detail::pickPrinter(options)) {
        s_->printerName = qt::toW1252(printer->printerName());
        setup().printer = s_->printerName;
        s_->device = std::make_unique<detail::SystemPrinterDevice>(printer);
        s_->output = detail::printerOutput(printer, options.preview, options.closePreviewAfterPrinting);
    }
    // Moved from only here, since the branches above still read the options.
    begin(std::move(options));
}

// Takes a ready device and output in place of choosing them; the printer name stays empty and the
// set-up's printer is left as it was.
Job::Job(JobOptions options, std::unique_ptr<detail::Device> device, std::unique_ptr<detail::PageOutput> output)
    : s_(std::make_unique<State>()) {
    requireGuiApplication();
    s_->device = std::move(device);
    s_->output = std::move(output);
    begin(std::move(options));
}

void Job::begin(JobOptions options) {
    s_->options = std::move(options);
    // Measures the page at once, so sizes and text widths can be asked for before the first page
    // starts.
    s_->refresh();
}

Job::~Job() {
    // The painter works on a surface the output owns, so it has to go first.
    s_->painter.reset();
    s_->output.reset();  // a job that did not end leaves nothing behind
}

bool Job::hasDevice() const { return s_->device != nullptr; }

std::string Job::printerName() const { return s_->printerName; }

void Job::setPortrait() {
    setup().orientation = 1;
    s_->refresh();
}

void Job::setLandscape() {
    setup().orientation = 2;
    s_->refresh();
}

int Job::orientation() const { return setup().orientation; }

double Job::pageWidthMm() const { return s_->m.paperWidthMm; }
double Job::pageLengthMm() const { return s_->m.paperLengthMm; }

void Job::setCopies(int copies) {
    // A count below 1 leaves the earlier one in force; one above 9999 is cut to 9999.
    if (copies >= 1) setup().copies = std::min(copies, 9999);
}

bool Job::setPaperSize(double widthTenthsMm, double lengthTenthsMm) {
    // From 10 mm to 600 mm a side; A4 is 2100 by 2970. Both sides are checked before either is
    // stored, so a refusal leaves the set-up untouched.
    const auto usable = [](double tenths) { return std::isfinite(tenths) && tenths >= 100 && tenths <= 6000; };
    if (!usable(widthTenthsMm) || !usable(lengthTenthsMm)) return false;
    setup().paperWidth = static_cast<int>(std::lround(widthTenthsMm));
    setup().paperLength = static_cast<int>(std::lround(lengthTenthsMm));
    s_->refresh();
    return true;
}

void Job::startPage() {
    if (!s_->device || !s_->output || s_->ended) return;
    // A page still open is finished first, so callers may start pages one after another without
    // ending each.
    if (s_->painter) endPage();
    s_->refresh();
    QPaintDevice* surface = s_->output->startPage(s_->m);
    // With no painter the drawing calls return at once, and endPage neither counts this page nor
    // passes it to the output.
    if (!surface) return;
    s_->painter = std::make_unique<QPainter>(surface);
    s_->painter->setRenderHint(QPainter::TextAntialiasing);
    s_->painter->setRenderHint(QPainter::SmoothPixmapTransform);
}

void Job::endPage() {
    if (!s_->painter) return;
    // Painting has to end before the output takes the page from its surface.
    s_->painter.reset();
    ++s_->pagesEnded;
    // The result is not needed here: an output that could not keep a page fails as a whole, which
    // end() learns from finish(). The page is counted either way.
    s_->output->endPage();
}

int Job::pagesEnded() const { return s_->pagesEnded; }

bool Job::end() {
    if (s_->ended) return false;
    endPage();
    // From here startPage does nothing and a second end() returns false.
    s_->ended = true;
    const bool written = s_->output && s_->output->finish();
    s_->output.reset();  // the page files go now
    // Only a PDF is opened here; a printer's preview was handed to its output in the constructor.
    if (written && s_->options.preview && !s_->options.outputFile.empty() && detail::personCanAnswer())
        os::openWithDefaultViewer(s_->options.outputFile);
    return written;
}

double Job::unitsPerInchX() const { return s_->m.dpiX; }
double Job::unitsPerInchY() const { return s_->m.dpiY; }

// Centimetres from the paper's edge become units from the printable area's edge. At 300 units per
// inch, 2.54 cm is 300 units; with an unprintable margin of 50 the result is 250. Positions inside
// that margin land on 0.
Point Job::cmToDevice(double row, double col) const {
    const detail::Metrics& m = s_->m;
    if (!s_->device || m.printableHeightMm <= 0 || m.printableWidthMm <= 0) return {};
    const double down = row * 10 * (m.printableHeight / m.printableHeightMm) - m.offsetY;
    const double across = col * 10 * (m.printableWidth / m.printableWidthMm) - m.offsetX;
    return {std::max(tame(down), 0.0), std::max(tame(across), 0.0)};
}

// A length has no origin, so the margins are not subtracted, and a negative size keeps its sign.
Point Job::cmSizeToDevice(double rows, double cols) const {
    const detail::Metrics& m = s_->m;
    if (!s_->device || m.printableHeightMm <= 0 || m.printableWidthMm <= 0) return {};
    return {tame(rows * 10 * (m.printableHeight / m.printableHeightMm)),
            tame(cols * 10 * (m.printableWidth / m.printableWidthMm))};
}

double Job::textWidth(std::string_view text, const FontSettings& font) const {
    if (!s_->device) return 0;
    return s_->font(font).metrics.horizontalAdvance(qt::fromW1252(text));
}

double Job::unitsToMmX(double units) const { return s_->m.dpiX > 0 ? units * 25.4 / s_->m.dpiX : 0; }

void Job::drawText(double rowCm, double colCm, std::string_view text, const FontSettings& font,
                   const TextStyle& style) {
    QPainter* p = s_->painter.get();
    if (!p || text.empty()) return;
    const Point at = cmToDevice(rowCm, colCm);
    const State::CachedFont& cached = s_->font(font);
    const QFont& q = cached.font;
    const QFontMetricsF& metrics = cached.metrics;
    const QString s = qt::fromW1252(text);
    const double width = metrics.horizontalAdvance(s);
    // Offset from the anchor along the text line: for a width of 200, alignment 1 starts at -200
    // and so ends at the anchor, 2 starts at -100 and is centred on it, others start at it.
    const double x = style.alignment == 1 ? -width : style.alignment == 2 ? -width / 2 : 0;
    p->save();
    // Moving the origin to the anchor before rotating makes the text turn about that point, with
    // alignment and background following the turned line.
    p->translate(at.col, at.row);
    const double escapement = std::isfinite(font.escapement) ? std::fmod(font.escapement, 3600) : 0;
    // Escapement is in tenths of a degree counterclockwise, while Qt turns clockwise for positive
    // angles: 900 becomes -90 and the text reads upwards.
    if (escapement != 0) p->rotate(-escapement / 10);
    if (style.background == 2) p->fillRect(QRectF(x, 0, width, metrics.height()), Qt::white);
    p->setFont(q);
    p->setPen(colourOf(style.colour));
    // Qt places text by its baseline; adding the ascent puts the top of the line at the given row.
    p->drawText(QPointF(x, metrics.ascent()), s);
    p->restore();
}

void Job::drawRoundRect(double left, double top, double right, double bottom, double ellipseWidth, double ellipseHeight,
                        const PenSettings& pen, int fill) {
    QPainter* p = s_->painter.get();
    if (!p) return;
    // Normalized, so corners given in the wrong order still make the same rectangle.
    const QRectF r = QRectF(QPointF(tame(left), tame(top)), QPointF(tame(right), tame(bottom))).normalized();
    const double width = std::isfinite(pen.width) ? std::clamp(pen.width, 1.0, kWidestPen) : 1;
    QPen outline(colourOf(pen.colour), width, qtStyle(pen.style, width));
    outline.setJoinStyle(Qt::MiterJoin);
    p->setPen(outline);
    p->setBrush(colourOf(fill));
    const double ew = std::max(tame(ellipseWidth), 0.0), eh = std::max(tame(ellipseHeight), 0.0);
    // The ellipse is given by its full width and height, Qt wants radii, hence the halves. If
    // either is zero the corners are square.
    if (ew > 0 && eh > 0)
        p->drawRoundedRect(r, ew / 2, eh / 2, Qt::AbsoluteSize);
    else
        p->drawRect(r);
}

// Position and size are in device units already, unlike drawText's centimetres. A file that cannot
// be read or decoded, or a negative size, draws nothing.
void Job::drawImage(const std::string& file, double row, double col, double width, double height) {
    QPainter* p = s_->painter.get();
    if (!p) return;
    const auto bytes = readImageFile(file);
    if (!bytes) return;
    const QImage image = QImage::fromData(*bytes);
    if (image.isNull()) return;
    double w = tame(width), h = tame(height);
    if (w < 0 || h < 0) return;
    // No size means one unit per image pixel; one missing side follows from the image's
    // proportions: a 400 by 200 image with width 100 gets height 50.
    if (w == 0 && h == 0) {
        w = image.width();
        h = image.height();
    } else if (w == 0) {
        w = h * image.width() / image.height();
    } else if (h == 0) {
        h = w * image.height() / image.width();
    }
    p->drawImage(QRectF(tame(col), tame(row), tame(w), tame(h)), image);
}

// Tries the setting, then TEMP, then TMP, taking the first that is not empty. If that folder does
// not exist, the system's temporary folder is used directly, without trying the remaining names.
std::string pageFolder(std::string_view setting) {
    std::string folder = rt::trim(setting);
    for (const char* name : {"TEMP", "TMP"}) {
        if (!folder.empty()) break;
        if (const char* v = std::getenv(name)) folder = v;
    }
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    folder = os::localPath(folder);
    if (folder.empty() || !os::folderExists(folder)) {
        // With an error code the call does not throw; on failure it gives an empty path, and so an
        // empty result.
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec).string();
    }
    return folder;
}

}  // namespace printer
