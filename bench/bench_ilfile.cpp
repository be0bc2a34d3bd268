// The line pipeline's file operators against the native image stream called directly:
// 100 frames of 2048x1556 16-bit RGBA, each written to a file in the temporary directory and
// read back, once through a file sink and a file source, once through ILimage's own line
// calls. The counter "frames_per_s" is what to compare; the pipeline's overhead is the
// ratio of the two times.
#include "ILfilein.h"
#include "ILfileout.h"
#include "ILimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int W = 2048, H = 1556, FRAMES = 100;

// A frame with different pixels at each time.
const std::vector<uint16_t>& frame() {
    // Built by the first call and shared by all later ones, so repeated calls cost nothing and
    // return the same pixels.
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(size_t(W) * H * 4);
        uint32_t seed = 1;
        for (auto& s : v) {
            // Unsigned arithmetic wraps modulo 2^32. The sample is the upper half, as the low bits
            // of such a generator repeat quickly: seed 1 becomes 1015568748, giving 15496.
            seed = seed * 1664525u + 1013904223u;
            s = uint16_t(seed >> 16);
        }
        return v;
    }();
    return px;
}

std::string path() {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; the process id keeps simultaneous runs off each
    // other's file.
    return std::string(dir && *dir ? dir : "/tmp") + "/bench_ilfile_" +
           std::to_string(getpid()) + ".iff";
}

// A source of the frame's rows.
class FrameSource : public ILfx {
public:
    FrameSource() { issource = 1; }
    int initFX(float) override {
        desc.width = W;
        desc.height = H;
        desc.bytes = 2;
        desc.channels = 15;
        desc.zbuffer = 0;
        desc.auxcount = desc.auxbytes = 0;
        desc.dod = ILroi{0, 0, W, H};
        return 0;
    }
    int initROI(ILroi* r) override {
        // Rows are counted from the top of the requested region, so readline must follow an
        // initROI for each pass.
        m_row = r->y;
        return 0;
    }
    int readline(ILline* line) override {
        if (m_row >= H) return -1;
        // Offsets count samples, four to a pixel: row 2 at x 10 starts at (2 * 2048 + 10) * 4 =
        // 16424. The copy counts bytes, eight to a pixel.
        const uint16_t* row = frame().data() + (size_t(m_row++) * W + size_t(desc.roi.x)) * 4;
        std::memcpy(line->color, row, size_t(desc.roi.w) * 8);
        return 0;
    }

private:
    int m_row = 0;
};

// Pulls every line of one frame from the operator: 0 or -1.
int pullframe(ILfx* from, float t, unsigned long pass) {
    ILfx consumer;
    consumer.connect(from);
    int rc = consumer.init(t, nullptr, pass);
    // Null from the start, because freebuffers below also runs when init failed and getbuffers was
    // skipped.
    ILline line{nullptr, nullptr, nullptr};
    if (rc == 0) rc = consumer.getbuffers(&line, 0);
    for (int y = 0; y < H && rc == 0; y++) rc = consumer.readline(&line);
    benchmark::DoNotOptimize(line.color);
    // Flushed even after a failed line, and a failing flush turns an otherwise good frame into an
    // error.
    if (consumer.flush() != 0) rc = -1;
    consumer.freebuffers(&line);
    consumer.disconnect();
    return rc;
}

void BM_Pipeline(benchmark::State& state) {
    std::string name = path();
    // Makes the pixels before timing starts.
    frame();
    FrameSource src;
    ILfileout out;
    ILfilein in;
    out.set("FileName", name.c_str());
    in.set("FileName", name.c_str());
    out.connect(&src);
    // Raised before each pull, so the write and the read of a frame get different numbers: 1 and 2
    // for frame 1, 3 and 4 for frame 2.
    unsigned long pass = 0;
    for (auto _ : state)
        for (int f = 1; f <= FRAMES; f++)
            if (pullframe(&out, float(f), ++pass) != 0 || pullframe(&in, float(f), ++pass) != 0) {
                state.SkipWithError("pipeline failed");
                break;
            }
    out.disconnect();
    ::unlink(name.c_str());
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
    // The cast comes first to keep the product in 64 bits: one iteration writes and reads
    // 5,098,700,800 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * W * H * 8 * 2);
}

void BM_Direct(benchmark::State& state) {
    std::string name = path();
    const uint16_t* px = frame().data();
    std::vector<uint16_t> row(size_t(W) * 4);
    for (auto _ : state)
        for (int f = 1; f <= FRAMES; f++) {
            bool ok = true;
            {
                // The inner scope destroys the writer before the reader opens the same file.
                ILimage img;
                ok = img.open(name.c_str(), "w") == 0 && img.set(ILimage::K_SIZE, W, H) == 0 &&
                     img.set(ILimage::K_BYTES, 2) == 0 && img.set(ILimage::K_CHANNELS, 3u) == 0;
                for (int y = 0; y < H && ok; y++)
                    ok = img.putline(px + size_t(y) * W * 4, nullptr, nullptr) == 0;
                // close stands first so that it runs even when an earlier step failed.
                ok = img.close() == 0 && ok;
            }
            if (ok) {
                ILimage img;
                ok = img.open(name.c_str(), "r") == 0;
                for (int y = 0; y < H && ok; y++)
                    ok = img.getline(row.data(), nullptr, nullptr) == 0;
                benchmark::DoNotOptimize(row.data());
            }
            if (!ok) {
                state.SkipWithError("stream failed");
                break;
            }
        }
    ::unlink(name.c_str());
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * FRAMES * W * H * 8 * 2);
}

} // namespace

// One iteration already covers 100 frames, hence the fixed count; wall time includes waits on the
// file that CPU time would miss.
BENCHMARK(BM_Direct)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pipeline)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
