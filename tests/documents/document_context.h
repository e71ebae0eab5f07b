#pragma once

// What the sales and support cycles set before they load a document of their kind, as the
// loader and builder tests set it after the company session is up.

#include "documents/docvars.h"
#include "runtime/value.h"
#include "runtime/vars.h"

#include <string>

namespace documentstest {

// The sales cycle: price kind 1, series 0, a blank salesperson, the document kind of the
// settings (ZTIPFAVE), payment form 1, and the sales field list ACAMPOSGET with its document
// variables.
inline void setSalesCycleContext() {
    rt::VarStore& v = rt::vars();
    v.assign("CXTIPPRECIO", rt::Value(1));
    v.assign("CSERIE", rt::Value(0));
    v.assign("CCODPER", rt::Value(std::string(15, ' ')));
    v.assign("CNOMPER", rt::Value(std::string(40, ' ')));
    v.assign("CAPEPER", rt::Value(std::string(40, ' ')));
    v.assign("CTIPFAVE", v.read("ZTIPFAVE"));
    v.assign("CFORPAGO", rt::Value(1));
    v.assign("ACAMPOSGET", documents::salesFieldList());
    documents::createDocumentVariables(v.read("ACAMPOSGET"));
}

// The support cycle: the purchase field list ACAMPOSGET with its document variables.
inline void setSupportCycleContext() {
    rt::VarStore& v = rt::vars();
    v.assign("ACAMPOSGET", documents::purchaseFieldList());
    documents::createDocumentVariables(v.read("ACAMPOSGET"));
}

}  // namespace documentstest
