// The browse, push-button, text and drop-menu rows.
#include "ux_kit.h"

#include "ZuiBrowsePCtrl.h"
#include "ZuiButtonPCtrl.h"
#include "ZuiDropMenuPCtrl.h"
#include "ZuiTextPCtrl.h"
#include "ZuxDef.h"

#include "ZuiScript.h"

namespace small_controls_test {

class SmallControls : public ux_kit::PanelFixture {};

// The browse row: the mode of its hint (10 without one, "%d"); typed escapes become the
// characters they stand for and the field shows them escaped again; an expression shows as
// it is; a chosen file becomes the value as chosen; a cancelled browser changes nothing but
// still ends the interaction.
TEST_F(SmallControls, Browse) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefBrowseCtrl(\"UxNode.plain\");\n"
                                       "xuxDefBrowseCtrl(\"UxNode.saved\", 7);\n"
                                       "xuxDefBrowseCtrl(\"UxNode.hex\");\n"
                                       "xuxDefBrowseCtrl(\"UxNode.junk\");\n"),
              "");
    ZuiUIReg::def(ZuiName("UxNode.hex"), ZuiName("0x1"), ZuiName("browse"));
    ZuiUIReg::def(ZuiName("UxNode.junk"), ZuiName("abc"), ZuiName("browse"));
    UxNode* n = node("Files1");
    ZuiPlug* plain = n->plug("plain", ZuiPlug::StringType);
    for (const char* p : {"saved", "hex", "junk"}) n->plug(p, ZuiPlug::StringType);
    show(n);
    const std::vector<ZuiBrowsePCtrl*> rows = this->rows<ZuiBrowsePCtrl>();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->mode(), 10);
    EXPECT_EQ(rows[1]->mode(), 7);
    EXPECT_EQ(rows[2]->mode(), 0) << "\"0x1\" read with %d";
    EXPECT_EQ(rows[3]->mode(), 10);
    ZuiBrowsePCtrl* row = rows[0];
    EXPECT_STREQ(row->browseButton()->getPlug(ZuiPHelp)->asString().text(), "Launch file browser to choose file");

    row->field()->setText("a\\tb");
    EXPECT_STREQ(plain->asString().text(), "a\tb");
    plain->set("c\td\"e");
    EXPECT_STREQ(row->field()->text().text(), "c\\td\\\"e");
    plain->set(":\"x\" + \"y\"");
    EXPECT_STREQ(row->field()->text().text(), ":\"x\" + \"y\"");
    EXPECT_STREQ(plain->asString().text(), "xy");

    // The browser: a chosen name is the value as it was chosen, backslash and all.
    ZuiScript* script = new ZuiScript;
    ZuiUpdater* updater = new ZuiUpdater(script);
    plain->set("/start/here");
    ZuiTest::chooseFile("/pick/a\\b.tif");
    ZuiTest::click(row->browseButton());
    EXPECT_STREQ(plain->asString().text(), "/pick/a\\b.tif");
    ZuiUndoRedoHook::structureChange = 1;
    ZuiTest::cancelFile();
    ZuiTest::click(row->browseButton());
    EXPECT_STREQ(plain->asString().text(), "/pick/a\\b.tif");
    EXPECT_EQ(ZuiUndoRedoHook::structureChange, 0) << "the interaction ended";
    EXPECT_NE(ZuiTest::dialogLog().find("file mode=10 start=\"/start/here\" option=0"), std::string::npos)
        << ZuiTest::dialogLog();

    // A network name too long to be made local is offered as it is.
    const std::string longName = "//host/" + std::string(20000, 'x');
    plain->set(longName.c_str());
    ZuiTest::cancelFile();
    ZuiTest::click(row->browseButton());
    EXPECT_NE(ZuiTest::dialogLog().find("start=\"//host/xxxx"), std::string::npos);
    EXPECT_EQ(plain->asString().text(), longName);
    delete updater;
    delete script;
}

// The push button flips its plug between 0 and 1; its pictures come from "buttonIcons".
TEST_F(SmallControls, PushButton) {
    xuxDefButtonCtrl("UxNode.text", 0, 1, "");
    xuxDefButtonCtrl("UxNode.five", 1, 1, "n.zui|f.zui|p.zui|i.zui|extra.zui");
    xuxDefButtonCtrl("UxNode.braced", 0, 1, "a.zui{x}");
    xuxDefButtonCtrl("UxNode.gap", 0, 0, "a.zui||c.zui");
    ZuiUIReg::def(ZuiName("UxNode.text"), ZuiName("0x1"), ZuiName("buttonLabel"));
    UxNode* n = node("Buttons1");
    ZuiPlug* text = n->plug("text", ZuiPlug::IntType);
    for (const char* p : {"five", "braced", "gap"}) n->plug(p, ZuiPlug::IntType);
    show(n);
    const struct {
        const char* plug;
        int style;
        const char* pictures; // normal|focus|pressed|fourth
        const char* label;     // the row's label
    } cases[] = {
        {"text", 0x69, "|||", "text"},
        {"five", 1, "n.zui|f.zui|p.zui|i.zui", "five"},
        {"braced", 1, "a.zui|||", ""},
        {"gap", 1, "a.zui||c.zui|", ""},
    };
    const std::vector<ZuiButtonPCtrl*> buttons = rows<ZuiButtonPCtrl>();
    ASSERT_EQ(buttons.size(), 4u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug);
        ZuiButtonPCtrl* row = buttons[size_t(&c - cases)];
        EXPECT_STREQ(row->button()->label().text(), c.plug);
        ZuiButton* b = row->button();
        EXPECT_EQ(b->getPlug(ZuiPStyle)->asInt(), c.style);
        std::string pictures;
        for (int i = 0; i < 4; i++) pictures += std::string(i ? "|" : "") + b->getPlug(ZuiPImage + i)->asString().text();
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_STREQ(row->label()->label().text(), c.label);
    }
    // Clicks: 0 becomes 1, anything else 0.
    for (const auto& v : {std::make_pair(0, 1), std::make_pair(7, 0), std::make_pair(1, 0)}) {
        text->set(v.first);
        ZuiTest::click(buttons[0]->button());
        EXPECT_EQ(text->asInt(), v.second) << v.first;
    }
    ZuiButtonPCtrl::buttonCallback(nullptr, 0); // without its plug: nothing but the interaction
    // Align 0: the button at the row's left edge.
    ZuiButtonPCtrl* gap = buttons[3];
    EXPECT_EQ(gap->getNthColMinWidth(0), 0);
    EXPECT_EQ(gap->button()->x(), 0);
}

// The text row shows its plug's text and follows it; with align 0 it starts at the left.
TEST_F(SmallControls, Text) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefTextCtrl(\"UxNode.note\");\n"
                                       "xuxDefTextCtrl(\"UxNode.left\", 0);\n"
                                       "xuxDefTextCtrl(\"\", 1);\n"),
              "");
    UxNode* n = node("Text1");
    ZuiPlug* note = n->plug("note", ZuiPlug::StringType);
    n->plug("left", ZuiPlug::StringType)->set("at the edge");
    n->plug("aLongLabel", ZuiPlug::IntType);
    note->set("first");
    show(n);
    auto* row = dynamic_cast<ZuiTextPCtrl*>(ZuiTest::find("ZuiButton[label=first]")->parentWidget()->parentWidget());
    ASSERT_NE(row, nullptr);
    note->set("second");
    EXPECT_STREQ(row->text()->label().text(), "second");
    EXPECT_EQ(row->text()->getPlug(ZuiPStyle)->asInt(), 0x40);
    const int valueColumn = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=aLongLabel]"))->slider()->x();
    EXPECT_EQ(row->text()->x(), valueColumn);
    auto* left = dynamic_cast<ZuiTextPCtrl*>(
        ZuiTest::find("ZuiButton[label=at the edge]")->parentWidget()->parentWidget());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->text()->x(), 0);
}

// The drop menu: named after its plug, its entries from "multiChoice", the choice becomes the
// plug's value; only "1" for "closeOnSelect" marks the menu and its entries.
TEST_F(SmallControls, DropMenu) {
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefMultiChoice(\"UxNode.mode\", \"add|over||under\", 1);\n"
                                       "xuxDefMultiChoice(\"UxNode.kept\", \"x|y\");\n"
                                       "xuxDefMultiChoice(\"UxNode.lead\", \"x|y\");\n"
                                       "xuxDefMultiChoice(\"UxNode.word\", \"x|y\");\n"),
              "");
    ZuiUIReg::def(ZuiName("UxNode.lead"), ZuiName("01"), ZuiName("closeOnSelect"));
    ZuiUIReg::def(ZuiName("UxNode.word"), ZuiName("true"), ZuiName("closeOnSelect"));
    UxNode* n = node("Menus1");
    ZuiPlug* mode = n->plug("mode", ZuiPlug::StringType);
    for (const char* p : {"kept", "lead", "word"}) n->plug(p, ZuiPlug::StringType);
    mode->set("over");
    show(n);
    const struct {
        const char* name;
        int mark;
    } cases[] = {{"mode_DropMenu", 1}, {"kept_DropMenu", 0}, {"lead_DropMenu", 0}, {"word_DropMenu", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = find<ZuiDropMenuPCtrl>(std::string("ZuiDropMenuPCtrl[name=") + c.name + "]");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->menu()->closeOnSelect(), c.mark);
        for (int i = 0; ZuiWidget* e = row->menu()->getPopup()->widgetAt(i); i++)
            EXPECT_EQ(static_cast<ZuiMenuEntry*>(e)->closeOnSelect(), c.mark);
    }
    auto* row = find<ZuiDropMenuPCtrl>("ZuiDropMenuPCtrl[name=mode_DropMenu]");
    ZuiDropMenu* menu = row->menu();
    EXPECT_STREQ(menu->textPlug()->asString().text(), "over");
    ASSERT_EQ(menu->getPopup()->widgetCount(), 3);
    // A press opens the menu; the release (which a press held by the menu waits for) keeps it.
    ZuiTest::button(0, true, 2, 2, 0, menu);
    ZuiTest::button(0, false, 2, 2, 0, menu);
    ASSERT_NE(menu->popupWindow(), nullptr);
    EXPECT_TRUE(menu->popupWindow()->isShownWindow());
    ZuiTest::click(ZuiTest::find("ZuiMenuEntry[label=under]"));
    EXPECT_STREQ(mode->asString().text(), "under");
    EXPECT_FALSE(menu->popupWindow()->isShownWindow()) << "closed on the choice";
    auto* kept = find<ZuiDropMenuPCtrl>("ZuiDropMenuPCtrl[name=kept_DropMenu]");
    ZuiTest::button(0, true, 2, 2, 0, kept->menu());
    ZuiTest::button(0, false, 2, 2, 0, kept->menu());
    ASSERT_NE(kept->menu()->popupWindow(), nullptr);
    ZuiWidget* y = kept->menu()->getPopup()->widgetAt(1);
    EXPECT_EQ(y->getTopWidgetParent(), kept->menu()->popupWindow());
    ZuiTest::click(y);
    EXPECT_STREQ(n->getPlug("kept")->asString().text(), "y");
    EXPECT_TRUE(kept->menu()->popupWindow()->isShownWindow()) << "stays open";
}

} // namespace small_controls_test
