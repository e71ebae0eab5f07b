#pragma once

// The QR-code image of a layout's image element: a text as a symbol in "QRCODE.BMP" and
// "QRCODE.JPG" in the current folder, both rewritten by every call.

#include "runtime/value.h"

#include <string>

namespace printing {

// Encodes the text (a value that is not a text is taken in its text form) in the barcode type
// (1 EAN-13, 2 EAN-8, 3 UPC-A, 4 UPC-E, 5 ITF, 6 MSI, 7 Codabar, 8 Code 11, 9 Code 39, 10 Code
// 93, 11 Code 128, 13 Data Matrix, 14 QR Code at level L) and paints its modules, module width
// by module height pixels each, from pixel (0, 0) on an image of width by height white pixels,
// cutting what falls outside. The image is written to "QRCODE.BMP" (24 bits) and converted to a
// 24-bit "QRCODE.JPG" at FreeImage's default quality. Returns "QRCODE.BMP" for result format 0
// and "QRCODE.JPG" for any other. An encoding error (an empty text, one the symbology cannot
// hold, type 12 or a type outside 1 to 14), a module size that is missing or not between 1 and
// 1000 pixels, or an image side not between 1 and 4000 pixels raises rt::RuntimeError before
// any file is touched. A failed conversion leaves "QRCODE.JPG" missing.
std::string QRCODE(const rt::Value& width, const rt::Value& height, const rt::Value& text,
                   const rt::Value& moduleHeight, const rt::Value& moduleWidth, const rt::Value& resultFormat,
                   const rt::Value& type);

// A value's text form: a text as it is, a number as plain digits, a date as dd/mm/yyyy, a
// logical as .T. or .F.; the empty value is the empty text. A list or an object: RuntimeError.
std::string textForm(const rt::Value& v);

}  // namespace printing
