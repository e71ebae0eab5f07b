#include "cycle/common.h"

#include "documents/rates.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "frame/log.h"
#include "platform/ado/error.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// The columns of a credenfe row, in the table's order; each becomes "F" + its name in upper case.
// clang-format off
constexpr const char* kCredentialColumns[] = {
    "Nit",        "NitDV",        "Nit10",       "InvoiceAuthorization",
    "empresa",    "ListName",     "TipResp",     "ActEco",
    "direccion",  "CityName",     "CitySubd",    "Deparment",
    "email",      "website",      "contacto",    "telefono",
    "IdentificationCode",         "StartDate",   "EndDate",
    "Prefix",     "From",         "To",          "CurrencyCode",
    "AdditionalAccountID",        "TdCliFE",     "IdentificationCodeFacturador",
    "TaxLevelCode",               "ClaveTecnica", "PIN",
    "SoftwareID", "TestSetID",    "NombreCert",  "ClaveCert",
    "SerialCert", "SentFolder",   "DBEmpresa",   "TipAmb"};
// clang-format on
static_assert(std::size(kCredentialColumns) == 37);

// The operation and currency settings of each TipMon from 2 to 6.
struct CurrencySettings {
    // Both members hold names of settings, not values; the text is looked up when a document's
    // currency is set.
    const char* operation;
    const char* currency;
};
// The index is TipMon minus 2, so the order of the entries matters.
constexpr CurrencySettings kCurrencies[] = {{"ZDIVISADOP", "ZDIVISADP"},
                                            {"ZDIVISADO1", "ZDIVISAD1"},
                                            {"ZDIVISADO2", "ZDIVISAD2"},
                                            {"ZDIVISADO3", "ZDIVISAD3"},
                                            {"ZDIVISADO4", "ZDIVISAD4"}};

// Read afresh on each call, since loading other credentials changes FSENTFOLDER.
std::string sendFolder() { return os::localPath(vars().text("FSENTFOLDER")); }

}  // namespace

std::string singleDocument() { return rt::textOrEmpty(vars().readOr("YNROFAVE", Value())); }

std::string textField(const ado::Recordset& row, std::string_view column) { return rt::textOrEmpty(row.value(column)); }

std::shared_ptr<ado::Connection> reopenCompanyDatabase(std::string_view marker) {
    frame::closeTemplateAndConnection("OCONEXIONM");
    const std::string company = vars().text("FCODEMP");
    frame::cycleLog(std::string(marker) + company);
    frame::DatabaseOpen db = frame::openDatabase(company, frame::Logging::Logged, {"FIP", "FPASS"});
    vars().assign("OCONEXIONM", Value(rt::ObjectPtr(db.conn)));
    if (!db.opened.ok()) return nullptr;
    frame::openTemplateRecordset(db.conn, frame::Logging::Logged);
    // The rates of the day come from this company's own Iva table; without them the cycle goes
    // on with the rates it had.
    try {
        documents::INIIMPMES(rt::today());
    } catch (const std::exception&) {}
    return db.conn;
}

// ORCSCFE is replaced even when no row matches, while the F variables then keep the values of the
// previously loaded prefix. A false result therefore means they must not be used for this prefix.
// Column "SentFolder", for example, fills FSENTFOLDER.
bool loadCredentials(const std::string& prefix) {
    auto credentials = vars().object<ado::Connection>("OCONEXIONCFE");
    auto row = frame::ABRETABLAMYSQL(credentials, "Select * From credenfe Where Prefix = ?", {Value(prefix)});
    vars().assign("ORCSCFE", Value(rt::ObjectPtr(row)));
    if (row->eof()) return false;
    for (const char* column : kCredentialColumns)
        vars().assign(std::string("F").append(rt::upper(column)), Value(rt::trim(textField(*row, column))));
    return true;
}

// A TipMon that is not a number, or matches no entry, leaves "/" and "COP". The rate is still
// applied in that case, because the factor depends on MonExt and the operation alone.
void setCurrency(const Value& tipMon, const Value& monExt) {
    std::string operation = "/", currency = "COP";
    if (tipMon.isNumber()) {
        const double kind = tipMon.asNumber();
        for (int i = 0; i < 5; ++i) {
            // TipMon 3 matches at i = 1 and takes ZDIVISADO1 and ZDIVISAD1; a fraction such as 2.5
            // matches nothing. The loop bound must follow the length of kCurrencies.
            if (kind == i + 2) {
                operation = vars().text(kCurrencies[i].operation);
                currency = vars().text(kCurrencies[i].currency);
            }
        }
    }
    const double rate = monExt.isNumber() ? monExt.asNumber() : 0;
    double factor = 1;
    // With MonExt 4000, "/" gives 1 / 4000 = 0.00025 and an operation not starting with "/" gives
    // 4000. A zero or non-numeric rate keeps factor 1, which also avoids dividing by zero.
    if (rate != 0) factor = operation.starts_with('/') ? 1 / rate : rate;
    vars().assign("CMONDOP", Value(operation));
    vars().assign("CDIVISAD", Value(currency));
    vars().assign("CFACTORMON", Value(factor));
}

std::string sendFileText(std::string_view name, std::string_view suffix) {
    return documents::ubl::sendFolderFile(name, suffix);
}

std::string sendFile(std::string_view name, std::string_view suffix) {
    return os::localPath(sendFileText(name, suffix));
}

bool sendFileExists(std::string_view name, std::string_view suffix) { return os::fileExists(sendFile(name, suffix)); }

void deleteSendFile(std::string_view name, std::string_view suffix) {
    sendFile(name, suffix);  // refuses a name that reaches outside the folder
    const std::string folder = sendFolder();
    // The folder is searched for the name as actually spelled there, and that spelling is deleted;
    // when nothing matches, nothing happens.
    if (auto found = os::findNoCase(folder, std::string(name) + std::string(suffix)))
        os::deleteFile(os::joinPath(folder, *found));
}

void serveDocument(ado::Connection& company, std::string_view failureLine, std::string_view number,
                   const std::function<void()>& serve) {
    const auto documentFault = [&](const std::exception& e) {
        company.execute("Select 1");  // raises when the database no longer answers
        frame::logFailure(frame::kCycleLog, std::string(failureLine) + frame::logStamp(),
                          std::string(number) + ": " + e.what());
    };
    try {
        serve();
    } catch (const ado::Error& e) {
        // A lost session ends the phase; a statement the server refused for this document's row
        // (a trigger, a row that another session keeps locked) costs this document alone.
        if (e.sessionLost()) throw;
        documentFault(e);
    } catch (const std::exception& e) {
        documentFault(e);
    }
}

}  // namespace cycle
