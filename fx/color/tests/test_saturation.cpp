// Saturation: the script function, the identity and its pass-through, the channels, the
// background pixel, and the pixels at the three depths (rounded and held to the range at 8
// and 16 bits, not clamped in float), inside and outside the domain.
#include "ZuiClassName.h"
#include "ZuiSaturation.h"
#include "ZuCpu.h"
#include "ZuiColorRows.h"
#include "fx_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// The rows that saturate four pixels at a time against the definition, pixel for pixel, at
// 8 and 16 bits: colours at the ends and the middle of the range in every combination and
// random ones, alpha left as it was, by factors that pull toward grey (0, a fraction), push
// away (rounding and clamping at both ends) or turn the colours over (negative); rows of
// every length up to a few steps, nothing written past the pixels a row says it did.
template <class T> void checkSaturatedRows() {
    const double full = Depth<T>::full;
    std::vector<std::array<double, 3>> rgb;
    const double edges[] = {0, 1, std::floor(full / 2), full - 1, full};
    for (double r : edges)
        for (double g : edges)
            for (double b : edges) rgb.push_back({r, g, b});
    uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 30000; k++)
        rgb.push_back({double((next() >> 8) % uint32_t(full + 1)),
                       double((next() >> 8) % uint32_t(full + 1)),
                       double((next() >> 8) % uint32_t(full + 1))});
    for (float s : {0.0f, 0.3f, 1.5f, 3.2f, -0.7f}) {
        SCOPED_TRACE(testing::Message() << 8 * sizeof(T) << " bits, factor " << s);
        std::vector<T> px(rgb.size() * 4 + 16, T(77));
        for (size_t i = 0; i < rgb.size(); i++) {
            px[4 * i] = T(i % uint32_t(full + 1));
            for (int c = 0; c < 3; c++) px[4 * i + 3 - size_t(c)] = T(rgb[i][size_t(c)]);
        }
        const std::vector<T> in = px;
        size_t at = 0;
        for (int len = 1; at < rgb.size(); len = len < 13 ? len + 1 : int(rgb.size())) {
            const int n = int(std::min(size_t(len), rgb.size() - at));
            const int done = zuiSaturateRow(&px[4 * at], n, s);
            ASSERT_EQ(done, n / 4 * 4);
            for (size_t i = at; i < at + size_t(done); i++) {
                double out[3];
                saturatedLevels(rgb[i].data(), s, out);
                ASSERT_EQ(px[4 * i], in[4 * i]) << "alpha of pixel " << i;
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(uint32_t(px[4 * i + 3 - size_t(c)]),
                              uint32_t(ZuiChannel<T>::fromScaled(float(out[c]))))
                        << "pixel " << i << " (" << rgb[i][0] << ", " << rgb[i][1] << ", "
                        << rgb[i][2] << "), channel " << c;
            }
            for (size_t i = at + size_t(done); i < at + size_t(n); i++)
                for (int c = 0; c < 4; c++) ASSERT_EQ(px[4 * i + size_t(c)], in[4 * i + size_t(c)]);
            at += size_t(n);
        }
        for (size_t i = rgb.size() * 4; i < px.size(); i++) ASSERT_EQ(px[i], T(77));
    }
}

TEST(SaturationRows, FourPixelsAtATimeAreTheDefinitionsLevels) {
    if (!zuHaveAvx2()) GTEST_SKIP() << "no AVX2";
    checkSaturatedRows<uint8_t>();
    checkSaturatedRows<uint16_t>();
}

} // namespace
