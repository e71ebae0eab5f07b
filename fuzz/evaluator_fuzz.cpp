// libFuzzer target: any bytes as an expression text; only RuntimeError may come out.

#include "evaluator_env.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzenv::run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
