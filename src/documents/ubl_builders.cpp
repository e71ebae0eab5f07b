/*
 * Registers each builder under its own name, wrapped in a closure that ignores the call's
 * arguments, because the builders take their input from variables.
 */
#include "documents/ubl_builders.h"

#include "runtime/registry.h"
#include "runtime/value.h"

namespace documents {

void registerBuilderRoutines() {
    auto add = [](const char* name, std::string (*builder)()) {
        rt::registry().add(name, [builder](rt::Args&) { return rt::Value(builder()); });
    };
    add("FUNDTECOLOMBIAF", FUNDTECOLOMBIAF);
    add("FUNDTECOLOMBIANC", FUNDTECOLOMBIANC);
    add("FUNDTECOLOMBIAND", FUNDTECOLOMBIAND);
    add("FUNDTECOLOMBIACF", FUNDTECOLOMBIACF);
}

}  // namespace documents
