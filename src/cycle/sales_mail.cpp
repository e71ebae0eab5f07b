// The mail phase of the sales-document cycle: each document whose PDF is ready (state 4) goes to
// its customer with its PDF, the signer's attached document and their zip, and moves to state 5.

#include "cycle/common.h"
#include "cycle/sales_phases.h"
#include "cycle/states.h"
#include "cycle/zip.h"

#include "documents/kinds.h"
#include "documents/ubl_common.h"
#include "frame/database.h"
#include "frame/log.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "printing/email.h"
#include "printing/pdf.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace cycle {
namespace {

using rt::Value;
using rt::vars;

// A text shorter than the width comes back whole, since substr from position 0 cannot go out of
// range.
std::string cut(const std::string& text, std::size_t width) { return text.substr(0, width); }
// Takes off one semicolon and no more: ";uno;dos" becomes "uno;dos", while ";;uno" becomes ";uno".
std::string withoutLeadingSemicolon(const std::string& list) { return list.starts_with(';') ? list.substr(1) : list; }

// A template of the series, by the restricted evaluator (it reads variables and calls nothing);
// the template text itself when it cannot be evaluated.
Value evaluateTemplate(const std::string& text) {
    // Just rt::RuntimeError turns into the plain text; an exception of another type passes on to
    // the caller.
    try {
        return rt::evaluateRestricted(rt::trim(text));
    } catch (const rt::RuntimeError&) {
        // The fallback is the text as stored, untrimmed, although the evaluator was given it
        // trimmed.
        return Value(text);
    }
}

// The signer's attached document of the mail and where the zip is made of it and the PDF; paths
// under the program folder.
struct MailFiles {
    std::string pdf;       // in the PDF folder
    std::string attached;  // in its Sent folder
    std::string copy;      // the attached document's copy in the PDF folder
    std::string zip;       // the zip written, in the PDF folder
    std::string zipSent;   // the zip attached: the document number's
};

// Reads the variables that setRowVariables fills, so it must run after it for the same row. A
// value that asName refuses raises here, before a path is built from it.
MailFiles mailFiles(const std::string& number) {
    const std::string series = asName(vars().text("FSERIEFV")), reference = asName(vars().text("FSERIEFVA"));
    const std::string partner = asName(vars().text("FRIFCLI")), file = asName(vars().text("XNROFAVE"));
    std::string folder, name, zip;
    // The reference's series takes precedence over the document's own. With partner 900, reference
    // series FE and XNROFAVE ND7, the result is SentFE, attacheddocument_face_nc900ND7.xml and the
    // zip name ND7.
    if (!reference.empty()) {
        folder = "Sent" + reference;
        name = "attacheddocument_face_nc" + partner + file + ".xml";
        zip = file;
    } else if (!series.empty()) {
        // With partner 900, series FE and XNROFAVE 12, this gives SentFE,
        // attacheddocument_face_f900FE12.xml and the zip name FE12.
        folder = "Sent" + series;
        name = "attacheddocument_face_f" + partner + series + file + ".xml";
        zip = rt::trim(series + file);
    } else {
        folder = "Sent";
        name = "attacheddocument_face_f" + partner + file + ".xml";
        zip = file;
    }
    const std::string pdfs = printing::pdfFolder();
    // The values follow the field order of MailFiles. The last two paths coincide when the
    // composed zip name equals the trimmed document number, as FE12 does for document FE12; mail()
    // compares them to know whether the zip just written is the one it attaches.
    return {printing::pdfPath(number), os::programPath("FacturaElectronica\\" + folder + "\\" + name), pdfs + name,
            pdfs + zip + ".zip", pdfs + asName(rt::trim(number)) + ".zip"};
}

// The zip of the PDF and a copy of the attached document; false when it could not be written
// whole (an attached document that is not there is only left out).
bool writeMailZip(const MailFiles& files) {
    // The copy comes first because the zip takes it from the PDF folder. A failed copy does not
    // skip writeZip: the zip is still written, and the result is false.
    const bool copied = !os::fileExists(files.attached) || os::copyFile(files.attached, files.copy).ok();
    return writeZip(files.zip, {files.pdf, files.copy}) && copied;
}

// One instance serves a whole run of the phase, document after document. What it works out for a
// document lives in the shared variables, so each row has to refill them before they are read.
class MailPhase {
public:
    explicit MailPhase(std::shared_ptr<ado::Connection> company) : company_(std::move(company)) {}

    // The closure borrows row and number by reference, so it is for use during this call and must
    // not be kept for later.
    void document(ado::Recordset& row) {
        gui::processPendingOnce();
        frame::cycleLog("FE  Empieza a Generar Correo " + frame::logStamp());
        const std::string number = textField(row, "NroFaVe");
        serveDocument(*company_, "Error entrando a zMEFE y zPMEFE ", number, [&] { mail(row, number); });
    }

private:
    // Sends one document and moves it to its next state. Each early return leaves the state as it
    // was, so the document is selected again by a later run.
    void mail(ado::Recordset& row, const std::string& number) {
        // The order matters: setSenderAndTemplates looks the series up by FSERIEFV, and the
        // templates it evaluates may read the row's variables. Subject, body and file names are
        // then built from both results.
        setRowVariables(row);
        setSenderAndTemplates(row);
        const Value subject = subjectOf(number);
        const std::string body = rt::trim(vars().text("FNOMCLI")) + " " + vars().text("FBODYFE") + " " +
                                 rt::textOrEmpty(vars().variable("ZURLCONSULTAFE")) +
                                 "/document/searchqr?documentkey=" + textField(row, "Cufe");
        frame::cycleLog("FE " + rt::trim(number) + frame::logStamp());

        const MailFiles files = mailFiles(number);
        // The semicolon goes before the cut, so it does not use up one of the 180 characters.
        const std::string recipients = cut(withoutLeadingSemicolon(textField(row, "Correo")), 180);
        if (!ready(files, recipients)) return;

        // A StatusMFE that is not a number counts as 0. Kind 1 attaches PDF, XML and zip, kind 2
        // the zip alone, kind 3 PDF and XML; another value leaves the attachment list empty and
        // the mail still goes.
        const double attachmentKind = row.value("StatusMFE").isNumber() ? row.value("StatusMFE").asNumber() : 0;
        const bool zipSent = attachmentKind == 1 || attachmentKind == 2;
        // The zip is written whatever the kind, but its failure stops the mail just when the kind
        // attaches a zip and that zip is the file written here. Kind 3 goes on without it.
        if (!writeMailZip(files) && zipSent && files.zip == files.zipSent) {
            // A zip cut short (a full disk) is never sent, nor the mail without it: the next run
            // tries again.
            frame::cycleLog("FE no zip " + frame::logStamp());
            frame::cycleLog("FE correo NO enviado " + frame::logStamp());
            return;
        }
        const std::string sender = rt::trim(vars().text("FMEFE"));
        const std::string company = rt::trim(rt::textOrEmpty(vars().variable("ZCORREO")));
        // The company's mailbox comes first and the sender after it, as "A;B"; with no ZCORREO the
        // sender stands alone.
        const std::string blind = cut(withoutLeadingSemicolon(company.empty() ? sender : company + ";" + sender), 180);
        std::string attachments;
        // Attachments are joined by commas, unlike the address lists, which use semicolons.
        if (attachmentKind == 1) attachments = files.pdf + "," + files.attached + "," + files.zipSent;
        if (attachmentKind == 2) attachments = files.zipSent;
        if (attachmentKind == 3) attachments = files.pdf + "," + files.attached;

        frame::cycleLog("FE correo por enviar " + number + " " + frame::logStamp());
        // Stays false when EMAIL throws, so an exception and a plain refusal both end in the
        // not-sent branch below and neither changes the state.
        bool sent = false;
        try {
            sent = printing::EMAIL(cut(rt::textOrEmpty(vars().variable("ZMAILSERVER")), 60),
                                   cut(vars().text("FMEFE"), 60), recipients, rt::textOrEmpty(subject), body,
                                   attachments, blind, cut(vars().text("FMEFE"), 60), cut(vars().text("FPMEFE"), 30),
                                   vars().variable("ZMAILPORT").asNumber(), textField(row, "Cufe"));
        } catch (const std::exception& e) {
            frame::logFailure(frame::kCycleLog, "FE correo no enviado " + number + " " + frame::logStamp(), e.what());
        }
        frame::cycleLog(rt::W1252("FE verificando si envió correo ") + number + " " + frame::logStamp());
        if (!sent) {
            frame::cycleLog("FE correo NO enviado " + frame::logStamp());
            return;
        }
        // The mail went; without its state the next run sends it again.
        moveTo(*company_, kSalesDocuments, row, State::Mailed, Write::Statement);
        frame::cycleLog("FE correo enviado " + frame::logStamp());
        frame::cycleLog("FE correo SI enviado " + frame::logStamp());
    }

    // These variables outlive the document, so each is assigned again for every row; one left out
    // would carry the previous document's value into this mail.
    void setRowVariables(const ado::Recordset& row) {
        const std::string number = textField(row, "NroFaVe"), series = textField(row, "SerieFV");
        vars().assign("FNROFAVE", row.value("NroFaVe"));
        vars().assign("FTIPFAVE", row.value("TipFaVe"));
        vars().assign("FSERIEFV", Value(series));
        vars().assign("XNROFAVE", Value(documents::ubl::withoutSeries(number, series)));
        vars().assign("FCUFE", row.value("Cufe"));
        vars().assign("FRIFCLI", Value(rt::trim(textField(row, "RifCli"))));
        vars().assign("FRIFCLIDV", Value(rt::trim(textField(row, "RifCliDV"))));
        vars().assign("FCORREO", row.value("Correo"));
        vars().assign("FNOMCLI", Value(rt::trim(textField(row, "NomCli"))));
        vars().assign("FSTATUSMFE", row.value("StatusMFE"));
        vars().assign("FNROFAVA", row.value("NroFaVA"));
        // Cleared before the lookup: an invoice, or a note whose reference is not found, must not
        // inherit the series of an earlier note, which would send mailFiles to the wrong folder.
        vars().assign("FSERIEFVA", Value::text(""));
        const double type = row.value("TipFaVe").asNumber();
        const std::string reference = rt::trim(textField(row, "NroFaVA"));
        if ((type == documents::kCreditNote || type == documents::kDebitNote) && !reference.empty()) {
            auto referred =
                frame::ABRETABLAADO(company_, "Select SerieFV From MaesFaVe Where NroFaVe = ?", {Value(reference)});
            if (!referred->eof()) {
                vars().assign("FSERIEFVA", Value(rt::trim(textField(*referred, "SerieFV"))));
                // A note whose reference exists is filed under its whole trimmed number, so this
                // replaces the withoutSeries result assigned above. mailFiles and ready() both
                // build names from it.
                vars().assign("XNROFAVE", Value(rt::trim(number)));
            }
            referred->close();
        }
    }

    // The company's sender and texts, or the series' own.
    void setSenderAndTemplates(const ado::Recordset& row) {
        // The company's values go in first and the series overrides them one by one, so a series
        // with no row or with blank columns keeps the defaults.
        vars().assign("FMEFE", Value(rt::textOrEmpty(vars().variable("ZMEFE"))));
        vars().assign("FPMEFE", Value(rt::textOrEmpty(vars().variable("ZPMEFE"))));
        vars().assign("FBODYFE", Value(rt::textOrEmpty(vars().variable("ZBODYFE"))));
        // Empty means that no subject was configured; subjectOf then supplies the standard one.
        vars().assign("FSUBJECT", Value::text(""));
        auto series = frame::ABRETABLAADO(company_,
                                          "Select MEFE, PMEFE, BODYFE, SUBJECTFE From MNumeros Where TipFaVe = ? And "
                                          "Serie = ?",
                                          {row.value("TipFaVe"), vars().read("FSERIEFV")});
        if (!series->eof()) {
            // FMEFE and FPMEFE change together, so a series' sender is never paired with the
            // company's FPMEFE. MEFE alone decides it, even when PMEFE is blank.
            if (!rt::trim(textField(*series, "MEFE")).empty()) {
                vars().assign("FMEFE", Value(textField(*series, "MEFE")));
                vars().assign("FPMEFE", Value(textField(*series, "PMEFE")));
            }
            // The body must come out as text; a subject of another kind fails the sending.
            if (const std::string body = textField(*series, "BODYFE"); !rt::trim(body).empty())
                vars().assign("FBODYFE", Value(evaluateTemplate(body).asText()));
            if (const std::string subject = textField(*series, "SUBJECTFE"); !rt::trim(subject).empty())
                vars().assign("FSUBJECT", evaluateTemplate(subject));
        }
        series->close();
    }

    // A missing or blank subject gives the standard text with the document number. A value that is
    // not text passes unchanged, and mail() converts it when sending.
    static Value subjectOf(const std::string& number) {
        const Value subject = vars().read("FSUBJECT");
        if (subject.isEmpty() || (subject.isText() && rt::trim(subject.asText()).empty()))
            return Value(rt::W1252("Factura Electrónica: ") + number);
        return subject;
    }

    // Every check is made and logged; false when one failed.
    static bool ready(const MailFiles& files, const std::string& recipients) {
        // No check returns early, so one run logs everything that holds the document back.
        bool ready = true;
        // Has no value when the PDF cannot be measured; the threshold test further down is then
        // skipped, and the log shows just the missing PDF.
        const auto size = os::fileSize(files.pdf);
        if (!size) {
            frame::cycleLog("FE no pdf " + frame::logStamp());
            ready = false;
        }
        const std::string signedXml = asName(vars().text("XNROFAVE")) + "Firmada.xml";
        // The signed XML is looked for in Sent, then under the document's series, then under the
        // reference's, stopping at the first hit. With series FE and no reference the folders are
        // Sent, SentFE and Sent again.
        const std::string folders[] = {"", asName(vars().text("FSERIEFV")), asName(vars().text("FSERIEFVA"))};
        bool found = false;
        for (int i = 0; i < 3 && !found; ++i) {
            const std::string tried = os::programPath("FacturaElectronica\\Sent" + folders[i] + "\\" + signedXml);
            found = os::fileExists(tried);
            if (!found) frame::cycleLog("FE no xml" + std::to_string(i + 1) + " (" + tried + ")" + frame::logStamp());
        }
        if (!found) {
            frame::cycleLog("FE no xml3 " + frame::logStamp());
            ready = false;
        }
        // A PDF of exactly 50000 bytes passes here; one of 49999 does not.
        if (size && *size < kPdfSizeThreshold) {
            frame::cycleLog(rt::W1252("FE no Tamaño pdf ") + frame::logStamp());
            ready = false;
        }
        // The selection already leaves out an empty Correo, but one holding just ";" or blanks
        // gets past it and is stopped here.
        if (rt::trim(recipients).empty()) {
            frame::cycleLog(rt::W1252("FE el Correo está vacio: ") + frame::logStamp());
            ready = false;
        }
        if (!ready) frame::cycleLog("FE no Correo Enviar" + frame::logStamp());
        return ready;
    }

    std::shared_ptr<ado::Connection> company_;
};

}  // namespace

// Does nothing but log unless both ZMEFE and ZPMEFE hold text, even if each series has its own
// sender. A standard exception is logged here and does not reach the caller.
void mailPhase(const std::shared_ptr<ado::Connection>& company) {
    frame::cycleLog("Entra si existen  zMEFE y zPMEFE " + frame::logStamp());
    try {
        if (!rt::trim(rt::textOrEmpty(vars().variable("ZMEFE"))).empty() &&
            !rt::trim(rt::textOrEmpty(vars().variable("ZPMEFE"))).empty()) {
            frame::cycleLog("SI  zMEFE y zPMEFE " + frame::logStamp());
            pause();
            // Selecting after the pause takes in documents that become ready during it. The inner
            // join drops those without a customer row, and the comparison with '' also drops a
            // NULL Correo. The number column is qualified because the query joins two tables.
            auto selected = selectDocuments(
                company,
                "Select MaesFaVe.NroFaVe, MaesFaVe.TipFaVe, MaesFaVe.SerieFV, MaesFaVe.NroFaVA, MaesFaVe.Cufe, "
                "MaesFaVe.CodCli, Clientes.RifCli, Clientes.RifCliDV, Clientes.NomCli, Clientes.Correo, "
                "MaesFaVe.EnviarFE, MaesFaVe.StatusMFE From MaesFaVe Inner Join Clientes On MaesFaVe.CodCli = "
                "Clientes.CodCli Where MaesFaVe." +
                    inState(kSalesDocuments, State::PdfReady) + " And Clientes.Correo <> ''",
                "MaesFaVe.NroFaVe");
            // The variable shares ownership of the recordset, so it can outlive this block.
            vars().assign("ORCS", Value(rt::ObjectPtr(selected)));
            MailPhase phase(company);
            for (; !selected->eof(); selected->moveNext()) phase.document(*selected);
            frame::cycleLog("FIN SI  zMEFE y zPMEFE " + frame::logStamp());
        }
    } catch (const std::exception& e) {
        frame::logFailure(frame::kCycleLog, "Error entrando a zMEFE y zPMEFE " + frame::logStamp(), e.what());
    }
    frame::cycleLog("Terminando zMEFE y zPMEFE " + frame::logStamp());
}

}  // namespace cycle
