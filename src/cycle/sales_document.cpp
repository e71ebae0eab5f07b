// What the phases of the sales-document cycle share.

#include "cycle/common.h"
#include "cycle/sales_phases.h"
#include "cycle/states.h"

#include "documents/kinds.h"
#include "documents/lookups.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace cycle {

using rt::Value;
using rt::vars;

std::string lookupText(const Value& v) { return rt::trim(rt::textOrEmpty(v)); }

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
    if (type == documents::kInvoice) return served(rt::trim(textField(row, "SerieFV")));
    auto referTo = [](const std::string& number) {
        vars().assign("CNROFAVA", Value(number));
        const std::string prefix = lookupText(documents::FUNSELFAVE(Value(number), "SerieFV"));
        vars().assign("CSERIEFV", Value(prefix));
        return prefix;
    };
    if (auto prefix = served(referTo(rt::trim(textField(row, "NroFaVA"))))) return prefix;
    if (type != documents::kDebitNote) return std::nullopt;
    return served(referTo(lookupText(documents::FUNSELFAVE(vars().read("CNROFAVA"), "NroFaVA"))));
}

bool attachedDocumentPresent(const std::string& number) {
    const std::string partner = lookupText(vars().read("CRIFCLI")) + rt::trim(number);
    return sendFileExists("attacheddocument_face_f" + partner, ".xml") ||
           sendFileExists("attacheddocument_face_nc" + partner, ".xml");
}

std::shared_ptr<ado::Recordset> selectDocuments(const std::shared_ptr<ado::Connection>& company, std::string sql,
                                                std::string_view numberColumn) {
    std::vector<Value> params;
    if (const std::string single = singleDocument(); !single.empty()) {
        sql += " And " + std::string(numberColumn) + " = ?";
        params.emplace_back(single);
    }
    return frame::ABRETABLAADO(company, sql, params);
}

void pause() {
    if (singleDocument().empty()) gui::waitDispatching(30);
}

std::string asName(std::string_view value) {
    if (!os::isBareName(value)) throw rt::RuntimeError("document value not usable as a file name");
    return std::string(value);
}

}  // namespace cycle
