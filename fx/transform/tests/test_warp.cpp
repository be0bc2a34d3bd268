// The warp engine on one worker: an identity warp reproduces its input at both qualities and
// the three depths, supersampling visits the sub-positions in order and averages every
// sample (rounding integer channels), sampling counts below 1 count as 1, quality 0 reads
// the nearest pixel truncating toward zero, a warp without effect pulls its input straight
// into the output, a warp without samples gives the background, strips asked again find the
// cache set up again, and a failing input stops the strip.
#include "warp_kit.h"

#include <gtest/gtest.h>

namespace {

class WarpTest : public FxTest {
protected:
    KitWarp* warpOf(TestGen* gen, int quality = 1) {
        KitWarp* w = make<KitWarp>();
        w->getIn()->connect(gen->getOut());
        w->getSettings()->quality()->set(quality);
        return w;
    }
    static GenParams plate(int bytes = 1) {
        GenParams g;
        g.width = 70;
        g.height = 40;
        g.bytes = bytes;
        g.active = 31;
        g.seed = 4;
        g.dod = ZuiIRect(3, 2, 66, 37);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    // The level of channel c of the input at (x, y), in the depth's units.
    template <class T> static double level(const GenParams& g, int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 4 || Depth<T>::bytes == 4 ? v : double(unitValue<T>(v));
    }
};

template <class T> class WarpDepthTest : public WarpTest {};
TYPED_TEST_SUITE(WarpDepthTest, AllDepths);

TYPED_TEST(WarpDepthTest, IdentityReproducesTheInput) {
    typedef TypeParam T;
    const GenParams g = this->plate(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        KitWarp* w = this->warpOf(gen, quality);
        EXPECT_EQ(w->getOverlap()->asInt(), quality);
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 70, 40), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(9));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
        // The last strip dropped the cache.
        EXPECT_EQ(w->store(), nullptr);
    }
}

TEST_F(WarpTest, OverSamplingVisitsTheSubPositionsInOrder) {
    TestGen* gen = makeGen(plate());
    KitWarp* w = warpOf(gen);
    w->map = KitMap::Record;
    w->getOverSampling()->set(2);
    Puller p(w->getOut());
    p.begin(ZuiIRect(5, 7, 6, 8), 15);
    ASSERT_TRUE(p.pullAll());
    const std::vector<std::pair<float, float>> want = {
        {5.25f, 7.25f}, {5.75f, 7.25f}, {5.25f, 7.75f}, {5.75f, 7.75f}};
    EXPECT_EQ(w->asked, want);
}

// Three samples at each of four sub-positions: twelve reads, two rows of three columns.
TEST_F(WarpTest, EverySampleOfEverySubPositionIsAveraged) {
    const GenParams g = plate(4);
    TestGen* gen = makeGen(g);
    KitWarp* w = warpOf(gen, 0);
    w->map = KitMap::Rows;
    w->count = 3;
    w->getMaxSamples()->set(3);
    w->getOverSampling()->set(2);
    Puller p(w->getOut());
    p.begin(ZuiIRect(10, 5, 40, 20), 31);
    ASSERT_TRUE(p.pullAll(4));
    for (int y = 5; y < 20; y++)
        for (int x = 10; x < 40; x++)
            for (int c = 0; c < 5; c++) {
                double sum = 0;
                for (int k = 0; k < 3; k++)
                    sum += level<float>(g, x + k, y + 1, c) + level<float>(g, x + k, y + 3, c);
                const double got = c == 4 ? p.z(x, y) : p.at<float>(x, y, c);
                ASSERT_NEAR(got, sum / 6, 1e-5) << x << "," << y << " channel " << c;
            }
}

// An 8-bit average of 10 and 11 rounds to 11, where one bilinear read between them truncates
// to 10.
TEST_F(WarpTest, IntegerAveragesRound) {
    GenParams g;
    g.width = 2;
    g.height = 3;
    g.dod = ZuiIRect(0, 0, 2, 3);
    g.pixels = {10, 10, 10, 10, 0, 11, 11, 11, 11, 0};
    TestGen* gen = makeGen(g);
    KitWarp* w = warpOf(gen);
    w->map = KitMap::Split;
    w->getOverSampling()->set(2);
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 2, 3), 15);
    ASSERT_TRUE(p.pullAll());
    for (int c = 0; c < 4; c++) EXPECT_EQ(p.at<uint8_t>(1, 1, c), 11) << c;
    // One sample halfway between them.
    KitWarp* half = warpOf(gen);
    half->dx = 0.5f;
    Puller q(half->getOut());
    q.begin(ZuiIRect(0, 0, 1, 3), 15);
    ASSERT_TRUE(q.pullAll());
    for (int c = 0; c < 4; c++) EXPECT_EQ(q.at<uint8_t>(0, 1, c), 10) << c;
}

TEST_F(WarpTest, SamplingCountsBelowOneCountAsOne) {
    const GenParams g = plate(2);
    TestGen* gen = makeGen(g);
    std::vector<unsigned char> first;
    ZuiName id;
    for (int n : {1, 0, -3}) {
        SCOPED_TRACE(n);
        KitWarp* w = warpOf(gen);
        w->dx = 0.3f;
        w->dy = -0.6f;
        w->getOverSampling()->set(n);
        EXPECT_EQ(w->overSampling(), 1);
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 70, 40), 15);
        ASSERT_TRUE(p.pullAll(7));
        if (n == 1) {
            first = p.color;
            id = w->getResult()->getCacheId();
        }
        EXPECT_EQ(p.color, first);
        EXPECT_EQ(w->getResult()->getCacheId(), id);
    }
    // The sampling count and the overlap are in the identity.
    KitWarp* w = warpOf(gen);
    w->dx = 0.3f;
    w->dy = -0.6f;
    w->getOverSampling()->set(2);
    EXPECT_NE(w->getResult()->getCacheId(), id);
    w->getOverSampling()->set(1);
    EXPECT_EQ(w->getResult()->getCacheId(), id);
    w->getSettings()->quality()->set(0);
    EXPECT_NE(w->getResult()->getCacheId(), id);
}

// At quality 0 a position is truncated toward zero: -0.5 reads column 0, not the background.
TEST_F(WarpTest, NearestReadsTruncateTowardZero) {
    GenParams g = plate();
    g.dod = ZuiIRect(0, 0, 70, 40);
    TestGen* gen = makeGen(g);
    KitWarp* w = warpOf(gen, 0);
    w->dx = -1;
    w->dy = -1;
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 4, 4), 15);
    ASSERT_TRUE(p.pullAll());
    const struct {
        int x, y, fromX, fromY;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 1, 0}, {3, 3, 2, 2}};
    for (const auto& c : cases)
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(p.at<uint8_t>(c.x, c.y, ch), unitValue<uint8_t>(genValue(g, c.fromX, c.fromY, ch)))
                << c.x << "," << c.y;
}

TEST_F(WarpTest, AWarpWithoutEffectPullsItsInputStraight) {
    const GenParams g = plate(4);
    TestGen* gen = makeGen(g);
    KitWarp* w = warpOf(gen);
    w->effect->set(0);
    w->dx = 5;
    EXPECT_EQ(w->getResult()->getCacheId(), gen->getOut()->getCacheId());
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 70, 40), 31);
    gen->requests.clear();
    ASSERT_TRUE(p.pullAll(10));
    EXPECT_EQ(w->store(), nullptr);
    // Each strip's rows, inside the input's domain.
    EXPECT_EQ(gen->requests, (std::vector<std::pair<int, int>>{{2, 8}, {10, 10}, {20, 10}, {30, 7}}));
    EXPECT_TRUE(pixelsMatch<float>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(WarpTest, AWarpWithoutSamplesGivesTheBackground) {
    const GenParams g = plate(2);
    TestGen* gen = makeGen(g);
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        KitWarp* w = warpOf(gen);
        w->map = KitMap::None;
        w->getOverSampling()->set(n);
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 70, 40), 31);
        ASSERT_TRUE(p.pullAll(13));
        EXPECT_TRUE(pixelsMatch<uint16_t>(p, 31, [&](int, int, int c) {
            return c == 4 ? double(g.bg.z) : double(g.bg.channel(c));
        }));
    }
}

// Strips asked again, or out of order, in one pass find their cells released or the cache
// dropped: the cache is set up again and fills from the top.
TEST_F(WarpTest, StripsAskedAgainRefillFromTheTop) {
    const GenParams g = plate();
    TestGen* gen = makeGen(g);
    KitWarp* w = warpOf(gen);
    w->dx = 0.5f;
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 70, 40), 15);
    gen->requests.clear();
    ASSERT_TRUE(p.pullAll(10));
    const std::vector<unsigned char> whole = p.color;
    const int top = gen->requests.front().first;
    // After the last strip the cache is gone; going on down needs nothing more (the cells
    // of 64 rows hold the whole region); going back up starts again.
    const struct {
        int first;
        bool refill;
    } cases[] = {{0, true}, {30, false}, {10, true}};
    for (const auto& c : cases) {
        const int first = c.first;
        SCOPED_TRACE(first);
        std::fill(p.color.begin(), p.color.end(), Puller::guard);
        gen->requests.clear();
        ASSERT_EQ(p.pull(first, 10), &p.req);
        ASSERT_EQ(gen->requests.empty(), !c.refill);
        if (c.refill) {
            EXPECT_EQ(gen->requests.front().first, top);
        }
        const size_t row = size_t(p.rowBytes());
        EXPECT_TRUE(std::equal(whole.begin() + row * first, whole.begin() + row * (first + 10),
                               p.color.begin() + row * first));
    }
}

TEST_F(WarpTest, AFailingInputStopsTheStrip) {
    TestGen* gen = makeGen(plate());
    gen->failFrom = 0;
    KitWarp* w = warpOf(gen);
    w->dx = 0.5f;
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 70, 40), 15);
    EXPECT_EQ(p.pull(0, 10), nullptr);
    EXPECT_TRUE(w->checkInterrupt());
}

} // namespace
