// The native image stream: writing and reading a 2048x1556 16-bit RGBA image (a 2K film
// frame) row by row through a file in the temporary directory, with each tile compressor,
// on one thread. Reported as bytes per second of pixel data and, for writing, the file size.
#include "ILimage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// A film-like frame: smooth gradients with a little grain, and a matte with a soft edge.
const std::vector<uint16_t>& frame() {
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(size_t(W) * H * 4);
        uint32_t seed = 1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint16_t* p = &v[(size_t(y) * W + x) * 4];
                seed = seed * 1664525u + 1013904223u;
                int grain = int(seed >> 28) - 8;
                int d = x - W / 2;
                p[0] = uint16_t(d < -64 ? 0 : d > 64 ? 65535 : (d + 64) * 511);
                p[1] = uint16_t(std::min(65535, std::max(0, x * 20 + grain)));
                p[2] = uint16_t(std::min(65535, std::max(0, y * 30 + grain)));
                p[3] = uint16_t(std::min(65535, std::max(0, (x + y) * 12 + grain)));
            }
        return v;
    }();
    return px;
}

std::string path(int compressor) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/bench_stream_" + std::to_string(getpid()) + "_" +
           std::to_string(compressor) + ".iff";
}

bool write(const std::string& name, int compressor) {
    ILimage img;
    if (img.open(name.c_str(), "w") != 0) return false;
    img.set(ILimage::K_SIZE, W, H);
    img.set(ILimage::K_BYTES, 2);
    img.set(ILimage::K_COMPRESSOR, compressor, compressor, compressor);
    const uint16_t* px = frame().data();
    for (int y = 0; y < H; y++)
        if (img.putline(px + size_t(y) * W * 4, nullptr, nullptr) != 0) return false;
    return img.close() == 0;
}

void BM_Write(benchmark::State& state) {
    int compressor = int(state.range(0));
    std::string name = path(compressor);
    frame();
    for (auto _ : state)
        if (!write(name, compressor)) state.SkipWithError("write failed");
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) state.counters["file_MB"] = double(st.st_size) / 1e6;
    ::unlink(name.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 8);
}

void BM_Read(benchmark::State& state) {
    int compressor = int(state.range(0));
    std::string name = path(compressor);
    if (!write(name, compressor)) {
        state.SkipWithError("write failed");
        return;
    }
    std::vector<uint16_t> row(size_t(W) * 4);
    for (auto _ : state) {
        ILimage img(name.c_str(), "r");
        for (int y = 0; y < H; y++)
            if (img.getline(row.data(), nullptr, nullptr) != 0) {
                state.SkipWithError("read failed");
                break;
            }
        benchmark::DoNotOptimize(row.data());
    }
    ::unlink(name.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 8);
}

} // namespace

BENCHMARK(BM_Write)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
