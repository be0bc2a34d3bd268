// HueKey: the windows around the source colour and the identity, the key of pixels of known
// colours at every depth with each setting (arithmetic, premultiplication, spill removal, a
// hue window wrapping around red), the stores of 8-bit and 16-bit alphas, a request without
// alpha, the channels, and the saved statement.
#include "ZuiHueKey.h"
#include "hue_kit.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The settings in the creator's order.
struct HueKeySettings {
    int preMultiply, spillRemove;
    double r, g, b, hueRange, hueFalloff, satRange, satFalloff, valRange, valFalloff;
    int arithmetic;
};

const HueKeySettings greenSource = {0, 0, 0, 1, 0, 0.1, 0.1, 0.1, 0.1, 1, 1, 0};

// The key of a pixel worked out from the definition in double precision: the source's and the
// pixel's hue, saturation and value, the windows, the fall-offs and the arithmetic, spill
// removal at float depth, premultiplication. Alpha is returned unclamped.
HueRgba hueKeyed(const HueKeySettings& k, const HueRgba& p, bool isFloat) {
    auto measure = [](double r, double g, double b, bool source, double& h, double& s) {
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
        h = s = 0;
        if (!source && !(mx > 0)) return;
        s = d / mx;
        if (!source && d == 0) {
            h = std::numeric_limits<double>::quiet_NaN();
            s = 0;
            return;
        }
        h = r == mx ? (g - b) / d : g == mx ? (b - r) / d + 2 : (r - g) / d + 4;
        h *= 60;
        if (h < 0) h += 360;
        h /= 360;
    };
    double H, S, h, s;
    measure(k.r, k.g, k.b, true, H, S);
    measure(p.r, p.g, p.b, false, h, s);
    const double V = 0.299 * k.r + 0.587 * k.g + 0.114 * k.b,
                 v = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
    struct W {
        double outerLo, coreLo, coreHi, outerHi;
    };
    auto window = [](double c, double range, double fall) {
        return W{c - range - fall, c - range, c + range, c + range + fall};
    };
    const W hw = window(H, k.hueRange, k.hueFalloff), sw = window(S, k.satRange, k.satFalloff),
            vw = window(V, k.valRange, k.valFalloff);
    auto within = [](double x, const W& w) { return x >= w.outerLo && x <= w.outerHi; };
    auto clamp = [](double x) { return x > 1 ? 1 : x < 0 ? 0 : x; };
    auto fall = [&](double x, const W& w) {
        return x < w.coreLo   ? clamp((x - w.outerLo) / (w.coreLo - w.outerLo))
               : x > w.coreHi ? clamp((x - w.outerHi) / (w.coreHi - w.outerHi))
                              : 1.0;
    };
    double key = 1;
    if (within(s, sw) && within(v, vw)) {
        double hh = h;
        bool inside = within(h, hw);
        if (!inside && hw.outerLo < 0 && within(h - 1, hw)) inside = true, hh = h - 1;
        if (!inside && hw.outerHi > 1 && within(h + 1, hw)) inside = true, hh = h + 1;
        if (inside) key = 1 - std::min({fall(s, sw), fall(v, vw), fall(hh, hw)});
    }
    const double alpha = k.arithmetic == 0                          ? clamp(key)
                         : k.arithmetic == 1 || k.arithmetic == 3 ? clamp(key) + p.a
                         : k.arithmetic == 2                        ? clamp(key) - p.a
                                                                    : key;
    HueRgba out = {p.r, p.g, p.b, alpha};
    if (isFloat && k.spillRemove == 1) {
        const int dominant = k.g > k.b && k.g > k.r ? 1 : k.r > k.b ? 0 : 2;
        if (dominant == 1 && h > 0.07 && h < 0.5) out.g *= 1 - s + 0.5 * s;
        if (dominant == 2 && h > 0.45 && h < 0.9) out.r *= 1 - s + 2 * s, out.b *= 1 - s;
        if (dominant == 0 && (h < 1.0 / 6 || h > 5.0 / 6)) out.r *= 1 - s + 0.5 * s;
    }
    if (k.preMultiply == 1) out.r *= alpha, out.g *= alpha, out.b *= alpha;
    return out;
}

class HueKeyTest : public HueNodeTest {
protected:
    ZuiHueKey* key(ZuiPlug* in, const HueKeySettings& k) {
        std::vector<std::string> t;
        for (double v : {double(k.preMultiply), double(k.spillRemove), k.r, k.g, k.b, k.hueRange,
                         k.hueFalloff, k.satRange, k.satFalloff, k.valRange, k.valFalloff,
                         double(k.arithmetic)}) {
            char b[32];
            std::snprintf(b, sizeof b, "%.9g", v);
            t.push_back(b);
        }
        ZuiIPlug* out = HueKey(in, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(),
                               t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str(),
                               t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str());
        return static_cast<ZuiHueKey*>(out->getOwner());
    }
    // The stored alpha against the definition's: float as it is; the integer part of
    // alpha x 255 at 8 bits and of alpha x 65535 + 0.5 at 16, after clamping into 0..1. A
    // level whose exact value lies within a thousandth of a level of the step may go either
    // way.
    static ::testing::AssertionResult alphaIs(const PulledFrame& f, int x, double alpha) {
        const double got = f.at(x, 0, 0);
        if (f.bytes == 4) {
            if (std::fabs(got - alpha) <= 1e-5) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "alpha " << got << " instead of " << alpha;
        }
        const double full = f.bytes == 1 ? 255 : 65535, a = alpha > 1 ? 1 : alpha < 0 ? 0 : alpha;
        const double exact = f.bytes == 1 ? a * full : a * full + 0.5, level = std::floor(exact);
        const double slack = exact - level < 1e-3 || exact - level > 1 - 1e-3 ? 1 : 0;
        if (std::fabs(got * full - level) <= slack) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel " << x << " alpha level " << got * full
                                             << " instead of " << level << " at " << f.bytes
                                             << " bytes";
    }
};

// The windows around a green source with the default ranges, the source's strongest channel,
// and the identity; a black source has no hue and no saturation.
TEST_F(HueKeyTest, WindowsAroundTheSource) {
    TestGen* gen = colours(4, {{0, 1, 0, 1}});
    ZuiHueKey* k = key(gen->getOut(), greenSource);
    const ZuiName id = k->getOut()->getCacheId();
    EXPECT_EQ(std::string(id.expand().text()),
              std::string("HueKey(") + gen->getOut()->getCacheId().expand().text() +
                  ",0,0,0,1,0,0.1,0.1,0.1,0.1,1,1,0)");
    const ZuiHueKey::Key& w = k->key();
    const struct {
        const char* name;
        ZuiHueKey::Window got;
        double want[4];
    } windows[] = {{"hue", w.hueWindow, {0.13333, 0.23333, 0.43333, 0.53333}},
                   {"saturation", w.satWindow, {0.8, 0.9, 1.1, 1.2}},
                   {"value", w.valWindow, {-1.413, -0.413, 1.587, 2.587}}};
    for (const auto& c : windows) {
        EXPECT_NEAR(c.got.outerLo, c.want[0], 1e-5) << c.name;
        EXPECT_NEAR(c.got.coreLo, c.want[1], 1e-5) << c.name;
        EXPECT_NEAR(c.got.coreHi, c.want[2], 1e-5) << c.name;
        EXPECT_NEAR(c.got.outerHi, c.want[3], 1e-5) << c.name;
    }
    EXPECT_EQ(w.dominant, 1);

    ZuiHueKey* black = key(colours(4, {{0, 1, 0, 1}})->getOut(), {0, 0, 0, 0, 0, 0.1, 0.1, 0.1,
                                                                  0.1, 1, 1, 0});
    black->getOut()->getCacheId();
    EXPECT_TRUE(std::isnan(black->key().hue));
    EXPECT_TRUE(std::isnan(black->key().sat));
    EXPECT_EQ(black->key().dominant, 2);
}

// Pixels of known colours (previous alpha 0.25 unless given) keyed with each setting at every
// depth, against the definition; the figures the definition gives at float depth are checked
// as they stand.
TEST_F(HueKeyTest, KeysOfKnownColoursAtEachDepth) {
    const std::vector<HueRgba> pixels = {
        {0, 1, 0, 1},         // pure green: inside every core
        {1, 0, 0, 0.25},      // pure red: outside
        {0.1, 0.9, 0.4, 0.25}, // hue 0.3958, saturation 0.8889: falls off by saturation
        {0, 1, 0.88, 0.25},   // hue 0.48, saturated, value in the core
        {0, 1, 0.9, 0.5},     // hue 0.4833: key 0.5
        {0.5, 0.5, 0.5, 0.25}, // grey: no hue, never inside
        {0, 0, 0, 0.25},      // black
        {0.2, 0.8, 0.2, 0.25}, // hue 1/3, saturation 0.75
        {1, 0, 0.3, 0.25},    // hue 0.95
        {0.2, 0.2, 0.8, 0.25}, // hue 2/3, saturation 0.75
        {0, 1, 1, 0.25},      // hue 0.5
    };
    HueKeySettings arith1 = greenSource, arith2 = greenSource, arith7 = greenSource,
                   pre1 = greenSource, pre2 = greenSource, spill = greenSource;
    arith1.arithmetic = 1, arith2.arithmetic = 2, arith7.arithmetic = 7;
    pre1.preMultiply = 1, pre2.preMultiply = 2, spill.spillRemove = 1;
    const HueKeySettings black = {0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1, 1, 1, 0};
    const HueKeySettings redSpill = {0, 1, 1, 0, 0, 0.1, 0.1, 0.1, 0.1, 1, 1, 0};
    const HueKeySettings blueSpill = {0, 1, 0, 0, 1, 0.1, 0.1, 0.1, 0.1, 1, 1, 0};
    // Figures at float depth: pixel, channel (0 alpha .. 3 red), value.
    struct Figure {
        int x, c;
        double v;
    };
    const struct Case {
        const char* name;
        HueKeySettings settings;
        std::vector<Figure> figures;
    } cases[] = {
        {"green source",
         greenSource,
         {{0, 0, 0}, {1, 0, 1}, {2, 0, 0.1111}, {3, 0, 0.4667}, {4, 0, 0.5}, {5, 0, 1}, {6, 0, 1}}},
        {"black source keys nothing", black, {{0, 0, 1}, {2, 0, 1}, {5, 0, 1}, {6, 0, 1}}},
        {"arithmetic 1 adds, outside too", arith1, {{0, 0, 1}, {1, 0, 1.25}, {4, 0, 1}}},
        {"arithmetic 2 subtracts", arith2, {{0, 0, -1}, {1, 0, 0.75}}},
        {"arithmetic 7 takes the key", arith7, {{0, 0, 0}, {1, 0, 1}}},
        {"preMultiply 1", pre1, {{4, 0, 0.5}, {4, 2, 0.5}, {4, 1, 0.45}, {1, 3, 1}}},
        {"preMultiply 2 acts as 0", pre2, {{4, 2, 1}, {4, 1, 0.9}}},
        {"green spill", spill, {{7, 2, 0.5}, {7, 3, 0.2}, {1, 3, 1}}},
        {"red source wraps and takes red spill", redSpill,
         {{8, 0, 0}, {8, 3, 0.5}, {8, 1, 0.3}, {10, 2, 1}, {10, 1, 1}}},
        {"blue spill", blueSpill, {{9, 3, 0.35}, {9, 1, 0.2}, {9, 2, 0.2}}},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bytes) + " bytes");
            ZuiHueKey* k = key(colours(bytes, pixels)->getOut(), c.settings);
            const PulledFrame f = pullFrame(k->getOut());
            ASSERT_EQ(f.width, int(pixels.size()));
            for (size_t x = 0; x < pixels.size(); x++) {
                HueRgba want = hueKeyed(c.settings, delivered(bytes, pixels[x]), bytes == 4);
                EXPECT_TRUE(alphaIs(f, int(x), want.a));
                if (bytes != 4)
                    for (double* v : {&want.r, &want.g, &want.b}) *v = *v < 0 ? 0 : *v > 1 ? 1 : *v;
                EXPECT_TRUE(pixelIs(f, int(x), want, ZuiIBuf::RGB));
            }
            if (bytes == 4) {
                for (const Figure& g : c.figures) {
                    EXPECT_NEAR(f.at(g.x, 0, g.c), g.v, 1e-4) << "pixel " << g.x << " channel " << g.c;
                }
            }
        }
}

// Alphas are stored truncated at 8 bits and rounded at 16, clamped into the range there.
TEST_F(HueKeyTest, StoresOfIntegerAlphas) {
    HueKeySettings add = greenSource;
    add.arithmetic = 1;
    // Keys 0, 0.41830 (8-bit) or 0.41667 (16-bit), 0.13043 or 0.11119, and 1 + 1.
    const std::vector<HueRgba> pixels = {{0, 1, 0, 0}, {0, 1, 0.85, 0}, {0.1, 0.9, 0.4, 0},
                                         {1, 0, 0, 1}};
    const int want[2][4] = {{0, 106, 33, 255}, {0, 27307, 7287, 65535}};
    for (int d = 0; d < 2; d++) {
        const int bytes = d + 1;
        SCOPED_TRACE(bytes);
        const PulledFrame f = pullFrame(key(colours(bytes, pixels)->getOut(), add)->getOut());
        const double full = bytes == 1 ? 255 : 65535;
        for (int x = 0; x < 4; x++) EXPECT_EQ(f.at(x, 0, 0) * full, want[d][x]) << x;
    }
}

// Without alpha in the request the rows pass untouched; the request to the input asks for all
// four channels it has, and the output has alpha when the input has colour.
TEST_F(HueKeyTest, RequestsAndChannels) {
    const std::vector<HueRgba> pixels = {{0, 1, 0, 1}, {0.2, 0.8, 0.2, 0.25}, {1, 0, 0.3, 0.5}};
    HueKeySettings all = greenSource;
    all.preMultiply = 1, all.spillRemove = 1;
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        TestGen* gen = colours(bytes, pixels);
        ZuiHueKey* k = key(gen->getOut(), all);
        const PulledFrame keyed = pullFrame(k->getOut(), ZuiIBuf::RGB),
                          source = pullFrame(colours(bytes, pixels)->getOut(), ZuiIBuf::RGB);
        for (int x = 0; x < 3; x++)
            for (int c = 1; c < 4; c++) EXPECT_EQ(keyed.at(x, 0, c), source.at(x, 0, c));
        EXPECT_EQ(gen->masks.back(), ZuiIBuf::RGBA);

        TestGen* colour = colours(bytes, pixels, ZuiIBuf::RGB);
        ZuiHueKey* fromColour = key(colour->getOut(), greenSource);
        EXPECT_EQ(fromColour->getOut()->getActive(), ZuiIBuf::RGBA);
        pullFrame(fromColour->getOut(), ZuiIBuf::Alpha);
        EXPECT_EQ(colour->masks.back(), ZuiIBuf::RGB);
        TestGen* matte = colours(bytes, pixels, ZuiIBuf::Alpha);
        EXPECT_EQ(key(matte->getOut(), greenSource)->getOut()->getActive(), 0);
    }
}

// The saved statement is the creator's call with the settings in order, and loads back with
// the same identity.
TEST_F(HueKeyTest, SavedAndReloaded) {
    load(doc, "G = KitGen(16, 4, 4, 15);\n"
              "K = HueKey(G, 1, 1, 0.2, 0.9, 0.1, 0.05, 0.2, 0.15, 0.3, 0.5, 0.25, 2);\n"
              "D = HueKey(G);\n");
    ASSERT_NE(outOf(doc, "K"), nullptr);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("K=HueKey(G,1,1,0.2,0.9,0.1,0.05,0.2,0.15,0.3,0.5,0.25,2);"),
              std::string::npos)
        << saved;
    EXPECT_NE(squeezed(saved).find("D=HueKey(G,0,0,0,0,0,0.1,0.1,0.1,0.1,1,1,0);"),
              std::string::npos)
        << saved;
    expectReloads(saved, {"K", "D"}, {outOf(doc, "K")->getCacheId(), outOf(doc, "D")->getCacheId()});
}

} // namespace
