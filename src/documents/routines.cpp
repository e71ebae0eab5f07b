/*
 * Runs the six registration functions of the layer's modules one after the other, so that a single
 * call at start-up makes their routines known.
 */
#include "documents/routines.h"

#include "documents/loaders.h"
#include "documents/lookups.h"
#include "documents/rates.h"
#include "documents/ubl_builders.h"
#include "documents/worktables.h"
#include "documents/xmlwriter.h"

namespace documents {

void registerDocumentRoutines() {
    registerLookupRoutines();
    registerRateRoutines();
    registerWorkTableRoutines();
    registerLoaderRoutines();
    registerXmlRoutines();
    registerBuilderRoutines();
}

}  // namespace documents
