// ColorMatch, a lookup of the roto and colour plug-in: the range weights it shares with
// CCorrect, its transfer, its definition ids and identity, the pixels at every depth, shared
// and folded tables, and its saved statement.
#include "ZuiColorMatch.h"
#include "ZuiRangeBlend.h"
#include "fx_kit.h"
#include "lookup_kit.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// The low, mid and high weights of x as the sums of a range value of 1 alone.
struct CmWeights {
    double low, mid, high;
};
CmWeights cmWeightsOf(const ZuiRangeBlend& b, double x) {
    return {b.weight(x, 1, 0, 0), b.weight(x, 0, 1, 0), b.weight(x, 0, 0, 1)};
}

TEST(RangeBlend, WeightsOfTheLowMidAndHighRanges) {
    struct Case {
        double lowStart, highEnd, x;
        CmWeights want;
    } const cases[] = {
        {0, 1, 0, {1, 0, 0}},
        {0, 1, 1, {0, 0, 1}},
        {0, 1, 0.5, {0.1875, 0.625, 0.1875}},
        {0, 1, 0.25, {0.4921875, 0.46875, 0.0390625}},
        // Outside 0 to 1 the low and high weights both count.
        {0, 1, 1.5, {0.0625, 0, 1}},
        {0, 1, -0.5, {1, 0, 0.0625}},
        // Full weight at min and below, at max and above.
        {0.2, 1, 0.2, {1, 0, 0.024}},
        {0.2, 1, 0.1, {1, 0, 0.0055}},
        {0, 0.8, 0.8, {0.024, 0, 1}},
        // A min of 1 or a max of 0: a step at that point, never NaN.
        {1, 1, 1, {1, 0, 1}},
        {1, 1, 0.5, {1, 0, 0.1875}},
        {1, 1, 1.5, {0, 0, 1}},
        {0, 0, 0, {1, 0, 1}},
        {0, 0, 0.5, {0.1875, 0, 1}},
        {0, 0, -0.5, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << c.lowStart << " max " << c.highEnd << " x "
                                        << c.x);
        ZuiRangeBlend b;
        b.lowStart = c.lowStart;
        b.highEnd = c.highEnd;
        const CmWeights w = cmWeightsOf(b, c.x);
        EXPECT_NEAR(w.low, c.want.low, 1e-12);
        EXPECT_NEAR(w.mid, c.want.mid, 1e-12);
        EXPECT_NEAR(w.high, c.want.high, 1e-12);
    }
}

class ColorMatchTest : public RangeLookupTest {
protected:
    // ColorMatch nodes C1, C2 ... on the kit's colour G.
    std::vector<ZuiColorMatch*> colorMatches(int n) {
        return lookups<ZuiColorMatch>("ColorMatch", "C", n);
    }
    ZuiColorMatch* colorMatch() { return colorMatches(1)[0]; }
    // The kit's ramp: per pixel, alpha, blue, green and red from these functions of u.
    TestGen* feed(ZuiIPlug* to, int bytes) {
        return feedPixels(to, bytes, [](double u, double* v) {
            v[0] = 0.5 * u;
            v[1] = 1 - u;
            v[2] = u * u;
            v[3] = u;
        });
    }
};

// The red transfer under settings; the other channels stay inactive and unchanged.
TEST_F(ColorMatchTest, RedTransfer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<std::pair<float, double>> points; // x, f(x)
    } const cases[] = {
        {"defaults", {}, {{0, 0}, {0.25f, 0.25}, {1, 1}, {1.5f, 1.5}, {-0.5f, -0.5}}},
        {"mid destination 0.6",
         {{"rMidD", 0.6f}},
         {{0, 0}, {0.25f, 0.296875}, {0.5f, 0.5625}, {0.75f, 0.796875}, {1, 1}}},
        {"low destination 0.1", {{"rLowD", 0.1f}}, {{0, 0.1}, {0.5f, 0.51875}, {1, 1}}},
        {"high destination 0.9", {{"rHighD", 0.9f}}, {{0, 0}, {0.5f, 0.48125}, {1, 0.9}}},
        {"low destination 0.1, min 0.2", {{"rLowD", 0.1f}, {"min", 0.2f}}, {{0.2f, 0.3}}},
        {"high destination 0.9, max 0.8", {{"rHighD", 0.9f}, {"max", 0.8f}}, {{0.8f, 0.7}}},
        {"contrast 2",
         {{"rContrast", 2}},
         {{0, -0.5}, {0.25f, 0}, {0.5f, 0.5}, {0.75f, 1}, {1, 1.5}}},
        {"contrast 0", {{"rContrast", 0}}, {{0, 0.5}, {0.3f, 0.5}, {1.7f, 0.5}}},
        {"multiply 2, add -0.5", {{"rMult", 2}, {"rAdd", -0.5f}}, {{0, -0.5}, {0.5f, 0.5}, {1, 1.5}}},
        {"gamma 1.5", {{"rGamma", 1.5f}}, {{0.5f, 0.75}, {1.5f, 0.75}}},
        {"gamma 0.5", {{"rGamma", 0.5f}}, {{0.5f, 0.3700395}}},
        {"gamma 0", {{"rGamma", 0}}, {{0.5f, 0.2928932}}},
        // The power's limit: (1 - x) of magnitude below 1 gives 0, of 1 gives 1.
        {"gamma 2", {{"rGamma", 2}}, {{0, 0}, {0.25f, 1}, {1, 1}, {1.5f, 1}, {2, 0}}},
        // A fractional power of a negative base.
        {"gamma 0.5 above the top", {{"rGamma", 0.5f}}, {{1.5f, nan}}},
        // A min of 1 or a max of 0: full low or high weight at that point.
        {"low destination 0.1, min 1", {{"rLowD", 0.1f}, {"min", 1}}, {{1, 1.1}, {0.5f, 0.6}}},
        {"high destination 0.9, max 0", {{"rHighD", 0.9f}, {"max", 0}}, {{0, -0.1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiColorMatch* n = colorMatch();
        setPlugs(n, c.settings);
        n->getOut()->getCacheId();
        EXPECT_EQ(n->isActive(3), !c.settings.empty());
        for (int ch = 0; ch < 3; ch++) EXPECT_FALSE(n->isActive(ch)) << ch;
        for (const auto& p : c.points) {
            const float got = n->fofx(p.first, 3);
            if (std::isnan(p.second)) {
                EXPECT_TRUE(std::isnan(got)) << "x " << p.first << ": " << got;
            } else {
                EXPECT_NEAR(got, p.second, 1.5e-7) << "x " << p.first;
            }
        }
    }
}

// The defaults change no channel: no ids, and the transfer of each is x exactly.
TEST_F(ColorMatchTest, DefaultsLeaveEveryChannelAlone) {
    ZuiColorMatch* n = colorMatch();
    n->getOut()->getCacheId();
    for (int c = 0; c < 4; c++) {
        EXPECT_FALSE(n->isActive(c)) << c;
        EXPECT_EQ(defIdText(n, c), "") << c;
        for (float x : {0.0f, 0.1f, 0.5f, 1.0f, 1.5f, -0.5f}) EXPECT_EQ(n->fofx(x, c), x);
    }
    // Equal levels, whatever they are, leave a channel inactive.
    setPlugs(n, {{"gLowS", 0.3f}, {"gLowD", 0.3f}, {"gMidS", 0.2f}, {"gMidD", 0.2f}});
    n->getOut()->getCacheId();
    EXPECT_FALSE(n->isActive(2));
}

// The definition ids: empty for an inactive channel, the shifts and the other values of an
// active one; the identity names the input and every rounded setting in plug order, the
// gamma as 2 - Gamma.
TEST_F(ColorMatchTest, IdsAndIdentity) {
    ZuiColorMatch* n = colorMatch();
    const std::string in = n->getIn()->getCacheId().expand().text();
    EXPECT_EQ(identityText(n), "ColorMatch(" + in +
                                 ",0,0,0,0,0,0,0,0,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1,1,1,1,1,1,1,"
                                 "1,1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,0,1)");
    setPlugs(n, {{"rMidD", 0.6f}, {"gMidD", 0.6f}, {"bGamma", 1.5f}});
    EXPECT_EQ(identityText(n), "ColorMatch(" + in +
                                 ",0,0,0,0,0,0,0,0,0.5,0.5,0.5,0.5,0.600000024,0.600000024,0.5,"
                                 "0.5,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0.5,1,1,1,1,1,0,0,0,0,0,1)");
    EXPECT_EQ(defIdText(n, 3), "ColorMatch(0,-0.100000024,0,1,1,1,0,0,1)");
    EXPECT_EQ(defIdText(n, 2), defIdText(n, 3));
    EXPECT_EQ(defIdText(n, 1), "ColorMatch(0,0,0,1,0.5,1,0,0,1)");
    EXPECT_EQ(defIdText(n, 0), "");
    // min and max reach the identity and the active channels' ids.
    const std::string before = identityText(n);
    n->getMin()->set(0.1f);
    n->getMax()->set(0.9f);
    EXPECT_NE(identityText(n), before);
    EXPECT_EQ(defIdText(n, 3), "ColorMatch(0,-0.100000024,0,1,1,1,0,0.100000001,0.899999976)");
    EXPECT_EQ(defIdText(n, 0), "");
}

// Settings are rounded to four decimals: values that round alike share the identity and the
// table, values apart in the fourth decimal do not, even above a hundred.
TEST_F(ColorMatchTest, RoundedSettingsShareIdentitiesAndTables) {
    const RoundingCase cases[] = {
        {"rMidD", 0.12344f, 0.12341f, true},
        {"rMidD", 0.12344f, 0.12356f, false},
        {"rAdd", 123.4567f, 123.4571f, false},
        {"rAdd", 123.45672f, 123.45668f, true},
    };
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plug << " " << c.a << " " << c.b);
        const std::vector<ZuiColorMatch*> nodes = colorMatches(2);
        expectRedShared(nodes[0], nodes[1], c);
        EXPECT_EQ(defIdText(nodes[0], 3) == defIdText(nodes[1], 3), c.same);
    }
}

// Pixels at every depth: integer pixels are the transfer at the pixel's level quantised by
// the table (a NaN transfer giving 0), float pixels the transfer itself; inactive channels
// pass unchanged; the defaults change nothing.
TEST_F(ColorMatchTest, PixelsAtEveryDepth) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
    } const cases[] = {
        {"defaults", {}},
        {"mixed", {{"rMidD", 0.6f}, {"gContrast", 1.5f}, {"aGamma", 0.5f}, {"bHighD", 1.25f}}},
        // A NaN transfer from the top of red up.
        {"NaN at the top", {{"rHighD", 1.5f}, {"rGamma", 0.5f}}},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << bytes << " bytes");
            ZuiColorMatch* n = colorMatch();
            TestGen* gen = feed(n->getIn(), bytes);
            setPlugs(n, c.settings);
            const PulledFrame in = pullFrame(gen->getOut()), out = pullFrame(n->getOut());
            ASSERT_EQ(out.v.size(), in.v.size());
            bool sawNaN = false;
            for (size_t i = 0; i < in.v.size(); i++) {
                const int ch = int(i % 4);
                const float x = float(in.v[i]);
                const float f = n->fofx(x, ch);
                sawNaN = sawNaN || std::isnan(f);
                const double want = !n->isActive(ch) ? in.v[i]
                                    : std::isnan(f)  ? 0.0
                                                     : storedAt(bytes, f);
                if (bytes == 4 && std::isnan(f)) {
                    EXPECT_TRUE(std::isnan(out.v[i])) << i;
                } else {
                    EXPECT_EQ(out.v[i], want) << "value " << i << " from " << in.v[i];
                }
            }
            EXPECT_EQ(sawNaN, std::string(c.what) == "NaN at the top");
        }
}

// ColorMatch folds a lookup feeding it, and is folded by one it feeds: one table pass with
// nothing quantised between the curves.
TEST_F(ColorMatchTest, FoldsWithOtherLookups) {
    load(doc, "G = Color(9, 2, 2);\n"
              "M = Mult(G, 0.5, 1, 1, 1, 1);\nC = ColorMatch(M);\nD = ColorMatch(C);\n");
    ZuiColorMatch* c = nodeOf<ZuiColorMatch>(doc, "C");
    ZuiColorMatch* d = nodeOf<ZuiColorMatch>(doc, "D");
    c->getRMidD()->set(0.6f);
    d->getRGamma()->set(1.5f);
    TestGen* gen = feed(nodeOf<ZuiFx>(doc, "M")->getInput(0), 2);
    const PulledFrame in = pullFrame(gen->getOut());
    const PulledFrame out = pullFrame(d->getOut());
    EXPECT_EQ(d->getFolded().size(), 2u);
    EXPECT_EQ(std::string(d->lookupId(3)->asString().text()),
              "Mult0.5:" + std::string(c->defId(3)->asString().text()) + ":" +
                  d->defId(3)->asString().text() + "RGB");
    for (size_t i = 3; i < in.v.size(); i += 4) {
        ASSERT_TRUE(c->isActive(3) && d->isActive(3));
        const float chain = d->fofx(c->fofx(float(in.v[i]) * 0.5f, 3), 3);
        EXPECT_EQ(out.v[i], storedAt(2, chain)) << i;
    }
}

// The saved statement holds the input and the 42 settings, levels following their sources
// where they were not set; it reloads to the same identity.
TEST_F(ColorMatchTest, SavesAndReloads) {
    ZuiColorMatch* n = colorMatch();
    setPlugs(n, {{"rMidD", 0.6f}, {"aAdd", 0.25f}, {"min", 0.1f}});
    const std::string saved = save(doc);
    EXPECT_EQ(savedStatement(saved, "C1 = ColorMatch("),
              "C1=ColorMatch(G,0,0,0,0,rLowS,gLowS,bLowS,aLowS,0.5,0.5,0.5,0.5,0.6,gMidS,bMidS,"
              "aMidS,1,1,1,1,rHighS,gHighS,bHighS,aHighS,1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0.25,"
              "0.1,1);");
    expectReloads(saved, {"C1"}, {n->getOut()->getCacheId()});
}

} // namespace
