// Pixel conversions over a 2048x1556 float image (a 2K film frame) on one thread, reported in
// nanoseconds per pixel: the layout conversions between the internal channel order and the
// packed file layouts (in the machine's byte order and swapped), and the colour-space
// conversions, each from one buffer into another as one strip; and, for scale, a plain copy
// of the image's bytes.
#include "ZuiIBuf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int W = 2048, H = 1556;
const size_t pixels = size_t(W) * H;

// The source image: a smooth ramp in every channel, so that every hue sector is visited.
const std::vector<float>& image() {
    static std::vector<float> px = [] {
        std::vector<float> v(pixels * 4);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                float* p = &v[(size_t(y) * W + x) * 4];
                p[0] = 1.0f;
                p[1] = float(x) / W;
                p[2] = float(y) / H;
                p[3] = float((x + y) % 1024) / 1024.0f;
            }
        return v;
    }();
    return px;
}

ZuiIBuf strip(const float* p, int n) {
    ZuiIBuf b;
    b.colorPtr = const_cast<float*>(p);
    b.rowCount = n;
    return b;
}

// Runs one conversion per iteration and reports the time per pixel.
template <class F> void timed(benchmark::State& state, F&& convert, const void* out) {
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        convert();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["ns_per_px"] = ns / (double(state.iterations()) * double(pixels));
}

typedef int (ZuiIBuf::*From)(const ZuiIBuf*, int, int, int);
typedef int (ZuiIBuf::*To)(ZuiIBuf*, int, int, int) const;

void fromLayout(benchmark::State& state, From f, int channels, int native) {
    std::vector<float> packed(pixels * size_t(channels), 0.5f);
    std::vector<float> out(pixels * 4, 0.0f);
    const ZuiIBuf src = strip(packed.data(), H);
    ZuiIBuf dst = strip(out.data(), H);
    timed(
        state, [&] { (dst.*f)(&src, W, 4, native); }, out.data());
}

void toLayout(benchmark::State& state, To f, int channels, int native) {
    std::vector<float> packed(pixels * size_t(channels), 0.0f);
    const ZuiIBuf src = strip(image().data(), H);
    ZuiIBuf dst = strip(packed.data(), H);
    timed(
        state, [&] { (src.*f)(&dst, W, 4, native); }, packed.data());
}

typedef int (*Space)(ZuiIBuf&, const ZuiIBuf&, int, int);

void colorSpace(benchmark::State& state, Space f) {
    std::vector<float> out(pixels * 4, 0.0f);
    const ZuiIBuf src = strip(image().data(), H);
    ZuiIBuf dst = strip(out.data(), H);
    timed(
        state, [&] { f(dst, src, W, 4); }, out.data());
}

typedef int (*WeightedSpace)(ZuiIBuf&, const ZuiIBuf&, int, int, float, float, float);

void weightedColorSpace(benchmark::State& state, WeightedSpace f) {
    std::vector<float> out(pixels * 4, 0.0f);
    const ZuiIBuf src = strip(image().data(), H);
    ZuiIBuf dst = strip(out.data(), H);
    timed(
        state, [&] { f(dst, src, W, 4, 0.3f, 0.59f, 0.11f); }, out.data());
}

// The floor: copying the image's bytes with memcpy.
void copyBaseline(benchmark::State& state) {
    std::vector<float> out(pixels * 4, 0.0f);
    timed(
        state, [&] { memcpy(out.data(), image().data(), pixels * 16); }, out.data());
}

} // namespace

BENCHMARK(copyBaseline)->Unit(benchmark::kMillisecond)->MinTime(0.5);

#define LAYOUT(name, fn, dir, channels, native)                                                    \
    BENCHMARK_CAPTURE(dir##Layout, name, &ZuiIBuf::fn, channels, native)                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(0.5)
LAYOUT(fromRGBA, fromRGBA, from, 4, 1);
LAYOUT(fromRGB, fromRGB, from, 3, 1);
LAYOUT(fromLA, fromLA, from, 2, 1);
LAYOUT(fromL, fromL, from, 1, 1);
LAYOUT(toRGBA, toRGBA, to, 4, 1);
LAYOUT(toRGB, toRGB, to, 3, 1);
LAYOUT(toLA, toLA, to, 2, 1);
LAYOUT(toL, toL, to, 1, 1);
LAYOUT(fromRGBA_swapped, fromRGBA, from, 4, 0);
LAYOUT(fromRGB_swapped, fromRGB, from, 3, 0);
LAYOUT(toRGBA_swapped, toRGBA, to, 4, 0);
LAYOUT(toRGB_swapped, toRGB, to, 3, 0);

#define SPACE(fn)                                                                                  \
    BENCHMARK_CAPTURE(colorSpace, fn, static_cast<Space>(&ZuiIBuf::fn))                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(0.5)
SPACE(rgbToCmy);
SPACE(cmyToRgb);
SPACE(rgbToHsv);
SPACE(hsvToRgb);
SPACE(rgbToYuv);
SPACE(yuvToRgb);
SPACE(rgbToYiq);
SPACE(yiqToRgb);
SPACE(rgbToTmv);
SPACE(tmvToRgb);
BENCHMARK_CAPTURE(weightedColorSpace, rgbToHls, static_cast<WeightedSpace>(&ZuiIBuf::rgbToHls))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK_CAPTURE(weightedColorSpace, hlsToRgb, static_cast<WeightedSpace>(&ZuiIBuf::hlsToRgb))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

BENCHMARK_MAIN();
