// Per-channel lookups on a 2048x1556 RGBA frame (a 2K film frame):
//  1. a 5-link chain (Add, Mult, Gamma, Invert, Fade) at 8 bits, 16 bits and float, with one
//     worker and with eight, from an in-memory source to a consumer pulling strips of the
//     best height; the source alone (a copy of its rows) is timed too. At 8 and 16 bits the
//     chain folds into one table pass; at float every link runs its curve on every value;
//  2. the time to the first strip of a 10-link 16-bit chain whose tables are not cached yet
//     (each link's 65536-entry table sampled through the chain below it), and of the same
//     strip once they are;
//  3. end to end: ten 2048x1556 16-bit RGBA TIFF frames read, run through the 5-link chain
//     and written as uncompressed TIFF by `orvx -exec`, next to `oiiotool --addc --mulc
//     --powc --invert --mulc` and ImageMagick `convert -evaluate ... -negate` on the same
//     files, once per frame, with as many threads.
// Figures are medians over the rounds, in milliseconds.
//
// Usage: bench_lookup [rounds] (default 7). Tools that are not installed are skipped.
#include "ZuiArithmetic.h"
#include "frame_bench.h"

#include <filesystem>
#include <fstream>

namespace {

// The frame at a depth, in the internal channel order: ramps with fine detail.
template <class T> const std::vector<T>& lookupFrame() {
    static std::vector<T> px = [] {
        std::vector<T> v(size_t(W) * H * 4);
        uint32_t seed = 777;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                const float f[4] = {1.0f, float((x * 7) ^ (seed >> 24)) / 2048.0f,
                                    float(y) / float(H), float((x + y) % 1024) / 1023.0f};
                T* p = &v[(size_t(y) * W + x) * 4];
                for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
            }
        return v;
    }();
    return px;
}

MemorySource* sourceOf(int bytes) {
    if (bytes == 1) return new MemorySource(W, H, 1, lookupFrame<uint8_t>().data(), "Frame1");
    if (bytes == 2) return new MemorySource(W, H, 2, lookupFrame<uint16_t>().data(), "Frame2");
    return new MemorySource(W, H, 4, lookupFrame<float>().data(), "Frame4");
}

// The 5-link chain; `k` varies its values so that its tables are new.
ZuiIPlug* chainOf(ZuiIPlug* in, int k = 0) {
    char add[32];
    std::snprintf(add, sizeof add, "%g", 0.05 + k * 1e-5);
    in = Add(in, add, add, add, "0", "0");
    in = Mult(in, "1.2", "1.2", "1.2", "1", "1");
    in = Gamma(in, "1.1", "1.1", "1.1", "1");
    in = Invert(in, "rgb");
    return Fade(in, "0.9");
}

struct Config {
    int bytes, workers;
    bool chain;
    std::vector<double> times;
};

// Pulls the first strip of an image (its best height) into `mem`; false on failure.
bool firstStrip(ZuiIPlug* in, std::vector<uint16_t>& mem) {
    static ZuiIRect roi;
    static ZuiIBuf req;
    roi = ZuiIRect(0, 0, W, H);
    in->time()->set(1.0f);
    in->enable()->set(1);
    in->mask()->set(15);
    in->roi()->set(static_cast<void*>(&roi));
    const int h = std::min(in->getBestTileHeight(), H);
    mem.resize(size_t(W) * size_t(h) * 4);
    req = ZuiIBuf();
    req.colorPtr = mem.data();
    req.firstRow = 0;
    req.rowCount = h;
    in->iBuf()->set(static_cast<void*>(&req));
    ZuiNode::clearInterrupt();
    return in->getOBuf() == &req;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The creators read their texts through the script language, whose prelude is staged.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setOnlineProcessors(8);
    ZuiNode* top = new ZuiNode;
    ZuiNode::pushRoot(top);

    // 1. The chain at each depth.
    std::vector<Config> configs;
    std::vector<MemorySource*> sources;
    std::vector<StripConsumer*> consumers;
    for (int workers : {1, 8})
        for (int bytes : {1, 2, 4})
            for (bool chain : {false, true}) {
                configs.push_back({bytes, workers, chain, {}});
                MemorySource* s = sourceOf(bytes);
                s->setParent(top);
                sources.push_back(s);
                consumers.push_back(new StripConsumer(chain ? chainOf(s->getOut()) : s->getOut()));
            }
    for (int r = 0; r <= rounds; r++)
        for (size_t i = 0; i < configs.size(); i++) {
            ZuiThread::setMaxThread(configs[i].workers);
            const double t0 = now();
            if (!consumers[i]->render()) {
                std::fprintf(stderr, "the render failed\n");
                return 1;
            }
            if (r > 0) configs[i].times.push_back(now() - t0);
        }
    std::printf("Add, Mult, Gamma, Invert, Fade on a %dx%d RGBA frame, ms per frame (median of %d "
                "rounds)\n",
                W, H, rounds);
    std::printf("%-8s %-8s %10s %10s %10s %22s\n", "depth", "workers", "source", "chain",
                "chain-src", "chain-src vs 1 worker");
    const size_t perWorkers = configs.size() / 2;
    for (size_t i = 0; i < configs.size(); i += 2) {
        const double src = median(configs[i].times), chain = median(configs[i + 1].times);
        const size_t one = i % perWorkers;
        const double base = median(configs[one + 1].times) - median(configs[one].times);
        std::printf("%-8d %-8d %10.2f %10.2f %10.2f %21.2fx\n", configs[i].bytes * 8,
                    configs[i].workers, src, chain, chain - src, base / (chain - src));
    }
    for (StripConsumer* c : consumers) delete c;

    // 2. The first strip of a 10-link 16-bit chain, new tables then cached ones.
    std::vector<double> cold, warm;
    MemorySource* s16 = sourceOf(2);
    s16->setParent(top);
    std::vector<uint16_t> mem;
    ZuiThread::setMaxThread(8);
    for (int r = 0; r <= rounds; r++) {
        const double t0 = now();
        ZuiIPlug* ten = chainOf(chainOf(s16->getOut(), 2 * r + 1), 2 * r + 2);
        StripConsumer* c = new StripConsumer(ten);
        const bool ok = firstStrip(c->in, mem);
        const double t1 = now();
        StripConsumer* again =
            new StripConsumer(chainOf(chainOf(s16->getOut(), 2 * r + 1), 2 * r + 2));
        const double t2 = now();
        const bool ok2 = firstStrip(again->in, mem);
        const double t3 = now();
        if (!ok || !ok2) {
            std::fprintf(stderr, "the first strip failed (%d, %d)\n", int(ok), int(ok2));
            return 1;
        }
        if (r > 0) {
            cold.push_back(t1 - t0);
            warm.push_back(t3 - t2);
        }
        delete c;
        delete again;
    }
    std::printf("\nFirst strip of a 10-link 16-bit chain, 8 workers: %.2f ms with new tables, "
                "%.2f ms with cached ones (the chain made and its identity computed included)\n",
                median(cold), median(warm));

    // 3. End to end through orvx and the tools.
    const std::vector<int> workers = {1, 8};
    printToolTimes("The chain", workers,
                   timeWithTools("A = Add(In, \"0.05\", \"0.05\", \"0.05\");\n"
                                 "M = Mult(A, \"1.2\", \"1.2\", \"1.2\");\n"
                                 "G = Gamma(M, \"1.1\", \"1.1\", \"1.1\");\n"
                                 "I = Invert(G, \"rgb\");\n"
                                 "F = Fade(I, \"0.9\");",
                                 {"--addc", "0.05,0.05,0.05,0", "--mulc", "1.2,1.2,1.2,1",
                                  "--powc", "0.909091,0.909091,0.909091,1", "--invert", "--mulc",
                                  "0.9"},
                                 {"-channel", "RGB", "-evaluate", "Add", "5%", "-evaluate",
                                  "Multiply", "1.2", "-evaluate", "Pow", "0.909091", "-negate",
                                  "-channel", "RGBA", "-evaluate", "Multiply", "0.9"},
                                 workers, rounds));
    ZuiNode::popRoot();
    delete top;
    return 0;
}
