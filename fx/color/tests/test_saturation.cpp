// Saturation: the script function, the identity and its pass-through, the channels, the
// background pixel, and the pixels at the three depths (rounded and held to the range at 8
// and 16 bits, not clamped in float), inside and outside the domain.
#include "ZuiClassName.h"
#include "ZuiSaturation.h"
#include "fx_kit.h"

#include <string>

namespace {

// The definition, on channel values as stored: L = 0.3 r + 0.59 g + 0.11 b in single
// precision, c' = L + s (c - L), or green = L alone when s is 0.
void saturatedLevels(const double in[3], float s, double out[3]) {
    const float r = float(in[0]), g = float(in[1]), b = float(in[2]);
    const float l = r * 0.3f + g * 0.59f + b * 0.11f;
    if (s == 0.0f) {
        out[0] = r, out[1] = l, out[2] = b;
        return;
    }
    out[0] = l + s * (r - l), out[1] = l + s * (g - l), out[2] = l + s * (b - l);
}

class SaturationTest : public FxTest {
protected:
    // A 4x3 image with one explicit pixel (levels at its depth) inside a domain of 2x2,
    // a background outside.
    GenParams saturationParams(int bytes, const double rgb[3], const ZuiBPixel& bg) {
        GenParams g;
        g.width = 4;
        g.height = 3;
        g.bytes = bytes;
        g.active = 31;
        g.dod = ZuiIRect(1, 1, 3, 3);
        g.bg = bg;
        g.pixels = {bytes == 4 ? 1.0 : bytes == 2 ? 65535 : 255, rgb[2], rgb[1], rgb[0], 5};
        return g;
    }
};

TEST_F(SaturationTest, ScriptFunctionIdentityAndChannels) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* out = Saturation(gen->getOut(), "0.5");
    ZuiSaturation* s = dynamic_cast<ZuiSaturation*>(out->getOwner());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(s->className(), ZuiName("Saturation"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Saturation")), ZuiName("ZuiMonadic"));
    ASSERT_EQ(s->getArguments().getCount(), 1u);
    EXPECT_EQ(s->getArguments()[0]->getName(), ZuiName("value"));
    const std::string in = gen->getOut()->getCacheId().text();
    EXPECT_EQ(std::string(ZuiName::fromAtom(out->getCacheId()).text()), "Saturation(" + in + ",0.5)");
    EXPECT_EQ(out->getActive(), 15);
    s->getValue()->set(1.0f);
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId()) << "1 changes nothing";
    s->getValue()->set(0.0f);
    EXPECT_EQ(out->getActive(), 1 | 4) << "a grey image";
    GenParams grey;
    grey.active = 4 | 1;
    EXPECT_EQ(Saturation(makeGen(grey)->getOut(), "3")->getActive(), 4 | 1);
}

// Each row: the depth, the factor, the pixel's red, green and blue in levels, and the
// background; expected pixels from the definition, held to the depth.
TEST_F(SaturationTest, PixelsAndBackgroundAtEachDepth) {
    const struct {
        int bytes;
        const char* value;
        double rgb[3];
        ZuiBPixel bg;
    } table[] = {
        {1, "0", {200, 100, 50}, ZuiBPixel(0, 0, 0, 1, 0)},
        {1, "2", {200, 100, 50}, ZuiBPixel(0, 0.25f, 0.5f, 0.75f, 0)},
        {2, "0.5", {40000, 20000, 10000}, ZuiBPixel(1, 0, 0, 1, 0)},
        {2, "3", {65535, 0, 30000}, ZuiBPixel()},
        {4, "2", {0.8, 0.5, 0.2}, ZuiBPixel(0, 0, 0, 1, 0)},
        {4, "0", {0.8, 0.5, 0.2}, ZuiBPixel(0.5f, 0.2f, 0.4f, 0.6f, 0)},
        {4, "-1", {1.5, -0.25, 0.5}, ZuiBPixel()},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes, value " + row.value);
        const GenParams g = saturationParams(row.bytes, row.rgb, row.bg);
        ZuiIPlug* out = Saturation(makeGen(g)->getOut(), row.value);
        const float s = float(std::atof(row.value));
        const double full = row.bytes == 1 ? 255 : row.bytes == 2 ? 65535 : 1;
        // The background through the float definition, then held to the depth.
        const double bgIn[3] = {row.bg.r, row.bg.g, row.bg.b};
        double bgOut[3];
        saturatedLevels(bgIn, s, bgOut);
        ZuiBPixel wantBg(row.bg.a, float(bgOut[2]), float(bgOut[1]), float(bgOut[0]), row.bg.z);
        wantBg.quantize(row.bytes);
        const ZuiBPixel bg = out->getBPixel();
        EXPECT_EQ(bg.r, wantBg.r);
        EXPECT_EQ(bg.g, wantBg.g);
        EXPECT_EQ(bg.b, wantBg.b);
        EXPECT_EQ(bg.a, wantBg.a);
        double levels[3];
        saturatedLevels(row.rgb, s, levels);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 4, 3), 15, 1, 1);
        ASSERT_TRUE(p.pullAll(2));
        EXPECT_TRUE(p.sparesUntouched());
        auto expected = [&](int x, int y, int c) -> double {
            if (c == 0) return genValue(g, x, y, 0);
            // Outside the domain the input's background as its depth holds it.
            const bool in = x >= 1 && x < 3 && y >= 1;
            double outside[3];
            const double held[3] = {genValue(g, 0, 0, 3) * full, genValue(g, 0, 0, 2) * full,
                                    genValue(g, 0, 0, 1) * full};
            saturatedLevels(held, s, outside);
            const double* l = in ? levels : outside;
            if (full == 1) return float(l[3 - c]);
            const double v = std::floor(l[3 - c] + 0.5);
            return (v < 0 ? 0 : v > full ? full : v) / full;
        };
        if (row.bytes == 1)
            EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, expected));
        else if (row.bytes == 2)
            EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, expected));
        else
            EXPECT_TRUE(pixelsMatch<float>(p, 15, expected));
    }
}

// The figures of the definition worked by hand: 0 on (200, 100, 50) gives green 124.5, stored
// as 125; 2 on (0.8, 0.5, 0.2) gives about (1.043, 0.443, -0.157), unclamped.
TEST_F(SaturationTest, WorkedFigures) {
    const double a[3] = {200, 100, 50};
    Puller p(Saturation(makeGen(saturationParams(1, a, ZuiBPixel()))->getOut(), "0"));
    p.begin(ZuiIRect(1, 1, 2, 2), 15);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint8_t>(1, 1, 2), 125);
    EXPECT_EQ(p.at<uint8_t>(1, 1, 3), 200);
    const double f[3] = {0.8, 0.5, 0.2};
    Puller q(Saturation(makeGen(saturationParams(4, f, ZuiBPixel()))->getOut(), "2"));
    q.begin(ZuiIRect(1, 1, 2, 2), 15);
    ASSERT_TRUE(q.pullAll());
    EXPECT_NEAR(q.at<float>(1, 1, 3), 1.043, 1e-3);
    EXPECT_NEAR(q.at<float>(1, 1, 2), 0.443, 1e-3);
    EXPECT_NEAR(q.at<float>(1, 1, 1), -0.157, 1e-3);
}

// A grey input, a request without colour and a factor of 1 leave the rows as the input made
// them; a failed input answers null.
TEST_F(SaturationTest, RowsLeftAloneAndFailures) {
    for (int k = 0; k < 3; k++) {
        GenParams g;
        g.width = 9;
        g.height = 5;
        g.active = k == 0 ? 4 | 1 : 15;
        g.dod = ZuiIRect(1, 1, 8, 4);
        g.bg = ZuiBPixel(0, 0.25f, 0.5f, 0.75f, 0);
        ZuiIPlug* out = Saturation(makeGen(g)->getOut(), k == 2 ? "1" : "0.25");
        const int mask = k == 1 ? 1 : g.active;
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 9, 5), mask);
        ASSERT_TRUE(p.pullAll(2));
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, mask, [&](int x, int y, int c) {
            return genValue(g, x, y, c);
        })) << "case " << k;
    }
    TestGen* failing = makeGen(GenParams());
    failing->failFrom = 0;
    Puller f(Saturation(failing->getOut(), "2"));
    f.begin(ZuiIRect(0, 0, 64, 48), 15);
    EXPECT_FALSE(f.pullAll(8));
}

} // namespace
