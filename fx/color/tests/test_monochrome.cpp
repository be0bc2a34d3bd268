// Monochrome and Luminance: the script functions, the normalised weights in the identity,
// the channels, the background pixel and its clip of the request, and green at the three
// depths; a grey input and a request without green pass.
#include "ZuiClassName.h"
#include "ZuiMonochrome.h"
#include "fx_kit.h"

#include <cmath>
#include <string>

namespace {

std::string monoIdText(ZuiIPlug* p) {
    return ZuiName::fromAtom(p->getCacheId()).text();
}

class MonochromeTest : public FxTest {};

TEST_F(MonochromeTest, ScriptFunctionsWeightsAndIdentity) {
    TestGen* gen = makeGen(GenParams());
    const std::string in = gen->getOut()->getCacheId().text();
    ZuiIPlug* lum = Luminance(gen->getOut());
    ZuiMonochrome* m = dynamic_cast<ZuiMonochrome*>(lum->getOwner());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(m->className(), ZuiName("Monochrome")) << "Luminance makes a Monochrome node";
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Monochrome")), ZuiName("ZuiMonadic"));
    ASSERT_EQ(m->getArguments().getCount(), 3u);
    EXPECT_EQ(lum->getActive(), 1 | 4);

    // The weights given, as used: normalised unless they sum to exactly 1, the defaults when
    // they sum to 0.
    const struct {
        const char *r, *g, *b;
        float wr, wg, wb;
    } table[] = {
        {"1", "1", "1", 1.0f / 3, 1.0f / 3, 1.0f / 3},
        {"0.5", "0.25", "0.25", 0.5f, 0.25f, 0.25f},
        {"0", "0", "0", 0.3f / (0.3f + 0.59f + 0.11f), 0.59f / (0.3f + 0.59f + 0.11f),
         0.11f / (0.3f + 0.59f + 0.11f)},
        {"2", "0", "2", 0.5f, 0.0f, 0.5f},
    };
    for (const auto& row : table) {
        ZuiIPlug* out = Monochrome(gen->getOut(), row.r, row.g, row.b);
        char want[200];
        std::snprintf(want, sizeof want, "Monochrome(%s,%.10g,%.10g,%.10g)", in.c_str(),
                      double(row.wr), double(row.wg), double(row.wb));
        EXPECT_EQ(monoIdText(out), want) << row.r << " " << row.g << " " << row.b;
    }
    EXPECT_EQ(monoIdText(Monochrome(gen->getOut(), "1", "1", "1")),
              "Monochrome(" + in + ",0.3333333433,0.3333333433,0.3333333433)");
    // Weights of 0 act as the defaults: the same image as Luminance's.
    EXPECT_EQ(Monochrome(gen->getOut(), "0", "0", "0")->getCacheId(), lum->getCacheId());

    GenParams grey;
    grey.active = 4 | 1;
    TestGen* g = makeGen(grey);
    EXPECT_EQ(Luminance(g->getOut())->getCacheId(), g->getOut()->getCacheId());
}

// Green from the weights at each depth: in single precision on floats, with 15 fraction
// bits on integer levels (red's and blue's weights rounded, green's what they leave).
TEST_F(MonochromeTest, GreenAtEachDepth) {
    const struct {
        int bytes;
        const char *r, *g, *b;
        double rgb[3];
    } table[] = {
        {1, "0.3", "0.59", "0.11", {200, 100, 50}},
        {1, "1", "1", "1", {255, 255, 255}},
        {2, "0.5", "0.25", "0.25", {40000, 1000, 65535}},
        {4, "0.2", "0.7", "0.1", {0.8, 0.5, -0.2}},
        {4, "1", "0", "0", {1.25, 0.5, 0.25}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes, weights " + row.r + " " + row.g +
                     " " + row.b);
        GenParams g;
        g.width = 5;
        g.height = 4;
        g.bytes = row.bytes;
        g.dod = ZuiIRect(1, 1, 4, 3);
        g.bg = ZuiBPixel(0.5f, 0.1f, 0.2f, 0.7f, 0);
        g.pixels = {0, row.rgb[2], row.rgb[1], row.rgb[0], 0};
        ZuiIPlug* out = Monochrome(makeGen(g)->getOut(), row.r, row.g, row.b);
        float w[3] = {float(std::atof(row.r)), float(std::atof(row.g)), float(std::atof(row.b))};
        const float sum = w[0] + w[1] + w[2];
        if (sum != 1.0f)
            for (float& v : w) v /= sum;
        const double full = row.bytes == 1 ? 255 : row.bytes == 2 ? 65535 : 1;
        auto green = [&](const double rgb[3]) -> double {
            if (full == 1) return float(float(rgb[0]) * w[0] + float(rgb[1]) * w[1] + float(rgb[2]) * w[2]);
            const long kr = long(std::floor(w[0] * 32768.0 + 0.5)), kb = long(std::floor(w[2] * 32768.0 + 0.5));
            const long kg = 32768 - kr - kb;
            const long l[3] = {std::lround(rgb[0] * full), std::lround(rgb[1] * full), std::lround(rgb[2] * full)};
            return double((l[0] * kr + l[1] * kg + l[2] * kb) >> 15) / full;
        };
        // The background pixel: its colour the weighted sum, not held to the depth.
        const ZuiBPixel bg = out->getBPixel();
        const float lb = float(double(0.7f) * w[0] + double(0.2f) * w[1] + double(0.1f) * w[2]);
        EXPECT_EQ(bg.r, lb);
        EXPECT_EQ(bg.g, lb);
        EXPECT_EQ(bg.b, lb);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 5, 4), 15, 1, 2);
        ASSERT_TRUE(p.pullAll(3));
        EXPECT_TRUE(p.sparesUntouched());
        auto expected = [&](int x, int y, int c) -> double {
            if (c != 2) return genValue(g, x, y, c);
            const double in[3] = {genValue(g, x, y, 3), genValue(g, x, y, 2), genValue(g, x, y, 1)};
            return green(in);
        };
        if (row.bytes == 1)
            EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, expected));
        else if (row.bytes == 2)
            EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, expected));
        else
            EXPECT_TRUE(pixelsMatch<float>(p, 15, expected));
    }
    // Worked by hand: (200 * 9830 + 100 * 19334 + 50 * 3604) >> 15 is 124.
    GenParams g;
    g.pixels = {255, 50, 100, 200, 0};
    Puller p(Luminance(makeGen(g)->getOut()));
    p.begin(ZuiIRect(0, 0, 2, 2), 4);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint8_t>(1, 1, 2), 124);
}

// The background: a red one becomes (0.3, 0.3, 0.3); a black one stays black (and the request
// is clipped to the domain). A grey input and a request without green leave the rows alone.
TEST_F(MonochromeTest, BackgroundClipAndRowsLeftAlone) {
    GenParams red;
    red.bg = ZuiBPixel(0, 0, 0, 1, 0);
    const ZuiBPixel bg = Luminance(makeGen(red)->getOut())->getBPixel();
    EXPECT_NEAR(bg.r, 0.3, 1e-6);
    EXPECT_EQ(bg.g, bg.r);
    EXPECT_EQ(bg.b, bg.r);

    for (int k = 0; k < 3; k++) {
        GenParams g;
        g.width = 9;
        g.height = 5;
        g.active = k == 1 ? 4 | 1 : 15;
        g.dod = ZuiIRect(2, 1, 7, 4);
        ZuiIPlug* out = Luminance(makeGen(g)->getOut());
        EXPECT_EQ(out->getBPixel(), ZuiBPixel());
        const int mask = k == 2 ? 8 | 2 | 1 : 15;
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 9, 5), mask);
        ASSERT_TRUE(p.pullAll(2));
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, mask, [&](int x, int y, int c) {
            const bool in = x >= 2 && x < 7 && y >= 1 && y < 4;
            if (k == 0 && in && c == 2) {
                const unsigned r = unsigned(genValue(g, x, y, 3) * 255 + 0.5),
                               gg = unsigned(genValue(g, x, y, 2) * 255 + 0.5),
                               b = unsigned(genValue(g, x, y, 1) * 255 + 0.5);
                return double((r * 9830 + gg * 19334 + b * 3604) >> 15) / 255;
            }
            return genValue(g, x, y, c);
        })) << "case " << k;
    }
}

} // namespace
