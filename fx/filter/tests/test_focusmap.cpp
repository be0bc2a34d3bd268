// FocusMap: the map of each depth (the band, the ramps, the extremes, the signs of dof and
// range, invert, NaN), the colour channels kept and the channels asked of the input, an image
// without depth, the background pixel, 16-bit and float images left unmapped, the identity
// and the saved form.
#include "ZuiClassName.h"
#include "ZuiFocusMap.h"
#include "script_kit.h"

#include <cmath>
#include <limits>

namespace {

// Two rows of pixels whose depths are `z`, their colours levels of their own.
GenParams focusRow(const std::vector<float>& z, int bytes = 1, int active = 31) {
    GenParams g;
    g.width = int(z.size());
    g.height = 2;
    g.bytes = bytes;
    g.active = active;
    g.dod = ZuiIRect(0, 0, g.width, g.height);
    g.bg = ZuiBPixel(0.2f, 0.4f, 0.6f, 0.8f, 7.0f);
    const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
    for (size_t i = 0; i < z.size(); i++) {
        for (size_t c = 0; c < 4; c++) g.pixels.push_back(std::floor(full * ((i + c * 3) % 5) / 4));
        g.pixels.push_back(z[i]);
    }
    return g;
}

class FocusMapTest : public ScriptFxTest {
protected:
    ZuiFocusMap* focusMap(TestGen* g, const char* focus, const char* dof, const char* range,
                          const char* invert) {
        return dynamic_cast<ZuiFocusMap*>(
            FocusMap(g->getOut(), focus, dof, range, invert)->getOwner());
    }
    static std::string idOf(ZuiIPlug* p) { return p->getCacheId().expand().text(); }
};

TEST_F(FocusMapTest, MapsEachDepthIntoAlphaAndKeepsTheColours) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> z = {10, 12, 8, 14, 16, 30, 6, 4, -5, 13, 7, nan};
    const struct {
        const char *dof, *range, *invert;
        std::vector<int> alpha;
    } cases[] = {
        // The band 8..12 is 128; the ramps reach 0 at 16 and 255 at 4: 14 is a quarter of
        // full scale (64), 13 is 0.375 (96), 7 is 0.625 (159), 6 is 0.75 (191).
        {"2", "6", "0", {128, 128, 128, 64, 0, 0, 191, 255, 255, 96, 159, 128}},
        {"-2", "-6", "0", {128, 128, 128, 64, 0, 0, 191, 255, 255, 96, 159, 128}},
        // A range below the band steps from 128 straight to 0 and 255 at its edges.
        {"2", "1", "0", {128, 128, 128, 0, 0, 0, 255, 255, 255, 0, 255, 128}},
        {"2", "6", "1", {127, 127, 127, 191, 255, 255, 64, 0, 0, 159, 96, 127}},
        // No band and no range: a step at the focus.
        {"0", "0", "0", {128, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 128}},
    };
    const GenParams g = focusRow(z);
    TestGen* gen = makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "dof " << c.dof << " range " << c.range << " invert " << c.invert);
        ZuiFocusMap* f = focusMap(gen, "10", c.dof, c.range, c.invert);
        Puller p(f->getOut());
        p.begin(ZuiIRect(0, 0, g.width, 2), 15, 1, 3);
        ASSERT_TRUE(p.pullAll(1));
        EXPECT_TRUE(p.sparesUntouched());
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < g.width; x++) {
                EXPECT_EQ(int(p.at<uint8_t>(x, y, 0)), c.alpha[size_t(x)]) << "depth " << z[x];
                for (int ch = 1; ch < 4; ch++)
                    EXPECT_EQ(p.at<uint8_t>(x, y, ch), unitValue<uint8_t>(genValue(g, x, y, ch)));
            }
        // The colours asked for and depth, never alpha, were asked of the input.
        EXPECT_EQ(gen->masks.back(), 14 | 16);
    }
}

TEST_F(FocusMapTest, IdentityNamesTheBandAndTheRange) {
    TestGen* gen = makeGen(focusRow({1, 2}));
    const std::string in = idOf(gen->getOut());
    const struct {
        const char *focus, *dof, *range, *invert, *text;
    } cases[] = {
        {"10", "2", "6", "0", "10,2,6,0)"},
        {"10", "-2", "-6", "1", "10,2,6,1)"},
        {"10", "2", "1", "0", "10,2,2,0)"}, // the range is never less than the band
        {"0.1", "0.25", "0", "0", "0.1000000015,0.25,0.25,0)"},
    };
    for (const auto& c : cases) {
        ZuiFocusMap* f = focusMap(gen, c.focus, c.dof, c.range, c.invert);
        EXPECT_EQ(idOf(f->getOut()), "FocusMap(" + in + "," + c.text);
    }
    ZuiFocusMap* f = focusMap(gen, "10", "2", "6", "0");
    EXPECT_EQ(ZuiClassName::findParent(f->className()), ZuiName("ZuiMonadic"));
    EXPECT_EQ(f->getOut()->getActive(), 31);
}

// Without depth every pixel, and the background, gets the map of the background's depth.
TEST_F(FocusMapTest, AnImageWithoutDepthGetsOneValue) {
    GenParams g = focusRow({1, 2, 3, 4, 5, 6}, 1, 15);
    g.dod = ZuiIRect(1, 0, 5, 2);
    TestGen* gen = makeGen(g);
    ZuiFocusMap* f = focusMap(gen, "10", "2", "6", "0"); // background depth 7: 159
    EXPECT_EQ(f->getOut()->getActive(), 15);
    Puller p(f->getOut());
    p.begin(ZuiIRect(-1, 0, 7, 2), 15);
    ASSERT_TRUE(p.pullAll());
    for (int y = 0; y < 2; y++)
        for (int x = -1; x < 7; x++) {
            EXPECT_EQ(int(p.at<uint8_t>(x, y, 0)), 159) << x;
            EXPECT_EQ(p.at<uint8_t>(x, y, 3), unitValue<uint8_t>(genValue(g, x, y, 3))) << x;
        }
    EXPECT_EQ(gen->masks.back(), 14);
    const ZuiBPixel bg = f->getOut()->getBPixel();
    EXPECT_FLOAT_EQ(bg.a, 159 / 255.0f);
    EXPECT_FLOAT_EQ(bg.z, 7.0f);
    EXPECT_FLOAT_EQ(bg.r, 0.8f);
}

// 16-bit and float images are not mapped: alpha is the input's, or its background's when it
// has none, and so is the output's background pixel.
TEST_F(FocusMapTest, SixteenBitAndFloatKeepTheInputsAlpha) {
    for (int bytes : {2, 4})
        for (int active : {31, 30}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, channels " << active);
            const GenParams g = focusRow({10, 14, 6, 30}, bytes, active);
            TestGen* gen = makeGen(g);
            ZuiFocusMap* f = focusMap(gen, "10", "2", "6", "0");
            Puller p(f->getOut());
            p.begin(ZuiIRect(0, 0, 4, 2), 15, 1, 2);
            ASSERT_TRUE(p.pullAll());
            EXPECT_TRUE(p.sparesUntouched());
            for (int x = 0; x < 4; x++)
                for (int c = 0; c < 4; c++) {
                    const double want = genValue(g, x, 1, c);
                    if (bytes == 2)
                        EXPECT_EQ(p.at<uint16_t>(x, 1, c), unitValue<uint16_t>(want)) << x;
                    else
                        EXPECT_EQ(p.at<float>(x, 1, c), float(want)) << x;
                }
            EXPECT_EQ(gen->masks.back(), 15 & active);
            EXPECT_EQ(f->getOut()->getBPixel(), gen->getOut()->getBPixel());
        }
}

// A grey image asked for red alone: its red is its green, which the node asks of its input.
TEST_F(FocusMapTest, AGreyImageAskedForRedGivesItsGrey) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        const GenParams g = focusRow({10, 14, 6, 30}, bytes, ZuiIBuf::Green | ZuiIBuf::Depth);
        TestGen* gen = makeGen(g);
        Puller p(focusMap(gen, "10", "2", "6", "0")->getOut());
        p.begin(ZuiIRect(0, 0, 4, 2), ZuiIBuf::Red | ZuiIBuf::Alpha);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(p.sparesUntouched());
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) {
                const double grey = genValue(g, x, y, 2);
                if (bytes == 1)
                    EXPECT_EQ(p.at<uint8_t>(x, y, 3), unitValue<uint8_t>(grey)) << x;
                else if (bytes == 2)
                    EXPECT_EQ(p.at<uint16_t>(x, y, 3), unitValue<uint16_t>(grey)) << x;
                else
                    EXPECT_EQ(p.at<float>(x, y, 3), float(grey)) << x;
            }
        if (bytes == 1) {
            EXPECT_EQ(int(p.at<uint8_t>(1, 0, 0)), 64);
        }
    }
}

TEST_F(FocusMapTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"8\", \"4\", \"1\", \"31\");\n"
              "F = FocusMap(A, 10, \"height / 2\", 6, 1);\n"
              "G = FocusMap(F);\n");
    ZuiIPlug* f = outOf(doc, "F");
    ASSERT_NE(f, nullptr) << m.text();
    EXPECT_EQ(dynamic_cast<ZuiFocusMap*>(f->getOwner())->getDof()->asFloat(), 2.0f);
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("F=FocusMap(A,10,height/2,6,1);"), std::string::npos) << text;
    EXPECT_NE(squeezed(text).find("G=FocusMap(F,0,0,0,0);"), std::string::npos) << text;
    expectReloads(text, {"F", "G"}, {f->getCacheId(), outOf(doc, "G")->getCacheId()});
}

} // namespace
