// The range, threshold and contrast lookups: their curves at chosen points, their lookup ids
// and identities, and their pixels at each depth (clipped and quantised at 8 and 16 bits),
// with the settings that leave the input as it is and those that make channels constant.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiRange.h"
#include "depth_kit.h"
#include "fx_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Expected ids are written as plain strings, so the atom's text is recovered here for comparison.
std::string rangeLookupText(const ZuiName& atom) {
    return ZuiName::fromAtom(atom).text();
}
// Goes from an output plug back to the node that owns it. The cast gives null for a node that is
// not a ZuiLookup, and callers use the result unchecked, so pass only plugs made by the lookup
// script functions. It works for settings that pass the input through too, since the plug still
// belongs to the lookup node.
ZuiLookup* lookupOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiLookup*>(out->getOwner());
}

template <class T> class RangeLookupTest : public FxDepthTest<T> {
protected:
    // The domain stops one pixel short of the image on every side, so a whole-image pull also
    // reads background pixels. The background has a different value in each channel, so a curve
    // applied to the wrong channel shows up.
    GenParams params() {
        GenParams g;
        g.width = 19;
        g.height = 11;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(1, 1, 18, 10);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 3.0f);
        return g;
    }
    // Pulls the whole image and checks it against the node's own curve on the input's values,
    // as the table holds it at 8 and 16 bits.
    ::testing::AssertionResult pixelsFollowCurve(const GenParams& g, ZuiIPlug* out) {
        // The expected pixels come from the node's own curve, so this only proves that pixels and
        // curve agree. The hand-worked points in the tests are what hold the curve itself to known
        // values.
        ZuiLookup* l = lookupOf(out);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 3, 2);
        if (!p.pullAll(4)) return ::testing::AssertionFailure() << "pull failed";
        if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "spares written";
        return pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const double in = genValue(g, x, y, c);
            // Channel 4, the depth, has no curve and must come out as it went in.
            if (c == 4) return in;
            return tableUnit<T>(l->fofx(float(in), c));
        });
    }
};
TYPED_TEST_SUITE(RangeLookupTest, AllDepths);

// Each case: a node, its lookup ids (alpha to depth; "=" for the input's identity), and points
// of its curve: channel, x, the value.
struct Point {
    // Channels count from alpha: 0 alpha, 1 blue, 2 green, 3 red. The script functions take their
    // settings the other way round, red first and alpha last.
    int c;
    float x, want;
};

TYPED_TEST(RangeLookupTest, CurvesIdsAndPixels) {
    typedef TypeParam T;
    // Some settings change nothing on integer levels but do on floats, which can lie outside 0 to
    // 1, so the expected ids depend on the depth.
    const bool isFloat = Depth<T>::bytes == 4;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* s = gen->getOut();
    // A threshold of 0 still cuts negative floats to 0, so on floats such a channel keeps a curve
    // and an id. Integer levels have no negatives, and there the channel's id is empty.
    const std::string softCut = isFloat ? "Threshold(0,0,0)RGB" : "";
    // Worked points. Clamp 0.8 to 0.2 tests the low end first: 0.5 gives 0.8, 0.81 gives 0.2.
    // Compress 0.25 to 0.5 takes 0.5 to 0.25 + 0.5 * 0.25 = 0.375. Expand with both ends at 0.5 is
    // a step: 0.5 gives 0, 0.5625 gives 1. Solarize low at 0.5 falls to 0 there and rises again:
    // 0.25 gives 1 - 0.25 / 0.5 = 0.5. A threshold cuts the value equal to it as well. In the soft
    // case, 0.25 is first moved halfway to 1, giving 0.625, then scaled by the gain.
    const struct {
        const char* what;
        ZuiIPlug* out;
        std::string ids;
        std::vector<Point> points;
    } cases[] = {
        {"Clamp defaults", Clamp(s, "0", "0", "0", "0", "1", "1", "1", "1"),
         "Clamp(0,1)RGB;Clamp(0,1)RGB;Clamp(0,1)RGB;Clamp(0,1)RGB;",
         {{3, -0.5f, 0.0f}, {3, 0.3f, 0.3f}, {0, 1.5f, 1.0f}}},
        {"Clamp crossed", Clamp(s, "0.8", "0.25", "0", "0", "0.2", "0.5", "1", "1"),
         "Clamp(0,1)RGB;Clamp(0,1)RGB;Clamp(0.25,0.5)RGB;Clamp(0.8,0.2)RGB;",
         {{3, 0.5f, 0.8f}, {3, 0.8f, 0.8f}, {3, 0.81f, 0.2f}, {2, 0.1f, 0.25f},
          {2, 0.375f, 0.375f}, {2, 0.9f, 0.5f}}},
        {"Compress", Compress(s, "0.25", "0.25", "0", "0", "0.5", "0.25", "1", "1"),
         ";;Compress(0.25,0.25)RGB;Compress(0.25,0.5)RGB;",
         {{3, 0.0f, 0.25f}, {3, 1.0f, 0.5f}, {3, 0.5f, 0.375f}, {2, 0.9f, 0.25f},
          {1, 0.3f, 0.3f}}},
        {"Compress neutral", Compress(s, "0", "0", "0", "0", "1", "1", "1", "1"), "=", {}},
        {"Expand", Expand(s, "0.5", "0.25", "0", "0", "0.5", "0.75", "1", "1"),
         ";;Expand(0.25,0.75)RGB;Expand(0.5,0.5)RGB;",
         {{3, 0.5f, 0.0f}, {3, 0.5625f, 1.0f}, {3, 0.125f, 0.0f}, {2, 0.25f, 0.0f},
          {2, 0.5f, 0.5f}, {2, 0.75f, 1.0f}}},
        {"Expand neutral", Expand(s, "0", "0", "0", "0", "1", "1", "1", "1"), "=", {}},
        {"Solarize low", Solarize(s, "0.5", "0"),
         ";Solarize(0.5,0)RGB;Solarize(0.5,0)RGB;Solarize(0.5,0)RGB;",
         {{3, 0.25f, 0.5f}, {3, 0.75f, 0.5f}, {2, 0.5f, 0.0f}, {1, 0.0f, 1.0f}, {0, 0.25f, 0.25f}}},
        {"Solarize high", Solarize(s, "0.5", "1"),
         ";Solarize(0.5,1)RGB;Solarize(0.5,1)RGB;Solarize(0.5,1)RGB;",
         {{3, 0.25f, 0.5f}, {3, 0.75f, 0.5f}, {3, 0.5f, 1.0f}, {1, 1.0f, 0.0f}, {0, 0.75f, 0.75f}}},
        {"Solarize neutral", Solarize(s, "0", "0"), "=", {}},
        {"Solarize high neutral", Solarize(s, "1", "3"), "=", {}},
        {"Threshold zeros", Threshold(s, "0", "0", "0", "0", "0", "0"),
         isFloat ? softCut + ";" + softCut + ";" + softCut + ";" + softCut + ";" : "=",
         {{3, 0.0f, 0.0f}, {3, -0.25f, 0.0f}, {3, 0.25f, 0.25f}}},
        {"Threshold red", Threshold(s, "0.5", "0", "0", "0", "0", "0"),
         isFloat ? softCut + ";" + softCut + ";" + softCut + ";Threshold(0.5,0,0)RGB;"
                 : ";;;Threshold(0.5,0,0)RGB;",
         {{3, 0.5f, 0.0f}, {3, 0.5625f, 0.5625f}, {3, 0.25f, 0.0f}}},
        {"Threshold crushed", Threshold(s, "0.5", "0.5", "0.5", "0.5", "1", "0"),
         "Threshold(0.5,1,0)RGB;Threshold(0.5,1,0)RGB;Threshold(0.5,1,0)RGB;"
         "Threshold(0.5,1,0)RGB;",
         {{3, 0.5f, 0.0f}, {3, 0.5625f, 1.0f}, {0, 0.75f, 1.0f}}},
        {"Threshold soft", Threshold(s, "0.25", "0", "0", "0", "0.5", "0.5"),
         "Threshold(0,0.5,0.5)RGB;Threshold(0,0.5,0.5)RGB;Threshold(0,0.5,0.5)RGB;"
         "Threshold(0.25,0.5,0.5)RGB;",
         {{3, 0.0f, 0.0f}, {3, 0.25f, 0.625f * ZuiBiasedGain(0.25f, 16.0f, 0.25f)},
          {3, 1.0f, 1.0f}, {3, 0.5f, 0.75f * ZuiBiasedGain(0.5f, 16.0f, 0.25f)}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiLookup* l = lookupOf(k.out);
        // "=" means the node passes its input through, so both share one cache id. Otherwise the
        // id is the class name around the input's id, with the channel ids between comment marks.
        if (k.ids == "=")
            EXPECT_EQ(k.out->getCacheId(), s->getCacheId());
        else
            EXPECT_EQ(rangeLookupText(k.out->getCacheId()),
                      std::string(l->className().text()) + "(" + s->getCacheId().text() +
                          "/*" + k.ids + "*/)");
        // Points are read straight from the curve, before any clipping or rounding to the depth,
        // so one set of values serves all depths. They are checked for pass-through cases as well.
        for (const Point& pt : k.points)
            EXPECT_FLOAT_EQ(ZuiLookup::evalFofx(l->getHandle(), pt.x, pt.c), pt.want)
                << "channel " << pt.c << " at " << pt.x;
        EXPECT_TRUE(this->pixelsFollowCurve(g, k.out));
    }
}

TYPED_TEST(RangeLookupTest, ContrastRGB) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* s = gen->getOut();
    // A value of 1 leaves the input alone whatever the centre and softness: red has centre 0.2 and
    // softness 0.4 here and must still pass through.
    ZuiIPlug* same = ContrastRGB(s, "1", "1", "1", "1", "0.2", "0.5", "0.5", "0.5", "0.4", "0",
                                 "0", "0");
    EXPECT_EQ(same->getCacheId(), s->getCacheId());
    EXPECT_TRUE(this->pixelsFollowCurve(g, same));

    // Without softness the curve is (x - centre) * value + centre, not clipped: value 2 about 0.5
    // takes 0.1 to -0.3. With softness 0.5 the middle stays straight (0.375 gives 0.25), while
    // near the ends it bends to meet 0 and 1: 0.1875 gives 0.03125 instead of -0.125.
    const struct {
        const char* what;
        ZuiIPlug* out;
        const char* redId;
        std::vector<Point> points;
    } cases[] = {
        {"inverted", ContrastRGB(s, "-1", "1", "1", "1", "0.5", "0.5", "0.5", "0.5", "0", "0",
                                 "0", "0"),
         "ContrastRGB-1,0.5,0", {{3, 0.25f, 0.75f}, {3, 1.0f, 0.0f}, {2, 0.25f, 0.25f}}},
        {"steep", ContrastRGB(s, "2", "-2", "1", "1", "0.5", "0.5", "0.5", "0.5", "0", "0", "0",
                              "0"),
         "ContrastRGB2,0.5,0",
         {{3, 0.25f, 0.0f}, {3, 0.75f, 1.0f}, {3, 0.1f, -0.3f}, {2, 0.25f, 1.0f}}},
        {"soft", ContrastRGB(s, "2", "1", "1", "1", "0.5", "0.5", "0.5", "0.5", "0.5", "0", "0",
                             "0"),
         "ContrastRGB2,0.5,0.5",
         {{3, 0.1875f, 0.03125f}, {3, 0.5f, 0.5f}, {3, 0.8125f, 0.96875f}, {3, 0.375f, 0.25f},
          {3, 0.0f, 0.0f}, {3, 1.0f, 1.0f}}},
        {"centre 0, soft", ContrastRGB(s, "2", "1", "1", "1", "0", "0.5", "0.5", "0.5", "0.5",
                                       "0", "0", "0"),
         "ContrastRGB2,0,0.5", {{3, -0.25f, -0.5f}, {3, 0.0f, 0.0f}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiLookup* l = lookupOf(k.out);
        // A channel's id lists value, centre and softness, in that order.
        EXPECT_EQ(l->defId(3)->asString(), ZuiName(k.redId));
        for (const Point& pt : k.points) {
            const float v = ZuiLookup::evalFofx(l->getHandle(), pt.x, pt.c);
            // A NaN would fail the comparison below too; this check tells it apart from a merely
            // wrong value.
            EXPECT_FALSE(std::isnan(v));
            EXPECT_FLOAT_EQ(v, pt.want) << "channel " << pt.c << " at " << pt.x;
        }
        EXPECT_TRUE(this->pixelsFollowCurve(g, k.out));
    }
    // 2 and -2 name two curves: two tables at 8 and 16 bits.
    ZuiLookup* steep = lookupOf(cases[1].out);
    // The node is taken by its position in the table, so "steep" must stay the second case.
    EXPECT_EQ(steep->defId(2)->asString(), ZuiName("ContrastRGB-2,0.5,0"));
    if (!isFloat) {
        EXPECT_NE(steep->getEntry(3), steep->getEntry(2));
        EXPECT_EQ(steep->getEntry(3)->getState(), ZuiLookupEntry::Table);
        EXPECT_EQ(steep->getEntry(2)->getState(), ZuiLookupEntry::Table);
    }
    // The table is read as 256 bytes, which holds only at 8 bits.
    if (Depth<T>::bytes == 1) {
        const uint8_t* t = static_cast<const uint8_t*>(steep->getEntry(3)->getTable());
        for (int i = 0; i < 256; i++) {
            // round(255 (2 i / 255 - 0.5)) = round(2 i - 127.5), halves rounding up.
            const int want = 2 * i - 127;
            // For example, level 63 gives -1, held to 0; 64 gives 1; 191 gives 255; 192 gives 257,
            // held to 255.
            ASSERT_EQ(int(t[i]), std::min(255, std::max(0, want))) << i;
        }
    }

    // The defaults (value 0): every channel, alpha too, the constant 0.5, out of the active
    // channels at 8 and 16 bits.
    ZuiIPlug* flat = ContrastRGB(s, "0", "0", "0", "0", "0.5", "0.5", "0.5", "0.5", "0", "0",
                                 "0", "0");
    // Channels that are no longer active must still deliver their constant when asked for, as the
    // pull requests all five.
    EXPECT_TRUE(this->pixelsFollowCurve(g, flat));
    for (int c = 0; c < 4; c++)
        EXPECT_FLOAT_EQ(ZuiLookup::evalFofx(lookupOf(flat)->getHandle(), 0.9f, c), 0.5f);
    // 31 is all five channels; 16 is the depth alone, which has no curve and so stays active.
    EXPECT_EQ(flat->getActive(), isFloat ? 31 : 16);
}

// Made by name (instantiate), each is again its class with the same arguments.
TEST(RangeLookupClasses, InstantiateMakesTheSameClass) {
    ZuiThreshold t;
    ZuiExpand e;
    ZuiContrastRGB k;
    // The nodes are handled through their base class, so instantiate has to find the actual class
    // by itself.
    for (ZuiFx* n : std::initializer_list<ZuiFx*>{&t, &e, &k}) {
        ZuiFx* made = dynamic_cast<ZuiFx*>(n->instantiate());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->className(), n->className());
        // Argument names are compared in order, so a missing, extra or reordered plug fails.
        std::vector<std::string> want, got;
        for (ZuiPlug* a : n->getArguments()) want.push_back(a->getName().text());
        for (ZuiPlug* a : made->getArguments()) got.push_back(a->getName().text());
        EXPECT_EQ(got, want);
        // Threshold has four channel thresholds and two shared settings; Expand a low and a high
        // for each of four channels; ContrastRGB three settings for each of four.
        EXPECT_EQ(want.size(), n == &t ? 6u : n == &e ? 8u : 12u);
        // The new node belongs to the caller, while the three originals live on the stack.
        delete made;
    }
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Expand")), ZuiName("Compress"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Threshold")), ZuiName("ZuiLookup"));
}

} // namespace
