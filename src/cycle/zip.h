#pragma once

// The zip archive of a customer mail.

#include <string>
#include <vector>

namespace cycle {

// Writes the archive at path afresh: deflated at level 9, no password, each member under its
// bare file name, a member whose file does not exist left out. The archive is written under a
// temporary name beside the path and takes its place only when complete. False when it could
// not be written whole; nothing is then left at the path (an older archive there goes too), so
// a cut-short archive is never sent.
bool writeZip(const std::string& path, const std::vector<std::string>& members);

}  // namespace cycle
