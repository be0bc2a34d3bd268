// IDisplace: the script function and the node it makes (Foreground and Background, the
// arguments in order, registered under the warps' family name), the channels, scales and
// reaches in the identity, the domain, the pixels at the three depths for channel values
// that move nothing, move by whole pixels or are missing from the Background, the channels
// asked of the Background, a failing Background, and the saved statement.
#include "ZuiClassName.h"
#include "ZuiIDisplace.h"
#include "displace_kit.h"
#include "script_kit.h"

namespace {

class IDisplaceTest : public ScriptFxTest {
protected:
    static ZuiIDisplace* displaceOf(ZuiIPlug* out) {
        return dynamic_cast<ZuiIDisplace*>(out->getOwner());
    }
    static GenParams foreground(int bytes = 1) { return displaceForeground(bytes, 6); }
    // A Background of one float pixel everywhere (a, b, g, r, z), in the channels `active`.
    static GenParams flat(std::vector<double> pixel, int active = 15) {
        return flatDisplaceBackground(pixel, active, ZuiBPixel(0, 0, 0, 0, 0.75f));
    }
    static std::string idOf(ZuiIPlug* p) { return p->getCacheId().text(); }
};

TEST_F(IDisplaceTest, ScriptFunctionMakesTheNodeWithBothImages) {
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 0.5, 0}));
    ZuiIPlug* out =
        IDisplace(fg->getOut(), bg->getOut(), "10", "2", "0.5", "0.25", "r", "alpha", "1", "3");
    ZuiIDisplace* n = displaceOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), top);
    EXPECT_EQ(n->className(), ZuiName("IDisplace"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("IDisplace")), ZuiName("Warp"));
    EXPECT_EQ(n->getInput(0), n->getForeground());
    EXPECT_EQ(n->getInput(1), n->getBackground());
    EXPECT_EQ(n->getForeground()->getName(), ZuiName("Foreground"));
    EXPECT_EQ(n->getBackground()->getName(), ZuiName("Background"));
    EXPECT_EQ(n->getForeground()->getInput(), fg->getOut());
    EXPECT_EQ(n->getBackground()->getInput(), bg->getOut());
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    const char* names[] = {"xScale",   "yScale",   "xDOffset", "yDOffset",
                           "xChannel", "yChannel", "xDelta",   "yDelta"};
    ASSERT_EQ(args.getCount(), 8u);
    for (unsigned i = 0; i < 8; i++) EXPECT_EQ(args[i]->getName(), ZuiName(names[i])) << i;
    EXPECT_TRUE(n->getOverSampling()->getFlag(ZuiPlug::Hidden));
    // Scales in working pixels, offsets, the channels' letters, the reaches, the overlap.
    EXPECT_EQ(out->getCacheId(),
              ZuiFx::makeIdentity("IDisplace(%s,%s,10,2,0.5,0.25,\"r\",\"a\",5,3,1)",
                                  idOf(fg->getOut()).c_str(), idOf(bg->getOut()).c_str()));
}

// Only the first letter of a channel text counts; the reach is the largest move a value from
// 0 to 1 makes, or the delta when that is larger, in working pixels.
TEST_F(IDisplaceTest, ChannelsAndReaches) {
    const struct {
        const char *channel, *scale, *offset, *delta;
        float unit;
        const char* letters;
        int reach;
    } cases[] = {
        {"r", "10", "0.5", "0", 1, "r", 5},     {"", "4", "1", "0", 1, "", 4},
        {"red", "3", "0", "0", 1, "r", 3},      {"zebra", "2", "0.25", "0", 1, "z", 2},
        {"gr", "-6", "0", "0", 1, "g", 6},      {"x", "8", "0.5", "0", 1, "", 4},
        {"A", "4", "0", "7.5", 1, "a", 8},      {"b", "10", "0.5", "0", 0.5f, "b", 3},
        {"b", "10", "0.5", "-9", 0.5f, "b", 5},
    };
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 0.5, 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " x " << c.scale << " at " << c.unit);
        ZuiIDisplace* n = displaceOf(IDisplace(fg->getOut(), bg->getOut(), c.scale, "0", c.offset,
                                               "0", c.channel, "", c.delta, "0"));
        n->getSettings()->xPixelUnit()->set(c.unit);
        const std::string id = n->getResult()->getCacheId().expand().text();
        EXPECT_NE(
            id.find(std::string("\"") + c.letters + "\",\"\"," + std::to_string(c.reach) + ",0,"),
            std::string::npos)
            << id;
        EXPECT_EQ(n->reachX(), c.reach);
        EXPECT_EQ(n->reachY(), 0);
        // The domain grows by the reaches.
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(3 - c.reach, 1, 26 + c.reach, 11));
    }
}

template <class T> class IDisplaceDepthTest : public IDisplaceTest {};
TYPED_TEST_SUITE(IDisplaceDepthTest, AllDepths);

// A flat Background moves every pixel by the same whole number of pixels: the output is the
// Foreground shifted, its background pixel beyond its domain.
TYPED_TEST(IDisplaceDepthTest, FlatBackgroundsShiftTheForeground) {
    typedef TypeParam T;
    const GenParams g = this->foreground(Depth<T>::bytes);
    const struct {
        const char* what;
        std::vector<double> pixel;
        int active;
        const char *channel, *scale, *offset;
        int shift; // the output pixel x is the Foreground's x - shift
        int asked; // the channels asked of the Background
    } cases[] = {
        {"red at the offset", {0, 0, 0, 0.5, 0}, 15, "r", "10", "0.5", 0, 8},
        {"full red", {0, 0, 0, 1, 0}, 15, "r", "10", "0.5", 5, 8},
        {"no channel", {0.3, 0.6, 0.2, 0.9, 4}, 31, "", "4", "1", -4, 0},
        {"grey for red", {0, 0, 0.5, 0, 0}, 4, "r", "4", "0", 2, 4},
        {"depth missing", {0, 0, 0, 0, 0}, 15, "z", "4", "0.25", 2, 0},
        {"depth", {0, 0, 0, 0, -0.5}, 31, "zed", "2", "0", -1, 16},
    };
    TestGen* fg = this->makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGen* bg = this->makeGen(this->flat(c.pixel, c.active));
        ZuiIDisplace* n = this->displaceOf(IDisplace(fg->getOut(), bg->getOut(), c.scale, "0",
                                                     c.offset, "0", c.channel, "", "0", "0"));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 30, 12), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(
            p, 31, [&](int x, int y, int ch) { return genValue(g, x - c.shift, y, ch); }));
        for (int m : bg->masks) EXPECT_EQ(m, c.asked);
        EXPECT_EQ(bg->masks.empty(), c.asked == 0);
        n->endExec();
    }
}

// A column displaced by up to 900 rows up or down by its Background's green: strips of 3
// rows make the same image as one strip, the cells kept as long as a row can read them.
TEST_F(IDisplaceTest, FarReadsFindTheirCells) {
    GenParams g;
    g.width = 1;
    g.height = 2000;
    g.bytes = 4;
    g.active = 31;
    g.seed = 9;
    g.dod = ZuiIRect(0, 0, 1, 2000);
    GenParams m = g;
    m.seed = 10;
    ZuiIPlug* out = IDisplace(makeGen(g)->getOut(), makeGen(m)->getOut(), "0", "1800", "0", "0.5",
                              "", "g", "0", "0");
    out->getCacheId();
    EXPECT_EQ(displaceOf(out)->reachY(), 900);
    std::vector<float> depth[2];
    const int strips[2] = {2000, 3};
    for (int k = 0; k < 2; k++) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 1, 2000), 16);
        ASSERT_TRUE(p.pullAll(strips[k]));
        depth[k] = p.depth;
    }
    EXPECT_EQ(depth[1], depth[0]);
}

TEST_F(IDisplaceTest, AFailingBackgroundStopsTheRender) {
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 1, 0}));
    bg->failFrom = 1;
    ZuiIDisplace* n =
        displaceOf(IDisplace(fg->getOut(), bg->getOut(), "10", "0", "0.5", "0", "r", "", "0", "0"));
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 30, 12), 15);
    EXPECT_FALSE(p.pullAll(3));
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
}

TEST_F(IDisplaceTest, SavedStatementLoadsBackToTheSameImage) {
    load(doc, "Plate = KitGen(\"30\", \"12\", \"1\", \"15\");\n"
              "Map = KitGen(\"30\", \"12\", \"4\", \"15\", \"3\");\n"
              "D = IDisplace(Plate, Map, 10, \"width/15\", 0.5, 0, \"r\", \"g\", 0, 2);\n");
    ZuiIDisplace* d = nodeOf<ZuiIDisplace>(doc, "D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getYScale()->asFloat(), 2.0f);
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("D=IDisplace(Plate,Map,10,width/15,0.5,0,\"r\",\"g\",0,2);"),
              std::string::npos)
        << text;
    expectReloads(text, {"D"}, {d->getOut()->getCacheId()});
}

} // namespace
