// Grain: settings that change nothing, the identity text with its floors, the chains' settings
// (generator size, forcing, softness), green and blue sharing red's chain or a chain of their
// own and the removed chains deleted, the output against the row routine applied to the input
// and to the grain the chains render, alpha weighting, requests for alpha or depth only, a
// grain image that fails, the pixel scale of the script, and the saved form.
#include "ZuiGrain.h"
#include "ZuiIRand.h"
#include "ZuiMix.h"
#include "ZuiResampler.h"
#include "ZuiSBlur.h"
#include "capture.h"
#include "script_kit.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

const char* const grainArgNames[29] = {
    "size",        "density",    "seed",        "filmResponse", "lGain",      "rGain",
    "gGain",       "bGain",      "rSize",       "gSize",        "bSize",      "rDensity",
    "gDensity",    "bDensity",   "aspect",      "rBias",        "rLowOffset", "rHighOffset",
    "gBias",       "gLowOffset", "gHighOffset", "bBias",        "bLowOffset", "bHighOffset",
    "softness",    "rSoftness",  "gSoftness",   "bSoftness",    "obeyAlpha"};
const char* const grainArgDefaults[29] = {"1.5", "0.5", "3", "0", "0",   "0.4", "0.3", "0.2",
                                          "1",   "1",   "1", "1", "1",   "1",   "1",   "0",
                                          "0",   "0",   "0", "0", "0",   "0",   "0",   "0",
                                          "0",   "0",   "0", "0", "1"};

typedef std::map<std::string, std::string> GrainArgs;

class GrainTest : public ScriptFxTest {
protected:
    // A Grain on `in` made by its script function: the arguments above, `args` replacing some.
    static ZuiGrain* grainOf(ZuiPlug* in, const GrainArgs& args = {}) {
        std::string t[29];
        for (int i = 0; i < 29; i++) {
            auto it = args.find(grainArgNames[i]);
            t[i] = it != args.end() ? it->second : grainArgDefaults[i];
        }
        ZuiIPlug* out =
            Grain(in, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                  t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(),
                  t[10].c_str(), t[11].c_str(), t[12].c_str(), t[13].c_str(), t[14].c_str(),
                  t[15].c_str(), t[16].c_str(), t[17].c_str(), t[18].c_str(), t[19].c_str(),
                  t[20].c_str(), t[21].c_str(), t[22].c_str(), t[23].c_str(), t[24].c_str(),
                  t[25].c_str(), t[26].c_str(), t[27].c_str(), t[28].c_str());
        return out ? dynamic_cast<ZuiGrain*>(out->getOwner()) : nullptr;
    }
    static GenParams frame(int bytes, int active = 15) {
        GenParams g;
        g.width = 24;
        g.height = 18;
        g.bytes = bytes;
        g.active = active;
        g.seed = 4;
        g.dod = ZuiIRect(0, 0, 24, 18);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    static std::string idOf(ZuiIPlug* p) { return p->getCacheId().expand().text(); }

    // The grain image a chain's mix renders over the rows [0, h) of the grain rectangle, w wide.
    static std::vector<unsigned char> grainImage(ZuiMix* mix, int w, int h, int bytes) {
        std::vector<unsigned char> mem(size_t(w) * 4 * size_t(bytes) * size_t(h), 0);
        ZuiIBuf b;
        b.colorPtr = mem.data();
        b.firstRow = 0;
        b.rowCount = h;
        mix->getOut()->iBuf()->set(static_cast<void*>(&b));
        EXPECT_NE(mix->getOut()->getOBuf(), nullptr);
        return mem;
    }
    // The node's parameters as the row routine takes them, worked out from the arguments.
    static ZuiGrainParams paramsOf(const GrainArgs& args) {
        auto arg = [&](const char* name) {
            auto it = args.find(name);
            if (it != args.end()) return std::stof(it->second);
            for (int i = 0; i < 29; i++)
                if (!std::strcmp(grainArgNames[i], name)) return std::stof(grainArgDefaults[i]);
            return 0.0f;
        };
        ZuiGrainParams p;
        p.filmResponse = arg("filmResponse");
        p.lGain = arg("lGain");
        const char* const c[3] = {"r", "g", "b"};
        for (int i = 0; i < 3; i++) {
            p.gain[i] = arg((std::string(c[i]) + "Gain").c_str());
            p.limits(i, arg((std::string(c[i]) + "Bias").c_str()),
                     arg((std::string(c[i]) + "LowOffset").c_str()),
                     arg((std::string(c[i]) + "HighOffset").c_str()));
        }
        return p;
    }
    // Pulls `region` of the Grain's output and checks it against the input's same region with
    // the row routine applied, row by row, to the grain images that the node's mixes render
    // (grain column i and row j belonging to the region's column x1 + i and row y1 + j).
    void expectRowRoutineOnGrain(TestGen* gen, ZuiGrain* g, const GrainArgs& args,
                                 const ZuiIRect& region, bool alphaWeighting) {
        const int bytes = gen->getOut()->getBytes();
        Puller in(gen->getOut());
        in.begin(region, 15);
        ASSERT_TRUE(in.pullAll());
        Puller out(g->getOut());
        out.begin(region, 15);
        ASSERT_TRUE(out.pullAll());
        const int w = region.width(), h = region.height();
        std::vector<unsigned char> grain[3];
        for (int c = 0; c < 3; c++)
            grain[c] = grainImage(g->chain(c).mix, w, h, bytes);
        const ZuiGrainParams p = paramsOf(args);
        std::vector<unsigned char> want = in.color;
        const size_t row = size_t(w) * 4 * size_t(bytes);
        for (int j = 0; j < h; j++)
            ASSERT_TRUE(zuiGrainRow(want.data() + size_t(j) * row, grain[0].data() + size_t(j) * row,
                                    grain[1].data() + size_t(j) * row,
                                    grain[2].data() + size_t(j) * row, w, bytes, p,
                                    alphaWeighting));
        EXPECT_EQ(out.color, want);
        EXPECT_NE(out.color, in.color) << "no grain was added";
    }
};

// The settings that change nothing give the input's image, channels and identity.
TEST_F(GrainTest, DegenerateSettingsPassTheInputThrough) {
    const GrainArgs cases[] = {
        {{"density", "0"}},
        {{"density", "-1"}},
        {{"size", "0"}},
        {{"lGain", "0"}, {"rGain", "0"}, {"gGain", "0"}, {"bGain", "0"}},
    };
    for (int bytes : {1, 2, 4})
        for (const GrainArgs& args : cases) {
            SCOPED_TRACE(testing::Message() << args.begin()->first << " at " << bytes);
            TestGen* gen = makeGen(frame(bytes, 9));
            ZuiGrain* g = grainOf(gen->getOut(), args);
            EXPECT_EQ(g->getOut()->getCacheId(), gen->getOut()->getCacheId());
            EXPECT_EQ(g->getOut()->getActive(), 9);
            EXPECT_FALSE(g->active());
            const PulledFrame a = pullFrame(gen->getOut(), 15), b = pullFrame(g->getOut(), 15);
            EXPECT_EQ(a.v, b.v);
        }
}

TEST_F(GrainTest, IdentityTextKeepsItsTabsAndFloors) {
    TestGen* gen = makeGen(frame(2));
    const std::string in = idOf(gen->getOut());
    ZuiGrain* g = grainOf(gen->getOut(), {{"size", "0.5"},      {"rSize", "0.2"},
                                          {"gSize", "2"},       {"aspect", "0"},
                                          {"rBias", "0.1"},     {"gLowOffset", "0.25"},
                                          {"bHighOffset", "-1"}, {"softness", "1.5"},
                                          {"bSoftness", "-0.5"}, {"obeyAlpha", "0"}});
    // 0.5 x 0.2 = 0.1 counts as 0.2; aspect 0 counts as 0.1; the limits are summed in float
    // as lo = bias + (0.5 - 0.5 gain) + low, hi = bias + (0.5 gain + 0.5) + high.
    ZuiGrainParams p;
    p.gain[0] = 0.4f, p.gain[1] = 0.3f, p.gain[2] = 0.2f;
    p.limits(0, 0.1f, 0, 0);
    p.limits(1, 0, 0.25f, 0);
    p.limits(2, 0, 0, -1);
    char limits[256];
    std::snprintf(limits, sizeof limits, "%.10g,%.10g,%.10g,%.10g,%.10g,%.10g", double(p.lo[0]),
                  double(p.hi[0]), double(p.lo[1]), double(p.hi[1]), double(p.lo[2]),
                  double(p.hi[2]));
    EXPECT_EQ(idOf(g->getOut()),
              "Grain(" + in +
                  ",0.5,3,0,0,0.400000006,0.3000000119,0.200000003\t\t               "
                  ",0.200000003,1,0.5,1,1,1\t\t\t       ,0.1000000015," +
                  limits + "\t\t\t       ,1.5,0,0,-0.5,0)")
        << idOf(g->getOut());
    // The floored values are those the generators get: width = dodW / s x 1.5 / aspect.
    EXPECT_EQ(g->chain(0).rand->getWidth()->asInt(), int(24 / 0.2f * (1.5f / 0.1f)));
    EXPECT_EQ(g->chain(0).rand->getHeight()->asInt(), int(18 / 0.2f * 1.5f));
    EXPECT_TRUE(g->separate(1));
    EXPECT_EQ(g->chain(1).rand->getWidth()->asInt(), int(24 / 1.0f * (1.5f / 0.1f)));

    // A negative aspect counts as 0.1 too: the same identity.
    ZuiGrain* h = grainOf(gen->getOut(), {{"size", "0.5"},      {"rSize", "0.2"},
                                          {"gSize", "2"},       {"aspect", "-3"},
                                          {"rBias", "0.1"},     {"gLowOffset", "0.25"},
                                          {"bHighOffset", "-1"}, {"softness", "1.5"},
                                          {"bSoftness", "-0.5"}, {"obeyAlpha", "0"}});
    EXPECT_EQ(h->getOut()->getCacheId(), g->getOut()->getCacheId());
}

// Each chain's resampler, blur and mix from size and softness: forced from size 1 on (the
// plug, not the floored size), a positive softness blurred, 0 the sharp enlarged noise, a
// negative one pushed away from a 3-pixel blur.
TEST_F(GrainTest, ChainSettings) {
    const struct {
        const char *size, *softness;
        int force;
        float blur, percent;
    } cases[] = {
        {"0.5", "0", 0, 3, 0},  {"1", "0", 1, 3, 0},      {"0.99", "2", 0, 2, 100},
        {"3", "-1", 1, 3, -40}, {"1.5", "0.25", 1, 0.25f, 100},
    };
    TestGen* gen = makeGen(frame(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", softness " << c.softness);
        ZuiGrain* g = grainOf(gen->getOut(), {{"size", c.size}, {"softness", c.softness}});
        g->getOut()->getCacheId();
        const ZuiGrain::Chain& k = g->chain(0);
        EXPECT_EQ(k.resampler->getXForce()->asInt(), c.force);
        EXPECT_EQ(k.resampler->getYForce()->asInt(), c.force);
        EXPECT_EQ(k.resampler->getOutWidth()->asInt(), 24);
        EXPECT_EQ(k.resampler->getOutHeight()->asInt(), 18);
        EXPECT_EQ(k.resampler->getXFilter()->asString(), ZuiName("gauss"));
        EXPECT_EQ(k.blur->getXPixels()->asFloat(), c.blur);
        EXPECT_EQ(k.blur->getYPixels()->asFloat(), c.blur);
        EXPECT_EQ(k.mix->getPercent()->asFloat(), c.percent);
        EXPECT_EQ(k.rand->getDensity()->asFloat(), 0.5f);
        EXPECT_EQ(k.rand->getBytes()->asInt(), 1);
        EXPECT_EQ(k.rand->getRBack()->asFloat(), 0.5f);
    }
}

// Green and blue share red's chain while their density, size and softness equal red's; a
// separate chain is four nodes of the grain's own, deleted when it is no longer needed.
TEST_F(GrainTest, ChannelsShareOrSeparateTheirChains) {
    TestGen* gen = makeGen(frame(1));
    ZuiGrain* g = grainOf(gen->getOut());
    g->getOut()->getCacheId();
    const int children = g->getNbChildren();
    const int global = ZuiNode::getGlobalRoot()->getNbChildren();
    EXPECT_FALSE(g->separate(1));
    EXPECT_FALSE(g->separate(2));
    EXPECT_EQ(g->chain(1).mix, g->chain(0).mix);

    g->getGSoftness()->set(2.0f);
    g->getOut()->getCacheId();
    ASSERT_TRUE(g->separate(1));
    EXPECT_FALSE(g->separate(2));
    const ZuiGrain::Chain& green = g->chain(1);
    for (ZuiNode* n : std::initializer_list<ZuiNode*>{green.rand, green.resampler, green.blur,
                                                     green.mix})
        EXPECT_EQ(n->getParent(), g);
    EXPECT_EQ(green.blur->getXPixels()->asFloat(), 2.0f);
    EXPECT_EQ(g->chain(0).blur->getXPixels()->asFloat(), 3.0f);
    EXPECT_GE(g->getNbChildren(), children + 4);
    PulledFrame separate = pullFrame(g->getOut());

    // Blue apart by its density, then both back.
    g->getBDensity()->set(0.5f);
    g->getOut()->getCacheId();
    EXPECT_TRUE(g->separate(2));
    EXPECT_EQ(g->chain(2).rand->getDensity()->asFloat(), 0.25f);
    g->getGSoftness()->set(0.0f);
    g->getBDensity()->set(1.0f);
    g->getOut()->getCacheId();
    EXPECT_FALSE(g->separate(1));
    EXPECT_FALSE(g->separate(2));
    EXPECT_EQ(g->getNbChildren(), children);
    EXPECT_EQ(ZuiNode::getGlobalRoot()->getNbChildren(), global);

    // Softness summed with the common one is what counts.
    g->getSoftness()->set(1.0f);
    g->getRSoftness()->set(0.5f);
    g->getGSoftness()->set(0.5f);
    g->getOut()->getCacheId();
    EXPECT_FALSE(g->separate(1));
    EXPECT_TRUE(g->separate(2));
    EXPECT_FALSE(separate.v.empty());
}

// The output is the input with the row routine applied to it and to the grain images: the
// red chain's for all three colours while they share it, each colour's own once separate; a
// region off the frame's corner takes the grain from the grain image's corner.
TEST_F(GrainTest, OutputIsTheRowRoutineOverTheGrainImages) {
    const struct {
        const char* name;
        GrainArgs args;
        ZuiIRect region;
    } cases[] = {
        {"shared", {}, ZuiIRect(0, 0, 24, 18)},
        {"shared, off the corner", {{"filmResponse", "0.5"}}, ZuiIRect(5, 3, 21, 17)},
        {"separate",
         {{"gSize", "2"}, {"bSoftness", "1"}, {"lGain", "0.3"}, {"rBias", "0.05"}},
         ZuiIRect(2, 1, 22, 16)},
        {"luminance only",
         {{"lGain", "0.6"}, {"rGain", "0"}, {"gGain", "0"}, {"bGain", "0"}, {"softness", "-1"}},
         ZuiIRect(0, 0, 24, 18)},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << bytes);
            TestGen* gen = makeGen(frame(bytes, 14));
            GrainArgs args = c.args;
            args["obeyAlpha"] = "0";
            ZuiGrain* g = grainOf(gen->getOut(), args);
            EXPECT_EQ(g->getOut()->getActive(), 14);
            expectRowRoutineOnGrain(gen, g, args, c.region, false);
        }
}

// With obeyAlpha 1 transparent pixels keep their colour; with 0 they take grain too.
TEST_F(GrainTest, ObeyAlphaLeavesTransparentPixels) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        TestGen* gen = makeGen(frame(bytes));
        const PulledFrame in = pullFrame(gen->getOut());
        ZuiGrain* obey = grainOf(gen->getOut(), {{"rGain", "0.8"}, {"density", "0.9"}});
        ZuiGrain* ignore = grainOf(gen->getOut(),
                                   {{"rGain", "0.8"}, {"density", "0.9"}, {"obeyAlpha", "0"}});
        expectRowRoutineOnGrain(gen, obey, {{"rGain", "0.8"}}, ZuiIRect(0, 0, 24, 18), true);
        const PulledFrame a = pullFrame(obey->getOut()), b = pullFrame(ignore->getOut());
        int transparent = 0, changed = 0;
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 24; x++) {
                if (in.at(x, y, 0) != 0) continue;
                transparent++;
                for (int c = 1; c < 4; c++) {
                    EXPECT_EQ(a.at(x, y, c), in.at(x, y, c)) << x << "," << y;
                    if (b.at(x, y, c) != in.at(x, y, c)) changed++;
                }
            }
        EXPECT_GT(transparent, 0);
        EXPECT_GT(changed, 0);
    }
}

// A request for alpha or depth alone passes the image through untouched.
TEST_F(GrainTest, AlphaOrDepthAlonePassThrough) {
    for (int mask : {1, 16, 17}) {
        SCOPED_TRACE(mask);
        TestGen* gen = makeGen(frame(2, 31));
        ZuiGrain* g = grainOf(gen->getOut());
        Puller a(gen->getOut()), b(g->getOut());
        a.begin(ZuiIRect(0, 0, 24, 18), mask);
        b.begin(ZuiIRect(0, 0, 24, 18), mask);
        ASSERT_TRUE(a.pullAll());
        ASSERT_TRUE(b.pullAll());
        EXPECT_EQ(b.color, a.color);
        EXPECT_EQ(b.depth, a.depth);
        EXPECT_NE(g->getOut()->getCacheId(), gen->getOut()->getCacheId());
    }
}

// A grain image that cannot be rendered, or not at the image's depth, fails the strip and
// interrupts, rather than adding memory nothing filled.
TEST_F(GrainTest, AGrainImageThatFailsFailsTheStrip) {
    const struct {
        const char* name;
        std::function<void(ZuiGrain*, TestGen*)> breakChain;
    } cases[] = {
        {"a failing source",
         [](ZuiGrain* g, TestGen* bad) {
             bad->failFrom = 0;
             g->chain(1).resampler->getIn()->connect(bad->getOut());
         }},
        {"another depth",
         [](ZuiGrain* g, TestGen*) {
             ZuiIRand* rand = g->chain(1).rand;
             rand->getBytes()->disconnect(0);
             rand->getBytes()->set(2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGen* gen = makeGen(frame(1));
        ZuiGrain* g = grainOf(gen->getOut(), {{"gSize", "2"}});
        g->getOut()->getCacheId();
        c.breakChain(g, makeGen(frame(1)));
        Puller p(g->getOut());
        p.begin(ZuiIRect(0, 0, 24, 18));
        EXPECT_EQ(p.pull(0, 18), nullptr);
        EXPECT_NE(ZuiNode::getInterruptState(), 0);
        ZuiNode::clearInterrupt();
    }
}

// The generators' size follows the pixel scale of the script the node is in; outside a
// script the scale is 1.
TEST_F(GrainTest, PixelScaleOfTheScript) {
    TestGen* gen = makeGen(frame(1));
    ZuiGrain* g = grainOf(gen->getOut(), {{"size", "1"}});
    g->getOut()->getCacheId();
    EXPECT_EQ(g->pixelScale(), 1.0f);
    EXPECT_EQ(g->chain(0).rand->getWidth()->asInt(), 36);

    load(doc, "A = KitGen(\"24\", \"18\", \"1\", \"15\");\nG = Grain(A, 1);\n");
    ZuiGrain* s = nodeOf<ZuiGrain>(doc, "G");
    ASSERT_NE(s, nullptr);
    doc->getPlug("pixelScale")->set(2.0f);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->pixelScale(), 2.0f);
    doc->getPlug("pixelScale")->set(0.0f);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->pixelScale(), 1.0f);
    EXPECT_GT(s->chain(0).rand->getWidth()->asInt(), 0);
}

TEST_F(GrainTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"24\", \"18\", \"2\", \"15\", \"1\");\n"
              "G = Grain(A, \"2\", \"0.3\", \"time\", \"0.5\", \"0.1\", \"0.2\", \"0.2\", "
              "\"0.2\", \"1\", \"1.5\");\n");
    ZuiGrain* g = nodeOf<ZuiGrain>(doc, "G");
    ASSERT_NE(g, nullptr) << m.text();
    g->getOut()->getCacheId();
    EXPECT_TRUE(g->separate(1));
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find(
                  squeezed("G = Grain(A, 2, 0.3, time, 0.5, 0.1, 0.2, 0.2, 0.2, 1, 1.5, 1, 1, 1, "
                           "1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);")),
              std::string::npos)
        << text;
    expectReloads(text, {"G"}, {g->getOut()->getCacheId()});
}

} // namespace
