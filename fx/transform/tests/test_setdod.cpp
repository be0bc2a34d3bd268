// SetDOD: the script function and the node it makes, the new box from the edges and the pixel
// units (swapped edges put in order), the identity, the untouched node that keeps the
// input's box and identity, pixels passed through unchanged at the three depths, and the
// saved statement.
#include "ZuiClassName.h"
#include "ZuiSetDOD.h"
#include "script_kit.h"

namespace {

class SetDodTest : public ScriptFxTest {
protected:
    static GenParams plate() {
        GenParams g; // 64 x 48
        g.dod = ZuiIRect(3, 5, 41, 30);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
    static ZuiSetDOD* ownerOf(ZuiIPlug* out) { return dynamic_cast<ZuiSetDOD*>(out->getOwner()); }
};

TEST_F(SetDodTest, ScriptFunctionSetsTheBoxAndTheIdentity) {
    TestGen* gen = makeGen(plate());
    ZuiIPlug* out = SetDOD(gen->getOut(), "100", "20", "10", "50");
    ZuiSetDOD* n = ownerOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), top);
    EXPECT_EQ(n->className(), ZuiName("SetDOD"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("SetDOD")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(n->getIn()->getInput(), gen->getOut());
    // left 100 and right 20 are put in order.
    EXPECT_EQ(out->getDod(), ZuiIRect(20, 10, 100, 50));
    EXPECT_EQ(out->getCacheId(),
              ZuiFx::makeIdentity("SetDOD(%s,20,100,10,50)", gen->getOut()->getCacheId().text()));
    // The rest of the description is the input's.
    EXPECT_EQ(out->getWidth(), 64);
    EXPECT_EQ(out->getHeight(), 48);
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_EQ(out->getBPixel(), gen->getOut()->getBPixel());
    // A saved 0 arrives as a null text and sets 0.
    ZuiIPlug* zero = SetDOD(gen->getOut(), nullptr, "8", nullptr, "6");
    EXPECT_EQ(zero->getDod(), ZuiIRect(0, 0, 8, 6));
}

TEST_F(SetDodTest, EdgesFollowThePixelUnits) {
    const struct {
        const char *left, *right, *bottom, *top;
        float xu, yu;
        int apply;
        ZuiIRect dod;
    } cases[] = {
        {"11", "11", "11", "11", 0.5f, 0.5f, 1, ZuiIRect(5, 5, 6, 6)}, // floor 5.5, ceil 5.5
        {"11", "21", "3", "9", 0.5f, 1, 1, ZuiIRect(5, 3, 11, 9)},
        {"-3", "7", "9", "2", 1, 2, 1, ZuiIRect(-3, 4, 7, 18)},
        {"4", "4", "0", "0", 1, 1, 1, ZuiIRect(4, 0, 4, 0)}, // an empty box is valid
        {"1", "2", "3", "4", 1, 1, 0, ZuiIRect(3, 5, 41, 30)}, // _apply 0 keeps the input's
    };
    TestGen* gen = makeGen(plate());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.bottom << " "
                                        << c.top << " at " << c.xu << "," << c.yu);
        ZuiSetDOD* n = ownerOf(SetDOD(gen->getOut(), c.left, c.right, c.bottom, c.top));
        n->getSettings()->xPixelUnit()->set(c.xu);
        n->getSettings()->yPixelUnit()->set(c.yu);
        n->getApply()->set(c.apply);
        EXPECT_EQ(n->getOut()->getDod(), c.dod);
        if (!c.apply) {
            EXPECT_EQ(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
        }
    }
}

TEST_F(SetDodTest, AnUntouchedNodeKeepsTheInputsBoxAndIdentity) {
    for (float unit : {1.0f, 0.5f}) {
        SCOPED_TRACE(unit);
        TestGen* gen = makeGen(plate());
        ZuiSetDOD* n = new ZuiSetDOD;
        n->setParent(top);
        n->getIn()->connect(gen->getOut());
        n->getSettings()->xPixelUnit()->set(unit);
        n->getSettings()->yPixelUnit()->set(unit);
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(3, 5, 41, 30));
        EXPECT_EQ(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
        // The box follows the input.
        gen->dod[0]->set(7);
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(7, 5, 41, 30));
        EXPECT_EQ(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
    }
}

template <class T> class SetDodDepthTest : public SetDodTest {};
TYPED_TEST_SUITE(SetDodDepthTest, AllDepths);

TYPED_TEST(SetDodDepthTest, PixelsAreTheInputs) {
    typedef TypeParam T;
    GenParams g = this->plate();
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 4;
    TestGen* gen = this->makeGen(g);
    // A box inside the input's and one reaching past the frame.
    for (const char* right : {"20", "90"}) {
        ZuiIPlug* out = SetDOD(gen->getOut(), "-6", right, "8", "60");
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 64, 48), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(7));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
}

TEST_F(SetDodTest, SavedStatementLoadsBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"64\", \"48\", \"1\", \"15\");\n"
              "S = SetDOD(A, \"100\", \"20\", \"10\", \"50\");\n"
              "U = SetDOD(A);\n");
    ZuiIPlug* s = outOf(doc, "S");
    ZuiIPlug* u = outOf(doc, "U");
    ASSERT_NE(s, nullptr) << m.text();
    ASSERT_NE(u, nullptr) << m.text();
    EXPECT_EQ(s->getDod(), ZuiIRect(20, 10, 100, 50));
    EXPECT_EQ(u->getDod(), ZuiIRect(0, 0, 64, 48));
    EXPECT_EQ(u->getCacheId(), outOf(doc, "A")->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("S=SetDOD(A,100,20,10,50);"), std::string::npos) << text;
    EXPECT_NE(squeezed(text).find("U=SetDOD(A,dod[0],dod[2],dod[1],dod[3]);"), std::string::npos)
        << text;
    expectReloads(text, {"S", "U"}, {s->getCacheId(), u->getCacheId()});
}

} // namespace
