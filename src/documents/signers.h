#pragma once

// The signer processes the builders start, kept by the XML file each was started for, so that
// the cycle can tell a signer still at work from one that ended without a result. Finished ones
// are reaped whenever the list is looked at.

#include "platform/os/os.h"

#include <string>

namespace documents {

// The signer started for the XML file (as the send folder names it: FSENTFOLDER + file).
void signerStarted(const std::string& xmlFile, os::ProcessId process);
// Whether a signer started for the XML file still runs.
bool signerRunning(const std::string& xmlFile);
// Reaps the signers that have ended.
void reapSigners();

}  // namespace documents
