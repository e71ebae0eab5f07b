#pragma once

// The hand-off to the signer (its 22 arguments, the line logged for them, its start) and the
// signer processes the builders start, kept by the XML file each was started for, so that the
// cycle can tell a signer still at work from one that ended without a result. Finished ones
// are reaped whenever the list is looked at; one that has run past kSignerTimeLimit (a signer
// answers in seconds) is ended with the processes it started and logged, and counts as ended.

#include "platform/os/os.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace documents {

// The partner name as the signer takes it: double quotes become apostrophes, "&" "&amp;",
// then trimmed.
std::string signerPartnerName(std::string_view name);

// The signer's 22 arguments by role.
struct SignerArguments {
    std::string issuerTaxId, issuerCheckDigit;
    std::string technicalKey, pin;  // secrets
    std::string softwareId, testSetId;
    std::string sendFolder;  // FSENTFOLDER without its trailing backslash, passed twice
    std::string certificateFile, certificatePassword, certificateSerial;  // the password is a secret
    std::string documentNumber, prefix;
    std::string partnerName, partnerCheckDigit, partnerTaxId;
    std::string documentCode, issuerName;
    std::string fixedText19, fixedText20, fixedText21;  // read by the signer alone
    std::string documentKind;

    // The values in the signer's order; masked leaves the secrets empty.
    std::vector<std::string> values(bool masked) const;
};
// The arguments that come from the credentials and the partner: the issuer, the secrets, the
// software, the send folder and the certificate, and the partner name of the variable
// partnerNameVar (CNOMCLI or CNOMPRO), which takes the signer's form.
SignerArguments credentialArguments(std::string_view partnerNameVar);
// " \"v1\" \"v2\" ...", double quotes inside a value replaced by apostrophes.
std::string argumentLine(const SignerArguments& a, bool masked);
// Logs the argument line without its secrets (after the program path when logProgramPath) and
// starts the signer without waiting, kept as the signer of the document's XML file (below).
// A signer that cannot be started is not detected.
void handOff(const SignerArguments& a, bool logProgramPath = false);

inline constexpr std::chrono::minutes kSignerTimeLimit{10};  // on the program's clock

// The signer started for the XML file (as the send folder names it: FSENTFOLDER + file).
void signerStarted(const std::string& xmlFile, os::ProcessId process);
// Whether a signer started for the XML file still runs.
bool signerRunning(const std::string& xmlFile);
// Reaps the signers that have ended and ends those past the time limit.
void reapSigners();

}  // namespace documents
