// The resampler on the fork-join pool: every kind of pass, at every depth, gives the same
// bytes with one worker and with eight, whatever the strips (strips of growing heights make
// the vertical pass's ring grow while it holds rows); and the forced box at scale 1 still
// reproduces its input exactly with eight workers.
#include "resample_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Pulls the region in strips of `strip` rows (the best height for 0), or, for -1, in strips
// of 1, 2, 4, ... rows.
bool pullStrips(Puller& p, int strip) {
    if (strip >= 0) return p.pullAll(strip);
    int n = 1;
    for (int y = p.roi.y1; y < p.roi.y2; y += n, n *= 2)
        if (p.pull(y, std::min(n, p.roi.y2 - y)) != &p.req) return false;
    return true;
}

template <class T> class ResampleWorkers : public FxTest {};

TYPED_TEST_SUITE(ResampleWorkers, AllDepths);

TYPED_TEST(ResampleWorkers, OneWorkerAndEightGiveTheSameBytes) {
    typedef TypeParam T;
    GenParams g;
    g.width = 301;
    g.height = 157;
    g.dod = ZuiIRect(4, 3, 290, 150);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    const struct Case {
        const char* what;
        const char *w, *h, *xf, *yf, *ks, *force, *blackOut;
    } cases[] = {
        {"enlarge", "517", "333", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"shrink", "150", "71", nullptr, nullptr, nullptr, nullptr, "1"},
        {"strong shrink, a strip in several batches", "40", "12", "gauss", "gauss", nullptr,
         nullptr, nullptr},
        {"horizontal only, enlarge", "450", nullptr, "lanczos", nullptr, nullptr, nullptr, nullptr},
        {"horizontal only, shrink", "120", nullptr, "gauss", nullptr, nullptr, nullptr, nullptr},
        {"vertical only", nullptr, "400", nullptr, "quad", nullptr, nullptr, nullptr},
        {"blur", nullptr, nullptr, "gauss", "triangle", "4", "1", nullptr},
        {"point sampling", "602", "200", "dirac", "impulse", nullptr, nullptr, nullptr},
        {"points down, filter across", "700", "314", "mitchell", "dirac", nullptr, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        ResampleArgs a;
        a.outWidth = c.w;
        a.outHeight = c.h;
        a.xFilter = c.xf;
        a.yFilter = c.yf;
        a.xKernelScale = a.yKernelScale = c.ks;
        a.xForce = a.yForce = c.force;
        a.blackOut = c.blackOut;
        // The first image made (one worker, the best strips) is the one every other must equal.
        std::vector<unsigned char> firstColor;
        std::vector<float> firstDepth;
        for (int strip : {0, 13, -1}) {
            std::vector<unsigned char> color[2];
            std::vector<float> depth[2];
            int i = 0;
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                TestGen* gen = this->makeGen(g);
                ZuiResampler* r = resample(gen->getOut(), a);
                Puller p(r->getOut());
                p.begin(ZuiIRect(-5, -4, r->getOut()->getWidth() + 3, r->getOut()->getHeight() + 2),
                        31);
                ASSERT_TRUE(pullStrips(p, strip)) << c.what;
                color[i] = p.color;
                depth[i] = p.depth;
                i++;
            }
            EXPECT_TRUE(color[0] == color[1]) << c.what << ", strips of " << strip;
            EXPECT_EQ(
                std::memcmp(depth[0].data(), depth[1].data(), depth[0].size() * sizeof(float)), 0)
                << c.what << ", strips of " << strip;
            if (firstColor.empty()) {
                firstColor = color[0];
                firstDepth = depth[0];
            }
            EXPECT_TRUE(color[0] == firstColor) << c.what << ", strips of " << strip;
            EXPECT_EQ(
                std::memcmp(depth[0].data(), firstDepth.data(), depth[0].size() * sizeof(float)), 0)
                << c.what << ", strips of " << strip;
        }
    }
}

TYPED_TEST(ResampleWorkers, ForcedBoxAtScaleOneIsExactWithEightWorkers) {
    typedef TypeParam T;
    ZuiThread::setMaxThread(8);
    GenParams g;
    g.width = 203;
    g.height = 61;
    g.dod = ZuiIRect(0, 0, 203, 61);
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* out =
        Resample(gen->getOut(), nullptr, nullptr, "box", "box", "1", "1", nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, "1", "1", nullptr, nullptr);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 203, 61), 31);
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

} // namespace
