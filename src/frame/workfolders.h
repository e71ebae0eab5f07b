#pragma once

// The work-table folders of a company, which the e-invoicing program's start-up makes and the
// preparation of the work tables makes again when they are missing.

#include <string_view>

namespace frame {

// The work-table folders of a company below the program's "TmpDbf" (its name in any letter
// case): the company's folder, "64bits" and "32bits", each with "yy" and "fe"; those missing are
// made, failures ignored. Nothing is made when "TmpDbf" itself is missing.
void createWorkFolders(std::string_view companyCode);

}  // namespace frame
