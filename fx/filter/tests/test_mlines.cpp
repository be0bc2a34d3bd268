// The line-filter base through a filter that shows its window (TestShift): the window and its
// edge rules at every depth, the loads of a request, the grown domain and request, the
// pass-through and the bypass, and failures.
#include "mlines_kit.h"

#include <algorithm>
#include <set>

namespace {

class MLinesTest : public FxTest {
protected:
    TestShift* shift(TestGen* gen) {
        TestShift* s = make<TestShift>();
        s->getIn()->connect(gen->getOut());
        return s;
    }
};

template <class T> class MLinesDepthTest : public MLinesTest {};
TYPED_TEST_SUITE(MLinesDepthTest, AllDepths);

// Each row: the domain, the margins (l, r, b, t), the edge mode, the float window, the
// window pixel shown, the region asked for.
struct WindowCase {
    const char* what;
    ZuiIRect dod;
    int l, r, b, t, mode, floatWindow, dx, dy;
    ZuiIRect region;
};

TYPED_TEST(MLinesDepthTest, WindowPixelsFollowTheEdgeRules) {
    typedef TypeParam T;
    const int W = 23, H = 17;
    const ZuiIRect whole(0, 0, W, H), all(-3, -3, W + 3, H + 3);
    const WindowCase cases[] = {
        {"margins 0: the input row alone", whole, 0, 0, 0, 0, 0, 0, 0, 0, whole},
        {"lower-left corner copies row 0 and column 0", whole, 2, 1, 2, 1, 0, 0, -2, -2, all},
        {"upper-right corner copies the last row and column", whole, 2, 1, 2, 1, 0, 0, 1, 1, all},
        {"a domain from x = 10 pads the left with the background", ZuiIRect(10, 0, W, H), 2, 1,
         0, 0, 0, 0, -2, 0, all},
        {"a domain from y = 10 pads below with the background", ZuiIRect(0, 10, W, H), 0, 0, 2,
         1, 0, 0, 0, -2, all},
        {"mode 1 pads with the background everywhere, below left", whole, 2, 1, 2, 1, 1, 0, -2,
         -2, all},
        {"mode 1 pads with the background everywhere, above right", whole, 2, 1, 2, 1, 1, 0, 1, 1,
         all},
        {"a domain top at H - 1 copies upward", ZuiIRect(0, 0, W, H - 1), 0, 0, 0, 2, 0, 0, 0, 2,
         whole},
        {"a domain top at H - 2 pads with the background", ZuiIRect(0, 0, W, H - 2), 0, 0, 0, 2,
         0, 0, 0, 2, whole},
        {"a request reaching beyond the output's domain", ZuiIRect(3, 2, W - 3, H - 2), 2, 2, 2,
         2, 0, 0, 2, -2, ZuiIRect(-9, -8, W + 9, H + 8)},
        {"a float window", ZuiIRect(0, 1, W - 1, H), 1, 2, 1, 2, 0, 1, -1, 2, all},
        {"a float window in mode 1", ZuiIRect(2, 0, W, H - 3), 1, 2, 1, 2, 1, 1, 2, -1, all},
        {"margins beyond the image's size", whole, 30, 25, 20, 18, 0, 0, -30, 18, all},
        {"margins beyond the image's size, float window", ZuiIRect(0, 0, W, H - 1), 24, 30, 19,
         20, 0, 1, 30, -19, all},
    };
    // Rows read ahead as many as fit in about 256 KB (the whole domain here) or three at a
    // time, so that the window's slots wrap around many times within a request.
    for (const WindowCase& k : cases)
        for (int channels : {15, 31, 16})
        for (int batch : {1, 4})
        for (int ahead : {0, 3}) {
            SCOPED_TRACE(testing::Message() << k.what << ", channels " << channels
                                            << ", rows per fork " << batch << ", read ahead "
                                            << ahead);
            GenParams g;
            g.width = W;
            g.height = H;
            g.bytes = Depth<T>::bytes;
            g.active = 31;
            g.dod = k.dod;
            g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 0.125f, -3.0f);
            TestShift* s = this->shift(this->makeGen(g));
            s->setWindow(k.l, k.r, k.b, k.t, k.mode, k.floatWindow);
            s->dx->set(k.dx);
            s->dy->set(k.dy);
            s->rowsPerFork = batch;
            s->readAheadRows = ahead;
            // Below the image cache, which would fill what lies outside the output's domain
            // with the background itself.
            Puller p;
            driveResult(p, s);
            p.begin(k.region, channels, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(5));
            EXPECT_TRUE(p.sparesUntouched());
            EXPECT_EQ(s->nIBufs(), k.b + k.t + 1);
            EXPECT_FALSE(s->preWorkerWrong);
            EXPECT_TRUE(pixelsMatch<T>(p, channels, [&](int x, int y, int c) {
                return windowValue(g, k.mode, x + k.dx, y + k.dy, c);
            }));
        }
}

TEST_F(MLinesTest, ARequestInsideTheDomainLoadsEachLineOnce) {
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(0, 0, 40, 30);
    // Rows computed three at a time load the same lines, read ahead several rows a request
    // or one by one.
    for (int ahead : {0, 4, 1}) {
        TestGen* gen = makeGen(g);
        TestShift* s = shift(gen);
        s->setWindow(1, 2, 2, 3);
        s->rowsPerFork = 3;
        s->readAheadRows = ahead;
        Puller p;
        driveResult(p, s);
        p.begin(ZuiIRect(5, 10, 30, 20), 15);
        ASSERT_TRUE(p.pullAll(4));
        int next = 8;
        for (const auto& [first, count] : gen->requests) {
            EXPECT_EQ(first, next) << "read ahead " << ahead;
            EXPECT_LE(count, ahead ? ahead : 15);
            next = first + count;
        }
        EXPECT_EQ(next, 23) << "read ahead " << ahead;
        if (ahead == 0) {
            EXPECT_EQ(gen->requests.size(), 1u) << "15 short rows at once";
        }
        EXPECT_EQ(s->loadedLines, 15);
    }
    TestGen* gen = makeGen(g);
    TestShift* s = shift(gen);
    s->setWindow(1, 2, 2, 3);
    s->rowsPerFork = 1;
    s->readAheadRows = 1;
    Puller p;
    driveResult(p, s);
    p.begin(ZuiIRect(5, 10, 30, 20), 15);
    ASSERT_TRUE(p.pullAll(4));
    // h + b + t rows, each once, from row 10 - 2 to row 20 + 3 - 1, in order.
    ASSERT_EQ(gen->requests.size(), 15u);
    for (int i = 0; i < 15; i++) EXPECT_EQ(gen->requests[size_t(i)], std::make_pair(8 + i, 1));
    EXPECT_EQ(s->loadedLines, 15);
    EXPECT_EQ(s->lPad(), 0);
    EXPECT_EQ(s->rPad(), 0);
    EXPECT_EQ(s->bPad(), 0);
    EXPECT_EQ(s->prevTopLine(), 22);
    // Each new row brought one new line; the same row again brings none and loads nothing.
    EXPECT_EQ(s->skippedBuffers(), 0);
    ASSERT_EQ(p.pull(19, 1), &p.req);
    EXPECT_EQ(gen->requests.size(), 15u);
    EXPECT_LT(s->skippedBuffers(), 0);
    // Every window line was prepared once, over the whole line width.
    EXPECT_EQ(s->preProcessed, 15);
    EXPECT_EQ(s->preWidths.front(), 25 + 1 + 2);
    // The request grows by the margins; so does the domain.
    EXPECT_EQ(s->getIn()->getRoi(), ZuiIRect(4, 8, 32, 23));
    EXPECT_EQ(s->getOut()->getDod(), ZuiIRect(-1, -2, 42, 33));
}

TEST_F(MLinesTest, ACornerLoadsItsEdgeRowOnceAndCopiesIt) {
    GenParams g;
    g.width = 20;
    g.height = 12;
    g.dod = ZuiIRect(0, 0, 20, 12);
    TestGen* gen = makeGen(g);
    TestShift* s = shift(gen);
    s->setWindow(2, 0, 3, 0);
    Puller p;
    driveResult(p, s);
    p.begin(ZuiIRect(0, 0, 20, 4), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_EQ(s->bPad(), 3);
    EXPECT_EQ(s->lPad(), 2);
    ASSERT_EQ(gen->requests.size(), 1u);
    EXPECT_EQ(gen->requests[0], std::make_pair(0, 4)) << "rows 0 to 3, row 0 copied downward";
    // Copies of a prepared line are not prepared again.
    EXPECT_EQ(s->preProcessed, 4);
}

TEST_F(MLinesTest, NoEffectPassesTheInputThroughUntouched) {
    GenParams g;
    g.active = 31;
    g.dod = ZuiIRect(4, 3, 60, 40);
    TestGen* gen = makeGen(g);
    TestShift* s = shift(gen);
    s->setWindow(3, 3, 3, 3);
    s->dx->set(3);
    s->effect->set(0);
    EXPECT_EQ(s->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(s->getOut()->getDod(), g.dod);
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    EXPECT_EQ(s->getIn()->getRoi(), s->getResult()->getRoi()) << "not grown";
    EXPECT_EQ(s->nIBufs(), 0);
    EXPECT_TRUE(s->segments.empty());
}

TEST_F(MLinesTest, BypassReadsTheInputAndPreparesEachOutputRow) {
    GenParams g;
    g.dod = ZuiIRect(4, 3, 60, 40);
    TestGen* gen = makeGen(g);
    TestShift* s = shift(gen);
    s->setWindow(3, 3, 3, 3);
    s->getBypass()->set(1);
    EXPECT_NE(s->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(s->getOut()->getDod(), g.dod);
    Puller p;
    driveResult(p, s);
    p.begin(ZuiIRect(0, 5, 64, 15), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_EQ(s->getIn()->getRoi(), ZuiIRect(0, 5, 64, 15));
    EXPECT_EQ(s->preProcessed, 10);
    EXPECT_EQ(s->preWidths.front(), 64);
    EXPECT_TRUE(s->segments.empty());
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(MLinesTest, FailuresAnswerNull) {
    GenParams g;
    TestGen* gen = makeGen(g);
    TestShift* s = shift(gen);
    s->setWindow(1, 1, 1, 1);
    s->dx->set(1);
    s->dy->set(-1);
    // The input fails while the window loads, in the middle of a request, reading one row or
    // three at a time; the strip asked again gets every row right.
    for (int ahead : {1, 3}) {
        s->readAheadRows = ahead;
        Puller p;
        driveResult(p, s);
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        ASSERT_EQ(p.pull(0, 8), &p.req);
        gen->failFrom = gen->strips + 1;
        EXPECT_EQ(p.pull(8, 8), nullptr) << "read ahead " << ahead;
        EXPECT_NE(ZuiNode::getInterruptState(), 0);
        // The same strip asked again, within the same request.
        gen->failFrom = -1;
        ZuiNode::clearInterrupt();
        ASSERT_EQ(p.pull(8, 8), &p.req);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 64; x++)
                ASSERT_EQ(p.at<uint8_t>(x, y, 3), unitValue<uint8_t>(windowValue(g, 0, x + 1, y - 1, 3)))
                    << x << ", " << y << ", read ahead " << ahead;
    }
    s->readAheadRows = 0;
    {
        // An interrupted render gets no strip; a request for no channels comes back as it is.
        gen->failFrom = -1;
        Puller p;
        driveResult(p, s);
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        ZuiNode::setInterrupt();
        EXPECT_EQ(p.pull(0, 8), nullptr);
        p.begin(ZuiIRect(0, 0, 64, 48), 0);
        const int before = gen->strips;
        EXPECT_EQ(p.pull(0, 8), &p.req);
        EXPECT_EQ(gen->strips, before);
    }
}

} // namespace
