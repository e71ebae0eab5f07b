#pragma once

// The GUI kit's printer: a print job that draws pages (texts, rounded boxes, images) on a
// device and hands them to an output. A job has two halves behind it: the device, which gives
// the resolution, the paper and the unprintable margins, and the output, which takes every
// finished page. A job with an output file draws on the built-in virtual device (A4, 300 dpi,
// no unprintable margins), records its pages as full-page JPEG images in a page folder and ends
// as a PDF with one image per page, keeping one page in memory whatever its length. A job
// without one goes to a printer of the system's printing service (CUPS on Linux, through Qt):
// its pages are recorded as drawing commands and printed, or shown in the print preview first,
// when it ends.
//
// A job waits for a person only where one can answer: with a display, a job on a printer
// shows the printer choice and the print preview it is asked for. Without one (no display, or
// Qt's offscreen platform) it goes to the printer it names, or else the default one, and
// prints at once; a PDF job never asks. Texts are Windows-1252; colours are red + 256 × green
// + 65536 × blue. Every drawing call accepts any number: far-out or non-finite coordinates and
// sizes are pulled into range, and a call that has nothing to draw on does nothing.

#include "runtime/value.h"

#include <memory>
#include <string>
#include <string_view>

namespace printer {

namespace detail {
class Device;
class PageOutput;
}  // namespace detail

inline constexpr int kBlack = 0;
inline constexpr int kWhite = 16777215;

// A font: face name, size in points, bold, and escapement (the angle of the base line, in
// tenths of a degree counter-clockwise). A face this machine lacks is replaced by the one the
// font configuration gives for it (Liberation Sans, Serif and Mono for Arial, Times New Roman
// and Courier New, which have the same metrics), or by drawnFace's.
struct FontSettings {
    std::string face;
    double points = 10;
    bool bold = false;
    double escapement = 0;
};

// The installed face a face name is drawn with: for the common faces of the original platform
// that no package brings (Calibri, Cambria, Tahoma, Verdana, Segoe UI, Century Gothic) the one
// closest in width, any letter case; every other name as it is.
std::string drawnFace(std::string_view face);

// The Windows GDI pen styles.
enum PenStyle { kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNoOutline = 5 };

// A pen: style, width in device units (0 draws one unit wide) and colour.
struct PenSettings {
    int style = kSolid;
    double width = 1;
    int colour = kBlack;
};

// How a text stands at its point: its colour, its background (1 transparent, 2 an opaque white
// cell behind the text) and its alignment (0 the text starts at the point, 1 it ends there, 2
// it is centred on it).
struct TextStyle {
    int colour = kBlack;
    int background = 1;
    int alignment = 0;
};

// Font and pen objects, as expressions hand them to the drawing routines.
class Font : public rt::Object {
public:
    static constexpr const char* kTypeName = "Font";
    explicit Font(FontSettings s) : settings(std::move(s)) {}
    std::string typeName() const override { return kTypeName; }
    FontSettings settings;
};

class Pen : public rt::Object {
public:
    static constexpr const char* kTypeName = "Pen";
    explicit Pen(PenSettings s) : settings(s) {}
    std::string typeName() const override { return kTypeName; }
    PenSettings settings;
};

// A point in device units: row (down) and column (across).
struct Point {
    double row = 0, col = 0;
};

// What the drawing routines need of a page: the unit conversions, text measuring and the three
// things they draw. A print job is one; a test can stand in with known metrics.
class Canvas {
public:
    virtual ~Canvas() = default;
    // A point in centimetres from the top-left corner of the physical page, in device units of
    // the printable area: cm × 10 × units per mm, less the unprintable offset; never below 0.
    virtual Point cmToDevice(double row, double col) const = 0;
    // A length down and a length across in centimetres as device units: cm × 10 × units per
    // mm, with no offset.
    virtual Point cmSizeToDevice(double rows, double cols) const = 0;
    // The width of a text in device units.
    virtual double textWidth(std::string_view text, const FontSettings& font) const = 0;
    // A horizontal length in device units as millimetres: units × 25.4 ÷ units per inch.
    virtual double unitsToMmX(double units) const = 0;
    // A text at a point in centimetres; the row is the top of the text.
    virtual void drawText(double rowCm, double colCm, std::string_view text, const FontSettings& font,
                          const TextStyle& style) = 0;
    // A rectangle in device units with corners rounded by an ellipse of that width and height (0:
    // square corners), outlined by the pen and filled opaquely with the colour.
    virtual void drawRoundRect(double left, double top, double right, double bottom, double ellipseWidth,
                               double ellipseHeight, const PenSettings& pen, int fill) = 0;
    // An image file at a place and size in device units of the printable area. A width or height
    // of 0 follows from the other, keeping the image's proportions (both 0: the image's own
    // size in pixels). A file that cannot be read as an image draws nothing.
    virtual void drawImage(const std::string& file, double row, double col, double width, double height) = 0;
};

// The printer set-up: orientation, paper, copies and the current printer. It is the
// program's, not a job's: a job starts from it and its changes stay in force for the jobs after
// it.
struct Setup {
    int orientation = 1;  // 1 portrait, 2 landscape
    // A user-defined paper size in tenths of a millimetre, width by length as the portrait page
    // holds them; 0 by 0 is the device's own paper.
    int paperWidth = 0, paperLength = 0;
    int copies = 1;
    std::string printer;  // the printer the last job on a printer went to; empty: none yet
};
Setup& setup();

// The name of the current printer: the set-up's, else the system's default printer; "" when
// there is neither.
std::string currentPrinterName();

struct JobOptions {
    std::string documentName;
    bool userChoice = false;  // let the user choose the printer
    // PDF: open the written file with the desktop's viewer afterwards; printer: show the print
    // preview, from which the user prints, instead of printing at once. Either only where a
    // person can see it.
    bool preview = false;
    bool closePreviewAfterPrinting = false;  // else the preview comes back after each printing
    // The printer: a number picks that entry of the installed printers (1 the first), a text
    // the one of that name (ignoring case) or else the first whose name contains it; the empty
    // value is the default printer.
    rt::Value printer;
    std::string outputFile;  // the PDF to write; empty for a job on the printer itself
    std::string pageFolder;  // where the page files are kept while the job runs
};

// One print job, begun by its constructor. A job that is never ended writes nothing; whatever
// it recorded is deleted with it. Needs the GUI application (gui::Application) for its fonts.
class Job : public rt::Object, public Canvas {
public:
    static constexpr const char* kTypeName = "Printer";
    // The device and output follow from the options: a PDF job draws on the virtual device, a
    // job on a printer on the printer picked (see JobOptions::printer). When the options ask for
    // the user's choice or name a printer this machine lacks, a person who can answer chooses;
    // otherwise, or when nobody can answer, the named printer is taken, else the default one,
    // else the first installed. No printer at all, or a choice the user cancels: a job without
    // a device.
    explicit Job(JobOptions options);
    // A job on the device and output given (private to the printer layer: device.h, output.h).
    Job(JobOptions options, std::unique_ptr<detail::Device> device, std::unique_ptr<detail::PageOutput> output);
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    std::string typeName() const override { return kTypeName; }

    // A job without a device draws nothing; ending it writes nothing. A PDF job always has one.
    bool hasDevice() const;
    // The printer the job goes to ("" for a PDF job or a job without a device).
    std::string printerName() const;

    void setPortrait();
    void setLandscape();
    int orientation() const;  // 1 portrait, 2 landscape
    // The physical page as set up, in millimetres.
    double pageWidthMm() const;
    double pageLengthMm() const;
    // Copies other than 1 are kept in the set-up; a PDF holds every page once. Below 1: no change.
    void setCopies(int copies);
    // A user-defined paper size in tenths of a millimetre. A side that is not between 1 cm and
    // 60 cm leaves the paper as it was (false).
    bool setPaperSize(double widthTenthsMm, double lengthTenthsMm);

    // A page begins blank; ending it hands it to the output. Starting a page while one is open
    // ends that one first.
    void startPage();
    void endPage();
    int pagesEnded() const;

    // Ends the job: an open page is ended and the output written: a PDF under a temporary name
    // in its folder, renamed when complete, the page files deleted; or the pages printed in the
    // set-up's copies (after the preview, when one was asked for and a person can see it). False
    // when nothing was written or printed: no device, no page, a missing output folder, a failed
    // write, a preview closed without printing, or a job already ended.
    bool end();

    // The device's units per inch across and down (0 without a device).
    double unitsPerInchX() const;
    double unitsPerInchY() const;

    Point cmToDevice(double row, double col) const override;
    Point cmSizeToDevice(double rows, double cols) const override;
    double textWidth(std::string_view text, const FontSettings& font) const override;
    double unitsToMmX(double units) const override;
    void drawText(double rowCm, double colCm, std::string_view text, const FontSettings& font,
                  const TextStyle& style) override;
    void drawRoundRect(double left, double top, double right, double bottom, double ellipseWidth, double ellipseHeight,
                       const PenSettings& pen, int fill) override;
    void drawImage(const std::string& file, double row, double col, double width, double height) override;

private:
    void begin(JobOptions options);
    struct State;
    std::unique_ptr<State> s_;
};

// The folder for page files: the setting when it is not empty, else the environment's TEMP,
// else TMP. A trailing backslash is dropped; a folder that does not exist, or none at all,
// gives the system's temporary folder.
std::string pageFolder(std::string_view setting);

}  // namespace printer
