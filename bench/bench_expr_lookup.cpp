// Expression lookups on a 2048x1556 RGBA frame: Lookup with a five-key spline curve per
// colour channel (and alpha), each a script expression of x.
//  - at 16 bits, with one worker and with eight: the table build (the first whole frame of a
//    node whose curves are new, so that four 65536-entry tables are sampled through the
//    expressions) and the apply (the same frame again, the tables cached);
//  - at float depth, where the curves run value by value on the calling thread.
// Figures are medians over the rounds, in milliseconds, each net of the in-memory source's
// own copy.
//
// Usage: bench_expr_lookup [rounds] (default 5).
#include "ZuiExprLookup.h"
#include "frame_bench.h"

#include <string>

namespace {

template <class T> const std::vector<T>& exprFrame() {
    static const std::vector<T> px = unitFrame<T>(W, H, [](int x, int y, float* f) {
        f[0] = float(x) / float(W);
        f[1] = float((x * 13 + y) % 2048) / 2047.0f;
        f[2] = float(y) / float(H);
        f[3] = float((x + y) % 1024) / 1023.0f;
    });
    return px;
}

// A five-key spline of x; k moves its middle key so that its table is new.
std::string spline(double lift, int k) {
    char b[160];
    std::snprintf(b, sizeof b, "JSplineV(x,1,0@0,%g@0.25,%g@0.5,%g@0.75,1@1)", 0.2 + lift,
                  0.5 + lift + k * 1e-6, 0.8 + lift);
    return b;
}

ZuiIPlug* lookupOf(ZuiIPlug* in, int k) {
    const std::string r = spline(0.05, k), g = spline(0.0, k), b = spline(-0.05, k),
                      a = spline(0.02, k);
    return Lookup(in, r.c_str(), g.c_str(), b.c_str(), a.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiNode* top = bench.top;

    MemorySource* s16 = new MemorySource(W, H, 2, exprFrame<uint16_t>().data(), "Frame2");
    MemorySource* s32 = new MemorySource(W, H, 4, exprFrame<float>().data(), "Frame4");
    s16->setParent(top);
    s32->setParent(top);

    std::printf("Lookup, a five-key spline per channel, %dx%d RGBA, ms per frame net of the "
                "source (median of %d rounds); the machine is shared with other jobs\n",
                W, H, rounds);
    std::printf("%-8s %-8s %12s %12s\n", "depth", "workers", "build+apply", "apply");
    int k = 0;
    for (int workers : {1, 8}) {
        ZuiThread::setMaxThread(workers);
        StripConsumer* src = new StripConsumer(s16->getOut());
        std::vector<double> source, cold, warm;
        for (int r = 0; r <= rounds; r++) {
            StripConsumer* c = new StripConsumer(lookupOf(s16->getOut(), ++k));
            const double s = renderMs(src), t1 = renderMs(c), t2 = renderMs(c);
            if (r > 0) {
                source.push_back(s);
                cold.push_back(t1);
                warm.push_back(t2);
            }
            delete c;
        }
        const double s = median(source);
        std::printf("%-8d %-8d %12.2f %12.2f\n", 16, workers, median(cold) - s, median(warm) - s);
        delete src;
    }
    {
        ZuiThread::setMaxThread(8);
        StripConsumer* src = new StripConsumer(s32->getOut());
        StripConsumer* c = new StripConsumer(lookupOf(s32->getOut(), 0));
        std::vector<double> source, times;
        for (int r = 0; r <= rounds; r++) {
            const double s = renderMs(src), t = renderMs(c);
            if (r > 0) {
                source.push_back(s);
                times.push_back(t);
            }
        }
        std::printf("%-8s %-8s %12s %12.2f   (one thread whatever the workers)\n", "float", "8",
                    "-", median(times) - median(source));
        delete c;
        delete src;
    }
    return 0;
}
