// Animation curves with many keys, as a long track builds them: 5000 keys added one by one
// through a curve (each addition rewrites the plug's curve text), then the curve evaluated
// at 10^6 frames through its window of keys. The memory counters are the growth of the
// resident set over the additions and the size of the final text; every rewrite interns a
// text of the whole curve, which the name table keeps for the life of the process.
// A third case evaluates the plug's own text, which passes every key through the script
// bridge at each frame, at 10^3 frames.
#include "ZuiCmplr.h"
#include "ZuiCurveManager.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ImageIncludePath {
    ImageIncludePath() { setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0); }
} const imageIncludePath;

const int nKeys = 5000;
const long nFrames = 1000000;

// The resident set in KiB.
long residentKiB() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kib = atol(line + 6);
    fclose(f);
    return kib;
}

struct Track {
    ZuiNode* node;
    ZuiPlug* plug;
    ZuiCurve* curve;
    Track() {
        ZuiCmplr::initialize();
        node = new ZuiNode;
        node->setName(ZuiName("BenchTrack"), 1);
        node->addPlug(ZuiName("time"), ZuiPlug::FloatType, ZuiPlug::Input)->set(1.0f);
        plug = node->addPlug(ZuiName("x"), ZuiPlug::FloatType, ZuiPlug::Input);
        plug->set(0.0f);
        curve = ZuiCurveManager::getCurve(plug, 1);
    }
    ~Track() { delete node; }
    // A wandering track position, keyed on every frame.
    static double value(int i) { return 100.0 + (i * 37 % 1000) * 0.25; }
    void addKeys(unsigned rebuild = 1) {
        unsigned index = 0;
        for (int i = 0; i < nKeys; i++)
            curve->addCV(i + 1, value(i), 0, 1, ZuiCurveType::dCurve, index, 1, rebuild);
        if (!rebuild) curve->makeCurve();
    }
};

Track* track;

// Each addition rewrites the text (state.range(0) 1), or the text is written once after the
// last addition (0).
void BM_AddKeysOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        delete track;
        track = new Track;
        long before = residentKiB();
        state.ResumeTiming();
        track->addKeys(unsigned(state.range(0)));
        state.PauseTiming();
        state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
        state.counters["text_KiB"] = double(track->plug->asExpr().length()) / 1024.0;
        state.ResumeTiming();
    }
    state.counters["keys"] = double(track->curve->getNbCVs());
}

void BM_EvaluateThroughTheWindow(benchmark::State& state) {
    if (!track) {
        track = new Track;
        track->addKeys();
    }
    double sum = 0;
    for (auto _ : state)
        for (long i = 0; i < nFrames; i++) sum += track->curve->evalCPlug(float(i % nKeys) + 0.5f);
    benchmark::DoNotOptimize(sum);
    state.counters["per_eval"] =
        benchmark::Counter(double(nFrames) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EvaluateThePlugsText(benchmark::State& state) {
    if (!track) {
        track = new Track;
        track->addKeys();
    }
    const long frames = 1000;
    double sum = 0;
    for (auto _ : state)
        for (long i = 0; i < frames; i++) sum += track->plug->asFloat(float(i * 5 % nKeys) + 0.5f);
    benchmark::DoNotOptimize(sum);
    state.counters["per_eval"] =
        benchmark::Counter(double(frames) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_AddKeysOneByOne)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddKeysOneByOne)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateThroughTheWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateThePlugsText)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
