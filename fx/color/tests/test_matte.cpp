// MDiv and MMult: the levels of the definition at 8 bits and in float, the pattern at the
// three depths, when they pass their input through, the channels and domain MMult gives an
// image without alpha or of alpha alone, their background pixels, identities and failures.
#include "ZuiClassName.h"
#include "ZuiMDiv.h"
#include "ZuiMMult.h"
#include "ZuCpu.h"
#include "fx_kit.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Makes a matte operator of the script function `fn` ("MDiv" or "MMult").
ZuiMonadic* matteOf(const char* fn, ZuiPlug* image, const char* ignoreZero) {
    ZuiIPlug* out = std::string(fn) == "MDiv" ? MDiv(image, ignoreZero) : MMult(image, ignoreZero);
    return dynamic_cast<ZuiMonadic*>(out->getOwner());
}

std::string matteText(ZuiIPlug* p) {
    return ZuiName::fromAtom(p->getCacheId()).text();
}

// What the definition makes of colour c by alpha a, both 0..1 values held at depth T: at 8
// and 16 bits the quotient or product of levels rounded to single precision, then to the
// nearest level and clamped; in float the plain quotient or product.
template <class T> double matteValue(bool divide, bool ignore, double c, double a) {
    const double full = Depth<T>::full;
    const double lc = double(unitValue<T>(c)), la = double(unitValue<T>(a));
    if (la == 0) return ignore ? lc / full : divide ? 1.0 : 0.0;
    if (la == full) return lc / full;
    if (Depth<T>::bytes == 4) return divide ? double(float(c) / float(a)) : double(float(c) * float(a));
    const double f = double(float(divide ? lc / (la / full) : lc * (la / full)));
    const double r = std::floor(f + 0.5);
    return (r > full ? full : r) / full;
}

class MatteTest : public FxTest {
protected:
    // One pixel per case across a row: alpha a, red, green and blue c (levels at 8 bits).
    TestGen* pixelsOf(const std::vector<std::pair<double, double>>& ca, int bytes) {
        GenParams g;
        g.width = int(ca.size());
        g.height = 1;
        g.bytes = bytes;
        g.dod = ZuiIRect(0, 0, g.width, 1);
        for (const auto& v : ca) g.pixels.insert(g.pixels.end(), {v.second, v.first, v.first, v.first, 0});
        return makeGen(g);
    }
};

TEST_F(MatteTest, ScriptFunctionsAndTheLevelsOfTheDefinition) {
    const struct {
        const char* fn;
        const char* ignoreZero;
        double c, a, want; // levels at 8 bits
    } table[] = {
        {"MDiv", "0", 100, 128, 199},  {"MDiv", "0", 200, 128, 255}, {"MDiv", "0", 100, 0, 255},
        {"MDiv", "1", 100, 0, 100},    {"MDiv", "0", 100, 255, 100}, {"MDiv", "0", 1, 2, 128},
        {"MMult", "0", 200, 128, 100}, {"MMult", "0", 200, 0, 0},    {"MMult", "1", 200, 0, 200},
        {"MMult", "0", 200, 255, 200}, {"MMult", "0", 255, 1, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.fn) + "(" + row.ignoreZero + ") of " + std::to_string(row.c) +
                     " by " + std::to_string(row.a));
        TestGen* gen = pixelsOf({{row.c, row.a}}, 1);
        ZuiMonadic* m = matteOf(row.fn, gen->getOut(), row.ignoreZero);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(m->className(), ZuiName(row.fn));
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(row.fn)), ZuiName("ZuiMonadic"));
        EXPECT_EQ(matteText(m->getOut()), std::string(row.fn) + "(" +
                                              gen->getOut()->getCacheId().text() + "," +
                                              row.ignoreZero + ")");
        Puller p(m->getOut());
        p.begin(ZuiIRect(0, 0, 1, 1), 15);
        ASSERT_TRUE(p.pullAll());
        for (int c = 1; c < 4; c++) EXPECT_EQ(p.at<uint8_t>(0, 0, c), row.want);
        EXPECT_EQ(p.at<uint8_t>(0, 0, 0), row.a) << "alpha unchanged";
    }
}

TEST_F(MatteTest, FloatIsNeitherClampedNorRounded) {
    TestGen* gen = pixelsOf({{0.8, 0.5}, {0.3, 0.0}, {0.3, 1.0}, {-0.5, 0.25}}, 4);
    const struct {
        const char* fn;
        float want[4];
    } table[] = {{"MDiv", {1.6f, 1.0f, 0.3f, -2.0f}}, {"MMult", {0.4f, 0.0f, 0.3f, -0.125f}}};
    for (const auto& row : table) {
        Puller p(matteOf(row.fn, gen->getOut(), "0")->getOut());
        p.begin(ZuiIRect(0, 0, 4, 1), 15);
        ASSERT_TRUE(p.pullAll());
        for (int x = 0; x < 4; x++) EXPECT_EQ(p.at<float>(x, 0, 3), row.want[x]) << row.fn << x;
    }
}

template <class T> class MatteDepthTest : public FxDepthTest<T> {};
TYPED_TEST_SUITE(MatteDepthTest, AllDepths);

// The pattern's sixteenths, alpha 0 and full among them, inside and outside the domain, over
// strips with row skips; the background pixel by the float rule, held to the depth by MMult.
TYPED_TEST(MatteDepthTest, ThePatternAndTheBackground) {
    typedef TypeParam T;
    GenParams g;
    g.width = 41;
    g.height = 19;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 2, 37, 16);
    g.bg = ZuiBPixel(0.5f, 0.2f, 0.3f, 0.9f, 4.0f);
    TestGen* gen = this->makeGen(g);
    for (const char* fn : {"MDiv", "MMult"})
        for (int ignore : {0, 1}) {
            SCOPED_TRACE(std::string(fn) + " " + std::to_string(ignore));
            const bool divide = std::string(fn) == "MDiv";
            ZuiMonadic* m = matteOf(fn, gen->getOut(), ignore ? "1" : "0");
            for (int strip : {1, 6, 19}) {
                Puller p(m->getOut());
                p.begin(ZuiIRect(0, 0, 41, 19), 31, 1, 3, 2);
                ASSERT_TRUE(p.pullAll(strip));
                EXPECT_TRUE(p.sparesUntouched());
                EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
                    const double v = genValue(g, x, y, c);
                    if (c == 0 || c == 4) return v;
                    return matteValue<T>(divide, ignore, v, genValue(g, x, y, 0));
                })) << "strips of " << strip;
            }
            ZuiBPixel want(0.5f, 0.2f, 0.3f, 0.9f, 4.0f);
            for (float* v : {&want.b, &want.g, &want.r}) *v = divide ? *v / 0.5f : *v * 0.5f;
            if (!divide) want.quantize(Depth<T>::bytes);
            EXPECT_EQ(m->getOut()->getBPixel(), want);
        }
}

// Without alpha, or with alpha alone, MDiv has nothing to divide; MMult multiplies by the
// background alpha, which every pixel has, or makes the colour of alpha alone from the
// background colour.
TEST_F(MatteTest, ImagesWithoutAlphaOrOfAlphaAlone) {
    const struct {
        const char* fn;
        const char* ignoreZero;
        int active;
        ZuiBPixel bg;
        bool passes;
        int outActive;
        double want; // the 8-bit level of green of a pixel holding 255, alpha 200
        bool emptyDomain;
    } table[] = {
        {"MDiv", "0", 14, ZuiBPixel(0.5f, 0, 0, 0), true, 14, 255, false},
        {"MDiv", "0", 1, ZuiBPixel(0.5f, 0, 0, 0), true, 1, 0, false},
        {"MMult", "0", 14, ZuiBPixel(1.0f, 0, 0, 0), true, 14, 255, false},
        {"MMult", "1", 14, ZuiBPixel(0.0f, 0, 0, 0), true, 14, 255, false},
        {"MMult", "0", 14, ZuiBPixel(0.5f, 0, 0, 0), false, 14, 128, false},
        {"MMult", "0", 14, ZuiBPixel(0.0f, 0.5f, 0.5f, 0.5f), false, 0, 0, true},
        {"MMult", "0", 14 | 16, ZuiBPixel(0.0f, 0, 0, 0), false, 16, 0, false},
        // Alpha alone: the grey background times alpha, 128 * 200 / 255.
        {"MMult", "0", 1, ZuiBPixel(0.0f, 0.5f, 0.5f, 0.5f), false, 5, 100, false},
        {"MMult", "0", 1, ZuiBPixel(0.0f, 0.0f, 0.0f, 0.0f), false, 1, 0, false},
        {"MMult", "0", 1, ZuiBPixel(0.0f, 0.0f, 0.5f, 0.25f), false, 15, 100, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.fn) + " on channels " + std::to_string(row.active) +
                     ", background alpha " + std::to_string(row.bg.a));
        GenParams g;
        g.width = 4;
        g.height = 3;
        g.active = row.active;
        g.dod = ZuiIRect(0, 0, 4, 3);
        g.bg = row.bg;
        g.pixels = {200, 255, 255, 255, 0};
        TestGen* gen = makeGen(g);
        ZuiMonadic* m = matteOf(row.fn, gen->getOut(), row.ignoreZero);
        ZuiIPlug* out = m->getOut();
        EXPECT_EQ(out->getCacheId() == gen->getOut()->getCacheId(), row.passes);
        EXPECT_EQ(out->getActive(), row.outActive);
        EXPECT_EQ(out->getDod(), row.emptyDomain ? ZuiIRect::nullIRect : g.dod);
        if (!row.emptyDomain && (row.outActive & 4)) {
            Puller p(out);
            p.begin(ZuiIRect(0, 0, 4, 3), 15);
            ASSERT_TRUE(p.pullAll());
            EXPECT_EQ(p.at<uint8_t>(1, 1, 2), row.want);
        }
    }
    // No alpha and a background alpha of 0: no colour, and a background colour of 0.
    GenParams g;
    g.active = 14;
    g.bg = ZuiBPixel(0.0f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(matteOf("MMult", makeGen(g)->getOut(), "0")->getOut()->getBPixel(),
              ZuiBPixel(0, 0, 0, 0, 0));
}

// The rows that multiply or divide four pixels at a time against the definition, pixel for
// pixel: at 8 bits every alpha with every colour level, at 16 bits every colour level with
// alphas at the edges (0, 1, the middle, one below full, full) and random pairs; alpha 0 kept
// or not; every colour channel asked for, or some (the others, and alpha, left as they were);
// rows of every length up to a few steps, nothing written past the pixels a row says it did.
template <class T> void checkMatteRows(bool divide) {
    const uint32_t full = uint32_t(Depth<T>::full);
    std::vector<std::pair<uint32_t, uint32_t>> ac; // alpha, colour
    if (full == 255) {
        for (uint32_t a = 0; a <= full; a++)
            for (uint32_t c = 0; c <= full; c++) ac.push_back({a, c});
    } else {
        for (uint32_t a : {0u, 1u, 2u, 255u, 32767u, 32768u, full - 1, full})
            for (uint32_t c = 0; c <= full; c++) ac.push_back({a, c});
        uint32_t seed = 99;
        for (int k = 0; k < 50000; k++) {
            seed = seed * 1664525u + 1013904223u;
            ac.push_back({(seed >> 8) % (full + 1), (seed * 7u >> 12) % (full + 1)});
        }
    }
    for (bool ignore : {false, true})
        for (int mask : {15, 2 | 8}) {
            SCOPED_TRACE(testing::Message()
                         << (divide ? "divided" : "multiplied") << ", " << 8 * sizeof(T)
                         << " bits, mask " << mask << (ignore ? ", alpha 0 kept" : ""));
            // Pixel i: alpha a, blue c, green and red other levels, so that each lane shows.
            std::vector<T> px(ac.size() * 4 + 4 * 4, T(77));
            for (size_t i = 0; i < ac.size(); i++) {
                const uint32_t a = ac[i].first, c = ac[i].second;
                const T p[4] = {T(a), T(c), T(full - c), T((c * 7 + 3) % (full + 1))};
                std::copy(p, p + 4, &px[4 * i]);
            }
            const std::vector<T> in = px;
            // Rows of 1 to 13 pixels, then the rest in one.
            size_t at = 0;
            for (int len = 1; at < ac.size(); len = len < 13 ? len + 1 : int(ac.size())) {
                const int n = int(std::min(size_t(len), ac.size() - at));
                const int done = divide ? zuiDivideRowByAlpha(&px[4 * at], n, mask, ignore)
                                        : zuiMultiplyRowByAlpha(&px[4 * at], n, mask, ignore);
                ASSERT_EQ(done, n / 4 * 4);
                for (size_t i = at; i < at + size_t(n); i++)
                    for (int c = 0; c < 4; c++) {
                        const T was = in[4 * i + size_t(c)];
                        T want = was;
                        if (i < at + size_t(done) && c > 0 && (mask & (1 << c)))
                            want = unitValue<T>(matteValue<T>(divide, ignore, double(was) / full,
                                                              double(in[4 * i]) / full));
                        ASSERT_EQ(uint32_t(px[4 * i + size_t(c)]), uint32_t(want))
                            << "alpha " << uint32_t(in[4 * i]) << ", channel " << c << " of "
                            << uint32_t(was);
                    }
                at += size_t(n);
            }
            for (size_t i = ac.size() * 4; i < px.size(); i++) ASSERT_EQ(px[i], T(77));
        }
}

TEST(MatteRows, FourPixelsAtATimeAreTheDefinitionsLevels) {
    if (!zuHaveAvx2()) GTEST_SKIP() << "no AVX2";
    for (bool divide : {false, true}) {
        checkMatteRows<uint8_t>(divide);
        checkMatteRows<uint16_t>(divide);
    }
}

TEST_F(MatteTest, AFailedInputAnswersNull) {
    for (const char* fn : {"MDiv", "MMult"}) {
        TestGen* gen = makeGen(GenParams());
        gen->failFrom = 1;
        Puller p(matteOf(fn, gen->getOut(), "0")->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        EXPECT_NE(p.pull(0, 4), nullptr) << fn;
        EXPECT_EQ(p.pull(4, 4), nullptr) << fn;
    }
}

} // namespace
