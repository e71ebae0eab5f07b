#pragma once

// The document cycle of the e-invoicing program: the timer action and the per-company loop
// (RTIMER), the sales-document cycle of one company (MRTIMER) and its support-document cycle
// (MRTIMERC). They run on the GUI thread and never let an error out: every failure becomes a
// line of the cycle log and the documents keep their state for the next run.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cycle {

// Draws the PDF of the loaded sales document (CNROFAVE) from the layout of that number. The PDF
// phase judges the document by the file it leaves, so nothing else passes back.
using PdfDrawer = std::function<void(const std::string& layout)>;
// The program's drawing: printing::IMPPDFFE. The tests hand the cycles a stand-in instead.
void drawSalesPdf(const std::string& layout);

// One run of the timer action: the master switch ZPDFFE (or a document number, YNROFAVE), the
// busy flag NTIMER over the whole run, then for each company of "tarsodex.txt" its Empresas
// settings, MRTIMER and MRTIMERC. With a document number it serves the first company's sales
// documents once and ends the process.
void RTIMER(const PdfDrawer& drawPdf = drawSalesPdf);

// The sales-document cycle of the company in hand (ZCODEMP, FCODEMP, FIP, FPASS): work tables,
// document variables, the company database reopened, then the XML phase (state 2 to 3), the PDF
// phase (3 to 4) with the recheck of mailed documents, the clean-up of the work tables, and the
// mail phase (4 to 5). drawPdf draws in the PDF phase.
void MRTIMER(const PdfDrawer& drawPdf = drawSalesPdf);

// The support-document cycle of the company in hand: the purchase support documents in state 2
// are built once and moved to state 3 when the signer's application response is there.
void MRTIMERC();

// The company codes of a run from the text of "tarsodex.txt": lines 1 to 15 (a line longer
// than 79 characters counts as its pieces), the first 60 characters of each, trimmed, empty
// ones skipped; the configured company when none is left.
std::vector<std::string> companyCodes(std::string_view listText, const std::string& configured);

// Registers RTIMER, MRTIMER and MRTIMERC.
void registerCycleRoutines();

}  // namespace cycle
