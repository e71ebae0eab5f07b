/*
 * Builds shell commands for the PDF and barcode tools and parses what they print or write. Regions
 * are first rendered by pdftoppm into a temporary folder that lives only for the call, then read
 * as grey pixels or handed to zbarimg. The tools' error output is discarded, so a failure shows up
 * as zero pages, an empty list, an empty image or an empty text.
 */
#include "support/pdf_tools.h"

#include "support/command.h"
#include "support/tempdir.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

std::string q(const fs::path& p) { return shellQuote(p.string()); }

// pdftoppm's crop box of a region, in pixels at dpi.
std::string crop(int page, const Region& r, int dpi) {
    // Centimetres become inches and then the nearest whole pixel: at 100 dpi a width of 21 cm is
    // 826.77, so 827, and a height of 29.7 cm is 1169.
    const auto px = [&](double cm) { return std::to_string(static_cast<int>(std::lround(cm / 2.54 * dpi))); };
    // The same first and last page select one page, and -singlefile keeps the page number out of
    // the output name, so callers find exactly base plus the extension.
    return "-r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " -x " +
           px(r.left) + " -y " + px(r.top) + " -W " + px(r.width) + " -H " + px(r.height) + " -singlefile ";
}

}  // namespace

PdfInfo pdfInfo(const fs::path& pdf) {
    PdfInfo info;
    std::istringstream out(runCommand("pdfinfo " + q(pdf) + " 2>/dev/null"));
    for (std::string line; std::getline(out, line);) {
        if (line.starts_with("Pages:")) info.pages = std::stoi(line.substr(6));
        // Skips the ten characters of "Page size:"; the pattern stops after the two numbers, so a
        // paper name behind them does no harm.
        if (line.starts_with("Page size:")) std::sscanf(line.c_str() + 10, " %lf x %lf", &info.width, &info.height);
    }
    return info;
}

std::vector<PdfImage> pdfImages(const fs::path& pdf) {
    std::vector<PdfImage> images;
    std::istringstream out(runCommand("pdfimages -list " + q(pdf) + " 2>/dev/null"));
    std::string line;
    std::getline(out, line);  // titles
    std::getline(out, line);  // rule
    while (std::getline(out, line)) {
        std::istringstream cols(line);
        PdfImage image;
        std::string num, type, color, comp, bpc;
        cols >> image.page >> num >> type >> image.width >> image.height >> color >> comp >> bpc >> image.encoding;
        // A row too short or with text where a number belongs puts the stream in a failed state
        // and is left out.
        if (cols) images.push_back(image);
    }
    return images;
}

double GreyImage::darkShare(int threshold) const {
    // Avoids dividing by zero; an image that could not be rendered therefore gives 0, just like an
    // all-white one.
    if (pixels.empty()) return 0;
    std::size_t dark = 0;
    // Strictly below the threshold: with 128, a pixel of 127 counts as dark and one of 128 does
    // not.
    for (unsigned char p : pixels) dark += p < threshold;
    return static_cast<double>(dark) / static_cast<double>(pixels.size());
}

GreyImage renderRegion(const fs::path& pdf, int page, const Region& region, int dpi) {
    TempDir dir;
    const fs::path base = dir.path() / "region";
    runCommand("pdftoppm -gray " + crop(page, region, dpi) + q(pdf) + " " + q(base) + " 2>/dev/null");
    const std::string pgm = readFile(base.string() + ".pgm");
    GreyImage image;
    std::istringstream in(pgm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte separates the PGM header from the pixels. Skipping more would
    // swallow pixels whose values happen to be those of blanks or line ends.
    in.get();
    if (magic != "P5" || image.width <= 0 || image.height <= 0) return {};
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    // A truncated file gives an empty image rather than a read past its end.
    if (pgm.size() < start + size) return {};
    image.pixels.assign(pgm.begin() + static_cast<long>(start), pgm.begin() + static_cast<long>(start + size));
    return image;
}

namespace {

std::string zbar(const fs::path& pdf, int page, const Region& region, int dpi, const char* options) {
    TempDir dir;
    const fs::path base = dir.path() / "region";
    runCommand("pdftoppm -png " + crop(page, region, dpi) + q(pdf) + " " + q(base) + " 2>/dev/null");
    std::string out =
        runCommand(std::string("zbarimg ") + options + " -q " + q(base.string() + ".png") + " 2>/dev/null");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

std::string decodeBarcodes(const fs::path& pdf, int page, const Region& region, int dpi) {
    // With --raw zbarimg prints the bare text; decodeSymbols() leaves the option out to keep the
    // symbology in front.
    return zbar(pdf, page, region, dpi, "--raw");
}

std::string decodeSymbols(const fs::path& pdf, int page, const Region& region, int dpi) {
    return zbar(pdf, page, region, dpi, "");
}

}  // namespace testsupport
