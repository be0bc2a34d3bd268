// AddMix: the blend's table of cases at the three depths (default curves, preMultiplied,
// curves beyond 0..1), the weight tables and when they are rebuilt, the channels written for
// a mask, the base's rules it sets (channels asked and created, inputs passed through outside
// their domains), the identity with the values its curves read, and the saved statement
// loaded back.
#include "ZuiAddMix.h"
#include "ZuiClassName.h"
#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "compose_kit.h"
#include "kitgen_now.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

const char* const addMixBgDefault = "\"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\"";
const char* const addMixFgDefault = "\"HermiteV(x,1,[0,50,50]@0,[1,50,50]@1)\"";

ComposeMaker addMixWith(const char* pre, const char* bgExpr = addMixBgDefault,
                        const char* fgExpr = addMixFgDefault) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return AddMix(f, b, "1", pre, bgExpr, fgExpr); };
}

ZuiAddMix* addMixOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiAddMix*>(out->getOwner());
}

class AddMixTest : public ComposeTest {};

TEST_F(AddMixTest, KernelCases) {
    // Default curves: weights x and 1 - x of the Foreground's alpha at entry
    // round(a x 1282) (644 for 128/255: 8-bit weights 128 and 127; 641 for half: 0.5 and 0.5;
    // 1281 for an opaque Foreground: 8-bit 255 and 0, float 1281/1282 and 1/1282); the
    // Foreground's weighted alpha is added to the Background's.
    const double wf = 1281.0 / 1282, wb = 1.0 / 1282;
    composeCheck("default", addMixWith("0"),
                 {
                     {1, 15, {128, 0, 100, 200}, {100, 50, 100, 100}, {164, 25, 100, 150}},
                     {1, 15, {0, 9, 9, 9}, {77, 10, 20, 30}, {77, 10, 20, 30}},
                     {1, 15, {255, 0, 100, 200}, {255, 255, 0, 0}, {255, 0, 100, 200}},
                     // Red alone, and red with alpha, as in the request for all four.
                     {1, 8, {128, 0, 100, 200}, {100, 50, 100, 100}, {-1, -1, -1, 150}},
                     {1, 9, {128, 0, 100, 200}, {100, 50, 100, 100}, {164, -1, -1, 150}},
                     {2, 15, {32768, 0, 30000, 60000}, {65535, 40000, 30000, 0},
                      {65535, 20000, 30000, 30000}},
                     {2, 15, {65535, 0, 0, 65535}, {65535, 0, 65535, 65535},
                      {65535, 0, 51, 65535}},
                     {2, 15, {0, 900, 900, 900}, {5000, 1000, 2000, 3000},
                      {5000, 1000, 2000, 3000}},
                     {4, 15, {0.5, 0.8, 0.8, 0.8}, {1, 0.2, 0.2, 0.2}, {1.25, 0.5, 0.5, 0.5}},
                     {4, 15, {0, 0.3, 0.6, 0.9}, {0.25, 0.1, 0.2, 0.4}, {0.25, 0.1, 0.2, 0.4}},
                     // Never limited in float; about 0.08 % of the Background shows through.
                     {4, 15, {1, 0, 0, 2}, {1, 1, 1, 1}, {wf + 1, wb, wb, 2 * wf + wb}},
                     {4, 8, {0.5, 0.8, 0.8, 0.8}, {1, 0.2, 0.2, 0.2}, {-1, -1, -1, 0.5}},
                 });
    // preMultiplied: the Foreground's colour divided by its alpha (8-bit: back to 0..255 as
    // ZuiF2B(c / a x 255 + 0.5)); a zero colour stays 0, so black stays black.
    composeCheck("preMultiplied", addMixWith("1"),
                 {
                     {1, 15, {128, 0, 64, 100}, {0, 0, 0, 0}, {64, 0, 64, 100}},
                     {2, 15, {32768, 0, 16384, 0}, {0, 0, 0, 20000}, {16384, 0, 16384, 10000}},
                     {4, 15, {0.5, 0, 0.4, 0.2}, {1, 0.2, 0.2, 0.2}, {1.25, 0.1, 0.5, 0.3}},
                 });
    // A Foreground weight of 1 everywhere shows that a zero alpha uses the colour as stored
    // (no division) with preMultiplied set: the colours add.
    composeCheck("zero alpha", addMixWith("1", addMixBgDefault, "1"),
                 {
                     {1, 15, {0, 30, 30, 30}, {50, 20, 20, 20}, {50, 50, 50, 50}},
                     {2, 15, {0, 3000, 3000, 3000}, {5000, 2000, 2000, 2000},
                      {5000, 5000, 5000, 5000}},
                     {4, 15, {0, 0.3, 0.3, 0.3}, {0.5, 0.2, 0.2, 0.2}, {0.5, 0.5, 0.5, 0.5}},
                 });
    // Curves beyond 0..1 are limited in the tables: the Background's 2 weighs 1, the
    // Foreground's -1 weighs 0.
    composeCheck("limited curves", addMixWith("0", "2", "-1"),
                 {
                     {1, 15, {128, 200, 200, 200}, {100, 50, 60, 70}, {100, 50, 60, 70}},
                     {4, 15, {0.5, 0.8, 0.8, 0.8}, {1, 0.2, 0.3, 0.4}, {1, 0.2, 0.3, 0.4}},
                 });
}

// A NaN alpha takes the first entry: the Background's colour with the default curves.
TEST_F(AddMixTest, NanAlphaUsesTheFirstEntry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* pre : {"0", "1"}) {
        const std::vector<ComposePixel> got = composeRun(
            addMixWith(pre), 4, 15, {{nan, 0.3, 0.6, 0.9}}, {{0.25, 0.1, 0.2, 0.4}});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FLOAT_EQ(float(got[0][1]), 0.1f) << pre;
        EXPECT_FLOAT_EQ(float(got[0][2]), 0.2f) << pre;
        EXPECT_FLOAT_EQ(float(got[0][3]), 0.4f) << pre;
    }
    EXPECT_EQ(ZuiAddMix::tableIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ZuiAddMix::tableIndex(-3.0f), 0);
    EXPECT_EQ(ZuiAddMix::tableIndex(0.5f / 1282), 0);
    EXPECT_EQ(ZuiAddMix::tableIndex(0.5f), 641);
    EXPECT_EQ(ZuiAddMix::tableIndex(1.0f), 1281);
    EXPECT_EQ(ZuiAddMix::tableIndex(std::numeric_limits<float>::infinity()), 1281);
}

// The tables hold the curves at x = i / 1282; reading "curve" rebuilds them only after a
// curve or the output's depth changed, not for another request of pixels.
TEST_F(AddMixTest, TablesAndWhenTheyAreRebuilt) {
    TestGen* f = composeRow({{0.5, 0, 0, 0}}, 4);
    TestGen* b = composeRow({{1, 0, 0, 0}}, 4);
    ZuiAddMix* n = addMixOf(addMixWith("0")(f->getOut(), b->getOut()));
    ASSERT_NE(n, nullptr);
    ZuiPlug* curve = n->getCurve();
    EXPECT_FALSE(curve->isValid());
    pullFrame(n->getOut());
    EXPECT_TRUE(curve->isValid());
    for (int i : {0, 1, 641, 1000, 1281}) {
        const double x = i / 1282.0;
        EXPECT_NEAR(n->fgWeights()[i], x, 1e-6) << i;
        EXPECT_NEAR(n->bgWeights()[i], 1 - x, 1e-6) << i;
        EXPECT_EQ(n->fgWeights8()[i], int(x * 255 + 0.5)) << i;
        EXPECT_EQ(n->bgWeights8()[i], int((1 - x) * 255 + 0.5)) << i;
    }
    EXPECT_FLOAT_EQ(ZuiAddMix::tofloat(641), 0.5f);

    pullFrame(n->getOut(), 8);
    EXPECT_TRUE(curve->isValid()) << "a new request keeps the tables";
    n->getBgCurve()->set("2");
    EXPECT_FALSE(curve->isValid());
    pullFrame(n->getOut());
    for (int i : {0, 640, 1281}) {
        EXPECT_EQ(n->bgWeights()[i], 1.0f);
        EXPECT_EQ(n->bgWeights8()[i], 255);
    }
    n->getFgCurve()->set("2*x-1");
    EXPECT_FALSE(curve->isValid());
    n->getBgCurve()->set("-1");
    pullFrame(n->getOut());
    EXPECT_TRUE(curve->isValid());
    EXPECT_EQ(n->fgWeights()[641], 0.0f);
    EXPECT_NEAR(n->fgWeights()[1281], 2 * 1281.0 / 1282 - 1, 1e-6);
    EXPECT_EQ(n->fgWeights8()[100], 0);
    for (int i : {0, 640, 1281}) {
        EXPECT_EQ(n->bgWeights()[i], 0.0f);
        EXPECT_EQ(n->bgWeights8()[i], 0);
    }
    f->bytesPlug->set(2);
    EXPECT_FALSE(curve->isValid()) << "a new depth";
}

// The channels written: a single colour rewrites alpha as well, two colours all four, alpha
// alone only alpha, and a request without colour or alpha nothing.
TEST_F(AddMixTest, ChannelsWrittenForAMask) {
    ZuiAddMix* n = addMixOf(addMixWith("0")(composeRow({{1, 0, 0, 0}}, 4)->getOut(),
                                            composeRow({{1, 0, 0, 0}}, 4)->getOut()));
    ASSERT_NE(n, nullptr);
    n->getCurve()->asVoid();
    const struct {
        int mask;
        bool written[4];
    } cases[] = {{0, {false, false, false, false}}, {16, {false, false, false, false}},
                 {1, {true, false, false, false}},  {8, {true, false, false, true}},
                 {2, {true, true, false, false}},   {6, {true, true, true, true}},
                 {31, {true, true, true, true}}};
    for (const auto& c : cases) {
        float fg[4] = {0.5f, 0.8f, 0.8f, 0.8f}, bg[4] = {1, 0.2f, 0.2f, 0.2f};
        const float mixed[4] = {1.25f, 0.5f, 0.5f, 0.5f};
        ZuiIBuf d, s;
        d.colorPtr = fg;
        s.colorPtr = bg;
        d.rowCount = s.rowCount = 1;
        n->composite(d, s, 1, 4, c.mask, 0);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_NEAR(fg[ch], c.written[ch] ? mixed[ch] : ch ? 0.8f : 0.5f, 1e-6)
                << "mask " << c.mask << " channel " << ch;
    }
}

// The channels asked of each input (alpha added, within what it has), those created in both
// (the union with alpha), and the strips outside one input's domain, passed through from the
// other when the background pixels are zero and preMultiplied is 0.
TEST_F(AddMixTest, ChannelsAskedCreatedAndInputsPassedThrough) {
    GenParams g;
    g.width = 4;
    g.height = 6;
    g.bytes = 1;
    g.active = 8; // red alone
    g.dod = ZuiIRect(0, 0, 4, 3);
    g.pixels = {0, 0, 0, 200, 0};
    TestGen* f = makeGen(g);
    g.active = 4 | 1; // green and alpha
    g.dod = ZuiIRect(0, 2, 4, 6);
    g.pixels = {100, 0, 60, 0, 0};
    TestGen* b = makeGen(g);
    // A Background weight of one half tells the Background passed through from a mix.
    ZuiAddMix* n = addMixOf(addMixWith("0", "0.5")(f->getOut(), b->getOut()));
    ASSERT_NE(n, nullptr);
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(std::string(n->getIn1CreateChannels()->asString().text()), "rga");
    EXPECT_EQ(std::string(n->getIn2CreateChannels()->asString().text()), "rga");
    EXPECT_EQ(n->getOutAMode()->asInt(), 1);
    EXPECT_EQ(n->getOutBMode()->asInt(), 0);

    Puller p(out);
    p.begin(ZuiIRect(0, 0, 4, 6), 8);
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_EQ(n->getIn1()->getMask(), 9);
    EXPECT_EQ(n->getIn2()->getMask(), 9);
    // Rows 0 and 1 lie outside the Background's domain: the Foreground's red unchanged (a
    // mix would weigh it by its alpha, 0). Rows 3 to 5 lie outside the Foreground's: the
    // Background's red, made from its green, 60. Row 2 mixes: half the Background's red.
    const int want[6] = {200, 200, 30, 60, 60, 60};
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 6; y++) EXPECT_EQ(p.at<uint8_t>(x, y, 3), want[y]) << x << "," << y;
    p.begin(ZuiIRect(0, 0, 4, 6), 0);
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_EQ(n->getIn1()->getMask(), 0);

    // A background pixel or preMultiplied makes every strip mix.
    n->getPreMultiplied()->set(1);
    EXPECT_EQ(n->getOutBMode()->asInt(), 2);
    EXPECT_EQ(n->getOutAMode()->asInt(), 1);
    f->bg[0]->set(0.5f);
    EXPECT_EQ(n->getOutAMode()->asInt(), 2);
    n->getPreMultiplied()->set(0);
    b->bg[4]->set(1.0f);
    EXPECT_EQ(n->getOutBMode()->asInt(), 2);
}

// The plug-in's declarations compile when the library loads, before the kit's start-up header
// is on the include path: the kit's generator is declared to the global scope here.
class AddMixScript : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        ASSERT_EQ(declareKitGenNow(), 0);
    }
};

// The identity names the inputs, the clip mode, the flag, both curves and the values of the
// plugs they read; a curve reading a node variable gives a new identity for a new value.
// The saved statement (without "curve") loads back to the same identities.
TEST_F(AddMixScript, IdentitySavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "F = KitGen(\"6\", \"4\", \"1\", \"15\");\n"
              "B = KitGen(\"6\", \"4\", \"1\", \"15\", \"3\");\n"
              "M = AddMix(F, B);\n"
              "G2 = AddMix(F, B, 1, 1, \"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\", "
              "\"x*gain\", float gain = 2);\n"
              "G3 = AddMix(F, B, 1, 1, \"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\", "
              "\"x*gain\", float gain = 3);\n");
    ZuiAddMix* mix = nodeOf<ZuiAddMix>(doc, "M");
    ASSERT_NE(mix, nullptr) << m.text();
    EXPECT_EQ(mix->className(), ZuiName("AddMix"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("AddMix")), ZuiName("ZuiDiadic"));
    const std::string f = outOf(doc, "F")->getCacheId().expand().text();
    const std::string b = outOf(doc, "B")->getCacheId().expand().text();
    EXPECT_EQ(std::string(outOf(doc, "M")->getCacheId().expand().text()),
              "AddMix(" + f + "," + b +
                  ",0,0,HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1),"
                  "HermiteV(x,1,[0,50,50]@0,[1,50,50]@1) /* , */)");
    EXPECT_EQ(std::string(outOf(doc, "G2")->getCacheId().expand().text()),
              "AddMix(" + f + "," + b +
                  ",0,1,HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1),x*gain /* ,@2 */)");
    EXPECT_NE(outOf(doc, "G2")->getCacheId(), outOf(doc, "G3")->getCacheId());
    // The curve's values follow the variable: 0.5 x 2 at half alpha.
    ZuiAddMix* g2 = nodeOf<ZuiAddMix>(doc, "G2");
    pullFrame(g2->getOut());
    EXPECT_FLOAT_EQ(g2->fgWeights()[641], 1.0f);
    EXPECT_FLOAT_EQ(g2->fgWeights()[320], 320.0f / 1282 * 2);

    // A new value of the plug it reads gives the node the identity of that value, and new
    // tables, so the cache holds no stale frame.
    ZuiPlug* gain = g2->getPlug("gain");
    ASSERT_NE(gain, nullptr);
    gain->set(3.0f);
    EXPECT_EQ(outOf(doc, "G2")->getCacheId(), outOf(doc, "G3")->getCacheId());
    pullFrame(g2->getOut());
    EXPECT_FLOAT_EQ(g2->fgWeights()[320], 320.0f / 1282 * 3);
    gain->set(2.0f);

    const char* names[] = {"F", "B", "M", "G2", "G3"};
    std::vector<ZuiName> ids;
    for (const char* n : names) ids.push_back(outOf(doc, n)->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("M=AddMix(F,B,1,0,HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1),"
                                  "HermiteV(x,1,[0,50,50]@0,[1,50,50]@1));"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("curve"), std::string::npos) << text;
    expectReloads(text, std::vector<const char*>(names, names + 5), ids);
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

// Differing sizes show the clip mode in the identity; a missing input passes the other one.
TEST_F(AddMixScript, ClipModeAndMissingInputs) {
    MessageCapture m;
    load(doc, "F = KitGen(\"6\", \"4\", \"1\", \"15\");\n"
              "B = KitGen(\"8\", \"4\", \"1\", \"15\");\n"
              "C = AddMix(F, B, 1);\n"
              "D = AddMix(F, B, 0);\n"
              "E = AddMix(F, 0);\n");
    ZuiIPlug *c = outOf(doc, "C"), *d = outOf(doc, "D"), *e = outOf(doc, "E");
    ASSERT_TRUE(c && d && e) << m.text();
    EXPECT_EQ(c->getWidth(), 8);
    EXPECT_EQ(d->getWidth(), 6);
    const std::string id = c->getCacheId().expand().text();
    EXPECT_NE(id.find(",1,0,HermiteV"), std::string::npos) << id;
    EXPECT_EQ(e->getCacheId(), outOf(doc, "F")->getCacheId());
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
