// Grouping speed: the sequences of a directory listing of 100000 names (several shots, mixed
// padding, some gaps and stray files), and wildcard matching of patterns with many stars
// against long texts.
#include "ZuiDir.h"
#include "ZuiFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The static is filled on the first call and shared after that, so callers must leave the names
// unchanged.
const ZuiArray<ZuiName>& listing() {
    static ZuiArray<ZuiName> names = [] {
        ZuiArray<ZuiName> a;
        char buf[64];
        for (int i = 0; i < 100000; i++) {
            int shot = i % 20, frame = i / 20 + 1;
            // Drops the frame from all twenty shots at once: frame 97 is i = 1920 to 1939.
            if (frame % 97 == 0) continue; // gaps
            // Shot 4 at frame 10 gives "sh004_bg_v0.10.tif"; the version follows the frame's
            // parity, so each holds every other number.
            if (shot % 3 == 0)
                snprintf(buf, sizeof buf, "sh%03d_plate.%04d.exr", shot, frame);
            else if (shot % 3 == 1)
                snprintf(buf, sizeof buf, "sh%03d_bg_v%d.%d.tif", shot, frame % 2, frame);
            else
                snprintf(buf, sizeof buf, "sh%03d_notes_%d.txt", shot, frame * 7);
            a.append(ZuiName(buf));
        }
        return a;
    }();
    return names;
}

void BM_Sequencify(benchmark::State& state) {
    // Fetched before the timed loop, so building the names is not measured.
    const ZuiArray<ZuiName>& names = listing();
    size_t results = 0;
    for (auto _ : state) {
        // A fresh array each pass keeps results from piling up; its construction and destruction
        // are timed too.
        ZuiArray<ZuiName> out;
        ZuiFile::sequencify(names, out);
        results = out.getCount();
        benchmark::DoNotOptimize(results);
    }
    state.counters["names"] = double(names.getCount());
    state.counters["results"] = double(results);
    state.SetItemsProcessed(int64_t(state.iterations()) * names.getCount());
}
BENCHMARK(BM_Sequencify)->Unit(benchmark::kMillisecond);

void BM_GlobManyStars(benchmark::State& state) {
    // The text has no b, though both quoted and unquoted parts end in one.
    std::string text(size_t(state.range(0)), 'a');
    for (auto _ : state) {
        int r = ZuiGlobbing::matches(text.c_str(), "a*a*a*a*b \"*a?a*[ab]*a*b\"");
        benchmark::DoNotOptimize(r);
    }
}
// Tenfold steps in length show whether time grows faster than linearly.
BENCHMARK(BM_GlobManyStars)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
