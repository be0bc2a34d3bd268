// Operators under several workers: each strip is split over the fork-join pool (by rows, or
// by columns when a strip has fewer rows than workers), and the images are the same with 1
// and with 8 workers, for a generator, a one-input operator working in place, one written on
// the strip views that works inside the domain of definition only, and crops.
#include "ZuiCrop.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TYPED_TEST_SUITE(FxDepthTest, AllDepths);

// An operator written on the strip views: it inverts the colour channels inside its input's
// domain of definition only (processInPlace with clip set); outside it the input's
// background stays.
class TestClipInvert : public ZuiMonadic {
public:
    TestClipInvert() { passThrough({}, {}); }

    int eval(ZuiPlug* p) override {
        if (p == m_result->cacheId())
            p->set(makeIdentity("TestClipInvert(%s)", m_in->getCacheId().text()));
        else if (p == m_result->oBuf())
            p->set(static_cast<void*>(processInPlace(1, [](auto v) {
                typedef typename decltype(v)::Channel T;
                const T full = T(ZuiChannel<T>::full);
                for (int y = v.y1(); y < v.y2(); y++) {
                    T* px = v.row(y);
                    for (int x = 0; x < v.width(); x++, px += 4)
                        for (int c = 1; c < 4; c++) px[c] = T(full - px[c]);
                }
            })));
        return ZuiMonadic::eval(p);
    }

    ZuiName className() const override { return ZuiName("TestClipInvert"); }
};

// Pulls the output that `build` makes with 1 and with 8 workers, in strips of 3 rows (fewer
// than the workers) and of 20, and checks that the images are equal and as expected.
template <class T>
void sameForOneAndEight(FxTest* test, const std::function<ZuiIPlug*()>& build, const ZuiIRect& roi,
                        int mask, const std::function<double(int, int, int)>& expected) {
    for (int strip : {3, 20}) {
        std::vector<unsigned char> color[2];
        std::vector<float> depth[2];
        for (int i = 0; i < 2; i++) {
            ZuiThread::setMaxThread(i ? 8 : 1);
            ZuiIPlug* out = build();
            Puller* p = new Puller(out);
            p->begin(roi, mask, 1, 1, 2);
            ASSERT_TRUE(p->pullAll(strip));
            EXPECT_TRUE(pixelsMatch<T>(*p, mask, expected)) << (i ? 8 : 1) << " workers";
            EXPECT_TRUE(p->sparesUntouched());
            color[i] = p->color;
            depth[i] = p->depth;
            delete p;
        }
        EXPECT_TRUE(color[0] == color[1]) << "strips of " << strip;
        EXPECT_TRUE(depth[0] == depth[1]) << "strips of " << strip;
    }
    (void)test;
}

TYPED_TEST(FxDepthTest, GeneratorAndInvert) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 5, 61, 44);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0, 1, 2);
    sameForOneAndEight<T>(
        this,
        [&] {
            TestGen* gen = this->makeGen(g);
            TestInvert* inv = this->template make<TestInvert>();
            inv->getIn()->connect(gen->getOut());
            return inv->getOut();
        },
        ZuiIRect(-2, -1, 66, 50), 31,
        [&](int x, int y, int c) {
            const double v = genValue(g, x, y, c);
            return c >= 1 && c <= 3 ? inverted<T>(v) : v;
        });
}

TYPED_TEST(FxDepthTest, Crops) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 5, 61, 44);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0, 1, 2);
    sameForOneAndEight<T>(
        this, [&] { return Crop(this->makeGen(g)->getOut(), "-4", "2", "50", "40"); },
        ZuiIRect(-3, -3, 60, 42), 31,
        [&](int x, int y, int c) {
            if (x < 0 || y < 0 || x >= 54 || y >= 38) return 0.0;
            return genValue(g, x - 4, y + 2, c);
        });
    sameForOneAndEight<T>(
        this, [&] { return Viewport(this->makeGen(g)->getOut(), "-4", "2", "50", "40"); },
        ZuiIRect(-3, -3, 60, 42), 15,
        [&](int x, int y, int c) { return genValue(g, x - 4, y + 2, c); });
}

TYPED_TEST(FxDepthTest, AViewLoopWorksOnThePartInsideTheDomain) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(7, 3, 50, 41);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 0.5f);
    sameForOneAndEight<T>(
        this,
        [&] {
            TestClipInvert* inv = this->template make<TestClipInvert>();
            inv->getIn()->connect(this->makeGen(g)->getOut());
            return inv->getOut();
        },
        ZuiIRect(-3, -2, 60, 45), 31,
        [&](int x, int y, int c) {
            const double v = genValue(g, x, y, c);
            const bool in = x >= g.dod.x1 && x < g.dod.x2 && y >= g.dod.y1 && y < g.dod.y2;
            return in && c >= 1 && c <= 3 ? inverted<T>(v) : v;
        });
}

} // namespace
