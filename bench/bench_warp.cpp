// The warp engine over a 2048x1556 RGBA frame at each depth: the identity warp and a shift by
// half a pixel in x and y, at quality 0 (nearest pixel) and 1 (bilinear), with one worker and
// with eight, in nanoseconds per output pixel. An in-memory source feeds the warp and a
// consumer pulls the whole output in strips of its best height; the set-up render is not
// timed, and the figures are medians over the rounds.
//
// Usage: bench_warp [rounds] (default 5).
#include "ZuiWarp.h"
#include "bench_frame.h"

#include <cstdio>
#include <cstdlib>

namespace {

const int W = 2048, H = 1556;

// A shift of the whole frame by (dx, dy), read at every output pixel's centre.
class BenchWarp : public ZuiWarpOp<BenchWarp> {
public:
    BenchWarp(float x, float y) : dx(x), dy(y) {
        getPrescaleIn()->roi()->addDependency(m_cacheOut->roi());
    }
    ZuiName className() const override { return ZuiName("BenchWarp"); }
    int hasEffect() override { return 1; }
    int warp(float* s, float x, float y, int, int, ZuiThread*) override {
        s[0] = x + dx;
        s[1] = y + dy;
        return 1;
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* pi = getPrescaleIn();
        if (p == m_cacheOut->cacheId()) {
            int overlap, samples;
            getCIdDependencies(overlap, samples);
            p->set(makeIdentity("BenchWarp(%s,%g,%g,%d,%d)", pi->getCacheId().text(), dx, dy,
                                overlap, samples));
        } else if (p == pi->roi()) {
            const ZuiIRect o = m_cacheOut->getRoi();
            m_need = ZuiIRect(o.x1 - 2, o.y1 - 2, o.x2 + 2, o.y2 + 2);
            p->set(static_cast<void*>(&m_need));
        }
        return ZuiWarpOp<BenchWarp>::eval(p);
    }
    float dx, dy;
    ZuiIRect m_need;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();
    std::printf("warp engine, %dx%d RGBA, ns per output pixel (medians of %d rounds)\n", W, H,
                rounds);
    std::printf("%-6s %-9s %-8s | %8s %8s\n", "depth", "warp", "quality", "x1", "x8");
    for (int bytes : {1, 2, 4}) {
        std::vector<unsigned char> frame(size_t(W) * H * 4 * size_t(bytes));
        for (size_t i = 0; i < frame.size(); i++) frame[i] = (unsigned char)((i * 2654435761u) >> 24);
        if (bytes == 4) {
            float* f = reinterpret_cast<float*>(frame.data());
            for (size_t i = 0; i < frame.size() / 4; i++) f[i] = float(i % 1021) / 1021.0f;
        }
        MemorySource* source = new MemorySource(W, H, bytes, frame.data(), "frame");
        for (float shift : {0.0f, 0.5f})
            for (int quality : {0, 1}) {
                BenchWarp* warp = new BenchWarp(shift, shift);
                warp->getIn()->connect(source->getOut());
                warp->getSettings()->quality()->set(quality);
                warp->getSettings()->cacheMode()->set(0);
                StripConsumer* consumer = new StripConsumer(warp->getOut());
                consumer->render(); // set-up, untimed
                std::vector<double> t[2];
                for (int round = 0; round < rounds; round++) {
                    int k = 0;
                    for (int workers : {1, 8}) {
                        ZuiThread::setMaxThread(workers);
                        const double t0 = now();
                        if (!consumer->render())
                            std::fprintf(stderr, "render with %d workers failed\n", workers);
                        t[k++].push_back((now() - t0) * 1e6 / (double(W) * H));
                    }
                }
                std::printf("%-6s %-9s %-8d | %8.2f %8.2f\n", depthName(bytes),
                            shift == 0 ? "identity" : "half px", quality, median(t[0]), median(t[1]));
                delete consumer;
                delete warp;
            }
        delete source;
    }
    return 0;
}
