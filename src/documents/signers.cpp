/*
 * Gathers the signer's arguments, starts it as a separate process and keeps track of it until it
 * ends. The caller takes credentialArguments, fills in the document's own fields and passes the
 * result to handOff, which logs the masked line, starts the program and records the process under
 * its XML file. signerStarted and signerRunning both reap first, so ended or overdue processes are
 * gone from the shared list before it is added to or read.
 */
#include "documents/signers.h"

#include "documents/ubl_common.h"
#include "frame/log.h"
#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace documents {
namespace {

using rt::vars;

// A value cannot break the quoting of the argument line: its double quotes become apostrophes.
std::string unquoted(std::string_view value) { return rt::replaceAll(value, "\"", "'"); }

struct Signer {
    os::ProcessId process;
    std::chrono::steady_clock::time_point started;
};

// A multimap, as one XML file may have several signers at once: a new start adds an entry and
// replaces none.
std::multimap<std::string, Signer>& signers() {
    static std::multimap<std::string, Signer> started;
    return started;
}

}  // namespace

std::string signerPartnerName(std::string_view name) {
    return rt::trim(rt::replaceAll(rt::replaceAll(name, "\"", "'"), "&", "&amp;"));
}

// The signer takes its arguments by position, so a masked secret stays in the list as an empty
// text and the later ones keep their places.
std::vector<std::string> SignerArguments::values(bool masked) const {
    auto secret = [masked](const std::string& v) { return masked ? std::string() : v; };
    return {issuerTaxId,
            issuerCheckDigit,
            secret(technicalKey),
            secret(pin),
            softwareId,
            testSetId,
            sendFolder,
            certificateFile,
            secret(certificatePassword),
            certificateSerial,
            sendFolder,
            documentNumber,
            prefix,
            partnerName,
            partnerCheckDigit,
            partnerTaxId,
            documentCode,
            issuerName,
            fixedText19,
            fixedText20,
            fixedText21,
            documentKind};
}

// Writes the escaped partner name back to its variable, so a second call on the same loaded name
// would turn "&amp;" into "&amp;amp;".
SignerArguments credentialArguments(std::string_view partnerNameVar) {
    const std::string folder = vars().text("FSENTFOLDER");
    SignerArguments a;
    a.issuerTaxId = vars().text("FNIT");
    a.issuerCheckDigit = vars().text("FNITDV");
    a.technicalKey = vars().text("FCLAVETECNICA");
    a.pin = vars().text("FPIN");
    a.softwareId = vars().text("FSOFTWAREID");
    a.testSetId = vars().text("FTESTSETID");
    a.sendFolder = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    a.certificateFile = vars().text("FNOMBRECERT");
    a.certificatePassword = vars().text("FCLAVECERT");
    a.certificateSerial = vars().text("FSERIALCERT");
    a.partnerName = signerPartnerName(vars().text(partnerNameVar));
    vars().assign(partnerNameVar, rt::Value(a.partnerName));
    a.issuerName = rt::replaceAll(vars().text("FEMPRESA"), "&", "&amp;");
    return a;
}

std::string argumentLine(const SignerArguments& a, bool masked) {
    std::string line;
    for (const std::string& v : a.values(masked)) line += " \"" + unquoted(v) + '"';
    return line;
}

// Logging comes before the start, so an attempt leaves its line even when no process comes of it.
void handOff(const SignerArguments& a, bool logProgramPath) {
    const std::string program = os::programPath("FacturaElectronica\\Velmoriq.exe");
    if (logProgramPath) frame::cycleLog(program);
    frame::cycleLog(argumentLine(a, true));
    // Each value reaches the signer as the quoted line would give it.
    std::vector<std::string> values = a.values(false);
    for (std::string& v : values) v = unquoted(v);
    if (const auto signer = os::startDetached(program, values))
        signerStarted(ubl::sendFolderFile(a.documentNumber), *signer);
}

void signerStarted(const std::string& xmlFile, os::ProcessId process) {
    reapSigners();
    signers().emplace(xmlFile, Signer{process, rt::clock().monotonic()});
}

bool signerRunning(const std::string& xmlFile) {
    reapSigners();
    return signers().count(xmlFile) > 0;
}

// The monotonic clock keeps a change of the system time from ending a signer early. erase returns
// the next entry, so the iterator is advanced by hand just for signers that stay.
void reapSigners() {
    auto& started = signers();
    const auto now = rt::clock().monotonic();
    for (auto it = started.begin(); it != started.end();) {
        if (!os::isRunning(it->second.process)) {
            it = started.erase(it);
        } else if (now - it->second.started > kSignerTimeLimit) {
            os::endProcessGroup(it->second.process);
            frame::logFailure(frame::kCycleLog, "xml_firmador_detenido " + it->first,
                              "the signer ran longer than " + std::to_string(kSignerTimeLimit.count()) + " minutes");
            it = started.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace documents
