// The roto editor's control as a whole, headless through the toolkit's fixture: which nodes
// get one, its colour settings, its popup menus, its mirror plugs, its keys, the deletion of
// selected vertices and its control bar.
#include "ZuiAnim.h"
#include "roto_overlay_kit.h"

#include <functional>

namespace {

class RotoControlTest : public RotoOverlayTest {
protected:
    // A node with one 4-vertex square, shown: its control.
    ZuitpRotoControl* showSquare(float length = 0) {
        r = roto();
        square(r, 40, 40, 40, length);
        return show(r);
    }
    // The times of a shape's centre keys.
    std::vector<float> keyTimes(int s) {
        ZuiIArray<float> times;
        r->getShape(s)->centerKeys(0).getTimes(times);
        std::vector<float> out;
        for (unsigned i = 0; i < times.getCount(); i++) out.push_back(times[i]);
        return out;
    }
    void key(int sym, int state = 0) {
        ZuiTest::key(sym, true, state, viewer);
        ZuiTest::key(sym, false, state, viewer);
    }
    ZuitpRotoShape* r = nullptr;
};

// Only RotoShape nodes get a roto control, at priority 1.
TEST_F(RotoControlTest, FactoryAnswersForRotoShapesOnly) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(viewer->getOverlay()->priority(), 1);
    EXPECT_EQ(c->node, r);
    EXPECT_NE(ZuiOverlayControl::registryText().find("ZuitpRotoControl::createControl priority=1"),
              std::string::npos)
        << ZuiOverlayControl::registryText();

    TestGen* other = makeGen(GenParams());
    ZuiUIOverlay onOther(nullptr, other);
    EXPECT_EQ(ZuitpRotoControl::createControl(&onOther), nullptr);
    ZuiUIOverlay onNothing(nullptr, nullptr);
    EXPECT_EQ(ZuitpRotoControl::createControl(&onNothing), nullptr);
    EXPECT_EQ(ZuitpRotoControl::createControl(nullptr), nullptr);
}

// The six colour settings, defined with their defaults; the control reads the settings'
// own plugs, so a new value is what it sees.
TEST_F(RotoControlTest, ColourSettings) {
    using C = ZuitpRotoControl;
    const struct {
        const char* key;
        C::Color which;
        int value;
    } cases[] = {{"gui.tpRotoFocusColor", C::FocusColor, -1023872},
                 {"gui.tpRotoNormalColor", C::NormalColor, -14630720},
                 {"gui.tpRotoFocusSelectColor", C::FocusSelectColor, -8323200},
                 {"gui.tpRotoNormalSelectColor", C::NormalSelectColor, -15663344},
                 {"gui.tpRotoTangentColor", C::TangentColor, -14643056},
                 {"gui.tpRotoBuildColor", C::BuildColor, -4145056}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        ZuiPlug* setting = ZuiGlobals::ref(ZuiName(k.key), ZuiPlug::IntType, 0);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->asInt(), k.value);
        EXPECT_EQ(C::colorSetting(k.which), setting);
        setting->set(0x123456);
        EXPECT_EQ(C::colorSetting(k.which)->asInt(), 0x123456);
        setting->set(k.value);
    }
}

// The four menus with their labels and entry numbers in order.
TEST_F(RotoControlTest, PopupMenus) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    const struct {
        ZuiMenuEntry* menu;
        const char* name;
        std::vector<std::pair<const char*, int>> entries;
    } menus[] = {
        {c->shapeMenu,
         "rotomenu",
         {{"Bounding Box Toggle", 1},
          {"Move To Back", 22},
          {"Move Back", 20},
          {"Move Forward", 21},
          {"Move To Front", 23},
          {"Select All", 6},
          {"White", 7},
          {"Black", 8},
          {"Reset Softedge", 24},
          {"Delete Shape", 5}}},
        {c->holeMenu, "rotoholemenu", {{"Hole Off", 10}, {"Hole On", 11}, {"Reset Hole", 12}}},
        {c->softMenu, "rotosoftmenu", {{"Reset Softedge", 13}}},
        {c->controlMenu,
         "rotocontrolmenu",
         {{"Bounding Box Toggle", 14},
          {"Move To Back", 17},
          {"Move Back", 15},
          {"Move Forward", 16},
          {"Move To Front", 18},
          {"Select All", 27},
          {"White", 28},
          {"Black", 29},
          {"Re-Center", 4},
          {"Add Child", 9},
          {"Remove Parent", 25},
          {"Delete Shape", 26}}},
    };
    int total = 0;
    for (const auto& m : menus) {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.menu, nullptr);
        EXPECT_EQ(m.menu->label(), ZuiName(m.name));
        EXPECT_EQ(m.menu->entry(), 0);
        ZuiRowCol* popup = m.menu->getPopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->widgetCount(), int(m.entries.size()));
        for (int i = 0; i < popup->widgetCount(); i++) {
            ZuiMenuEntry* e = dynamic_cast<ZuiMenuEntry*>(popup->widgetAt(i));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->label(), ZuiName(m.entries[size_t(i)].first)) << i;
            EXPECT_EQ(e->entry(), m.entries[size_t(i)].second) << i;
            EXPECT_EQ(e->mode(1), 1);
        }
        total += popup->widgetCount();
    }
    EXPECT_EQ(total, 26);
}

// A menu command that edits runs as one interaction (one undo step); Re-Center calls its
// operation directly.
TEST_F(RotoControlTest, MenuCommandsAndInteractions) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    ZuiUpdater updater(doc);
    updater.reset();
    ZuiMenuEntry* black = dynamic_cast<ZuiMenuEntry*>(c->shapeMenu->getPopup()->widgetAt(7));
    ASSERT_NE(black, nullptr);
    ZuiTest::click(black);
    EXPECT_EQ(r->getShape(0)->colorValues[0], 0.0f);
    EXPECT_EQ(r->getShape(0)->colorValues[3], 1.0f);
    EXPECT_EQ(updater.undoCount(), 1);
    // Re-Center of the square: its middle, outside any interaction.
    ZuiMenuEntry* recenter = dynamic_cast<ZuiMenuEntry*>(c->controlMenu->getPopup()->widgetAt(8));
    ASSERT_NE(recenter, nullptr);
    r->getShape(0)->autoCenter = 0;
    ZuiTest::click(recenter);
    EXPECT_EQ(r->getShape(0)->getCenterX(1), 60.0f);
    EXPECT_EQ(r->getShape(0)->getCenterY(1), 60.0f);
    EXPECT_EQ(r->getShape(0)->autoCenter, 1);
    EXPECT_EQ(updater.undoCount(), 1);
}

// The mirror plugs share their sources' values: the bar's auto-key toggle keys every shape
// at the current time, its delete-keys button deletes the keys there, the tangent mode
// applies to the selected vertices.
TEST_F(RotoControlTest, MirrorPlugs) {
    ZuitpRotoControl* c = showSquare(1);
    ASSERT_NE(c, nullptr);
    square(r, 100, 20, 20, 1);
    setFrame(3);
    ASSERT_EQ(r->getOut()->getTime(), 3.0f);
    ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget());
    ASSERT_NE(vc, nullptr);
    ASSERT_NE(vc->autoKeyToggle(), nullptr);

    ZuiTest::click(vc->autoKeyToggle());
    EXPECT_EQ(c->autoKey->asInt(), 1);
    EXPECT_EQ(keyTimes(0), std::vector<float>{3});
    EXPECT_EQ(keyTimes(1), std::vector<float>{3});

    ZuiWidget* deleteKeys = ZuiTest::find("ZuiViewCtrl > ZuiButton[help=delete keys at the current frame]");
    ASSERT_NE(deleteKeys, nullptr);
    ZuiTest::click(deleteKeys);
    EXPECT_EQ(keyTimes(0), std::vector<float>{});
    EXPECT_EQ(keyTimes(1), std::vector<float>{});
    EXPECT_EQ(c->delKey->asInt(), 0);

    // Tangent mode 1 makes the selected vertex's tangents straight (lengths 0), keyed.
    select(r, 0, "0100");
    r->getTangentMode()->set(1);
    EXPECT_EQ(c->tangentMode->asInt(), 1);
    const float* v1 = r->getVertex(1, 0)->currentValues();
    const float* v2 = r->getVertex(2, 0)->currentValues();
    EXPECT_EQ(v1[6], 0.0f);
    EXPECT_EQ(v1[7], 0.0f);
    EXPECT_EQ(v2[6], 1.0f);

    // The display mirrors follow the node and repaint.
    r->getTangentShow()->set(1);
    EXPECT_EQ(c->showTangents->asInt(), 1);
    EXPECT_FALSE(viewer->getPlug(ZuiPUpdate)->isValid());
    ZuiTest::repaint();
    r->getShapeMode()->set(1);
    EXPECT_EQ(c->shapeMode->asInt(), 1);
    EXPECT_FALSE(viewer->getPlug(ZuiPUpdate)->isValid());
}

// The keys.
TEST_F(RotoControlTest, Keys) {
    struct Mode {
        int mode, group, main, blur, all;
    };
    const struct {
        const char* what;
        int sym, state;
        Mode before, after;
        const char* selBefore;
        const char* selAfter;
    } cases[] = {
        {"h", 'h', 0, {4, 0, 0, 0, 1}, {2, 0, 0, 0, 1}, "1000", "1000"},
        {"H", 'H', 0, {3, 0, 1, 0, 0}, {2, 0, 1, 0, 0}, "1000", "1000"},
        {"F1", 0xffbe, 0, {4, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, "1000", "1000"},
        {"F2", 0xffbf, 0, {0, 1, 0, 0, 0}, {3, 0, 1, 0, 0}, "1000", "1000"},
        {"F3", 0xffc0, 0, {0, 1, 0, 0, 0}, {1, 0, 0, 1, 0}, "1000", "1000"},
        {"F4", 0xffc1, 0, {0, 1, 0, 0, 0}, {4, 0, 0, 0, 1}, "1000", "1000"},
        {"F2 after h", 0xffbf, 0, {2, 0, 1, 0, 0}, {3, 0, 1, 0, 0}, "1000", "1000"},
        {"Shift a", 'A', 1, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}, "0100", "1111"},
        {"a with 0x40", 'a', 0x40, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}, "0110", "1001"},
        {"a alone", 'a', 0, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}, "0110", "0110"},
    };
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiPlug* const plugs[] = {r->getEditmode(), r->getEditgroup(), r->getEditmain(), r->getEditblur(),
                                  r->getEditall()};
        const int before[] = {k.before.mode, k.before.group, k.before.main, k.before.blur, k.before.all};
        const int after[] = {k.after.mode, k.after.group, k.after.main, k.after.blur, k.after.all};
        for (int i = 4; i >= 0; i--) plugs[i]->set(before[i]);
        select(r, 0, k.selBefore);
        ZuiTest::repaint();
        ZuiWin* win = viewer->getTopWidgetParent();
        const size_t log = ZuiTest::glLog(win).size();
        key(k.sym, k.state);
        for (int i = 0; i < 5; i++) EXPECT_EQ(plugs[i]->asInt(), after[i]) << i;
        EXPECT_EQ(selection(r, 0), k.selAfter);
        // "a" repaints in every case.
        if (k.sym == 'a' || k.sym == 'A') {
            EXPECT_GT(ZuiTest::glLog(win).size(), log);
        }
    }
    // BackSpace deletes the shape keys at the current time, and only there.
    r->getTangentShow()->set(0);
    r->setTKey(1, 0, 1, 1);
    r->setTKey(4, 0, 1, 1);
    ASSERT_EQ(keyTimes(0), (std::vector<float>{1, 4}));
    setFrame(4);
    key(0xff08);
    EXPECT_EQ(keyTimes(0), std::vector<float>{1});
}

// Delete removes the selected vertices; a shape brought below three vertices, or whose
// every vertex is selected, goes whole unless it is linked; a shape whose box is shown keeps
// its vertices.
TEST_F(RotoControlTest, DeletingSelectedVertices) {
    enum Setup { Plain, ChildOfFirst, BoxShown };
    const struct {
        const char* what;
        Setup setup;
        std::vector<std::string> presses; // the selection of shape 0 before each Delete
        std::vector<int> vertices;        // vertex counts of the shapes after the last press
        std::vector<ZuiV2<float>> left;   // shape 0's main points after the last press
    } cases[] = {
        {"two of four", Plain, {"0110"}, {2, 4}, {{40, 40}, {40, 80}}},
        {"two of four, then one of two", Plain, {"0110", "10"}, {4}, {{100, 100}, {120, 100}, {120, 120}, {100, 120}}},
        {"three of four", Plain, {"1011"}, {4}, {{100, 100}, {120, 100}, {120, 120}, {100, 120}}},
        {"every vertex of a parent", ChildOfFirst, {"1111"}, {4, 4}, {{40, 40}, {80, 40}, {80, 80}, {40, 80}}},
        {"two of a parent's four", ChildOfFirst, {"1100"}, {2, 4}, {{80, 80}, {40, 80}}},
        {"a shape with its box shown", BoxShown, {"0110"}, {4, 4}, {{40, 40}, {80, 40}, {80, 80}, {40, 80}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuitpRotoControl* c = showSquare();
        ASSERT_NE(c, nullptr);
        square(r, 100, 100, 20);
        if (k.setup == ChildOfFirst) r->getShape(0)->tpaddChild(r->getShape(1), 0);
        if (k.setup == BoxShown) r->getShape(0)->boxShown = 1;
        for (const std::string& s : k.presses) {
            select(r, 0, s);
            key(0xffff);
        }
        ASSERT_EQ(r->getNbShapes(), int(k.vertices.size()));
        for (size_t s = 0; s < k.vertices.size(); s++) EXPECT_EQ(r->getNbVertices(int(s)), k.vertices[s]) << s;
        for (size_t i = 0; i < k.left.size(); i++) {
            EXPECT_EQ(point(r, 0, int(i)).x, k.left[i].x) << i;
            EXPECT_EQ(point(r, 0, int(i)).y, k.left[i].y) << i;
        }
        EXPECT_EQ(c->curShape, r->getNbShapes() - 1);
        delete r;
    }
}

// With nothing selected nothing goes, the interaction is not cycled (no undo step, no
// repaint), and the last shape becomes current.
TEST_F(RotoControlTest, DeletingNothing) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    square(r, 100, 100, 20);
    ZuiUpdater updater(doc);
    updater.reset();
    c->curShape = 0;
    ZuiTest::repaint();
    ZuiWin* win = viewer->getTopWidgetParent();
    const std::string log = ZuiTest::glLog(win);
    key(0xffff);
    EXPECT_EQ(r->getNbVertices(0), 4);
    EXPECT_EQ(r->getNbVertices(1), 4);
    EXPECT_EQ(c->curShape, 1);
    EXPECT_EQ(updater.undoCount(), 0);
    EXPECT_EQ(ZuiTest::glLog(win), log);
    // The bar's "Delete knot" does what the key does.
    select(r, 1, "1110");
    ZuiTest::click(c->deleteKnotButton);
    EXPECT_EQ(r->getNbShapes(), 1);
    EXPECT_EQ(updater.undoCount(), 1);
}

// The control bar: ten toggles and two buttons in their order, with their images, help
// texts and node plugs.
TEST_F(RotoControlTest, ControlBar) {
    ZuitpRotoControl* c = showSquare();
    ASSERT_NE(c, nullptr);
    ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget());
    ZuiRowCol* bar = vc->controlBar();
    const struct {
        ZuiButton* widget;
        const char* image;
        const char* help;
        ZuiPlug* plug; // null for the buttons
        int states;
    } widgets[] = {
        {c->buildToggle, "viewer/edit.zui", "Toggle build/edit mode", r->getShapeMode(), 2},
        {c->fillToggle, "viewer/fill.zui", "Toggle fill/nofill mode", r->getFillMode(), 2},
        {c->showTangentsToggle, "viewer/roto/tangent.show.zui", "Show/hide tangents", r->getTangentShow(), 3},
        {c->lockToggle, "viewer/tangent.unlock.zui", "Lock tangents on/off", r->getTangentLock(), 2},
        {c->tangentModeToggle, "viewer/tangent.link.zui", "Toggle spline/line mode", r->getTangentMode(), 2},
        {c->xFormToggle, "viewer/qs.controls.on.zui", "Enable/Disable Transform Control", r->getXFormShow(), 2},
        {c->deleteKnotButton, "viewer/delete_knot.zui", "Delete knot", nullptr, 0},
        {c->groupModeToggle, "viewer/roto/mode_group.off.zui", nullptr, r->getEditgroup(), 2},
        {c->mainModeToggle, "viewer/roto/mode_main.off.zui", nullptr, r->getEditmain(), 2},
        {c->edgeModeToggle, "viewer/roto/mode_edge.off.zui", nullptr, r->getEditblur(), 2},
        {c->anyModeToggle, "viewer/roto/mode_any.off.zui", nullptr, r->getEditall(), 2},
        {c->addShapeButton, "viewer/roto_del_shape.zui", "Add Shape", nullptr, 0},
    };
    // Every toggle at its first state, which shows its first image.
    for (ZuiPlug* p : {r->getFillMode(), r->getTangentShow(), r->getXFormShow(), r->getEditgroup()}) p->set(0);
    // The bar's own delete-keys button and auto-key toggle come first.
    ASSERT_EQ(bar->widgetCount(), 2 + 12);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        const auto& w = widgets[i];
        ASSERT_NE(w.widget, nullptr);
        EXPECT_EQ(bar->widgetAt(2 + i), w.widget);
        EXPECT_EQ(w.widget->getPlug(ZuiPImage)->asString(), ZuiName(w.image));
        if (w.help)
            EXPECT_EQ(w.widget->getPlug(ZuiPHelp)->asString(), ZuiName(w.help));
        else
            EXPECT_NE(w.widget->getPlug(ZuiPHelp)->asString(), ZuiName(""));
        ZuiToggle* t = dynamic_cast<ZuiToggle*>(w.widget);
        EXPECT_EQ(t != nullptr, w.plug != nullptr);
        if (!t) continue;
        EXPECT_EQ(t->stateCount(), w.states);
        // One value: the node's plug shows in the toggle, and a click writes the node's plug.
        EXPECT_EQ(t->state(), w.plug->asInt());
    }
    // A click on the group toggle when another mode is on switches the others off.
    r->getEditall()->set(1);
    EXPECT_EQ(c->anyModeToggle->state(), 1);
    EXPECT_EQ(c->groupModeToggle->state(), 0);
    ZuiTest::click(c->groupModeToggle);
    EXPECT_EQ(r->getEditgroup()->asInt(), 1);
    EXPECT_EQ(r->getEditmode()->asInt(), 0);
    for (ZuiToggle* t : {c->mainModeToggle, c->edgeModeToggle, c->anyModeToggle}) EXPECT_EQ(t->state(), 0);
    // The transform toggle drives the node's xFormShow and the overlay's transform control.
    ZuiUIOverlay* o = viewer->getOverlay();
    EXPECT_EQ(o->xformPlug()->asInt(), 0);
    ZuiTest::click(c->xFormToggle);
    EXPECT_EQ(r->getXFormShow()->asInt(), 1);
    EXPECT_EQ(o->xformPlug()->asInt(), 1);
    // The build toggle and "Add Shape" set build mode; the toggle shows it.
    ZuiTest::click(c->buildToggle);
    EXPECT_EQ(r->getShapeMode()->asInt(), 1);
    r->getShapeMode()->set(0);
    EXPECT_EQ(c->buildToggle->state(), 0);
    ZuiTest::click(c->addShapeButton);
    EXPECT_EQ(r->getShapeMode()->asInt(), 1);
    EXPECT_EQ(c->buildToggle->state(), 1);
    EXPECT_EQ(r->getNbShapes(), 2);
    // The show-tangents toggle steps through its three states.
    r->getTangentShow()->set(0);
    for (int expected : {1, 2, 0}) {
        ZuiTest::click(c->showTangentsToggle);
        EXPECT_EQ(r->getTangentShow()->asInt(), expected);
    }
    // createControlPanel runs once per control.
    o->makePanel();
    EXPECT_EQ(bar->widgetCount(), 2 + 12);
}

// The destructor deletes the control's bar widgets and its menus, and leaves the overlay's
// transform-control plug disconnected at 0.
TEST_F(RotoControlTest, DestructorCleansUp) {
    ZuitpRotoControl* shown = showSquare();
    ASSERT_NE(shown, nullptr);
    ZuiUIOverlay overlay(viewer, r);
    ZuitpRotoControl* c = new ZuitpRotoControl(r, &overlay);
    c->createControlPanel();
    ZuiWidget* w = c->anyModeToggle;
    ZuiWidget* menu = c->controlMenu;
    EXPECT_TRUE(ZuiWidget::isLive(w));
    EXPECT_EQ(overlay.xformPlug()->asInt(), 1);
    delete c;
    EXPECT_FALSE(ZuiWidget::isLive(w));
    EXPECT_FALSE(ZuiWidget::isLive(menu));
    EXPECT_EQ(overlay.xformPlug()->asInt(), 0);
    r->getXFormShow()->set(1);
    EXPECT_EQ(overlay.xformPlug()->asInt(), 0);
}

} // namespace
