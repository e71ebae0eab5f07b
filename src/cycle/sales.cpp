// The sales-document cycle of one company: preparation, the XML phase, then the PDF and recheck
// phases, the clean-up of the work tables and the mail phase.

#include "cycle/common.h"
#include "cycle/cycle.h"
#include "cycle/sales_phases.h"
#include "cycle/states.h"

#include "documents/docvars.h"
#include "documents/kinds.h"
#include "documents/loaders.h"
#include "documents/lookups.h"
#include "documents/signers.h"
#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/log.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <optional>

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// The values that the defaults of the sales document variables refer to, then the variables.
void createSalesVariables() {
    const double priceType = vars().number("ZTIPPRECIO");
    vars().declare("CXTIPPRECIO", Value(priceType == 0 ? 1.0 : priceType));
    vars().declare("CSERIE", Value(0));
    vars().declare("CCODPER", Value(std::string(15, ' ')));
    vars().declare("CNOMPER", Value(std::string(40, ' ')));
    vars().declare("CAPEPER", Value(std::string(40, ' ')));
    vars().declare("CTIPFAVE", vars().read("ZTIPFAVE"));
    vars().declare("CFORPAGO", Value(1));
    vars().declare("ACAMPOSGET", documents::salesFieldList());
    documents::createDocumentVariables(vars().read("ACAMPOSGET"));
}

// A note is built only once the document it refers to has its code and has been accepted.
bool referenceReady(const ado::Recordset& note) {
    const Value reference(rt::trim(textField(note, "NroFaVA")));
    return !lookupText(documents::FUNSELFAVE(reference, "Cufe")).empty() &&
           documents::FUNSELFAVE(reference, "EnviarFE").asNumber() > stateNumber(State::ToSend);
}

class XmlPhase {
public:
    explicit XmlPhase(ado::Connection& company) : company_(company) {}

    void document(ado::Recordset& row) {
        const std::string number = textField(row, "NroFaVe");
        serveDocument(company_, "Error creando xml ", number, [&] { serve(row, number); });
        frame::cycleLog("xml3 " + number);
    }

private:
    void serve(ado::Recordset& row, const std::string& number) {
        setDocumentContext(row);
        frame::cycleLog("xml " + rt::trim(number));
        if (const auto prefix = findCredentials(row)) {
            frame::cycleLog("xml " + *prefix);
            const double type = row.value("TipFaVe").asNumber();
            const std::string file = type == documents::kInvoice ? vars().text("XNROFAVE") : rt::trim(number);
            // A number holding a separator would name a file outside the send folder.
            if (!os::isBareName(file)) {
                frame::cycleLog("xml_numero_rechazado " + number);  // the next documents go on
            } else {
                frame::cycleLog("xml2 " + number + " " + sendFileText(file, ".xml"));
                if (!sendFileExists(file, ".xml"))
                    build(row, number, type, file);
                else
                    lookForResult(row, number, file);
            }
        }
    }

    void build(ado::Recordset& row, const std::string& number, double type, const std::string& file) {
        if (!documents::CARGARFV(vars().read("ACAMPOSGET"))) return;
        std::string code;
        if (type == documents::kInvoice)
            code = documents::FUNDTECOLOMBIAF();
        else if (referenceReady(row))
            code = type == documents::kCreditNote ? documents::FUNDTECOLOMBIANC() : documents::FUNDTECOLOMBIAND();
        try {
            write(row, {{"Cufe", Value(code)}});
        } catch (const std::exception&) {
            // An XML whose code is not stored would wait for ever once the signer has answered:
            // without it the next run builds the document again and stores the code.
            if (!code.empty()) deleteSendFile(file, ".xml");
            throw;
        }
        frame::cycleLog("xml_creado Cufe " + number);
    }

    // The signer's attached document, under either name, means the document was accepted; its
    // absence means it was not delivered since the XML was written, so the files go for a rebuild,
    // unless the signer started for the XML is still at work: it is left to finish (within its
    // time limit, past which it is ended).
    void lookForResult(ado::Recordset& row, const std::string& number, const std::string& file) {
        const std::string shown =
            sendFileText("attacheddocument_face_f" + lookupText(vars().read("CRIFCLI")) + rt::trim(number), ".xml");
        frame::cycleLog(shown);
        if (attachedDocumentPresent(number)) {
            frame::cycleLog(shown + " SI");
            if (!rt::trim(textField(row, "Cufe")).empty())
                moveTo(company_, kSalesDocuments, row, State::Accepted, Write::RowSaveAndStatement);
            frame::cycleLog("xml_creado Status3 " + number);
        } else if (documents::signerRunning(sendFileText(file, ".xml"))) {
            frame::cycleLog(shown + " NO");
            frame::cycleLog("xml_firmando " + number);
        } else {
            frame::cycleLog(shown + " NO");
            deleteSendFile(file, ".xml");
            deleteSendFile(file, ".zip");
            deleteSendFile(file, "Firmada.xml");
            write(row, {{"CodApr", Value::text("")}});
        }
    }

    void write(ado::Recordset& row, const ado::Recordset::FieldValues& columns) {
        writeDocument(company_, kSalesDocuments, row, columns, Write::RowSaveAndStatement);
    }

    ado::Connection& company_;
};

// The documents in state 2 are built, or their signer's result is looked for. One guarded step:
// a failure ends it for the remaining documents, which wait for the next run.
void xmlPhase(const std::shared_ptr<ado::Connection>& company) {
    try {
        auto selected = selectDocuments(company, "Select * From MaesFaVe Where " + sentSalesKinds() + " And " +
                                                     inState(kSalesDocuments, State::ToSend));
        XmlPhase phase(*company);
        for (; !selected->eof(); selected->moveNext()) phase.document(*selected);
        selected->close();
        pause();  // the signer's time: its result is looked for by the next run
        frame::cycleLog("xml4");
    } catch (const std::exception& e) {
        frame::logFailure(frame::kCycleLog, "Error creando xml " + frame::logStamp(), e.what());
    }
}

}  // namespace

void MRTIMER(const PdfDrawer& drawPdf) {
    rt::RunningRoutine running("MRTIMER");
    rt::VarScope scope;  // the document, credential and context variables of this cycle
    frame::cycleLog("Verificando: " + vars().text("ZCODEMP"));
    frame::cycleLog("pdf1_Revisando Temporales");
    const documents::WorkTables tables = documents::prepareSalesWorkTables();
    if (!tables.opened.ok()) {
        frame::logFailure(frame::kCycleLog, "pdf1_Error_" + tables.folder, tables.opened.reason());
        return;
    }
    frame::cycleLog("pdf2");
    createSalesVariables();
    gui::processPendingOnce();
    auto company = reopenCompanyDatabase("pdf3 ");
    if (!company) return;
    frame::cycleLog("xml1");
    xmlPhase(company);
    frame::cycleLog("pdf4");
    pdfAndRecheckPhases(company, drawPdf);
    frame::cycleLog("Borrando Temporales");
    documents::cleanUpSalesWorkTables(tables.folder);
    mailPhase(company);
}

}  // namespace cycle
