// The barcode kit on zint: zint encodes, and its module rows are copied out. Code 128 in a
// code set of the caller's choice is built by code128.cpp.

#include "platform/barcode/barcode.h"

#include "platform/barcode/code128.h"
#include "runtime/error.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <string>

namespace barcode {
namespace {

int zintSymbology(Symbology s) {
    switch (s) {
    case Symbology::Ean13:
    case Symbology::Ean8: return BARCODE_EANX;
    case Symbology::UpcA: return BARCODE_UPCA;
    case Symbology::UpcE: return BARCODE_UPCE;
    case Symbology::Itf: return BARCODE_C25INTER;
    case Symbology::Msi: return BARCODE_MSI_PLESSEY;
    case Symbology::Codabar: return BARCODE_CODABAR;
    case Symbology::Code11: return BARCODE_CODE11;
    case Symbology::Code39: return BARCODE_CODE39;
    case Symbology::Code93: return BARCODE_CODE93;
    case Symbology::Code128:
    case Symbology::Code128A:
    case Symbology::Code128B:
    case Symbology::Code128C: return BARCODE_CODE128;
    case Symbology::DataMatrix: return BARCODE_DATAMATRIX;
    case Symbology::Qr: return BARCODE_QRCODE;
    }
    return BARCODE_QRCODE;
}

// zint tells EAN-13 from EAN-8 by the length of the text, so the length is held to the kind.
void checkEanLength(Symbology s, std::string_view text) {
    const std::size_t lo = s == Symbology::Ean13 ? 12 : 7;
    if (s != Symbology::Ean13 && s != Symbology::Ean8) return;
    if ((text.size() != lo && text.size() != lo + 1) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw rt::RuntimeError(std::string(s == Symbology::Ean13 ? "EAN-13" : "EAN-8") + " needs " +
                               std::to_string(lo) + " digits");
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

Matrix encode(Symbology symbology, std::string_view utf8) {
    if (utf8.empty()) throw rt::RuntimeError("no text to encode");
    if (symbology == Symbology::Code128A) return detail::encodeCode128InSet('A', utf8);
    if (symbology == Symbology::Code128B) return detail::encodeCode128InSet('B', utf8);
    if (symbology == Symbology::Code128C) return detail::encodeCode128InSet('C', utf8);
    checkEanLength(symbology, utf8);
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) throw rt::RuntimeError("barcode encoder unavailable");
    symbol->symbology = zintSymbology(symbology);
    symbol->input_mode = UNICODE_MODE;
    if (symbology == Symbology::Qr) {
        symbol->option_1 = 1;  // level L
        symbol->option_2 = 0;  // the smallest version that holds the text
    }
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                                   static_cast<int>(utf8.size()));
    if (rc >= ZINT_ERROR) throw rt::RuntimeError(std::string("cannot encode: ") + symbol->errtxt);
    Matrix m(symbol->rows, symbol->width);
    for (int r = 0; r < symbol->rows; ++r)
        for (int c = 0; c < symbol->width; ++c)
            if ((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1) m.setDark(r, c);
    return m;
}

}  // namespace barcode
