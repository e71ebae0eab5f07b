#pragma once

// The stand-in for the external signer (tests/tools/velmoriq) in an installation folder, where
// the program finds the signer: "FacturaElectronica/Velmoriq.exe". Beside it, its control
// file "velmoriq-mode" (none: it answers like the signer) and its record of calls
// "velmoriq-calls.jsonl", one JSON line a call.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Copies the stand-in in as "FacturaElectronica/Velmoriq.exe" of the installation folder (made
// when missing), runnable by its owner; the program's path.
std::filesystem::path installStandInSigner(const std::filesystem::path& installation);

// Writes the stand-in's control file: "silent" (only records), "nc", "answer", "hang", "stuck",
// "descriptors" (tests/tools/velmoriq tells what each does).
void setStandInSignerMode(const std::filesystem::path& installation, const std::string& mode);

// The stand-in's record of calls in the installation folder.
std::filesystem::path standInSignerCalls(const std::filesystem::path& installation);

// The calls the stand-in recorded, in order, each as its arguments (the bytes as passed).
using SignerCalls = std::vector<std::vector<std::string>>;
SignerCalls readStandInSignerCalls(const std::filesystem::path& installation);
// Waits until the stand-in has recorded at least that many calls; the calls recorded then.
SignerCalls waitForStandInSignerCalls(const std::filesystem::path& installation, std::size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The process id of each call, in order ("velmoriq-pids").
std::vector<int> readStandInSignerPids(const std::filesystem::path& installation);
// In the mode "descriptors", the descriptors each call held: number -> where it leads (a file,
// "socket:[...]", "/dev/null" ...).
std::vector<std::map<std::string, std::string>> readStandInSignerDescriptors(const std::filesystem::path& installation);

// The line the stand-in records for one call: the arguments as a JSON array, their bytes as
// Latin-1 code points, non-ASCII escaped, ended by a line feed.
std::string standInCallLine(const std::vector<std::string>& args);

}  // namespace testsupport
