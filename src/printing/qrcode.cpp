// QRCODE: the barcode kit encodes, the modules are painted here into a FreeImage bitmap, and
// FreeImage writes the bitmap and converts it to JPEG.

#include "printing/qrcode.h"

#include "platform/barcode/barcode.h"
#include "platform/os/os.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/text.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace printing {
namespace {

using rt::Value;

constexpr const char* kBmp = "QRCODE.BMP";
constexpr const char* kJpg = "QRCODE.JPG";

// The longest image side: 4000 pixels hold the largest QR symbol (177 modules) at 22 pixels a
// module, or 17 cm at 600 dpi, more than a printed code needs; such an image takes 48 MB.
constexpr double kMostPixels = 4000;

// clang-format off
const barcode::Symbology kTypes[] = {
    barcode::Symbology::Ean13,   barcode::Symbology::Ean8,   barcode::Symbology::UpcA,    barcode::Symbology::UpcE,
    barcode::Symbology::Itf,     barcode::Symbology::Msi,    barcode::Symbology::Codabar, barcode::Symbology::Code11,
    barcode::Symbology::Code39,  barcode::Symbology::Code93, barcode::Symbology::Code128,
    barcode::Symbology::Qr,  // 12, PDF417, is refused before this table is read
    barcode::Symbology::DataMatrix, barcode::Symbology::Qr,
};
// clang-format on

barcode::Symbology symbologyOf(const Value& type) {
    // An empty type counts as 14, a QR Code, while a value that is neither empty nor a number
    // becomes 0 and is refused with the rest: 12, 15, or a fraction such as 2.5. Writing the range
    // test as a negation also refuses NaN, which fails both comparisons.
    const double t = type.isEmpty() ? 14 : type.isNumber() ? type.asNumber() : 0;
    if (!(t >= 1 && t <= 14) || t != std::trunc(t) || t == 12) throw rt::RuntimeError("unsupported barcode type");
    // The table counts from 0, so type 13 reads entry 12, DataMatrix. The unused entry for type 12
    // must stay, or the types after it would shift.
    return kTypes[static_cast<int>(t) - 1];
}

// Anything but a number takes the fallback, which is range-checked too, so a fallback of 0 makes
// the argument mandatory. The check comes before the fraction is dropped: 3.9 gives 3, but 0.5 is
// refused.
int pixels(const Value& v, double fallback, double most, const char* what) {
    const double n = v.isNumber() ? v.asNumber() : fallback;
    if (!(n >= 1 && n <= most)) throw rt::RuntimeError(std::string(what) + " out of range");
    return static_cast<int>(n);
}

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The static local makes the library start on the first call only, however many images are drawn.
void initialiseFreeImage() {
    static const bool once = (FreeImage_Initialise(FALSE), true);
    (void)once;
}

// The symbol painted on a white 24-bit image; FreeImage keeps its rows bottom up.
Bitmap paint(const barcode::Matrix& m, int width, int height, int moduleWidth, int moduleHeight) {
    Bitmap image(FreeImage_Allocate(width, height, 24));
    if (!image) throw rt::RuntimeError("cannot make the barcode image");
    for (int y = 0; y < height; ++y)
        std::memset(FreeImage_GetScanLine(image.get(), y), 0xFF, FreeImage_GetPitch(image.get()));
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.columns(); ++c) {
            if (!m.dark(r, c)) continue;
            const long long x0 = static_cast<long long>(c) * moduleWidth, y0 = static_cast<long long>(r) * moduleHeight;
            // A module starting beyond the right or bottom edge is skipped; one that straddles it
            // is cut below. With width 200 and modules 30 wide, column 6 covers pixels 180 to 199
            // and column 7, starting at 210, is dropped.
            if (x0 >= width || y0 >= height) continue;
            const int x1 = static_cast<int>(std::min<long long>(x0 + moduleWidth, width));
            const int y1 = static_cast<int>(std::min<long long>(y0 + moduleHeight, height));
            for (int y = static_cast<int>(y0); y < y1; ++y) {
                BYTE* line = FreeImage_GetScanLine(image.get(), height - 1 - y);
                std::memset(line + 3 * x0, 0, static_cast<std::size_t>(3 * (x1 - x0)));
            }
        }
    }
    return image;
}

// Works from the BMP on disk, so it must follow a successful save. A failed load or conversion
// writes nothing, and a failed save removes whatever part of the JPEG was written.
void convertToJpeg() {
    Bitmap loaded(FreeImage_Load(FIF_BMP, kBmp, BMP_DEFAULT));
    if (!loaded) return;
    Bitmap rgb(FreeImage_ConvertTo24Bits(loaded.get()));
    if (rgb && !FreeImage_Save(FIF_JPEG, rgb.get(), kJpg, JPEG_DEFAULT)) os::deleteFile(kJpg);
}

}  // namespace

std::string textForm(const Value& v) {
    switch (v.kind()) {
    case rt::Kind::Empty: return {};
    case rt::Kind::Text: return v.asText();
    case rt::Kind::Number: return rt::plainNumber(v.asNumber());
    case rt::Kind::Date: return rt::formatDate(v.asDate());
    case rt::Kind::Logical: return v.asLogical() ? ".T." : ".F.";
    default: throw rt::RuntimeError(std::string("no text form of a ") + rt::kindName(v.kind()));
    }
}

std::string QRCODE(const Value& width, const Value& height, const Value& text, const Value& moduleHeight,
                   const Value& moduleWidth, const Value& resultFormat, const Value& type) {
    const barcode::Symbology symbology = symbologyOf(type);
    const int w = pixels(width, 200, kMostPixels, "image width"), h = pixels(height, 100, kMostPixels, "image height");
    const int mh = pixels(moduleHeight, 0, 1000, "module height"), mw = pixels(moduleWidth, 0, 1000, "module width");
    const barcode::Matrix matrix = barcode::encode(symbology, rt::toUtf8(textForm(text)));
    initialiseFreeImage();
    Bitmap image = paint(matrix, w, h, mw, mh);

    os::deleteFile(kBmp);
    os::deleteFile(kJpg);
    if (FreeImage_Save(FIF_BMP, image.get(), kBmp, BMP_DEFAULT)) convertToJpeg();
    return resultFormat.isNumber() && resultFormat.asNumber() != 0 ? kJpg : kBmp;
}

}  // namespace printing
