// LumaKey: a table of luminances and settings against the alpha each gives, at the three
// depths; grey and alpha-only inputs, the colour multiplied by the new alpha, the keyed and
// quantised background, the identity text, the channels asked of the input, failures, and the
// same image with one worker and eight.
#include "ZuiLumaKey.h"
#include "fx_kit.h"

#include <cmath>
#include <limits>

namespace {

// A want of +inf or -inf stands for the far sides of a step: at least 1 or at most 0 (an
// unclamped float step is steep, an integer one saturates).
const double lumaKeyAbove = std::numeric_limits<double>::infinity();

struct LumaKeyCase {
    const char *lo, *hi, *loSmooth, *hiSmooth;
    double x;        // the luminance, on the 0..1 scale
    double want;     // the alpha worked out by hand, before quantising
    bool exact;      // the blends end at exactly 0 or 1
    bool floatOnly;  // a luminance an integer depth cannot hold
};

const LumaKeyCase lumaKeyCases[] = {
    {"0.2", "0.8", "0", "0", 0.5, 0.5, false, false},
    {"0.2", "0.8", "0", "0", 0.1, -1.0 / 6, false, false}, // 0 once quantised
    {"0.2", "0.8", "0", "0", 0.95, 1.25, false, false},     // full once quantised
    {"0.8", "0.2", "0", "0", 0.5, 0.5, false, false},       // inverted
    {"0.8", "0.2", "0", "0", 0.7, 1.0 / 6, false, false},
    {"0.2", "0.8", "1", "0", 0.0, 0.0, true, false},
    {"0.2", "0.8", "1", "0", -0.25, 0.0, true, true},
    // The lower blend from 0 to L = 0.5: a = 0.5, P = 0.5 / 0.3, so 0.5 (0.19 / 0.5)^P.
    {"0.2", "0.8", "1", "0", 0.19, 0.0996803, false, false},
    {"0.2", "0.8", "0", "0.5", 1.0, 1.0, true, false},
    {"0.2", "0.8", "0", "0.5", 1.5, 1.0, true, true},
    // The upper blend from H = 0.65 (b = 0.75) to 1: Q = k (1 - H) / (1 - b) = 7/3, so
    // 0.75 + 0.25 (1 - 0.5^Q) halfway.
    {"0.2", "0.8", "0", "0.5", 0.825, 0.9503937, false, false},
    // hiVal above 1: the blend starts at H = 1.1, past which the alpha is 1.
    {"0.2", "1.4", "0", "0.5", 1.05, 0.85 / 1.2, false, true},
    {"0.2", "1.4", "0", "0.5", 1.15, 1.0, true, true},
    // lo = hi: a step, rising for a negative lo too.
    {"0.5", "0.5", "0", "0", 0.25, -lumaKeyAbove, false, false},
    {"0.5", "0.5", "0", "0", 0.75, lumaKeyAbove, false, false},
    {"-0.5", "-0.5", "0", "0", 0.0, lumaKeyAbove, false, false},
    {"-0.5", "-0.5", "0", "0", -1.0, -lumaKeyAbove, false, true},
};

template <class T> class LumaKeyTest : public FxDepthTest<T> {
protected:
    // A generator of `n` explicit pixels in one row, each five values (a, b, g, r, z) on the
    // 0..1 scale, turned into the depth's levels.
    TestGen* lumaKeyGen(const std::vector<double>& unit, int active = 15,
                        const ZuiBPixel& bg = ZuiBPixel(0.25f, 0.5f, 0.5f, 0.5f, 3.0f)) {
        GenParams g;
        g.width = int(unit.size() / 5);
        g.height = 3;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, g.height);
        g.bg = bg;
        for (size_t i = 0; i < unit.size(); i++)
            g.pixels.push_back(i % 5 == 4 || Depth<T>::bytes == 4 ? unit[i]
                                                                  : unit[i] * Depth<T>::full);
        m_g = g;
        return this->makeGen(g);
    }
    ZuiLumaKey* lumaKey(TestGen* gen, const char* lo, const char* hi, const char* sl,
                        const char* sh, const char* mm) {
        ZuiLumaKey* k = this->template make<ZuiLumaKey>();
        k->getIn()->connect(gen->getOut());
        ZuiFx::setFromTexts({k->getLoVal(), k->getHiVal(), k->getLoSmooth(), k->getHiSmooth(),
                             k->getMatteMult()},
                            {lo, hi, sl, sh, mm});
        return k;
    }
    GenParams m_g;
};
TYPED_TEST_SUITE(LumaKeyTest, AllDepths);

TYPED_TEST(LumaKeyTest, ATableOfLuminancesAndSettings) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    const double full = Depth<T>::full;
    for (const LumaKeyCase& c : lumaKeyCases) {
        if (c.floatOnly && !isFloat) continue;
        SCOPED_TRACE(std::string(c.lo) + " " + c.hi + " " + c.loSmooth + " " + c.hiSmooth +
                     " x " + std::to_string(c.x));
        // A grey pixel of the colour image (its luminance is its value) and the same value
        // as a grey image, keyed on its green.
        for (int active : {15, int(ZuiIBuf::Green)}) {
            TestGen* gen = this->lumaKeyGen({0.75, c.x, c.x, c.x, 0.0}, active);
            ZuiLumaKey* k = this->lumaKey(gen, c.lo, c.hi, c.loSmooth, c.hiSmooth, "0");
            Puller p(k->getOut());
            p.begin(ZuiIRect(0, 0, 1, 3), 15);
            ASSERT_TRUE(p.pullAll(2));
            // The luminance the depth holds.
            const double x = isFloat ? c.x : std::floor(c.x * full + 0.5) / full;
            const double got = double(p.at<T>(0, 1, 0)) / full;
            if (std::isinf(c.want)) {
                if (c.want > 0) {
                    EXPECT_GE(got, 1.0);
                } else {
                    EXPECT_LE(got, 0.0);
                }
            } else if (c.exact) {
                EXPECT_EQ(got, c.want);
            } else if (isFloat) {
                EXPECT_NEAR(got, c.want, 2e-6);
            } else {
                // The luminance rounded to a level moves the alpha by at most a level.
                const double want = std::min(1.0, std::max(0.0, c.want));
                EXPECT_NEAR(got * full, want * full, 1.0) << x;
            }
            // The colour is left as it was.
            EXPECT_EQ(double(p.at<T>(0, 1, 2)), double(unitValue<T>(x)));
        }
    }
}

TYPED_TEST(LumaKeyTest, TheColourWeightsAndTheMatteMultiplied) {
    typedef TypeParam T;
    const double full = Depth<T>::full;
    // Red, green and blue alone: luminances 0.3, 0.59 and 0.11; a ramp from 0 to 1 gives
    // them as alpha, and the colour multiplied by it.
    TestGen* gen = this->lumaKeyGen({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    ZuiLumaKey* k = this->lumaKey(gen, "0", "1", "0", "0", "1");
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 3, 3), 15);
    ASSERT_TRUE(p.pullAll(3));
    const double weights[3] = {0.3, 0.59, 0.11};
    for (int x = 0; x < 3; x++) {
        const T a = p.at<T>(x, 2, 0);
        EXPECT_NEAR(double(a), weights[x] * full, Depth<T>::bytes == 4 ? 1e-6 : 0.5) << x;
        // The channel that was full is now the alpha; the others stay 0.
        for (int ch = 1; ch < 4; ch++)
            EXPECT_EQ(p.at<T>(x, 2, ch), ch == 3 - x ? a : T(0)) << x << " " << ch;
    }
}

class LumaKeyEightBit : public LumaKeyTest<uint8_t> {};

TEST_F(LumaKeyEightBit, RedOf200UnderAnAlphaOf128Becomes100) {
    typedef uint8_t T;
    // Red 200 alone: luminance 60/255, just past half of a ramp from 0 to 0.4696: alpha 128.
    TestGen* gen = this->lumaKeyGen({0, 0, 0, 200.0 / 255, 0});
    ZuiLumaKey* k = this->lumaKey(gen, "0", "0.4696", "0", "0", "1");
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 1, 3), 15);
    ASSERT_TRUE(p.pullAll(3));
    EXPECT_EQ(p.at<T>(0, 0, 0), 128);
    EXPECT_EQ(p.at<T>(0, 0, 3), 100);
}

TYPED_TEST(LumaKeyTest, GreyAndAlphaOnlyInputs) {
    typedef TypeParam T;
    // Alpha alone: nothing to key; the pixels pass and the output has no alpha, which a
    // consumer completes from the keyed background (luminance 0.5 on the ramp: 0.5).
    TestGen* gen = this->lumaKeyGen({0.5, 0, 0, 0, 0}, ZuiIBuf::Alpha);
    ZuiLumaKey* k = this->lumaKey(gen, "0.2", "0.8", "0", "0", "1");
    EXPECT_EQ(k->getOut()->getActive(), 0);
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 1, 3), ZuiIBuf::Alpha);
    ASSERT_TRUE(p.pullAll(3));
    EXPECT_EQ(k->getOut()->getBPixel().a, float(double(unitValue<T>(0.5)) / Depth<T>::full));

    // A grey image gains alpha; with matteMult its green is multiplied.
    TestGen* grey = this->lumaKeyGen({0, 0, 0.75, 0, 0}, ZuiIBuf::Green);
    ZuiLumaKey* g = this->lumaKey(grey, "0.5", "1", "0", "0", "1");
    EXPECT_EQ(g->getOut()->getActive(), int(ZuiIBuf::Green | ZuiIBuf::Alpha));
    Puller q(g->getOut());
    q.begin(ZuiIRect(0, 0, 1, 3), ZuiIBuf::Green | ZuiIBuf::Alpha);
    ASSERT_TRUE(q.pullAll(3));
    EXPECT_EQ(grey->masks.back(), int(ZuiIBuf::Green)) << "only what the input has";
    const T a = q.at<T>(0, 1, 0);
    const double green = double(unitValue<T>(0.75)) / Depth<T>::full;
    EXPECT_EQ(a, unitValue<T>((float(green) - 0.5f) * 2.0f));
    EXPECT_EQ(q.at<T>(0, 1, 2), ZuiSoftRamp::multiplied(unitValue<T>(0.75), a));
}

TYPED_TEST(LumaKeyTest, ChannelsAskedOfTheInput) {
    struct Row {
        const char* mm;
        int want, asked;
    } rows[] = {
        {"0", ZuiIBuf::Alpha, ZuiIBuf::RGB},                         // alpha from the colour
        {"0", ZuiIBuf::Alpha | ZuiIBuf::Depth, ZuiIBuf::RGB | ZuiIBuf::Depth},
        {"0", ZuiIBuf::Red, ZuiIBuf::Red},                           // no key needed
        {"1", ZuiIBuf::Red, ZuiIBuf::RGB},                           // the colour multiplied
        {"1", ZuiIBuf::Depth, ZuiIBuf::Depth},
    };
    for (const Row& r : rows) {
        // A generator of its own: one that feeds several nodes is served through a cache.
        TestGen* gen = this->lumaKeyGen({0.5, 0.5, 0.5, 0.5, 0}, 31);
        ZuiLumaKey* k = this->lumaKey(gen, "0.2", "0.8", "0", "0", r.mm);
        Puller p(k->getOut());
        p.begin(ZuiIRect(0, 0, 1, 3), r.want);
        ASSERT_TRUE(p.pullAll(3));
        EXPECT_EQ(gen->masks.back(), r.asked) << r.mm << " " << r.want;
    }
}

TYPED_TEST(LumaKeyTest, TheBackgroundIsKeyedAndQuantised) {
    typedef TypeParam T;
    TestGen* gen = this->lumaKeyGen({0, 0, 0, 0, 0}, 15, ZuiBPixel(1.0f, 0.5f, 0.5f, 0.5f, 3.0f));
    // Luminance 0.5 on the ramp from 0.2 to 0.8 is alpha 0.5, inverted 0.5; the colour
    // multiplied to 0.25.
    ZuiLumaKey* k = this->lumaKey(gen, "0.8", "0.2", "0", "0", "1");
    const ZuiBPixel bg = k->getOut()->getBPixel();
    const double full = Depth<T>::full;
    EXPECT_EQ(bg.a, float(double(unitValue<T>(0.5)) / full));
    EXPECT_EQ(bg.r, float(double(unitValue<T>(0.25)) / full));
    EXPECT_EQ(bg.b, bg.r);
    EXPECT_EQ(bg.z, 3.0f);
}

TYPED_TEST(LumaKeyTest, IdentityFailuresAndWorkers) {
    typedef TypeParam T;
    GenParams g;
    g.width = 45;
    g.height = 31;
    g.bytes = Depth<T>::bytes;
    g.active = 15;
    g.dod = ZuiIRect(2, 1, 40, 30);
    TestGen* gen = this->makeGen(g);
    ZuiLumaKey* k = this->lumaKey(gen, "0.1", "0.9", "0.25", "0.5", "1");
    EXPECT_EQ(ZuiName::fromAtom(k->getOut()->getCacheId()).text(),
              "LumaKey(" + std::string(gen->getOut()->getCacheId().text()) +
                  ",0.1000000015,0.8999999762,0.25,0.5,1)");
    std::vector<unsigned char> images[2];
    for (int i = 0; i < 2; i++) {
        ZuiThread::setMaxThread(i == 0 ? 1 : 8);
        Puller p(k->getOut());
        p.begin(ZuiIRect(0, 0, g.width, g.height), 15, 1, 3);
        ASSERT_TRUE(p.pullAll(17));
        EXPECT_TRUE(p.sparesUntouched());
        images[i] = p.color;
    }
    EXPECT_EQ(images[0], images[1]);

    TestGen* failing = this->makeGen(g);
    failing->failFrom = 1;
    k->getIn()->connect(failing->getOut());
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    EXPECT_NE(p.pull(0, 4), nullptr);
    EXPECT_EQ(p.pull(4, 4), nullptr);
}

} // namespace
