// The compound blur (SBlur) and the channel blur (Blur): the stage sizes and kernel scales
// the expressions give on either side of the threshold, the axes blurred independently, the
// channels blurred and put back, and the nodes saved and loaded again.
#include "ZuiBlur.h"
#include "ZuiSBlur.h"
#include "ZuiCopy.h"
#include "ZuiResampler.h"
#include "script_kit.h"

#include <cmath>
#include <vector>

namespace {

class BlurTest : public ScriptFxTest {
protected:
    // The creators as a script calls them; omitted texts are the declared defaults.
    ZuiSBlur* sblur(ZuiPlug* image, const char* x, const char* y, const char* spread = "1",
                    const char* xf = "gauss", const char* yf = "gauss") {
        return dynamic_cast<ZuiSBlur*>(SBlur(image, x, y, spread, xf, yf)->getOwner());
    }
    ZuiBlur* blur(ZuiPlug* image, const char* x, const char* y, const char* channels) {
        return dynamic_cast<ZuiBlur*>(
            Blur(image, x, y, "1", "gauss", "gauss", channels)->getOwner());
    }
};

// Explicit float pixels: f(x, y, c) for c 0..3 and depth 4.
template <class F> GenParams explicitImage(int w, int h, int bytes, F&& f) {
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = bytes;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 5; c++) g.pixels.push_back(f(x, y, c));
    return g;
}

// The values the stages take for one axis, worked out from the blur's definition: kernel
// scale xPixels / 3 (to a thousandth of a pixel, times the pixel unit); above 2.25 a
// gaussian shrink to ceil(width / (0.75 scale / hermite) * 1.55) and an enlargement back.
struct StageCase {
    float xPixels, unit;
    int width;
    int stage1Width;
    float stage1Scale;
    int stage1Force;
    float stage2Scale;
    int stage2Force;
};

TEST_F(BlurTest, StageSizesAndKernelScalesFollowTheBlurSize) {
    const StageCase cases[] = {
        {0, 1, 720, 720, 0, 0, 0, 0},                     // nothing to do
        {0.99f, 1, 720, 720, 0, 0, 0, 0},                 // 0.33: too small to filter
        {1, 1, 720, 720, 0, 0, 1 / 3.0f, 1},              // just above a third
        {5, 1, 720, 720, 0, 0, 5 / 3.0f, 1},              // one pass at full size
        {6.75f, 1, 720, 720, 0, 0, 2.25f, 1},             // the threshold itself: one pass
        {6.76f, 1, 720, 661, 1.000977f, 1, 1.551514f, 1}, // shrink and enlarge
        {10, 1, 720, 447, 1.001344f, 1, 1.552083f, 1},    // hermite 1: 720 / 2.5 * 1.55
        {100, 1, 720, 90, 2.016129f, 1, 3.125f, 1},       // hermite 2 at 25
        {10, 0.5f, 720, 720, 0, 0, 5 / 3.0f, 1},          // a half proxy halves the scale
        {20, 0.5f, 360, 224, 1.003584f, 1, 1.555556f, 1}, // 3.333 after the unit
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "xPixels " << c.xPixels << ", unit " << c.unit);
        GenParams g;
        g.width = c.width;
        g.height = 10;
        g.dod = ZuiIRect(0, 0, c.width, 10);
        ZuiSBlur* b = sblur(makeGen(g)->getOut(), "0", "0");
        b->getSettings()->xPixelUnit()->set(c.unit);
        b->getXPixels()->set(c.xPixels);
        ZuiResampler* s1 = b->getStage1();
        ZuiResampler* s2 = b->getStage2();
        EXPECT_EQ(s1->getOutWidth()->asInt(), c.stage1Width);
        EXPECT_NEAR(s1->getXKernelScale()->asFloat(), c.stage1Scale, 1e-5);
        EXPECT_EQ(s1->getXForce()->asInt(), c.stage1Force);
        EXPECT_EQ(s2->getOutWidth()->asInt(), c.width) << "back to the input's size";
        EXPECT_NEAR(s2->getXKernelScale()->asFloat(), c.stage2Scale, 1e-5);
        EXPECT_EQ(s2->getXForce()->asInt(), c.stage2Force);
        // The vertical axis is neither resized nor filtered.
        EXPECT_EQ(s1->getOutHeight()->asInt(), 10);
        EXPECT_EQ(s1->getYKernelScale()->asFloat(), 0.0f);
        EXPECT_EQ(s2->getYKernelScale()->asFloat(), 0.0f);
        EXPECT_EQ(s1->getYForce()->asInt() + s2->getYForce()->asInt(), 0);
        EXPECT_EQ(b->getOut()->getWidth(), c.width);
        EXPECT_EQ(b->getOut()->getHeight(), 10);
    }
}

TEST_F(BlurTest, InnerStagesAndTheirFixedSettings) {
    GenParams g;
    MessageCapture m;
    ZuiSBlur* b = sblur(makeGen(g)->getOut(), "30", "30", "0", "box", "nonesuch");
    EXPECT_EQ(b->getStage1()->getName(), ZuiName("PipelineStage1"));
    EXPECT_EQ(b->getStage2()->getName(), ZuiName("PipelineStage2"));
    EXPECT_EQ(b->getStage1()->getParent(), b);
    // The shrinking stage is always gaussian; the blur's kernels are the enlarging stage's.
    EXPECT_EQ(b->getStage1()->getXFilter()->asString(), ZuiName("gauss"));
    EXPECT_EQ(b->getStage2()->getXFilter()->asString(), ZuiName("box"));
    EXPECT_EQ(b->getStage2()->getYFilter()->asString(), ZuiName("nonesuch"));
    b->getOut()->cacheId()->asVoid();
    // The resampler reports an unknown kernel, naming the stage.
    EXPECT_NE(m.text().find("PipelineStage2 unknown filter kernel nonesuch"), std::string::npos)
        << m.text();
    // spread 0 clips both stages to the frame and keeps kernel weight inside it.
    for (ZuiResampler* s : {b->getStage1(), b->getStage2()}) {
        EXPECT_EQ(s->getClipDod()->asInt(), 1);
        EXPECT_EQ(s->getBlackOut()->asInt(), 0);
    }
    b->getSpread()->set(1);
    EXPECT_EQ(b->getStage2()->getClipDod()->asInt(), 0);
    EXPECT_EQ(b->getStage2()->getBlackOut()->asInt(), 1);
    // The domain grows with spread 1 only.
    const ZuiIRect frame(0, 0, g.width, g.height);
    const ZuiIRect spread = b->getOut()->getDod();
    EXPECT_TRUE(spread.x1 < 0 && spread.x2 > g.width) << spread.x1 << " " << spread.x2;
    b->getSpread()->set(0);
    const ZuiIRect kept = b->getOut()->getDod();
    EXPECT_TRUE(kept.x1 >= 0 && kept.y1 >= 0 && kept.x2 <= g.width && kept.y2 <= g.height);
}

TEST_F(BlurTest, AnEmptyImageKeepsEveryValueFinite) {
    for (int w : {0, 40}) {
        GenParams g;
        g.width = w;
        g.height = w ? 0 : 30;
        g.dod = ZuiIRect(0, 0, g.width, g.height);
        ZuiSBlur* b = sblur(makeGen(g)->getOut(), "50", "50");
        for (const char* name : {"_xP", "_yP", "_xPl", "_yPl", "_iw", "_ih", "_fw", "_fh"})
            EXPECT_TRUE(std::isfinite(b->getHidden(name)->asFloat())) << name;
        for (ZuiResampler* s : {b->getStage1(), b->getStage2()}) {
            EXPECT_TRUE(std::isfinite(s->getXKernelScale()->asFloat()));
            EXPECT_TRUE(std::isfinite(s->getYKernelScale()->asFloat()));
        }
        EXPECT_EQ(b->getOut()->getWidth(), g.width);
        EXPECT_EQ(b->getOut()->getHeight(), g.height);
    }
}

// Every pixel against a function of (x, y, c) as pixelsMatch does, integer channels exactly
// and float values (float colour, depth) to within the rounding of a weighted sum.
template <class T, class F>
::testing::AssertionResult pixelsNear(const Puller& p, int mask, F&& expected) {
    for (int y = p.roi.y1; y < p.roi.y2; y++)
        for (int x = p.roi.x1; x < p.roi.x2; x++)
            for (int c = 0; c < 5; c++) {
                if (!(mask & (1 << c))) continue;
                const double want = c == 4 || Depth<T>::bytes == 4
                                        ? expected(x, y, c)
                                        : double(unitValue<T>(expected(x, y, c)));
                const double got = c == 4 ? p.z(x, y) : double(p.at<T>(x, y, c));
                const double tolerance =
                    c == 4 || Depth<T>::bytes == 4 ? 1e-5 * (1 + std::fabs(want)) : 0;
                if (std::fabs(got - want) > tolerance)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": " << got
                           << " instead of " << want;
            }
    return ::testing::AssertionSuccess();
}

template <class T> class BlurDepthTest : public BlurTest {};
TYPED_TEST_SUITE(BlurDepthTest, AllDepths);

// Rows of one value each: a horizontal blur changes nothing, whatever its size, as long as
// the kernel weight stays inside the frame (spread 0); the same for columns and a vertical
// blur. The pattern itself is changed by either.
TYPED_TEST(BlurDepthTest, EachAxisIsBlurredOnItsOwn) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    auto rows = [](int, int y, int c) { return c == 4 ? y : (y % 5) * 0.25 * (c + 1) / 4; };
    auto columns = [](int x, int, int c) { return c == 4 ? x : (x % 7) / 6.0 * (c + 1) / 4; };
    struct Case {
        const char* x;
        const char* y;
        bool byRows;
    } cases[] = {{"5", "0", true}, {"20", "0", true}, {"0", "6.76", false}, {"0", "40", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.x << " x " << c.y);
        const GenParams g =
            c.byRows ? explicitImage(37, 23, bytes, rows) : explicitImage(37, 23, bytes, columns);
        TestGen* gen = this->makeGen(g);
        ZuiSBlur* b = this->sblur(gen->getOut(), c.x, c.y, "0");
        Puller p(b->getOut());
        p.begin(ZuiIRect(0, 0, 37, 23), 31);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(
            pixelsNear<T>(p, 31, [&](int x, int y, int ch) { return genValue(g, x, y, ch); }));

        // Across the other axis the blur does change the pattern.
        ZuiSBlur* across = this->sblur(gen->getOut(), c.y, c.x, "0");
        Puller q(across->getOut());
        q.begin(ZuiIRect(0, 0, 37, 23), 15);
        ASSERT_TRUE(q.pullAll());
        EXPECT_FALSE(
            pixelsNear<T>(q, 15, [&](int x, int y, int ch) { return genValue(g, x, y, ch); }));
    }
}

TYPED_TEST(BlurDepthTest, NoBlurGivesTheInputsPixelsAndIdentity) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 3;
    TestGen* gen = this->makeGen(g);
    ZuiSBlur* b = this->sblur(gen->getOut(), "0", "0");
    ZuiBlur* cb = this->blur(gen->getOut(), "0", "0", "rgba");
    // The compound blur is the input itself; the channel blur makes the same pixels.
    EXPECT_EQ(b->getOut()->getCacheId(), gen->getOut()->getCacheId());
    for (ZuiIPlug* out : {b->getOut(), cb->getOut()}) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31);
        ASSERT_TRUE(p.pullAll(7));
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
}

// The channels not blurred: the complement of the channel text, in r, g, b, a, z order.
TEST_F(BlurTest, ChannelsNotToBlur) {
    const struct {
        const char* channels;
        const char* rest;
    } cases[] = {{"rgba", "z"}, {"a", "rgbz"}, {"RGB", "az"},
                 {"", "rgbaz"}, {"rgbaz", ""}, {"zq", "rgba"}};
    GenParams g;
    TestGen* gen = makeGen(g);
    for (const auto& c : cases) {
        ZuiBlur* b = blur(gen->getOut(), "4", "4", c.channels);
        EXPECT_EQ(b->getRChannels()->asString(), ZuiName(c.rest)) << c.channels;
        EXPECT_EQ(b->getCopy()->getChannels()->asString(), ZuiName(c.rest));
    }
}

// The channels named are the compound blur's; the others are the input's.
TYPED_TEST(BlurDepthTest, OnlyTheNamedChannelsAreBlurred) {
    typedef TypeParam T;
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(0, 0, 40, 30);
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 5;
    TestGen* gen = this->makeGen(g);
    ZuiSBlur* all = this->sblur(gen->getOut(), "9", "3");
    Puller whole(all->getOut());
    whole.begin(ZuiIRect(0, 0, 40, 30), 31);
    ASSERT_TRUE(whole.pullAll());
    const struct {
        const char* channels;
        int blurred; // internal mask: a 1, b 2, g 4, r 8, z 16
    } cases[] = {{"rgba", 15}, {"a", 1}, {"rz", 8 | 16}, {"", 0}, {"rgbaz", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ZuiBlur* b = this->blur(gen->getOut(), "9", "3", c.channels);
        Puller p(b->getOut());
        p.begin(ZuiIRect(0, 0, 40, 30), 31);
        ASSERT_TRUE(p.pullAll(4));
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                for (int ch = 0; ch < 4; ch++) {
                    const T want = (c.blurred & (1 << ch)) ? whole.at<T>(x, y, ch)
                                                           : unitValue<T>(genValue(g, x, y, ch));
                    ASSERT_EQ(p.at<T>(x, y, ch), want) << x << "," << y << " channel " << ch;
                }
                const float z = (c.blurred & 16) ? whole.z(x, y) : float(genValue(g, x, y, 4));
                ASSERT_EQ(p.z(x, y), z) << x << "," << y;
            }
    }
}

TEST_F(BlurTest, SavedUnderTheirClassNamesAndLoadedBack) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"48\", \"32\", \"2\", \"15\", \"1\");\n"
              "Soft = SBlur(Plate, \"12\", \"width / 8\", \"0\", \"box\", \"gauss\");\n"
              "Matte = Blur(Plate, \"3\", \"7.5\", \"1\", \"gauss\", \"triangle\", \"a\");\n");
    ZuiSBlur* soft = nodeOf<ZuiSBlur>(doc, "Soft");
    ZuiBlur* matte = nodeOf<ZuiBlur>(doc, "Matte");
    ASSERT_NE(soft, nullptr) << m.text();
    ASSERT_NE(matte, nullptr) << m.text();
    EXPECT_EQ(soft->getYPixels()->asFloat(), 6.0f);
    const ZuiName softId = soft->getOut()->getCacheId(), matteId = matte->getOut()->getCacheId();
    const std::string text = save(doc);
    EXPECT_NE(text.find("Soft = ZuiBlur(Plate, 12, width / 8, 0, \"box\", \"gauss\");"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Matte = Blur(Plate, 3, 7.5, 1, \"gauss\", \"triangle\", \"a\");"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("PipelineStage"), std::string::npos) << "inner nodes are not saved";

    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiSBlur* soft2 = nodeOf<ZuiSBlur>(again, "Soft");
    ZuiBlur* matte2 = nodeOf<ZuiBlur>(again, "Matte");
    ASSERT_NE(soft2, nullptr) << m.text();
    ASSERT_NE(matte2, nullptr) << m.text();
    EXPECT_EQ(soft2->getOut()->getCacheId(), softId);
    EXPECT_EQ(matte2->getOut()->getCacheId(), matteId);
    EXPECT_EQ(save(again), text);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

} // namespace
