// The per-channel lookups: the arithmetic lookups' curves, ids and identities at the three
// depths, the folding of chains into one table pass and where chains break, the shared table
// cache, constant and unchanged channels, grey images, the background pixel, depth curves,
// and lookupFofx's handles.
//
// The pullers are made under the test's group, which deletes them at its end: several
// consumers read one generator, and each keeps its region on the generator's branches until
// the test ends.
#include "ZuiArithmetic.h"
#include "ZuiClassName.h"
#include "ZuiRange.h"
#include "capture.h"
#include "depth_kit.h"
#include "fx_kit.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A lookup in HSV that adds 0.25 to the value slot (blue), to see where chains break.
class LookupHsvAdd : public ZuiLookupOp<LookupHsvAdd> {
public:
    LookupHsvAdd() { m_colorSpace = HSV; }
    ZuiName className() const override { return ZuiName("LookupHsvAdd"); }
    int eval(ZuiPlug* p) override {
        if (defIdChannel(p) >= 0)
            for (int c = 0; c < 5; c++) setDefId(c, c == 1 ? ZuiName("HsvAdd") : ZuiName());
        return ZuiLookup::eval(p);
    }
    float fofx(float x, int c) const override { return c == 1 ? x + 0.25f : x; }
};

std::string lookupText(const ZuiName& atom) {
    return ZuiName::fromAtom(atom).text();
}
template <class N> N* lookupNodeOf(ZuiIPlug* out) {
    return dynamic_cast<N*>(out->getOwner());
}

class LookupTest : public FxTest {
protected:
    GenParams params(int bytes) {
        GenParams g;
        g.width = 21;
        g.height = 13;
        g.bytes = bytes;
        g.active = 31;
        g.dod = ZuiIRect(0, 0, 21, 13);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.9f, 0.125f, 3.0f);
        return g;
    }
};

template <class T> class LookupDepthTest : public FxDepthTest<T> {
protected:
    GenParams params() {
        GenParams g;
        g.width = 21;
        g.height = 13;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(2, 1, 19, 12);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.9f, 0.125f, 3.0f);
        return g;
    }
};
TYPED_TEST_SUITE(LookupDepthTest, AllDepths);

TEST_F(LookupTest, ScriptFunctionsRegisteredNamesAndArguments) {
    TestGen* gen = makeGen(params(1));
    const struct {
        ZuiIPlug* out;
        const char *name, *parent;
        std::vector<std::string> args;
    } cases[] = {
        {Add(gen->getOut(), "1", "2", "3", "4", "5"),
         "Add",
         "Lookup",
         {"red", "green", "blue", "alpha", "depth"}},
        {Mult(gen->getOut(), "1", "2", "3", "4", "5"),
         "Mult",
         "ZuiLookup",
         {"red", "green", "blue", "alpha", "depth"}},
        {Brightness(gen->getOut(), "2"), "Brightness", "Mult", {"value"}},
        {Fade(gen->getOut(), "2"), "Fade", "Brightness", {"value"}},
        {Gamma(gen->getOut(), "1", "2", "3", "4"),
         "Gamma",
         "ZuiLookup",
         {"rGamma", "gGamma", "bGamma", "aGamma"}},
        {Invert(gen->getOut(), "rgb"), "Invert", "ZuiLookup", {"channels"}},
    };
    for (const auto& k : cases) {
        ZuiLookup* l = lookupNodeOf<ZuiLookup>(k.out);
        ASSERT_NE(l, nullptr) << k.name;
        EXPECT_EQ(l->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(l->className(), ZuiName(k.name));
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(k.name)), ZuiName(k.parent)) << k.name;
        EXPECT_EQ(l->getIn()->getLogicalInput(), gen->getOut());
        std::vector<std::string> names;
        for (ZuiPlug* a : l->getArguments()) names.push_back(a->getName().text());
        EXPECT_EQ(names, k.args) << k.name;
    }
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("MultInv")), ZuiName("ZuiLookup"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiLookup")), ZuiName("ZuiShortcut"));
    // The texts reach the plugs of the channels: Mult's red 1 .. depth 5.
    ZuiMult* m = lookupNodeOf<ZuiMult>(cases[1].out);
    for (int c = 0; c < 5; c++) EXPECT_EQ(m->valuePlug(c)->asFloat(), c < 4 ? 4 - c : 5);
    // Brightness's green and blue follow "value"; Fade's alpha too.
    ZuiFade* f = lookupNodeOf<ZuiFade>(cases[3].out);
    f->getValue()->set(0.6f);
    EXPECT_EQ(lookupText(f->getOut()->getCacheId()),
              "Fade(" + std::string(gen->getOut()->getCacheId().text()) +
                  "/*Fade0.6RGB;Fade0.6RGB;Fade0.6RGB;Fade0.6RGB;*/)");
    ZuiBrightness* b = lookupNodeOf<ZuiBrightness>(cases[2].out);
    EXPECT_EQ(b->lookupId(0)->asString(), ZuiName());
    EXPECT_EQ(b->lookupId(2)->asString(), ZuiName("Brightness2RGB"));
}

TEST_F(LookupTest, MultOfRedTwoOnEightBits) {
    const GenParams g = params(1);
    TestGen* gen = makeGen(g);
    ZuiMult* m = lookupNodeOf<ZuiMult>(Mult(gen->getOut(), "2", "1", "1", "1", "1"));
    EXPECT_EQ(m->defId(3)->asString(), ZuiName("Mult2"));
    EXPECT_EQ(m->lookupId(3)->asString(), ZuiName("Mult2RGB"));
    EXPECT_EQ(lookupText(m->getOut()->getCacheId()),
              "Mult(" + std::string(gen->getOut()->getCacheId().text()) + "/*;;;Mult2RGB;*/)");
    Puller& p = *new Puller(m->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 5, 3);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_TRUE(p.sparesUntouched());
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 31, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 3 ? tableUnit<uint8_t>(2 * v) : v;
    }));
    // Only red has a table, and green, blue, alpha none.
    EXPECT_EQ(m->getEntry(3)->getState(), ZuiLookupEntry::Table);
    for (int c = 0; c < 3; c++) EXPECT_EQ(m->getEntry(c)->getState(), ZuiLookupEntry::Unchanged);
}

// The curves of the arithmetic lookups at each depth: the pixels against the curve worked
// out on the input's values, as the tables hold it at 8 and 16 bits, and the identity.
TYPED_TEST(LookupDepthTest, CurvesAtEachDepth) {
    typedef TypeParam T;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* s = gen->getOut();
    // The curves in float, as the operators compute them.
    typedef std::function<float(float, int)> Curve;
    const struct {
        const char* what;
        ZuiIPlug* out;
        Curve f;
        const char* ids; // the lookup ids, alpha to depth
    } cases[] = {
        {"Add", Add(s, "0.25", "-0.125", "0", "0.5", "10"),
         [](float x, int c) {
             return c == 3   ? x + 0.25f
                    : c == 2 ? x - 0.125f
                    : c == 0 ? x + 0.5f
                    : c == 4 ? x + 10
                             : x;
         },
         "Add0.5RGB;;Add-0.125RGB;Add0.25RGB;Add10"},
        {"Mult", Mult(s, "2", "0.6", "1", "3", "1"),
         [](float x, int c) {
             return c == 3 ? 2 * x : c == 2 ? 0.6f * x : c == 0 ? 3 * x : x;
         },
         "Mult3RGB;;Mult0.6RGB;Mult2RGB;"},
        {"Brightness", Brightness(s, "1.6"),
         [](float x, int c) { return c >= 1 && c <= 3 ? 1.6f * x : x; },
         ";Brightness1.6RGB;Brightness1.6RGB;Brightness1.6RGB;"},
        {"Fade", Fade(s, "0.6"), [](float x, int c) { return c < 4 ? 0.6f * x : x; },
         "Fade0.6RGB;Fade0.6RGB;Fade0.6RGB;Fade0.6RGB;"},
        {"Gamma", Gamma(s, "2", "1", "0.5", "1"),
         [](float x, int c) { return c == 3   ? std::sqrt(x)
                                     : c == 1 ? x * x
                                              : x; },
         ";Gamma2RGB;;Gamma0.5RGB;"},
        {"Invert rgb", Invert(s, "rgb"),
         [](float x, int c) { return c >= 1 && c <= 3 ? 1 - x : x; },
         ";InvertRGB;InvertRGB;InvertRGB;"},
        {"Invert a", Invert(s, "a"), [](float x, int c) { return c == 0 ? 1 - x : x; },
         "InvertRGB;;;;"},
        {"Invert z", Invert(s, "z"), [](float x, int c) { return c == 4 ? 1 - x : x; },
         ";;;;Invert"},
        {"Invert RGBAZ", Invert(s, "RGBAZ"), [](float x, int) { return 1 - x; },
         "InvertRGB;InvertRGB;InvertRGB;InvertRGB;Invert"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiLookup* l = lookupNodeOf<ZuiLookup>(k.out);
        EXPECT_EQ(lookupText(k.out->getCacheId()), std::string(l->className().text()) + "(" +
                                                       s->getCacheId().text() + "/*" + k.ids +
                                                       "*/)");
        Puller& p = *new Puller(k.out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const double v = k.f(float(genValue(g, x, y, c)), c);
            return c == 4 ? v : tableUnit<T>(v);
        }));
    }
}

TYPED_TEST(LookupDepthTest, NeutralSettingsKeepTheInputsIdentityAndPixels) {
    typedef TypeParam T;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* s = gen->getOut();
    ZuiMultInv* mi = this->template make<ZuiMultInv>();
    mi->getIn()->connect(s);
    for (int c = 0; c < 5; c++) mi->valuePlug(c)->set(100.0f);
    mi->getIgnoreZero()->set(1);
    ZuiIPlug* outs[] = {Add(s, "0", "0", "0", "0", "0"),
                        Mult(s, "1", "1", "1", "1", "1"),
                        Gamma(s, "1", "1", "1", "1"),
                        Invert(s, ""),
                        Brightness(s, "1"),
                        mi->getOut()};
    for (ZuiIPlug* o : outs) {
        SCOPED_TRACE(o->getOwner()->className().text());
        EXPECT_EQ(o->getCacheId(), s->getCacheId());
        Puller& p = *new Puller(o);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31);
        ASSERT_TRUE(p.pullAll(6));
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
        EXPECT_EQ(o->getBPixel(), s->getBPixel());
        EXPECT_EQ(o->getActive(), 31);
    }
}

TYPED_TEST(LookupDepthTest, MultInvAndGammaEdges) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    GenParams g = this->params();
    g.dod = ZuiIRect(0, 0, g.width, g.height);
    const double full = isFloat ? 1.0 : double(Depth<T>::full);
    // Red 0, 0.5, 1 and (at float) -0.25.
    g.pixels = {0, 0, 0, 0, 0, 0, 0, 0, 0.5 * full, 0, 0, 0, 0, full, 0, 0, 0, 0, -0.25, 0};
    TestGen* gen = this->makeGen(g);
    ZuiMultInv* mi = this->template make<ZuiMultInv>();
    mi->getIn()->connect(gen->getOut());
    for (int c = 0; c < 5; c++) mi->valuePlug(c)->set(50.0f);
    mi->getIgnoreZero()->set(1);
    EXPECT_EQ(mi->defId(3)->asString(), ZuiName("MIZ0.5"));
    ZuiIPlug* gamma2 = Gamma(gen->getOut(), "2", "1", "1", "1");
    ZuiIPlug* gamma0 = Gamma(gen->getOut(), "0", "1", "1", "1");
    EXPECT_EQ(lookupNodeOf<ZuiLookup>(gamma2)->defId(3)->asString(), ZuiName("Gamma0.5"));
    const struct {
        ZuiIPlug* out;
        std::function<float(float)> red; // in float, as the operators compute
    } cases[] = {
        {mi->getOut(), [](float x) { return x == 0 ? 0 : 1 - (1 - x) * 0.5f; }},
        {gamma2, [](float x) { return x < 0 ? -std::sqrt(-x) : std::sqrt(x); }},
        {gamma0, [](float) { return 0.0f; }},
    };
    for (const auto& k : cases) {
        Puller& p = *new Puller(k.out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
        ASSERT_TRUE(p.pullAll(13));
        EXPECT_TRUE(pixelsMatch<T>(p, ZuiIBuf::Red, [&](int x, int y, int c) {
            return tableUnit<T>(k.red(float(genValue(g, x, y, c))));
        })) << k.out->getOwner()->className().text();
    }
    // MultInv: 0 stays 0 and 0.5 gives 0.75; at float, gamma 2 of -0.25 is -0.5.
    Puller& p = *new Puller(mi->getOut());
    p.begin(ZuiIRect(0, 0, 4, 1), 15);
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_EQ(p.at<T>(0, 0, 3), T(0));
    if (isFloat) {
        EXPECT_EQ(p.at<T>(1, 0, 3), T(0.75));
        Puller& q = *new Puller(gamma2);
        q.begin(ZuiIRect(0, 0, 4, 1), 15);
        ASSERT_TRUE(q.pullAll(1));
        EXPECT_EQ(q.at<T>(3, 0, 3), T(-0.5));
    }
}

TEST_F(LookupTest, SixteenBitGammaTable) {
    TestGen* gen = makeGen(params(2));
    ZuiLookup* l = lookupNodeOf<ZuiLookup>(Gamma(gen->getOut(), "2", "1", "1", "1"));
    ZuiLookupEntry* e = l->getEntry(3);
    ASSERT_EQ(e->getState(), ZuiLookupEntry::Table);
    const uint16_t* t = static_cast<const uint16_t*>(e->getTable());
    int off = 0;
    // The samples and the curve's values are floats; the levels are rounded from them in
    // single precision, as every normalised conversion of the image core rounds.
    for (int i = 0; i < 65536; i++) {
        const float y = float(std::sqrt(double(float(i) / 65535.0f)));
        if (t[i] != tableLevel<uint16_t>(y)) off++;
    }
    EXPECT_EQ(off, 0);
    EXPECT_EQ(e->getId(), ZuiName("Gamma0.5RGB"));
}

// Each entry of a table is the curve's value rounded in single precision: on the 8-bit pixel
// (175, 204, 0), Brightness 1.3 takes red to 227.5, and Threshold at 0.5 with crush 0.5
// takes green to 229.5 (0.5 + 0.5 x 0.8 of full); both halves round up.
TEST_F(LookupTest, EightBitEntriesRoundHalvesInSinglePrecision) {
    GenParams g = params(1);
    g.width = 1;
    g.height = 1;
    g.dod = ZuiIRect(0, 0, 1, 1);
    g.pixels = {255, 0, 204, 175, 0};
    TestGen* gen = makeGen(g);
    const struct {
        ZuiIPlug* out;
        int red, green;
    } cases[] = {
        {Brightness(gen->getOut(), "1.3"), 228, 255},
        {Threshold(gen->getOut(), "0.5", "0.5", "0", "0", "0.5", "0"), 215, 230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out->getOwner()->className().text());
        Puller& p = *new Puller(c.out);
        p.begin(ZuiIRect(0, 0, 1, 1), 15);
        ASSERT_TRUE(p.pullAll(1));
        EXPECT_EQ(p.at<uint8_t>(0, 0, 3), c.red);
        EXPECT_EQ(p.at<uint8_t>(0, 0, 2), c.green);
        EXPECT_EQ(p.at<uint8_t>(0, 0, 1), 0);
    }
}

TEST_F(LookupTest, ChainsFoldIntoOnePass) {
    const GenParams g = params(1);
    TestGen* gen = makeGen(g);
    ZuiIPlug* a = Add(gen->getOut(), "0.25", "0", "0", "0", "0");
    ZuiMult* m = lookupNodeOf<ZuiMult>(Mult(a, "2", "1", "1", "1", "1"));
    EXPECT_EQ(m->lookupId(3)->asString(), ZuiName("Add0.25:Mult2RGB"));
    ASSERT_EQ(m->getFolded().size(), 1u);
    EXPECT_EQ(lookupText(m->getOut()->getCacheId()),
              "Mult(" + std::string(gen->getOut()->getCacheId().text()) +
                  "/*;;;Add0.25:Mult2RGB;*/)");
    Puller& p = *new Puller(m->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_EQ(gen->strips, p.pulls) << "one pass";
    EXPECT_FALSE(lookupNodeOf<ZuiLookup>(a)->tablePlug(3)->isValid())
        << "the upper node makes no table";
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 3 ? tableUnit<uint8_t>((float(v) + 0.25f) * 2.0f) : v;
    }));

    // Nothing is clipped between the folded curves: Brightness 2 then red 0.5 gives red back.
    TestGen* gen2 = makeGen(g);
    ZuiMult* half =
        lookupNodeOf<ZuiMult>(Mult(Brightness(gen2->getOut(), "2"), "0.5", "1", "1", "1", "1"));
    EXPECT_EQ(half->lookupId(3)->asString(), ZuiName("Brightness2:Mult0.5RGB"));
    EXPECT_EQ(half->getEntry(3)->getState(), ZuiLookupEntry::Unchanged);
    Puller& q = *new Puller(half->getOut());
    q.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    ASSERT_TRUE(q.pullAll(7));
    EXPECT_TRUE(pixelsMatch<uint8_t>(q, 15, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 1 || c == 2 ? std::min(1.0, 2 * v) : v;
    }));

    // Three in a row: one id from the top down.
    ZuiLookup* three = lookupNodeOf<ZuiLookup>(
        Gamma(Invert(Add(gen->getOut(), "0.1", "0", "0", "0", "0"), "r"), "2", "1", "1", "1"));
    EXPECT_EQ(three->lookupId(3)->asString(), ZuiName("Add0.1:Invert:Gamma0.5RGB"));
    EXPECT_EQ(three->getFolded().size(), 2u);
}

TEST_F(LookupTest, ChainsBreakAtFloatColourSpaceAndOtherOperators) {
    TestGen* gen = makeGen(params(4));
    ZuiMult* onFloat = lookupNodeOf<ZuiMult>(
        Mult(Add(gen->getOut(), "0.25", "0", "0", "0", "0"), "2", "1", "1", "1", "1"));
    EXPECT_EQ(onFloat->lookupId(3)->asString(), ZuiName("Mult2RGB"));
    EXPECT_TRUE(onFloat->getFolded().empty());
    Puller& p = *new Puller(onFloat->getOut());
    p.begin(ZuiIRect(0, 0, 21, 13), 15);
    ASSERT_TRUE(p.pullAll(13));
    EXPECT_FLOAT_EQ(p.at<float>(5, 5, 3), float((genValue(params(4), 5, 5, 3) + 0.25) * 2));

    TestGen* eight = makeGen(params(1));
    LookupHsvAdd* hsv = make<LookupHsvAdd>();
    hsv->getIn()->connect(Add(eight->getOut(), "0.25", "0", "0", "0", "0"));
    EXPECT_EQ(hsv->lookupId(1)->asString(), ZuiName("HsvAddHSV"));
    EXPECT_TRUE(hsv->getFolded().empty());
    ZuiMult* overHsv = lookupNodeOf<ZuiMult>(Mult(hsv->getOut(), "2", "1", "1", "1", "1"));
    EXPECT_EQ(overHsv->lookupId(3)->asString(), ZuiName("Mult2RGB"));

    TestInvert* other = make<TestInvert>();
    other->getIn()->connect(Add(eight->getOut(), "0.25", "0", "0", "0", "0"));
    ZuiMult* overOther = lookupNodeOf<ZuiMult>(Mult(other->getOut(), "2", "1", "1", "1", "1"));
    EXPECT_EQ(overOther->lookupId(3)->asString(), ZuiName("Mult2RGB"));
    EXPECT_TRUE(overOther->getFolded().empty());
}

// A lookup in HSV: the strip converted around the curves, every colour channel asked of the
// input for one, and the background through the same conversion.
TEST_F(LookupTest, HsvLookupConvertsAroundItsCurves) {
    const GenParams g = params(4);
    TestGen* gen = makeGen(g);
    LookupHsvAdd* hsv = make<LookupHsvAdd>();
    hsv->getIn()->connect(gen->getOut());
    EXPECT_EQ(hsv->getOut()->getActive(), 31);
    Puller& p = *new Puller(hsv->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), ZuiIBuf::Red | ZuiIBuf::Green);
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_EQ(gen->masks.back(), int(ZuiIBuf::RGB));
    // Value (the largest of red, green and blue) up by 0.25, hue and saturation kept: each
    // channel scaled by (v + 0.25) / v, or grey 0.25 for black.
    auto scaled = [](double r, double gr, double b, double x) {
        const double v = std::max({r, gr, b});
        return v == 0 ? 0.25 : x * (v + 0.25) / v;
    };
    for (int y = 0; y < g.height; y += 3)
        for (int x = 0; x < g.width; x += 2) {
            const double r = genValue(g, x, y, 3), gr = genValue(g, x, y, 2),
                         b = genValue(g, x, y, 1);
            EXPECT_NEAR(p.at<float>(x, y, 3), scaled(r, gr, b, r), 1e-5) << x << "," << y;
            EXPECT_NEAR(p.at<float>(x, y, 2), scaled(r, gr, b, gr), 1e-5) << x << "," << y;
        }
    const ZuiBPixel bg = hsv->getOut()->getBPixel();
    EXPECT_NEAR(bg.g, scaled(0.125, 0.9, 0.25, 0.9), 1e-5);
    EXPECT_NEAR(bg.r, scaled(0.125, 0.9, 0.25, 0.125), 1e-5);
}

TEST_F(LookupTest, TablesAreSharedAndKeptWhileHeld) {
    TestGen* g1 = makeGen(params(1));
    TestGen* g2 = makeGen(params(1));
    ZuiLookup* a = lookupNodeOf<ZuiLookup>(Mult(g1->getOut(), "2", "1", "1", "1", "1"));
    ZuiLookup* b = lookupNodeOf<ZuiLookup>(Mult(g2->getOut(), "2", "1", "1", "1", "1"));
    ZuiLookupEntry* e = a->getEntry(3);
    EXPECT_EQ(b->getEntry(3), e);
    EXPECT_EQ(e->getRefCount(), 2);
    EXPECT_EQ(ZuiLookupEntry::find(ZuiName("Mult2RGB"), 1), e);
    EXPECT_EQ(ZuiLookupEntry::find(ZuiName("Mult2RGB"), 2), nullptr) << "the depth is in the key";
    // Equal red, green and blue curves: one entry, held once per channel.
    ZuiLookup* br = lookupNodeOf<ZuiLookup>(Brightness(g1->getOut(), "3"));
    EXPECT_EQ(br->getEntry(1), br->getEntry(3));
    EXPECT_EQ(br->getEntry(2)->getRefCount(), 3);

    delete a;
    EXPECT_EQ(ZuiLookupEntry::find(ZuiName("Mult2RGB"), 1), e);
    EXPECT_EQ(e->getRefCount(), 1);
    EXPECT_NE(b->getEntry(3)->getTable(), nullptr);
    // A new id replaces the held entry; the old one, held by nobody, goes.
    lookupNodeOf<ZuiMult>(b->getOut())->valuePlug(3)->set(3.0f);
    EXPECT_EQ(b->getEntry(3)->getId(), ZuiName("Mult3RGB"));
    EXPECT_EQ(ZuiLookupEntry::find(ZuiName("Mult2RGB"), 1), nullptr);
    // The class functions that lock and unlock a key.
    EXPECT_EQ(ZuiLookup::lockTable(ZuiName("Mult3RGB"), 1), 1);
    EXPECT_EQ(b->getEntry(3)->getRefCount(), 2);
    EXPECT_EQ(ZuiLookup::unlockTable(ZuiName("Mult3RGB"), 1), 1);
    EXPECT_EQ(ZuiLookup::lockTable(ZuiName("Mult2RGB"), 1), 0);
    // A curve that changes no level is no table: Add 0.001 at 8 bits.
    ZuiLookup* tiny = lookupNodeOf<ZuiLookup>(Add(g1->getOut(), "0.001", "0", "0", "0", "0"));
    EXPECT_EQ(tiny->getEntry(3)->getState(), ZuiLookupEntry::Unchanged);
}

// Constant channels: not asked of the input, written without reading, out of the active
// channels where the background carries them.
TYPED_TEST(LookupDepthTest, ConstantAndZeroChannels) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    GenParams g = this->params();
    g.active = 15;
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* redZero = Mult(gen->getOut(), "0", "1", "1", "1", "1");
    Puller& p = *new Puller(redZero);
    p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    ASSERT_TRUE(p.pullAll(6));
    EXPECT_EQ(gen->masks.back(), isFloat ? 15 : 7) << "red is not asked for at 8 and 16 bits";
    EXPECT_EQ(redZero->getActive(), 15);
    EXPECT_TRUE(pixelsMatch<T>(
        p, 15, [&](int x, int y, int c) { return c == 3 ? 0.0 : genValue(g, x, y, c); }));

    // Red, green and blue 0: colour leaves the active channels at every depth.
    ZuiIPlug* colourZero = Mult(gen->getOut(), "0", "0", "0", "1", "1");
    EXPECT_EQ(colourZero->getActive(), ZuiIBuf::Alpha);
    EXPECT_EQ(colourZero->getDod(), gen->getOut()->getDod());
    // Nothing left active: the empty domain.
    ZuiIPlug* allZero = Mult(gen->getOut(), "0", "0", "0", "0", "1");
    EXPECT_EQ(allZero->getActive(), 0);
    EXPECT_TRUE(allZero->getDod().isEmpty());
    // A constant level other than 0 (red 1 + 2) keeps the colour channels active.
    ZuiIPlug* redFull = Add(gen->getOut(), "2", "0", "0", "0", "0");
    EXPECT_EQ(redFull->getActive(), 15);
    EXPECT_EQ(redFull->getBPixel().r, isFloat ? 2.125f : 1.0f);
    // A constant alpha leaves the active channels, written where asked, the background
    // carrying it.
    TestGen* alone = this->makeGen(g);
    ZuiIPlug* alphaFull = Add(alone->getOut(), "0", "0", "0", "2", "0");
    EXPECT_EQ(alphaFull->getActive(), isFloat ? 15 : 14);
    EXPECT_EQ(alphaFull->getBPixel().a, isFloat ? 2.5f : 1.0f);
    Puller& q = *new Puller(alphaFull);
    q.begin(ZuiIRect(0, 0, g.width, g.height), ZuiIBuf::Alpha | ZuiIBuf::Green);
    ASSERT_TRUE(q.pullAll(4));
    EXPECT_EQ(alone->masks.back(), isFloat ? 5 : 4);
    EXPECT_TRUE(pixelsMatch<T>(q, ZuiIBuf::Alpha | ZuiIBuf::Green, [&](int x, int y, int c) {
        return c == 0 ? genValue(g, x, y, 0) + 2 : genValue(g, x, y, c);
    }));
}

TYPED_TEST(LookupDepthTest, GreyStaysGreyAndTheBackgroundIsQuantised) {
    typedef TypeParam T;
    GenParams g = this->params();
    g.active = ZuiIBuf::Green | ZuiIBuf::Alpha;
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* b = Brightness(gen->getOut(), "0.5");
    EXPECT_EQ(b->getActive(), ZuiIBuf::Green | ZuiIBuf::Alpha);
    Puller& p = *new Puller(b);
    p.begin(ZuiIRect(0, 0, g.width, g.height), ZuiIBuf::RGB);
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_EQ(gen->masks.back(), int(ZuiIBuf::Green));
    EXPECT_TRUE(pixelsMatch<T>(p, ZuiIBuf::RGB,
                               [&](int x, int y, int) { return tableUnit<T>(0.5f * float(genValue(g, x, y, 2))); }));
    // Other curves for red and blue make it colour.
    EXPECT_EQ(Mult(gen->getOut(), "2", "1", "1", "1", "1")->getActive(), 15);
    // The background through the curves, then quantised: green 0.9 halved.
    const ZuiBPixel bg = b->getBPixel();
    EXPECT_EQ(bg.g, float(unitValue<T>(0.45f) / Depth<T>::full));
    EXPECT_EQ(bg.a, float(unitValue<T>(0.5f) / Depth<T>::full));
    EXPECT_EQ(bg.z, 3.0f);
}

TYPED_TEST(LookupDepthTest, DepthCurves) {
    typedef TypeParam T;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* plus = Add(gen->getOut(), "0", "0", "0", "0", "10");
    ZuiIPlug* none = Add(gen->getOut(), "0.25", "0", "0", "0", "0");
    EXPECT_EQ(lookupNodeOf<ZuiLookup>(none)->lookupId(4)->asString(), ZuiName());
    EXPECT_EQ(plus->getBPixel().z, 13.0f);
    for (ZuiIPlug* o : {plus, none}) {
        Puller& p = *new Puller(o);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 0, 2);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(pixelsMatch<T>(p, ZuiIBuf::Depth, [&](int x, int y, int c) {
            return genValue(g, x, y, c) + (o == plus ? 10 : 0);
        }));
    }
}

TEST_F(LookupTest, LookupFofxByHandle) {
    TestGen* gen = makeGen(params(1));
    ZuiMult* m = lookupNodeOf<ZuiMult>(Mult(gen->getOut(), "2", "1", "1", "1", "1"));
    EXPECT_EQ(lookupFofx(m->getHandle(), 0.5f, 3), 1.0f);
    m->valuePlug(3)->set(3.0f);
    EXPECT_EQ(lookupFofx(m->getHandle(), 0.5f, 3), 1.5f) << "its parameters as they are now";
    EXPECT_EQ(lookupFofx(m->getHandle(), 0.5f, 2), 0.5f);
    // The node's own curve alone, not the chain it folds.
    ZuiLookup* top = lookupNodeOf<ZuiLookup>(Add(m->getOut(), "0.25", "0", "0", "0", "0"));
    EXPECT_EQ(lookupFofx(top->getHandle(), 0.5f, 3), 0.75f);

    const int handle = m->getHandle();
    delete m;
    MessageCapture capture;
    const int errors = ZuiSys::errorCount();
    for (int h : {handle, 0, -5, 1 << 30}) EXPECT_EQ(lookupFofx(h, 0.25f, 3), 0.25f) << h;
    EXPECT_EQ(lookupFofx(top->getHandle(), 0.25f, 7), 0.25f);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 5);
    EXPECT_NE(capture.text().find("is not the handle of a lookup"), std::string::npos);
}

TEST_F(LookupTest, FailuresAndEmptyRequests) {
    TestGen* gen = makeGen(params(2));
    gen->failFrom = 1;
    ZuiIPlug* o = Mult(gen->getOut(), "2", "1", "1", "1", "1");
    Puller& p = *new Puller(o);
    p.begin(ZuiIRect(0, 0, 21, 13), 15);
    EXPECT_NE(p.pull(0, 4), nullptr);
    EXPECT_EQ(p.pull(4, 4), nullptr);
    // A request for no channels comes back as it is, untouched.
    Puller& q = *new Puller(o);
    q.begin(ZuiIRect(0, 0, 21, 13), 0);
    EXPECT_EQ(q.pull(0, 4), &q.req);
    EXPECT_TRUE(q.untouched(3, 2));
}

} // namespace
