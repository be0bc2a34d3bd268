// Range colour correction (RangeColorCorrect) on a 2048x1556 RGBA frame, with every step on
// for red (a three-key spline curve, gamma, gain, add and contrast with a soft clip for the
// whole, low, mid and high ranges, and the same m steps after them), a gain and a contrast
// for green and blue:
//  - the build of one 16-bit table of red (65536 values through the seventeen steps of red
//    and those of m, the curves run as script expressions), a new value each round so that
//    the table is new;
//  - the correction of the frame at 8 and 16 bits with one worker and with eight, the tables
//    cached (a table read per channel and pixel);
//  - the correction of a float frame, where every value runs through the steps on the
//    calling thread (one round).
// Figures are medians over the rounds, in milliseconds, the corrections net of the in-memory
// source's own copy.
//
// Usage: bench_range_color_correct [rounds] (default 5).
#include "ZuiColorCorrect.h"
#include "frame_bench.h"
#include "lookup_bench.h"

#include <string>

namespace {

// A corrector with every step of red and of m on.
ZuiColorCorrect* everyStep(ZuiNode* parent, ZuiIPlug* in) {
    ZuiColorCorrect* n = new ZuiColorCorrect;
    n->setParent(parent);
    n->getIn()->connect(in);
    n->curvePlug(3)->set("JSplineV(x,1,0@0,0.55@0.5,1@1)");
    n->curvePlug(0)->set("JSplineV(x,1,0@0,0.45@0.5,1@1)");
    const float values[6] = {1.2f, 0.45f, 0.3f, 1.1f, 1.05f, 0.01f};
    for (int ch : {3, 0})
        for (int range = 0; range < 4; range++)
            for (int param = 0; param < 6; param++)
                n->paramPlug(param, range, ch)->set(values[param] + 0.01f * float(range));
    for (int ch : {2, 1}) {
        n->paramPlug(ZuiColorCorrect::Gain, ZuiColorCorrect::Whole, ch)->set(0.9f);
        n->paramPlug(ZuiColorCorrect::Contrast, ZuiColorCorrect::Whole, ch)->set(1.3f);
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiNode* top = bench.top;
    std::printf("RangeColorCorrect, every step of red and m on, %dx%d RGBA (median of %d "
                "rounds); the machine is shared with other jobs\n",
                W, H, rounds);

    {
        MemorySource* s = new MemorySource(W, H, 2, rampFrame<uint16_t>().data(), "CcFrame2");
        s->setParent(top);
        ZuiColorCorrect* n = everyStep(top, s->getOut());
        n->getOut()->getCacheId();
        const double build = redTableMs(n, rounds, [n](int r) {
            n->paramPlug(ZuiColorCorrect::Gain, ZuiColorCorrect::Whole, 3)
                ->set(1.05f + 0.001f * float(r));
        });
        if (build < 0) {
            std::fprintf(stderr, "no table\n");
            return 1;
        }
        std::printf("one 16-bit table of red: %.2f ms (%.0f ns per value)\n", build,
                    build * 1e6 / 65536);
        delete s;
    }

    std::printf("%-8s %-8s %12s\n", "depth", "workers", "ms/frame");
    for (int bytes : {1, 2})
        for (int workers : {1, 8}) {
            ZuiThread::setMaxThread(workers);
            const void* pixels = bytes == 1
                                     ? static_cast<const void*>(rampFrame<uint8_t>().data())
                                     : static_cast<const void*>(rampFrame<uint16_t>().data());
            MemorySource* s =
                new MemorySource(W, H, bytes, pixels, bytes == 1 ? "CcFrame1" : "CcFrame2");
            s->setParent(top);
            StripConsumer* src = new StripConsumer(s->getOut());
            StripConsumer* c = new StripConsumer(everyStep(top, s->getOut())->getOut());
            renderMs(c); // the tables
            std::vector<double> source, times;
            for (int r = 0; r <= rounds; r++) {
                const double a = renderMs(src), b = renderMs(c);
                if (r > 0) {
                    source.push_back(a);
                    times.push_back(b);
                }
            }
            std::printf("%-8d %-8d %12.2f\n", bytes * 8, workers, median(times) - median(source));
            delete c;
            delete src;
        }
    {
        ZuiThread::setMaxThread(8);
        MemorySource* s = new MemorySource(W, H, 4, rampFrame<float>().data(), "CcFrame4");
        s->setParent(top);
        StripConsumer* src = new StripConsumer(s->getOut());
        StripConsumer* c = new StripConsumer(everyStep(top, s->getOut())->getOut());
        const double a = renderMs(src), b = renderMs(c);
        std::printf("%-8s %-8s %12.2f   (one thread whatever the workers, one round)\n", "float",
                    "8", b - a);
        delete c;
        delete src;
    }
    return 0;
}
