// The support-document cycle of one company: preparation, the support-document phase and the
// clean-up. Every support document is served by the one credentials row of the prefix
// ZSERIEDE; a document is built once and waits, without a time limit, for the signer's
// application response.

#include "cycle/common.h"
#include "cycle/cycle.h"
#include "cycle/states.h"

#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/lookups.h"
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

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// The series comes from ZSERIEDE and not from the row, so every document of the cycle gets the
// same prefix. document() reads it back from CSERIEFC, and therefore has to call this first.
void setDocumentContext(const ado::Recordset& row) {
    const Value supplier = row.value("CodPro");
    vars().assign("CNROFACO", row.value("NroFaCo"));
    vars().assign("CTIPFACO", row.value("TipFaCo"));
    vars().assign("CSERIEFC", vars().read("ZSERIEDE"));
    vars().assign("CCODPRO", supplier);
    vars().assign("CRIFPRO", documents::FUNSELPRO(supplier, "RifPro"));
    vars().assign("CPNAJUEX", documents::FUNSELPRO(supplier, "PNAJUEX"));
    vars().assign("CTIPMON", row.value("TipMon"));
    vars().assign("CMONEXT", row.value("MonExt"));
    // Assigned empty for each row, as this cycle takes no layout from the document.
    vars().assign("CFORMATOFE", Value::text(""));
    setCurrency(row.value("TipMon"), row.value("MonExt"));
}

class SupportPhase {
public:
    explicit SupportPhase(ado::Connection& company) : company_(company) {}

    void document(ado::Recordset& row) {
        const std::string number = textField(row, "NroFaCo");
        serveDocument(company_, "Error creando xmlC5 ", number, [&] { serve(row, number); });
        frame::cycleLog("xmlC4 " + number);
    }

private:
    void serve(ado::Recordset& row, const std::string& number) {
        setDocumentContext(row);
        frame::cycleLog("xmlC1 " + rt::trim(number));
        const std::string prefix = vars().text("CSERIEFC");
        if (loadCredentials(rt::trim(prefix))) {
            frame::cycleLog("xmlC2 " + prefix);
            const std::string file = documents::ubl::withoutSeries(number, prefix);
            // A number holding a separator would name a file outside the send folder.
            if (!os::isBareName(file)) {
                frame::cycleLog("xmlC3_numero_rechazado " + number);  // the next documents go on
            } else {
                frame::cycleLog("xmlC3 " + number + " " + sendFileText(file, ".xml"));
                if (!sendFileExists(file, ".xml")) {
                    if (documents::CARGARFC(vars().read("ACAMPOSGET"))) {
                        writeDocument(company_, kSupportDocuments, row,
                                      {{"CUDS", Value(documents::FUNDTECOLOMBIACF())}}, Write::RowSaveAndStatement);
                        frame::cycleLog("xmlC3_creado CUDS " + number);
                    }
                } else if (sendFileExists(file, "APP.xml")) {
                    moveTo(company_, kSupportDocuments, row, State::Accepted, Write::RowSaveAndStatement);
                    frame::cycleLog("xmlC3_creado Status3 " + number);
                }
            }
        }
    }

    // Not owned: the shared pointer held by supportPhase() keeps the connection open while the
    // phase works.
    ado::Connection& company_;
};

// One guarded step: a failure ends it for the remaining documents, which wait for the next run.
void supportPhase(const std::shared_ptr<ado::Connection>& company) {
    try {
        auto selected = frame::ABRETABLAADO(company, "Select * From MaesFaCo Where (TipFaCo = 1 Or TipFaCo = 3) And " +
                                                         inState(kSupportDocuments, State::ToSend));
        SupportPhase phase(*company);
        for (; !selected->eof(); selected->moveNext()) phase.document(*selected);
        selected->close();
    } catch (const std::exception& e) {
        frame::logFailure(frame::kCycleLog, "Error creando xmlC5 " + frame::logStamp(), e.what());
    }
}

}  // namespace

void MRTIMERC() {
    rt::RunningRoutine running("MRTIMERC");
    rt::VarScope scope;  // the document, credential and context variables of this cycle
    frame::cycleLog("Verificando: " + vars().text("ZCODEMP"));
    frame::cycleLog("pdfC1_Revisando Temporales");
    const documents::WorkTables tables = documents::prepareSupportWorkTables();
    if (!tables.opened.ok()) {
        frame::logFailure(frame::kCycleLog, "pdfC1_Error_" + tables.folder, tables.opened.reason());
        return;
    }
    frame::cycleLog("pdfC2");
    vars().declare("ACAMPOSGET", documents::purchaseFieldList());
    documents::createDocumentVariables(vars().read("ACAMPOSGET"));
    gui::processPendingOnce();
    auto company = reopenCompanyDatabase("pdfC3 ");
    if (!company) return;
    frame::cycleLog("xmlC");
    supportPhase(company);
    frame::cycleLog("Borrando Temporales");
    documents::cleanUpSupportWorkTables(tables.folder);
}

}  // namespace cycle
