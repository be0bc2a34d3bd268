// The radio-button row: its buttons from the hints, which one a value lights, what a click
// and typed text do, expressions, pictures, and a plug without buttons.
#include "ux_kit.h"

#include "ZuiRadioPCtrl.h"

namespace radio_test {

class Radio : public ux_kit::PanelFixture {
protected:
    ZuiRadioPCtrl* row() { return find<ZuiRadioPCtrl>("ZuiRadioPCtrl"); }
    // Which buttons are on, as 0 and 1 in order.
    std::string lit() {
        std::string out;
        for (int i = 0; i < row()->buttonCount(); i++) out += row()->buttonToggle(i)->state() ? '1' : '0';
        return out;
    }
};

// Int, float and string plugs: the value lights the button of the same value (by the plug's
// type, or the same text), another value none (and "radio" is 0); a click gives the plug the
// button's value, and typed text is the value.
TEST_F(Radio, ValuesLightTheirButton) {
    EXPECT_EQ(ux_kit::runRegistrations(
                  "xuxDefRadioBtnCtrl(\"UxNode.i\", 0, 1, 0, \"0|Off\", \"1|On\");\n"
                  "xuxDefRadioBtnCtrl(\"UxNode.f\", 0, 1, 0, \"0.5|Half\", \"1.0|Full\");\n"
                  "xuxDefRadioBtnCtrl(\"UxNode.s\", 0, 1, 1, \"a|Alpha\", \" b | Beta \");\n"),
              "");
    const struct {
        const char* plug;
        ZuiId type;
        std::vector<std::pair<const char*, const char*>> values; // value text, buttons lit
        const char* clickedTwo; // the value after a click on the second button
    } cases[] = {
        {"i", ZuiPlug::IntType, {{"1", "01"}, {"2", "00"}, {"0", "10"}}, "1"},
        {"f", ZuiPlug::FloatType, {{"1", "01"}, {"0.5", "10"}, {"0.25", "00"}}, "1"},
        {"s", ZuiPlug::StringType, {{"b", "01"}, {"c", "00"}, {"a", "10"}}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug);
        UxNode* n = node(c.plug);
        ZuiPlug* p = n->plug(c.plug, c.type);
        show(n);
        ASSERT_NE(row(), nullptr);
        ASSERT_EQ(row()->buttonCount(), 2);
        for (const auto& v : c.values) {
            p->set(ZuiName(v.first));
            EXPECT_EQ(lit(), v.second) << "value " << v.first;
            if (std::string(v.second) == "00") {
                EXPECT_EQ(row()->radioPlug()->asInt(), 0);
            }
            EXPECT_STREQ(row()->field()->text().text(), v.first);
        }
        ZuiTest::click(row()->buttonToggle(1));
        EXPECT_STREQ(p->asExpr().text(), c.clickedTwo);
        EXPECT_EQ(lit(), "01");
        row()->field()->setText(c.values.back().first);
        EXPECT_EQ(lit(), c.values.back().second);
        EXPECT_STREQ(p->asExpr().text(), c.values.back().first);
    }
    // A string plug takes no animation button, whatever the hint says.
    EXPECT_EQ(find<ZuiTimeToggle>("ZuiRadioPCtrl > ZuiTimeToggle"), nullptr);
}

// Text buttons share the widest width plus 20; pictures come from the button's base name with
// "useIcons"; a button text without '|' has no label; "animatable" adds the animation button;
// the buttons-only builder hides the field.
TEST_F(Radio, ButtonsAndPictures) {
    EXPECT_EQ(ux_kit::runRegistrations(
                  "xuxDefRadioBtnCtrl(\"UxNode.texts\", 0, 0, 1, \"0|Off\", \"1|On\", \"2\");\n"
                  "xuxDefRadioBtnOCtrl(\"UxNode.icons\", 1, 1, 0, \"2|ux/mode\", \"3\");\n"),
              "");
    UxNode* n = node("Buttons1");
    n->plug("texts", ZuiPlug::IntType);
    n->plug("icons", ZuiPlug::IntType);
    show(n);
    auto* texts = dynamic_cast<ZuiRadioPCtrl*>(
        ZuiTest::find("ZuiRadioPCtrl > ZuiButton[label=Off]")->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(texts->buttonCount(), 3);
    const int widest = 4 + 6 * 17 + 4 + 20; // "<null label name>"
    for (int i = 0; i < 3; i++) EXPECT_EQ(texts->buttonLabel(i)->width(), widest) << i;
    EXPECT_STREQ(texts->buttonLabel(2)->label().text(), "<null label name>");
    EXPECT_STREQ(texts->buttonLabel(0)->label().text(), "Off");
    EXPECT_EQ(texts->buttonLabel(0)->getPlug(ZuiPStyle)->asInt(), 0x40);
    EXPECT_STREQ(texts->label()->label().text(), "") << "useLabel 0";
    EXPECT_NE(ZuiTest::find("ZuiRadioPCtrl > ZuiTimeToggle"), nullptr);
    EXPECT_TRUE(texts->field()->isVisible());
    int sum = 0;
    for (int i = 0; i < 3; i++) sum += texts->buttonToggle(i)->width();
    EXPECT_EQ(texts->getNthColMinWidth(2), sum);

    ZuiRadioPCtrl* icons = nullptr;
    for (int i = 0; ZuiWidget* w = tw->panel()->widgetAt(i); i++)
        if (auto* r = dynamic_cast<ZuiRadioPCtrl*>(w))
            if (r != texts) icons = r;
    ASSERT_NE(icons, nullptr);
    EXPECT_FALSE(icons->field()->isVisible()) << "buttons only";
    icons->setTextFieldVisible(1);
    EXPECT_TRUE(icons->field()->isVisible());
    EXPECT_STREQ(icons->label()->label().text(), "icons");
    ZuiToggle* mode = icons->buttonToggle(0);
    EXPECT_EQ(icons->buttonLabel(0), nullptr);
    auto pictures = [](ZuiToggle* t) {
        return std::string(t->getPlug(ZuiPImage)->asString().text()) + " " +
               t->getPlug(ZuiPImage + 1)->asString().text();
    };
    n->getPlug("icons")->set(3);
    EXPECT_EQ(pictures(mode), "ux/mode.off.zui ux/mode.off.focus.zui");
    n->getPlug("icons")->set(2);
    EXPECT_EQ(pictures(mode), "ux/mode.on.zui ux/mode.on.focus.zui");
    // A button without a picture name gets a text and the standard pictures.
    EXPECT_STREQ(icons->buttonLabel(1)->label().text(), "<null label name>");
    EXPECT_EQ(pictures(icons->buttonToggle(1)), "ux/off.zui ux/off.focus.zui");
}

// An expression lights the button whose value text it is, and no other, even one whose value
// it has; building the row leaves the plug's expression as it was.
TEST_F(Radio, ExpressionsMatchByTheirText) {
    EXPECT_EQ(ux_kit::runRegistrations(
                  "xuxDefRadioBtnCtrl(\"UxNode.pick\", 0, 1, 0, \"0|Off\", \"1|On\", \"level|Level\");\n"),
              "");
    UxNode* n = node("Expr1");
    ZuiPlug* level = n->plug("level", ZuiPlug::IntType);
    ZuiPlug* pick = n->plug("pick", ZuiPlug::IntType);
    level->set(1);
    pick->set("level+0");
    show(n);
    ASSERT_NE(row(), nullptr);
    EXPECT_STREQ(pick->asExpr().text(), "level+0") << "the expression is as it was";
    EXPECT_EQ(lit(), "000");
    pick->set("level");
    EXPECT_EQ(lit(), "001");
    pick->set("level*1");
    EXPECT_EQ(lit(), "000") << "its value is that of On, its text no button's";
    EXPECT_EQ(pick->asInt(), 1);
    EXPECT_STREQ(row()->field()->text().text(), "level*1");
    pick->set(1);
    EXPECT_EQ(lit(), "010");
    ZuiTest::click(row()->buttonToggle(2));
    EXPECT_STREQ(pick->asExpr().text(), "level");
}

// A plug bound to the row without button texts (no hint radioButton_0): only the field
// shows and follows the value; nothing is lit or reset.
TEST_F(Radio, NoButtonsOnlyTheField) {
    xuxDefRadioBtnCtrl(5, "UxNode.none", 0, 1, 0, "");
    UxNode* n = node("None1");
    ZuiPlug* p = n->plug("none", ZuiPlug::IntType);
    show(n);
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->buttonCount(), 0);
    EXPECT_EQ(row()->radioPlug()->getInput(), nullptr);
    p->set(4);
    EXPECT_STREQ(row()->field()->text().text(), "4");
    row()->field()->setText("6");
    EXPECT_EQ(p->asInt(), 6);
}

} // namespace radio_test
