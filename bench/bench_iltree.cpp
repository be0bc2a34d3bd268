// Rendering a 2048x1556 float RGBA frame through an operator tree: a source serving the
// frame from memory, a chain of five pass-through operators and a fan-out to two sinks that
// pull every line. The figure is the cost of one exec divided by the lines delivered to the
// sinks (2 x 1556), in ns per line; the copy of each line out of the source is part of it,
// and is also timed alone for comparison.
#include "ILtree.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// The frame, four floats per pixel.
const std::vector<float>& frame() {
    static std::vector<float> px = [] {
        std::vector<float> v(size_t(W) * H * 4);
        for (size_t i = 0; i < v.size(); i++) v[i] = float(i % 1021) / 1021.0f;
        return v;
    }();
    return px;
}

// A float source copying the rows of its region out of the frame.
class MemorySource : public ILfx {
public:
    MemorySource() { issource = 1; }
    int initFX(float) override {
        desc.width = W;
        desc.height = H;
        desc.bytes = 4;
        desc.channels = 0xf;
        desc.dod = ILroi{0, 0, W, H};
        return 0;
    }
    int initROI(ILroi*) override {
        m_next = desc.roi.y;
        return 0;
    }
    int readline(ILline* line) override {
        if (m_next >= desc.roi.y + desc.roi.h) return -1;
        const float* row = &frame()[(size_t(m_next) * W + size_t(desc.roi.x)) * 4];
        if (line->color) std::memcpy(line->color, row, size_t(desc.roi.w) * 16);
        m_next++;
        return 0;
    }
    int skipline(int n) override {
        m_next += n;
        return 0;
    }
    ILfx* instanciate() override { return new MemorySource; }

private:
    int m_next = 0;
};

// A sink: the tree pulls it, it reads through to its input.
class PullSink : public ILfx {
public:
    PullSink() { issink = 1; }
    ILfx* instanciate() override { return new PullSink; }
};

void BM_ExecChainAndTee(benchmark::State& state) {
    frame();
    ILtree tree;
    tree.append(new MemorySource);
    for (int i = 0; i < 5; i++) tree.append(new ILfx);
    ILfx* last = tree.chainend;
    PullSink* a = new PullSink;
    PullSink* b = new PullSink;
    tree.append(a);
    tree.add(b, "__input__");
    b->connect(last);
    int rc = 0;
    for (auto _ : state) rc |= tree.exec(1, nullptr, nullptr, nullptr);
    if (rc != 0 || !last->tee) state.SkipWithError("exec failed or no fan-out");
    state.counters["ns/line"] = benchmark::Counter(
        double(state.iterations()) * 2 * H,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExecChainAndTee)->Unit(benchmark::kMillisecond);

// The source's copies alone: 2 x 1556 lines of 2048 pixels.
void BM_CopyLinesOnly(benchmark::State& state) {
    const std::vector<float>& px = frame();
    std::vector<float> line(size_t(W) * 4);
    for (auto _ : state)
        for (int n = 0; n < 2; n++)
            for (int y = 0; y < H; y++) {
                std::memcpy(line.data(), &px[size_t(y) * W * 4], size_t(W) * 16);
                benchmark::DoNotOptimize(line.data());
            }
    state.counters["ns/line"] = benchmark::Counter(
        double(state.iterations()) * 2 * H,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyLinesOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
