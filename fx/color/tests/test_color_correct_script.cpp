// Range colour correction through the real script compiler: a table of settings and the
// definition ids they give (neutral settings, identity curves, rounding, sharing of tables,
// invert, the m group, the step order, curves reading a plug or the time), a table of transfer
// values (weights, contrast with and without soft clip, gains, gammas, invert, curves, the
// sound forms of degenerate settings), the display plugs, the pixels and the threading rule,
// and the command in a script, saved and loaded back.
//
// The pullers are made under the document, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiColorCorrect.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<const char*, const char*>> CcSettings;

// The red definition id of the Part's example: only rGain 2, everything else neutral.
const char* const gainTwoId =
    "RangeColorCorrect(x,1,0.5,0,1,2,0,1,0.5,0,1,1,0,1,0.5,0,1,1,0,1,0.5,0,1,1,0,0,x,1,0.5,0,1,1,0,"
    "1,0.5,0,1,1,0,1,0.5,0,1,1,0,1,0.5,0,1,1,0,0.5,0.5,GMAC,0)";

class RangeCcScript : public ScriptFxTest {
protected:
    // A generator of known pixels in the document, at a depth.
    TestGen* plate(int bytes) {
        GenParams g;
        g.width = 9;
        g.height = 5;
        g.bytes = bytes;
        g.active = 31;
        g.dod = ZuiIRect(1, 0, 8, 5);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        params = g;
        TestGen* gen = new TestGen;
        gen->setParent(doc);
        gen->configure(g);
        return gen;
    }
    // A corrector in the document reading `in`, its plugs set from texts by name.
    ZuiColorCorrect* correct(ZuiIPlug* in, const CcSettings& settings) {
        ZuiColorCorrect* n = new ZuiColorCorrect;
        n->setParent(doc);
        n->getIn()->connect(in);
        for (const auto& s : settings) {
            ZuiPlug* p = n->getPlug(s.first);
            EXPECT_NE(p, nullptr) << s.first;
            if (p) p->set(s.second);
        }
        ZuiNode::clearInterrupt();
        return n;
    }
    static std::string idOf(ZuiColorCorrect* n, int c) {
        const ZuiName id = n->defId(c)->asString();
        return id.isNull() ? "" : id.text();
    }
    GenParams params;
};

TEST_F(RangeCcScript, DefinitionIds) {
    MessageCapture m;
    TestGen* gen = plate(1);
    const struct {
        const char* name;
        CcSettings settings;
        const char *red, *green, *blue; // "" null, "*" any text but null, else the text
    } cases[] = {
        {"only rGain 2", {{"rGain", "2"}}, gainTwoId, "", ""},
        {"neutral", {}, "", "", ""},
        {"spline identity",
         {{"rExpr", "JSplineV(x,1,0@0,1@1)"}, {"mExpr", "JSplineV(x,1,0@0,1@1)"}},
         "",
         "",
         ""},
        {"ramp identity", {{"gExpr", "JSpline(x,1,[0,50,50]@0,[1,50,50]@1)"}}, "", "", ""},
        {"ramp written otherwise", {{"gExpr", "JSplineV(x,1,0@0,0.5@0.5,1@1)"}}, "", "*", ""},
        {"gain near 1", {{"rGain", "1.00001"}}, "*", "", ""},
        {"invertR", {{"invertR", "1"}}, "*", "", ""},
        {"invertA", {{"invertA", "1"}}, "", "", ""},
        {"invert 2 alone", {{"invertB", "2"}}, "", "", ""},
        {"mGain", {{"mGain", "1.5"}}, "*", "*", "*"},
        {"mid range add", {{"bmAdd", "0.1"}}, "", "", "*"},
        {"viewRange", {{"viewRange", "2"}}, "*", "*", "*"},
        {"a centre alone", {{"rCenter", "0.25"}, {"ghSoftClip", "0.5"}}, "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ZuiColorCorrect* n = correct(gen->getOut(), k.settings);
        const char* want[4] = {nullptr, k.blue, k.green, k.red};
        for (int c = 1; c < 4; c++) {
            const std::string id = idOf(n, c);
            if (std::string(want[c]) == "*")
                EXPECT_NE(id, "") << c;
            else
                EXPECT_EQ(id, want[c]) << c;
        }
        EXPECT_EQ(idOf(n, 0), "") << "alpha is never changed";
        if (std::string(k.red) + k.green + k.blue == "") {
            EXPECT_EQ(n->getOut()->getCacheId(), gen->getOut()->getCacheId()) << "passes through";
        }
    }

    // Settings rounded to the same values share one id and one table; the step order is
    // carried as the fixed one.
    ZuiColorCorrect* a = correct(gen->getOut(), {{"rGain", "2.00001"}});
    ZuiColorCorrect* b = correct(gen->getOut(), {{"rGain", "2.00004"}});
    EXPECT_EQ(idOf(a, 3), gainTwoId);
    EXPECT_EQ(idOf(b, 3), gainTwoId);
    EXPECT_EQ(a->getEntry(3), b->getEntry(3));
    ZuiColorCorrect* ordered = correct(gen->getOut(), {{"rGain", "2"}, {"transOrder", "CAMG"}});
    EXPECT_EQ(idOf(ordered, 3), gainTwoId);
    EXPECT_EQ(ordered->getOut()->getCacheId(), a->getOut()->getCacheId());
    // A gain that rounds to 1 is a step whose table is the identity: unchanged at 8 bits.
    ZuiColorCorrect* near = correct(gen->getOut(), {{"rGain", "1.00001"}});
    EXPECT_EQ(near->getEntry(3)->getState(), ZuiLookupEntry::Unchanged);

    // A curve reading a plug or the time carries their values, so its tables follow them.
    ZuiColorCorrect* slider = correct(gen->getOut(), {});
    ZuiPlug* gain = slider->addPlug(ZuiName("gain"), ZuiPlug::FloatType, ZuiPlug::Input);
    gain->set(2.0f);
    slider->curvePlug(3)->set("x*gain");
    EXPECT_EQ(idOf(slider, 3).substr(0, 28), "RangeColorCorrect(x*gain@2,1");
    gain->set(3.0f);
    EXPECT_EQ(idOf(slider, 3).substr(0, 28), "RangeColorCorrect(x*gain@3,1");
    ZuiColorCorrect* timed = correct(gen->getOut(), {{"bExpr", "x+time/100"}});
    doc->getPlug("time")->set(7.0f);
    EXPECT_EQ(idOf(timed, 1).substr(0, 31), "RangeColorCorrect(x+time/100@7,");
    doc->getPlug("time")->set(8.0f);
    EXPECT_EQ(idOf(timed, 1).substr(0, 31), "RangeColorCorrect(x+time/100@8,");
    // A long curve is named within the identity's bounds: its text shortened with a digest.
    std::string longCurve = "x";
    for (int i = 0; i < 1500; i++) longCurve += "+0*x";
    ZuiColorCorrect* big = correct(gen->getOut(), {{"rExpr", longCurve.c_str()}});
    EXPECT_LT(idOf(big, 3).size(), 6000u);
    ZuiColorCorrect* big2 = correct(gen->getOut(), {{"rExpr", (longCurve + "+0").c_str()}});
    EXPECT_NE(idOf(big, 3), idOf(big2, 3));
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

TEST_F(RangeCcScript, TransferValues) {
    MessageCapture m;
    TestGen* gen = plate(4);
    const double nan = std::nan("");
    const struct {
        const char* name;
        CcSettings settings;
        float x, want;
    } cases[] = {
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 0.1f, 0.00474074f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 0.25f, 0.0740741f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 0.5f, 0.5f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 0.6f, 0.7f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 0.9f, 0.995259f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 1.0f, 1.0f},
        {"contrast with soft clip", {{"rContrast", "2"}, {"rSoftClip", "0.5"}}, 3.0f, 1.0f},
        {"negative contrast", {{"rContrast", "-2"}, {"rSoftClip", "0.5"}}, 0.1f, 0.995259f},
        {"contrast line", {{"rContrast", "2"}}, 0.1f, -0.3f},
        {"contrast line", {{"rContrast", "2"}}, 0.9f, 1.3f},
        // Degenerate soft clips fall back to the line: a contrast of 0, a centre of 0 (a toe
        // value of 0), a centre of 1 (a shoulder gap of 0).
        {"contrast 0", {{"rContrast", "0"}, {"rSoftClip", "0.5"}}, 0.8f, 0.5f},
        {"centre 0", {{"rContrast", "2"}, {"rCenter", "0"}, {"rSoftClip", "0.5"}}, 0.25f, 0.5f},
        {"centre 1", {{"rContrast", "2"}, {"rCenter", "1"}, {"rSoftClip", "0.5"}}, 0.75f, 0.5f},
        // A soft clip of 1: the two power segments meet at the centre, which keeps its value.
        {"soft clip 1", {{"rContrast", "2"}, {"rSoftClip", "1"}}, 0.5f, 0.5f},
        {"soft clip 1", {{"rContrast", "2"}, {"rSoftClip", "1"}}, 0.25f, 0.125f},
        {"soft clip 1", {{"rContrast", "2"}, {"rSoftClip", "1"}}, 0.75f, 0.875f},
        {"whole gain", {{"rGain", "2"}}, 0.3f, 0.6f},
        {"low gain", {{"rlGain", "2"}}, 0.25f, 0.25f * 1.5625f},
        {"high add", {{"rhAdd", "0.5"}}, 0.25f, 0.25f + 0.5f * 0.0625f},
        {"gamma 2", {{"rGamma", "2"}}, 0.25f, 0.5f},
        {"gamma 2, negative", {{"rGamma", "2"}}, -0.25f, -0.5f},
        {"negative gamma", {{"rGamma", "-1"}}, 0.5f, 0.0f},
        {"gamma 0", {{"rGamma", "0"}}, 0.5f, 0.0f},
        {"invert", {{"invertR", "1"}}, 0.3f, 0.7f},
        {"invert 2", {{"invertR", "2"}, {"rGain", "2"}}, 0.25f, 2.0f - 3.0f * 0.5f},
        {"curve", {{"rExpr", "x*x"}}, 0.5f, 0.25f},
        {"curve then m curve", {{"rExpr", "x*x"}, {"mExpr", "1-x"}}, 0.5f, 0.75f},
        {"m gain after the channel's", {{"rGain", "2"}, {"mGain", "1.5"}}, 0.25f, 0.75f},
        {"m add alone", {{"mAdd", "0.25"}}, 0.25f, 0.5f},
        {"view low weight", {{"viewRange", "1"}}, 0.25f, 0.5625f},
        {"view mid weight", {{"viewRange", "2"}}, 0.25f, 0.375f},
        {"view high weight", {{"viewRange", "3"}}, 0.25f, 0.0625f},
        {"weights 1, low",
         {{"viewRange", "1"}, {"lowWeight", "1"}, {"highWeight", "1"}},
         0.25f,
         0.75f},
        {"weights 1, mid",
         {{"viewRange", "2"}, {"lowWeight", "1"}, {"highWeight", "1"}},
         0.6f,
         0.0f},
        // Values outside 0..1 keep finite weights: below 0 all low, above 1 all high.
        {"low gain below 0", {{"rlGain", "2"}}, -0.5f, -1.0f},
        {"low gain above 1", {{"rlGain", "2"}}, 1.5f, 1.5f},
        {"high gain above 1", {{"rhGain", "2"}}, 1.5f, 3.0f},
        {"alpha", {{"rGain", "2"}, {"mGain", "2"}}, 0.3f, float(nan)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(k.x));
        ZuiColorCorrect* n = correct(gen->getOut(), k.settings);
        if (std::isnan(k.want)) {
            EXPECT_EQ(lookupFofx(n->getHandle(), k.x, 0), k.x) << "alpha unchanged";
            continue;
        }
        EXPECT_NEAR(lookupFofx(n->getHandle(), k.x, 3), k.want, 2e-6f);
    }

    // The weights themselves.
    float wL = 0, wH = 0;
    ZuiColorCorrect::weights(0.25f, 0.5f, 0.5f, wL, wH);
    EXPECT_FLOAT_EQ(wL, 0.5625f);
    EXPECT_FLOAT_EQ(wH, 0.0625f);
    ZuiColorCorrect::weights(2.0f, 0.0f, 0.25f, wL, wH);
    EXPECT_EQ(wL, 0.0f);
    EXPECT_EQ(wH, 1.0f);

    // The display plugs read at a time t: the weights and the transfer values of t.
    ZuiColorCorrect* n = correct(gen->getOut(), {{"gGain", "2"}, {"bContrast", "2"}});
    EXPECT_FLOAT_EQ(n->getLowExpr()->asFloat(0.25f), 0.5625f);
    EXPECT_FLOAT_EQ(n->getHighExpr()->asFloat(0.25f), 0.0625f);
    EXPECT_FLOAT_EQ(n->getMidExpr()->asFloat(0.25f), 0.375f);
    EXPECT_FLOAT_EQ(n->fofxPlug(2)->asFloat(0.3f), 0.6f);
    EXPECT_FLOAT_EQ(n->fofxPlug(1)->asFloat(0.1f), -0.3f);
    EXPECT_FLOAT_EQ(n->fofxPlug(3)->asFloat(0.3f), 0.3f);
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

// The pixels at each depth against the transfer values, the threading rule, and alpha and
// depth passing.
TEST_F(RangeCcScript, PixelsAndThreads) {
    MessageCapture m;
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        TestGen* gen = plate(bytes);
        const GenParams g = params;
        ZuiColorCorrect* n = correct(gen->getOut(), {{"rExpr", "x*x"},
                                                     {"rGain", "1.5"},
                                                     {"gmGain", "0.5"},
                                                     {"bContrast", "2"},
                                                     {"bSoftClip", "0.3"},
                                                     {"invertB", "1"}});
        n->getOut()->getCacheId();
        EXPECT_EQ(n->isThreaded(), bytes != 4) << "float values run on one thread";
        // Without a curve, float values share the workers once a strip is asked for.
        ZuiColorCorrect* plain = correct(gen->getOut(), {{"rGain", "2"}});
        Puller& q = *new Puller(plain->getOut());
        q.setParent(doc);
        q.begin(ZuiIRect(0, 0, g.width, g.height), 15);
        ASSERT_TRUE(q.pullAll());
        EXPECT_TRUE(plain->isThreaded());
        Puller& p = *new Puller(n->getOut());
        p.setParent(doc);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31);
        ASSERT_TRUE(p.pullAll());
        const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++) {
                for (int c = 1; c < 4; c++) {
                    const double in = genValue(g, x, y, c);
                    double want = lookupFofx(n->getHandle(), float(in), c);
                    if (bytes != 4) want = std::min(1.0, std::max(0.0, want));
                    const double got = bytes == 1   ? p.at<uint8_t>(x, y, c) / full
                                       : bytes == 2 ? p.at<uint16_t>(x, y, c) / full
                                                    : p.at<float>(x, y, c);
                    EXPECT_NEAR(got, want, bytes == 4 ? 1e-6 : 0.51 / full)
                        << x << " " << y << " " << c;
                }
                const double a = bytes == 1   ? p.at<uint8_t>(x, y, 0) / full
                                 : bytes == 2 ? p.at<uint16_t>(x, y, 0) / full
                                              : p.at<float>(x, y, 0);
                EXPECT_EQ(a, genValue(g, x, y, 0)) << "alpha";
                EXPECT_EQ(p.z(x, y), float(genValue(g, x, y, 4))) << "depth";
            }
    }
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

TEST_F(RangeCcScript, CommandSavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"16\", \"8\", \"2\", \"15\");\n"
              "C = RangeColorCorrect(Plate, \"x*x\", \"x\", \"x\", \"x\", \"1.5\");\n"
              "D = RangeColorCorrect(C);\n");
    ZuiColorCorrect* c = nodeOf<ZuiColorCorrect>(doc, "C");
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(c->className(), ZuiName("RangeColorCorrect"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("RangeColorCorrect")), ZuiName("ZuiLookup"));
    EXPECT_EQ(c->getArguments().getCount(), 108u);
    EXPECT_EQ(outOf(doc, "D")->getCacheId(), outOf(doc, "C")->getCacheId())
        << "the declared defaults make a neutral corrector";
    const char* names[] = {"Plate", "C", "D"};
    const ZuiName ids[] = {outOf(doc, "Plate")->getCacheId(), outOf(doc, "C")->getCacheId(),
                           outOf(doc, "D")->getCacheId()};
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("C=RangeColorCorrect(Plate,x*x,x,x,x,1.5,1,1,1,0.5,"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("lookupFofx"), std::string::npos) << "the display plugs are not saved";
    expectReloads(text, std::vector<const char*>(names, names + 3),
                  std::vector<ZuiName>(ids, ids + 3));
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
