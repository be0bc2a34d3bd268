// The warp operators PinCushion, RBlur, Randomize and Turbulate on one worker (Twirl's own
// tests are in test_twirl.cpp): the nodes
// their script functions make, settings that change nothing, identity texts, each mapping
// against its definition (worked out here), the regions they read and the domains they
// make, pixel units, bounds on huge values, and renders in small strips that equal one
// strip although the warps read rows far from the strip's.
#include "ZuiClassName.h"
#include "ZuiMDA.h"
#include "ZuiNoise.h"
#include "warps_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class WarpsTest : public FxTest {
protected:
    static GenParams plate(int bytes = 1) {
        GenParams g; // 64 x 48
        g.bytes = bytes;
        g.active = 31;
        g.seed = 2;
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
        return g;
    }
    template <class W> static W* nodeOf(ZuiIPlug* out) { return dynamic_cast<W*>(out->getOwner()); }
    // The source positions of the sample at (x, y), with the number of pairs.
    static std::vector<float> sourcesOf(ZuiWarp* w, float x, float y) {
        std::vector<float> s(size_t(2 * std::max(w->maxSamples(), 1)));
        const int n = w->warp(s.data(), x, y, int(std::floor(x)), int(std::floor(y)), nullptr);
        s.resize(size_t(2 * n));
        return s;
    }
    static ZuiIRect regionFor(ZuiWarp* w, const ZuiIRect& roi) {
        Puller p(w->getOut());
        p.begin(roi, 15);
        return w->getPrescaleIn()->getRoi();
    }
};

TEST_F(WarpsTest, ScriptFunctionsMakeTheirNodes) {
    const struct {
        const char* name;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
        std::vector<const char*> arguments;
        std::vector<float> values;
        int maxSamples, overSampling;
    } cases[] = {
        {"PinCushion",
         [](ZuiPlug* in) { return PinCushion(in, "2", "0.5", "-1"); },
         {"overSampling", "xFactor", "yFactor"},
         {2, 0.5f, -1},
         1,
         2},
        {"RBlur",
         [](ZuiPlug* in) { return RBlur(in, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"); },
         {"xCenter", "yCenter", "iRadius", "oRadius", "aspectRatio", "damp", "amplitude", "quality",
          "mirror", "seed"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         128,
         1},
        {"Randomize",
         [](ZuiPlug* in) { return Randomize(in, "2", "1", "2", "3", "4", "5"); },
         {"overSampling", "seed", "xAmplitude", "yAmplitude", "xOffset", "yOffset"},
         {2, 1, 2, 3, 4, 5},
         1,
         2},
        {"Turbulate",
         [](ZuiPlug* in) { return Turbulate(in, "3", "1", "2", "3", "4", "5", "6", "7", "8"); },
         {"overSampling", "detail", "xNoiseScale", "yNoiseScale", "xAmplitude", "yAmplitude",
          "xOffset", "yOffset", "seed"},
         {3, 1, 2, 3, 4, 5, 6, 7, 8},
         1,
         3},
    };
    TestGen* gen = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gen = makeGen(plate());
        ZuiWarp* w = nodeOf<ZuiWarp>(c.make(gen->getOut()));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getParent(), top);
        EXPECT_EQ(w->className(), ZuiName(c.name));
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(c.name)), ZuiName("ZuiWarp"));
        EXPECT_EQ(w->getIn()->getInput(), gen->getOut());
        const ZuiPArray<ZuiPlug> args = w->getArguments();
        ASSERT_EQ(args.getCount(), int(c.arguments.size()));
        for (size_t i = 0; i < c.arguments.size(); i++) {
            EXPECT_EQ(args[int(i)]->getName(), ZuiName(c.arguments[i]));
            EXPECT_EQ(args[int(i)]->asFloat(), c.values[i]) << c.arguments[i];
        }
        EXPECT_EQ(w->maxSamples(), c.maxSamples);
        // RBlur keeps the sampling count at 1, hidden.
        EXPECT_EQ(w->overSampling(), c.overSampling);
    }
    // A saved 0 arrives as a null text and sets 0.
    ZuiPinCushion* z = nodeOf<ZuiPinCushion>(PinCushion(gen->getOut(), "1", nullptr, "3"));
    EXPECT_EQ(z->getXFactor()->asFloat(), 0.0f);
}

std::string tenDigits(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.10g", double(v));
    return b;
}

// Settings that change nothing keep the input's identity and pull it straight through;
// those that change pixels name the class, the input and the values the warp uses.
TEST_F(WarpsTest, IdentityTexts) {
    TestGen* gen = makeGen(plate());
    const char* in = gen->getOut()->getCacheId().text();
    const struct {
        const char* what;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
        std::string id; // empty: the input's
    } cases[] = {
        {"PinCushion 0, 0", [](ZuiPlug* i) { return PinCushion(i, "1", "0", "0"); }, ""},
        {"PinCushion below the rounding",
         [](ZuiPlug* i) { return PinCushion(i, "1", "0.0004", "0"); }, ""},
        {"PinCushion", [](ZuiPlug* i) { return PinCushion(i, "1", "1", "0"); },
         std::string("PinCushion(") + in + ",1,0,1,1)"},
        {"PinCushion rounded, sampled",
         [](ZuiPlug* i) { return PinCushion(i, "3", "0.12345", "-2.5"); },
         // The rounded factor is a float, written with 10 digits.
         std::string("PinCushion(") + in + "," + tenDigits(0.123f) + ",-2.5,1,3)"},
        {"PinCushion sampling below 1", [](ZuiPlug* i) { return PinCushion(i, "-4", "1", "0"); },
         std::string("PinCushion(") + in + ",1,0,1,1)"},
        {"RBlur amplitude 0",
         [](ZuiPlug* i) { return RBlur(i, "5", "6", "1", "10", "1", "2", "0", "1", "0", "0"); },
         ""},
        {"RBlur",
         [](ZuiPlug* i) { return RBlur(i, "5", "6", "1", "10", "2", "4", "0.5", "-3", "1", "7"); },
         std::string("RBlur(") + in + ",5,6,1,10,2,0.25,0.5,0,1,7,1,1)"},
        {"Randomize 0, 0", [](ZuiPlug* i) { return Randomize(i, "1", "3", "0", "0", "1", "2"); },
         ""},
        {"Randomize", [](ZuiPlug* i) { return Randomize(i, "2", "3", "1.5", "-2", "1", "2"); },
         std::string("Randomize(") + in + ",1,2,3,1.5,-2,1,2)"},
        {"Turbulate 0, 0",
         [](ZuiPlug* i) { return Turbulate(i, "1", "2", "10", "10", "0", "0", "0", "0", "0"); },
         ""},
        // Fewer than one octave is one.
        {"Turbulate",
         [](ZuiPlug* i) { return Turbulate(i, "1", "-2", "10", "20", "3", "4", "5", "6", "7"); },
         std::string("Turbulate(") + in + ",1,1,1,10,20,3,4,5,6,7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiIPlug* out = c.make(gen->getOut());
        if (c.id.empty()) {
            EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
        } else {
            EXPECT_EQ(out->getCacheId(), ZuiFx::makeIdentity("%s", c.id.c_str()));
        }
    }
    // Quality 0 reads nearest pixels: another overlap, another identity.
    ZuiIPlug* out = PinCushion(gen->getOut(), "1", "1", "0");
    nodeOf<ZuiWarp>(out)->getSettings()->quality()->set(0);
    EXPECT_EQ(out->getCacheId(), ZuiFx::makeIdentity("PinCushion(%s,1,0,0,1)", in));
}

template <class T> class WarpsDepthTest : public WarpsTest {};
TYPED_TEST_SUITE(WarpsDepthTest, AllDepths);

// Settings that change nothing pass the input through untouched, without a cache.
TYPED_TEST(WarpsDepthTest, NoChangePassesTheInputThrough) {
    typedef TypeParam T;
    const GenParams g = this->plate(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    const std::vector<WarpMaker> still = {
        {"PinCushion", [](ZuiPlug* i) { return PinCushion(i, "2", "0", "0"); }},
        {"RBlur",
         [](ZuiPlug* i) { return RBlur(i, "30", "20", "0", "40", "1", "1", "0", "1", "1", "0"); }},
        {"Randomize", [](ZuiPlug* i) { return Randomize(i, "2", "1", "0", "0", "3", "3"); }},
        {"Turbulate",
         [](ZuiPlug* i) { return Turbulate(i, "2", "3", "8", "8", "0", "0", "1", "1", "4"); }},
    };
    for (const auto& w : still) {
        SCOPED_TRACE(w.name);
        ZuiIPlug* out = w.make(gen->getOut());
        ZuiWarp* n = this->template nodeOf<ZuiWarp>(out);
        EXPECT_EQ(n->hasEffect(), 0);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 64, 48), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(7));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
        EXPECT_EQ(n->fillCount(), 0);
        EXPECT_EQ(out->getDod(), g.dod);
    }
}

TEST_F(WarpsTest, PinCushionReadsFurtherOutAwayFromTheCentreLines) {
    GenParams g = wholeFrame(plate(4), 100, 100);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = PinCushion(gen->getOut(), "1", "1", "0");
    ZuiPinCushion* n = nodeOf<ZuiPinCushion>(out);
    out->getCacheId();
    // Pixel (75, 99) is sampled at (75.5, 99.5).
    const float sx = 50.0f + 25.5f * (1.0f + (49.5f / 50.0f) * (49.5f / 50.0f));
    std::vector<float> s = sourcesOf(n, 75.5f, 99.5f);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0], sx);
    EXPECT_EQ(s[1], 99.5f);
    // It reads between column 99 and the background beyond the frame, on row 99.
    Puller p(out);
    p.begin(ZuiIRect(70, 90, 80, 100), 31);
    ASSERT_TRUE(p.pullAll());
    const float f = sx - 99.5f;
    EXPECT_NEAR(p.z(75, 99), (1 - f) * genValue(g, 99, 99, 4) + f * g.bg.z, 0.05);
    EXPECT_NEAR(p.at<float>(75, 99, 3), (1 - f) * genValue(g, 99, 99, 3) + f * g.bg.r, 1e-5);

    // With both factors, points on a centre line keep that coordinate.
    n->getYFactor()->set(2.0f);
    out->getCacheId();
    for (float v : {0.5f, 13.25f, 87.5f}) {
        s = sourcesOf(n, v, 50.0f);
        EXPECT_EQ(s[0], v);
        EXPECT_EQ(s[1], 50.0f);
        s = sourcesOf(n, 50.0f, v);
        EXPECT_EQ(s[0], 50.0f);
        EXPECT_EQ(s[1], v);
    }
}

// 0.0004 rounds to 0: the input's identity, yet the image passes the engine (resampled
// by the identity mapping, so the same pixels).
TEST_F(WarpsTest, PinCushionBelowTheRoundingStillResamples) {
    const GenParams g = plate(2);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = PinCushion(gen->getOut(), "1", "0.0004", "0");
    ZuiPinCushion* n = nodeOf<ZuiPinCushion>(out);
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(n->hasEffect(), 1);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll(16));
    EXPECT_GT(n->fillCount(), 0);
    EXPECT_TRUE(
        pixelsMatch<uint16_t>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

// Negative factors read from nearer in: the output reaches beyond the input, within the
// bounds; non-negative factors keep the input's domain. The region of interest is the box
// of the warped corners widened by the overlap, within the input's domain.
TEST_F(WarpsTest, PinCushionDomainAndRegion) {
    GenParams g = plate();
    g.dod = ZuiIRect(4, 2, 60, 46);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = PinCushion(gen->getOut(), "1", "1", "0.5");
    ZuiPinCushion* n = nodeOf<ZuiPinCushion>(out);
    EXPECT_EQ(out->getDod(), g.dod);
    n->getXFactor()->set(-1.0f);
    const ZuiIRect grown = out->getDod();
    // Corner (4, 2) under the negated factors (1, -0.5) about (32, 24) moves left; the
    // positive vertical factor keeps the rows.
    float c[2];
    ZuiPinCushion::map(1.0f, -0.5f, 32.0f, 24.0f, 4.0f, 2.0f, c);
    EXPECT_EQ(grown, ZuiIRect(int(c[0]), 2, 64 - int(c[0]), 46));
    EXPECT_LT(grown.x1, 4);
    n->getXFactor()->set(-1e6f);
    n->getYFactor()->set(-1e6f);
    EXPECT_EQ(out->getDod(), ZuiIRect(-32000, -32000, 32000, 32000));

    // The region: a small output box near the centre reads a box around it, one pixel wider
    // for the bilinear neighbours.
    n->getXFactor()->set(1.0f);
    n->getYFactor()->set(0.0f);
    // The corners read from x = 32 - 2 (1 + (6 / 24)^2) = 29.875 to 32 + 8 (1 + (6 / 24)^2) =
    // 40.5, within the box widened by 1.
    EXPECT_EQ(regionFor(n, ZuiIRect(30, 20, 40, 30)), ZuiIRect(29, 19, 41, 31));
    // Factors so large the corners go to infinity: the input's domain at most.
    n->getXFactor()->set(1e6f);
    EXPECT_EQ(regionFor(n, ZuiIRect(0, 0, 64, 48)), g.dod);
}

// A frame without width or height has no centre: nothing is bent, and nothing divides by 0.
TEST_F(WarpsTest, PinCushionOfAnEmptyFrameHasNoEffect) {
    GenParams g = wholeFrame(plate(), 0, 48);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = PinCushion(gen->getOut(), "1", "1", "1");
    EXPECT_EQ(nodeOf<ZuiWarp>(out)->hasEffect(), 0);
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(out->getDod(), g.dod);
}

// The radial blur's samples, worked out from its definition: N pairs along the line toward
// the centre, sample k at x - step (k + u) with u from the hash of the position and seed.
std::vector<float> rblurSamples(float x, float y, float cx, float cy, float length, int n,
                                float seed) {
    auto bits = [](float v) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    const float dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
    const float sx = dx / r * (length / float(n)), sy = dy / r * (length / float(n));
    uint32_t h = ZuiMDA::teaHash32(bits(x), bits(y), bits(seed) + 0x278C463Du, 0xA37258B4u,
                                   0x98765432u, 0x5AFF0155u);
    std::vector<float> s;
    for (int k = 0; k < n; k++) {
        const float w = float(k) + float(h) * 2.3283064e-10f;
        s.push_back(x - sx * w);
        s.push_back(y - sy * w);
        h = h * 66049u - 387102719u;
    }
    return s;
}

TEST_F(WarpsTest, RBlurSamplesAlongThePathToTheCentre) {
    TestGen* gen = makeGen(plate());
    // Centre (20, 10), inner radius 0 (so sqrt 2), band 40 wide, full length 0.5 x 40.
    ZuiIPlug* out = RBlur(gen->getOut(), "20", "10", "0", "40", "1", "1", "0.5", "1", "0", "3");
    ZuiRBlur* n = nodeOf<ZuiRBlur>(out);
    out->getCacheId();
    EXPECT_FLOAT_EQ(n->innerRadius(), 1.414f);
    EXPECT_FLOAT_EQ(n->outerRadius(), 40.0f);
    EXPECT_FLOAT_EQ(n->fullLength(), 20.0f);

    const float band = (20 - 1.414f) / (40 - 1.414f); // at 20 from the centre
    const struct {
        const char* what;
        float x, y, oRadius, damp, quality, amplitude;
        int mirror;
        float seed;
        int n;        // 1: not blurred
        float length; // signed length of the path
    } cases[] = {
        {"inside the inner radius", 20.5f, 11.0f, 40, 1, 1, 0.5f, 0, 3, 1, 0},
        {"just beyond it", 21.5f, 11.5f, 40, 1, 1, 0.5f, 0, 3, 2,
         20 * (std::sqrt(4.5f) - 1.414f) / (40 - 1.414f)},
        {"beyond the band: full length", 70.0f, 10.0f, 40, 1, 1, 0.5f, 0, 3, 20, 20},
        {"damp 1: linear in the band", 40.0f, 10.0f, 40, 1, 1, 0.5f, 0, 3, 9, 20 * band},
        {"damp 0: sharp in the band", 40.0f, 10.0f, 40, 0, 1, 0.5f, 0, 3, 1, 0},
        {"damp 0: full beyond it", 70.0f, 10.0f, 40, -2, 1, 0.5f, 0, 3, 20, 20},
        {"damp 0.5: squared", 40.0f, 10.0f, 40, 0.5f, 4, 0.5f, 0, 3, int(band * band * 20 * 4),
         band * band * 20},
        {"quality 0: two samples", 70.0f, 10.0f, 40, 1, 0, 0.5f, 0, 3, 2, 20},
        {"300 long at quality 1: 128 samples", 70.0f, 10.0f, 40, 1, 1, 7.5f, 1, 3, 128, 300},
        {"10 from the centre, without mirror: 10", 30.0f, 10.0f, 8, 1, 1, 6.25f, 0, 3, 10, 10},
        {"10 from the centre, mirrored: 50", 30.0f, 10.0f, 8, 1, 1, 6.25f, 1, 3, 50, 50},
        {"negative amplitude: outward", 70.0f, 10.0f, 40, 1, 1, -0.5f, 0, 3, 20, -20},
        {"another seed", 70.0f, 10.0f, 40, 1, 1, 0.5f, 0, 4, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        n->getORadius()->set(c.oRadius);
        n->getDamp()->set(c.damp);
        n->getQuality()->set(c.quality);
        n->getAmplitude()->set(c.amplitude);
        n->getMirror()->set(c.mirror);
        n->getSeed()->set(c.seed);
        out->getCacheId();
        const std::vector<float> got = sourcesOf(n, c.x, c.y);
        if (c.n == 1) {
            EXPECT_EQ(got, (std::vector<float>{c.x, c.y}));
            continue;
        }
        ASSERT_EQ(int(got.size()), 2 * c.n);
        const std::vector<float> s = rblurSamples(c.x, c.y, 20, 10, c.length, c.n, c.seed);
        for (size_t i = 0; i < s.size(); i++) ASSERT_NEAR(got[i], s[i], 1e-3) << i;
    }
    // The same position and seed give the same jitter; the jitters of two seeds differ.
    n->getORadius()->set(40.0f);
    n->getSeed()->set(3.0f);
    out->getCacheId();
    const std::vector<float> a = sourcesOf(n, 70, 10);
    EXPECT_EQ(sourcesOf(n, 70, 10), a);
    n->getSeed()->set(4.0f);
    out->getCacheId();
    EXPECT_NE(sourcesOf(n, 70, 10), a);
}

// The region of interest covers the paths of the output box's points, toward the centre (or
// away from it for a negative amplitude), within the input's domain; the domain grows by
// the reversed paths.
TEST_F(WarpsTest, RBlurRegionAndDomain) {
    GenParams g = wholeFrame(plate(), 200, 100);
    TestGen* gen = makeGen(g);
    // Centre (100, 50), full length 20.
    ZuiIPlug* out = RBlur(gen->getOut(), "100", "50", "0", "40", "1", "1", "0.5", "1", "0", "0");
    ZuiRBlur* n = nodeOf<ZuiRBlur>(out);
    // A box right of the centre reads toward it: 20 columns further left.
    EXPECT_EQ(regionFor(n, ZuiIRect(150, 45, 160, 55)), ZuiIRect(130, 45, 160, 55));
    EXPECT_EQ(n->getLinger(), 42);
    // Outward, 20 columns further right (and apart above and below), clipped to the input.
    n->getAmplitude()->set(-0.5f);
    EXPECT_EQ(regionFor(n, ZuiIRect(150, 45, 160, 55)), ZuiIRect(150, 43, 180, 57));
    EXPECT_EQ(regionFor(n, ZuiIRect(185, 45, 195, 55)), ZuiIRect(185, 43, 200, 57));
    // Blurring outward pulls the image inward: the domain stays.
    EXPECT_EQ(out->getDod(), g.dod);
    // Blurring inward pushes the edges outward.
    n->getAmplitude()->set(0.5f);
    EXPECT_EQ(out->getDod(), ZuiIRect(-20, -20, 220, 120));
    // An empty region stays empty.
    EXPECT_TRUE(regionFor(n, ZuiIRect(10, 10, 10, 30)).isEmpty());
}

// Randomize moves each sample within +-amplitude by a hash of its position: with only a
// horizontal amplitude pixels move only across.
TEST_F(WarpsTest, RandomizeMovesWithinTheAmplitudes) {
    GenParams g = plate();
    g.dod = ZuiIRect(0, 0, 64, 48);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = Randomize(gen->getOut(), "1", "5", "3", "0", "0", "0");
    ZuiRandomize* n = nodeOf<ZuiRandomize>(out);
    out->getCacheId();
    float most = 0;
    for (float y = 0.5f; y < 48; y += 1.25f)
        for (float x = 0.5f; x < 64; x += 0.75f) {
            const std::vector<float> s = sourcesOf(n, x, y);
            ASSERT_EQ(s[1], y);
            ASSERT_LT(std::fabs(s[0] - x), 3.0f);
            ASSERT_EQ(s[0], x + (2 * float(rnd3d(5, x, y, 123)) - 1) * 3);
            most = std::max(most, std::fabs(s[0] - x));
        }
    EXPECT_GT(most, 2.5f);
    // Region and domain grow by 3 columns each side, no rows.
    EXPECT_EQ(regionFor(n, ZuiIRect(10, 10, 20, 20)), ZuiIRect(7, 10, 23, 20));
    EXPECT_EQ(out->getDod(), ZuiIRect(-3, 0, 67, 48));
    // -2 displaces as 2, mirrored.
    n->getXAmplitude()->set(2.0f);
    n->getYAmplitude()->set(2.0f);
    out->getCacheId();
    const std::vector<float> two = sourcesOf(n, 7.5f, 9.5f);
    n->getXAmplitude()->set(-2.0f);
    n->getYAmplitude()->set(-2.0f);
    out->getCacheId();
    const std::vector<float> minus = sourcesOf(n, 7.5f, 9.5f);
    EXPECT_NEAR(minus[0] - 7.5f, -(two[0] - 7.5f), 1e-6);
    EXPECT_NEAR(minus[1] - 9.5f, -(two[1] - 9.5f), 1e-6);
    EXPECT_EQ(out->getDod(), ZuiIRect(-2, -2, 66, 50));
}

TEST_F(WarpsTest, TurbulateFollowsItsNoise) {
    TestGen* gen = makeGen(plate());
    ZuiIPlug* out = Turbulate(gen->getOut(), "1", "3", "10", "20", "4", "5", "1", "2", "7");
    ZuiTurbulate* n = nodeOf<ZuiTurbulate>(out);
    out->getCacheId();
    const std::vector<float> s = sourcesOf(n, 10.5f, 20.5f);
    const float nx = float(vfnoise3d(3, 11.5f, 22.5f, 7, 10, 20, 1));
    const float ny = float(vfnoise3d(3, 11.5f, 22.5f, 1014, 10, 20, 1));
    EXPECT_EQ(s[0], 10.5f + (2 * nx - 1) * 4);
    EXPECT_EQ(s[1], 20.5f + (2 * ny - 1) * 5);
    EXPECT_EQ(out->getDod(), ZuiIRect(-4, -5, 68, 53));

    // Octaves below one are one; noise sizes below 1 are 1.
    std::vector<float> octave, unit;
    for (int detail : {1, 0, -3}) {
        n->getDetail()->set(detail);
        n->getXNoiseScale()->set(0.25f);
        n->getYNoiseScale()->set(0.5f);
        out->getCacheId();
        std::vector<float> small = sourcesOf(n, 10.5f, 20.5f);
        n->getXNoiseScale()->set(1.0f);
        n->getYNoiseScale()->set(1.0f);
        out->getCacheId();
        std::vector<float> one = sourcesOf(n, 10.5f, 20.5f);
        EXPECT_EQ(small, one) << detail;
        if (octave.empty()) octave = one;
        EXPECT_EQ(one, octave) << detail;
    }
}

// Halving the pixel units (a proxy) halves sizes, amplitudes and offsets in pixels, never
// the seed: a node at half units with doubled settings is the full-unit node.
TEST_F(WarpsTest, PixelUnitsScaleSizesAmplitudesAndOffsets) {
    TestGen* gen = makeGen(plate());
    const struct {
        const char* what;
        std::function<ZuiIPlug*(ZuiPlug*)> half, full;
    } cases[] = {
        {"Randomize", [](ZuiPlug* i) { return Randomize(i, "1", "3", "8", "6", "10", "4"); },
         [](ZuiPlug* i) { return Randomize(i, "1", "3", "4", "3", "5", "2"); }},
        {"Turbulate",
         [](ZuiPlug* i) { return Turbulate(i, "1", "2", "40", "20", "8", "6", "10", "4", "3"); },
         [](ZuiPlug* i) { return Turbulate(i, "1", "2", "20", "10", "4", "3", "5", "2", "3"); }},
        {"RBlur",
         [](ZuiPlug* i) { return RBlur(i, "40", "20", "0", "30", "1", "1", "0.5", "1", "0", "3"); },
         [](ZuiPlug* i) {
             return RBlur(i, "20", "10", "0", "15", "1", "1", "0.5", "1", "0", "3");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiIPlug* a = c.half(gen->getOut());
        ZuiWarp* h = nodeOf<ZuiWarp>(a);
        h->getSettings()->xPixelUnit()->set(0.5f);
        h->getSettings()->yPixelUnit()->set(0.5f);
        ZuiIPlug* b = c.full(gen->getOut());
        ZuiWarp* f = nodeOf<ZuiWarp>(b);
        if (std::string(c.what) != "RBlur") {
            EXPECT_EQ(a->getCacheId(), b->getCacheId());
            for (float y : {3.5f, 17.25f})
                for (float x : {0.5f, 31.75f}) EXPECT_EQ(sourcesOf(h, x, y), sourcesOf(f, x, y));
        } else {
            // RBlur's identity holds the radii as given, in pixel units, so the two differ
            // there; beyond the outer radius their paths agree.
            a->getCacheId();
            b->getCacheId();
            EXPECT_EQ(sourcesOf(h, 40.5f, 10.5f), sourcesOf(f, 40.5f, 10.5f));
        }
    }
}

// Script values far beyond any image neither overflow nor ask for enormous regions: lengths
// and growths are held to 32000 pixels, and the region read stays within the input.
TEST_F(WarpsTest, HugeValuesStayWithinTheBounds) {
    const GenParams g = plate(4);
    TestGen* gen = makeGen(g);
    const std::vector<WarpMaker> huge = {
        {"PinCushion", [](ZuiPlug* i) { return PinCushion(i, "1", "1e30", "-1e30"); }},
        {"RBlur",
         [](ZuiPlug* i) {
             return RBlur(i, "1e30", "5", "0", "1e30", "1", "1", "1e30", "1e30", "1", "0");
         }},
        {"RBlur outward",
         [](ZuiPlug* i) {
             return RBlur(i, "30", "20", "0", "10", "0", "1", "-1e30", "1", "0", "0");
         }},
        {"Randomize",
         [](ZuiPlug* i) { return Randomize(i, "1", "1", "1e30", "-1e30", "1e30", "0"); }},
        {"Turbulate",
         [](ZuiPlug* i) {
             return Turbulate(i, "1", "2", "1e30", "1e-30", "-1e30", "1e30", "0", "0", "0");
         }},
        // Noise sizes beyond any float with an octave count to match: the octaves end once
        // every size is below 2, as for any finite size.
        {"Twirl",
         [](ZuiPlug* i) {
             return Twirl(i, "0", "1e9", "1e9", "1e9", "1e9", "1e9", "1e9", "1e9", "1");
         }},
        {"Turbulate of infinite sizes",
         [](ZuiPlug* i) {
             return Turbulate(i, "1", "2000000000", "1e39", "-1e39", "3", "3", "0", "0", "0");
         }},
    };
    const ZuiIRect bounds(-32000, -32000, 32000, 32000);
    for (const auto& w : huge) {
        SCOPED_TRACE(w.name);
        ZuiIPlug* out = w.make(gen->getOut());
        ZuiWarp* n = nodeOf<ZuiWarp>(out);
        const ZuiIRect d = out->getDod();
        EXPECT_EQ(d.intersect(bounds), d);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 64, 48), 31);
        const ZuiIRect r = n->getPrescaleIn()->getRoi();
        EXPECT_EQ(r.intersect(g.dod), r) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
        ASSERT_TRUE(p.pullAll(16));
        // Every pixel is a blend of the input's values and its background: no NaN.
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                ASSERT_TRUE(std::isfinite(p.at<float>(x, y, 0))) << x << "," << y;
                ASSERT_TRUE(std::isfinite(p.z(x, y))) << x << "," << y;
            }
    }
    // An oversampling beyond any render's reach is held to the most sub-positions, so that
    // the frame finishes.
    for (const char* n : {"1e9", "2147483647", "65"}) {
        ZuiIPlug* out = PinCushion(gen->getOut(), n, "0.5", "0.5");
        EXPECT_EQ(nodeOf<ZuiWarp>(out)->overSampling(), zuiMaxOverSampling) << n;
    }
}

// Warps whose samples lie rows away from their pixel keep, through their linger, every cell
// they still read: small strips give the image of one strip, at both qualities (Twirl too).
TEST_F(WarpsTest, SmallStripsEqualOneStrip) {
    for (int bytes : {1, 4}) {
        const GenParams g = tallPlate(bytes);
        TestGen* gen = makeGen(g);
        for (const WarpMaker& w : movingWarps())
            for (int quality : {0, 1}) {
                SCOPED_TRACE(std::string(w.name) + " at quality " + std::to_string(quality) + ", " +
                             std::to_string(bytes) + " bytes");
                ZuiIPlug* out = w.make(gen->getOut());
                nodeOf<ZuiWarp>(out)->getSettings()->quality()->set(quality);
                std::vector<unsigned char> colour[2];
                std::vector<float> depth[2];
                const int strips[2] = {260, 3};
                for (int k = 0; k < 2; k++) {
                    Puller p(out);
                    p.begin(ZuiIRect(0, 0, 40, 260), 31);
                    ASSERT_TRUE(p.pullAll(strips[k]));
                    colour[k] = p.color;
                    depth[k] = p.depth;
                }
                EXPECT_EQ(colour[1], colour[0]);
                EXPECT_EQ(depth[1], depth[0]);
            }
    }
}

// A column read at random rows up to 900 away: each cell is read now and then over 1800
// rows of output, with gaps of many cell heights between reads, and is still there.
TEST_F(WarpsTest, SparseReadsFindTheirCells) {
    GenParams g = wholeFrame(tallPlate(4), 1, 2000);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = Randomize(gen->getOut(), "1", "7", "0", "900", "0", "0");
    std::vector<float> depth[2];
    const int strips[2] = {2000, 3};
    for (int k = 0; k < 2; k++) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 1, 2000), 16);
        ASSERT_TRUE(p.pullAll(strips[k]));
        depth[k] = p.depth;
    }
    EXPECT_EQ(depth[1], depth[0]);
}

} // namespace
