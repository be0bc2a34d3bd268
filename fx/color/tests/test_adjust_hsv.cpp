// Hue, saturation and value adjustment: the curves of a table of components and values (the
// selection's range, its falloff band, the hue circle's wrap, offsets of whole turns), the
// definition ids and the identity, the arguments without the destinations, and the pixels at
// the three depths through HSV. The destinations are tested with scripts
// (test_match_adjust_script.cpp), whose curves they key.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiAdjustHSV.h"
#include "ZuiClassName.h"
#include "fx_kit.h"

#include <cmath>
#include <string>

namespace {

ZuiAdjustHSV* adjustOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiAdjustHSV*>(out->getOwner());
}
float adjustCurve(ZuiIPlug* out, float x, int c) {
    return ZuiLookup::evalFofx(adjustOf(out)->getHandle(), x, c);
}

// The fifteen texts of AdjustHSV for one component (3 hue, 2 saturation, 1 value), the
// others at their defaults.
ZuiIPlug* adjustOne(ZuiPlug* in, int c, const char* source, const char* offset, const char* range,
                    const char* falloff, const char* sharpness) {
    const char* t[15];
    for (const char*& s : t) s = "0";
    const int b = (3 - c) * 5;
    t[b] = source, t[b + 1] = offset, t[b + 2] = range, t[b + 3] = falloff, t[b + 4] = sharpness;
    return AdjustHSV(in, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11],
                     t[12], t[13], t[14]);
}

class AdjustHsvTest : public FxTest {};

TEST_F(AdjustHsvTest, CurvesOfTheComponents) {
    TestGen* gen = makeGen(GenParams());
    const float third = 1.0f / 3.0f;
    const struct {
        int c;
        const char *source, *offset, *range, *falloff, *sharpness;
        float x, want;
    } cases[] = {
        // A hue within the range, across the wrap, half-way through the band, beyond it.
        {3, "0", "0.3333333", "0.1", "0.1", "1", 0.05f, 0.05f + third},
        {3, "0", "0.3333333", "0.1", "0.1", "1", 0.95f, 0.95f + third - 1.0f},
        {3, "0", "0.3333333", "0.1", "0.1", "1", 0.15f, 0.15f + third / 2},
        {3, "0", "0.3333333", "0.1", "0.1", "1", 0.25f, 0.25f},
        // A hue offset of -0.25 acts as 0.75; a source beyond 1 as its fraction.
        {3, "0", "-0.25", "0.1", "0", "1", 0.05f, 0.8f},
        {3, "2.5", "0.25", "0.1", "0", "1", 0.45f, 0.7f},
        // At the edge of the range with no band: a hue gets none, a saturation or value all.
        {3, "0.5", "0.25", "0.125", "0", "1", 0.625f, 0.625f},
        {2, "0.5", "0.25", "0.125", "0", "1", 0.625f, 0.875f},
        {2, "0.5", "0.25", "0.125", "0", "1", 0.375f, 0.625f},
        {1, "0.5", "-0.25", "0.125", "0", "1", 0.375f, 0.125f},
        // Negative ranges and falloffs act as their sizes; values are not wrapped.
        {1, "0.75", "0.5", "-0.125", "-0.25", "1", 1.0f, 1.25f},
        // A sharpness other than 1 shapes the band (ZuiGain): 0 gives half the offset across
        // the band, 2 an S-shaped fade (0.875 at a quarter of the band).
        {2, "0", "0.5", "0", "0.5", "0", 0.125f, 0.375f},
        {2, "0", "0.5", "0", "0.5", "0", 0.375f, 0.625f},
        {2, "0", "0.5", "0", "0.5", "2", 0.125f, 0.125f + 0.5f * 0.875f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.source) + " " + k.offset + " " + k.range + " " + k.falloff +
                     " " + k.sharpness + " at " + std::to_string(k.x));
        ZuiIPlug* out =
            adjustOne(gen->getOut(), k.c, k.source, k.offset, k.range, k.falloff, k.sharpness);
        EXPECT_NEAR(adjustCurve(out, k.x, k.c), k.want, 2e-6f);
        for (int other = 0; other < 4; other++)
            if (other != k.c) {
                EXPECT_EQ(adjustCurve(out, k.x, other), k.x) << other;
            }
    }
}

TEST_F(AdjustHsvTest, IdsIdentityAndArguments) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* defaults = AdjustHSV(gen->getOut(), "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                   "0", "0", "0", "0", "0");
    ZuiAdjustHSV* n = adjustOf(defaults);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->className(), ZuiName("AdjustHSV"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("AdjustHSV")), ZuiName("ZuiLookup"));
    EXPECT_EQ(n->getColorSpace(), ZuiLookup::HSV);
    EXPECT_EQ(defaults->getCacheId(), gen->getOut()->getCacheId()) << "defaults change nothing";
    for (int c = 0; c < 5; c++) EXPECT_TRUE(n->defId(c)->asString().isNull()) << c;

    // The arguments: fifteen, no destination; the public plugs likewise.
    const char* names[] = {"sourceHue", "hueOffset", "hueRange", "hueFalloff", "hueSharpness",
                           "sourceSat", "satOffset", "satRange", "satFalloff", "satSharpness",
                           "sourceVal", "valOffset", "valRange", "valFalloff", "valSharpness"};
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    ASSERT_EQ(args.getCount(), 15u);
    for (unsigned i = 0; i < 15; i++) EXPECT_EQ(args[i]->getName(), ZuiName(names[i]));
    ZuiPArray<ZuiPlug> pub;
    n->getPublicPlugs(pub);
    for (ZuiPlug* p : pub)
        EXPECT_EQ(std::string(p->getName().text()).find("dest"), std::string::npos)
            << p->getName().text();
    EXPECT_FALSE(n->componentPlug(3, 1)->getFlag(ZuiPlug::Hidden))
        << "shown again after the listing";

    // Whole turns of hue change nothing; the ids name the values each curve reads.
    for (const char* turn : {"1", "-1", "2"})
        EXPECT_EQ(adjustOne(gen->getOut(), 3, "0.2", turn, "0.1", "0.1", "1")->getCacheId(),
                  gen->getOut()->getCacheId())
            << turn;
    ZuiIPlug* hue = adjustOne(gen->getOut(), 3, "1.25", "-0.25", "-0.1", "0.2", "1.234");
    EXPECT_EQ(adjustOf(hue)->defId(3)->asString(), ZuiName("AdjustHSV(0.25,0.75,0.1,0.2,1.23,1)"));
    EXPECT_TRUE(adjustOf(hue)->defId(2)->asString().isNull());
    ZuiIPlug* val = adjustOne(gen->getOut(), 1, "0.5", "-0.2", "0.1", "0", "1");
    EXPECT_EQ(adjustOf(val)->defId(1)->asString(), ZuiName("AdjustHSV(0.5,-0.2,0.1,0,1,0)"));
    EXPECT_EQ(std::string(ZuiName::fromAtom(val->getCacheId()).text()),
              std::string("AdjustHSV(") + gen->getOut()->getCacheId().text() +
                  "/*;AdjustHSV(0.5,-0.2,0.1,0,1,0)HSV;;;*/)");
}

template <class T> class AdjustHsvDepthTest : public FxDepthTest<T> {};
TYPED_TEST_SUITE(AdjustHsvDepthTest, AllDepths);

// Hue 0.05 (red 1, green 0.3, blue 0) turned by a third to 0.3833 (red 0, green 1, blue 0.3);
// a hue beyond the band (2/3, blue) and grey pixels stay; alpha and depth pass.
TYPED_TEST(AdjustHsvDepthTest, TurnsTheSelectedHue) {
    typedef TypeParam T;
    GenParams g;
    g.width = 3;
    g.height = 1;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, 3, 1);
    const double f = Depth<T>::bytes == 4 ? 1 : Depth<T>::bytes == 2 ? 65535 : 255;
    g.pixels = {0.5 * f, 0,   0.3 * f, f,       2.0,     0.5 * f, f,  0,
                0,       3.0, 0.5 * f, 0.5 * f, 0.5 * f, 0.5 * f, 4.0};
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* out = adjustOne(gen->getOut(), 3, "0", "0.3333333", "0.1", "0.1", "1");
    Puller& p = *new Puller(out);
    p.begin(ZuiIRect(0, 0, 3, 1), 31);
    ASSERT_TRUE(p.pullAll());
    const double want[3][3] = {{0, 1, 0.3}, {0, 0, 1}, {0.5, 0.5, 0.5}};
    const double tolerance = Depth<T>::bytes == 1 ? 2.5 / 255 : 1e-4;
    for (int x = 0; x < 3; x++) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(double(p.at<T>(x, 0, 3 - k)) / f, want[x][k], tolerance) << x << " " << k;
        EXPECT_EQ(p.at<T>(x, 0, 0), unitValue<T>(0.5)) << "alpha";
        EXPECT_EQ(p.z(x, 0), float(2 + x)) << "depth";
    }
}

} // namespace
