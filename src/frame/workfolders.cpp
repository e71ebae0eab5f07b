/*
 * Builds a company's folder tree from one list that names each parent before its children, so a
 * folder is made only after the one that holds it.
 */
#include "frame/workfolders.h"

#include "platform/os/os.h"
#include "runtime/text.h"

#include <string>

namespace frame {

void createWorkFolders(std::string_view companyCode) {
    const std::string base = os::programPath("TmpDbf");
    if (!os::folderExists(base)) return;  // "TmpDbf" itself is never made
    const std::string company = os::joinPath(base, os::localPath(rt::trim(companyCode)));
    for (const char* sub : {"", "64bits", "64bits\\yy", "64bits\\fe", "32bits", "32bits\\yy", "32bits\\fe"}) {
        // The empty first entry stands for the company's own folder.
        const std::string folder = *sub ? os::joinPath(company, os::localPath(sub)) : company;
        if (!os::folderExists(folder)) os::makeFolder(folder);  // a failure is ignored
    }
}

}  // namespace frame
