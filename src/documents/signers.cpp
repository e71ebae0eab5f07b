#include "documents/signers.h"

#include "frame/log.h"
#include "runtime/clock.h"

#include <map>
#include <string>

namespace documents {
namespace {

struct Signer {
    os::ProcessId process;
    std::chrono::steady_clock::time_point started;
};

std::multimap<std::string, Signer>& signers() {
    static std::multimap<std::string, Signer> started;
    return started;
}

}  // namespace

void signerStarted(const std::string& xmlFile, os::ProcessId process) {
    reapSigners();
    signers().emplace(xmlFile, Signer{process, rt::clock().monotonic()});
}

bool signerRunning(const std::string& xmlFile) {
    reapSigners();
    return signers().count(xmlFile) > 0;
}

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
