#pragma once

// The layout-file format that the PDF of a sales document and the article labels share. A
// layout file is Windows-1252 text: line 1 is the printer configuration, every later non-blank
// line one element, each written as a list in the expression language. Lines are read as they
// stand in the file; evaluating them is the readers' business: the PDF reader evaluates every
// line once when it reads the file, the label reader once per label.

#include "platform/printer/printer.h"
#include "runtime/value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace printing {

// The lines of a layout file: lines end with CR LF (a lone LF is taken as a line end too) and
// hold at most 1000 characters, a longer one being broken at a blank before its 1000th
// character (or at that character) with its rest as a further line. A missing or unreadable
// file has no lines.
std::vector<std::string> readLayoutLines(const std::string& path);

// A file of a layout folder: layout files come from Windows, where names do not differ by case,
// so the file name is looked up in its folder without regard to case (the path as given when
// no file there matches).
std::string fileNoCase(const std::string& path);

// The lines of a text as the layout readers take them: ended by CR LF or a lone LF, and broken
// into lines of at most 1000 characters as above.
std::vector<std::string> textLines(std::string_view text);

// Line 1, trimmed and evaluated: the printer configuration. RuntimeError when the file has no
// line 1, the line does not evaluate or its value is not a list.
rt::ListPtr evaluateConfiguration(const std::vector<std::string>& lines);

// The lines after the first that are not blank, in file order.
std::vector<std::string> elementLines(const std::vector<std::string>& lines);

// A line's list, trimmed and evaluated; nullptr when it does not evaluate to a list (the line is
// skipped; an element, a line that begins with "{", whose evaluation fails leaves its reason in
// the cycle log's diagnostics file).
rt::ListPtr evaluateElement(std::string_view line);

// Position n (from 1) of a list; the empty value past its end.
const rt::Value& position(const rt::List& list, std::size_t n);
// The number, or the fallback for any other value.
double numberOr(const rt::Value& v, double fallback);
// Logical true; any other value is false.
bool isTrue(const rt::Value& v);

// The positions (from 1) of the configuration of line 1. Both readers share 1 to 13 and 16; 14,
// 15 and 18 are the PDF's, 17 to 22 the label printer's (which reads 18 as its columns).
namespace config {
// clang-format off
enum Position : std::size_t {
    kUserChoice = 1,    kPreview = 2,      kPrinter = 3,     // true: the user picks; true: a preview; which printer
    kTop = 4,           kLeft = 5,                           // the offsets of every element (cm)
    kWidth = 6,         kLength = 7,                         // NANCHO and NLARGO, else the page's
    kLineStep = 8,      kLinesPerPage = 9,                   // NSALTOL (cm) and NSALTOP
    kLogoRow = 10,      kLogoCol = 11,                       // where the logo is drawn (cm)
    kPaperWidth = 12,   kPaperLength = 13,                   // the paper (cm), when both are numbers
    kLogoWidth = 14,    kLogoLength = 15,                    // the logo's size (cm)
    kLandscape = 16,                                         // true: the page is turned
    kLabelRows = 17,    kLabelColumns = 18,                  // the labels of a page
    kCopies = 18,                                            // the PDF's copies, when not 0
    kColumnPitch = 19,  kRowPitch = 20,                      // cm from one label to the next
    kImageColumnPitch = 21, kImageRowPitch = 22,             // the same for images, else the above
};
// clang-format on
}  // namespace config

// The print job that a configuration asks for: the document "Morvanta", the user's choice of
// printer when kUserChoice is true, the preview when kPreview is true, and the printer of
// kPrinter when it is a number or a text. Each reader adds its own options.
printer::JobOptions jobOptions(const rt::List& configuration);

// The page of a configuration, as both readers draw on it.
struct PageSetUp {
    double widthMm = 0, lengthMm = 0;  // the page the orientation gives, measured before the paper
    double top = 0, left = 0;          // the offsets of every element, cm
    double lineStep = 0.3;             // cm
    double linesPerPage = 0;
};

// Sets the job's orientation (landscape when kLandscape is true, else portrait) and measures
// its page; assigns NANCHOP and NLARGOP (that page), NFIL and NCOL (kTop and kLeft, else 0),
// NANCHO and NLARGO (kWidth and kLength, else the page), NSALTOL (kLineStep, else 0.3) and
// NSALTOP (kLinesPerPage, else 0); then sets the paper of kPaperWidth and kPaperLength (cm)
// when both are numbers.
PageSetUp setUpPage(printer::Job& job, const rt::List& configuration);

// The PDF reader's elements by section, each in file order: fixed elements (drawn on every
// page), detail, group-line and article-line elements, and the totals.
struct Sections {
    rt::ListPtr fixed = std::make_shared<rt::List>();
    rt::ListPtr detail = std::make_shared<rt::List>();
    rt::ListPtr groupLine = std::make_shared<rt::List>();
    rt::ListPtr articleLine = std::make_shared<rt::List>();
    rt::ListPtr totals = std::make_shared<rt::List>();
};

// Classifies and evaluates lines 2 to the last by their section markers (compared exactly
// against the line padded with blanks to 1000 characters): "** " opens the totals section and
// "*** " or "**** " closes it (neither draws anything); inside the totals section every line is
// a totals element; otherwise "*H{" marks a group-line element, "*A{" an article-line element,
// "**{" a list evaluated and never drawn, "*" a detail element and any other line a fixed
// element. A line that does not evaluate to a list adds nothing.
Sections readSections(const std::vector<std::string>& lines);

// The positions (from 1) of an element line, by its kind.
// clang-format off
namespace textElement {
enum Position : std::size_t {
    kRow = 1,    kCol = 2,          kText = 3,  kFont = 4,   // cm; the text or expression; the font list
    kWidth = 5,  kLineHeight = 6,   kIndent = 7,             // cm, as TextArgs
    kColour = 8, kBackground = 9,   kAlignment = 10,         // as textStyle
};
}  // namespace textElement
namespace boxElement {
enum Position : std::size_t {
    kKind = 1,                                               // -100
    kTop = 2,    kLeft = 3,         kBottom = 4, kRight = 5, // the corners (cm)
    kCornerWidth = 6, kCornerHeight = 7,                     // the rounding
    kPenStyle = 8, kPenWidth = 9,   kPenColour = 10,         // boxPen
    kFill = 11,                                              // boxFill
};
}  // namespace boxElement
namespace imageElement {
enum Position : std::size_t {
    kKind = 1,                                               // -200
    kRow = 2,    kCol = 3,                                   // device units
    kFile = 4,                                               // the file's name, or an expression giving it
    kWidth = 5,  kLength = 6,                                // device units
};
}  // namespace imageElement
namespace barcodeElement {                                   // the label printer's: a text of kind CODBAR
enum Position : std::size_t {
    kRow = 1,    kCol = 2,          kText = 3,               // cm; "CODBAR", the symbology, the code's expression
    kModule = 5, kHeight = 6,                                // cm
    kVertical = 7,                                           // true: the bars run down the page
};
}  // namespace barcodeElement
// clang-format on

// Element kinds, by the first position: -100 a box, -200 an image, anything else a text.
enum class ElementKind { Text, Box, Image };
ElementKind kindOf(const rt::List& element);

// Every element kind has a least number of positions; an element that has fewer fails the
// drawing as a whole (RuntimeError).
inline constexpr std::size_t kTextPositions = textElement::kAlignment, kBoxPositions = boxElement::kCornerHeight,
                             kImagePositions = imageElement::kLength;
void requirePositions(const rt::List& element, std::size_t count);

}  // namespace printing
