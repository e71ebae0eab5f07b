// Cost of splitting long texts into lines of at most n characters, as the connection file and the
// company list are read: it must grow with the length of the text, not with its square.

#include "runtime/text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Argument: the length of one line, with (1) or without (0) blanks in it.
void BM_SplitLongLine(benchmark::State& state) {
    std::string line(static_cast<std::size_t>(state.range(0)), 'x');
    if (state.range(1))
        for (std::size_t i = 7; i < line.size(); i += 11) line[i] = ' ';
    for (auto _ : state) benchmark::DoNotOptimize(rt::splitLines(line, 60));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SplitLongLine)->ArgsProduct({{1 << 16, 1 << 18, 1 << 20, 1 << 22}, {0, 1}})->Complexity();

}  // namespace
