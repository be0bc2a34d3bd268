// The ignore hook: users receive the target's input and the target is not evaluated, the
// branch back to the result, the undo by deleting the ignore node or the target, a generator
// target, the refused target, and the saved statement.
#include "ZuiColor.h"
#include "ZuiIgnore.h"
#include "capture.h"
#include "script_kit.h"

namespace {

// A generator whose image exists for a range of frames.
class IgnoreRangeGen : public TestGen {
public:
    ZuiTimeRange range;
    int eval(ZuiPlug* p) override {
        if (p == m_out->timeRange()) {
            p->set(static_cast<void*>(&range));
            return ZuiFx::eval(p);
        }
        return TestGen::eval(p);
    }
};

class IgnoreHookTest : public ScriptFxTest {
protected:
    TestGen* ignoreSource() {
        GenParams g;
        g.width = 6;
        g.height = 2;
        g.dod = ZuiIRect(0, 0, 6, 2);
        g.pixels = {255, 40, 50, 60, 0};
        return makeGen(g);
    }
    // The four channels of pixel (1, 1) that the consumer reads.
    static std::vector<int> ignorePixel(Puller& p) {
        p.begin(ZuiIRect(0, 0, 6, 2));
        std::vector<int> v;
        if (!p.pullAll(1)) return v;
        for (int c = 0; c < 4; c++) v.push_back(p.at<uint8_t>(1, 1, c));
        return v;
    }
    // A 6 x 2 generator at `bytes` per channel whose image exists for frames 1 to 9.
    static IgnoreRangeGen* rangeGen(int bytes) {
        IgnoreRangeGen* gen = new IgnoreRangeGen;
        gen->setParent(ZuiNode::getRoot());
        GenParams g;
        g.width = 6;
        g.height = 2;
        g.bytes = bytes;
        g.dod = ZuiIRect(0, 0, 6, 2);
        gen->configure(g);
        gen->range = ZuiTimeRange(1, 9);
        return gen;
    }
    static int ignorePlugIndex(ZuiNode* n, ZuiPlug* p) {
        for (int i = 0; i < n->getNbPlugs(); i++)
            if (n->getNthPlug(i) == p) return i;
        return -1;
    }
};

TEST_F(IgnoreHookTest, UsersReceiveTheInputAndTheTargetIsNotEvaluated) {
    TestGen* src = ignoreSource();
    TestInvert* t = new TestInvert;
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    Puller p(t->getOut());
    ZuiIPlug* in = t->getIn();
    ZuiIPlug* out = t->getOut();
    const int inAt = ignorePlugIndex(t, in), outAt = ignorePlugIndex(t, out);
    const int count = t->getNbPlugs();
    const std::vector<int> result = ignorePixel(p);
    t->strips = 0;

    EXPECT_EQ(Ignore(out), out);
    ZuiIgnore* g = ZuiIgnore::getIgnoreNode(t);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getIgnored(), t);
    EXPECT_EQ(p.in->getCacheId(), src->getOut()->getCacheId());
    EXPECT_EQ(p.in->getActive(), 15);
    // The source's pixel: its colour is the complement of the result's, its alpha the same.
    const std::vector<int> input = ignorePixel(p);
    ASSERT_EQ(input.size(), 4u);
    EXPECT_EQ(input[0], result[0]);
    for (int c = 1; c < 4; c++) EXPECT_EQ(input[size_t(c)], 255 - result[size_t(c)]) << c;
    EXPECT_EQ(t->strips, 0);
    EXPECT_EQ(t->getNthPlug(inAt)->getName(), in->getName());
    EXPECT_FALSE(t->getNthPlug(inAt)->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(t->getOutput()->getName(), out->getName());
    EXPECT_EQ(t->getOutput(), g->getNewOut());

    // Branch 1: the result again, without undoing the splice.
    g->getBranchPlug()->set(1);
    EXPECT_EQ(ignorePixel(p), result);
    EXPECT_GT(t->strips, 0);
    g->getBranchPlug()->set(2);

    // Deleting the ignore node gives t its plugs back.
    delete g;
    EXPECT_EQ(ZuiIgnore::getIgnoreNode(t), nullptr);
    EXPECT_EQ(t->getNbPlugs(), count);
    EXPECT_EQ(ignorePlugIndex(t, in), inAt);
    EXPECT_EQ(ignorePlugIndex(t, out), outAt);
    EXPECT_FALSE(in->getFlag(ZuiPlug::Hidden | ZuiPlug::ImageInput));
    EXPECT_FALSE(out->getFlag(ZuiPlug::Hidden | ZuiPlug::ImageInput));
    EXPECT_EQ(in->getLogicalInput(), src->getOut());
    EXPECT_EQ(p.in->getLogicalInput(), out);
    EXPECT_EQ(ignorePixel(p), result);
}

TEST_F(IgnoreHookTest, DeletingTheTargetDeletesTheIgnoreNodeFirst) {
    TestGen* src = ignoreSource();
    TestInvert* t = new TestInvert;
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    Ignore(t->getOut());
    Ignore(t->getOutput());
    ASSERT_NE(ZuiIgnore::getIgnoreNode(t), nullptr);
    delete t;
    for (ZuiNode* c : ZuiPArray<ZuiNode>(ZuiNode::getRoot()->getChildren()))
        EXPECT_EQ(dynamic_cast<ZuiIgnore*>(c), nullptr);
}

TEST_F(IgnoreHookTest, AGeneratorPassesAZeroImageOfItsSizeDepthAndTimeRange) {
    IgnoreRangeGen* gen = rangeGen(2);
    Puller p(gen->getOut());
    Ignore(gen->getOut());
    ASSERT_NE(ZuiIgnore::getIgnoreNode(gen), nullptr);
    EXPECT_EQ(p.in->getWidth(), 6);
    EXPECT_EQ(p.in->getHeight(), 2);
    EXPECT_EQ(p.in->getBytes(), 2);
    EXPECT_EQ(p.in->getActive(), 0);
    EXPECT_STREQ(p.in->getCacheId().expand().text(), "Black(6,2,2)");
    EXPECT_TRUE(p.in->getTimeRange() == ZuiTimeRange(1, 9));
    p.begin(ZuiIRect(0, 0, 6, 2));
    EXPECT_TRUE(p.pullAll(1));
    EXPECT_EQ(gen->strips, 0);
}

// Of two ignores stacked on a generator, the upper one's zero image sizes itself by the output
// the lower one gave; removing the lower one, it follows the generator's own output again
// (it kept a time range inside the deleted node).
TEST_F(IgnoreHookTest, RemovingTheLowerOfTwoOnAGeneratorKeepsTheUpperSizedByIt) {
    IgnoreRangeGen* gen = rangeGen(1);
    Puller p(gen->getOut());
    Ignore(gen->getOut());
    ZuiIgnore* lower = ZuiIgnore::getIgnoreNode(gen);
    ASSERT_NE(lower, nullptr);
    Ignore(gen->getOut());
    EXPECT_TRUE(p.in->getTimeRange() == ZuiTimeRange(1, 9));
    delete lower;
    gen->range = ZuiTimeRange(3, 5);
    gen->getOut()->timeRange()->unset();
    EXPECT_TRUE(p.in->getTimeRange() == ZuiTimeRange(3, 5));
    EXPECT_EQ(p.in->getWidth(), 6);
    p.begin(ZuiIRect(0, 0, 6, 2));
    EXPECT_TRUE(p.pullAll(1));
    EXPECT_EQ(gen->strips, 0);
}

TEST_F(IgnoreHookTest, ANullTargetIsRefused) {
    MessageCapture m;
    EXPECT_EQ(Ignore(nullptr), nullptr);
    EXPECT_NE(m.text().find("internal error: ignore: invalid target (null)"), std::string::npos)
        << m.text();
}

TEST_F(IgnoreHookTest, TheSavedScriptHoldsIgnoreWhileItPassesTheInput) {
    load(doc, "A = KitGen(\"4\", \"1\", \"1\", \"15\", \"1\");\n"
              "T = RGBToCMY(A);\n"
              "Ignore(T);\n");
    ZuiNode* t = doc->getChild(ZuiName("T"));
    ASSERT_NE(t, nullptr);
    ZuiIgnore* g = ZuiIgnore::getIgnoreNode(t);
    ASSERT_NE(g, nullptr);
    const std::string text = save(doc);
    EXPECT_NE(text.find("T = RGBToCMY(A);"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIgnore(T);"), std::string::npos) << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    EXPECT_NE(ZuiIgnore::getIgnoreNode(again->getChild(ZuiName("T"))), nullptr);
    delete again;
    g->getBranchPlug()->set(1);
    EXPECT_EQ(save(doc).find("Ignore("), std::string::npos);
}

} // namespace
