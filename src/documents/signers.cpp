/*
 * Keeps a process-wide multimap from XML file to signer process, so one file can have several
 * signers; adding and asking both reap first.
 */
#include "documents/signers.h"

#include <map>

namespace documents {
namespace {

std::multimap<std::string, os::ProcessId>& signers() {
    static std::multimap<std::string, os::ProcessId> started;
    return started;
}

}  // namespace

void signerStarted(const std::string& xmlFile, os::ProcessId process) {
    reapSigners();
    signers().emplace(xmlFile, process);
}

bool signerRunning(const std::string& xmlFile) {
    reapSigners();
    return signers().count(xmlFile) > 0;
}

void reapSigners() {
    auto& started = signers();
    // Erasing invalidates the iterator, so the body steps on with the one erase returns.
    for (auto it = started.begin(); it != started.end();)
        it = os::isRunning(it->second) ? std::next(it) : started.erase(it);
}

}  // namespace documents
