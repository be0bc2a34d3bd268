// CCorrect, a lookup of the roto and colour plug-in: its transfer, its definition ids and
// identity, the pixels at every depth, shared and folded tables, its saved statement, and its
// gain and add against oiiotool --mulc and --addc.
#include "ZuiColorMatch.h"
#include "ZuxColorCorrect.h"
#include "fx_kit.h"
#include "lookup_kit.h"
#include "tool_pixels.h"

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class CCorrectTest : public RangeLookupTest {
protected:
    // CCorrect nodes K1, K2 ... on the kit's colour G.
    std::vector<ZuxColorCorrect*> cCorrects(int n) {
        return lookups<ZuxColorCorrect>("CCorrect", "K", n);
    }
    ZuxColorCorrect* cCorrect() { return cCorrects(1)[0]; }
    // The kit's ramp: per pixel alpha, blue, green and red spread over -0.25 .. 1.25 at float
    // depth, over the range at 8 and 16 bits.
    TestGen* feedRamp(ZuiIPlug* to, int bytes) {
        return feedPixels(to, bytes, [bytes](double u, double* v) {
            v[0] = 1 - u;
            v[1] = bytes == 4 ? 1.5 * u - 0.25 : u;
            v[2] = u * u;
            v[3] = u;
        });
    }
};

// The red transfer under settings. `exact` rows hold single-precision results to the bit.
TEST_F(CCorrectTest, RedTransfer) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<std::pair<float, double>> points; // x, f(x)
        bool exact;
    } const cases[] = {
        {"defaults, rounded",
         {},
         {{0, 0}, {0.1f, 0.100000023841857910}, {1, 1}, {1.5f, 1.59375}, {-0.5f, -0.53125}},
         true},
        {"defaults above the top", {}, {{1.2f, 1.2192}}, false},
        {"overall gain 2", {{"rGain", 2}}, {{0.25f, 0.5}, {1, 2}}, true},
        {"overall contrast 2",
         {{"rContrast", 2}},
         {{0, -0.5}, {0.25f, 0}, {0.5f, 0.5}, {0.75f, 1}, {1, 1.5}},
         true},
        {"low gain 2",
         {{"rlGain", 2}},
         {{0, 0}, {0.25f, 0.373046875}, {0.5f, 0.59375}, {0.75f, 0.779296875}, {1, 1}},
         true},
        {"mid gain 2",
         {{"rmGain", 2}},
         {{0.25f, 0.3671875}, {0.5f, 0.8125}, {0.75f, 1.1015625}, {1, 1}},
         true},
        {"high add 0.1", {{"rhAdd", 0.1f}}, {{0.5f, 0.51875}, {1, 1.1}}, false},
        {"overall gamma 1.5", {{"rGamma", 1.5f}}, {{0.25f, 0.4375}, {0.5f, 0.75}, {1.2f, 1}}, true},
        {"overall gamma 2", {{"rGamma", 2}}, {{0, 1}, {0.3f, 1}, {1, 1}, {1.5f, 1}, {-0.5f, 1}}, true},
        {"overall gamma 3", {{"rGamma", 3}}, {{0, 1}, {0.7f, 1}, {2, 1}}, true},
        {"low gamma 2",
         {{"rlGamma", 2}},
         {{0, 1}, {0.25f, 0.619140625}, {0.5f, 0.59375}, {1, 1}},
         true},
        {"min 0.2, low gain 2", {{"min", 0.2f}, {"rlGain", 2}}, {{0.2f, 0.4048}}, false},
        // A min of 1 or a max of 0: full low or high weight at that point, not NaN.
        {"min 1", {{"min", 1}}, {{0.5f, 0.59375}, {1, 2}}, true},
        {"max 0", {{"max", 0}}, {{0, 0}, {0.5f, 0.59375}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuxColorCorrect* n = cCorrect();
        setPlugs(n, c.settings);
        n->getOut()->getCacheId();
        for (const auto& p : c.points) {
            const float got = n->fofx(p.first, 3);
            if (c.exact) {
                EXPECT_EQ(double(got), p.second) << "x " << p.first;
            } else {
                EXPECT_NEAR(got, p.second, 1.5e-7) << "x " << p.first;
            }
        }
    }
}

// Every channel has a definition id, also with the defaults; a red control changes red's id
// and the identity only. The identity names the input and every rounded setting in plug
// order, each gamma as 2 - Gamma.
TEST_F(CCorrectTest, IdsAndIdentity) {
    ZuxColorCorrect* n = cCorrect();
    const std::string in = n->getIn()->getCacheId().expand().text();
    std::string values;
    for (int range = 0; range < 4; range++) values += "1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,";
    EXPECT_EQ(identityText(n), "CCorrect(" + in + "," + values + "0,1)");
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(defIdText(n, c), "CCorrect(1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,0,1)") << c;
    const std::string before = identityText(n);
    setPlugs(n, {{"rlGamma", 1.5f}, {"rhAdd", 0.12345f}, {"max", 0.9f}});
    EXPECT_NE(identityText(n), before);
    EXPECT_EQ(defIdText(n, 3),
              "CCorrect(1,1,1,0,1,0.5,1,0,1,1,1,0,1,1,1,0.123499997,0,0.899999976)");
    EXPECT_EQ(defIdText(n, 2), "CCorrect(1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,0,0.899999976)");
    EXPECT_EQ(defIdText(n, 1), defIdText(n, 2));
    // A red control alone: red's id and the identity change, the others' ids stay.
    const std::string green = defIdText(n, 2), red = defIdText(n, 3), id = identityText(n);
    n->getRGain()->set(2.0f);
    EXPECT_NE(defIdText(n, 3), red);
    EXPECT_EQ(defIdText(n, 2), green);
    EXPECT_NE(identityText(n), id);
}

// Settings are rounded to four decimals: values that round alike share the identity and the
// table, values apart in the fourth decimal do not, even above a hundred.
TEST_F(CCorrectTest, RoundedSettingsShareIdentitiesAndTables) {
    const RoundingCase cases[] = {
        {"rlGain", 1.12344f, 1.12341f, true},
        {"rlGain", 1.12344f, 1.12356f, false},
        {"rAdd", 123.4567f, 123.4571f, false},
        {"rmContrast", 0.5f, 0.50004f, true},
    };
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plug << " " << c.a << " " << c.b);
        const std::vector<ZuxColorCorrect*> nodes = cCorrects(2);
        expectRedShared(nodes[0], nodes[1], c);
        // Green is at its defaults in both: one entry, whose table is the identity.
        EXPECT_EQ(nodes[0]->getEntry(2), nodes[1]->getEntry(2));
        EXPECT_EQ(nodes[0]->getEntry(2)->getState(), ZuiLookupEntry::Unchanged);
    }
}

// Pixels at every depth: integer pixels are the transfer at the pixel's level quantised by
// the table, float pixels the transfer itself; the defaults leave 8-bit and 16-bit pixels
// unchanged (identity tables).
TEST_F(CCorrectTest, PixelsAtEveryDepth) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
    } const cases[] = {
        {"defaults", {}},
        {"mixed",
         {{"rGain", 1.5f}, {"glGamma", 0.7f}, {"bmContrast", 1.3f}, {"ahAdd", -0.2f}, {"min", 0.1f}}},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << bytes << " bytes");
            ZuxColorCorrect* n = cCorrect();
            TestGen* gen = feedRamp(n->getIn(), bytes);
            setPlugs(n, c.settings);
            const PulledFrame in = pullFrame(gen->getOut()), out = pullFrame(n->getOut());
            ASSERT_EQ(out.v.size(), in.v.size());
            for (size_t i = 0; i < in.v.size(); i++) {
                const int ch = int(i % 4);
                const float f = n->fofx(float(in.v[i]), ch);
                const double want = c.settings.empty() && bytes != 4 ? in.v[i] : storedAt(bytes, f);
                EXPECT_EQ(out.v[i], want) << "value " << i << " from " << in.v[i];
            }
            if (c.settings.empty() && bytes != 4) {
                for (int ch = 0; ch < 4; ch++) {
                    EXPECT_EQ(n->getEntry(ch)->getState(), ZuiLookupEntry::Unchanged) << ch;
                }
            }
        }
}

// CCorrect folds a lookup feeding it (here a ColorMatch): one table pass of both curves.
TEST_F(CCorrectTest, FoldsAColorMatch) {
    load(doc, "G = Color(9, 2, 1);\nC = ColorMatch(G);\nK = CCorrect(C);\n");
    ZuiColorMatch* c = nodeOf<ZuiColorMatch>(doc, "C");
    ZuxColorCorrect* k = nodeOf<ZuxColorCorrect>(doc, "K");
    c->getRMidD()->set(0.6f);
    k->getRMGain()->set(1.5f);
    TestGen* gen = feedRamp(c->getIn(), 1);
    const PulledFrame in = pullFrame(gen->getOut()), out = pullFrame(k->getOut());
    ASSERT_EQ(k->getFolded().size(), 1u);
    EXPECT_EQ(std::string(k->lookupId(3)->asString().text()),
              defIdText(c, 3) + ":" + defIdText(k, 3) + "RGB");
    for (size_t i = 3; i < in.v.size(); i += 4)
        EXPECT_EQ(out.v[i], storedAt(1, k->fofx(c->fofx(float(in.v[i]), 3), 3))) << i;
}

// The saved statement holds the input and the 66 settings in plug order; it reloads to the
// same identity.
TEST_F(CCorrectTest, SavesAndReloads) {
    ZuxColorCorrect* n = cCorrect();
    setPlugs(n, {{"rContrast", 2}, {"alAdd", 0.25f}, {"bhGamma", 1.5f}, {"max", 0.9f}});
    const std::string saved = save(doc);
    EXPECT_EQ(savedStatement(saved, "K1 = CCorrect("),
              "K1=CCorrect(G,2,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0.25,"
              "1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,1,1,1,1,1,1.5,1,1,1,1,1,0,0,0,0,0,0.9);");
    expectReloads(saved, {"K1"}, {n->getOut()->getCacheId()});
}

// Overall gain 2 and add 0.1 on every channel is oiiotool's --mulc 2 --addc 0.1: within 1e-6
// on a float image in 0..1, within one level at 8 and 16 bits (values above the top clamp).
// One run of oiiotool makes every depth's source and result, one more lists them all.
TEST_F(CCorrectTest, GainAndAddAgreeWithOiiotool) {
    struct Depth {
        int bytes;
        const char* type;
        double full, within;
    } const depths[] = {{1, "uint8", 255, 1}, {2, "uint16", 65535, 1}, {4, "float", 1, 1e-6}};
    std::string command = "cd / && oiiotool";
    std::vector<std::string> files; // each depth's source, then its result
    for (const Depth& d : depths) {
        const std::string in = tmp / (std::string("in-") + d.type + ".tif");
        const std::string out = tmp / (std::string("out-") + d.type + ".tif");
        // -d holds for the outputs after it: the source's and the result's type.
        command += " --pattern fill:topleft=1,0,0.2,1:topright=0,1,0.4,0.5:"
                   "bottomleft=0,0,1,0.25:bottomright=0.9,0.7,0.1,0 7x5 4 -d " +
                   std::string(d.type) + " -o " + in + " --iconfig oiio:UnassociatedAlpha 1 " + in +
                   " --mulc 2 --addc 0.1 -o " + out;
        files.insert(files.end(), {in, out});
    }
    const std::string made = commandOutput(command + " && echo made");
    ASSERT_NE(made.find("made"), std::string::npos) << made;
    // The pixels as stored (levels at 8 and 16 bits), red, green, blue, alpha of each pixel in
    // its order.
    const std::vector<ToolPixels> listed =
        oiioPixelsOf(files, tmp / "dump.txt", {"--iconfig", "oiio:UnassociatedAlpha", "1"});
    for (size_t i = 0; i < std::size(depths); i++) {
        const Depth& d = depths[i];
        SCOPED_TRACE(d.type);
        ASSERT_TRUE(listed[2 * i].ok);
        ASSERT_TRUE(listed[2 * i + 1].ok);
        const std::vector<double>& from = listed[2 * i].values;
        const std::vector<double>& theirs = listed[2 * i + 1].values;
        ASSERT_EQ(from.size(), size_t(7 * 5 * 4));
        ASSERT_EQ(theirs.size(), from.size());

        ZuxColorCorrect* k = cCorrect();
        for (int c = 0; c < 4; c++) {
            k->controlPlug(ZuxColorCorrect::Overall, ZuxColorCorrect::Gain, c)->set(2.0f);
            k->controlPlug(ZuxColorCorrect::Overall, ZuxColorCorrect::Add, c)->set(0.1f);
        }
        GenParams g;
        g.width = 7;
        g.height = 5;
        g.dod = ZuiIRect(0, 0, 7, 5);
        g.bytes = d.bytes;
        for (size_t p = 0; p < from.size(); p += 4)
            g.pixels.insert(g.pixels.end(), {from[p + 3], from[p + 2], from[p + 1], from[p], 0.0});
        k->getIn()->connect(makeGen(g)->getOut());
        const PulledFrame ours = pullFrame(k->getOut());
        ASSERT_EQ(ours.v.size(), from.size());
        double worst = 0;
        for (size_t p = 0; p < from.size(); p += 4)
            for (int c = 0; c < 4; c++)
                worst = std::max(worst, std::fabs(ours.v[p + size_t(c)] * d.full -
                                                  theirs[p + size_t(3 - c)]));
        EXPECT_LE(worst, d.within);
    }
}

} // namespace
