// Grain on a 2048x1556 16-bit RGBA frame (a 2K film frame) with three grain chains of their own
// (green and blue of other sizes and softness than red): three grain images rendered through
// Rand, the gaussian enlargement, the blur and the mix, then added to the frame row by row.
// In process: an in-memory source, a consumer pulling the whole output in strips of its best
// height, with one worker and with eight. Every render is of a Grain made afresh with a seed
// of its own, so that no image cache serves a frame twice; the source's own render, timed
// just before, is subtracted. The one-chain case (all colours sharing red's grain) is timed
// beside it. Figures are medians over the rounds, in ms.
//
// Usage: bench_grain [rounds] (default 5).
#include "ZuiGrain.h"
#include "frame_bench.h"

#include <string>

namespace {

ZuiIPlug* grainOf(ZuiPlug* in, int seed, bool threeChains) {
    const std::string s = std::to_string(seed);
    return Grain(in, "1.5", "0.5", s.c_str(), "0.3", "0.05", "0.3", "0.3", "0.3", "1",
                 threeChains ? "1.3" : "1", threeChains ? "0.8" : "1", "1", "1", "1", "1", "0",
                 "0", "0", "0", "0", "0", "0", "0", "0", "1", "0", "0", threeChains ? "1" : "0",
                 "1");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument document;
    FrameSource* source = new FrameSource;
    Consumer* plain = new Consumer(source->getOut());
    // [one chain, three chains][1 worker, 8 workers]
    std::vector<double> net[2][2];
    int seed = 0;
    for (int round = 0; round <= rounds; round++)
        for (int chains = 0; chains < 2; chains++)
            for (int w = 0; w < 2; w++) {
                ZuiThread::setMaxThread(w == 0 ? 1 : 8);
                const double base = renderMs(plain);
                Consumer* c = new Consumer(grainOf(source->getOut(), ++seed, chains == 1));
                // The frame asked for before the render starts, as a render loop sets it before
                // clearing the interrupt: the generators' identities follow the frame.
                c->in->time()->set(1.0f);
                c->in->getCacheId();
                const double t0 = now();
                if (!c->render()) {
                    std::fprintf(stderr, "a render failed\n");
                    return 1;
                }
                const double t = now() - t0;
                delete c;
                if (round > 0) net[chains][w].push_back(t - base);
            }
    delete plain;
    delete source;
    std::printf("Grain, 2048x1556 16-bit RGBA, medians of %d rounds, ms (the source's own "
                "render subtracted).\n",
                rounds);
    std::printf("%-14s | %8s %8s | %7s\n", "grain chains", "1 worker", "8 workers", "speedup");
    for (int chains = 0; chains < 2; chains++) {
        const double one = median(net[chains][0]), eight = median(net[chains][1]);
        std::printf("%-14s | %8.1f %8.1f | %7.2f\n", chains ? "three" : "one (shared)", one,
                    eight, one / eight);
    }
    return 0;
}
