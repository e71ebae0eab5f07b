#include "documents/filedelete.h"

#include "platform/os/os.h"

#include <string>

namespace documents {

void FILEDELETE(std::string_view mask, std::string_view folder) {
    // Folders from settings and the database are written the Windows way. A folder part in
    // the mask itself is honoured, so files are deleted where they were listed.
    const std::string path = os::joinPath(os::localPath(folder), os::localPath(mask));
    const std::size_t sep = path.rfind(os::kSep);
    const std::string where = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    const std::string pattern = sep == std::string::npos ? path : path.substr(sep + 1);
    for (const std::string& name : os::listFiles(where, pattern)) os::deleteFile(os::joinPath(where, name));
}

}  // namespace documents
