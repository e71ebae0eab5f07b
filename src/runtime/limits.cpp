/*
 * Refuses a size beyond its limit by throwing; a size equal to the limit passes.
 */
#include "runtime/limits.h"

#include "runtime/error.h"

namespace rt {

void requireTextSize(std::size_t bytes) {
    if (bytes > kMaxText) throw RuntimeError("text too long");
}

void requireListSize(std::size_t items) {
    if (items > kMaxListItems) throw RuntimeError("list too long");
}

}  // namespace rt
