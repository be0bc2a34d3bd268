// Speed of the XL language of the line pipeline: the property-like expression w*0.5+sqrt(t)
// compiled once and evaluated 10^7 times with t changing, as an operator reads a property
// each frame; and 1000 such texts compiled and evaluated once each. bench_xl.lua times the
// same loops in Lua.
#include "XLexpr.h"
#include "XLsymb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const long nEvals = 10000000;
const int nTexts = 1000;

void BM_XLEvaluate(benchmark::State& state) {
    XLsymb scope;
    scope.set("w", 720, 0);
    scope.set("t", 0, 0);
    float* t = scope.ptr_f("t", 0, nullptr);
    XLexpr e;
    e.compile("w*0.5+sqrt(t)", &scope, 0, 0);
    double sum = 0;
    for (auto _ : state) {
        for (long i = 0; i < nEvals; i++) {
            *t = float(i) * 1e-3f;
            sum += e.eval();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns/eval"] = benchmark::Counter(
        double(nEvals) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_XLEvaluate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XLCompileAndEvaluate(benchmark::State& state) {
    XLsymb scope;
    scope.set("w", 720, 0);
    scope.set("t", 4, 0);
    std::vector<std::string> texts;
    for (int i = 0; i < nTexts; i++) texts.push_back("w*0.5+sqrt(t)+" + std::to_string(i));
    double sum = 0;
    for (auto _ : state) {
        for (const std::string& s : texts) {
            XLexpr e;
            e.compile(s.c_str(), &scope, 0, 0);
            sum += e.eval();
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_XLCompileAndEvaluate)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
