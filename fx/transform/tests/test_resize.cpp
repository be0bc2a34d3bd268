// Resize: whole-pixel sizes from the requested ones and the pixel units, the fractional
// margins of sub-pixel sizes, the strip scale its consumers see, the transform record, the
// pixels of a box-filtered halving at the three depths, and the saved form.
#include "ZuiResampler.h"
#include "ZuiResize.h"
#include "script_kit.h"

namespace {

class ResizeTest : public ScriptFxTest {
protected:
    ZuiResize* resize(TestGen* g, const char* xs, const char* ys, const char* filter,
                      const char* subPixel) {
        return dynamic_cast<ZuiResize*>(Resize(g->getOut(), xs, ys, filter, subPixel)->getOwner());
    }
};

TEST_F(ResizeTest, WholePixelSizesAndMargins) {
    const struct {
        const char* xSize;
        float unit;
        const char* subPixel;
        int quality;
        int width;
        float margin;
    } cases[] = {
        {"320", 1, "0", 1, 320, 0},          {"100.5", 1, "1", 1, 101, 0.5f},
        {"100.5", 1, "0", 1, 101, 0},        {"100.5", 1, "1", 0, 101, 0}, // quality 0: no margin
        {"99.996", 1, "1", 1, 100, 0},       {"-5", 1, "0", 1, 0, 0},
        {"720", 0.5f, "0", 1, 360, 0},       {"width * 2", 1, "0", 1, 128, 0},
        {"100.25", 0.5f, "1", 1, 51, 0.87f}, // 50.125 rounds to 50.13
        {"1e30", 1, "0", 1, 32000, 0},       // bounded
    };
    GenParams g; // 64 x 48
    TestGen* gen = makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xSize << " at unit " << c.unit);
        ZuiResize* r = resize(gen, c.xSize, "height", "default", c.subPixel);
        r->getSettings()->xPixelUnit()->set(c.unit);
        r->getSettings()->quality()->set(c.quality);
        EXPECT_EQ(r->getXs()->asInt(), c.width);
        EXPECT_NEAR(r->getRm()->asFloat(), c.margin, 1e-5);
        EXPECT_EQ(r->getYs()->asInt(), 48);
        EXPECT_EQ(r->getTm()->asFloat(), 0.0f);
        EXPECT_EQ(r->getResampler()->getMargin(6)->asFloat(), r->getRm()->asFloat());
        EXPECT_EQ(r->getOut()->getWidth(), c.width);
    }
}

// Resize's rows are costly: its consumers ask strips of the resampler's scale, while the
// resampler reads its input at the input's own strip height.
TEST_F(ResizeTest, ConsumersAskStripsOfTheResamplersScale) {
    GenParams g;
    g.width = 1000;
    TestGen* gen = makeGen(g);
    ZuiResize* r = resize(gen, "2000", "96", "default", "0");
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 2000, 96));
    EXPECT_EQ(p.in->getStripScale(), ZuiResampler::stripScale);
    // 65536 x 16 / 8000 bytes a row: 131.07, raised to 136.
    EXPECT_EQ(p.in->getBestTileHeight(), 136);
    EXPECT_EQ(r->getResampler()->getRIn()->getStripScale(), 1);
    EXPECT_EQ(gen->getOut()->getStripScale(), 1);
}

TEST_F(ResizeTest, TransformRecordScalesInputToOutput) {
    GenParams g;
    g.width = 720;
    g.height = 486;
    g.dod = ZuiIRect(0, 0, 720, 486);
    ZuiResize* r = resize(makeGen(g), "360", "243", "box", "0");
    ZuiPlug* t = r->getTransform();
    ASSERT_NE(t, nullptr);
    const ZuiM4f& m = *static_cast<ZuiM4f*>(t->asPtr());
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[5], 0.5f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    // One kernel for both axes; the result never spreads beyond the frame.
    EXPECT_EQ(r->getResampler()->getXFilter()->asString(), ZuiName("box"));
    EXPECT_EQ(r->getResampler()->getYFilter()->asString(), ZuiName("box"));
    EXPECT_EQ(r->getResampler()->getClipDod()->asInt(), 1);
    const ZuiIRect d = r->getOut()->getDod();
    EXPECT_TRUE(d.x1 >= 0 && d.y1 >= 0 && d.x2 <= 360 && d.y2 <= 243);
}

template <class T> class ResizeDepthTest : public ResizeTest {};
TYPED_TEST_SUITE(ResizeDepthTest, AllDepths);

TYPED_TEST(ResizeDepthTest, DefaultsKeepTheImage) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 2;
    TestGen* gen = this->makeGen(g);
    ZuiResize* r = this->resize(gen, "width", "height", "default", "0");
    EXPECT_EQ(r->getOut()->getWidth(), 64);
    EXPECT_EQ(r->getOut()->getHeight(), 48);
    EXPECT_EQ(r->getOut()->getCacheId(), gen->getOut()->getCacheId());
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll(11));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

// Halving with a box: each output pixel is the mean of a 2 x 2 block of input pixels.
TYPED_TEST(ResizeDepthTest, BoxHalvingAveragesBlocks) {
    typedef TypeParam T;
    GenParams g;
    g.width = 32;
    g.height = 24;
    g.dod = ZuiIRect(0, 0, 32, 24);
    g.bytes = Depth<T>::bytes;
    g.seed = 9;
    TestGen* gen = this->makeGen(g);
    ZuiResize* r = this->resize(gen, "16", "12", "box", "0");
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 16, 12), 15);
    ASSERT_TRUE(p.pullAll(5));
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++)
            for (int c = 0; c < 4; c++) {
                double sum = 0;
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 2; i++) {
                        // The input's own values, in the depth's units.
                        const double v = genValue(g, 2 * x + i, 2 * y + j, c);
                        sum += Depth<T>::bytes == 4 ? v : double(unitValue<T>(v));
                    }
                const double got = double(p.at<T>(x, y, c));
                ASSERT_NEAR(got, sum / 4, Depth<T>::bytes == 4 ? 1e-6 : 0.5)
                    << x << "," << y << " channel " << c;
            }
}

TEST_F(ResizeTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"64\", \"48\", \"1\", \"15\", \"1\");\n"
              "R = Resize(A, \"width / 2\", \"36.5\", \"triangle\", \"1\");\n");
    ZuiResize* r = nodeOf<ZuiResize>(doc, "R");
    ASSERT_NE(r, nullptr) << m.text();
    EXPECT_EQ(r->getOut()->getWidth(), 32);
    EXPECT_EQ(r->getOut()->getHeight(), 37);
    const std::string text = save(doc);
    EXPECT_NE(text.find("R = Resize(A, width / 2, 36.5, \"triangle\", 1);"), std::string::npos)
        << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiResize* r2 = nodeOf<ZuiResize>(again, "R");
    ASSERT_NE(r2, nullptr) << m.text();
    EXPECT_EQ(r2->getOut()->getCacheId(), r->getOut()->getCacheId());
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
