// Select: the choice of input by "branch" (clamped at both ends), the inputs not chosen left
// disabled and asked for nothing, the empty image of an unconnected input, the time range of
// all inputs, the creator's refusal of a call without an image, and the saved statement.
#include "ZuiSelect.h"
#include "capture.h"
#include "script_kit.h"

namespace {

// A generator whose image exists for frames [first, last).
class SelectRangeGen : public TestGen {
public:
    // eval hands out this member's address, not a copy, so the generator has to stay alive while
    // its time range is being read.
    ZuiTimeRange range;
    // The time range is answered here and finished by ZuiFx::eval, so TestGen::eval never runs for
    // that plug; every other plug takes TestGen's path.
    int eval(ZuiPlug* p) override {
        if (p == m_out->timeRange()) {
            p->set(static_cast<void*>(&range));
            return ZuiFx::eval(p);
        }
        return TestGen::eval(p);
    }
};

// Size and domain are the same for each generator, so the seed alone tells the pictures apart;
// genValue with the same parameters gives the pixels to expect.
GenParams selectGen(int seed) {
    GenParams g;
    g.width = 8;
    g.height = 4;
    g.dod = ZuiIRect(0, 0, 8, 4);
    g.seed = seed;
    return g;
}

class SelectTest : public ScriptFxTest {
protected:
    // Pulls the whole image of `out`; true when every strip came back.
    static bool selectPull(ZuiIPlug* out, Puller& p) {
        // The images here are 4 rows high, so steps of 2 rows take two strips.
        p.begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()));
        return p.pullAll(2);
    }
};

TEST_F(SelectTest, BranchChoosesOneInputAndTheOthersAreNotEvaluated) {
    // Branches count from 1 while `chosen` counts from 0: "0" and "-4" are raised to 1 and give A,
    // "5" is lowered to 2 and gives B.
    struct Case {
        const char* branch;
        int chosen; // 0: A, 1: B
    } cases[] = {{"0", 0}, {"-4", 0}, {"1", 0}, {"2", 1}, {"5", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        TestGen* gens[2] = {makeGen(selectGen(1)), makeGen(selectGen(2))};
        // Both generators start 8 wide; narrowing the second makes the width check below tell
        // which input was taken.
        gens[1]->width->set(6);
        // The leading 3 counts the arguments that follow: the branch and two images.
        ZuiIPlug* out = Select(3, c.branch, gens[0]->getOut(), gens[1]->getOut());
        ASSERT_NE(out, nullptr);
        TestGen* chosen = gens[c.chosen];
        TestGen* other = gens[1 - c.chosen];
        EXPECT_EQ(out->getCacheId(), chosen->getOut()->getCacheId());
        EXPECT_EQ(out->getWidth(), chosen->getOut()->getWidth());
        Puller p(out);
        ASSERT_TRUE(selectPull(out, p));
        GenParams g = selectGen(1 + c.chosen);
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int ch) {
            return genValue(g, x, y, ch);
        }));
        EXPECT_GT(chosen->strips, 0);
        EXPECT_EQ(other->strips, 0);
        // Zero strips shows only that no pixels were made; the enable and mask plugs show that the
        // request itself did not reach this input.
        EXPECT_EQ(other->getOut()->enable()->asInt(), 0);
        EXPECT_EQ(other->getOut()->mask()->asInt(), 0);
    }
}

TEST_F(SelectTest, SwitchingBackLeavesTheFormerInputDisabled) {
    TestGen* a = makeGen(selectGen(1));
    TestGen* b = makeGen(selectGen(2));
    ZuiIPlug* out = Select(3, "2", a->getOut(), b->getOut());
    ZuiSelect* s = static_cast<ZuiSelect*>(out->getOwner());
    // Reading the identity here makes the second input the current one before the switch, so the
    // checks below would catch state left over from it.
    EXPECT_EQ(out->getCacheId(), b->getOut()->getCacheId());
    s->getBranchPlug()->set(1);
    // getCurrent counts from 0, the plug from 1.
    EXPECT_EQ(s->getCurrent(), 0);
    EXPECT_EQ(out->getCacheId(), a->getOut()->getCacheId());
    Puller p(out);
    ASSERT_TRUE(selectPull(out, p));
    EXPECT_GT(a->strips, 0);
    EXPECT_EQ(b->strips, 0);
    EXPECT_EQ(b->getOut()->enable()->asInt(), 0);
    EXPECT_EQ(b->getOut()->mask()->asInt(), 0);
    // And forth again: the identity follows.
    s->getBranchPlug()->set(2);
    EXPECT_EQ(out->getCacheId(), b->getOut()->getCacheId());
    // The pull above went through this input, and no new request has begun since; reading the
    // output's identity after the switch is enough to clear its mask.
    EXPECT_EQ(a->getOut()->mask()->asInt(), 0);
}

TEST_F(SelectTest, AnUnconnectedInputIsAnEmptyImageOfTheDefaultSize) {
    renderDefaults();
    struct Case {
        float unit;
        int w, h;
    } cases[] = {{1.0f, 720, 486}, {0.5f, 360, 243}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        ZuiSelect* s = new ZuiSelect;
        s->setParent(ZuiNode::getRoot());
        s->getSettings()->xPixelUnit()->set(c.unit);
        s->getSettings()->yPixelUnit()->set(c.unit);
        s->getIn()->connect(makeGen(selectGen(1))->getOut());
        // A null image still adds an input, which stays unconnected and becomes branch 2.
        EXPECT_EQ(s->addBranch(nullptr), 0);
        EXPECT_EQ(s->getBranch(2)->getName(), ZuiName("In1"));
        // getBranch counts from 1 and gives null outside 1 to 2, whereas the branch plug is
        // clamped.
        EXPECT_EQ(s->getBranch(0), nullptr);
        EXPECT_EQ(s->getBranch(3), nullptr);
        s->getBranchPlug()->set(2);
        s->bgnExec();
        ZuiIPlug* out = s->getOut();
        EXPECT_EQ(out->getWidth(), c.w);
        EXPECT_EQ(out->getHeight(), c.h);
        EXPECT_EQ(out->getActive(), 0);
        EXPECT_TRUE(out->getDod() == ZuiIRect());
        EXPECT_EQ(out->getBPixel().a, 0.0f);
        if (c.unit == 1.0f) {
            EXPECT_STREQ(out->getCacheId().expand().text(), "Black(720,486,1)");
        }
        // A request comes back as it went.
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 4, 2), 15);
        EXPECT_NE(p.pull(0, 2), nullptr);
    }
}

TEST_F(SelectTest, TheTimeRangeIsTheUnionOfAllInputs) {
    SelectRangeGen* gens[3];
    // The union runs from the least first, 5, to the greatest last, 41, and covers the gap from 20
    // to 30; the chosen second input alone would give 5 to 8.
    const ZuiTimeRange ranges[3] = {{10, 20}, {5, 8}, {30, 41}};
    for (int i = 0; i < 3; i++) {
        gens[i] = new SelectRangeGen;
        gens[i]->setParent(ZuiNode::getRoot());
        gens[i]->configure(selectGen(i));
        gens[i]->range = ranges[i];
    }
    ZuiIPlug* out = Select(4, "2", gens[0]->getOut(), gens[1]->getOut(), gens[2]->getOut());
    EXPECT_TRUE(out->getTimeRange() == ZuiTimeRange(5, 41));
    // The third input alone would give 30 to 41, so an unchanged result shows that the choice has
    // no part in it.
    static_cast<ZuiSelect*>(out->getOwner())->getBranchPlug()->set(3);
    EXPECT_TRUE(out->getTimeRange() == ZuiTimeRange(5, 41));
}

TEST_F(SelectTest, ACallWithoutAnImageIsRefused) {
    MessageCapture m;
    // A branch with no image after it is refused, as is an empty argument list.
    EXPECT_EQ(Select(1, "0"), nullptr);
    EXPECT_EQ(Select(0), nullptr);
    EXPECT_NE(m.text().find("Select"), std::string::npos) << m.text();
}

TEST_F(SelectTest, ScriptsMakeItAndItSavesAsItsCall) {
    load(doc, "A = KitGen(\"8\", \"4\", \"1\", \"15\", \"1\");\n"
              "B = KitGen(\"6\", \"4\", \"1\", \"15\", \"2\");\n"
              "S = Select(\"2\", A, B);\n"
              "T = Select(\"0\", A);\n");
    ZuiSelect* s = nodeOf<ZuiSelect>(doc, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getBranchCount(), 2u);
    // Only B is 6 wide, so the width shows that the script's branch "2" took effect.
    EXPECT_EQ(s->getOut()->getWidth(), 6);
    ZuiSelect* t = nodeOf<ZuiSelect>(doc, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getOut()->getCacheId(), nodeOf<ZuiFx>(doc, "A")->getOut()->getCacheId());

    const std::string text = save(doc);
    // The branch went in as a quoted string but is saved as a bare number.
    EXPECT_NE(text.find("S = Select(2, A, B);"), std::string::npos) << text;
    ZuiScript* again = new ZuiScript;
    // Loading the saved text into a second script checks that the statement can be read back, with
    // the same input count and choice.
    load(again, text);
    ZuiSelect* s2 = nodeOf<ZuiSelect>(again, "S");
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->getBranchCount(), 2u);
    EXPECT_EQ(s2->getOut()->getWidth(), 6);
    delete again;
}

} // namespace
