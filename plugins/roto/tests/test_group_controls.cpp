// The group controls of the parameter panels, through the toolkit's headless test fixture: the
// colour group control (three float plugs shown as one colour, edited in eight spaces) and
// the XY pair group control (two int plugs stepped alone or locked together), registered by
// scripts through registerGBFunc and registerXYFunc, and "xy" at load.
#include "ZuiCmplr.h"
#include "ZuiColorGrpCtrl.h"
#include "ZuiMath.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "ZuiXYGrpCtrl.h"
#include "capture.h"
#include "zuui_test.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class GroupTestNode : public ZuiNode {
public:
    ZUI_NODE_CLASS();
    ZuiPlug* plug(const char* name, ZuiId type, const char* value) {
        ZuiPlug* p = addPlug(ZuiName(name), type, ZuiPlug::Input);
        p->set(value);
        return p;
    }
};
ZUI_DEFINE_NODE_CLASS(GroupTestNode, "GroupTestNode", ZuiNode);

namespace {

// Runs script text in the global scope, where the plug-in declared its functions; the
// messages it printed.
std::string run(const std::string& text) {
    MessageCapture m;
    ZuiCmplr c;
    ZuiValue v;
    EXPECT_EQ(c.execute(ZuiScope::getGlobal(), ZuiType::null, v, ZuiName(text.c_str()),
                        ZuiName("group test")),
              0)
        << m.text();
    return m.text();
}

// Defines a group of plug names.
void group(const char* name, std::initializer_list<const char*> members) {
    xuiPushControlGroup(name);
    for (const char* m : members) xuiGroupControl(m);
    xuiPopControlGroup();
}

class GroupControls : public ZuiTest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        run("registerGBFunc(\"tint\"); registerGBFunc(\"tint2\"); registerGBFunc(\"pair\");\n"
            "registerGBFunc(\"quad\"); registerXYFunc(\"size\"); registerXYFunc(\"fsize\");\n"
            "registerXYFunc(\"trio\");\n");
        group("tint", {"tr", "tg", "tb"});
        group("tint2", {"ur", "ug", "ub"});
        group("pair", {"pr", "pg"});
        group("quad", {"qr", "qg", "qb", "qa"});
        group("xy", {"xw", "xh"});
        group("size", {"sw", "sh"});
        group("fsize", {"fw", "fh"});
        group("trio", {"iw", "ih", "id"});
    }
    GroupTestNode* make(std::initializer_list<std::pair<const char*, const char*>> floats,
                        std::initializer_list<std::pair<const char*, const char*>> ints = {}) {
        GroupTestNode* n = node<GroupTestNode>("Node1");
        for (const auto& f : floats) n->plug(f.first, ZuiPlug::FloatType, f.second);
        for (const auto& i : ints) n->plug(i.first, ZuiPlug::IntType, i.second);
        return n;
    }
    // The panel's rows of a class, in order.
    template <class T> std::vector<T*> rows(ZuiTweek* panel) {
        std::vector<T*> out;
        for (int i = 0; ZuiWidget* w = panel->widgetAt(i); i++)
            if (T* r = dynamic_cast<T*>(w)) out.push_back(r);
        return out;
    }
    // The names of the groups that kept their ordinary rows (a plain tree view).
    std::vector<std::string> ordinaryGroups(ZuiTweek* panel) {
        std::vector<std::string> out;
        for (ZuiTreeView* tv : rows<ZuiTreeView>(panel))
            if (!dynamic_cast<ZuiPCtrlBase*>(tv)) out.push_back(tv->getWidgetName().text());
        return out;
    }
    template <class T> T* control(ZuiNode* n) {
        std::vector<T*> all = rows<T>(show(n));
        return all.empty() ? nullptr : all[0];
    }
    // A drag across a control with a letter held: the key, a press at x 10 of the target,
    // motions to the x positions given (in the target's coordinates), the release.
    void drag(ZuiWidget* target, int letter, std::initializer_list<int> xs) {
        if (letter) ZuiTest::key(letter, true, 0, target);
        ZuiTest::button(0, true, 10, 5, 0, target);
        for (int x : xs) ZuiTest::motion(x, 5, 0, target);
        ZuiTest::button(0, false, xs.size() ? *(xs.end() - 1) : 10, 5, 0, target);
        if (letter) ZuiTest::key(letter, false, 0, target);
    }
};

// ---------------------------------------------------------------------------------------
// The colour group control

// A group of three plugs gets the control, which shows the node's colour at once; groups of
// two or four plugs keep their ordinary rows.
TEST_F(GroupControls, ColourControlForThreePlugsOnly) {
    GroupTestNode* n = make({{"tr", "0.8"}, {"tg", "0.4"}, {"tb", "0.2"}, {"pr", "0"}, {"pg", "0"},
                             {"qr", "0"}, {"qg", "0"}, {"qb", "0"}, {"qa", "0"}});
    ZuiTweek* panel = show(n);
    std::vector<ZuiColorGrpCtrl*> colours = rows<ZuiColorGrpCtrl>(panel);
    ASSERT_EQ(colours.size(), 1u);
    ZuiColorGrpCtrl* c = colours[0];
    EXPECT_STREQ(c->groupButton()->label().text(), "tint");
    const char* texts[] = {"0.8", "0.4", "0.2"};
    for (int i = 0; i < 3; i++) EXPECT_STREQ(c->field(i)->text().text(), texts[i]);
    EXPECT_FLOAT_EQ(c->swatch()->getPlug(c->swatch()->ownPlug(ZuiColorToggle::Green))->asFloat(), 0.4f);
    EXPECT_FLOAT_EQ(c->slider()->valuePlug()->asFloat(), 0.8f);
    EXPECT_STREQ(c->field(4)->text().text(), "0.8");
    // The group's three rows moved under the space row.
    ASSERT_EQ(c->widgetCount(), 2);
    ZuiTreeView* spaces = dynamic_cast<ZuiTreeView*>(c->widgetAt(1));
    ASSERT_NE(spaces, nullptr);
    ASSERT_EQ(spaces->widgetCount(), 4);
    EXPECT_STREQ(spaces->widgetAt(1)->getWidgetName().text(), "tr");
    EXPECT_STREQ(spaces->widgetAt(3)->getWidgetName().text(), "tb");
    // The other groups: a tree view of their own rows.
    EXPECT_EQ(ordinaryGroups(panel), (std::vector<std::string>{"pair", "quad"}));

    // Columns 0 and 1 are the button's, column 2 none; only column 0 is ever set.
    const int w = c->getNthColMinWidth(0);
    EXPECT_GT(w, 0);
    EXPECT_EQ(c->getNthColMinWidth(1), w);
    EXPECT_EQ(c->getNthColMinWidth(2), 0);
    c->setNthColWidth(1, w + 50);
    EXPECT_EQ(c->groupButton()->width(), w);
    c->setNthColWidth(0, w + 50);
    EXPECT_EQ(c->groupButton()->width(), w + 50);
    // Asking again (column 1 after column 0) keeps the width the panel set.
    EXPECT_EQ(c->getNthColMinWidth(1), w);
    EXPECT_EQ(c->groupButton()->width(), w + 50);
}

// Choosing a space shows the colour's coordinate in it on the slider and its field, and
// passes the colour through it: the channels come back rounded to four decimals.
TEST_F(GroupControls, ChoosingASpace) {
    GroupTestNode* n = make({{"tr", "0.8"}, {"tg", "0.4"}, {"tb", "0.2"}});
    ZuiColorGrpCtrl* c = control<ZuiColorGrpCtrl>(n);
    ASSERT_NE(c, nullptr);
    ZuiTest::click(c->spaceToggle(ZuiColorSpaces::Hue));
    EXPECT_NEAR(c->slider()->valuePlug()->asFloat(), 0.0556f, 1e-4);
    EXPECT_EQ(std::string(c->field(4)->text().text()).rfind("0.0555", 0), 0u) << c->field(4)->text().text();
    EXPECT_NEAR(n->getPlug("tr")->asFloat(), 0.8f, 1e-5);
    EXPECT_NEAR(n->getPlug("tg")->asFloat(), 0.4f, 1e-5);
    EXPECT_EQ(c->spaceToggle(ZuiColorSpaces::Red)->state(), 0);
    ZuiTest::click(c->spaceToggle(ZuiColorSpaces::Balance));
    EXPECT_NEAR(c->slider()->valuePlug()->asFloat(), -0.6f, 1e-5);
    EXPECT_EQ(c->spaceToggle(ZuiColorSpaces::Hue)->state(), 0);

    n->getPlug("tr")->set(0.123456f);
    EXPECT_STREQ(c->field(0)->text().text(), "0.123456");
    ZuiTest::click(c->spaceToggle(ZuiColorSpaces::Green));
    EXPECT_EQ(n->getPlug("tr")->asFloat(), ZuiRound(0.123456f, 4));
    EXPECT_STREQ(c->field(0)->text().text(), "0.1235");
    EXPECT_FLOAT_EQ(c->slider()->valuePlug()->asFloat(), 0.4f);
}

// Typing a channel sets the node's plug (an expression stays one) and the slider; typing the
// coordinate, or moving the slider, moves the colour along it.
TEST_F(GroupControls, TypingChannelsAndCoordinates) {
    GroupTestNode* n = make({{"tr", "0.8"}, {"tg", "0.4"}, {"tb", "0.2"}});
    ZuiColorGrpCtrl* c = control<ZuiColorGrpCtrl>(n);
    ASSERT_NE(c, nullptr);
    c->field(0)->setText("0.5");
    EXPECT_FLOAT_EQ(n->getPlug("tr")->asFloat(), 0.5f);
    EXPECT_FLOAT_EQ(c->slider()->valuePlug()->asFloat(), 0.5f);
    EXPECT_STREQ(c->field(4)->text().text(), "0.5");
    c->field(1)->setText("tr/2");
    EXPECT_STREQ(n->getPlug("tg")->asExpr().text(), "tr/2");
    EXPECT_FLOAT_EQ(n->getPlug("tg")->asFloat(), 0.25f);

    ZuiTest::click(c->spaceToggle(ZuiColorSpaces::Average));
    c->field(4)->setText("0.1");
    // (0.5, 0.25, 0.2) moved to the average 0.1, its balances b - r and (r + b) / 2 - g kept.
    EXPECT_NEAR(n->getPlug("tr")->asFloat(), 0.283333f, 1e-5);
    EXPECT_NEAR(n->getPlug("tg")->asFloat(), 0.033333f, 1e-5);
    EXPECT_NEAR(n->getPlug("tb")->asFloat(), -0.016667f, 1e-5);
    EXPECT_NEAR(c->slider()->valuePlug()->asFloat(), 0.1f, 1e-6);
    c->slider()->valuePlug()->set(0.2f);
    EXPECT_NEAR(n->getPlug("tr")->asFloat(), 0.383333f, 1e-5);
    EXPECT_STREQ(c->field(4)->text().text(), "0.2");
}

// Holding a space's letter and dragging across the control steps that coordinate by 0.01 a
// motion, the others held as they were when the drag began; a press with no letter held
// starts no drag.
TEST_F(GroupControls, LetterDragStepsTheCoordinate) {
    GroupTestNode* n = make({{"tr", "0.8"}, {"tg", "0.4"}, {"tb", "0.2"}});
    ZuiColorGrpCtrl* c = control<ZuiColorGrpCtrl>(n);
    ASSERT_NE(c, nullptr);
    ZuiWidget* target = c->field(0);
    auto hsv = [&](float& h, float& s, float& v) {
        RGB2HSL(&h, &s, &v, n->getPlug("tr")->asFloat(), n->getPlug("tg")->asFloat(),
                n->getPlug("tb")->asFloat());
    };
    float h, s, v;
    ZuiTest::key('h', true, 0, target);
    ZuiTest::button(0, true, 10, 5, 0, target);
    EXPECT_EQ(c->spaceToggle(ZuiColorSpaces::Hue)->state(), 1);
    ZuiTest::motion(11, 5, 0, target);
    hsv(h, s, v);
    EXPECT_NEAR(h, 0.0656f, 1e-4);
    EXPECT_NEAR(s, 0.75f, 1e-4);
    EXPECT_NEAR(v, 0.8f, 1e-4);
    const float red = n->getPlug("tr")->asFloat(), green = n->getPlug("tg")->asFloat();
    ZuiTest::motion(11, 9, 0, target); // the same x: nothing
    EXPECT_EQ(n->getPlug("tr")->asFloat(), red);
    EXPECT_EQ(n->getPlug("tg")->asFloat(), green);
    ZuiTest::motion(15, 5, 0, target);
    ZuiTest::motion(14, 5, 0, target);
    ZuiTest::motion(20, 5, 0, target);
    hsv(h, s, v);
    EXPECT_NEAR(h, 0.0756f, 1e-4);
    EXPECT_NEAR(s, 0.75f, 1e-4);
    ZuiTest::button(0, false, 20, 5, 0, target);
    ZuiTest::key('h', false, 0, target);

    // Capitals hold the letter too; each drag starts from its press; releasing any key
    // forgets the letter, even during a drag.
    drag(target, 'S', {15, 12});
    EXPECT_EQ(c->spaceToggle(ZuiColorSpaces::Saturation)->state(), 1);
    hsv(h, s, v);
    EXPECT_NEAR(s, 0.75f, 1e-4);
    ZuiTest::key('s', true, 0, target);
    ZuiTest::button(0, true, 10, 5, 0, target);
    ZuiTest::key('q', false, 0, target);
    ZuiTest::motion(20, 5, 0, target);
    ZuiTest::button(0, false, 20, 5, 0, target);
    hsv(h, s, v);
    EXPECT_NEAR(s, 0.75f, 1e-4);

    // No letter, no drag; a letter that is no space's is not held.
    const float before = n->getPlug("tr")->asFloat();
    drag(target, 0, {20, 30});
    drag(target, 'q', {20, 30});
    EXPECT_EQ(n->getPlug("tr")->asFloat(), before);
    EXPECT_EQ(c->spaceToggle(ZuiColorSpaces::Saturation)->state(), 1);
}

// The swatches of the colour groups of one panel form one radio group.
TEST_F(GroupControls, SwatchesOfOnePanelAreOneRadioGroup) {
    GroupTestNode* n = make({{"tr", "1"}, {"tg", "0"}, {"tb", "0"}, {"ur", "0"}, {"ug", "1"}, {"ub", "0"}});
    std::vector<ZuiColorGrpCtrl*> colours = rows<ZuiColorGrpCtrl>(show(n));
    ASSERT_EQ(colours.size(), 2u);
    ZuiColorToggle *a = colours[0]->swatch(), *b = colours[1]->swatch();
    ZuiTest::click(a);
    EXPECT_EQ(a->state(), 1);
    EXPECT_EQ(b->state(), 0);
    ZuiTest::click(b);
    EXPECT_EQ(a->state(), 0);
    EXPECT_EQ(b->state(), 1);
    // Writing a swatch's colour writes the node's channels.
    a->getPlug(a->ownPlug(ZuiColorToggle::Blue))->set(0.5f);
    EXPECT_FLOAT_EQ(n->getPlug("tb")->asFloat(), 0.5f);
    EXPECT_STREQ(colours[0]->field(2)->text().text(), "0.5");
}

// ---------------------------------------------------------------------------------------
// The XY pair group control

// "xy" is registered at load, further names by registerXYFunc; a group that does not hold
// exactly two int plugs keeps its ordinary rows.
TEST_F(GroupControls, XYControlForTwoIntPlugsOnly) {
    GroupTestNode* n = make({{"fw", "640"}, {"fh", "480"}},
                            {{"xw", "640"}, {"xh", "480"}, {"sw", "10"}, {"sh", "20"},
                             {"iw", "1"}, {"ih", "2"}, {"id", "3"}});
    ZuiTweek* panel = show(n);
    std::vector<ZuiXYGrpCtrl*> pairs = rows<ZuiXYGrpCtrl>(panel);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_STREQ(pairs[0]->groupButton()->label().text(), "xy");
    EXPECT_STREQ(pairs[0]->field(0)->text().text(), "640");
    EXPECT_STREQ(pairs[0]->field(1)->text().text(), "480");
    EXPECT_STREQ(pairs[1]->groupButton()->label().text(), "size");
    EXPECT_STREQ(pairs[1]->field(1)->text().text(), "20");
    // The two rows follow the title row.
    ASSERT_EQ(pairs[0]->widgetCount(), 3);
    EXPECT_STREQ(pairs[0]->widgetAt(2)->getWidgetName().text(), "xh");
    EXPECT_EQ(pairs[0]->getNthColMinWidth(2), 0);
    EXPECT_EQ(ordinaryGroups(panel), (std::vector<std::string>{"fsize", "trio"}));
}

// Locked (xy), the values keep the ratio they had when the lock was chosen, whichever is
// typed, dragged or set elsewhere; x and y step one value alone.
TEST_F(GroupControls, XYLockAndSteps) {
    GroupTestNode* n = make({}, {{"xw", "640"}, {"xh", "480"}});
    ZuiXYGrpCtrl* c = control<ZuiXYGrpCtrl>(n);
    ASSERT_NE(c, nullptr);
    ZuiPlug *w = n->getPlug("xw"), *h = n->getPlug("xh");
    testing::internal::CaptureStdout();
    ZuiTest::click(c->modeToggle(ZuiXYGrpCtrl::ModeXY));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "aspect 0.750000\n");
    EXPECT_EQ(c->mode(), ZuiXYGrpCtrl::ModeXY);

    ZuiWidget* target = c->field(0);
    drag(target, 'v', {11});
    EXPECT_EQ(w->asInt(), 641);
    EXPECT_EQ(h->asInt(), 480); // 480.75 truncated
    c->field(0)->setText("800");
    EXPECT_EQ(w->asInt(), 800);
    EXPECT_EQ(h->asInt(), 600);
    EXPECT_STREQ(c->field(1)->text().text(), "600");
    c->field(1)->setText("300");
    EXPECT_EQ(w->asInt(), 400);
    EXPECT_EQ(h->asInt(), 300);
    // A change made in the first plug's row (or anywhere) carries the second along.
    w->set(320);
    EXPECT_EQ(h->asInt(), 240);
    EXPECT_STREQ(c->field(0)->text().text(), "320");

    w->set(640);
    h->set(480);
    drag(target, 'x', {9});
    EXPECT_EQ(c->mode(), ZuiXYGrpCtrl::ModeX);
    EXPECT_EQ(w->asInt(), 639);
    EXPECT_EQ(h->asInt(), 480);
    w->set(640);
    drag(target, 'y', {9});
    EXPECT_EQ(c->mode(), ZuiXYGrpCtrl::ModeY);
    EXPECT_EQ(w->asInt(), 640);
    EXPECT_EQ(h->asInt(), 479);
    // A press without a letter drags nothing.
    drag(target, 0, {2});
    EXPECT_EQ(h->asInt(), 479);
}

// A lock chosen while a value is 0 has the ratio 1 where the division fails: the values then
// move together.
TEST_F(GroupControls, XYLockWithAZeroValue) {
    struct Case {
        const char *first, *second;
        const char* printed;
        int setFirst, expectSecond;
    } cases[] = {
        {"640", "0", "aspect 1.000000\n", 700, 700},
        {"0", "480", "aspect 1.000000\n", 5, 5},
    };
    for (const Case& k : cases) {
        GroupTestNode* n = make({}, {{"xw", k.first}, {"xh", k.second}});
        ZuiXYGrpCtrl* c = control<ZuiXYGrpCtrl>(n);
        ASSERT_NE(c, nullptr);
        testing::internal::CaptureStdout();
        ZuiTest::click(c->modeToggle(ZuiXYGrpCtrl::ModeXY));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.printed);
        n->getPlug("xw")->set(k.setFirst);
        EXPECT_EQ(n->getPlug("xh")->asInt(), k.expectSecond) << k.first << " " << k.second;
        show(nullptr);
        dropNode(n);
    }
}

} // namespace
