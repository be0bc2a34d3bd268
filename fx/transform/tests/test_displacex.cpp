// DisplaceX: the script function and the node it makes (both images, WarpX's arguments,
// registered under "WarpX"), the pass-through of "x" and "y", the channels asked of the
// Background (none, green for a grey red, depth), the pixels at the three depths and the pixel
// units, sources beyond the margins, the identity with the values the expressions read and
// with very long expressions, a failing Background, and the saved statement.
#include "ZuiClassName.h"
#include "ZuiDisplaceX.h"
#include "displace_kit.h"
#include "script_kit.h"

#include <string>

namespace {

class DisplaceXTest : public ScriptFxTest {
protected:
    static ZuiDisplaceX* displaceOf(ZuiIPlug* out) {
        return dynamic_cast<ZuiDisplaceX*>(out->getOwner());
    }
    static GenParams foreground(int bytes = 1) { return displaceForeground(bytes, 12); }
    // A Background of one float pixel everywhere (a, b, g, r, z), in the channels `active`.
    static GenParams flat(std::vector<double> pixel, int active = 15) {
        return flatDisplaceBackground(pixel, active);
    }
};

TEST_F(DisplaceXTest, ScriptFunctionMakesTheNodeWithBothImages) {
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 0.5, 0}));
    ZuiIPlug* out = DisplaceX(fg->getOut(), bg->getOut(), "2", "x+r", "y", "1", "0");
    ZuiDisplaceX* n = displaceOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), top);
    EXPECT_EQ(n->className(), ZuiName("DisplaceX"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("DisplaceX")), ZuiName("WarpX"));
    EXPECT_EQ(n->getInput(0), n->getForeground());
    EXPECT_EQ(n->getInput(1), n->getBackground());
    EXPECT_EQ(n->getForeground()->getName(), ZuiName("Foreground"));
    EXPECT_EQ(n->getBackground()->getInput(), bg->getOut());
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    const char* names[] = {"overSampling", "xExpr", "yExpr", "xDelta", "yDelta"};
    ASSERT_EQ(args.getCount(), 5u);
    for (unsigned i = 0; i < 5; i++) EXPECT_EQ(args[i]->getName(), ZuiName(names[i])) << i;
    for (const char* c : {"a", "b", "g", "r", "z"}) {
        ZuiPlug* p = n->getPlug(c);
        ASSERT_NE(p, nullptr) << c;
        EXPECT_TRUE(p->getFlag(ZuiPlug::Hidden)) << c;
    }
    // The images, the sampling count, each expression with the values it reads (the channel
    // plugs read 0 on the node), the margins and the overlap.
    EXPECT_EQ(out->getCacheId(), ZuiFx::makeIdentity("DisplaceX(%s,%s,2,x+r/*@0*/,y/**/,1,0,1)",
                                                     fg->getOut()->getCacheId().text(),
                                                     bg->getOut()->getCacheId().text()));
    EXPECT_EQ(n->getMap().getUsed(), 8);
}

template <class T> class DisplaceXDepthTest : public DisplaceXTest {};
TYPED_TEST_SUITE(DisplaceXDepthTest, AllDepths);

// Each case moves every pixel by a whole number of pixels (the output pixel x is the
// Foreground's x - shift), or sends every source beyond the margins (the background).
TYPED_TEST(DisplaceXDepthTest, ExpressionsOfTheBackgroundMoveTheForeground) {
    typedef TypeParam T;
    const GenParams g = this->foreground(Depth<T>::bytes);
    const struct {
        const char* what;
        std::vector<double> pixel;
        int active;
        const char *xExpr, *xDelta;
        float unit;
        int shift;
        int asked; // the channels asked of the Background
    } cases[] = {
        {"no channel", {0, 0, 0, 0.5, 0}, 15, "x+3", "3", 1, -3, 0},
        {"grey for red", {0, 0, 0.5, 0, 0}, 4, "x-4*r", "2", 1, 2, 4},
        {"alpha", {0.25, 0, 0, 0, 0}, 15, "x+4*a", "1", 1, -1, 1},
        {"depth", {0, 0, 0, 0, -1}, 31, "x+2*z", "2", 1, 2, 16},
        {"half units", {0, 0, 0, 0, 0}, 15, "x+10", "10", 0.5f, -5, 0},
        {"beyond the margin", {0, 0, 0, 1, 0}, 15, "x+10*r", "4", 1, 1000, 8},
    };
    TestGen* fg = this->makeGen(g);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGen* bg = this->makeGen(this->flat(c.pixel, c.active));
        ZuiDisplaceX* n = this->displaceOf(
            DisplaceX(fg->getOut(), bg->getOut(), "1", c.xExpr, "y", c.xDelta, "0"));
        n->getSettings()->xPixelUnit()->set(c.unit);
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

// "x" and "y" leave the Foreground as it is, with its identity, and ask nothing of the
// Background.
TEST_F(DisplaceXTest, TheIdentityMappingPassesTheForegroundThrough) {
    const GenParams g = foreground();
    TestGen* fg = makeGen(g);
    TestGen* bg = makeGen(flat({0, 0, 0, 1, 0}));
    ZuiIPlug* out = DisplaceX(fg->getOut(), bg->getOut(), "1", "x", "y", "5", "5");
    EXPECT_EQ(out->getCacheId(), fg->getOut()->getCacheId());
    EXPECT_EQ(out->getDod(), g.dod);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 30, 12), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    EXPECT_TRUE(bg->masks.empty());
}

// A new value of a plug an expression reads is a new identity; expressions of any length
// make distinct identities of bounded length.
TEST_F(DisplaceXTest, IdentityFollowsWhatTheExpressionsRead) {
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 1, 0}));
    ZuiPlug* gain = top->add("gain", ZuiPlug::FloatType);
    gain->set(2.5f);
    ZuiIPlug* out = DisplaceX(fg->getOut(), bg->getOut(), "1", "x+gain*r", "y", "4", "0");
    const ZuiName before = out->getCacheId();
    EXPECT_NE(std::string(before.expand().text()).find("x+gain*r/*@2.5@0*/"), std::string::npos)
        << before.expand().text();
    gain->set(3.0f);
    EXPECT_NE(out->getCacheId(), before);

    std::string longer = "x";
    for (int i = 0; i < 1100; i++) longer += "+0*r"; // past ZuiExprId::MaxKept
    ZuiIPlug* a =
        DisplaceX(fg->getOut(), bg->getOut(), "1", (longer + "+1").c_str(), "y", "1", "0");
    ZuiIPlug* b =
        DisplaceX(fg->getOut(), bg->getOut(), "1", (longer + "+0").c_str(), "y", "1", "0");
    const std::string ta = a->getCacheId().expand().text(), tb = b->getCacheId().expand().text();
    EXPECT_NE(ta, tb);
    EXPECT_LT(ta.size(), longer.size());
}

TEST_F(DisplaceXTest, AFailingBackgroundStopsTheRender) {
    TestGen* fg = makeGen(foreground());
    TestGen* bg = makeGen(flat({0, 0, 0, 1, 0}));
    bg->failFrom = 1;
    ZuiIPlug* out = DisplaceX(fg->getOut(), bg->getOut(), "1", "x+r", "y", "1", "0");
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 30, 12), 15);
    EXPECT_FALSE(p.pullAll(3));
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
}

TEST_F(DisplaceXTest, SavedStatementLoadsBackToTheSameImage) {
    load(doc, "Plate = KitGen(\"30\", \"12\", \"1\", \"15\");\n"
              "Map = KitGen(\"30\", \"12\", \"4\", \"15\", \"3\");\n"
              "D = DisplaceX(Plate, Map, 2, \"x+4*(r-0.5)\", \"y-g\", 2, 1);\n");
    ZuiDisplaceX* d = nodeOf<ZuiDisplaceX>(doc, "D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getOverSampling()->asInt(), 2);
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("D=DisplaceX(Plate,Map,2,x+4*(r-0.5),y-g,2,1);"),
              std::string::npos)
        << text;
    expectReloads(text, {"D"}, {d->getOut()->getCacheId()});
}

} // namespace
