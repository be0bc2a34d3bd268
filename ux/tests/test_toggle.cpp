// The toggle and expression-toggle rows: states from the hints, the state a value shows, what
// a click and typed text do to the plug, the label's highlight, and a panel of toggle rows.
#include "ux_kit.h"

#include "ZuiTogglePCtrl.h"
#include "ZuiCurveManager.h"
#include "ZuxDef.h"

ZUI_DEFINE_NODE_CLASS(UxNode, "UxNode", ZuiNode);

namespace toggle_test {

// A node that holds its plug "capped" to 1 at most whenever it changes.
class CappingNode : public UxNode {
public:
    int notify(ZuiPlug* p) override {
        if (p->getName() == ZuiName("capped") && p->asInt() > 1) p->set(1);
        return UxNode::notify(p);
    }
};

// A node that answers every write of its plug "stepped" with the next value of 0, 1, 2.
class SteppingNode : public UxNode {
public:
    int notify(ZuiPlug* p) override {
        if (p->getName() == ZuiName("stepped") && !m_busy) {
            m_busy = true;
            p->set((p->asInt() + 1) % 3);
            m_busy = false;
        }
        return UxNode::notify(p);
    }

private:
    bool m_busy = false;
};

class Toggles : public ux_kit::PanelFixture {};

std::string pictures(ZuiToggle* t) {
    return std::string(t->getPlug(ZuiPImage)->asString().text()) + "|" +
           t->getPlug(ZuiPImage + 1)->asString().text();
}

// Hints make the states; the value picks one, held to the states there are, and the plug
// keeps its value until a click, which sets it to the state clicked to.
TEST_F(Toggles, StatesAndValues) {
    const struct {
        const char* plug;
        const char* registration; // the state texts, as script arguments
        int count;
        std::vector<std::pair<int, const char*>> shown; // value, pictures shown
    } cases[] = {
        {"plain", "", 2, {{5, "ux/on.zui|ux/on.focus.zui"}, {-3, "ux/off.zui|ux/off.focus.zui"}, {1, "ux/on.zui|ux/on.focus.zui"}}},
        {"three", ", \"a.zui|a.focus.zui\", \"b.zui\", \"c.zui|c.focus.zui\"", 3,
         {{0, "a.zui|a.focus.zui"}, {1, "b.zui|"}, {2, "c.zui|c.focus.zui"}, {7, "c.zui|c.focus.zui"}}},
        {"halves", ", \"x.zui\", \"|y.zui\"", 2, {{0, "x.zui|"}, {1, "y.zui|"}}},
        {"bar", ", \"|\"", 1, {{0, "ux/off.zui|"}, {1, "ux/off.zui|"}}},
        {"lastbar", ", \"p|q|r.zui\", \"s.zui|\"", 2, {{0, "p|q|r.zui"}, {1, "s.zui|"}}},
    };
    std::string text;
    for (const auto& c : cases)
        text += std::string("xuxDefToggle(\"UxNode.") + c.plug + "\"" + c.registration + ");\n";
    EXPECT_EQ(ux_kit::runRegistrations(text), "");
    UxNode* n = node("Toggled1");
    for (const auto& c : cases) n->plug(c.plug, ZuiPlug::IntType);
    show(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug);
        ZuiWidget* label = ZuiTest::find((std::string("ZuiButton[label=") + c.plug + "]").c_str());
        ASSERT_NE(label, nullptr);
        auto* row = dynamic_cast<ZuiTogglePCtrl*>(label->parentWidget()->parentWidget());
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->toggle(), nullptr);
        EXPECT_EQ(row->toggle()->stateCount(), c.count);
        ZuiPlug* p = n->getPlug(c.plug);
        for (const auto& s : c.shown) {
            p->set(s.first);
            EXPECT_EQ(pictures(row->toggle()), s.second) << "value " << s.first;
            EXPECT_EQ(p->asInt(), s.first) << "the plug keeps its value";
        }
        // A click moves to the next state and gives the plug that state, wrapping.
        p->set(c.count - 1);
        ZuiTest::click(row->toggle());
        EXPECT_EQ(p->asInt(), 0);
        ZuiTest::click(row->toggle());
        EXPECT_EQ(p->asInt(), c.count > 1 ? 1 : 0);
    }
}

// The toggle shows the value the plug has after the click: a node that holds the plug back,
// or answers every write with another value, is followed. Built without its widgets (build
// 0), a toggle row makes and connects nothing.
TEST_F(Toggles, ClickShowsTheValueTheNodeKept) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefToggle(\"UxNode.capped\", \"a.zui\", \"b.zui\", \"c.zui\");\n"
                                       "xuxDefToggle(\"UxNode.stepped\", \"a.zui\", \"b.zui\", \"c.zui\");\n"),
              "");
    UxNode* capping = ZuiTest::PanelFixture::node<CappingNode>("Capping1");
    UxNode* stepping = ZuiTest::PanelFixture::node<SteppingNode>("Stepping1");
    const struct {
        UxNode* node;
        const char* plug;
        int before, after; // the value before the click, and the value kept after it
    } cases[] = {{capping, "capped", 1, 1}, {stepping, "stepped", 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug);
        ZuiPlug* p = c.node->plug(c.plug, ZuiPlug::IntType);
        p->setNotify(1);
        show(c.node);
        auto* row = find<ZuiTogglePCtrl>("ZuiTogglePCtrl");
        ASSERT_NE(row, nullptr);
        p->set(c.before);
        p->setNotify(1);
        EXPECT_EQ(row->toggle()->state(), p->asInt());
        ZuiTest::click(row->toggle());
        EXPECT_EQ(p->asInt(), c.after);
        EXPECT_EQ(row->toggle()->state(), c.after);
    }

    ZuiTogglePCtrl bare(capping, capping->getPlug("capped"), 0);
    EXPECT_EQ(bare.toggle(), nullptr);
    EXPECT_EQ(bare.titleRowCol()->widgetCount(), 0);
    EXPECT_EQ(bare.valuePlug()->getInput(), nullptr);
    EXPECT_EQ(bare.togglePlug()->getInput(), nullptr);
    EXPECT_STREQ(bare.valuePlug()->getName().text(), "value");
    EXPECT_STREQ(bare.togglePlug()->getName().text(), "toggle");
    EXPECT_STREQ(bare.className().text(), "ZuiTogglePCtrl");
    EXPECT_STREQ(ZuiClassName::findParent(bare.className()).text(), "ZuiRowCol");
}

// The expression toggle: an expression shows in the field with the mark, and a click keeps
// it; typed text becomes the plug's value or expression.
TEST_F(Toggles, ExpressionToggleKeepsExpressions) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefExprToggle(\"UxNode.flag\");\n"), "");
    UxNode* n = node("Expr1");
    ZuiPlug* level = n->plug("level", ZuiPlug::IntType);
    ZuiPlug* flag = n->plug("flag", ZuiPlug::IntType);
    level->set(1);
    flag->set("level*1");
    show(n);
    auto* row = find<ZuiETogglePCtrl>("ZuiETogglePCtrl");
    ASSERT_NE(row, nullptr);
    ZuiToggle* t = row->toggle();
    auto mark = [&] { return t->getPlug(ZuiPExpr)->asInt(); };
    EXPECT_STREQ(row->field()->text().text(), "level*1");
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(t->state(), 1);

    ZuiTest::click(t);
    EXPECT_STREQ(flag->asExpr().text(), "level*1") << "the expression stays";
    EXPECT_EQ(t->state(), 0) << "the toggle shows where it was clicked to";
    EXPECT_EQ(mark(), 1);
    level->set(0);
    EXPECT_EQ(flag->asInt(), 0);

    row->field()->setText("1");
    EXPECT_EQ(flag->asInt(), 1);
    EXPECT_FALSE(flag->isExpression());
    EXPECT_EQ(t->state(), 1);
    EXPECT_EQ(mark(), 0);
    EXPECT_STREQ(row->field()->text().text(), "1");

    ZuiTest::click(t);
    EXPECT_EQ(flag->asInt(), 0) << "a plain value takes the click";
    EXPECT_STREQ(row->field()->text().text(), "0");

    row->field()->setText("level+1");
    EXPECT_TRUE(flag->isExpression());
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(t->state(), 1);

    // The animation button in the box animates the plug.
    ZuiTimeToggle* anim = find<ZuiTimeToggle>("ZuiETogglePCtrl > ZuiTimeToggle");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->animated(), flag);
    flag->set(1);
    ZuiTest::click(anim);
    EXPECT_EQ(anim->state(), 1);
    ASSERT_NE(ZuiCurveManager::getCurve(flag, 0), nullptr);
    EXPECT_TRUE(ZuiCurveManager::getCurve(flag, 0)->isCurve());
    ZuiTest::click(anim);
    EXPECT_EQ(anim->state(), 0);
    EXPECT_FALSE(flag->isExpression());
    EXPECT_EQ(flag->asInt(), 1);
}

// A lit row's label is 0xff00 (0xffffc0 for the expression toggle), else gui.fontColor.
TEST_F(Toggles, LabelHighlight) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefToggle(\"UxNode.on\");\nxuxDefExprToggle(\"UxNode.ex\");\n"), "");
    ZuiGlobals::ref(ZuiName("gui.fontColor"), ZuiPlug::IntType, 1)->set(0x808080);
    UxNode* n = node("Lit1");
    n->plug("on", ZuiPlug::IntType);
    n->plug("ex", ZuiPlug::IntType);
    show(n);
    const struct {
        ZuiTogglePCtrl* row;
        int lit;
    } cases[] = {{find<ZuiTogglePCtrl>("ZuiTogglePCtrl"), 0xff00},
                 {find<ZuiETogglePCtrl>("ZuiETogglePCtrl"), 0xffffc0}};
    for (const auto& c : cases) {
        ASSERT_NE(c.row, nullptr);
        SCOPED_TRACE(c.row->className().text());
        ZuiTest::motion(1, 1, 0, c.row->label());
        EXPECT_EQ(c.row->label()->getPlug(ZuiPTextColor)->asInt(), c.lit);
        ZuiTest::motion(1, 1, 0, tw->panel()->getLastRowCol());
        EXPECT_EQ(c.row->label()->getPlug(ZuiPTextColor)->asInt(), 0x808080);
    }
}

// A panel of toggle rows and a default row, as the tree dump shows it.
TEST_F(Toggles, TogglePanelDump) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefToggle(\"UxNode.enable\");\n"
                                       "xuxDefToggle(\"UxNode.mode\", \"m0.zui|m0.focus.zui\", \"m1.zui\", \"m2.zui\");\n"
                                       "xuxDefExprToggle(\"UxNode.invert\", \"i0.zui\", \"i1.zui\");\n"),
              "");
    UxNode* n = node("Golden1");
    n->plug("enable", ZuiPlug::IntType)->set(1);
    n->plug("mode", ZuiPlug::IntType)->set(2);
    n->plug("strength", ZuiPlug::FloatType)->set(0.5f);
    n->plug("invert", ZuiPlug::IntType)->set("enable");
    show(n);
    EXPECT_EQ(ZuiTest::withoutOverlayFactories(ZuiTest::dumpTree(tw)), ux_kit::readGolden("toggle-panel.tree"));
}

} // namespace toggle_test
