// KeyMix of three 2048x1556 16-bit RGBA frames (a Foreground, a Background and a key whose
// alpha ramps across the frame, with bands of 0 and of full value), with one worker and with
// eight.
//
// In-memory sources serve the frames; the consumer pulls the operator's result, ahead of its
// image cache, in strips of its best height. The Foreground source alone (the consumer
// pulling its frame, a copy of its rows) is timed too, and KeyMix is reported less that copy.
// Every configuration runs in turn, round after round, so that the load of a shared machine
// falls on all of them alike; the figures are medians over the rounds, in milliseconds per
// frame and nanoseconds per pixel.
//
// Usage: bench_keymix [rounds] (default 7).
#include "ZuiICache.h"
#include "ZuiKeyMix.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// A 16-bit frame in the internal channel order (alpha, blue, green, red): colour ramps of a
// seed, and for the key an alpha that is 0 over the left fifth, full over the right fifth and
// a ramp between.
std::vector<uint16_t> makeFrame(int seed, bool key) {
    std::vector<uint16_t> v(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint16_t* p = &v[(size_t(y) * W + x) * 4];
            float a = 1.0f;
            if (key) {
                const float t = (float(x) - W / 5.0f) / (W * 3.0f / 5.0f);
                a = std::min(1.0f, std::max(0.0f, t));
            }
            const float f[4] = {a, float((x + seed * 97) % 700) / 699.0f,
                                float((y + seed * 31) % 389) / 388.0f,
                                float((x + y + seed) % 512) / 511.0f};
            for (int c = 0; c < 4; c++) p[c] = ZuiChannel<uint16_t>::fromUnit(f[c]);
        }
    return v;
}

struct Config {
    bool mix;
    int workers;
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ZuiThread::setOnlineProcessors(8);
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);

    const std::vector<uint16_t> fg = makeFrame(1, false), bg = makeFrame(2, false),
                                key = makeFrame(3, true);
    std::vector<Config> configs;
    for (bool mix : {false, true})
        for (int workers : {1, 8}) configs.push_back({mix, workers, {}});
    std::vector<ZuiNode*> nodes;
    std::vector<StripConsumer*> consumers;
    for (Config& c : configs) {
        MemorySource* f = new MemorySource(W, H, 2, fg.data(), "KeyMixFg");
        nodes.push_back(f);
        ZuiIPlug* out = f->getOut();
        if (c.mix) {
            MemorySource* b = new MemorySource(W, H, 2, bg.data(), "KeyMixBg");
            MemorySource* k = new MemorySource(W, H, 2, key.data(), "KeyMixKey");
            nodes.push_back(b);
            nodes.push_back(k);
            ZuiKeyMix* m = new ZuiKeyMix;
            nodes.push_back(m);
            m->getForeground()->connect(out);
            m->getBackground()->connect(b->getOut());
            m->getIn3()->connect(k->getOut());
            // The operator's own result, past its image cache, so that every round computes.
            m->getCache()->getIn()->disconnect();
            out = m->getResult();
        }
        consumers.push_back(new StripConsumer(out));
    }
    if (!timeInTurn(configs, consumers, rounds, [](size_t) { return "KeyMix"; })) return 1;

    const double pixels = double(W) * H;
    std::printf("KeyMix of three %dx%d 16-bit RGBA frames (median of %d rounds): ms per frame, "
                "and ns per pixel less the source's copy\n",
                W, H, rounds);
    std::printf("%-8s %10s %10s %12s %12s\n", "", "1 worker", "8 workers", "ns/px (1)",
                "ns/px (8)");
    const double s1 = median(configs[0].times), s8 = median(configs[1].times);
    const double k1 = median(configs[2].times), k8 = median(configs[3].times);
    std::printf("%-8s %10.2f %10.2f\n", "source", s1, s8);
    std::printf("%-8s %10.2f %10.2f %12.2f %12.2f\n", "KeyMix", k1, k8, (k1 - s1) * 1e6 / pixels,
                (k8 - s8) * 1e6 / pixels);
    for (StripConsumer* c : consumers) delete c;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
    return 0;
}
