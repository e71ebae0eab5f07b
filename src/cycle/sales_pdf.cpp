// The PDF phase of the sales-document cycle (state 3 to 4) and the recheck of mailed documents.

#include "cycle/common.h"
#include "cycle/sales_phases.h"
#include "cycle/states.h"

#include "documents/loaders.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/os/os.h"
#include "printing/pdf.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// The layout number: the document's FormatoFE, or the digits of its series' Formatos.
std::string layoutNumber(const std::shared_ptr<ado::Connection>& company, const ado::Recordset& row) {
    std::string layout = textField(row, "FormatoFE");
    auto series =
        frame::ABRETABLAADO(company, "Select Formatos From MNumeros Where Serie = ? Limit 1", {row.value("SerieFV")});
    if (!series->eof()) {
        const std::string formats = textField(*series, "Formatos");
        int digits = 0;
        if (!rt::trim(formats).empty()) layout = frame::SOLONUMEROS(Value(formats), digits);
    }
    series->close();
    return layout;
}

// Draws the document and judges its PDF by the file alone; whether the document passed.
bool drawAndJudge(const std::string& number, const std::string& layout, const PdfDrawer& drawPdf) {
    frame::cycleLog("pdf9 " + number);
    drawPdf(layout);
    frame::cycleLog("pdf10 " + number);
    const std::string pdf = printing::pdfPath(vars().text("CNROFAVE"));
    bool passed = false;
    if (const auto size = os::fileSize(pdf)) {
        passed = *size > kPdfSizeThreshold;
        if (!passed) {
            frame::cycleLog(rt::W1252("Borrando pdf no cumple con el tamaño"));
            os::deleteFile(pdf);  // the next run draws it anew
        }
    } else {
        frame::cycleLog(rt::W1252("No se creó pdf"));
    }
    if (!attachedDocumentPresent(number)) {
        frame::cycleLog("No tiene attacheddocument_face" + number);
        passed = false;
    }
    return passed;
}

void drawDocument(const std::shared_ptr<ado::Connection>& company, ado::Recordset& row, const std::string& number,
                  const PdfDrawer& drawPdf) {
    frame::cycleLog("EnviarFE = 3 " + number);
    setDocumentContext(row);
    frame::cycleLog("pdf7 " + number);
    const std::string layout = layoutNumber(company, row);
    // Without its own credentials a document has no send folder to be judged by: it waits.
    const auto prefix = findCredentials(row);
    if (!prefix) return;
    frame::cycleLog("xml " + *prefix);
    frame::cycleLog("pdf8 " + number);
    if (!documents::CARGARFV(vars().read("ACAMPOSGET"))) return;
    if (drawAndJudge(number, layout, drawPdf)) {
        moveTo(*company, kSalesDocuments, row, State::PdfReady, Write::RowSave);
        frame::cycleLog("pdf_creado " + number);
    }
}

void pdfPhase(const std::shared_ptr<ado::Connection>& company, const PdfDrawer& drawPdf) {
    frame::cycleLog("pdf5");
    // Documents that reached state 3 without a code go back to be built: all of the company's.
    moveAll(*company, kSalesDocuments,
            sentSalesKinds() + " And " + inState(kSalesDocuments, State::Accepted) + " And (Cufe = '' Or Cufe Is Null)",
            State::ToSend, {{"CodApr", Value::text("NO")}});
    frame::cycleLog("EnviarFE = 3");
    auto selected = selectDocuments(company, "Select * From MaesFaVe Where " + sentSalesKinds() + " And " +
                                                 inState(kSalesDocuments, State::Accepted) + " And Cufe <> ''");
    for (; !selected->eof(); selected->moveNext()) {
        ado::Recordset& row = *selected;
        const std::string number = textField(row, "NroFaVe");
        serveDocument(*company, "Error creando pdf ", number, [&] { drawDocument(company, row, number, drawPdf); });
    }
    selected->close();
    pause();
}

void recheckDocument(ado::Connection& company, ado::Recordset& row, const std::string& number) {
    setDocumentContext(row);
    frame::cycleLog("EnviarFE = 5 " + number);
    if (!findCredentials(row)) return;  // as in the PDF phase
    if (!documents::CARGARFV(vars().read("ACAMPOSGET"))) return;
    if (attachedDocumentPresent(number))
        writeDocument(company, kSalesDocuments, row, {{"CodApr", Value::text("SI")}}, Write::RowSave);
    else
        moveTo(company, kSalesDocuments, row, State::ToSend, Write::RowSave, {{"CodApr", Value::text("")}});
}

// Mailed documents of 2030 whose mark is still empty: approved while the attached document is
// there, sent back to be built when it is gone.
void recheckPhase(const std::shared_ptr<ado::Connection>& company) {
    frame::cycleLog("EnviarFE = 5");
    auto selected = selectDocuments(company, "Select * From MaesFaVe Where " + sentSalesKinds() + " And " +
                                                 inState(kSalesDocuments, State::Mailed) +
                                                 " And (CodApr = '' Or CodApr Is Null) And Year(FecFaVe) = 2030");
    for (; !selected->eof(); selected->moveNext()) {
        ado::Recordset& row = *selected;
        const std::string number = textField(row, "NroFaVe");
        serveDocument(*company, "Error creando pdf ", number, [&] { recheckDocument(*company, row, number); });
    }
    selected->close();
    pause();
    frame::cycleLog("pdf11");
}

}  // namespace

void drawSalesPdf(const std::string& layout) { printing::IMPPDFFE(layout); }

void pdfAndRecheckPhases(const std::shared_ptr<ado::Connection>& company, const PdfDrawer& drawPdf) {
    try {
        pdfPhase(company, drawPdf);
        recheckPhase(company);
    } catch (const std::exception& e) {
        frame::logFailure(frame::kCycleLog, "Error creando pdf " + frame::logStamp(), e.what());
    }
}

}  // namespace cycle
