// The mask hook: the splice (what the target's users see, the target's plugs), the undo by
// deleting the mask image's node, the mask node or the target, two masks stacked, a
// generator target, the refused targets and sources, and the saved statement.
#include "ZuiColor.h"
#include "ZuiFanOut.h"
#include "ZuiMask.h"
#include "capture.h"
#include "script_kit.h"

namespace {

class MaskHookTest : public ScriptFxTest {
protected:
    // One row of four pixels: red, green and blue level 51 everywhere, alpha full.
    TestGen* maskSource() {
        GenParams g;
        g.width = 4;
        g.height = 1;
        g.dod = ZuiIRect(0, 0, 4, 1);
        g.pixels = {255, 51, 51, 51, 0};
        return makeGen(g);
    }
    // A key of one row: alpha 0, full, 0, full.
    TestGen* maskKey() {
        GenParams g;
        g.width = 4;
        g.height = 1;
        g.dod = ZuiIRect(0, 0, 4, 1);
        g.pixels = {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
        return makeGen(g);
    }
    // The red levels of the four pixels the consumer reads.
    static std::vector<int> maskReds(Puller& p) {
        p.begin(ZuiIRect(0, 0, 4, 1));
        std::vector<int> reds;
        if (!p.pullAll(1)) return reds;
        for (int x = 0; x < 4; x++) reds.push_back(p.at<uint8_t>(x, 0, 3));
        return reds;
    }
    static int plugIndex(ZuiNode* n, ZuiPlug* p) {
        for (int i = 0; i < n->getNbPlugs(); i++)
            if (n->getNthPlug(i) == p) return i;
        return -1;
    }
};

const int srcRed = 51, invRed = 255 - 51;

TEST_F(MaskHookTest, UsersSeeTheInputOutsideTheMatteAndTheResultInside) {
    TestGen* src = maskSource();
    TestInvert* t = new TestInvert;
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    Puller p(t->getOut());
    ZuiIPlug* in = t->getIn();
    ZuiIPlug* out = t->getOut();
    const int inAt = plugIndex(t, in);
    TestGen* key = maskKey();

    EXPECT_EQ(Mask(out, key->getOut(), "A", "100", "0", "1"), out);
    ZuiMask* m = ZuiMask::getMaskNode(t);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getTarget(), t);
    EXPECT_EQ(m->getMask(), key);
    EXPECT_EQ(maskReds(p), (std::vector<int>{srcRed, invRed, srcRed, invRed}));
    EXPECT_GT(t->strips, 0);

    // The input in its place, a new output of the same name, the four shared plugs.
    ZuiPlug* newIn = t->getNthPlug(inAt);
    EXPECT_EQ(newIn->getName(), in->getName());
    EXPECT_FALSE(newIn->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(newIn->getLogicalInput(), src->getOut());
    EXPECT_TRUE(in->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(t->getOutput(), m->getNewOut());
    EXPECT_EQ(t->getOutput()->getName(), out->getName());
    for (const char* name : {"maskChannel", "maskPercent", "invertMask", "enableMask"}) {
        ZuiPlug* q = t->getPlug(name);
        ASSERT_NE(q, nullptr) << name;
        EXPECT_TRUE(q->getFlag(ZuiPlug::Forward)) << name;
    }
    // Values are shared: percent 0 shows the input, enable 0 the result.
    t->getPlug("maskPercent")->set(0.0f);
    EXPECT_EQ(m->getPercent()->asFloat(), 0.0f);
    EXPECT_EQ(maskReds(p), (std::vector<int>{srcRed, srcRed, srcRed, srcRed}));
    t->getPlug("maskPercent")->set(100.0f);
    t->getPlug("enableMask")->set(0);
    EXPECT_EQ(maskReds(p), (std::vector<int>{invRed, invRed, invRed, invRed}));

    // A consumer connected later to the old output reads the masked output.
    t->getPlug("enableMask")->set(1);
    Puller later(out);
    EXPECT_EQ(maskReds(later), (std::vector<int>{srcRed, invRed, srcRed, invRed}));
}

TEST_F(MaskHookTest, DeletingAnyOfTheThreeUndoesTheSplice) {
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        TestGen* src = maskSource();
        TestInvert* t = new TestInvert;
        t->setParent(ZuiNode::getRoot());
        t->getIn()->connect(src->getOut());
        Puller p(t->getOut());
        ZuiIPlug* in = t->getIn();
        ZuiIPlug* out = t->getOut();
        const int inAt = plugIndex(t, in), outAt = plugIndex(t, out), count = t->getNbPlugs();
        TestGen* key = maskKey();
        Mask(out, key->getOut(), "A", "100", "0", "1");
        ZuiMask* m = ZuiMask::getMaskNode(t);
        ASSERT_NE(m, nullptr);
        if (which == 2) {
            // The target goes, and the mask with it; the key's hook is gone too.
            delete t;
            EXPECT_EQ(key->getHook(ZuiMask::sourceHookName), nullptr);
            continue;
        }
        if (which == 0)
            delete key;
        else
            delete m;
        EXPECT_EQ(ZuiMask::getMaskNode(t), nullptr);
        EXPECT_EQ(t->getNbPlugs(), count);
        EXPECT_EQ(plugIndex(t, in), inAt);
        EXPECT_EQ(plugIndex(t, out), outAt);
        EXPECT_FALSE(in->getFlag(ZuiPlug::Hidden | ZuiPlug::ImageInput));
        EXPECT_FALSE(out->getFlag(ZuiPlug::Hidden | ZuiPlug::ImageInput));
        EXPECT_EQ(in->getLogicalInput(), src->getOut());
        EXPECT_EQ(p.in->getLogicalInput(), out);
        EXPECT_EQ(t->getPlug("maskPercent"), nullptr);
        EXPECT_EQ(maskReds(p), (std::vector<int>{invRed, invRed, invRed, invRed}));
    }
}

TEST_F(MaskHookTest, OfTwoStackedMasksRemovingTheLowerKeepsTheUpper) {
    TestGen* src = maskSource();
    TestInvert* t = new TestInvert;
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    Puller p(t->getOut());
    TestGen* lowerKey = maskKey();
    GenParams g;
    g.width = 4;
    g.height = 1;
    g.dod = ZuiIRect(0, 0, 4, 1);
    g.pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TestGen* upperKey = makeGen(g);
    Mask(t->getOut(), lowerKey->getOut(), "A", "100", "0", "1");
    Mask(t->getOutput(), upperKey->getOut(), "A", "100", "0", "1");
    // Both mattes: only pixel 1 is inside both.
    EXPECT_EQ(maskReds(p), (std::vector<int>{srcRed, invRed, srcRed, srcRed}));
    delete lowerKey;
    EXPECT_NE(ZuiMask::getMaskNode(t), nullptr);
    EXPECT_EQ(maskReds(p), (std::vector<int>{invRed, invRed, srcRed, srcRed}));
    delete upperKey;
    EXPECT_EQ(ZuiMask::getMaskNode(t), nullptr);
    EXPECT_EQ(maskReds(p), (std::vector<int>{invRed, invRed, invRed, invRed}));
    EXPECT_FALSE(t->getIn()->getFlag(ZuiPlug::Hidden));
}

TEST_F(MaskHookTest, AGeneratorIsMixedWithAZeroImageOfItsSize) {
    TestGen* gen = maskSource();
    gen->bytesPlug->set(2);
    Puller p(gen->getOut());
    Mask(gen->getOut(), maskKey()->getOut(), "A", "100", "0", "1");
    ZuiMask* m = ZuiMask::getMaskNode(gen);
    ASSERT_NE(m, nullptr);
    ZuiIPlug* zero = ZuiIPlug::cast(m->getForeground()->getLogicalInput());
    ASSERT_NE(zero, nullptr);
    EXPECT_NE(dynamic_cast<ZuiColor*>(zero->getOwner()), nullptr);
    EXPECT_EQ(zero->getWidth(), 4);
    EXPECT_EQ(zero->getHeight(), 1);
    EXPECT_EQ(zero->getBytes(), 2);
    EXPECT_EQ(zero->getActive(), 0);
    EXPECT_TRUE(zero->getDod() == ZuiIRect());
    EXPECT_STREQ(zero->getCacheId().expand().text(), "Black(4,1,2)");
    p.begin(ZuiIRect(0, 0, 4, 1));
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_EQ(p.at<uint16_t>(0, 0, 3), 0);
    EXPECT_EQ(p.at<uint16_t>(1, 0, 3), 51);
}

TEST_F(MaskHookTest, BadTargetsAndSourcesAreRefusedAndNothingIsSpliced) {
    TestGen* src = maskSource();
    TestInvert* t = new TestInvert;
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    TestInvert* after = new TestInvert;
    after->setParent(ZuiNode::getRoot());
    after->getIn()->connect(t->getOut());
    ZuiIPlug loose(ZuiName("Loose"), ZuiPlug::Output);
    {
        MessageCapture m;
        EXPECT_EQ(Mask(nullptr, src->getOut(), "A", "100", "0", "1"), nullptr);
        EXPECT_NE(m.text().find("internal error: mask: invalid target (null)"), std::string::npos)
            << m.text();
    }
    struct Case {
        ZuiPlug* source;
    } cases[] = {{nullptr}, {&loose}, {after->getOut()}};
    for (const Case& c : cases) {
        MessageCapture m;
        EXPECT_EQ(Mask(t->getOut(), c.source, "A", "100", "0", "1"), t->getOut());
        const std::string want = std::string("internal error: mask: invalid source (") +
                                 (c.source ? c.source->getFullPathName().text() : "null") + ")";
        EXPECT_NE(m.text().find(want), std::string::npos) << m.text();
        EXPECT_EQ(ZuiMask::getMaskNode(t), nullptr);
    }
}

TEST_F(MaskHookTest, TheTargetsOwnResultAsKeyIsTornDownWithIt) {
    // The target inverts alpha too: its result is opaque where its input is transparent.
    TestGen* src = maskKey();
    TestInvert* t = new TestInvert;
    t->channels->set(15);
    t->setParent(ZuiNode::getRoot());
    t->getIn()->connect(src->getOut());
    Puller before(t->getOut());
    Mask(t->getOut(), t->getOut(), "A", "100", "0", "1");
    ZuiMask* m = ZuiMask::getMaskNode(t);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMask(), t);
    // Users from before the splice and from after it see the result where it is opaque and
    // the input where it is transparent: the mask image read twice takes a fan-out, which a
    // later connection looks through to the target's masked output.
    Puller later(t->getOut());
    EXPECT_EQ(later.in->getLogicalInput()->getOwner(), t);
    const std::vector<int> mixed{255, 0, 255, 0};
    EXPECT_EQ(maskReds(before), mixed);
    EXPECT_EQ(maskReds(later), mixed);
    delete t;
    for (ZuiNode* c : ZuiPArray<ZuiNode>(ZuiNode::getRoot()->getChildren()))
        EXPECT_EQ(dynamic_cast<ZuiMask*>(c), nullptr);
}

TEST_F(MaskHookTest, TheSavedScriptSplicesAgain) {
    load(doc, "A = KitGen(\"4\", \"1\", \"1\", \"15\", \"1\");\n"
              "K = KitGen(\"4\", \"1\", \"1\", \"15\", \"2\");\n"
              "T = RGBToCMY(A);\n"
              "Mask(T, K, \"G\", 50, 1, 1);\n"
              "C = RGBToCMY(T);\n"
              "S = RGBToCMY(K);\n"
              "Mask(S, S, \"A\", 100, 0, 1);\n"
              "D = RGBToCMY(S);\n");
    ZuiNode* t = doc->getChild(ZuiName("T"));
    ASSERT_NE(t, nullptr);
    ZuiMask* m = ZuiMask::getMaskNode(t);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getChannel()->asString().text(), "G");
    const std::string text = save(doc);
    EXPECT_NE(text.find("T = RGBToCMY(A);"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMask(T, K, \"G\", 50, 1, 1);"), std::string::npos) << text;
    // The users of a masked node name the node, as they were written, not the mask node,
    // which has no name in the script.
    EXPECT_NE(text.find("C = RGBToCMY(T);"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMask(S, S, \"A\", 100, 0, 1);"), std::string::npos) << text;
    EXPECT_NE(text.find("D = RGBToCMY(S);"), std::string::npos) << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiMask* m2 = ZuiMask::getMaskNode(again->getChild(ZuiName("T")));
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->getPercent()->asFloat(), 50.0f);
    EXPECT_EQ(save(again), text);
    delete again;
}

// A mask assigned to a variable names the mask node after it, whether the mask image is
// another node or the target's own result (read twice through a fan-out, which is no node
// of the script and takes no name); the target keeps its own.
TEST_F(MaskHookTest, TheVariableOfAMaskNamesTheMaskNode) {
    for (const char* key : {"K", "A"}) {
        SCOPED_TRACE(key);
        ZuiScript* d = new ZuiScript;
        load(d, std::string("A = KitGen(\"4\", \"1\", \"1\", \"15\", \"1\");\n"
                            "K = KitGen(\"4\", \"1\", \"1\", \"15\", \"2\");\n"
                            "M = Mask(A, ") +
                    key + ");\nC = Flop(M);\n");
        ZuiNode* a = d->getChild(ZuiName("A"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(d->getChild(ZuiName("M")), ZuiMask::getMaskNode(a));
        for (ZuiNode* c : ZuiPArray<ZuiNode>(d->getChildren()))
            if (dynamic_cast<ZuiFanOut*>(c)) EXPECT_STREQ(c->getName().text(), "");
        delete d;
    }
}

} // namespace
