// Interning speed: 10^7 texts of which 90% are already known, on one thread and on eight,
// against a standard hash set of strings (behind a mutex when shared by threads); and the
// same mix on one thread once the table holds 10^5 and then 3*10^6 names, which shows how the
// cost per name follows the size of the table.
#include "ZuiName.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const long nOps = 10000000;
const long nScaleOps = 2000000;
const int nKnown = 100000;

std::vector<std::string>& knownTexts() {
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < nKnown; i++)
            t.push_back("root.Group" + std::to_string(i % 97) + ".Blur" + std::to_string(i) +
                        ".xPixels");
        return t;
    }();
    return texts;
}

std::atomic<int> runs{0};

// Runs this thread's share of the operations; every tenth text is new to the table.
template <class Intern> void run(benchmark::State& state, Intern&& intern, long ops = nOps) {
    const std::vector<std::string>& known = knownTexts();
    const long share = ops / state.threads();
    const long first = share * state.thread_index();
    char buf[64];
    for (auto _ : state) {
        int run = runs.fetch_add(1);
        for (long i = first; i < first + share; i++) {
            if (i % 10 == 0) {
                int n = snprintf(buf, sizeof buf, "frame.%d.%ld.tif", run, i);
                intern(buf, unsigned(n));
            } else {
                const std::string& s = known[size_t(i * 2654435761u) % nKnown];
                intern(s.data(), unsigned(s.size()));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * share);
}

void BM_ZuiName(benchmark::State& state) {
    if (state.thread_index() == 0)
        for (const std::string& s : knownTexts()) ZuiName::getString(s.data(), unsigned(s.size()));
    run(state, [](const char* s, unsigned n) {
        benchmark::DoNotOptimize(ZuiName::getString(s, n).text());
    });
}

// The same mix on one thread, after filling the table up to state.range(0) names. These run
// first, while the table is still small.
void BM_ZuiNameAtSize(benchmark::State& state) {
    for (const std::string& s : knownTexts()) ZuiName::getString(s.data(), unsigned(s.size()));
    char buf[64];
    for (long i = 0; ZuiName::nEntry() < unsigned(state.range(0)); i++) {
        int n = snprintf(buf, sizeof buf, "filler/%ld.exr", i);
        ZuiName::getString(buf, unsigned(n));
    }
    run(
        state,
        [](const char* s, unsigned n) {
            benchmark::DoNotOptimize(ZuiName::getString(s, n).text());
        },
        nScaleOps);
}

std::unordered_set<std::string> stdSet;
std::mutex stdSetLock;

void BM_UnorderedSet(benchmark::State& state) {
    if (state.thread_index() == 0) {
        stdSet.clear();
        stdSet.insert(knownTexts().begin(), knownTexts().end());
    }
    const bool shared = state.threads() > 1;
    run(state, [shared](const char* s, unsigned n) {
        std::string key(s, n);
        if (shared) {
            std::lock_guard<std::mutex> g(stdSetLock);
            benchmark::DoNotOptimize(stdSet.insert(std::move(key)).first->data());
        } else {
            benchmark::DoNotOptimize(stdSet.insert(std::move(key)).first->data());
        }
    });
}

BENCHMARK(BM_ZuiNameAtSize)
    ->Iterations(1)
    ->Arg(100000)
    ->Arg(3000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZuiName)
    ->Iterations(1)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet)
    ->Iterations(1)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
