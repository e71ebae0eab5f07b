// Cost of evaluating cached layout-style expressions and of the number texts they use.

#include "runtime/expr.h"
#include "runtime/expr_tree.h"
#include "runtime/numtext.h"
#include "runtime/vars.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kLayout =
    "If(cTipFaVe=3, \"FACTURA No. \"+AllTrim(cNroFaVe), \"NOTA \"+Transform(cTotal,\"999999999999.99\"))";
const char* const kObsVen = "If(cTipFaVe=3.Or.cTipFaVe=4.Or.cTipFaVe=13,zObsVen,'')+Space(2500)";

void documentVariables(int tipFaVe) {
    rt::VarStore& v = rt::vars();
    v.assign("CTIPFAVE", rt::Value(tipFaVe));
    v.assign("CNROFAVE", rt::Value::text("FE12345                "));
    v.assign("CTOTAL", rt::Value(1234567.891));
    v.assign("ZOBSVEN", rt::Value::text("Gracias por su compra"));
}

// Argument: the document type (3 takes the invoice branch, 5 the Transform branch).
void BM_LayoutExpression(benchmark::State& state) {
    documentVariables(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rt::evaluate(kLayout));
}
BENCHMARK(BM_LayoutExpression)->Arg(3)->Arg(5);

void BM_ObsVenDefault(benchmark::State& state) {
    documentVariables(3);
    for (auto _ : state) benchmark::DoNotOptimize(rt::evaluate(kObsVen));
}
BENCHMARK(BM_ObsVenDefault);

// The same layout text parsed every time, as without the cache.
void BM_LayoutParseOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rt::expr::parse(kLayout));
}
BENCHMARK(BM_LayoutParseOnly);

void BM_Transform(benchmark::State& state) {
    double amount = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(rt::transform(amount, "999999999999.99"));
}
BENCHMARK(BM_Transform);

void BM_TransformExpression(benchmark::State& state) {
    documentVariables(3);
    for (auto _ : state) benchmark::DoNotOptimize(rt::evaluate("Transform(cTotal,\"999999999999.99\")"));
}
BENCHMARK(BM_TransformExpression);

}  // namespace
