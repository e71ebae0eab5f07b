// The sales-document cycle of one company: preparation, the XML phase and the clean-up.

#include "cycle/common.h"
#include "cycle/cycle.h"

#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/lookups.h"
#include "documents/ubl_builders.h"
#include "documents/ubl_common.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/log.h"
#include "platform/gui/gui.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <optional>

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

constexpr double kInvoice = 3, kCreditNote = 5, kDebitNote = 10;

// A lookup's text, trimmed; NULL and a missing row read as the empty text.
std::string lookupText(const Value& v) { return rt::trim(rt::textOrEmpty(v)); }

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

// What every phase knows of the selected document before it is loaded.
void setDocumentContext(const ado::Recordset& row) {
    const Value customer = row.value("CodCli");
    vars().assign("CNROFAVE", row.value("NroFaVe"));
    vars().assign("CTIPFAVE", row.value("TipFaVe"));
    vars().assign("CSERIEFV", row.value("SerieFV"));
    vars().assign("CCODCLI", customer);
    vars().assign("XNROFAVE",
                  Value(documents::ubl::withoutSeries(textField(row, "NroFaVe"), textField(row, "SerieFV"))));
    vars().assign("CCODAPR", row.value("CodApr"));
    vars().assign("CTIPMON", row.value("TipMon"));
    vars().assign("CMONEXT", row.value("MonExt"));
    vars().assign("CFORMATOFE", row.value("FormatoFE"));
    vars().assign("CRIFCLI", documents::FUNSELCLI(customer, "RifCli"));
    vars().assign("CPNAJUEX", documents::FUNSELCLI(customer, "PNAJUEX"));
    setCurrency(row.value("TipMon"), row.value("MonExt"));
}

// A note's credentials are those of the document it refers to; a debit note whose reference has
// none takes those of the document behind that one (a debit note on a credit note is served by
// the invoice's). The prefix found stays in CSERIEFV and the reference in CNROFAVA until the
// loader gives them the note's own values again. None when no credentials row serves the document.
std::optional<std::string> findCredentials(const ado::Recordset& row) {
    const double type = row.value("TipFaVe").asNumber();
    auto served = [](const std::string& prefix) {
        return loadCredentials(prefix) ? std::optional(prefix) : std::nullopt;
    };
    if (type == kInvoice) return served(rt::trim(textField(row, "SerieFV")));
    auto referTo = [](const std::string& number) {
        vars().assign("CNROFAVA", Value(number));
        const std::string prefix = lookupText(documents::FUNSELFAVE(Value(number), "SerieFV"));
        vars().assign("CSERIEFV", Value(prefix));
        return prefix;
    };
    if (auto prefix = served(referTo(rt::trim(textField(row, "NroFaVA"))))) return prefix;
    if (type != kDebitNote) return std::nullopt;
    return served(referTo(lookupText(documents::FUNSELFAVE(vars().read("CNROFAVA"), "NroFaVA"))));
}

// A note is built only once the document it refers to has its code and has been accepted.
bool referenceReady(const ado::Recordset& note) {
    const Value reference(rt::trim(textField(note, "NroFaVA")));
    return !lookupText(documents::FUNSELFAVE(reference, "Cufe")).empty() &&
           documents::FUNSELFAVE(reference, "EnviarFE").asNumber() > 2;
}

class XmlPhase {
public:
    explicit XmlPhase(ado::Connection& company) : company_(company) {}

    void document(ado::Recordset& row) {
        const Value key = row.value("NroFaVe");
        const std::string number = textField(row, "NroFaVe");
        setDocumentContext(row);
        log("xml " + rt::trim(number));
        if (const auto prefix = findCredentials(row)) {
            log("xml " + *prefix);
            const double type = row.value("TipFaVe").asNumber();
            const std::string file = type == kInvoice ? vars().text("XNROFAVE") : rt::trim(number);
            log("xml2 " + number + " " + sendFileText(file, ".xml"));
            if (!sendFileExists(file, ".xml"))
                build(row, key, number, type, file);
            else
                lookForResult(row, key, number, file);
        }
        log("xml3 " + number);
    }

private:
    void build(ado::Recordset& row, const Value& key, const std::string& number, double type, const std::string& file) {
        if (!documents::CARGARFV(vars().read("ACAMPOSGET"))) return;
        std::string code;
        if (type == kInvoice)
            code = documents::FUNDTECOLOMBIAF();
        else if (referenceReady(row))
            code = type == kCreditNote ? documents::FUNDTECOLOMBIANC() : documents::FUNDTECOLOMBIAND();
        try {
            write(row, "Cufe", Value(code), key);
        } catch (const std::exception&) {
            // An XML whose code is not stored would wait for ever once the signer has answered:
            // without it the next run builds the document again and stores the code.
            if (!code.empty()) deleteSendFile(file, ".xml");
            throw;
        }
        log("xml_creado Cufe " + number);
    }

    // The signer's attached document, under either name, means the document was accepted; its
    // absence means it was not delivered since the XML was written, so the files go for a rebuild.
    void lookForResult(ado::Recordset& row, const Value& key, const std::string& number, const std::string& file) {
        const std::string partner = lookupText(vars().read("CRIFCLI")) + rt::trim(number);
        const std::string attached = "attacheddocument_face_f" + partner;
        const std::string shown = sendFileText(attached, ".xml");
        log(shown);
        if (sendFileExists(attached, ".xml") || sendFileExists("attacheddocument_face_nc" + partner, ".xml")) {
            log(shown + " SI");
            if (!rt::trim(textField(row, "Cufe")).empty()) write(row, "EnviarFE", Value(3), key);
            log("xml_creado Status3 " + number);
        } else {
            log(shown + " NO");
            deleteSendFile(file, ".xml");
            deleteSendFile(file, ".zip");
            deleteSendFile(file, "Firmada.xml");
            write(row, "CodApr", Value::text(""), key);
        }
    }

    void write(ado::Recordset& row, const char* column, const Value& value, const Value& key) {
        writeColumn(row, column, value, company_,
                    std::string("Update MaesFaVe Set ") + column + " = ? Where NroFaVe = ?", {key});
    }

    ado::Connection& company_;
};

// The documents in state 2 are built, or their signer's result is looked for. One guarded step:
// a failure ends it for the remaining documents, which wait for the next run.
void xmlPhase(const std::shared_ptr<ado::Connection>& company) {
    const std::string single = singleDocument();
    try {
        std::string sql = "Select * From MaesFaVe Where (TipFaVe = 3 Or TipFaVe = 5 Or TipFaVe = 10) And EnviarFE = 2";
        std::vector<Value> params;
        if (!single.empty()) {
            sql += " And NroFaVe = ?";
            params.emplace_back(single);
        }
        auto selected = frame::ABRETABLAADO(company, sql, params);
        XmlPhase phase(*company);
        for (; !selected->eof(); selected->moveNext()) phase.document(*selected);
        selected->close();
        // The signer's time: its result is looked for by the next run.
        if (single.empty()) gui::waitDispatching(30);
        log("xml4");
    } catch (const std::exception&) {
        log("Error creando xml " + frame::logStamp());
    }
}

}  // namespace

void MRTIMER() {
    rt::VarScope scope;  // the document, credential and context variables of this cycle
    log("Verificando: " + vars().text("ZCODEMP"));
    log("pdf1_Revisando Temporales");
    const documents::WorkTables tables = documents::prepareSalesWorkTables();
    if (!tables.ok) {
        log("pdf1_Error_" + tables.folder);
        return;
    }
    log("pdf2");
    createSalesVariables();
    gui::processPendingOnce();
    auto company = reopenCompanyDatabase("pdf3 ");
    if (!company) return;
    log("xml1");
    xmlPhase(company);
    log("Borrando Temporales");
    documents::cleanUpSalesWorkTables(tables.folder);
}

}  // namespace cycle
