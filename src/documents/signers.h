#pragma once

// The signer processes the builders start, kept by the XML file each was started for, so that
// the cycle can tell a signer still at work from one that ended without a result. Finished ones
// are reaped whenever the list is looked at; one that has run past kSignerTimeLimit (a signer
// answers in seconds) is ended with the processes it started and logged, and counts as ended.

#include "platform/os/os.h"

#include <chrono>
#include <string>

namespace documents {

inline constexpr std::chrono::minutes kSignerTimeLimit{10};  // on the program's clock

// The signer started for the XML file (as the send folder names it: FSENTFOLDER + file).
void signerStarted(const std::string& xmlFile, os::ProcessId process);
// Whether a signer started for the XML file still runs.
bool signerRunning(const std::string& xmlFile);
// Reaps the signers that have ended and ends those past the time limit.
void reapSigners();

}  // namespace documents
