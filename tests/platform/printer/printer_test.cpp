// The print job on the built-in virtual device, checked in the PDF it writes with poppler's
// tools: pages, page sizes, one JPEG per page, where things are drawn, and what is left behind;
// and on printers of a CUPS server of the test run, whose cups-pdf queues print into PDF files:
// the printer picked, where things land on the paper, the set-up, and nothing printed by a job
// that is not ended.

#include "platform/printer/printer.h"

#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "support/command.h"
#include "support/cups.h"
#include "support/pdf_tools.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <QImage>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Region;
using testsupport::TempDir;

// Gives each test a fresh folder, an application object and an empty printer set-up. Jobs made
// with job() write a PDF into that folder, while those made with onPrinter go to a print queue.
class PrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keeps windows off the machine's display. Qt reads the variable when its application
        // object starts, so it is set once before any test creates one.
        if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void SetUp() override {
        app = std::make_unique<gui::Application>();
        // The set-up is shared by all jobs and outlives each of them. Without the reset here and
        // in TearDown, landscape or a paper size from one test would alter the pages of the next.
        printer::setup() = {};
        fs::create_directories(pages());
    }
    void TearDown() override {
        printer::setup() = {};
        app.reset();
    }

    fs::path pdf() const { return dir.path() / "out.pdf"; }
    fs::path pages() const { return dir.path() / "pages"; }

    // Sets the output file and page folder and names no printer, which gives the virtual device.
    std::unique_ptr<printer::Job> job(const fs::path& output) const {
        printer::JobOptions o;
        o.documentName = "Morvanta";
        o.outputFile = output.string();
        o.pageFolder = pages().string();
        return std::make_unique<printer::Job>(o);
    }
    std::unique_ptr<printer::Job> job() const { return job(pdf()); }

    // Everything in a folder, names only.
    static std::vector<std::string> filesIn(const fs::path& folder) {
        // A directory iterator has no promised order; sorting lets tests compare with a fixed
        // list.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Fills a black box with square corners, its edges given in centimetres. Note the order:
    // cmToDevice takes the vertical position first, while drawRoundRect takes the column before
    // the row.
    static void box(printer::Job& j, double top, double left, double bottom, double right) {
        const printer::Point a = j.cmToDevice(top, left), b = j.cmToDevice(bottom, right);
        j.drawRoundRect(a.col, a.row, b.col, b.row, 0, 0, {}, printer::kBlack);
    }

    TempDir dir;
    // Held by pointer so that SetUp decides when it starts and TearDown when it ends; Qt allows
    // only one application object at a time.
    std::unique_ptr<gui::Application> app;
};

TEST_F(PrinterTest, PdfHasOneFullPageJpegPerPageAndLeavesNoPageFiles) {
    auto j = job();
    ASSERT_TRUE(j->hasDevice());
    for (int p = 0; p < 3; ++p) {
        j->startPage();
        box(*j, 2 + 5 * p, 2, 4 + 5 * p, 6);
        EXPECT_EQ(filesIn(pages()).size(), static_cast<std::size_t>(p));  // each page goes out as it ends
        j->endPage();
    }
    EXPECT_EQ(filesIn(pages()).size(), 3u);
    ASSERT_TRUE(j->end());

    const auto info = testsupport::pdfInfo(pdf());
    EXPECT_EQ(info.pages, 3);
    // A4 measures 595.28 x 841.89 points; the PDF page uses whole points, so an exact comparison
    // works.
    EXPECT_DOUBLE_EQ(info.width, 595);
    EXPECT_DOUBLE_EQ(info.height, 842);
    const auto images = testsupport::pdfImages(pdf());
    ASSERT_EQ(images.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(images[static_cast<std::size_t>(p)].page, p + 1);
        EXPECT_EQ(images[static_cast<std::size_t>(p)].encoding, "jpeg");
        // 210 mm / 25.4 * 300 = 2480.3 and 297 mm / 25.4 * 300 = 3507.9, each rounded to whole
        // pixels.
        EXPECT_EQ(images[static_cast<std::size_t>(p)].width, 2480);  // A4 at 300 dpi
        EXPECT_EQ(images[static_cast<std::size_t>(p)].height, 3508);
    }
    // Page 2 holds its own box and not page 1's.
    EXPECT_GT(testsupport::renderRegion(pdf(), 2, {7.2, 2.2, 1.6, 3.6}).darkShare(), 0.9);
    // A region is top, left, height and width in centimetres. The box of page 2 spans 7 to 9 cm
    // down the page, so 7.2 plus 1.6 stays 0.2 cm inside it. Page 1's box spans 2 to 4 cm, and
    // that area must be blank here.
    EXPECT_LT(testsupport::renderRegion(pdf(), 2, {2.2, 2.2, 1.6, 3.6}).darkShare(), 0.01);
    EXPECT_TRUE(filesIn(pages()).empty());
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"out.pdf", "pages"})) << "no partial file left";
}

// Page files are for their owner alone, and a job first removes those that a crash or a kill
// of their process left: this program's own names only, of processes that are gone.
TEST_F(PrinterTest, PageFilesAreTheOwnersAloneAndThoseOfEndedProcessesGo) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended), alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {"morvanta-" + gone + "-1-1.jpg", false},     {"morvanta-" + gone + "-12-3.jpg", false},
        {"morvanta-" + alive + "-1-1.jpg", true},     {"morvanta-" + gone + "-1.jpg", true},
        {"morvanta-" + gone + "-1-1.jpeg", true},     {"Morvanta-" + gone + "-1-1.JPG", true},
        {"otro-" + gone + "-1-1.jpg", true},          {"morvanta-" + gone + "-1-x.jpg", true},
        {"morvanta-" + gone + "-1-1.jpg.part", true},
    };
    for (const Case& c : cases) testsupport::writeFile(pages() / c.name, "x");

    auto j = job();
    j->startPage();
    box(*j, 2, 2, 4, 6);
    j->endPage();
    for (const Case& c : cases) EXPECT_EQ(fs::exists(pages() / c.name), c.kept) << c.name;
    std::vector<std::string> own;
    for (const std::string& name : filesIn(pages()))
        if (name.starts_with("morvanta-" + std::to_string(::getpid()) + "-")) own.push_back(name);
    ASSERT_EQ(own.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((pages() / own[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << own[0];
    ASSERT_TRUE(j->end());
    EXPECT_EQ(filesIn(pages()).size(), std::size(cases) - 2);
}

TEST_F(PrinterTest, VirtualDeviceIsA4At300DpiWithoutMargins) {
    auto j = job();
    EXPECT_DOUBLE_EQ(j->unitsPerInchX(), 300);
    EXPECT_DOUBLE_EQ(j->unitsPerInchY(), 300);
    EXPECT_DOUBLE_EQ(j->pageWidthMm(), 210);
    EXPECT_DOUBLE_EQ(j->pageLengthMm(), 297);
    // 2.54 cm is one inch, so 300 units; 1.27 cm is half of that. The tolerance leaves room for
    // rounding to whole units.
    const printer::Point p = j->cmToDevice(2.54, 1.27);
    EXPECT_NEAR(p.row, 300, 0.5);
    EXPECT_NEAR(p.col, 150, 0.5);
    // Positions above or left of the page are held at 0, however far out they lie.
    const printer::Point below = j->cmToDevice(-3, -1e300);
    EXPECT_EQ(below.row, 0);
    EXPECT_EQ(below.col, 0);
    EXPECT_DOUBLE_EQ(j->unitsToMmX(300), 25.4);
}

TEST_F(PrinterTest, LandscapePagesAreWiderThanTallAndTheSetUpCarriesOver) {
    {
        // This job is gone before the next is made, so the next can know of the landscape page
        // only through the shared set-up.
        auto j = job();
        j->setLandscape();
        EXPECT_DOUBLE_EQ(j->pageWidthMm(), 297);
        EXPECT_DOUBLE_EQ(j->pageLengthMm(), 210);
        j->startPage();
        j->endPage();
        ASSERT_TRUE(j->end());
        const auto info = testsupport::pdfInfo(pdf());
        EXPECT_DOUBLE_EQ(info.width, 842);
        EXPECT_DOUBLE_EQ(info.height, 595);
    }
    auto next = job(dir.path() / "next.pdf");
    // 2 is the value that setLandscape leaves behind.
    EXPECT_EQ(next->orientation(), 2);
    EXPECT_DOUBLE_EQ(next->pageWidthMm(), 297);
}

TEST_F(PrinterTest, UserPaperSizeChangesThePageImageButNotThePdfPage) {
    auto j = job();
    struct Case {
        double width, length;
    };
    // Sizes are in tenths of a millimetre, so 1480 is 148 mm. Zero, negative, huge and NaN sizes
    // are refused, and so is a strip 5 mm wide. A refusal leaves the paper as it was, which the
    // width of 210 mm below confirms.
    const Case refused[] = {{0, 0}, {-1480, 2100}, {1480, 0}, {1e12, 2100}, {std::nan(""), 2100}, {50, 2100}};
    for (const Case& c : refused) EXPECT_FALSE(j->setPaperSize(c.width, c.length)) << c.width << " x " << c.length;
    EXPECT_DOUBLE_EQ(j->pageWidthMm(), 210);
    ASSERT_TRUE(j->setPaperSize(1480, 2100));  // A5
    EXPECT_DOUBLE_EQ(j->pageWidthMm(), 148);
    j->startPage();
    j->endPage();
    ASSERT_TRUE(j->end());
    const auto images = testsupport::pdfImages(pdf());
    ASSERT_EQ(images.size(), 1u);
    // 148 mm / 25.4 * 300 = 1748.03 and 210 mm / 25.4 * 300 = 2480.3. The image follows the A5
    // paper while the PDF page around it stays A4.
    EXPECT_EQ(images[0].width, 1748);
    EXPECT_EQ(images[0].height, 2480);
    EXPECT_DOUBLE_EQ(testsupport::pdfInfo(pdf()).width, 595);
}

// Only end() writes the PDF. The destructor has to remove the file of the finished page and drop
// the open page, which has no file yet.
TEST_F(PrinterTest, JobThatDoesNotEndLeavesNothing) {
    {
        auto j = job();
        j->startPage();
        j->endPage();
        j->startPage();  // left open
        EXPECT_EQ(filesIn(pages()).size(), 1u);
    }
    EXPECT_FALSE(fs::exists(pdf()));
    EXPECT_TRUE(filesIn(pages()).empty());
}

TEST_F(PrinterTest, MissingOutputFolderWritesNoFileAndStillCleansUp) {
    // The missing folder is not created on demand, so the failure shows only when end() tries to
    // write. The page files are checked while the job still exists, so end() itself must have
    // removed them.
    auto j = job(dir.path() / "no-such-folder" / "out.pdf");
    j->startPage();
    j->endPage();
    EXPECT_FALSE(j->end());
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
    EXPECT_TRUE(filesIn(pages()).empty());
    EXPECT_FALSE(j->end()) << "a job ends once";
}

// Without any printer a job on a printer has no device: it draws and prints nothing.
TEST_F(PrinterTest, JobOnAPrinterWithoutAnyPrinterHasNoDevice) {
    testsupport::useNoPrintServer();
    printer::JobOptions o;
    // 1 asks for the first installed printer, and there is none. The drawing calls below must then
    // do nothing, so pagesEnded stays 0 and end() reports false.
    o.printer = rt::Value(1);
    printer::Job j(o);
    EXPECT_FALSE(j.hasDevice());
    EXPECT_EQ(j.printerName(), "");
    j.startPage();
    j.drawText(1, 1, "x", {"Arial", 10, false, 0}, {});
    j.endPage();
    EXPECT_EQ(j.pagesEnded(), 0);
    EXPECT_FALSE(j.end());
}

// Leaves outputFile empty, so the job goes to a printer; an empty value for printer names none and
// leads to the default one.
std::unique_ptr<printer::Job> onPrinter(const rt::Value& printer, bool userChoice = false, bool preview = false) {
    printer::JobOptions o;
    o.documentName = "Morvanta";
    o.printer = printer;
    o.userChoice = userChoice;
    o.preview = preview;
    return std::make_unique<printer::Job>(o);
}

// A number picks that entry of the installed printers, a text the printer of that name (any
// case) or else the first whose name contains it; nobody can answer here, so a job that would
// ask goes to the default printer. The printer of the last job is the current one.
TEST_F(PrinterTest, PrinterIsPickedByNumberOrName) {
    const testsupport::CupsQueue first("0first"), other, fallback;  // "0" sorts before every other queue
    fallback.makeDefault();
    // The tail of a queue name from its first dash. Added to "no such printer" it makes a text
    // that shares its ending with a queue yet is contained in none, so a search that matched only
    // part of the text would be caught.
    const std::string pid = other.name().substr(other.name().find('-'));
    struct Case {
        rt::Value printer;
        bool userChoice;
        // A reference, so the queues must outlive the table; picked is compared by name only.
        const testsupport::CupsQueue& picked;
    };
    // Entries count from 1, so 0 picks nothing, and neither do a fraction, a number past the list,
    // blanks or an unknown name; all of these fall to the default. In the third row the leading
    // "0" is cut off, so the text equals no full name but is contained in one. In the last row a
    // matching name still wins over the default although the user was to choose.
    const Case cases[] = {
        {rt::Value(1), false, first},
        {rt::Value(rt::upper(other.name())), false, other},
        {rt::Value(first.name().substr(1)), false, first},  // contained
        {rt::Value(), false, fallback},
        {rt::Value(std::string("   ")), false, fallback},
        {rt::Value(0), false, fallback},
        {rt::Value(1.5), false, fallback},
        {rt::Value(100000), false, fallback},
        {rt::Value("no such printer" + pid), false, fallback},
        {rt::Value(other.name()), true, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rt::describe(c.printer));
        auto j = onPrinter(c.printer, c.userChoice);
        ASSERT_TRUE(j->hasDevice());
        EXPECT_EQ(j->printerName(), c.picked.name());
        EXPECT_EQ(printer::currentPrinterName(), c.picked.name());
        // A job without pages reports false and sends nothing, which the three empty queues
        // confirm after the loop.
        EXPECT_FALSE(j->end()) << "no page, nothing printed";
    }
    EXPECT_TRUE(first.printed().empty());
    EXPECT_TRUE(other.printed().empty());
    EXPECT_TRUE(fallback.printed().empty());
}

// The printer's margins (Qt gives cups-pdf's A4 10 points) are the unprintable offsets: a box
// given in centimetres lands there on the paper. A preview that nobody can see prints at once.
TEST_F(PrinterTest, PrinterPagesLandWhereTheyAreDrawn) {
    const testsupport::CupsQueue queue;
    // The last argument asks for a preview, which must not hold the job up when no one can see it.
    auto j = onPrinter(rt::Value(queue.name()), false, true);
    ASSERT_TRUE(j->hasDevice());
    EXPECT_DOUBLE_EQ(j->pageWidthMm(), 210);
    EXPECT_DOUBLE_EQ(j->pageLengthMm(), 297);
    const double perMm = j->unitsPerInchX() / 25.4;
    const printer::Point corner = j->cmToDevice(0, 0);
    // Without the limit at 0 this would be about -42, the margin of 10 points at 300 units per
    // inch.
    EXPECT_EQ(corner.row, 0) << "the paper's corner lies outside the printable area";
    EXPECT_EQ(j->unitsPerInchX(), 300);
    // 1 cm is 118.1 units, less the margin of 10 / 72 * 300 = 41.7, which gives about 76.4.
    EXPECT_NEAR(j->cmToDevice(1, 1).col, 10 * perMm - 10 / 72.0 * 300, 1);
    // A size, unlike a position, has no margin taken off: 2 cm is 236.2 units, and the tight
    // tolerance shows that it is not rounded to whole units.
    EXPECT_NEAR(j->cmSizeToDevice(1, 2).col, 20 * perMm, 1e-9);
    for (int p = 0; p < 2; ++p) {
        j->startPage();
        box(*j, 2 + 10 * p, 2, 4 + 10 * p, 6);
        j->drawText(5 + 10 * p, 2, "HHHH", {"Arial", 36, true, 0}, {});
        j->endPage();
    }
    ASSERT_TRUE(j->end());
    const fs::path pdf = queue.onlyPdf();
    const testsupport::PdfInfo info = testsupport::pdfInfo(pdf);
    EXPECT_EQ(info.pages, 2);
    EXPECT_NEAR(info.width, 595, 1);
    EXPECT_NEAR(info.height, 842, 1);
    const auto dark = [&](int page, const Region& r) { return testsupport::renderRegion(pdf, page, r).darkShare(); };
    EXPECT_GT(dark(1, {2.05, 2.05, 1.9, 3.9}), 0.95);
    // This strip lies just above the box and the next one just below it. A margin left out or
    // counted twice would shift the box by 10 points, about 0.35 cm, into one of them.
    EXPECT_LT(dark(1, {1.8, 1.8, 0.15, 4.4}), 0.01);
    EXPECT_LT(dark(1, {4.1, 1.8, 0.15, 4.4}), 0.01);
    // Letters leave gaps between their strokes, so far less ink is asked for than in a filled box.
    EXPECT_GT(dark(1, {5.1, 2.1, 0.8, 3}), 0.2);
    EXPECT_GT(dark(2, {12.05, 2.05, 1.9, 3.9}), 0.95);
    EXPECT_LT(dark(2, {2.05, 2.05, 1.9, 3.9}), 0.01);
}

// Orientation, paper and copies of the set-up go to the printer, and stay for the next job.
TEST_F(PrinterTest, PrinterFollowsTheSetUp) {
    const testsupport::CupsQueue queue;
    {
        auto j = onPrinter(rt::Value(queue.name()));
        j->setLandscape();
        // The size is given for the upright sheet. Landscape is already set, so the 150 mm side
        // becomes the page width.
        EXPECT_TRUE(j->setPaperSize(1000, 1500));  // 10 x 15 cm, turned
        EXPECT_DOUBLE_EQ(j->pageWidthMm(), 150);
        EXPECT_DOUBLE_EQ(j->pageLengthMm(), 100);
        j->setCopies(2);
        j->startPage();
        // The bar is 13 cm long and 1 cm high on a page 15 cm wide; being off-centre, it shows
        // which way the page was turned.
        box(*j, 1, 1, 2, 14);
        j->endPage();
        ASSERT_TRUE(j->end());
    }
    auto next = onPrinter(rt::Value(queue.name()));
    EXPECT_EQ(next->orientation(), 2);
    EXPECT_DOUBLE_EQ(next->pageWidthMm(), 150);
    // This job has no page and prints nothing, so onlyPdf() below still finds the single file of
    // the first job.
    EXPECT_FALSE(next->end());
    const fs::path pdf = queue.onlyPdf();
    const testsupport::PdfInfo info = testsupport::pdfInfo(pdf);
    EXPECT_EQ(info.pages, 2) << "two copies";
    // The paper goes through the printer as it is cut, 10 x 15 cm, with the landscape page
    // turned on it: the bar across the page's top runs up the paper's left edge.
    EXPECT_NEAR(info.width, 100 / 25.4 * 72, 1);
    // 100 mm is 283.5 points and 150 mm is 425.2 points, so the sheet comes out upright although
    // the page was drawn in landscape.
    EXPECT_NEAR(info.height, 150 / 25.4 * 72, 1);
    for (int page : {1, 2}) {
        // The region is 12.8 cm high and 0.8 cm wide, the turned bar less 0.1 cm on each side. The
        // next one covers the paper to its right, which must be blank on both copies.
        EXPECT_GT(testsupport::renderRegion(pdf, page, {1.1, 1.1, 12.8, 0.8}).darkShare(), 0.95);
        EXPECT_LT(testsupport::renderRegion(pdf, page, {1.1, 2.2, 12.8, 7}).darkShare(), 0.01);
    }
}

// A job on a printer prints nothing until it ends: one destroyed before prints nothing.
TEST_F(PrinterTest, PrinterJobThatIsNotEndedPrintsNothing) {
    const testsupport::CupsQueue queue;
    {
        auto j = onPrinter(rt::Value(queue.name()));
        j->startPage();
        box(*j, 1, 1, 2, 2);
        j->endPage();
    }
    // Checked after the block, once the destructor has run; the finished page must not have
    // reached the queue.
    EXPECT_TRUE(queue.printed().empty());
}

TEST_F(PrinterTest, TextIsDrawnWhereAndHowItIsAligned) {
    auto j = job();
    j->startPage();
    const printer::FontSettings font{"Arial", 36, true, 0};
    printer::TextStyle left, right, centre;
    // 1 aligns right and 2 centres; left keeps the default, which starts the text at the given
    // position.
    right.alignment = 1;
    centre.alignment = 2;
    j->drawText(2, 10, "HHHH", font, left);    // starts at 10 cm
    j->drawText(5, 10, "HHHH", font, right);   // ends at 10 cm
    j->drawText(8, 10, "HHHH", font, centre);  // centred on 10 cm
    printer::TextStyle opaque;
    // 2 paints the cell behind the text white; the default style leaves what is beneath visible.
    opaque.background = 2;
    box(*j, 11, 2, 13, 19);
    j->drawText(11.5, 3, "HHHH", font, opaque);  // the white cell hides the box behind the text
    j->endPage();
    ASSERT_TRUE(j->end());
    const auto dark = [&](double top, double from, double width) {
        return testsupport::renderRegion(pdf(), 1, {top, from, 1, width}).darkShare();
    };
    // A bold Arial H at 36 points advances about 0.92 cm, so the text is some 3.7 cm wide. It runs
    // from 10 to 13.7 cm when left-aligned, 6.3 to 10 when right-aligned and 8.2 to 11.8 when
    // centred. The samples lie on either side of 10 cm, and the one at 12.5 cm lies beyond the
    // centred text.
    EXPECT_GT(dark(2, 10.1, 2), 0.1);
    EXPECT_LT(dark(2, 8, 1.9), 0.01);
    EXPECT_GT(dark(5, 8, 1.9), 0.1);
    EXPECT_LT(dark(5, 10.1, 2), 0.01);
    EXPECT_GT(dark(8, 8.6, 1.3), 0.1);
    EXPECT_GT(dark(8, 10.1, 1.3), 0.1);
    EXPECT_LT(dark(8, 12.5, 1), 0.01);
    // This strip is box above the text cell, which starts at 11.5 cm, and must stay black. The
    // next lies inside the cell but above the tops of the letters, so only the white background
    // shows.
    EXPECT_GT(testsupport::renderRegion(pdf(), 1, {11.1, 3.1, 0.3, 3}).darkShare(), 0.9);
    EXPECT_LT(testsupport::renderRegion(pdf(), 1, {11.55, 3.1, 0.15, 3}).darkShare(), 0.05);
}

// Faces this machine lacks are drawn with an installed face of about their width: the metric
// twins through the font configuration, the faces of the original platform through drawnFace.
TEST_F(PrinterTest, FacesFallBackToTheirMetricTwins) {
    auto j = job();
    const std::string text = "Factura electronica de venta FE-1234, Cliente Demo S.A.S. 1,190.00";
    const auto width = [&](const std::string& face, bool bold = false) {
        return j->textWidth(text, {face, 10, bold, 0});
    };
    const std::string families = testsupport::runCommand("fc-list : family");
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Calibri", "Carlito"},
        {"CALIBRI", "Carlito"},
        {"Calibri Light", "Carlito"},
        {"Cambria", "Caladea"},
        {"Tahoma", "DejaVu Sans Condensed"},
        {"Verdana", "DejaVu Sans"},
        {"segoe ui", "Liberation Sans"},
        {"Century Gothic", "URW Gothic"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(families.find(c.family), std::string::npos) << c.family << " is not installed";
        EXPECT_DOUBLE_EQ(width(c.face), width(c.family)) << c.face;
        EXPECT_DOUBLE_EQ(width(c.face, true), width(c.family, true)) << c.face;
    }
    // Calibri is narrower than the wide fallback it had, and measures as Carlito does.
    EXPECT_LT(width("Calibri"), 0.85 * width("DejaVu Sans"));
    EXPECT_EQ(printer::drawnFace("Calibri"), "Carlito");
    EXPECT_EQ(printer::drawnFace("Arial"), "Arial");
    EXPECT_NE(width("Arial"), width("Courier New"));
    EXPECT_GT(width("No Such Face 42"), 0);
    // 10 points at 300 dpi: the monospaced advance is 0.6 em of 41.67 units.
    EXPECT_NEAR(j->textWidth("0123456789", {"Courier New", 10, false, 0}), 10 * 0.6 * 42, 3);
}

TEST_F(PrinterTest, ImagesKeepTheirProportionsAndUnreadableOnesDrawNothing) {
    // Twice as wide as it is high, so a size worked out from the wrong side would show.
    QImage black(200, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    const fs::path png = dir.path() / "black.png", broken = dir.path() / "broken.jpg";
    ASSERT_TRUE(black.save(QString::fromStdString(png.string())));
    testsupport::writeFile(broken, "not an image");
    auto j = job();
    j->startPage();
    // Device units in one centimetre, about 118.1, since drawImage takes units and not
    // centimetres.
    const double cm = 300 / 2.54;
    // The row comes before the column here, then width and height. A size of 0 is worked out from
    // the other one and the image's proportions: 4 cm wide gives 2 cm high.
    j->drawImage(png.string(), 2 * cm, 2 * cm, 4 * cm, 0);  // 4 x 2 cm
    j->drawImage(png.string(), 6 * cm, 2 * cm, 0, 1 * cm);  // 2 x 1 cm
    j->drawImage(broken.string(), 10 * cm, 2 * cm, 4 * cm, 4 * cm);
    j->drawImage((dir.path() / "missing.png").string(), 10 * cm, 8 * cm, 4 * cm, 4 * cm);
    // A negative width draws nothing, even with a valid image and height.
    j->drawImage(png.string(), 15 * cm, 2 * cm, -1, 100);
    j->endPage();
    ASSERT_TRUE(j->end());
    const auto dark = [&](const Region& r) { return testsupport::renderRegion(pdf(), 1, r).darkShare(); };
    EXPECT_GT(dark({2.1, 2.1, 1.8, 3.8}), 0.95);
    // Just below the first picture: stretched to a square it would reach 6 cm and darken this
    // area. The check at 4.2 cm from the left does the same for the second picture's width.
    EXPECT_LT(dark({4.2, 2.1, 1, 3.8}), 0.01);
    EXPECT_GT(dark({6.1, 2.1, 0.8, 1.8}), 0.95);
    EXPECT_LT(dark({6.1, 4.2, 0.8, 1}), 0.01);
    // Covers the places of both the broken and the missing image.
    EXPECT_LT(dark({10, 2, 4, 10}), 0.01);
    EXPECT_LT(dark({15, 2, 2, 5}), 0.01);
}

TEST_F(PrinterTest, FarOutAndNonFiniteNumbersDrawWithoutHarm) {
    QImage grey(20, 20, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    const fs::path png = dir.path() / "grey.png";
    ASSERT_TRUE(grey.save(QString::fromStdString(png.string())));
    // Converting NaN, an infinity or a value out of range to int is undefined in C++, so the
    // drawing code must deal with such numbers before they reach integer coordinates.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    auto j = job();
    j->startPage();
    j->drawRoundRect(-1e300, nan, 1e300, inf, inf, -5, {printer::kDash, 1e9, -7}, 1 << 30);
    // The position is ordinary here, so the call gets as far as the radii, line style and colours
    // that are out of range.
    j->drawRoundRect(100, 100, 200, 200, 1e12, 1e12, {99, -3, printer::kWhite + 5}, -1);
    j->drawImage(png.string(), -1e9, 1e9, 1e15, 1e15);
    j->drawImage(png.string(), nan, inf, nan, 0);
    j->drawText(1e200, -1e200, "x", {"Arial", 1e9, true, inf}, {99, 7, -4});
    // An ordinary position again, this time with an empty face name, a negative size and a huge
    // angle.
    j->drawText(3, 3, "x", {"", -5, false, 1e18}, {});
    j->endPage();
    // What was drawn does not matter; the job must still end properly with its one page.
    EXPECT_TRUE(j->end());
    EXPECT_EQ(testsupport::pdfInfo(pdf()).pages, 1);
}

TEST_F(PrinterTest, PageFolderFollowsTheSettingThenTempThenTmp) {
    const fs::path temp = dir.path() / "temp", tmp = dir.path() / "tmp";
    fs::create_directories(temp);
    fs::create_directories(tmp);
    const char* savedTemp = std::getenv("TEMP");
    const char* savedTmp = std::getenv("TMP");
    // The pointers from getenv may go stale at the first setenv, so the values are copied now.
    // Afterwards the pointers serve only to tell whether each variable was set.
    const std::string keepTemp = savedTemp ? savedTemp : "", keepTmp = savedTmp ? savedTmp : "";
    setenv("TEMP", temp.string().c_str(), 1);
    setenv("TMP", tmp.string().c_str(), 1);
    EXPECT_EQ(printer::pageFolder(pages().string()), pages().string());
    // A trailing backslash is cut from the setting.
    EXPECT_EQ(printer::pageFolder(pages().string() + "\\"), pages().string());
    EXPECT_EQ(printer::pageFolder(""), temp.string());
    unsetenv("TEMP");
    EXPECT_EQ(printer::pageFolder(""), tmp.string());
    // A setting that names a missing folder is passed over. The standard library consults
    // environment variables of its own for this path, so the expected value is asked for instead
    // of written out.
    EXPECT_EQ(printer::pageFolder((dir.path() / "missing").string()), fs::temp_directory_path().string());
    // A variable that was not set before is removed again, since an empty one would not be the
    // same state.
    savedTemp ? setenv("TEMP", keepTemp.c_str(), 1) : unsetenv("TEMP");
    savedTmp ? setenv("TMP", keepTmp.c_str(), 1) : unsetenv("TMP");
}

}  // namespace
