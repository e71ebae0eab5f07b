#pragma once

// The PDF checks of the tests, made with poppler's tools and zbar: page count and size
// (pdfinfo), the images of each page (pdfimages), a grey rendering of a page region
// (pdftoppm) and the barcodes found on a page region (zbarimg).

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0;  // of the first page, in points
};
PdfInfo pdfInfo(const std::filesystem::path& pdf);

struct PdfImage {
    int page = 0;
    std::string encoding;  // "jpeg", "image", ...
    int width = 0, height = 0;
};
std::vector<PdfImage> pdfImages(const std::filesystem::path& pdf);

// A region of a page in grey, 0 black to 255 white.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // The share of pixels darker than the threshold.
    double darkShare(int threshold = 128) const;
};

// A region of an A4 page given in centimetres from its top-left corner, rendered at dpi.
struct Region {
    double top = 0, left = 0, height = 29.7, width = 21;
};
GreyImage renderRegion(const std::filesystem::path& pdf, int page, const Region& region, int dpi = 100);

// The texts of the barcodes zbarimg finds in the region, one per line ("" when none).
std::string decodeBarcodes(const std::filesystem::path& pdf, int page, const Region& region, int dpi = 200);
// The same, each text after its symbology as zbarimg names it ("EAN-13:...", "CODE-128:...").
std::string decodeSymbols(const std::filesystem::path& pdf, int page, const Region& region, int dpi = 200);

}  // namespace testsupport
