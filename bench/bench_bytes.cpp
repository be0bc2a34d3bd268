// Depth conversion of a 2048x1556 RGBA frame (a 2K film frame): float to 8-bit (narrowing,
// through one temporary strip) and 8-bit to float (widening, in place in the consumer's
// rows), with one worker and with eight.
//
// An in-memory source node serves the frame at its depth, a depth converter converts it and
// a consumer pulls the whole result in strips of its best height. The source alone (the
// consumer pulling the frame at its own depth, a copy of its rows) is timed too, and each
// conversion is also reported less that copy. Every configuration runs in turn, round after
// round, so that the load of a shared machine falls on all of them alike; the figures are
// medians over the rounds, in milliseconds per frame, with the speed-up of eight workers
// over one.
//
// Usage: bench_bytes [rounds] (default 9).
#include "ZuiBytes.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// The frame in the internal channel order at a depth: ramps with fine detail.
template <class T> const std::vector<T>& frame() {
    static std::vector<T> px = [] {
        std::vector<T> v(size_t(W) * H * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                const float f[4] = {1.0f, float((x * 7) ^ (seed >> 24)) / 2048.0f,
                                    float(y) / float(H), float((x + y) % 1024) / 900.0f - 0.05f};
                T* p = &v[(size_t(y) * W + x) * 4];
                for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
            }
        return v;
    }();
    return px;
}

struct Config {
    const char* name;
    int inBytes, outBytes, workers;
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    ZuiThread::setOnlineProcessors(8);
    frame<uint8_t>();
    frame<float>();

    std::vector<Config> configs;
    for (int workers : {1, 8}) {
        configs.push_back({"float source", 4, 4, workers, {}});
        configs.push_back({"float to 8-bit", 4, 1, workers, {}});
        configs.push_back({"8-bit source", 1, 1, workers, {}});
        configs.push_back({"8-bit to float", 1, 4, workers, {}});
    }
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    for (Config& c : configs) {
        MemorySource* s =
            c.inBytes == 1
                ? new MemorySource(W, H, 1, frame<uint8_t>().data(), "FrameSource(2048,1556,1)")
                : new MemorySource(W, H, 4, frame<float>().data(), "FrameSource(2048,1556,4)");
        ZuiIPlug* out = s->getOut();
        if (c.outBytes != c.inBytes) {
            ZuiBytes* b = new ZuiBytes;
            b->setParent(s);
            b->getIn()->connect(out);
            b->getOutBytes()->set(c.outBytes);
            out = b->getOut();
        }
        sources.push_back(s);
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeInTurn(configs, consumers, rounds, [&](size_t i) { return configs[i].name; }))
        return 1;

    std::printf("Depth conversion of a %dx%d RGBA frame, ms per frame (median of %d rounds)\n", W,
                H, rounds);
    std::printf("%-16s %10s %10s %10s\n", "", "1 worker", "8 workers", "speed-up");
    const size_t half = configs.size() / 2;
    for (size_t i = 0; i < half; i++) {
        const double one = median(configs[i].times), eight = median(configs[i + half].times);
        std::printf("%-16s %10.2f %10.2f %9.2fx\n", configs[i].name, one, eight, one / eight);
    }
    for (size_t i = 1; i < half; i += 2) {
        const double one = median(configs[i].times) - median(configs[i - 1].times);
        const double eight = median(configs[i + half].times) - median(configs[i - 1 + half].times);
        std::printf("%-16s %10.2f %10.2f %9.2fx  (less the source's copy)\n", configs[i].name, one,
                    eight, one / eight);
    }
    for (StripConsumer* c : consumers) delete c;
    for (MemorySource* s : sources) delete s;
    return 0;
}
