// The line resampler on a 2048x1556 RGBA frame (a 2K film frame) at 8-bit, 16-bit and float,
// to half and to double size with Mitchell and Lanczos: a source serving the frame from
// memory, the resampler, and a sink pulling every output line; in ms per frame. For the
// same resizes by `vips resize` and `convert -filter Lanczos -resize`, time those tools on
// a file of the same size on the same machine (they include file reading and writing).
#include "ILresampler.h"
#include "ILtree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// The frame at a depth: ramps with fine detail, four samples per pixel.
const std::vector<uint8_t>& frame(int bytes) {
    static std::vector<uint8_t> px[5];
    std::vector<uint8_t>& v = px[bytes];
    if (v.empty()) {
        v.resize(size_t(W) * H * 4 * bytes);
        uint32_t seed = 12345;
        for (size_t i = 0; i < size_t(W) * H * 4; i++) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t s = uint32_t((i / 4) % W * 31 + (i / 4) / W * 7) ^ (seed >> 24);
            if (bytes == 1) v[i] = uint8_t(s);
            if (bytes == 2) reinterpret_cast<uint16_t*>(v.data())[i] = uint16_t(s * 97);
            if (bytes == 4) reinterpret_cast<float*>(v.data())[i] = float(s & 1023) / 1023.0f;
        }
    }
    return v;
}

class MemorySource : public ILfx {
public:
    explicit MemorySource(int bytes) : m_bytes(bytes) { issource = 1; }
    int initFX(float) override {
        desc.width = W;
        desc.height = H;
        desc.bytes = m_bytes;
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
        size_t px = size_t(4 * m_bytes);
        const uint8_t* row = &frame(m_bytes)[(size_t(m_next) * W + size_t(desc.roi.x)) * px];
        if (line->color) std::memcpy(line->color, row, size_t(desc.roi.w) * px);
        m_next++;
        return 0;
    }
    int skipline(int n) override {
        m_next += n;
        return 0;
    }
    ILfx* instanciate() override { return new MemorySource(m_bytes); }

private:
    int m_bytes;
    int m_next = 0;
};

class PullSink : public ILfx {
public:
    PullSink() { issink = 1; }
    ILfx* instanciate() override { return new PullSink; }
};

// Arguments: bytes per sample, output size in percent, 0 Mitchell / 1 Lanczos.
void BM_Resample(benchmark::State& state) {
    const int bytes = int(state.range(0));
    frame(bytes);
    ILtree tree;
    tree.append(new MemorySource(bytes));
    auto* rs = new ILresampler;
    rs->set("XSize", state.range(1) == 50 ? "w/2" : "w*2");
    rs->set("YSize", state.range(1) == 50 ? "h/2" : "h*2");
    const char* k = state.range(2) ? "Lanczos" : "Mitchell";
    rs->set("XFilter", k);
    rs->set("YFilter", k);
    tree.append(rs);
    tree.append(new PullSink);
    int rc = 0;
    for (auto _ : state) rc |= tree.exec(1, nullptr, nullptr, nullptr);
    if (rc) state.SkipWithError("exec failed");
    state.SetLabel(std::string(bytes == 4 ? "float" : bytes == 2 ? "16-bit" : "8-bit") + " " +
                   (state.range(1) == 50 ? "half " : "double ") + k);
}
BENCHMARK(BM_Resample)
    ->ArgsProduct({{1, 2, 4}, {50, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
