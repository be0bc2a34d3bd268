// Stat: its output (size, domain, background, identity, every pixel the result), the
// minimum, maximum and average at each depth with their edge cases, custom statements, the
// sharing of results through the store, failures, the saved statement, and the figures
// against oiiotool --stats on the TIFF fixtures.
#include "ZuiStat.h"

#include "script_kit.h"

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

struct StatPx {
    double a, b, g, r, z;
};

class StatTest : public ScriptFxTest {
protected:
    ZuiStat* stat(ZuiPlug* in, const char* w, const char* h, const char* type,
                  const char* custom = "") {
        ZuiIPlug* out = ZuiFx::create<ZuiStat>({in}, {w, h, type, custom});
        return static_cast<ZuiStat*>(out->getOwner());
    }
    // The node's result, computed or found in the store, as a consumer that wants the image
    // sees it.
    static ZuiBPixel result(ZuiStat* s) {
        s->getOut()->enable()->set(1);
        return *static_cast<const ZuiBPixel*>(s->getData()->asPtr());
    }
    // A generator of explicit pixels, given on the 0..1 scale and written in the depth's
    // own units (levels at 8 and 16 bits).
    TestGen* explicitGen(int w, int h, int bytes, int active, const std::vector<StatPx>& px) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, w, h);
        const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
        for (const StatPx& p : px)
            g.pixels.insert(g.pixels.end(), {p.a * full, p.b * full, p.g * full, p.r * full, p.z});
        return makeGen(g);
    }
    // The whole output, every channel; the consumer the kit makes for it raises the interrupt
    // as it goes, which a render would clear before its next frame.
    static PulledFrame pulled(ZuiIPlug* out) {
        PulledFrame f = pullFrame(out, 31);
        ZuiNode::clearInterrupt();
        return f;
    }
    static ZuiName dataIdOf(ZuiPlug* in, int type, const char* extra = "0") {
        return ZuiFx::makeIdentity("StatData(%s,%d,%s)", ZuiIPlug::cast(in)->getCacheId().text(),
                                   type, extra);
    }
};

// Six pixels whose channels are whole 8-bit levels, so every depth holds them exactly; the
// darkest red is 51 and the brightest 255.
const std::vector<StatPx> sixPixels = {
    {255 / 255., 10 / 255., 20 / 255., 51 / 255., 5},
    {128 / 255., 200 / 255., 0, 1, -2},
    {64 / 255., 30 / 255., 40 / 255., 102 / 255., 7.5},
    {1, 0, 250 / 255., 153 / 255., 0},
    {0, 90 / 255., 1, 204 / 255., 3},
    {32 / 255., 1, 60 / 255., 51 / 255., 1},
};

TEST_F(StatTest, OutputIsAConstantImageOfItsOwnSize) {
    TestGen* gen = explicitGen(3, 2, 4, 31, sixPixels);
    ZuiStat* s = stat(gen->getOut(), "100", "50", "0");
    s->getSettings()->xPixelUnit()->set(0.5f);
    s->getSettings()->yPixelUnit()->set(0.5f);
    ZuiIPlug* out = s->getOut();
    EXPECT_EQ(out->getWidth(), 50);
    EXPECT_EQ(out->getHeight(), 25);
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 50, 25));
    EXPECT_EQ(out->getBPixel(), ZuiBPixel());
    const ZuiName dataId = dataIdOf(gen->getOut(), 0);
    EXPECT_EQ(s->getDataId()->asString(), dataId);
    EXPECT_EQ(out->getCacheId(), ZuiFx::makeIdentity("Stat(%s,50,25)", dataId.text()));

    // Every pixel of every channel asked for is the result (here the minimum).
    const PulledFrame f = pulled(out);
    ASSERT_EQ(f.v.size(), size_t(50 * 25 * 4));
    const double want[5] = {0, 0, 0, 0.2, -2};
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 50; x++) {
            for (int c = 0; c < 4; c++) ASSERT_NEAR(f.at(x, y, c), want[c], 1e-6) << x << "," << y;
            ASSERT_EQ(f.z[size_t(y) * 50 + size_t(x)], float(want[4]));
        }

    s->getWidth()->set(-3);
    EXPECT_EQ(out->getWidth(), 0);
    s->getHeight()->set(7);
    s->getSettings()->yPixelUnit()->set(1.0f);
    EXPECT_EQ(out->getHeight(), 7);
}

TEST_F(StatTest, MinimumMaximumAndAverageAtEachDepth) {
    // Worked out from the pixels themselves.
    double lo[5], hi[5], mean[5];
    for (int c = 0; c < 5; c++) {
        lo[c] = 1e9;
        hi[c] = -1e9;
        mean[c] = 0;
        for (const StatPx& p : sixPixels) {
            const double v = c == 0 ? p.a : c == 1 ? p.b : c == 2 ? p.g : c == 3 ? p.r : p.z;
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
            mean[c] += v / 6;
        }
    }
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        TestGen* gen = explicitGen(3, 2, bytes, 31, sixPixels);
        const ZuiBPixel mn = result(stat(gen->getOut(), "4", "4", "0"));
        const ZuiBPixel mx = result(stat(gen->getOut(), "4", "4", "1"));
        const ZuiBPixel av = result(stat(gen->getOut(), "4", "4", "2"));
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(mn.channel(c), lo[c], 1e-6) << c;
            EXPECT_NEAR(mx.channel(c), hi[c], 1e-6) << c;
            EXPECT_NEAR(av.channel(c), mean[c], 1e-6) << c;
        }
        EXPECT_EQ(mn.z, -2.0f);
        EXPECT_EQ(mx.z, 7.5f);
        EXPECT_NEAR(av.z, mean[4], 1e-6);
        // The darkest red 51 of 255 is 0.2; full red is 1.
        EXPECT_FLOAT_EQ(mn.r, 0.2f);
        EXPECT_EQ(mx.r, 1.0f);
    }
}

TEST_F(StatTest, NaNSamplesNeverReplaceARunningValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Red starts with NaN, which stays; green meets NaN after its first sample.
    TestGen* gen = explicitGen(3, 1, 4, 31,
                               {{1, 0.5, 0.5, nan, nan}, {1, 0.25, nan, 0.5, 4}, {1, 0.75, 0.25, 0.25, 2}});
    const ZuiBPixel mn = result(stat(gen->getOut(), "1", "1", "0"));
    const ZuiBPixel mx = result(stat(gen->getOut(), "1", "1", "1"));
    EXPECT_TRUE(std::isnan(mn.r));
    EXPECT_TRUE(std::isnan(mx.r));
    EXPECT_EQ(mn.g, 0.25f);
    EXPECT_EQ(mx.g, 0.5f);
    EXPECT_EQ(mn.b, 0.25f);
    EXPECT_EQ(mx.b, 0.75f);
    EXPECT_TRUE(std::isnan(mn.z));
}

TEST_F(StatTest, EmptyRegionsAndInputsWithoutColour) {
    // A domain without rows: every statistic is 0.
    GenParams g;
    g.width = 6;
    g.height = 4;
    g.dod = ZuiIRect(0, 2, 6, 2);
    g.bg = ZuiBPixel(0.5f, 0.5f, 0.5f, 0.5f, 3);
    TestGen* empty = makeGen(g);
    for (const char* type : {"0", "1", "2"})
        EXPECT_EQ(result(stat(empty->getOut(), "1", "1", type)), ZuiBPixel()) << type;

    // Depth statistics follow the depth alone: the same for two colour patterns and for an
    // input without colour, whose colour results are 0.
    g.dod = ZuiIRect(2, 3, 7, 6);
    g.width = 9;
    g.height = 8;
    g.active = 31;
    double sum = 0;
    for (int y = 3; y < 6; y++)
        for (int x = 2; x < 7; x++) sum += patternDepth(x, y);
    for (int active : {31, 16}) {
        for (int seed : {0, 5}) {
            SCOPED_TRACE("channels " + std::to_string(active) + ", seed " + std::to_string(seed));
            g.active = active;
            g.seed = seed;
            TestGen* gen = makeGen(g);
            const ZuiBPixel mn = result(stat(gen->getOut(), "1", "1", "0"));
            const ZuiBPixel mx = result(stat(gen->getOut(), "1", "1", "1"));
            const ZuiBPixel av = result(stat(gen->getOut(), "1", "1", "2"));
            EXPECT_EQ(mn.z, patternDepth(2, 3));
            EXPECT_EQ(mx.z, patternDepth(6, 5));
            EXPECT_NEAR(av.z, sum / 15, 1e-3);
            if (active == 16) {
                EXPECT_EQ(ZuiBPixel(mn.a, mn.b, mn.g, mn.r), ZuiBPixel());
                EXPECT_EQ(ZuiBPixel(mx.a, mx.b, mx.g, mx.r), ZuiBPixel());
                EXPECT_EQ(ZuiBPixel(av.a, av.b, av.g, av.r), ZuiBPixel());
            }
        }
    }
}

TEST_F(StatTest, ChannelsTheInputLacksAreCompletedBeforeTheyAreMeasured) {
    // A grey image (green alone): red and blue are its green, alpha the background's.
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        GenParams g;
        g.width = 5;
        g.height = 4;
        g.bytes = bytes;
        g.active = ZuiIBuf::Green;
        g.dod = ZuiIRect(0, 0, 5, 4);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0);
        TestGen* gen = makeGen(g);
        double greenMax = 0;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++) greenMax = std::max(greenMax, genValue(g, x, y, 2));
        const ZuiBPixel mx = result(stat(gen->getOut(), "1", "1", "1"));
        EXPECT_NEAR(mx.g, greenMax, 1e-6);
        EXPECT_EQ(mx.r, mx.g);
        EXPECT_EQ(mx.b, mx.g);
        EXPECT_NEAR(mx.a, genValue(g, 0, 0, 0), 1e-6);
    }
}

TEST_F(StatTest, TypesOutsideTheFourGiveZerosAndStoreNothing) {
    TestGen* gen = explicitGen(3, 2, 1, 31, sixPixels);
    ZuiStat* s = stat(gen->getOut(), "2", "2", "7");
    const ZuiName dataId = dataIdOf(gen->getOut(), 7);
    EXPECT_EQ(s->getDataId()->asString(), dataId);
    EXPECT_EQ(result(s), ZuiBPixel());
    EXPECT_EQ(ZuiStat::storeEntries(dataId), 0);
    EXPECT_EQ(ZuiNode::getInterruptState(), 0);
    EXPECT_EQ(gen->strips, 0);
}

TEST_F(StatTest, OneComputationPerStatisticsIdentityWhateverTheOutputSize) {
    GenParams g;
    g.width = 7;
    g.height = 30;
    g.seed = 3;
    g.dod = ZuiIRect(0, 0, 7, 30);
    // Two inputs of one identity: the second is never pulled.
    TestGen* gen = makeGen(g);
    TestGen* same = makeGen(g);
    ASSERT_EQ(gen->getOut()->getCacheId(), same->getOut()->getCacheId());
    ZuiStat* a = stat(gen->getOut(), "4", "4", "2");
    ZuiStat* b = stat(same->getOut(), "9", "2", "2");
    const ZuiBPixel first = result(a);
    EXPECT_GT(gen->strips, 0);
    EXPECT_EQ(result(b), first);
    EXPECT_EQ(same->strips, 0);
    EXPECT_NE(a->getOut()->getCacheId(), b->getOut()->getCacheId());
    EXPECT_EQ(a->getDataId()->asString(), b->getDataId()->asString());
    // Nor is it for another output size, nor by a second node on the same input.
    const int strips = gen->strips;
    b->getWidth()->set(3);
    EXPECT_EQ(pulled(b->getOut()).at(2, 1, 1), storedAt(1, first.b));
    ZuiStat* c = stat(gen->getOut(), "1", "1", "2");
    EXPECT_EQ(result(c), first);
    EXPECT_EQ(gen->strips, strips);
    EXPECT_EQ(same->strips, 0);
    // Another type is another statistic.
    b->getType()->set(1);
    EXPECT_FALSE(result(b) == first);
    EXPECT_GT(same->strips, 0);
}

TEST_F(StatTest, AFailedOrInterruptedPassGivesZerosRaisesTheInterruptAndStoresNothing) {
    GenParams g;
    g.width = 6;
    g.height = 20;
    g.seed = 9;
    g.dod = ZuiIRect(0, 0, 6, 20);
    TestGen* gen = makeGen(g);
    gen->failFrom = 0;
    ZuiStat* s = stat(gen->getOut(), "2", "2", "1");
    const ZuiName dataId = s->getDataId()->asString();
    EXPECT_EQ(result(s), ZuiBPixel());
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    EXPECT_EQ(ZuiStat::storeEntries(dataId), 0);
    ZuiNode::clearInterrupt();
    // Its image is all zeros.
    EXPECT_EQ(pulled(s->getOut()).v, std::vector<double>(16, 0.0));

    // The next request computes again.
    gen->failFrom = -1;
    const PulledFrame f = pulled(s->getOut());
    ASSERT_EQ(f.v.size(), 16u);
    EXPECT_EQ(f.at(1, 1, 3), 1.0);
    EXPECT_EQ(ZuiStat::storeEntries(dataId), 1);

    // An interrupt raised before the pass stops it at its first strip.
    ZuiStat* t = stat(gen->getOut(), "2", "2", "0");
    ZuiNode::setInterrupt();
    EXPECT_EQ(result(t), ZuiBPixel());
    EXPECT_EQ(ZuiStat::storeEntries(t->getDataId()->asString()), 0);
}

TEST_F(StatTest, CustomStatementsAccumulatePerPixel) {
    // Opaque pure red, 10 x 10: adding r gives 100, which an 8-bit output holds as full red
    // and a float output as it is.
    for (int bytes : {1, 4}) {
        TestGen* red = explicitGen(10, 10, bytes, 15, {{1, 0, 0, 1, 0}});
        ZuiStat* s = stat(red->getOut(), "2", "2", "3", "rSum = rSum + r;");
        EXPECT_EQ(result(s).r, 100.0f);
        EXPECT_EQ(result(s).g, 0.0f);
        EXPECT_EQ(pulled(s->getOut()).at(0, 0, 3), bytes == 1 ? 1.0 : 100.0);
    }

    // The first pixel is (x1, y1) of the region.
    GenParams g;
    g.width = 20;
    g.height = 20;
    g.dod = ZuiIRect(3, 5, 13, 15);
    TestGen* gen = makeGen(g);
    const ZuiBPixel first =
        result(stat(gen->getOut(), "1", "1", "3",
                    "if (init == 0) { rSum = x; gSum = y; init = 1; } bSum = bSum + 1;"));
    EXPECT_EQ(first.r, 3.0f);
    EXPECT_EQ(first.g, 5.0f);
    EXPECT_EQ(first.b, 100.0f);
}

TEST_F(StatTest, CustomStatementsSeeEveryDepthAndChannelSetOnTheUnitScale) {
    const char* sums = "rSum = rSum + r; gSum = gSum + g; aSum = aSum + a; zSum = zSum + z;";
    for (int bytes : {1, 2, 4})
        for (int active : {31, 14, 4}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, channels " + std::to_string(active));
            GenParams g;
            g.width = 6;
            g.height = 5;
            g.bytes = bytes;
            g.active = active;
            g.seed = bytes + active;
            g.dod = ZuiIRect(0, 0, 6, 5);
            g.bg = ZuiBPixel(0.5f, 0, 0, 0, 0);
            TestGen* gen = makeGen(g);
            double want[5] = {0, 0, 0, 0, 0};
            for (int y = 0; y < 5; y++)
                for (int x = 0; x < 6; x++) {
                    const double green = genValue(g, x, y, 2);
                    // A grey image's red is its green.
                    want[3] += (active & ZuiIBuf::Red) ? genValue(g, x, y, 3) : green;
                    want[2] += green;
                    want[0] += genValue(g, x, y, 0);
                    want[4] += (active & ZuiIBuf::Depth) ? patternDepth(x, y) : 0;
                }
            const ZuiBPixel r = result(stat(gen->getOut(), "1", "1", "3", sums));
            EXPECT_NEAR(r.r, want[3], 1e-4);
            EXPECT_NEAR(r.g, want[2], 1e-4);
            EXPECT_NEAR(r.a, want[0], 1e-4);
            EXPECT_NEAR(r.z, want[4], 1e-1);
        }
}

TEST_F(StatTest, CustomIdentityCarriesTheValuesOfThePlugsItReads) {
    load(doc, "P = KitGen(\"4\", \"3\", \"1\", \"15\");\n"
              "K = Stat(P, \"7\", \"2\", \"0\", \"\");\n"
              "S = Stat(P, \"4\", \"4\", \"3\", \"rSum = rSum + K.width;\");\n");
    ZuiStat* s = nodeOf<ZuiStat>(doc, "S");
    ZuiStat* k = nodeOf<ZuiStat>(doc, "K");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(k, nullptr);
    const std::string extra = "rSum = rSum + K.width;/*" +
                              std::string(k->getWidth()->getFullName().text()) + "=7;*/";
    EXPECT_EQ(s->getDataId()->asString(), dataIdOf(outOf(doc, "P"), 3, extra.c_str()));
    EXPECT_EQ(result(s).r, 12.0f * 7);
    k->getWidth()->set(9);
    // The new value changed K's image, which raised the interrupt of the render under way.
    ZuiNode::clearInterrupt();
    EXPECT_EQ(result(s).r, 12.0f * 9);
    EXPECT_NE(s->getDataId()->asString().text(), extra);
}

TEST_F(StatTest, StatementsThatDoNotCompileAreReportedOnceAndGiveStoredZeros) {
    TestGen* gen = explicitGen(2, 2, 1, 15, {{1, 1, 1, 1, 0}});
    MessageCapture m;
    ZuiStat* s = stat(gen->getOut(), "1", "1", "3", "rSum = = r;");
    EXPECT_EQ(result(s), ZuiBPixel());
    const std::string path = std::string(s->getCustom()->getFullPathName().text()) + ".evaluator";
    const std::string text = m.text();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_EQ(ZuiStat::storeEntries(s->getDataId()->asString()), 1);
    // Asked again (a new output size, a second node): no new message.
    s->getWidth()->set(3);
    pulled(s->getOut());
    stat(gen->getOut(), "1", "1", "3", "rSum = = r;");
    EXPECT_EQ(m.text(), text);
}

TEST_F(StatTest, ScriptFunctionAndSavedStatement) {
    load(doc, "P = KitGen(\"4\", \"3\", \"2\", \"15\");\n"
              "S = Stat(P, 100, 50, 1, \"\");\n"
              "C = Stat(P, 8, 8, 3, \"rSum = rSum + r * 2; init = 1;\");\n");
    ZuiStat* s = nodeOf<ZuiStat>(doc, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Stat")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(s->getOut()->getWidth(), 100);
    EXPECT_EQ(s->getType()->asInt(), 1);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("S=Stat(P,100,50,1,\"\");"), std::string::npos) << saved;
    expectReloads(saved, {"S", "C"}, {outOf(doc, "S")->getCacheId(), outOf(doc, "C")->getCacheId()});
}

// The figures oiiotool --stats prints on one line, after its label.
std::vector<double> oiioStats(const std::string& text, const char* label) {
    std::vector<double> v;
    const std::regex line(std::string(label) + R"(:\s*([-0-9. ]+))");
    std::smatch m;
    if (!std::regex_search(text, m, line)) return v;
    std::istringstream in(m[1].str());
    for (double d; in >> d;) v.push_back(d);
    return v;
}

TEST_F(StatTest, AgreesWithOiiotoolOnTheTiffFixtures) {
    struct Fixture {
        const char* file;
        double scale;   // the levels oiiotool prints in, 1 for floats
        double avgUnit; // the unit of its last printed digit of averages
    };
    const Fixture fixtures[] = {{"tiff-8-rgba.tif", 255, 0.01},
                                {"tiff-16-rgba.tif", 65535, 0.01},
                                {"source-float-rgba.tif", 1, 1e-6}};
    // oiiotool prints every fixture's statistics in one run, each under a line that starts
    // with the file's path.
    const std::string images = std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/";
    std::string command = "cd / && oiiotool --stats";
    for (const Fixture& f : fixtures)
        command += std::string(" --iconfig oiio:UnassociatedAlpha 1 ") + images + f.file;
    const std::string all = commandOutput(command);
    std::vector<size_t> starts;
    for (const Fixture& f : fixtures) starts.push_back(all.find(images + f.file + " :"));
    for (size_t i = 0; i < std::size(fixtures); i++) {
        const Fixture& f = fixtures[i];
        SCOPED_TRACE(f.file);
        const std::string path = images + f.file;
        ASSERT_NE(starts[i], std::string::npos) << all;
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : std::string::npos;
        const std::string theirs =
            all.substr(starts[i], end == std::string::npos ? end : end - starts[i]);
        const std::vector<double> tMin = oiioStats(theirs, "Stats Min"),
                                  tMax = oiioStats(theirs, "Stats Max"),
                                  tAvg = oiioStats(theirs, "Stats Avg");
        ASSERT_EQ(tAvg.size(), 4u) << theirs;
        ASSERT_EQ(tMin.size(), 4u);
        ASSERT_EQ(tMax.size(), 4u);
        ZuiScript* d = new ZuiScript;
        load(d, "F = FileIn(\"" + path + "\");\n"
                "Lo = Stat(F, 1, 1, 0, \"\");\nHi = Stat(F, 1, 1, 1, \"\");\n"
                "Av = Stat(F, 1, 1, 2, \"\");\n");
        const ZuiBPixel lo = result(nodeOf<ZuiStat>(d, "Lo")), hi = result(nodeOf<ZuiStat>(d, "Hi")),
                        av = result(nodeOf<ZuiStat>(d, "Av"));
        // oiiotool lists r, g, b, a; ours are in the internal order a, b, g, r.
        const int ours[4] = {3, 2, 1, 0};
        const double unit = f.scale == 1 ? 1e-6 : 1;
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(lo.channel(ours[c]) * f.scale, tMin[size_t(c)], unit / 2 + 1e-9) << c;
            EXPECT_NEAR(hi.channel(ours[c]) * f.scale, tMax[size_t(c)], unit / 2 + 1e-9) << c;
            EXPECT_NEAR(av.channel(ours[c]) * f.scale, tAvg[size_t(c)], f.avgUnit / 2 + 1e-9) << c;
        }
        delete d;
        // Taking a document's nodes apart raises the interrupt.
        ZuiNode::clearInterrupt();
    }
}

} // namespace
