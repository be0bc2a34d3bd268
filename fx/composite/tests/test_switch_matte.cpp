// SwitchMatte: the kernel's table of cases at the three depths (the matte, its complement, the
// colour multiplied or not, the channels asked), the choice of the matte channel and what it
// makes of the description (effect, channels, background pixel, kind of domain, identity), a
// Background lacking the channel, and the saved statement loaded back.
#include "ZuiSwitchMatte.h"
#include "compose_kit.h"

namespace {

class SwitchMatteTest : public ComposeTest {
protected:
    ZuiSwitchMatte* switchMatte(TestGen* f, TestGen* b, const char* channel, const char* mult,
                                const char* invert) {
        return dynamic_cast<ZuiSwitchMatte*>(
            SwitchMatte(f->getOut(), b ? b->getOut() : nullptr, "0", channel, mult, invert)
                ->getOwner());
    }
};

// A 0..1 value as the nearest level of an integer depth (background pixels are kept so).
double atLevel(double v, double full) {
    return full == 1 ? v : std::floor(v * full + 0.5) / full;
}

ComposeMaker switchMatteMaker(const char* channel, const char* mult, const char* invert) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return SwitchMatte(f, b, "0", channel, mult, invert); };
}

TEST_F(SwitchMatteTest, Kernel) {
    // The defaults: the Background's alpha, the colour multiplied by it.
    composeCheck("A 1 0", switchMatteMaker("A", "1", "0"),
                 {
                     {1, 15, {200, 100, 50, 255}, {128, 9, 9, 9}, {128, 50, 25, 128}},
                     {1, 15, {200, 100, 50, 255}, {255, 9, 9, 9}, {255, 100, 50, 255}},
                     {1, 15, {200, 100, 50, 255}, {0, 9, 9, 9}, {0, 0, 0, 0}},
                     {1, 1, {200, 100, 50, 255}, {128, 9, 9, 9}, {128, -1, -1, -1}},
                     {1, 9, {200, 100, 50, 255}, {128, 9, 9, 9}, {128, -1, -1, 128}},
                     {2, 15, {1, 40000, 40000, 65535}, {32768, 9, 9, 9}, {32768, 20000, 20000, 32768}},
                     {2, 15, {1, 65535, 65535, 65535}, {65534, 9, 9, 9}, {65534, 65534, 65534, 65534}},
                     {4, 15, {0.5, 2, 1, 0.25}, {0.5, 0, 0, 0}, {0.5, 1, 0.5, 0.125}},
                 });
    composeCheck("a 1 1", switchMatteMaker("a", "1", "1"),
                 {
                     {1, 15, {200, 100, 50, 255}, {255, 9, 9, 9}, {0, 0, 0, 0}},
                     {1, 15, {200, 100, 50, 255}, {127, 9, 9, 9}, {128, 50, 25, 128}},
                     {2, 15, {1, 40000, 40000, 65535}, {32767, 9, 9, 9}, {32768, 20000, 20000, 32768}},
                     {4, 15, {0.5, 2, 1, 0.25}, {0.25, 0, 0, 0}, {0.75, 1.5, 0.75, 0.1875}},
                 });
    // Without matteMult only alpha changes; a request without alpha is the Foreground's.
    composeCheck("a 0 0", switchMatteMaker("a", "0", "0"),
                 {
                     {1, 15, {200, 100, 50, 255}, {128, 9, 9, 9}, {128, 100, 50, 255}},
                     {1, 8, {200, 100, 50, 255}, {128, 9, 9, 9}, {-1, -1, -1, 255}},
                     {4, 15, {0.5, 2, 1, 0.25}, {0.125, 0, 0, 0}, {0.125, 2, 1, 0.25}},
                 });
    // Other channels of the Background.
    composeCheck("g 1 0", switchMatteMaker("g", "1", "0"),
                 {{1, 15, {200, 100, 50, 255}, {9, 7, 128, 5}, {128, 50, 25, 128}}});
    composeCheck("R 1 0", switchMatteMaker("R", "1", "0"),
                 {{2, 15, {1, 40000, 40000, 65535}, {9, 7, 5, 65535}, {65535, 40000, 40000, 65535}}});
}

// The channel used, and what it makes of the effect, the channels and the domain; each case
// on a Foreground of all four colour channels.
TEST_F(SwitchMatteTest, ChoiceOfTheMatteChannel) {
    const struct {
        const char* channel;
        const char* mult;
        int fgActive, bgActive;
        float bgAlpha, bgGreen;
        int mChannel, effect, active, dodType;
        float outAlpha; // background pixel's alpha
    } cases[] = {
        {"x", "1", 15, 15, 0, 0, 0, 0, 15, 1, 0},           // no channel: the Foreground
        {"", "1", 15, 15, 0, 0, 0, 0, 15, 1, 0},
        {"A", "1", 15, 15, 0.5f, 0, 1, 2, 15, 4, 0.5f},      // both domains
        {"a", "1", 15, 15, 0, 0, 1, 2, 15, 2, 0},            // matte 0 outside B: B's domain
        {"a", "1", 31, 15, 0, 0, 1, 2, 31, 4, 0},            // ... unless the Foreground has depth
        {"a", "0", 15, 15, 0, 0, 1, 2, 15, 4, 0},
        {"b", "1", 15, 5, 0.5f, 0.75f, 4, 2, 15, 4, 0.75f},  // grey Background: its green
        {"R", "1", 15, 5, 0.5f, 0.75f, 4, 2, 15, 4, 0.75f},
        {"r", "1", 15, 1, 0, 0.25f, 4, 2, 14, 1, 0.25f},     // missing: no alpha channel
        {"a", "1", 15, 14, 0, 0, 1, 2, 0, 1, 0},             // missing, constant 0: no colour
        {"a", "0", 15, 14, 0, 0, 1, 2, 14, 1, 0},
        {"g", "1", 1, 15, 0, 0.5f, 4, 2, 1, 4, 0.5f},        // alpha only, black background
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.channel << "\" mult " << c.mult << " on "
                                        << c.fgActive << "/" << c.bgActive);
        TestGen* f = composeRow({{1, 1, 1, 1}}, 1, c.fgActive);
        TestGen* b = composeRow({{1, 1, 1, 1}}, 1, c.bgActive, ZuiBPixel(c.bgAlpha, 0, c.bgGreen, 0));
        ZuiSwitchMatte* n = switchMatte(f, b, c.channel, c.mult, "0");
        ZuiIPlug* out = n->getOut();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 1, 1), 15);
        EXPECT_EQ(n->getMChannel()->asInt(), c.mChannel);
        EXPECT_EQ(n->getEffect()->asInt(), c.effect);
        EXPECT_EQ(out->getActive(), c.active);
        if (c.effect == 0) {
            EXPECT_EQ(out->getCacheId(), f->getOut()->getCacheId());
            continue;
        }
        EXPECT_EQ(n->getDodType()->asInt(), c.dodType);
        EXPECT_NEAR(out->getBPixel().a, atLevel(c.outAlpha, 255), 1e-6);
        EXPECT_EQ(composeId(out), "SwitchMatte(" + composeId(f->getOut()) + "," +
                                      composeId(b->getOut()) + ",0,\"" +
                                      ZuiIBuf::maskToStr(c.mChannel).text() + "\"," + c.mult +
                                      ",0)");
    }
}

// A Foreground of alpha alone whose background is grey is conformed to carry green (completed
// to red and blue) and alpha; a coloured background to carry all three colours.
TEST_F(SwitchMatteTest, AnAlphaForegroundGainsItsBackgroundColour) {
    for (float red : {0.5f, 0.25f}) {
        TestGen* f = composeRow({{255, 0, 0, 0}}, 1, 1, ZuiBPixel(0, 0.5f, 0.5f, red));
        TestGen* b = composeRow({{128, 0, 0, 0}}, 1, 15);
        ZuiSwitchMatte* n = switchMatte(f, b, "a", "1", "0");
        EXPECT_EQ(n->getIn1CreateChannels()->asString(), ZuiName(red == 0.5f ? "ga" : "rgba"));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 3, 1), 15);
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(p.at<uint8_t>(0, 0, 2), 64) << "the background's grey (128) times 128";
        EXPECT_EQ(p.at<uint8_t>(0, 0, 3), red == 0.5f ? 64 : 32);
    }
}

// A Background that lacks the channel: its background value is the matte everywhere, read
// from no pixel; the output has no alpha channel and the value is its background alpha.
template <class T> class SwitchMatteDepthTest : public SwitchMatteTest {};
TYPED_TEST_SUITE(SwitchMatteDepthTest, AllDepths);

TYPED_TEST(SwitchMatteDepthTest, MissingChannelMultipliesByItsBackgroundValue) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    const double M = Depth<T>::full;
    TestGen* f = this->composeRow({{M, 0.4 * M, 0.2 * M, M}, {0, M, 0, 0.5 * M}}, bytes, 15);
    TestGen* b = this->composeRow({{M, 0, 0, 0}, {M, 0, 0, 0}}, bytes, 1, ZuiBPixel(1, 0, 0.25f, 0));
    ZuiSwitchMatte* n = this->switchMatte(f, b, "r", "1", "0");
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getActive(), 14);
    EXPECT_NEAR(out->getBPixel().a, atLevel(0.25, M), 1e-6);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 2, 1), 14);
    ASSERT_TRUE(p.pullAll());
    // A quarter at the depth: level 64 of 255 and 16384 of 65535, products rounded.
    const double k = bytes == 4 ? 0.25 : std::floor(0.25 * M + 0.5);
    const double want[2][4] = {{0, 0.4 * M, 0.2 * M, M}, {0, M, 0, 0.5 * M}};
    for (int x = 0; x < 2; x++)
        for (int c = 1; c < 4; c++) {
            const double v = std::floor(want[x][c] + 0.5);
            const double expected = bytes == 4 ? want[x][c] * k : std::floor((v * k + (M - 1) / 2) / M);
            EXPECT_NEAR(double(p.at<T>(x, 0, c)), expected, bytes == 4 ? 1e-6 : 0)
                << "pixel " << x << " channel " << c;
        }
}

TEST_F(SwitchMatteTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"8\", \"6\", \"2\", \"15\", \"1\");\n"
              "B = KitGen(\"8\", \"6\", \"2\", \"15\", \"2\");\n"
              "S = SwitchMatte(A, B, \"0\", \"g\", \"0\", \"1\");\n"
              "D = SwitchMatte(A, B);\n");
    ZuiIPlug* s = outOf(doc, "S");
    ZuiIPlug* d = outOf(doc, "D");
    ASSERT_NE(s, nullptr) << m.text();
    ASSERT_NE(d, nullptr) << m.text();
    const std::string a = composeId(outOf(doc, "A")), b = composeId(outOf(doc, "B"));
    EXPECT_EQ(composeId(s), "SwitchMatte(" + a + "," + b + ",0,\"g\",0,1)");
    EXPECT_EQ(composeId(d), "SwitchMatte(" + a + "," + b + ",0,\"a\",1,0)");
    const std::string text = save(doc);
    EXPECT_NE(text.find("S = SwitchMatte(A, B, 0, \"g\", 0, 1);"), std::string::npos) << text;
    EXPECT_NE(text.find("D = SwitchMatte(A, B, 0, \"A\", 1, 0);"), std::string::npos) << text;
    expectReloads(text, {"S", "D"}, {s->getCacheId(), d->getCacheId()});
}

} // namespace
