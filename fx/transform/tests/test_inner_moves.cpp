// The inner nodes through which matrix transforms render pans and scales, and the warps'
// pre-filter, built directly with pixel units 1 as their owners set them: the split of a pan
// between the cache's window and the resampler's margins (quality 0 included), the kernel
// names, whole-pixel moves that keep the input's identity and filter nothing, the scaled
// image's box and margins, the pre-filter's regions, sizes and kernel scales, and the pixels
// at the three depths.
#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiMovePan.h"
#include "ZuiMoveScale.h"
#include "ZuiPreFilter.h"
#include "ZuiResampler.h"
#include "inner_move_kit.h"
#include "script_kit.h"

#include <cmath>

namespace {

class InnerMoveTest : public ScriptFxTest {
protected:
    // A node of class T under the test's root reading `in`, at pixel units 1.
    template <class T> T* inner(ZuiIPlug* in) { return innerAtUnitPixels<T>(top, in); }
    static GenParams plate(int w = 64, int h = 48) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.dod = ZuiIRect(2, 3, w - 4, h - 3);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    static ZuiIRect windowOf(ZuiCMonadic* n) { return n->getCache()->getCrop()->getWindow(); }
};

// ---------------------------------------------------------------------------------------
// Pan

TEST_F(InnerMoveTest, PanSplitsTheMoveBetweenWindowAndResampler) {
    const struct {
        float pan;
        int quality;
        int shift;               // the window's corner: the whole-pixel move, negated
        float inL, inR;          // the resampler's input margins; the output ones are crossed
    } cases[] = {
        {2.3f, 1, -2, 0, 0.3f},   {-2.3f, 1, 2, 0.3f, 0},  {5, 1, -5, 0, 0},
        {-3, 1, 3, 0, 0},         {-0.25f, 1, 0, 0.25f, 0}, {0.5f, 1, 0, 0, 0.5f},
        {0.4f, 0, 0, 0, 0},       {0.5f, 0, -1, 0, 0},     {-2.5f, 0, 2, 0, 0},
        {2.5f, 0, -3, 0, 0},
    };
    GenParams g = plate();
    TestGen* gen = makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pan << " at quality " << c.quality);
        ZuiMovePan* n = inner<ZuiMovePan>(gen->getOut());
        n->getSettings()->quality()->set(c.quality);
        n->getXPan()->set(c.pan);
        n->getYPan()->set(c.pan);
        ZuiResampler* r = n->getResampler();
        EXPECT_EQ(n->getXShift()->asInt(), c.shift);
        EXPECT_EQ(n->getYShift()->asInt(), c.shift);
        EXPECT_EQ(windowOf(n), ZuiIRect(c.shift, c.shift, c.shift + 64, c.shift + 48));
        const float want[8] = {c.inL, c.inL, c.inR, c.inR, c.inR, c.inR, c.inL, c.inL};
        for (int i = 0; i < 8; i++) EXPECT_NEAR(r->getMargin(i)->asFloat(), want[i], 1e-5) << i;
        // A whole move, and every move at quality 0, filters nothing.
        const bool whole = c.inL == 0 && c.inR == 0;
        EXPECT_EQ(r->getFilterType()->asInt(), whole ? 0 : 3);
        // The frame keeps the input's size; the domain moves with the window.
        EXPECT_EQ(n->getOut()->getWidth(), 64);
        EXPECT_EQ(n->getOut()->getHeight(), 48);
        if (whole) {
            EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(2 - c.shift, 3 - c.shift, 60 - c.shift,
                                                      45 - c.shift));
        }
    }
}

TEST_F(InnerMoveTest, PanKernelNames) {
    const struct {
        const char *given, *used;
    } cases[] = {{"default", "panFilter"}, {"DEFAULT", "panFilter"}, {"box", "box"},
                 {"mitchell", "mitchell"}};
    TestGen* gen = makeGen(plate());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ZuiMovePan* n = inner<ZuiMovePan>(gen->getOut());
        n->getXPan()->set(0.5f);
        n->getXFilter()->set(c.given);
        n->getYFilter()->set(c.given);
        EXPECT_EQ(n->getResampler()->getXFilter()->asString(), ZuiName(c.used));
        EXPECT_EQ(n->getResampler()->getYFilter()->asString(), ZuiName(c.used));
    }
}

// A whole-pixel move changes nothing but the window: the cached image is the input's, no
// entry is kept for it, and strips go through the window straight to the input.
TEST_F(InnerMoveTest, WholePixelMovesOnlyShiftTheWindow) {
    GenParams g = plate();
    TestGen* gen = makeGen(g);
    ZuiMovePan* n = inner<ZuiMovePan>(gen->getOut());
    const ZuiName in = gen->getOut()->getCacheId();
    for (float pan : {5.0f, 7.0f, -3.0f}) {
        SCOPED_TRACE(pan);
        n->getXPan()->set(pan);
        n->getYPan()->set(-pan);
        EXPECT_EQ(n->getResult()->getCacheId(), in);
        EXPECT_EQ(n->getResampler()->getFilterType()->asInt(), 0);
        n->bgnExec();
        gen->requests.clear();
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 10, 64, 20), 15);
        ASSERT_TRUE(p.pullAll(10));
        EXPECT_EQ(n->getCache()->getEntry(), nullptr);
        ASSERT_EQ(gen->requests.size(), 1u);
        // Rows 10..19 of the output are rows 10 + pan .. of the input.
        EXPECT_EQ(gen->requests[0], std::make_pair(10 + int(pan), 10));
        n->endExec();
    }
}

template <class T> class InnerMoveDepthTest : public InnerMoveTest {};
TYPED_TEST_SUITE(InnerMoveDepthTest, AllDepths);

TYPED_TEST(InnerMoveDepthTest, WholePansMovePixelsUnchanged) {
    typedef TypeParam T;
    GenParams g = this->plate();
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 3;
    TestGen* gen = this->makeGen(g);
    const struct {
        float x, y;
    } moves[] = {{5, -3}, {-4, 2}, {0, 0}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        ZuiMovePan* n = this->template inner<ZuiMovePan>(gen->getOut());
        n->getXPan()->set(m.x);
        n->getYPan()->set(m.y);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(9));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            return genValue(g, x - int(m.x), y - int(m.y), c);
        }));
        n->endExec();
    }
}

// A half-pixel move with the box kernel: each pixel away from the domain's edges is the mean
// of the two input pixels it straddles, on the side the move comes from (the kernel's
// tabulated integral splits the pixel in halves to within 1/512).
TYPED_TEST(InnerMoveDepthTest, FractionalPansResampleTheRemainder) {
    typedef TypeParam T;
    GenParams g = this->plate();
    g.bytes = Depth<T>::bytes;
    g.seed = 5;
    TestGen* gen = this->makeGen(g);
    const double tolerance = Depth<T>::bytes == 4 ? 1e-5 : 1.0;
    const struct {
        float pan;
        int from; // the output pixel x is the mean of input pixels x - from - 1 and x - from
    } moves[] = {{0.5f, 0}, {-0.5f, -1}, {2.5f, 2}, {-3.5f, -4}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.pan);
        ZuiMovePan* n = this->template inner<ZuiMovePan>(gen->getOut());
        n->getXPan()->set(m.pan);
        n->getXFilter()->set("box");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        ASSERT_TRUE(p.pullAll(16));
        for (int y = 5; y < 40; y++)
            for (int x = 10; x < 50; x++)
                for (int c = 0; c < 4; c++) {
                    auto level = [&](int xi) {
                        const double v = genValue(g, xi, y, c);
                        return Depth<T>::bytes == 4 ? v : double(unitValue<T>(v));
                    };
                    const double a = level(x - m.from - 1), b = level(x - m.from);
                    ASSERT_NEAR(double(p.at<T>(x, y, c)), (a + b) / 2,
                                tolerance + std::fabs(a - b) / 512)
                        << x << "," << y << " channel " << c;
                }
        n->endExec();
    }
}

// ---------------------------------------------------------------------------------------
// Scale

TEST_F(InnerMoveTest, ScaleBoxMarginsAndWindow) {
    const struct {
        float pan, scale;
        float bcl, bcr;
        int xs;
        float outL, outR;
        int filterType;
    } cases[] = {
        {10.25f, 0.5f, 10.25f, 60.25f, 51, 0.25f, 0.75f, 1}, // the horizontal pass only
        {3, 1, 3, 103, 100, 0, 0, 0}, // scale 1, whole pan: passed through
        {0.5f, 1, 0.5f, 100.5f, 101, 0.5f, 0.5f, 1}, // a fraction still resamples
        {0, 2, 0, 200, 200, 0, 0, 1},
    };
    GenParams g = plate(100, 20);
    TestGen* gen = makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pan << " x " << c.scale);
        ZuiMoveScale* n = inner<ZuiMoveScale>(gen->getOut());
        n->getXPan()->set(c.pan);
        n->getXScale()->set(c.scale);
        EXPECT_EQ(n->getResampler()->getName(), ZuiName("_scRes"));
        EXPECT_FLOAT_EQ(n->getBcl()->asFloat(), c.bcl);
        EXPECT_FLOAT_EQ(n->getBcr()->asFloat(), c.bcr);
        EXPECT_EQ(n->getXs()->asInt(), c.xs);
        EXPECT_EQ(n->getYs()->asInt(), 20);
        ZuiResampler* r = n->getResampler();
        EXPECT_NEAR(r->getMargin(4)->asFloat(), c.outL, 1e-5);
        EXPECT_NEAR(r->getMargin(6)->asFloat(), c.outR, 1e-5);
        for (int i : {0, 1, 2, 3, 5, 7}) EXPECT_EQ(r->getMargin(i)->asFloat(), 0.0f) << i;
        EXPECT_EQ(r->getFilterType()->asInt(), c.filterType);
        const int x1 = -int(std::floor(c.bcl));
        EXPECT_EQ(windowOf(n), ZuiIRect(x1, 0, x1 + 100, 20));
        EXPECT_EQ(n->getOut()->getWidth(), 100);
        EXPECT_EQ(n->getOut()->getHeight(), 20);
        if (c.filterType == 0) {
            EXPECT_EQ(n->getResult()->getCacheId(), gen->getOut()->getCacheId());
        }
    }
}

// An opaque white image on a black background, scaled by 0.5 from 10.25: at quality 1 the
// image covers 10.25 to 60.25, so the box's first and last pixels are partly covered; at
// quality 0 the margins are ignored and the image fills the whole box, 10 to 61.
TEST_F(InnerMoveTest, ScaledImageCoversItsEdgesOrTheWholeBox) {
    GenParams g;
    g.width = 100;
    g.height = 6;
    g.bytes = 4;
    g.dod = ZuiIRect(0, 0, 100, 6);
    g.pixels = {1, 1, 1, 1, 0};
    TestGen* gen = makeGen(g);
    for (int quality : {1, 0}) {
        SCOPED_TRACE(quality);
        ZuiMoveScale* n = inner<ZuiMoveScale>(gen->getOut());
        n->getSettings()->quality()->set(quality);
        n->getXPan()->set(10.25f);
        n->getXScale()->set(0.5f);
        n->getXFilter()->set("box");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 100, 6), 15);
        ASSERT_TRUE(p.pullAll());
        for (int x = 0; x < 100; x++) {
            float want = x >= 10 && x <= 60 ? 1.0f : 0.0f;
            if (quality && x == 10) want = 0.75f;
            if (quality && x == 60) want = 0.25f;
            for (int c = 0; c < 4; c++) ASSERT_NEAR(p.at<float>(x, 2, c), want, 1e-4) << x;
        }
        n->endExec();
    }
}

TYPED_TEST(InnerMoveDepthTest, ScaleOneWithAWholePanPassesPixelsThrough) {
    typedef TypeParam T;
    GenParams g = this->plate();
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 8;
    TestGen* gen = this->makeGen(g);
    ZuiMoveScale* n = this->template inner<ZuiMoveScale>(gen->getOut());
    n->getXPan()->set(-6.0f);
    n->getYPan()->set(4.0f);
    EXPECT_EQ(n->getResampler()->getFilterType()->asInt(), 0);
    EXPECT_EQ(n->getResult()->getCacheId(), gen->getOut()->getCacheId());
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll(13));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
        return genValue(g, x + 6, y - 4, c);
    }));
}

// ---------------------------------------------------------------------------------------
// Pre-filter

TEST_F(InnerMoveTest, PreFilterRegionsSizesAndKernelScales) {
    const struct {
        const char* what;
        int w, h;
        ZuiIRect dod;
        float xScale, yScale;
        int ix1, ix2, rw;
        double kx;
        int iy1, iy2, rh;
        double ky;
    } cases[] = {
        {"domain 100..901 at 0.3", 1000, 20, ZuiIRect(100, 0, 901, 20), 0.3f, 1, 100, 901, 240,
         (240 / (801 * double(0.3f)) + 2) / 3, 0, 20, 20, 1},
        {"1.0001 counts as 1", 100, 10, ZuiIRect(0, 0, 100, 10), 1.0001f, 1, 0, 100, 100, 1, 0,
         10, 10, 1},
        {"narrower than 1/scale", 100, 10, ZuiIRect(10, 2, 13, 8), 0.1f, 1, 10, 13, 1,
         (1 / (3 * double(0.1f)) + 2) / 3, 0, 10, 10, 1},
        {"portrait scaled across", 20, 60, ZuiIRect(0, 0, 20, 60), 0.5f, 1, 0, 20, 10, 1, 0, 60,
         60, 1},
        {"both axes", 40, 30, ZuiIRect(10, 5, 30, 25), 0.5f, 0.25f, 10, 30, 10, 1, 5, 25, 5, 1},
        {"enlarging", 40, 30, ZuiIRect(10, 5, 30, 25), 1.5f, 1, 10, 30, 30, 1, 0, 30, 30, 1},
        {"empty domain", 40, 30, ZuiIRect(10, 5, 10, 25), 0.5f, 1, 0, 40, 40, 1, 0, 30, 30, 1},
        {"scale 0", 40, 30, ZuiIRect(0, 0, 40, 30), 0, 1, 0, 40, 40, 1, 0, 30, 30, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GenParams g;
        g.width = c.w;
        g.height = c.h;
        g.dod = c.dod;
        ZuiPreFilter* n = inner<ZuiPreFilter>(makeGen(g)->getOut());
        n->getXScale()->set(c.xScale);
        n->getYScale()->set(c.yScale);
        EXPECT_EQ(n->getIx1()->asInt(), c.ix1);
        EXPECT_EQ(n->getIx2()->asInt(), c.ix2);
        EXPECT_EQ(n->getRw()->asInt(), c.rw);
        EXPECT_EQ(n->getIy1()->asInt(), c.iy1);
        EXPECT_EQ(n->getIy2()->asInt(), c.iy2);
        EXPECT_EQ(n->getRh()->asInt(), c.rh);
        ZuiResampler* r = n->getResampler();
        EXPECT_NEAR(r->getXKernelScale()->asFloat(), c.kx, 1e-6);
        EXPECT_NEAR(r->getYKernelScale()->asFloat(), c.ky, 1e-6);
        // The resampler reads the region and makes the size; the frame is the input's.
        EXPECT_EQ(r->getIn()->getWidth(), c.ix2 - c.ix1);
        EXPECT_EQ(r->getIn()->getHeight(), c.iy2 - c.iy1);
        EXPECT_EQ(r->getOut()->getWidth(), c.rw);
        EXPECT_EQ(r->getOut()->getHeight(), c.rh);
        EXPECT_EQ(n->getOut()->getWidth(), c.w);
        EXPECT_EQ(n->getOut()->getHeight(), c.h);
    }
}

// The region and the size follow the input: a new domain makes them again.
TEST_F(InnerMoveTest, PreFilterFollowsTheInputsDomain) {
    GenParams g;
    g.width = 100;
    g.height = 10;
    g.dod = ZuiIRect(0, 0, 100, 10);
    TestGen* gen = makeGen(g);
    ZuiPreFilter* n = inner<ZuiPreFilter>(gen->getOut());
    n->getXScale()->set(0.5f);
    EXPECT_EQ(n->getRw()->asInt(), 50);
    gen->dod[2]->set(60);
    EXPECT_EQ(n->getRw()->asInt(), 30);
    EXPECT_EQ(n->getIx2()->asInt(), 60);
    EXPECT_EQ(n->getResampler()->getOut()->getWidth(), 30);
}

TEST_F(InnerMoveTest, PreFilterExampleKernelScale) {
    // floor(801 x 0.3) = 240 pixels, the kernel stretched by (240 / 240.3 + 2) / 3.
    GenParams g;
    g.width = 1000;
    g.height = 4;
    g.dod = ZuiIRect(100, 0, 901, 4);
    ZuiPreFilter* n = inner<ZuiPreFilter>(makeGen(g)->getOut());
    n->getXScale()->set(0.3f);
    EXPECT_EQ(n->getRw()->asInt(), 240);
    EXPECT_NEAR(n->getResampler()->getXKernelScale()->asFloat(), 0.999584, 1e-6);
    // A new scale on one axis leaves the other's values.
    n->getYScale()->set(0.5f);
    EXPECT_EQ(n->getRh()->asInt(), 2);
    EXPECT_EQ(n->getRw()->asInt(), 240);
    n->getXScale()->set(1.0f);
    EXPECT_EQ(n->getRw()->asInt(), 1000);
    EXPECT_EQ(n->getIx1()->asInt(), 0);
    EXPECT_EQ(n->getResampler()->getXKernelScale()->asFloat(), 1.0f);
}

TYPED_TEST(InnerMoveDepthTest, PreFilterHalvesTheDomainToTheOrigin) {
    typedef TypeParam T;
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.bytes = Depth<T>::bytes;
    g.dod = ZuiIRect(10, 5, 30, 25);
    g.seed = 6;
    TestGen* gen = this->makeGen(g);
    ZuiPreFilter* n = this->template inner<ZuiPreFilter>(gen->getOut());
    n->getXFilter()->set("box");
    n->getYFilter()->set("box");
    // Unscaled: the whole frame, passed through.
    EXPECT_EQ(n->getResult()->getCacheId(), gen->getOut()->getCacheId());
    {
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 40, 30), 15);
        ASSERT_TRUE(p.pullAll(7));
        EXPECT_TRUE(
            pixelsMatch<T>(p, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
    // Halved: the domain's 20 x 20 pixels made 10 x 10 at the origin, each the mean of a 2 x 2
    // block.
    n->getXScale()->set(0.5f);
    n->getYScale()->set(0.5f);
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 10, 10), 15);
    ASSERT_TRUE(p.pullAll(4));
    const double tolerance = Depth<T>::bytes == 4 ? 1e-5 : 0.5;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            for (int c = 0; c < 4; c++) {
                double sum = 0;
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 2; i++) {
                        const double v = genValue(g, 10 + 2 * x + i, 5 + 2 * y + j, c);
                        sum += Depth<T>::bytes == 4 ? v : double(unitValue<T>(v));
                    }
                ASSERT_NEAR(double(p.at<T>(x, y, c)), sum / 4, tolerance)
                    << x << "," << y << " channel " << c;
            }
}

} // namespace
