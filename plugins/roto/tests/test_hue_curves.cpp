// HueCurves and CHue: the flat curves change nothing, each curve's effect on pixels of known
// hues at every depth, the sampling of the curves (2048 times per identity, never per
// pixel), the identity following what the pixels depend on, hues that would index outside
// the tables, desaturation against oiiotool, and the saved statement.
#include "ZuiHueCurves.h"
#include "hue_kit.h"

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const flatCurve = "HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,"
                              "[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)";

// Calls of the probe curve, and the positions it was asked at.
int hueProbeCalls = 0;
std::vector<float> hueProbeAt;

} // namespace

// A curve that counts its calls: 0.5 at every hue.
extern "C" float hueCurvesProbe(float x) {
    hueProbeCalls++;
    hueProbeAt.push_back(x);
    return 0.5f;
}

namespace {

class HueCurvesTest : public HueNodeTest {
protected:
    // HueCurves on `in`, every curve flat but those given by plug index.
    ZuiHueCurves* curves(ZuiPlug* in, const std::map<int, const char*>& set = {}) {
        const char* t[ZuiHueCurves::PlugCount];
        for (int k = 0; k < ZuiHueCurves::PlugCount; k++) {
            const auto it = set.find(k);
            t[k] = it == set.end() ? flatCurve : it->second;
        }
        ZuiIPlug* out = HueCurves(in, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
        return static_cast<ZuiHueCurves*>(out->getOwner());
    }
    static ZuiName idText(ZuiIPlug* out) { return out->getCacheId().expand(); }
};

// Colours of known hues: the primaries and secondaries, a grey, black, red at 330 degrees, a
// green of saturation 0.75 and a dark blue.
const std::vector<HueRgba> knownHues = {
    {1, 0, 0, 0.5},     {0, 1, 0, 0.5},   {0, 0, 1, 0.5},      {1, 1, 0, 0.5},
    {0, 1, 1, 0.5},     {1, 0, 1, 0.5},   {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0.5},
    {0.75, 0.25, 0.5, 1}, {0.2, 0.8, 0.2, 0.25}, {0.1, 0.05, 0.3, 0.75}};

// The flat curves activate no table: pixels, active channels and the request to the input are
// the input's. A node with an active table asks all three colours as soon as one is asked,
// and an input without colour is left alone.
TEST_F(HueCurvesTest, FlatCurvesChangeNothing) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        TestGen* gen = colours(bytes, knownHues, 15);
        ZuiHueCurves* h = curves(gen->getOut());
        ZuiIPlug* out = h->getOut();
        out->getCacheId();
        EXPECT_FALSE(h->tables().any);
        for (bool active : h->tables().active) EXPECT_FALSE(active);
        EXPECT_EQ(out->getActive(), 15);
        EXPECT_EQ(pullFrame(out).v, pullFrame(colours(bytes, knownHues)->getOut()).v);
        pullFrame(out, ZuiIBuf::Red | ZuiIBuf::Alpha);
        EXPECT_EQ(gen->masks.back(), ZuiIBuf::Red | ZuiIBuf::Alpha);

        // Red and alpha: the pass makes green and blue.
        TestGen* other = colours(bytes, knownHues, ZuiIBuf::Red | ZuiIBuf::Alpha);
        ZuiHueCurves* suppress = curves(other->getOut(), {{ZuiHueCurves::RSuppress, "0"}});
        EXPECT_EQ(suppress->getOut()->getActive(), 15);
        pullFrame(suppress->getOut(), ZuiIBuf::Green);
        EXPECT_EQ(other->masks.back(), ZuiIBuf::Red); // the colour it has

        ZuiHueCurves* none = curves(colours(bytes, knownHues, ZuiIBuf::Alpha)->getOut(),
                                    {{ZuiHueCurves::RSuppress, "0"}});
        EXPECT_EQ(none->getOut()->getActive(), ZuiIBuf::Alpha);
        EXPECT_EQ(pullFrame(none->getOut()).v,
                  pullFrame(colours(bytes, knownHues, ZuiIBuf::Alpha)->getOut()).v);
    }
}

// The hexcone hue of a colour in degrees, 0 for greys and black.
double hueOf(const HueRgba& p) {
    const double mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b}), d = mx - mn;
    if (!(mx > 0) || d == 0) return 0;
    double h = p.r == mx ? (p.g - p.b) / d : p.g == mx ? (p.b - p.r) / d + 2 : (p.r - p.g) / d + 4;
    h *= 60;
    return h < 0 ? h + 360 : h;
}
double satOf(const HueRgba& p) {
    const double mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    return mx > 0 ? (mx - mn) / mx : 0;
}

// Each curve set to a constant (or to a dip at green) on pixels of known hues, at every
// depth; alpha never changes, black never changes, and a float channel below 0 becomes 0.
TEST_F(HueCurvesTest, EachCurveOnKnownHues) {
    std::vector<Rgba> pixels = knownHues;
    pixels.push_back({-0.25, 0.5, 0.25, 1}); // below 0 only at float depth
    // 1 everywhere but a dip to 0 at the sample of 120 degrees (entry 682).
    const char* greenDip =
        "HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.25,[0,0,0]@0.3330078125,[1,0,0]@0.4,[1,0,0]@1)";
    struct Case {
        const char* name;
        int plug;
        const char* curve;
        std::function<Rgba(const Rgba&)> expected;
    } cases[] = {
        {"rSuppress 0: red down to the smallest channel", ZuiHueCurves::RSuppress, "0",
         [](const Rgba& p) { return Rgba{std::min({p.r, p.g, p.b}), p.g, p.b, p.a}; }},
        {"bSuppress 0.5: blue half way to the smallest", ZuiHueCurves::BSuppress, "0.5",
         [](const Rgba& p) {
             return Rgba{p.r, p.g, 0.5 * p.b + 0.5 * std::min({p.r, p.g, p.b}), p.a};
         }},
        {"saturation 0: grey at the luminance", ZuiHueCurves::Saturation, "0",
         [](const Rgba& p) {
             const double y = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
             return Rgba{y, y, y, p.a};
         }},
        {"lumunance 2: saturated colours doubled", ZuiHueCurves::Lumunance, "2",
         [](const Rgba& p) {
             const double m = 1 + satOf(p);
             return Rgba{p.r * m, p.g * m, p.b * m, p.a};
         }},
        {"rHue 0: red kept as much as the pixel is grey", ZuiHueCurves::RHue, "0",
         [](const Rgba& p) { return Rgba{p.r * (1 - satOf(p)), p.g, p.b, p.a}; }},
        {"gHue dipping at green: only greens change", ZuiHueCurves::GHue, greenDip,
         [](const Rgba& p) {
             const bool green = std::fabs(hueOf(p) - 120) < 1e-9;
             return Rgba{p.r, green ? p.g * (1 - satOf(p)) : p.g, p.b, p.a};
         }},
        {"satLimit alone: the pass runs and changes nothing", ZuiHueCurves::SatLimit, "0.5",
         [](const Rgba& p) { return p; }},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bytes) + " bytes");
            TestGen* gen = colours(bytes, pixels);
            ZuiHueCurves* h = curves(gen->getOut(), {{c.plug, c.curve}});
            const PulledFrame f = pullFrame(h->getOut());
            ASSERT_EQ(f.width, int(pixels.size()));
            EXPECT_TRUE(h->tables().any);
            for (size_t x = 0; x < pixels.size(); x++) {
                Rgba want = c.expected(delivered(bytes, pixels[x]));
                for (double* v : {&want.r, &want.g, &want.b})
                    *v = *v < 0 ? 0 : bytes != 4 && *v > 1 ? 1 : *v;
                EXPECT_TRUE(pixelIs(f, int(x), want));
            }
        }
}

// Each curve runs 2048 times when the identity is evaluated, at xhue = i / 2048 in order,
// and never while pixels are made; a new input identity samples again.
TEST_F(HueCurvesTest, SamplesEachCurve2048TimesPerIdentity) {
    load(doc, "extern \"C\" float hueCurvesProbe(float x);\n"
              "G = KitGen(16, 4, 1, 15);\n"
              "H = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, \"hueCurvesProbe(xhue)\", 1);\n");
    ZuiIPlug* out = outOf(doc, "H");
    ASSERT_NE(out, nullptr);
    hueProbeCalls = 0;
    hueProbeAt.clear();
    const PulledFrame f = pullFrame(out);
    EXPECT_EQ(hueProbeCalls, 2048);
    ASSERT_EQ(hueProbeAt.size(), 2048u);
    for (size_t i = 0; i < hueProbeAt.size(); i += 97) EXPECT_EQ(hueProbeAt[i], float(i) / 2048);
    EXPECT_EQ(hueProbeAt.back(), 2047.0f / 2048);
    // The curve's value is in the pixels: gains of 0.5 on saturated colours.
    const ZuiHueCurves* h = nodeOf<ZuiHueCurves>(doc, "H");
    EXPECT_TRUE(h->tables().active[ZuiHueCurves::Lumunance]);
    EXPECT_EQ(h->tables().t[ZuiHueCurves::Lumunance][1000], 0.5f);
    pullFrame(out);
    EXPECT_EQ(hueProbeCalls, 2048);
    nodeOf(doc, "G")->getPlug(ZuiName("seed"))->set(3);
    pullFrame(out);
    EXPECT_EQ(hueProbeCalls, 4096);
}

// The identity: the class name, the input's, the eight texts of the curves that change pixels
// and a digest of their tables and of the pass switch. A curve reading another plug or the
// time changes it with the value; a saturation limit changes it only by switching the pass on.
TEST_F(HueCurvesTest, IdentityFollowsWhatThePixelsDependOn) {
    load(doc, "G = KitGen(16, 4, 1, 15);\n"
              "K = HueKey(G, 0, 0, 0.5);\n"
              "P = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, \"1 + K.rSource\", 1);\n"
              "T = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, \"1 + time*0.5\", 1);\n"
              "D = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, 1, 1);\n"
              "E = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, 1, 1);\n"
              "S = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, 1, 0.5);\n"
              "S2 = HueCurves(G, 1, 1, 1, 1, 1, 1, 1, 1, 0.25);\n");
    ZuiIPlug* p = outOf(doc, "P");
    ASSERT_NE(p, nullptr);
    const std::string text = idText(p).text();
    const std::string prefix = std::string("HueCurves(") + idText(outOf(doc, "G")).text() +
                               ",1,1,1,1,1,1,1,1 + K.rSource,";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_EQ(text.size(), prefix.size() + 17) << text; // the digest's 16 digits, then ")"

    const ZuiName first = p->getCacheId();
    ZuiPlug* source = nodeOf(doc, "K")->getPlug(ZuiName("rSource"));
    source->set(0.25f);
    EXPECT_NE(p->getCacheId(), first);
    source->set(0.5f);
    EXPECT_EQ(p->getCacheId(), first);

    ZuiIPlug* t = outOf(doc, "T");
    t->time()->set(1.0f);
    const ZuiName atOne = t->getCacheId();
    t->time()->set(3.0f);
    EXPECT_NE(t->getCacheId(), atOne);
    t->time()->set(1.0f);
    EXPECT_EQ(t->getCacheId(), atOne);

    // Equal texts and tables share one identity; the limit alone switches the pass on, and
    // two limits that both do make one identity.
    EXPECT_EQ(outOf(doc, "D")->getCacheId(), outOf(doc, "E")->getCacheId());
    EXPECT_NE(outOf(doc, "S")->getCacheId(), outOf(doc, "D")->getCacheId());
    EXPECT_EQ(outOf(doc, "S")->getCacheId(), outOf(doc, "S2")->getCacheId());
    EXPECT_EQ(outOf(doc, "D")->getActive(), 15);
}

// A hue of 360 degrees or more and one that is not a number use entry 0, the entry of red;
// a pixel whose hue rounds up to 360 and a pixel with a channel that is not a number are made
// without reading outside the tables.
TEST_F(HueCurvesTest, HuesStayInsideTheTables) {
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    const struct {
        float hue;
        int index;
    } cases[] = {{0, 0},        {120, 682}, {359.99f, 2047}, {360, 0}, {400, 0},
                 {-0.001f, 0}, {nan, 0},   {inf, 0},        {-inf, 0}};
    for (const auto& c : cases) EXPECT_EQ(ZuiHueCurves::tableIndex(c.hue), c.index) << c.hue;

    // Red with a trace of blue: (0 - 1e-8) * 60 + 360 rounds to 360 in single precision.
    TestGen* gen = colours(4, {{1, 0, 1e-8, 1}, {nan, 0.5, 0.25, 1}, {0.25, 0, 0, 1}});
    ZuiHueCurves* h = curves(gen->getOut(), {{ZuiHueCurves::Lumunance, "2 - xhue"}});
    const PulledFrame f = pullFrame(h->getOut());
    EXPECT_FLOAT_EQ(float(f.at(0, 0, 3)), 2.0f); // entry 0: gain 2
    EXPECT_EQ(f.at(1, 0, 2), 0.5);               // no hue, no saturation: unchanged
    EXPECT_EQ(f.at(1, 0, 1), 0.25);
    EXPECT_FLOAT_EQ(float(f.at(2, 0, 3)), 0.5f);
}

// Desaturation of a float image in 0..1 is oiiotool's weighted channel sum copied to red,
// green and blue.
TEST_F(HueCurvesTest, DesaturationAgreesWithOiiotool) {
    const std::string path =
        std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/source-float-rgba.tif";
    const std::string sum = tmp / "chsum.tif";
    const std::string theirs = commandOutput(
        "cd / && oiiotool --iconfig oiio:UnassociatedAlpha 1 " + path +
        " --ch R,G,B --chsum:weight=0.299,0.587,0.114 -o " + sum + " && oiiotool --dumpdata " +
        sum);
    MessageCapture m;
    load(doc, "F = FileIn(\"" + path + "\");\n"
              "H = HueCurves(F, 1, 1, 1, 1, 1, 1, 0, 1, 1);\n");
    ZuiIPlug* out = outOf(doc, "H");
    ASSERT_NE(out, nullptr);
    // The file's size is read once the output is enabled at a frame.
    out->enable()->set(1);
    out->time()->set(1.0f);
    const PulledFrame f = pullFrame(out);
    ASSERT_EQ(f.width, 64) << m.text();
    ASSERT_EQ(f.height, 48);
    std::istringstream lines(theirs);
    int compared = 0;
    for (std::string line; std::getline(lines, line);) {
        int x, y;
        double v;
        if (std::sscanf(line.c_str(), " Pixel (%d, %d): %lf", &x, &y, &v) != 3) continue;
        // oiiotool counts rows from the top, ours from the bottom.
        for (int c = 1; c <= 3; c++) EXPECT_NEAR(f.at(x, f.height - 1 - y, c), v, 1e-6);
        compared++;
    }
    EXPECT_EQ(compared, 64 * 48) << theirs.substr(0, 500);
}

// CHue makes a HueCurves and saves as one; saved statements load back with the same
// identities.
TEST_F(HueCurvesTest, SavedAsHueCurvesAndReloaded) {
    load(doc, "G = KitGen(16, 4, 2, 15);\n"
              "H = HueCurves(G);\n"
              "C = CHue(G, 0, 1, 1, 1, \"HermiteV(xhue,0,[1,0,0]@0,[0.5,0,0]@0.5,[1,0,0]@1)\");\n");
    ASSERT_NE(outOf(doc, "C"), nullptr);
    EXPECT_EQ(nodeOf(doc, "C")->className(), ZuiName("HueCurves"));
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find(std::string("H=HueCurves(G,") + flatCurve + "," + flatCurve),
              std::string::npos)
        << saved;
    EXPECT_NE(squeezed(saved).find("C=HueCurves(G,0,1,1,1,HermiteV(xhue,0,[1,0,0]@0,[0.5,0,0]@0.5,"
                                   "[1,0,0]@1),"),
              std::string::npos)
        << saved;
    expectReloads(saved, {"H", "C"}, {outOf(doc, "H")->getCacheId(), outOf(doc, "C")->getCacheId()});
}

} // namespace
