// The tracker's correlation engine, one cor::correlate call per iteration, against OpenCV's
// matchTemplate with the normalised correlation coefficient (TM_CCOEFF_NORMED, followed by
// minMaxLoc for the peak) on the same windows. Search windows of 64, 128 and 256 pixels
// square, patterns of 15, 41 and 105 where they fit (a window must be 3 pixels wider than its
// pattern), over a 512 x 512 grey 8-bit frame of blurred noise; the pattern is cut from the
// frame and searched for in the frame moved by (3, 2) pixels. Engine rows: the FFT path and
// the spatial path at whole pixels (what matchTemplate computes), and the FFT path at a step
// of 1/16, as the tracker calls it. Everything runs on one thread (OpenCV is set to one
// thread too). The closing note gives each engine row's time over OpenCV's.
//
// Usage: bench_correlate [Google Benchmark options].
#include "cor.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const int W = 512, H = 512;

// Seeded noise, box-blurred twice over 3 x 3 so that it holds features a few pixels wide.
std::vector<unsigned char> texture(int shiftX, int shiftY) {
    std::vector<float> a(size_t(W + 8) * (H + 8)), b(a.size());
    uint32_t s = 77;
    for (float& v : a) {
        s = s * 1664525u + 1013904223u;
        v = float(s >> 24);
    }
    const int stride = W + 8;
    for (int pass = 0; pass < 2; pass++) {
        for (int y = 1; y < H + 7; y++)
            for (int x = 1; x < W + 7; x++) {
                float sum = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) sum += a[size_t(y + dy) * stride + x + dx];
                b[size_t(y) * stride + x] = sum / 9;
            }
        a.swap(b);
    }
    std::vector<unsigned char> f(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const float v = (a[size_t(y - shiftY + 4) * stride + x - shiftX + 4] - 127.5f) * 3 + 127.5f;
            f[size_t(y) * W + x] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return f;
}

const std::vector<unsigned char>& reference() {
    static const std::vector<unsigned char> f = texture(0, 0);
    return f;
}
const std::vector<unsigned char>& moved() {
    static const std::vector<unsigned char> f = texture(3, 2);
    return f;
}

corImage view(const std::vector<unsigned char>& f) {
    corImage v;
    v.width = W;
    v.height = H;
    v.depth = 1;
    v.rowBytes = W;
    v.pixels = f.data();
    return v;
}

// The pattern box, centred in the frame, and the search box about it.
corBox patternBox(int p) {
    return corBox(W / 2 - p / 2, H / 2 - p / 2, W / 2 - p / 2 + p - 1, H / 2 - p / 2 + p - 1);
}
corBox searchBox(int s) {
    return corBox(W / 2 - s / 2, H / 2 - s / 2, W / 2 - s / 2 + s - 1, H / 2 - s / 2 + s - 1);
}

// Arguments: search size, pattern size, path (1 FFT, 0 spatial), sixteenths (1: step 1/16).
void BM_Engine(benchmark::State& state) {
    const int s = int(state.range(0)), p = int(state.range(1));
    const int useFft = int(state.range(2));
    const float step = state.range(3) ? 1.0f / 16 : 1.0f;
    const corBox search = searchBox(s);
    std::vector<double> arena(size_t(cor::needMem(&search, useFft)) / 8 + 1);
    cor c;
    const corImage ref = view(reference()), cur = view(moved());
    cor::init(&c, &ref, patternBox(p), search, step, useFft, arena.data(), 0);
    if (c.error) {
        state.SkipWithError(c.errorString);
        return;
    }
    corMatch m;
    for (auto _ : state) {
        m = cor::correlate(&c, &search, &cur);
        benchmark::DoNotOptimize(m);
    }
    const corBox pat = patternBox(p);
    if (m.x != float(pat.x0 + 3) || m.y != float(pat.y0 + 2))
        state.SkipWithError("the engine missed the moved pattern");
}

void BM_MatchTemplate(benchmark::State& state) {
    cv::setNumThreads(1);
    const int s = int(state.range(0)), p = int(state.range(1));
    const cv::Mat ref(H, W, CV_8UC1, const_cast<unsigned char*>(reference().data()));
    const cv::Mat cur(H, W, CV_8UC1, const_cast<unsigned char*>(moved().data()));
    const corBox pb = patternBox(p), sb = searchBox(s);
    const cv::Mat tpl = ref(cv::Rect(pb.x0, pb.y0, p, p));
    cv::Mat result;
    cv::Point peak;
    for (auto _ : state) {
        const cv::Mat window = cur(cv::Rect(sb.x0, sb.y0, s, s));
        cv::matchTemplate(window, tpl, result, cv::TM_CCOEFF_NORMED);
        double best;
        cv::minMaxLoc(result, nullptr, &best, nullptr, &peak);
        benchmark::DoNotOptimize(best);
    }
    if (peak.x + sb.x0 != pb.x0 + 3 || peak.y + sb.y0 != pb.y0 + 2)
        state.SkipWithError("matchTemplate missed the moved pattern");
}

void sizes(benchmark::internal::Benchmark* b, bool engine) {
    for (int s : {64, 128, 256})
        for (int p : {15, 41, 105}) {
            if (p + 3 > s) continue;
            if (!engine) {
                b->Args({s, p});
                continue;
            }
            b->Args({s, p, 1, 0});
            b->Args({s, p, 0, 0});
            b->Args({s, p, 1, 1});
        }
}

BENCHMARK(BM_Engine)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); })
    ->ArgNames({"search", "pattern", "fft", "sixteenths"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchTemplate)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); })
    ->ArgNames({"search", "pattern"})
    ->Unit(benchmark::kMicrosecond);

// The console report, keeping each run's time per iteration for the closing note.
class Keeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    std::printf("\nEngine time over matchTemplate's on the same window (below 1: faster)\n");
    std::printf("%-8s %-8s %10s %10s %10s %12s\n", "search", "pattern", "opencv us", "fft",
                "spatial", "fft 1/16");
    for (int s : {64, 128, 256})
        for (int p : {15, 41, 105}) {
            if (p + 3 > s) continue;
            const std::string sp = "search:" + std::to_string(s) + "/pattern:" + std::to_string(p);
            auto at = [&keeper](const std::string& name) {
                auto i = keeper.times.find(name);
                return i == keeper.times.end() ? -1.0 : i->second;
            };
            const double cv = at("BM_MatchTemplate/" + sp);
            auto ratio = [&](int fft, int sixteenths) {
                const double t = at("BM_Engine/" + sp + "/fft:" + std::to_string(fft) +
                                    "/sixteenths:" + std::to_string(sixteenths));
                return cv > 0 && t > 0 ? t / cv : -1.0;
            };
            std::printf("%-8d %-8d %10.1f %10.2f %10.2f %12.2f\n", s, p, cv, ratio(1, 0),
                        ratio(0, 0), ratio(1, 1));
        }
    benchmark::Shutdown();
    return 0;
}
