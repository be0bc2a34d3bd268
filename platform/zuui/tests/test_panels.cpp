// Parameter panels: which builder makes each row, groups of rows, aligned columns, the
// default row, radio groups of toggles, the rows' highlight and pop-up menu, the parameter
// window that follows its node, and the registries in the tree dump.
#include "zuui_test.h"

#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiPlug.h"
#include "ZuiUIReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Node classes of the tests: a child class under a parent class, both registered.
class PanelTestNode : public ZuiNode {
public:
    ZUI_NODE_CLASS();
};
ZUI_DEFINE_NODE_CLASS(PanelTestNode, "PanelTestNode", ZuiNode);

class PanelTestChild : public PanelTestNode {
public:
    ZUI_NODE_CLASS();
};
ZUI_DEFINE_NODE_CLASS(PanelTestChild, "PanelTestChild", PanelTestNode);

namespace panels_test {

// A row that says which registration made it: its name is the key.
template <int K> void markedRow(ZuiWidget*& out, ZuiNode*, ZuiPlug*) {
    static const char* const keys[] = {"own class", "parent class", "bare name", "hint key",
                                       "refused"};
    if (K == 4) return; // leaves the row to the default
    ZuiPCtrlBase* row = new ZuiPCtrlBase;
    row->setName(keys[K]);
    out = row;
}

// A group builder that lays the group out as one row of its own.
ZuiTreeView* ownGroupRow(ZuiTreeView*, ZuiPArray<ZuiPlug>* plugs) {
    ZuiPCtrlBase* row = new ZuiPCtrlBase;
    std::string name = "built of";
    for (ZuiPlug* p : *plugs) name += std::string(" ") + p->getName().text();
    row->setName(name.c_str());
    return row;
}

ZuiTreeView* keepGroupRows(ZuiTreeView* group, ZuiPArray<ZuiPlug>*) {
    return group;
}

ZuiPlug* plug(ZuiNode* n, const char* name, ZuiId type) {
    return n->addPlug(ZuiName(name), type, ZuiPlug::Input);
}

std::string readGolden(const std::string& name) {
    std::ifstream in(std::string(ZU_TEST_SOURCE_DIR) + "/golden/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names of a container's widget children.
std::string childNames(ZuiWidget* w) {
    std::string out;
    for (ZuiNode* c : w->getChildren())
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c))
            out += std::string(out.empty() ? "" : ", ") + k->className().text() + " " +
                   k->getWidgetName().text();
    return out;
}

class Panels : public ZuiTest::PanelFixture {
protected:
    PanelTestNode* node(const char* name) { return PanelFixture::node<PanelTestNode>(name); }
    // A node of a float "level" at 0.25 and a string "title" "first", shown, with its two rows.
    struct LevelAndTitle {
        PanelTestNode* node;
        ZuiPlug *level, *title;
        ZuiPCtrl *levelRow, *titleRow;
    };
    LevelAndTitle showLevelAndTitle(const char* name) {
        LevelAndTitle t;
        t.node = node(name);
        t.level = plug(t.node, "level", ZuiPlug::FloatType);
        t.title = plug(t.node, "title", ZuiPlug::StringType);
        t.level->set(0.25f);
        t.title->set("first");
        show(t.node);
        t.levelRow = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=level]"));
        t.titleRow = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=title]"));
        return t;
    }
};

// The row of a plug comes from "Class.plug" of the node's class, then of each parent class,
// then the bare plug name, then the key its "pctrl" hint names, else the default row; a
// builder that makes nothing leaves the default row.
TEST_F(Panels, RowBuildersAreFoundInTheirOrder) {
    ZuiTweekReg::registerPCtrlFunc(ZuiName("PanelTestChild.a"), markedRow<0>);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("a"), markedRow<2>);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("PanelTestNode.b"), markedRow<1>);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("c"), markedRow<2>);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("HintedRow"), markedRow<3>);
    ZuiUIReg::def(ZuiName("PanelTestChild.d"), ZuiName("HintedRow"), ZuiName("pctrl"));
    ZuiTweekReg::registerPCtrlFunc(ZuiName("PanelTestChild.f"), markedRow<4>);
    PanelTestChild* n = PanelFixture::node<PanelTestChild>("Child1");
    for (const char* p : {"a", "b", "c", "d", "e", "f"}) plug(n, p, ZuiPlug::IntType);
    // A plug the node keeps for itself gets no row.
    n->addPlug(ZuiName("hidden"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    ZuiTweek* panel = show(n);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(childNames(panel),
              "ZuiRowCol , ZuiPCtrlBase own class, ZuiPCtrlBase parent class, ZuiPCtrlBase bare name, "
              "ZuiPCtrlBase hint key, ZuiPCtrl e, ZuiPCtrl f, ZuiRowCol ");
    EXPECT_EQ(panel->getRowCol(0), panel->getChildren()[0]);
    EXPECT_EQ(panel->getLastRowCol(), panel->getChildren()[panel->getNbChildren() - 1]);
    EXPECT_EQ(panel->getRowCol(1), nullptr);
    // A row added later still comes before the last row-column.
    panel->addChild(new ZuiPCtrlBase);
    EXPECT_EQ(panel->getLastRowCol(), panel->getChildren()[panel->getNbChildren() - 1]);
    // No node, no panel.
    EXPECT_EQ(ZuiTweekReg::makeTweek(ZuiName("PanelTestChild"), nullptr, ZuiName(), nullptr, 0), nullptr);
}

// A plug listed by a group (or through a member group), or that a group is named after,
// shows in the outermost such group, built where its first plug comes: the title is the row
// of the plug named after the group (else a label), then the members the node has, member
// groups nested. A group builder may put a tree view of its own in the group's place.
TEST_F(Panels, GroupsGatherTheirRows) {
    xuiPushControlGroup("move");       // named after a plug: its row is the title
    xuiGroupControl("x");
    xuiGroupControl("absent");
    xuiPushControlGroup("move extra"); // a member group, with its own label
    xuiGroupControl("y");
    xuiPopControlGroup();
    xuiPopControlGroup();
    xuiPushControlGroup("unused");
    xuiGroupControl("nothing");
    xuiPopControlGroup();
    xuiPushControlGroup("pair");
    xuiGroupControl("p");
    xuiGroupControl("q");
    xuiPopControlGroup();
    ZuiControlGroup::registerGroupBuilderFunc(ZuiName("pair"), ownGroupRow);
    ZuiControlGroup::registerGroupBuilderFunc(ZuiName("move extra"), keepGroupRows);
    xuiPopControlGroup(); // one too many: a warning, nothing else

    PanelTestNode* n = node("Grouped1");
    for (const char* p : {"first", "y", "q", "move", "x", "p", "last"}) plug(n, p, ZuiPlug::IntType);
    ZuiTweek* panel = show(n);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(childNames(panel), "ZuiRowCol , ZuiPCtrl first, ZuiTreeView move, "
                                 "ZuiPCtrlBase built of p q, ZuiPCtrl last, ZuiRowCol ");
    ZuiTreeView* move = dynamic_cast<ZuiTreeView*>(panel->getChildren()[2]);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(childNames(move), "ZuiPCtrl move, ZuiPCtrl x, ZuiTreeView move extra");
    ZuiTreeView* extra = dynamic_cast<ZuiTreeView*>(move->getChildren()[2]);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(childNames(extra), "ZuiButton , ZuiPCtrl y");
    EXPECT_STREQ(static_cast<ZuiButton*>(extra->title())->label().text(), "move extra");
    EXPECT_EQ(ZuiControlGroup::findGroup(ZuiName("no such group")), nullptr);

    // The groups in the dump: members and builders.
    const std::string dump = ZuiTest::dumpTree(panel);
    const std::string groups = dump.substr(dump.find("[groups]"));
    EXPECT_NE(groups.find("move members=x,absent,move extra\n"), std::string::npos) << groups;
    EXPECT_NE(groups.find("move extra members=y builder=panels_test::keepGroupRows\n"), std::string::npos)
        << groups;
    EXPECT_NE(groups.find("pair members=p,q builder=panels_test::ownGroupRow\n"), std::string::npos)
        << groups;
}

// Every row's label column takes the widest label; the value widgets start at one place.
TEST_F(Panels, ColumnsAlignToTheWidestLabel) {
    PanelTestNode* n = node("Columns1");
    plug(n, "a", ZuiPlug::IntType);
    plug(n, "aLongerName", ZuiPlug::FloatType);
    plug(n, "text", ZuiPlug::StringType);
    ZuiTweek* panel = show(n);
    ASSERT_NE(panel, nullptr);
    const int widest = 4 + 6 * 11 + 4;
    for (const char* name : {"a", "aLongerName", "text"}) {
        SCOPED_TRACE(name);
        ZuiPCtrl* row = dynamic_cast<ZuiPCtrl*>(
            ZuiTest::find((std::string("ZuiPCtrl[name=") + name + "]").c_str()));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label()->width(), widest);
        EXPECT_EQ(row->label()->x(), 0);
        EXPECT_EQ((row->slider() ? static_cast<ZuiWidget*>(row->slider()) : row->field())->x(), widest);
        EXPECT_EQ(row->width(), win->width());
    }
}

// The default row shows the value or the expression, and takes typed text and the slider.
TEST_F(Panels, DefaultRowEditsItsPlug) {
    const LevelAndTitle shown = showLevelAndTitle("Edited1");
    PanelTestNode* n = shown.node;
    ZuiPlug *level = shown.level, *name = shown.title;
    ZuiPCtrl *levelRow = shown.levelRow, *titleRow = shown.titleRow;
    ASSERT_TRUE(levelRow && titleRow);
    EXPECT_STREQ(levelRow->field()->text().text(), "0.25");
    EXPECT_FLOAT_EQ(levelRow->slider()->valuePlug()->asFloat(), 0.25f);
    EXPECT_EQ(titleRow->slider(), nullptr);
    EXPECT_STREQ(titleRow->field()->text().text(), "first");

    levelRow->field()->setText("0.5");
    EXPECT_FLOAT_EQ(level->asFloat(), 0.5f);
    EXPECT_FLOAT_EQ(levelRow->slider()->valuePlug()->asFloat(), 0.5f);
    titleRow->field()->setText("second");
    EXPECT_STREQ(name->asString().text(), "second");
    // Typed text is taken as a script would take it: a leading ':' makes an expression.
    titleRow->field()->setText(":level > 0.4 ? \"high\" : \"low\"");
    EXPECT_STREQ(name->asString().text(), "high");
    EXPECT_STREQ(titleRow->field()->text().text(), ":level > 0.4 ? \"high\" : \"low\"");
    level->set(0.75f);
    EXPECT_STREQ(levelRow->field()->text().text(), "0.75");

    // The slider: a press at three quarters of its width, on its step of 0.1.
    levelRow->setSliderMin(0.0f);
    levelRow->setSliderMax(ZuiName("2"));
    levelRow->setSteps(0.1f, 1.0f);
    ZuiSlider* s = levelRow->slider();
    ZuiTest::button(0, true, (s->width() - 1) * 3 / 4, 5, 0, s);
    ZuiTest::button(0, false, (s->width() - 1) * 3 / 4, 5, 0, s);
    EXPECT_FLOAT_EQ(level->asFloat(), 1.5f);
    EXPECT_STREQ(levelRow->field()->text().text(), "1.5");

    // A maximum given as a plug's path follows that plug.
    ZuiPlug* top = plug(n, "top", ZuiPlug::FloatType);
    top->set(4.0f);
    levelRow->setSliderMax(top->getFullPathName());
    EXPECT_FLOAT_EQ(s->maxPlug()->asFloat(), 4.0f);
    top->set(8.0f);
    EXPECT_FLOAT_EQ(s->maxPlug()->asFloat(), 8.0f);
    levelRow->setLabel(ZuiName("Level"));
    EXPECT_STREQ(levelRow->label()->label().text(), "Level");
}

// A default row's slider spans its value until its row control gives it a range: 0 to 1 for
// a value within it, else to the first power of ten the value reaches (from minus that for a
// negative value), in steps of 1 for an int; a press on it gives a value of the same order.
TEST_F(Panels, ASlidersRangeSpansItsValue) {
    PanelTestNode* n = node("Spans1");
    const struct {
        const char* name;
        ZuiId type;
        double value;
        float lo, hi, step;
    } cases[] = {
        {"half", ZuiPlug::FloatType, 0.5, 0, 1, 0},
        {"rate", ZuiPlug::FloatType, 24, 0, 100, 0},
        {"below", ZuiPlug::DoubleType, -3.5, -10, 10, 0},
        {"width", ZuiPlug::IntType, 720, 0, 1000, 1},
        {"one", ZuiPlug::IntType, 1, 0, 1, 1},
    };
    for (const auto& c : cases) plug(n, c.name, c.type)->set(c.value);
    show(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = dynamic_cast<ZuiPCtrl*>(
            ZuiTest::find((std::string("ZuiPCtrl[name=") + c.name + "]").c_str()));
        ASSERT_TRUE(row && row->slider());
        EXPECT_FLOAT_EQ(row->slider()->minPlug()->asFloat(), c.lo);
        EXPECT_FLOAT_EQ(row->slider()->maxPlug()->asFloat(), c.hi);
        EXPECT_FLOAT_EQ(row->slider()->getPlug(row->slider()->ownPlug(3))->asFloat(), c.step);
    }
    auto* rate = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=rate]"));
    ZuiSlider* s = rate->slider();
    ZuiTest::button(0, true, (s->width() - 1) / 2, 5, 0, s);
    ZuiTest::button(0, false, (s->width() - 1) / 2, 5, 0, s);
    EXPECT_NEAR(n->getPlug("rate")->asFloat(), 50.0f, 1.0f);
}

// A person types into a row's field: a click starts the edit with the caret where it landed,
// the keys go to the field wherever the pointer is, and the plug takes the text only when the
// edit ends with Return, Tab or a press elsewhere; Escape leaves it as it was.
TEST_F(Panels, APersonTypesIntoARowsField) {
    const LevelAndTitle rows = showLevelAndTitle("Typed1");
    ZuiPlug *level = rows.level, *title = rows.title;
    ZuiPCtrl *levelRow = rows.levelRow, *titleRow = rows.titleRow;
    ASSERT_TRUE(levelRow && titleRow);
    ZuiTField* f = levelRow->field();
    auto clickAt = [](ZuiWidget* w, int x) {
        ZuiTest::button(0, true, x, 5, 0, w);
        ZuiTest::button(0, false, x, 5, 0, w);
    };
    auto keys = [](std::initializer_list<int> syms, ZuiWidget* at = nullptr, int state = 0) {
        for (int k : syms) {
            ZuiTest::key(k, true, state, at);
            ZuiTest::key(k, false, state, at);
        }
    };

    // A click past the text puts the caret at its end; a click on its second character
    // before it.
    clickAt(f, f->width() - 3);
    ASSERT_EQ(ZuiTField::editing(), f);
    EXPECT_EQ(f->caret(), 4);
    clickAt(f, ZuiTField::xp + ZuiCharWidth + 1);
    EXPECT_EQ(f->caret(), 1);
    // Typed with the pointer over another row: the text changes, the plug not yet.
    keys({ZuiKeyEnd, ZuiKeyBackSpace, ZuiKeyBackSpace, ZuiKeyBackSpace, '1', '.', 0xffb5},
         titleRow->label());
    EXPECT_EQ(f->editText(), "01.5");
    EXPECT_FLOAT_EQ(level->asFloat(), 0.25f);
    EXPECT_STREQ(f->text().text(), "0.25");
    keys({ZuiKeyHome, ZuiKeyDelete, '-', ZuiKeyReturn});
    EXPECT_EQ(ZuiTField::editing(), nullptr);
    EXPECT_FLOAT_EQ(level->asFloat(), -1.5f);
    EXPECT_STREQ(f->text().text(), "-1.5");

    struct Case {
        const char* what;
        std::initializer_list<int> typed;
        int state;
        bool pressElsewhere;
        const char* title;
    };
    const Case cases[] = {
        {"Escape leaves the text", {'x', 'y', ZuiKeyEscape}, 0, false, "first"},
        {"Tab takes it", {'!', ZuiKeyTab}, 0, false, "first!"},
        {"a press elsewhere takes it", {ZuiKeyBackSpace, '?'}, 0, true, "first?"},
        {"keys with Control are not text", {'s', ZuiKeyReturn}, ZuiControlMask, false, "first?"},
        {"Left and Right move the caret",
         {ZuiKeyLeft, ZuiKeyLeft, '_', ZuiKeyRight, ZuiKeyReturn},
         0,
         false,
         "firs_t?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiTField* t = titleRow->field();
        clickAt(t, t->width() - 3);
        ASSERT_EQ(ZuiTField::editing(), t);
        if (c.state) {
            // Control-s goes on to the window; Return, without Control, ends the edit.
            keys({*c.typed.begin()}, nullptr, c.state);
            keys({ZuiKeyReturn});
        } else {
            keys(c.typed);
        }
        if (c.pressElsewhere) clickAt(levelRow->label(), 2);
        EXPECT_EQ(ZuiTField::editing(), nullptr);
        EXPECT_STREQ(title->asString().text(), c.title);
        EXPECT_STREQ(t->text().text(), c.title);
    }

    // A line longer than the field scrolls to keep the caret in it, and shows what is typed.
    ZuiTField* t = titleRow->field();
    clickAt(t, t->width() - 3);
    const int fits = (t->width() - 2 * ZuiTField::xp) / ZuiCharWidth;
    for (int i = 0; i < fits + 10; i++) keys({'a' + i % 26});
    EXPECT_GT(t->firstShown(), 0);
    EXPECT_LT(t->caret() - t->firstShown(), fits);
    std::vector<ZuiShownText> shown;
    t->shownTexts(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, t->editText().substr(size_t(t->firstShown()), size_t(fits)));
    keys({ZuiKeyEscape});
    EXPECT_STREQ(title->asString().text(), "firs_t?");

    // A read-only field takes no edit.
    f->getPlug(ZuiPReadOnly)->set(1);
    clickAt(f, 3);
    EXPECT_EQ(ZuiTField::editing(), nullptr);
}

// A panel with more rows than its window holds scrolls: the wheel moves the rows three at a
// time and the page keys by a page, never past the first or the last row; the rows narrow for
// the bar; a row scrolled into view takes clicks and shows its texts where it is.
TEST_F(Panels, RowsThatDoNotFitScroll) {
    PanelTestNode* n = node("Tall1");
    for (int i = 0; i < 30; i++)
        plug(n, ("p" + std::to_string(i)).c_str(), ZuiPlug::IntType)->set(i);
    ZuiTweek* panel = show(n);
    ASSERT_NE(panel, nullptr);
    const int row = ZuiLineHeight + 2 * ZuiPad;
    auto rowOf = [](int i) {
        return dynamic_cast<ZuiPCtrl*>(
            ZuiTest::find(("ZuiPCtrl[name=p" + std::to_string(i) + "]").c_str()));
    };
    ZuiPCtrl* first = rowOf(0);
    ZuiPCtrl* last = rowOf(29);
    ASSERT_TRUE(first && last);
    const int H = panel->height();
    EXPECT_EQ(panel->overflow(), 30 * row - H);
    EXPECT_EQ(panel->scroll(), 0);
    EXPECT_EQ(first->y() + first->height(), H);
    EXPECT_LT(last->y(), 0) << "the last row starts below the panel";
    EXPECT_EQ(last->width(), panel->width() - ZuiTweek::ScrollBarWidth);
    auto labelShown = [](const char* text) {
        return ZuiTest::dumpTree().find("  \"" + std::string(text) + "\" ") != std::string::npos;
    };
    EXPECT_TRUE(labelShown("p0"));
    EXPECT_FALSE(labelShown("p29"));

    auto wheel = [&](int button, ZuiWidget* over) {
        ZuiTest::button(button, true, over->width() / 2, over->height() / 2, 0, over);
        ZuiTest::button(button, false, over->width() / 2, over->height() / 2, 0, over);
    };
    auto pageKey = [&](int sym) {
        ZuiTest::motion(20, H / 2, 0, panel);
        ZuiTest::key(sym, true);
        ZuiTest::key(sym, false);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        int scroll;
    } cases[] = {
        {"Page Down", [&] { pageKey(ZuiKeyPageDown); }, H - row},
        {"Page Up", [&] { pageKey(ZuiKeyPageUp); }, 0},
        {"the wheel up at the start", [&] { wheel(3, first->label()); }, 0},
        {"the wheel down over a row", [&] { wheel(4, first->label()); }, 3 * row},
        {"down again", [&] { wheel(4, panel); }, 6 * row},
        {"up", [&] { wheel(3, panel); }, 3 * row},
        {"down to the end",
         [&] {
             for (int i = 0; i < 20; i++) wheel(4, panel);
         },
         30 * row - H},
        {"up to the start",
         [&] {
             for (int i = 0; i < 20; i++) wheel(3, panel);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(panel->scroll(), c.scroll);
        EXPECT_EQ(first->y() + first->height(), H + c.scroll);
    }

    // At the end the last row sits at the bottom, shows its label and takes a click on its
    // field.
    panel->scrollBy(panel->overflow());
    EXPECT_EQ(last->y(), 0);
    EXPECT_TRUE(labelShown("p29"));
    EXPECT_FALSE(labelShown("p0"));
    ZuiTField* f = last->field();
    ZuiTest::button(0, true, f->width() - 3, 5, 0, f);
    ZuiTest::button(0, false, f->width() - 3, 5, 0, f);
    EXPECT_EQ(ZuiTField::editing(), f);
    for (int k : {int(ZuiKeyBackSpace), int(ZuiKeyBackSpace), int('7'), int(ZuiKeyReturn)}) {
        ZuiTest::key(k, true);
        ZuiTest::key(k, false);
    }
    EXPECT_EQ(n->getPlug("p29")->asInt(), 7);

    // A panel whose rows fit neither scrolls nor narrows its rows.
    PanelTestNode* small = node("Small1");
    plug(small, "only", ZuiPlug::IntType);
    ZuiTweek* fits = show(small);
    wheel(4, fits);
    EXPECT_EQ(fits->overflow(), 0);
    EXPECT_EQ(fits->scroll(), 0);
    auto* only = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=only]"));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->width(), fits->width());
}

// An image input's row names the node the image comes from, read only: it ties nothing to the
// image plug, whose consumers stay those of the image graph.
TEST_F(Panels, DefaultRowOfAnImageInputNamesItsSource) {
    PanelTestNode* source = node("Plate1");
    ZuiIPlug* out = new ZuiIPlug(ZuiName("Out"), ZuiPlug::Output);
    source->addPlug(out);
    PanelTestNode* n = node("Viewed1");
    ZuiIPlug* in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
    n->addPlug(in);
    ASSERT_EQ(in->connect(out), 0);
    show(n);
    auto* row = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=In]"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slider(), nullptr);
    EXPECT_STREQ(row->field()->text().text(), "Plate1");
    EXPECT_EQ(row->field()->getPlug(ZuiPReadOnly)->asInt(), 1);
    EXPECT_EQ(in->getOutput(), nullptr) << "a row became a consumer of the image";
    EXPECT_EQ(row->valuePlug(), nullptr);
}

// Toggles whose radio plugs are connected: the one switched on writes its id (its place in
// the group) into the shared value and the others switch off; 0 when none is on.
TEST_F(Panels, RadioGroupKeepsOneToggleOn) {
    ZuiToggle* t[3];
    for (ZuiToggle*& x : t) {
        x = new ZuiToggle(false);
        win->addChild(x);
    }
    t[1]->getPlug(ZuiPRadio)->connect(t[0]->getPlug(ZuiPRadio));
    t[2]->getPlug(ZuiPRadio)->connect(t[0]->getPlug(ZuiPRadio));
    PanelTestNode* n = node("Radio1");
    ZuiPlug* shared = plug(n, "choice", ZuiPlug::IntType);
    shared->connect(t[0]->getPlug(ZuiPRadio));
    auto states = [&] {
        return std::to_string(t[0]->state()) + std::to_string(t[1]->state()) + std::to_string(t[2]->state());
    };
    const struct {
        const char* what;
        std::function<void()> act;
        const char* states;
        int shared;
    } cases[] = {
        {"click the second", [&] { ZuiTest::click(t[1]); }, "010", 2},
        {"click it again: it stays on", [&] { ZuiTest::click(t[1]); }, "010", 2},
        {"click the third", [&] { ZuiTest::click(t[2]); }, "001", 3},
        {"the first switched on", [&] { t[0]->setState(1); }, "100", 1},
        {"the value names the second", [&] { shared->set(2); }, "010", 2},
        {"the second switched off", [&] { t[1]->setState(0); }, "000", 0},
        {"a display-only member ignores clicks", [&] {
             t[2]->getPlug(ZuiPDisplayOnly)->set(1);
             ZuiTest::click(t[2], ZuiShiftMask);
         }, "000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(shared->asInt(), c.shared);
    }
    EXPECT_EQ(t[2]->getPlug(ZuiPPressState)->asInt(), 0) << "an ignored click keeps no mask";
    // A lone toggle moves through its states.
    ZuiToggle lone;
    ZuiTest::click(&lone, ZuiControlMask);
    ZuiTest::click(&lone);
    EXPECT_EQ(lone.state(), 0);
    ZuiTest::click(&lone, ZuiControlMask);
    EXPECT_EQ(lone.state(), 1);
    EXPECT_EQ(lone.getPlug(ZuiPPressState)->asInt(), ZuiControlMask);
}

// The pointer over a row lights it: its label turns 0xff00, and back to gui.fontColor when
// the pointer moves on.
TEST_F(Panels, RowUnderThePointerIsLit) {
    ZuiGlobals::ref(ZuiName("gui.fontColor"), ZuiPlug::IntType, 1)->set(0xc0c0c0);
    PanelTestNode* n = node("Lit1");
    plug(n, "a", ZuiPlug::IntType);
    plug(n, "b", ZuiPlug::IntType);
    show(n);
    auto* a = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=a]"));
    auto* b = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=b]"));
    ASSERT_TRUE(a && b);
    auto colour = [](ZuiPCtrl* r) { return r->label()->getPlug(ZuiPTextColor)->asInt(); };
    ZuiTest::motion(2, 2, 0, a->label());
    EXPECT_EQ(a->highlightPlug()->asInt(), 1);
    EXPECT_EQ(colour(a), 0xff00);
    ZuiTest::motion(2, 2, 0, b->field());
    EXPECT_EQ(a->highlightPlug()->asInt(), 0);
    EXPECT_EQ(colour(a), 0xc0c0c0);
    EXPECT_EQ(colour(b), 0xff00);
    ZuiTest::motion(2, 2, 0, tw->panel()->getLastRowCol());
    EXPECT_EQ(colour(b), 0xc0c0c0);
}

// A right-button press on a widget of a row sets gui._curPupParam to that widget and pops
// up the "row" menu, which the menu bar never shows; its entry runs and closes the menu.
TEST_F(Panels, RightPressOpensTheRowMenu) {
    ZuiPlug* param = ZuiGlobals::ref(ZuiName("gui._curPupParam"), ZuiPlug::PointerType, 1);
    ZuiPlug* ran = ZuiGlobals::ref(ZuiName("gui.panelTestRan"), ZuiPlug::IntType, 1);
    ran->set(0);
    PanelTestNode* n = node("Popup1");
    plug(n, "a", ZuiPlug::IntType);
    show(n);
    auto* a = dynamic_cast<ZuiPCtrl*>(ZuiTest::find("ZuiPCtrl[name=a]"));
    ASSERT_NE(a, nullptr);

    // No entries yet: the parameter is taken, no menu shows.
    ZuiTest::button(2, true, 3, 3, 0, a->field());
    EXPECT_EQ(param->asPtr(), static_cast<void*>(static_cast<ZuiWidget*>(a->field())));
    EXPECT_EQ(ZuiTweek::rowMenu()->popupWindow(), nullptr);

    ZuiRowCol* bar = new ZuiRowCol(1);
    ZuiGlobals::ref(ZuiName("gui._currentMenuBar"), ZuiPlug::PointerType, 1)
        ->set(static_cast<void*>(static_cast<ZuiWidget*>(bar)));
    xuiMenuItem("row", "Count", "gui.panelTestRan = 7;");
    xuiMenuItem("File", "New", "gui.panelTestRan = 100;");
    EXPECT_EQ(childNames(bar), "ZuiMenuEntry ") << "only File";
    EXPECT_STREQ(static_cast<ZuiMenuEntry*>(bar->widgetAt(0))->label().text(), "File");

    ZuiTest::button(2, true, 3, 3, 0, a->label());
    ZuiTest::button(2, false, 3, 3, 0, a->label());
    EXPECT_EQ(param->asPtr(), static_cast<void*>(static_cast<ZuiWidget*>(a->label())));
    ZuiWin* menu = ZuiTweek::rowMenu()->popupWindow();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isShownWindow());
    ZuiWidget* entry = ZuiTest::find("ZuiMenuEntry[label=Count]");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getTopWidgetParent(), menu);
    ZuiTest::click(entry);
    EXPECT_EQ(ran->asInt(), 7);
    EXPECT_FALSE(menu->isShownWindow());
    ZuiGlobals::ref(ZuiName("gui._currentMenuBar"), ZuiPlug::PointerType, 1)
        ->set(static_cast<void*>(nullptr));
    param->set(static_cast<void*>(nullptr));
}

// The window builds the panel of its node again when the node changes (once the messages
// queued before are handled), shows nothing without a node, and lets go of a node that is
// deleted.
TEST_F(Panels, WindowFollowsItsNode) {
    ZuiPlug* followed = ZuiGlobals::ref(ZuiName("gui.panelTestNode"), ZuiPlug::PointerType, 1);
    tw->getPlug(ZuiTweekWin::NodePlug)->connect(followed);
    PanelTestNode* a = node("FollowA");
    plug(a, "fromA", ZuiPlug::IntType);
    PanelTestNode* b = node("FollowB");
    plug(b, "fromB", ZuiPlug::IntType);

    followed->set(static_cast<void*>(a));
    EXPECT_EQ(tw->panel(), nullptr) << "built when the queue is handled";
    src()->update();
    ASSERT_NE(tw->panel(), nullptr);
    EXPECT_EQ(tw->panel()->node(), a);
    EXPECT_STREQ(tw->panel()->getWidgetName().text(), "Params");
    EXPECT_NE(ZuiTest::find("ZuiTweekWin > ZuiPCtrl[name=fromA]"), nullptr);

    followed->set(static_cast<void*>(b));
    followed->set(static_cast<void*>(a));
    followed->set(static_cast<void*>(b));
    src()->update();
    EXPECT_EQ(ZuiTest::find("ZuiPCtrl[name=fromA]"), nullptr);
    EXPECT_NE(ZuiTest::find("ZuiPCtrl[name=fromB]"), nullptr);
    EXPECT_EQ(tw->getNbChildren(), 1) << "one panel";

    followed->set(static_cast<void*>(nullptr));
    src()->update();
    EXPECT_EQ(tw->panel(), nullptr);

    // The node goes while its panel shows: the panel hides at once and goes; plug 31 still
    // holds the address, and nothing is built from it.
    followed->set(static_cast<void*>(a));
    src()->update();
    dropNode(a);
    EXPECT_FALSE(tw->panel()->isVisible());
    EXPECT_EQ(tw->panel()->node(), nullptr);
    src()->update();
    EXPECT_EQ(tw->panel(), nullptr);
    tw->rebuild();
    EXPECT_EQ(tw->panel(), nullptr);
    followed->set(static_cast<void*>(b));
    src()->update();
    ASSERT_NE(tw->panel(), nullptr);
    EXPECT_EQ(tw->panel()->node(), b);
    followed->set(static_cast<void*>(nullptr));
}

// The rows follow the node's plugs: a plug added or taken away shows once the queue is
// handled, in one rebuild for the changes made meanwhile; a plug added and deleted again (a
// node's way of saying that its rows changed) builds the panel again too.
TEST_F(Panels, RowsFollowTheNodesPlugs) {
    PanelTestNode* n = node("Grows1");
    ZuiPlug* first = plug(n, "first", ZuiPlug::IntType);
    ZuiTweek* panel = show(n);
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<const char*> rows, gone;
    } cases[] = {
        {"two plugs added",
         [&] {
             plug(n, "second", ZuiPlug::IntType);
             plug(n, "third", ZuiPlug::FloatType);
         },
         {"first", "second", "third"},
         {}},
        {"one taken away", [&] { delete first; }, {"second", "third"}, {"first"}},
        {"one added and deleted",
         [&] { delete plug(n, "deleteMe", ZuiPlug::IntType); },
         {"second", "third"},
         {"deleteMe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel shown is marked: a new one has the window's name.
        tw->panel()->setName("shown");
        c.change();
        EXPECT_STREQ(tw->panel()->getWidgetName().text(), "shown")
            << "built again when the queue is handled";
        src()->update();
        ASSERT_NE(tw->panel(), nullptr);
        EXPECT_STREQ(tw->panel()->getWidgetName().text(), "Params");
        EXPECT_EQ(tw->panel()->node(), n);
        EXPECT_EQ(tw->getNbChildren(), 1) << "one panel";
        for (const char* r : c.rows)
            EXPECT_NE(ZuiTest::find(("ZuiPCtrl[name=" + std::string(r) + "]").c_str()), nullptr)
                << r;
        for (const char* r : c.gone)
            EXPECT_EQ(ZuiTest::find(("ZuiPCtrl[name=" + std::string(r) + "]").c_str()), nullptr)
                << r;
    }
    // A change of a value is no change of the rows.
    tw->panel()->setName("shown");
    n->getPlug("second")->set(5);
    src()->update();
    EXPECT_STREQ(tw->panel()->getWidgetName().text(), "shown");
}

// The positions the panel layer's callers rely on, read by position.
TEST_F(Panels, PanelWidgetPropertiesSitAtTheirPositions) {
    ZuiRowCol rc;
    ZuiTreeView tv;
    ZuiSlider slider;
    ZuiColorToggle swatch(ZuiName("swatch"), 1, 0, 0);
    ZuiTimeToggle anim(tw->getPlug(ZuiTweekWin::NodePlug));
    const struct {
        ZuiWidget* w;
        int at;
        const char* name;
    } cases[] = {
        {&rc, ZuiPKeepSize, "keepSize"}, {&tv, 18, "horizontal"}, {&tv, 19, "title"},
        {tw, 18, "title"},          {tw, 31, "node"},
        {&slider, slider.ownPlug(0), "value"}, {&slider, slider.ownPlug(1), "min"},
        {&slider, slider.ownPlug(2), "max"},   {&swatch, 22, "state"},
        {&swatch, 23, "radio"},                {&swatch, swatch.ownPlug(2), "swatchLabel"},
        {&swatch, swatch.ownPlug(4), "red"},   {&swatch, swatch.ownPlug(5), "green"},
        {&swatch, swatch.ownPlug(6), "blue"},  {&swatch, swatch.ownPlug(11), "option"},
        {&anim, anim.ownPlug(0), "plug"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.w->className().text()) + " " + c.name);
        ASSERT_NE(c.w->getPlug(c.at), nullptr);
        EXPECT_STREQ(c.w->getPlug(c.at)->getName().text(), c.name);
    }
    EXPECT_STREQ(swatch.getPlug(swatch.ownPlug(2))->asString().text(), "swatch");
    EXPECT_EQ(anim.animated(), tw->getPlug(ZuiTweekWin::NodePlug));
    EXPECT_EQ(ZuiUIUtils::etchedDipWidth(), 2);
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("ZuiPCtrl")).text(), "ZuiPCtrlBase");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("ZuiPCtrlBase")).text(), "ZuiTreeView");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("ZuiTweek")).text(), "ZuiRowCol");
}

// The panel of a small node, built by the generic builder, as the tree dump shows it.
TEST_F(Panels, GenericPanelDump) {
    PanelTestNode* n = node("Golden1");
    plug(n, "count", ZuiPlug::IntType)->set(3);
    plug(n, "gain", ZuiPlug::FloatType)->set(1.5f);
    plug(n, "label", ZuiPlug::StringType)->set("hello \"you\"");
    plug(n, "sum", ZuiPlug::FloatType)->set("count+gain");
    show(n);
    EXPECT_EQ(ZuiTest::withoutOverlayFactories(ZuiTest::dumpTree(tw)), readGolden("generic-panel.tree"));
}


// A row of a panel with a colour swatch tied to a node's colour plugs (alpha too, when given).
ZuiColorToggle* colourRow(ZuiRowCol* into, const char* name, ZuiNode* n, bool alpha) {
    ZuiPCtrlBase* row = new ZuiPCtrlBase;
    row->setName(name);
    ZuiColorToggle* swatch = new ZuiColorToggle;
    row->titleRowCol()->addChild(swatch);
    const int own[4] = {ZuiColorToggle::Red, ZuiColorToggle::Green, ZuiColorToggle::Blue, ZuiColorToggle::Alpha};
    for (int c = 0; c < (alpha ? 4 : 3); c++) {
        ZuiPlug* p = n->getPlug(ZuiName(ZuiName::sprintf("%s%d", name, c)));
        swatch->getNthPlug(swatch->ownPlug(own[c]))->connect(p);
    }
    into->addChild(row);
    return swatch;
}


// The colour picker edits the colour of the row whose swatch was switched on last: its sliders
// and typed values set the row's plugs, the row's changes show in it, alpha only for a row that
// gives one, and a text that is no number is refused.
TEST_F(Panels, TheColorPickerShowsAndSetsTheColourOfARow) {
    PanelTestNode* n = node("Paint1");
    const float start[2][4] = {{0.25f, 0.5f, 0.75f, 0.5f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 4; c++) plug(n, (std::string(r ? "track" : "paint") + std::to_string(c)).c_str(), ZuiPlug::FloatType)->set(start[r][c]);
    ZuiPlug* paint[4];
    for (int c = 0; c < 4; c++) paint[c] = n->getPlug(ZuiName(("paint" + std::to_string(c)).c_str()));

    ZuiWin* pw = new ZuiWin;
    pw->setGeometry(600, 0, 400, 200);
    ZuiColorPicker* picker = new ZuiColorPicker;
    pw->addChild(picker);
    pw->layout();
    src()->addNow(pw);
    ASSERT_EQ(ZuiColorPicker::current(), picker);
    EXPECT_EQ(picker->editing(), nullptr);
    EXPECT_EQ(picker->title()->label().text()[0], 'S'); // says what to do

    ZuiRowCol* rows = new ZuiRowCol(0);
    win->addChild(rows);
    ZuiColorToggle* paintSwatch = colourRow(rows, "paint", n, true);
    ZuiColorToggle* trackSwatch = colourRow(rows, "track", n, false);
    win->layout();
    rows->layout();
    ZuiTest::click(paintSwatch);
    ASSERT_EQ(picker->editing(), paintSwatch);
    EXPECT_STREQ(picker->title()->label().text(), "Color of paint");
    const char* shown[4] = {"0.25", "0.5", "0.75", "0.5"};
    for (int c = 0; c < 4; c++) EXPECT_STREQ(picker->field(c)->text().text(), shown[c]) << c;
    EXPECT_NE(ZuiTest::dumpTree(pw).find("label=\"Color of paint\""), std::string::npos);

    // A slider pressed at three quarters of its width; a value typed by a driver; the row's
    // own change.
    ZuiSlider* red = picker->slider(ZuiColorPicker::Red);
    const int at = (red->width() - 1) * 3 / 4;
    ZuiTest::button(0, true, at, 5, 0, red);
    ZuiTest::button(0, false, at, 5, 0, red);
    const float dragged = red->valueAt(at);
    EXPECT_GT(dragged, 0.7f);
    EXPECT_LT(dragged, 0.8f);
    EXPECT_FLOAT_EQ(paint[0]->asFloat(), dragged);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(dragged));
    EXPECT_STREQ(picker->field(ZuiColorPicker::Red)->text().text(), text);
    picker->field(ZuiColorPicker::Green)->setText("0.125");
    EXPECT_FLOAT_EQ(paint[1]->asFloat(), 0.125f);
    EXPECT_FLOAT_EQ(picker->slider(ZuiColorPicker::Green)->valuePlug()->asFloat(), 0.125f);
    paint[3]->set(0.375f);
    EXPECT_STREQ(picker->field(ZuiColorPicker::Alpha)->text().text(), "0.375");

    // Keys with the pointer over the blue field: the text edited, Return takes it (above 1 is
    // kept); a text that is no number is refused and the value shown again.
    ZuiTField* blue = picker->field(ZuiColorPicker::Blue);
    ZuiTest::motion(3, 3, 0, blue);
    for (int i = 0; i < 4; i++) ZuiTest::key(ZuiKeyBackSpace, true, 0, blue);
    ZuiTest::key('2', true, 0, blue);
    EXPECT_FLOAT_EQ(paint[2]->asFloat(), 0.75f) << "taken only on Return";
    ZuiTest::key(ZuiKeyReturn, true, 0, blue);
    EXPECT_FLOAT_EQ(paint[2]->asFloat(), 2.0f);
    for (const char* bad : {"abc", "", "0.5x", "nan"}) {
        blue->setText(bad);
        EXPECT_FLOAT_EQ(paint[2]->asFloat(), 2.0f) << bad;
        EXPECT_STREQ(blue->text().text(), "2") << bad;
    }

    // Another row's swatch: its colour, without alpha; the first row is left as it is.
    ZuiTest::click(trackSwatch);
    ASSERT_EQ(picker->editing(), trackSwatch);
    EXPECT_STREQ(picker->title()->label().text(), "Color of track");
    EXPECT_STREQ(picker->field(ZuiColorPicker::Red)->text().text(), "1");
    EXPECT_EQ(picker->field(ZuiColorPicker::Alpha)->getParent()->getNthPlug(ZuiPVisible)->asInt(), 0);
    picker->field(ZuiColorPicker::Red)->setText("0.5");
    EXPECT_FLOAT_EQ(n->getPlug(ZuiName("track0"))->asFloat(), 0.5f);
    EXPECT_FLOAT_EQ(paint[0]->asFloat(), dragged);
    // The row deleted: the picker edits nothing and keeps working.
    delete trackSwatch;
    EXPECT_EQ(picker->editing(), nullptr);
    picker->field(ZuiColorPicker::Red)->setText("0.25");
    EXPECT_FLOAT_EQ(n->getPlug(ZuiName("track0"))->asFloat(), 0.5f);
}

} // namespace panels_test
