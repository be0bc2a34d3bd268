// Evaluation speed of compiled script text: the expression x*0.5+sin(x) compiled once
// through an evaluation context, with x a C float bound into its scope, then evaluated 10^7
// times for values of x from 0 to 10. bench_eval.lua times the same loop in Lua (make bench
// runs it when lua5.4 is installed).
#include "ZuiEval.h"
#include "ZuiScope.h"
#include "ZuiToken.h"
#include "ZuiValue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The benchmark program is not in the install image: its start-up code reads the staged
// installation's prelude.
struct ImageIncludePath {
    ImageIncludePath() { setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0); }
} const imageIncludePath;

const long nEvals = 10000000;

void BM_EvalExpression(benchmark::State& state) {
    // x is bound into a scope around the context's own, as an operator binds its variables.
    float x = 0;
    ZuiScope vars(ZuiScope::getGlobal(), 0);
    vars.defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName("x")),
                      ZuiType::getType(ZuiToken::Float), &x);
    ZuiEval eval(&vars, 0);
    eval.setType(ZuiType::getType(ZuiToken::Float));
    eval.setSource(ZuiName("x*0.5+sin(x)"), ZuiName("bench"));
    ZuiValue v;
    if (eval.compile() != 0) {
        state.SkipWithError("the expression did not compile");
        return;
    }
    double sum = 0;
    for (auto _ : state) {
        for (long i = 0; i < nEvals; i++) {
            x = float(i) * 1e-6f;
            eval.eval(v);
            sum += v.f;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns/eval"] =
        benchmark::Counter(double(nEvals) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_EvalExpression)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
