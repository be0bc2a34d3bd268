// Range matching: the ranges found in a reference's histogram at each depth (one occupied bin,
// two bins two apart making a constant, the luminance range for every channel), the ends
// left alone, the messages, when the histogram is made again, references out of the usual
// range, empty or unreadable, the creator's texts, and the foreground's pixels.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiRangeMatch.h"
#include "capture.h"
#include "depth_kit.h"
#include "fx_kit.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// The node of an output, its ranges brought up to date as a render would: with the interrupt
// that connecting raised cleared first.
ZuiRangeMatch* matchOf(ZuiIPlug* out) {
    ZuiRangeMatch* n = dynamic_cast<ZuiRangeMatch*>(out->getOwner());
    ZuiNode::clearInterrupt();
    if (n) n->getComputeRefVals()->asVoid();
    return n;
}

// The number of lines of a text that start with a word.
int linesStarting(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, word.size(), word) == 0) n++;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return n;
}

template <class T> class RangeMatchTest : public FxDepthTest<T> {
protected:
    // A 6x4 reference whose pixels repeat the given ones (alpha, blue, green, red, depth in
    // the depth's units).
    TestGen* reference(std::vector<double> pixels, ZuiIRect dod = ZuiIRect(0, 0, 6, 4)) {
        GenParams g;
        g.width = 6;
        g.height = 4;
        g.bytes = Depth<T>::bytes;
        g.active = 15;
        g.dod = dod;
        g.pixels = std::move(pixels);
        return this->makeGen(g);
    }
    GenParams foreground() {
        GenParams g;
        g.width = 9;
        g.height = 5;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(1, 0, 8, 5);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    // A value of bin k at the depth: the level k, a level of high byte k, or (k + 0.5) / 256.
    static double inBin(int k) {
        return Depth<T>::bytes == 1 ? k : Depth<T>::bytes == 2 ? k * 256.0 + 128 : (k + 0.5) / 256;
    }
};
TYPED_TEST_SUITE(RangeMatchTest, AllDepths);

TYPED_TEST(RangeMatchTest, RangesOfTheReference) {
    typedef TypeParam T;
    const GenParams fg = this->foreground();
    TestGen* front = this->makeGen(fg);
    for (int k : {1, 100, 254}) {
        SCOPED_TRACE(k);
        // Red all in bin k; green in bins 10 and 12 (a constant, 11/255 both ends); blue and
        // alpha over the whole range.
        TestGen* ref = this->reference({this->inBin(0), this->inBin(0), this->inBin(10),
                                        this->inBin(k), 0, this->inBin(255), this->inBin(255),
                                        this->inBin(12), this->inBin(k), 0});
        MessageCapture m;
        const int errors = ZuiSys::errorCount();
        ZuiIPlug* out = RangeMatch(front->getOut(), ref->getOut(), "1", "1", "1", "0", "1", "0");
        ZuiRangeMatch* n = matchOf(out);
        const float lo = float(k + 1) / 255, hi = float(k - 1) / 255;
        EXPECT_EQ(n->defId(3)->asString(),
                  ZuiName::sprintf("RangeMatch(%g,%g)", double(lo), double(hi)));
        EXPECT_EQ(n->range(3).kind, ZuiRangeMatch::Compress);
        EXPECT_EQ(n->range(2).kind, ZuiRangeMatch::Constant);
        EXPECT_EQ(n->range(2).lo, 11.0f / 255);
        // Bins 0 and 255 occupied: the ends one bin inside.
        EXPECT_EQ(n->range(1).lo, 1.0f / 255);
        EXPECT_EQ(n->range(1).hi, 254.0f / 255);
        EXPECT_TRUE(n->defId(4)->asString().isNull());
        EXPECT_EQ(m.text(),
                  std::string(ZuiName::sprintf("Mins %g %g %g %g\nMaxs %g %g %g %g\n", double(lo),
                                               11.0 / 255, 1.0 / 255, 1.0 / 255, double(hi),
                                               11.0 / 255, 254.0 / 255, 254.0 / 255)
                                  .text()));
        EXPECT_EQ(ZuiSys::errorCount(), errors) << "the ranges are no error";

        // The foreground's red maps 0..1 onto lo..hi, green becomes constant; alpha and depth
        // (here matched too) as the curves say.
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, fg.width, fg.height), 31);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const float v = float(genValue(fg, x, y, c));
            if (c == 4) return double(v);
            const ZuiRangeMatch::Range& r = n->range(c);
            return tableUnit<T>(r.kind == ZuiRangeMatch::Constant ? r.lo : r.lo + (r.hi - r.lo) * v);
        }));
    }
}

TYPED_TEST(RangeMatchTest, EndsLeftAloneAndTheLuminanceRange) {
    typedef TypeParam T;
    MessageCapture m;
    TestGen* front = this->makeGen(this->foreground());
    TestGen* ref =
        this->reference({this->inBin(40), this->inBin(20), this->inBin(30), this->inBin(50), 0,
                         this->inBin(60), this->inBin(80), this->inBin(70), this->inBin(90), 0});
    ZuiIPlug* none = RangeMatch(front->getOut(), ref->getOut(), "0", "0", "1", "0", "1", "0");
    for (int c = 0; c < 5; c++) EXPECT_TRUE(matchOf(none)->defId(c)->asString().isNull()) << c;
    Puller& p = *new Puller(none);
    const GenParams fg = this->foreground();
    p.begin(ZuiIRect(0, 0, fg.width, fg.height), 31);
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(fg, x, y, c); }));

    ZuiIPlug* high = RangeMatch(front->getOut(), ref->getOut(), "1", "0", "1", "0", "1", "0");
    EXPECT_EQ(matchOf(high)->range(3).lo, 0.0f);
    EXPECT_EQ(matchOf(high)->range(3).hi, 89.0f / 255);

    // Every channel, alpha too, takes the luminance range: grey reference pixels of bins 100
    // and 120 (16-bit and float, where the luminance of equal channels stays in their bin).
    if (Depth<T>::bytes == 1) return;
    const double a = this->inBin(100), b = this->inBin(120);
    TestGen* grey = this->reference({this->inBin(3), a, a, a, 0, this->inBin(250), b, b, b, 0});
    ZuiIPlug* lum = RangeMatch(front->getOut(), grey->getOut(), "1", "1", "1", "0", "1", "1");
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(matchOf(lum)->range(c).lo, 101.0f / 255) << c;
        EXPECT_EQ(matchOf(lum)->range(c).hi, 119.0f / 256) << c;
    }
}

class RangeMatchNode : public FxTest {
protected:
    TestGen* floatReference(std::vector<double> pixels, ZuiIRect dod = ZuiIRect(0, 0, 4, 2)) {
        GenParams g;
        g.width = 4;
        g.height = 2;
        g.bytes = 4;
        g.active = 15;
        g.dod = dod;
        g.pixels = std::move(pixels);
        return makeGen(g);
    }
};

TEST_F(RangeMatchNode, CreatorIdentityAndRecomputation) {
    TestGen* front = makeGen(GenParams());
    TestGen* ref = floatReference({0.5, 0.25, 0.75, 0.5, 0});
    ZuiIPlug* out = RangeMatch(front->getOut(), ref->getOut(), "1", "0", "0.75", "0.25", "3", "1");
    ZuiRangeMatch* n = dynamic_cast<ZuiRangeMatch*>(out->getOwner());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("RangeMatch")), ZuiName("ZuiLookup"));
    EXPECT_EQ(n->getInput(0)->getName(), ZuiName("Foreground"));
    EXPECT_EQ(n->getInput(1)->getName(), ZuiName("Background"));
    EXPECT_EQ(n->getArguments().getCount(), 0u) << "the parameters are hidden";
    const char* names[] = {"matchHi",     "matchLo",        "thresholdHi",
                           "thresholdLo", "referenceFrame", "transformSource"};
    const char* values[] = {"1", "0", "0.75", "0.25", "3", "1"};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(n->parameter(k)->getName(), ZuiName(names[k]));
        EXPECT_EQ(std::string(n->parameter(k)->asExpr().text()), values[k]);
        EXPECT_TRUE(n->parameter(k)->getFlag(ZuiPlug::Hidden));
    }
    EXPECT_EQ(std::string(ZuiName::fromAtom(out->getCacheId()).text()),
              std::string("RangeMatch(") + front->getOut()->getCacheId().text() + "," +
                  ref->getOut()->getCacheId().text() + ",1,0,0.75,0.25,3,1)");

    // The reference is read at the reference frame: a new foreground frame computes nothing
    // again, a new reference frame does.
    MessageCapture m;
    Puller& p = *new Puller(out);
    p.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(linesStarting(m.text(), "Mins"), 1);
    p.begin(ZuiIRect(0, 0, 8, 4), 15, 2);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(linesStarting(m.text(), "Mins"), 1);
    n->getReferenceFrame()->set(4.0f);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(linesStarting(m.text(), "Maxs"), 2);
    EXPECT_EQ(ref->getOut()->time()->asFloat(), 4.0f);
}

TEST_F(RangeMatchNode, ReferencesOutOfRangeEmptyOrUnreadable) {
    TestGen* front = makeGen(GenParams());
    MessageCapture m;
    // Float values of 1 and above fall in the last bin, below 0 in the first; NaN nowhere.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TestGen* wild = floatReference({2.0, 1.0, nan, -3.0, 0, -0.5, 7.0, nan, 1e30, 0});
    ZuiIPlug* out = RangeMatch(front->getOut(), wild->getOut(), "1", "1", "1", "0", "1", "0");
    ZuiRangeMatch* n = matchOf(out);
    n->defId(3)->asVoid();
    EXPECT_EQ(n->range(3).lo, 1.0f / 255);
    EXPECT_EQ(n->range(3).hi, 254.0f / 255);
    EXPECT_EQ(n->range(0).lo, 1.0f / 255);
    EXPECT_EQ(n->range(0).hi, 254.0f / 255);
    EXPECT_EQ(n->range(1).hi, 254.0f / 255);
    // Green is NaN everywhere: nothing counted, no end found above the threshold.
    EXPECT_FALSE(std::isnan(n->range(2).lo));

    // A reference without pixels, first without columns then without rows: nothing changes.
    for (ZuiIRect dod : {ZuiIRect(0, 0, 0, 2), ZuiIRect(0, 1, 4, 1)}) {
        ZuiIPlug* empty =
            RangeMatch(front->getOut(), floatReference({0.5, 0.5, 0.5, 0.5, 0}, dod)->getOut(), "1",
                       "1", "1", "0", "1", "0");
        for (int c = 0; c < 5; c++) EXPECT_TRUE(matchOf(empty)->defId(c)->asString().isNull()) << c;
    }

    // A reference that gives no strip: an error counted, the interrupt raised, and every
    // channel mapped onto 0..1 (the pixels as they were).
    TestGen* failing = floatReference({0.5, 0.5, 0.5, 0.5, 0});
    failing->failFrom = 0;
    ZuiIPlug* broken = RangeMatch(front->getOut(), failing->getOut(), "1", "1", "1", "0", "1", "0");
    const int errors = ZuiSys::errorCount();
    ZuiNode::clearInterrupt();
    matchOf(broken)->defId(3)->asVoid();
    EXPECT_NE(m.text().find("error: Can't read input file\n"), std::string::npos) << m.text();
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ZuiNode::clearInterrupt();
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(matchOf(broken)->range(c).lo, 0.0f);
        EXPECT_EQ(matchOf(broken)->range(c).hi, 1.0f);
    }
    EXPECT_EQ(matchOf(broken)->getComputeRefVals()->asInt(), 0);
}

} // namespace
