#pragma once

// The three work tables of the document cycles, their preparation and clean-up, and the
// record routines that the loaders and the PDF call on the current work table.

#include "runtime/result.h"
#include "runtime/worktable/table.h"

#include <string>
#include <string_view>

namespace documents {

// A numbered field name: the stem and the number ("COMVEN1"); the size columns are
// frame::sizeColumn's.
std::string numberedName(std::string_view stem, int n);

// Serial numbers (both cycles), purchase lines and sales lines.
const wt::Structure& detaSerStructure();
const wt::Structure& detaCompStructure();
const wt::Structure& detaVentStructure();

// The work folder of a slot ("yy", "fe", "fen") for the company in hand (ZCODEMP), with a
// trailing separator: program folder, "TmpDbf", company, "64bits" or "32bits", slot.
std::string workFolder(std::string_view slot);

// What a cycle keeps from its preparation: the folder in hand, also on failure, for the cycle's
// log and the clean-up, and whether both tables are open (the lines table selected).
struct WorkTables {
    std::string folder;
    rt::Status opened;
};

// DetaSer and DetaVent for the sales cycle; DetaSer and DetaComp for the support cycle. The
// company's folders are made first where missing, as the start-up makes those of the
// configured company (frame::createWorkFolders); a slot still missing fails the preparation.
WorkTables prepareSalesWorkTables();
WorkTables prepareSupportWorkTables();
// Closes the pair and deletes its files in the folder of the preparation; never fails.
void cleanUpSalesWorkTables(const std::string& folder);
void cleanUpSupportWorkTables(const std::string& folder);

// Locks the current record of the current work table (up to 4000 tries); true when locked.
// No current work table: RuntimeError.
bool NETRLOCK();
bool NETRLOCKDBF();
// Marks the current record deleted unless it already is or cannot be locked.
void BORRAREGDBF();

// Registers NETRLOCK, NETRLOCKDBF, BORRAREGDBF and FILEDELETE.
void registerWorkTableRoutines();

}  // namespace documents
