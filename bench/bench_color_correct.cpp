// The cost of the compound colour corrector's chain: ColorCorrect with one gain (red 1.5;
// preMultiplied 2, so the frame is divided by alpha before and multiplied after, through the
// switches, the colour replacement and the reordering, which pass it on) against
// RangeColorCorrect with the same gain alone, on the 2048x1556 16-bit RGBA frame in memory,
// with one worker and with eight. The tables are built by a first render; the figures are
// medians over the rounds, in milliseconds per frame, net of the in-memory source's own copy.
//
// Usage: bench_color_correct [rounds] (default 7).
#include "ZuiColorCorrect.h"
#include "ZuiTotalColorCorrect.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    BenchDocument bench;
    ZuiNode* top = bench.top;
    std::printf("ColorCorrect (red gain 1.5, preMultiplied 2) against RangeColorCorrect (red "
                "gain 1.5), %dx%d 16-bit RGBA, ms per frame net of the source (median of %d "
                "rounds); the machine is shared with other jobs\n",
                W, H, rounds);
    std::printf("%-8s %12s %18s %10s\n", "workers", "ColorCorrect", "RangeColorCorrect", "chain");
    for (int workers : {1, 8}) {
        ZuiThread::setMaxThread(workers);
        MemorySource* s = new MemorySource(W, H, 2, frame().data(), "CcChainFrame");
        s->setParent(top);
        ZuiTotalColorCorrect* total = new ZuiTotalColorCorrect;
        total->setParent(top);
        total->getIn()->connect(s->getOut());
        total->getPlug("rGain")->set(1.5f);
        ZuiColorCorrect* range = new ZuiColorCorrect;
        range->setParent(top);
        range->getIn()->connect(s->getOut());
        range->getPlug("rGain")->set(1.5f);
        StripConsumer* src = new StripConsumer(s->getOut());
        StripConsumer* a = new StripConsumer(total->getOut());
        StripConsumer* b = new StripConsumer(range->getOut());
        renderMs(a);
        renderMs(b);
        std::vector<double> ts, ta, tb;
        for (int r = 0; r < rounds; r++) {
            ts.push_back(renderMs(src));
            ta.push_back(renderMs(a));
            tb.push_back(renderMs(b));
        }
        const double base = median(ts), t1 = median(ta) - base, t2 = median(tb) - base;
        std::printf("%-8d %12.2f %18.2f %10.2f\n", workers, t1, t2, t1 - t2);
        delete a;
        delete b;
        delete src;
    }
    return 0;
}
