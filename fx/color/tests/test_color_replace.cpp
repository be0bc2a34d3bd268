// Colour replacement: a table of settings, each run at the three depths on a row of colours
// (the source itself, near and far colours, greys, a hue across the wrap) against the
// definition worked out here, with the cases the definition makes exact checked by value;
// the pass-through of the defaults, the channels announced and asked for, the background
// pixel, grey inputs and alpha-only requests.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiColorReplace.h"
#include "fx_kit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The thirteen texts, in argument order.
struct ReplaceSettings {
    const char* texts[13];
};

// The definition on one 0..1 pixel: hue, saturation and luma, the three tests (the wrap
// shifting the hue), the weights and the move; alpha w when affected (0 unselected).
struct ReplaceResult {
    double r, g, b, a;
    bool selected;
};
ReplaceResult replacedRef(const ReplaceSettings& s, double r, double g, double b, double a) {
    double v[13];
    for (int i = 0; i < 13; i++) v[i] = std::atof(s.texts[i]);
    // A replacement given as the name of its source is the source.
    for (int i = 0; i < 3; i++)
        if (std::isalpha(static_cast<unsigned char>(s.texts[4 + i][0]))) v[4 + i] = v[1 + i];
    const bool affect = v[0] != 0;
    auto hsl = [](double r, double g, double b, double& h, double& sat, double& l) {
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
        h = sat = 0;
        if (mx > 0) {
            const double d = mx - mn;
            sat = d / mx;
            if (sat != 0) {
                h = r == mx ? (g - b) / d : g == mx ? 2 + (b - r) / d : 4 + (r - g) / d;
                h /= 6;
                if (h < 0) h += 1;
            }
        }
        l = 0.299 * r + 0.587 * g + 0.114 * b;
    };
    double h0, s0, l0, h, sat, l;
    hsl(v[1], v[2], v[3], h0, s0, l0);
    hsl(r, g, b, h, sat, l);
    auto clamp01 = [](double x) { return std::min(1.0, std::max(0.0, x)); };
    const double hb[4] = {h0 - v[7], h0 + v[7], h0 - v[7] - v[8], h0 + v[7] + v[8]};
    const double sb[4] = {s0 - v[9], s0 + v[9], s0 - v[9] - v[10], s0 + v[9] + v[10]};
    const double li = clamp01(l0 - v[11]), hi = clamp01(l0 + v[11]);
    const double lb[4] = {li, hi, clamp01(li - v[12]), clamp01(hi + v[12])};
    const bool sl = sb[2] <= sat && sat <= sb[3] && lb[2] <= l && l <= lb[3];
    bool sel = false;
    if (sl && hb[2] <= h && h <= hb[3]) sel = true;
    if (sl && hb[2] < 0 && hb[2] + 1 <= h && h <= hb[3] + 1) h -= 1, sel = true;
    if (sl && hb[3] > 1 && hb[2] - 1 <= h && h <= hb[3] - 1) h += 1, sel = true;
    if (!sel) return {r, g, b, affect ? 0.0 : a, false};
    auto weight = [&](double x, const double* bd) {
        double w = 1;
        if (x < bd[0])
            w = (x - bd[2]) / (bd[0] - bd[2]);
        else if (x > bd[1])
            w = (x - bd[3]) / (bd[1] - bd[3]);
        return clamp01(w);
    };
    const double w = std::min({weight(sat, sb), weight(l, lb), weight(h, hb)});
    const double c[3] = {r, g, b};
    double out[3];
    for (int i = 0; i < 3; i++) out[i] = c[i] + (v[4 + i] - v[1 + i]) * w;
    return {out[0], out[1], out[2], affect ? w : a, true};
}

// The row of colours (r, g, b): levels of 1/255, which every depth holds exactly.
const double replaceRow[][3] = {{0.8, 0.4, 0.2}, {0.8, 0.4, 0.4}, {0.4, 0.2, 0.0}, {0.8, 0.4, 0.0},
                                {1.0, 0.0, 0.2}, {0.4, 0.4, 0.4}, {0.6, 0.6, 0.6}, {0.0, 0.0, 0.0},
                                {1.0, 0.0, 0.0}, {0.2, 0.6, 1.0}};
const int replaceRowCount = int(sizeof replaceRow / sizeof replaceRow[0]);

ZuiIPlug* replaceOf(ZuiPlug* in, const ReplaceSettings& s) {
    const char* const* t = s.texts;
    return ColorReplace(in, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10],
                        t[11], t[12]);
}

template <class T> class ColorReplaceTest : public FxDepthTest<T> {
protected:
    GenParams rowParams(int active = 31) {
        GenParams g;
        g.width = replaceRowCount;
        g.height = 2;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, replaceRowCount, 2);
        g.bg = ZuiBPixel(0.5f, 0.2f, 0.4f, 0.8f, 3.0f);
        const double full = Depth<T>::bytes == 4 ? 1 : Depth<T>::bytes == 2 ? 65535 : 255;
        for (const auto& c : replaceRow)
            for (double v : {0.6 * full, c[2] * full, c[1] * full, c[0] * full, 5.0})
                g.pixels.push_back(v);
        return g;
    }
};
TYPED_TEST_SUITE(ColorReplaceTest, AllDepths);

TYPED_TEST(ColorReplaceTest, ReplacementCases) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    const double full = isFloat ? 1 : Depth<T>::bytes == 2 ? 65535 : 255;
    const GenParams g = this->rowParams();
    TestGen* gen = this->makeGen(g);
    const struct {
        const char* name;
        ReplaceSettings s;
        // Pixels whose result the definition makes exact: index, r, g, b, alpha (-1: as is).
        std::vector<std::vector<double>> exact;
    } table[] = {
        {"ranges 0: only the source, by the whole offset",
         {{"0", "0.8", "0.4", "0.2", "0.6", "0.4", "0.6", "0", "0", "0", "0", "0", "0"}},
         {{0, 0.6, 0.4, 0.6, -1}, {1, 0.8, 0.4, 0.4, -1}, {2, 0.4, 0.2, 0.0, -1}}},
        {"a hue of 0.967 selected across the wrap, moved past 1",
         {{"0", "1", "0", "0", "0", "0", "1", "0.05", "0", "1", "0", "1", "0"}},
         {{4, 0.0, 0.0, isFloat ? 1.2 : 1.0, -1}, {8, 0.0, 0.0, 1.0, -1}, {9, 0.2, 0.6, 1.0, -1}}},
        {"a grey source selects greys by luma",
         {{"0", "0.4", "0.4", "0.4", "0.6", "0.4", "0.4", "0", "0", "0", "0", "0.1", "0"}},
         {{5, 0.6, 0.4, 0.4, -1}, {6, 0.6, 0.6, 0.6, -1}, {7, 0.0, 0.0, 0.0, -1}}},
        {"a luma falloff, alpha affected",
         {{"1", "0.8", "0.4", "0", "0.4", "0.4", "0", "0", "0", "0", "0", "0", "0.3"}},
         {{3, 0.4, 0.4, 0.0, 1.0}, {0, 0.8, 0.4, 0.2, 0.0}, {8, 1.0, 0.0, 0.0, 0.0}}},
        {"any alpha setting but 0 is on",
         {{"2", "0.8", "0.4", "0.2", "0.6", "0.4", "0.6", "0", "0", "0", "0", "0", "0"}},
         {{0, 0.6, 0.4, 0.6, 1.0}, {1, 0.8, 0.4, 0.4, 0.0}}},
        {"wide windows with falloffs",
         {{"0", "0.8", "0.4", "0.2", "0.4", "0.6", "0", "0.1", "0.2", "0.2", "0.3", "0.2", "0.2"}},
         {{0, 0.4, 0.6, 0.0, -1}}},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.name);
        ZuiIPlug* out = replaceOf(gen->getOut(), k.s);
        const bool affect = std::atoi(k.s.texts[0]) != 0;
        EXPECT_EQ(out->getActive(), 31);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, replaceRowCount, 2), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(p.sparesUntouched());
        const int asked = dynamic_cast<ZuiColorReplace*>(out->getOwner())->getIn()->getMask();
        EXPECT_EQ(asked & 14, 14);
        EXPECT_EQ(asked & 1, affect ? 0 : 1) << "an affected alpha is not asked of the input";
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < replaceRowCount; x++) {
                const ReplaceResult want =
                    replacedRef(k.s, genValue(g, x, y, 3), genValue(g, x, y, 2),
                                genValue(g, x, y, 1), genValue(g, x, y, 0));
                const double w[4] = {want.a, want.b, want.g, want.r};
                for (int c = 0; c < 4; c++) {
                    const double e = isFloat ? w[c] : std::min(1.0, std::max(0.0, w[c]));
                    EXPECT_NEAR(double(p.at<T>(x, y, c)) / full, e, isFloat ? 2e-6 : 1.01 / full)
                        << "pixel " << x << " channel " << c;
                }
                EXPECT_EQ(p.z(x, y), 5.0f);
            }
        for (const auto& e : k.exact) {
            const int x = int(e[0]);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(double(p.at<T>(x, 0, 3 - c)) / full, e[1 + c],
                            isFloat ? 1e-6 : 0.4 / full)
                    << "pixel " << x << " channel " << c;
            if (e[4] >= 0) {
                EXPECT_EQ(p.at<T>(x, 0, 0), unitValue<T>(e[4])) << "alpha of " << x;
            }
        }
    }
}

TYPED_TEST(ColorReplaceTest, DefaultsGreyInputsAndAlphaRequests) {
    typedef TypeParam T;
    const GenParams g = this->rowParams();
    TestGen* gen = this->makeGen(g);
    // The defaults, alpha affected or not: the input as it is.
    for (const char* affect : {"0", "1"}) {
        ZuiIPlug* out = ColorReplace(gen->getOut(), affect, "0.5", "0.25", "0", "rSource",
                                     "gSource", "bSource", "0.5", "0.5", "1", "1", "1", "1");
        EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId()) << affect;
        EXPECT_EQ(out->getActive(), 31);
        const ZuiBPixel bg = out->getBPixel(), inBg = gen->getOut()->getBPixel();
        for (int c = 0; c < 5; c++) EXPECT_EQ(bg.channel(c), inBg.channel(c));
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, replaceRowCount, 2), 31);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }

    // A grey input (green and alpha) is made colour from its green before the move: the grey
    // 0.4 pixels become (0.6, 0.4, 0.4), and the output carries all three colours.
    const GenParams grey = this->rowParams(4 | 1 | 16);
    TestGen* greyGen = this->makeGen(grey);
    ZuiIPlug* out = ColorReplace(greyGen->getOut(), "0", "0.4", "0.4", "0.4", "0.6", "0.4", "0.4",
                                 "0", "0", "0", "0", "0", "0");
    EXPECT_EQ(out->getActive(), 31);
    Puller& p = *new Puller(out);
    p.begin(ZuiIRect(0, 0, replaceRowCount, 2), 15);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(greyGen->masks.back() & 14, 4) << "only green is asked of a grey input";
    for (int x = 0; x < replaceRowCount; x++) {
        const bool hit = genValue(grey, x, 0, 2) == genValue(grey, 5, 0, 2);
        EXPECT_EQ(p.at<T>(x, 0, 3), unitValue<T>(hit ? 0.6 : genValue(grey, x, 0, 2))) << x;
        EXPECT_EQ(p.at<T>(x, 0, 1), unitValue<T>(genValue(grey, x, 0, 2))) << x;
    }
    // With alpha affected, an input without alpha gets one.
    GenParams rgb = this->rowParams(14 | 16);
    ZuiIPlug* keyed = ColorReplace(this->makeGen(rgb)->getOut(), "1", "0.8", "0.4", "0.2", "0.6",
                                   "0.4", "0.2", "0", "0", "0", "0", "0", "0");
    EXPECT_EQ(keyed->getActive(), 31);
    // The background moves too, when it is selected.
    ZuiIPlug* bgMove = ColorReplace(gen->getOut(), "0", "0.8", "0.4", "0.2", "0.6", "0.4", "0.2",
                                    "0", "0", "0", "0", "0", "0");
    EXPECT_EQ(bgMove->getBPixel().r, float(unitValue<T>(0.6)) / float(ZuiChannel<T>::full));

    // Alpha alone, alpha not affected: the input's strip untouched.
    ZuiIPlug* moved = ColorReplace(gen->getOut(), "0", "0.8", "0.4", "0.2", "0.6", "0.4", "0.6",
                                   "0", "0", "0", "0", "0", "0");
    Puller& a = *new Puller(moved);
    a.begin(ZuiIRect(0, 0, replaceRowCount, 2), 1);
    ASSERT_TRUE(a.pullAll());
    EXPECT_TRUE(pixelsMatch<T>(a, 1, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

class ColorReplaceNode : public FxTest {};

TEST_F(ColorReplaceNode, ScriptFunctionAndIdentity) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* out = ColorReplace(gen->getOut(), "1", "0.5", "0.25", "0", "0.75", "gSource",
                                 "bSource", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6");
    ZuiColorReplace* n = dynamic_cast<ZuiColorReplace*>(out->getOwner());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ColorReplace")), ZuiName("ZuiCMonadic"));
    EXPECT_EQ(n->getArguments().getCount(), 13u);
    EXPECT_EQ(std::string(ZuiName::fromAtom(out->getCacheId()).text()),
              std::string("ColorReplace(") + gen->getOut()->getCacheId().text() +
                  ",1,0.5,0.25,0,0.75,0.25,0,0.1,0.2,0.3,0.4,0.5,0.6)");
}

} // namespace
