// Widgets as nodes: class names, property positions, the toolkit root that no script saves,
// layouts (rows, columns, quads, splits, tab containers, fitting to content, the screen) and
// the tree dump.
#include "zuui_test.h"

#include "child_check.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Adds nothing to the base fixture, whose src() is the event source the widgets below attach to.
// The screen size test at the end stays outside it because it has to build its own source.
class Widgets : public ZuiTest::Fixture {};

TEST_F(Widgets, ClassNamesEndAtZuiNode) {
    // Each row starts with a class and lists its parents in order. The longest row has four names,
    // so with six slots every row ends in null pointers, and the loop below relies on that to
    // stop.
    const char* chains[][6] = {
        {"ZuiWin", "ZuiContainer", "ZuiWidget", "ZuiNode"},
        {"ZuiRowCol", "ZuiContainer", "ZuiWidget", "ZuiNode"},
        {"ZuiQuad", "ZuiContainer", "ZuiWidget", "ZuiNode"},
        {"ZuiTabber", "ZuiContainer", "ZuiWidget", "ZuiNode"},
        {"ZuiToggle", "ZuiButton", "ZuiWidget", "ZuiNode"},
        {"ZuiMenuEntry", "ZuiButton", "ZuiWidget", "ZuiNode"},
        {"ZuiTField", "ZuiWidget", "ZuiNode"},
    };
    for (auto& chain : chains) {
        SCOPED_TRACE(chain[0]);
        ZuiName c(chain[0]);
        for (int i = 1; chain[i]; i++) {
            c = ZuiClassName::findParent(c);
            EXPECT_STREQ(c.text(), chain[i]);
        }
        // After the inner loop c is ZuiNode in every row, so this checks that the toolkit's chain
        // ends there.
        EXPECT_TRUE(ZuiClassName::findParent(c).isNull());
    }
    // The name an instance reports has to be the one the parent lookup above is keyed by.
    ZuiToggle t;
    EXPECT_STREQ(t.className().text(), "ZuiToggle");
}

// The positions callers rely on, read by position.
TEST_F(Widgets, PropertiesSitAtTheirPositions) {
    ZuiWin win;
    ZuiRowCol rc;
    ZuiQuad quad;
    ZuiTabber tabber;
    ZuiButton button;
    ZuiToggle toggle;
    ZuiTField field;
    // The positions are absolute: a subclass's own plugs follow the inherited ones, so inserting a
    // plug in a base class shifts every later number. The same number can mean different plugs: 22
    // and 23 are press and textColor in a plain button but state and radio in a toggle.
    const struct {
        ZuiWidget* w;
        int at;
        const char* name;
    } cases[] = {
        {&win, 0, "update"},      {&win, 1, "x"},           {&win, 2, "y"},
        {&win, 3, "width"},       {&win, 4, "height"},      {&win, 6, "visible"},
        {&win, 7, "highlight"},   {&win, 10, "evsrc"},      {&win, 11, "fitW"},
        {&win, 12, "fitH"},       {&win, 15, "help"},       {&win, 16, "spacing"},
        {&win, 19, "title"},      {&win, 20, "border"},     {&win, 21, "iconic"},
        {&rc, 18, "horizontal"},  {&rc, 23, "margin"},      {&quad, 18, "panes"},
        {&quad, 21, "fraction1"}, {&quad, 22, "fraction2"}, {&quad, 23, "fraction3"},
        {&quad, 24, "fraction4"}, {&tabber, 18, "side"},    {&tabber, 19, "tab"},
        {&button, 16, "style"},   {&button, 17, "label"},   {&button, 18, "image"},
        {&button, 21, "inactiveImage"}, {&button, 22, "press"}, {&button, 23, "textColor"},
        {&toggle, 22, "state"},   {&toggle, 23, "radio"},   {&toggle, 24, "expr"},
        {&toggle, 25, "displayOnly"}, {&toggle, 26, "pressState"}, {&field, 16, "text"},
        {&field, 17, "readOnly"}, {&field, 20, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.w->className().text()) + " " + c.name);
        // An assertion, because the next line dereferences the plug.
        ASSERT_NE(c.w->getPlug(c.at), nullptr);
        EXPECT_STREQ(c.w->getPlug(c.at)->getName().text(), c.name);
    }
    // ownPlug turns a class's own index into the absolute position. A button starts at 16, right
    // after the widget plugs 0 to 15; a window starts at 18 because the container's plugs, spacing
    // among them, come in between.
    EXPECT_EQ(button.ownPlug(0), 16);
    EXPECT_EQ(toggle.ownPlug(0), 22);
    EXPECT_EQ(win.ownPlug(0), 18);
    EXPECT_EQ(win.getPlug(ZuiPEvSrc)->asPtr(), src());
}

TEST_F(Widgets, LiveUnderAnUnsavedRootThatNoScriptHolds) {
    ZuiNode* root = ZuiWidget::toolkitRoot();
    EXPECT_TRUE(root->getFlag(ZuiNode::NotSaved));
    EXPECT_TRUE(root->getFlag(ZuiNode::NoPublicPlugs));

    // The script exists before the widgets do, so they would have a script to land in if creating
    // one attached it there.
    ZuiScript* script = new ZuiScript;
    ZuiWin* win = new ZuiWin;
    win->setTitle("keep me out");
    ZuiButton* b = new ZuiButton;
    b->setLabel("button text");
    win->addChild(b);
    // The window was never added to anything, so it sits directly under the toolkit root, while
    // addChild put the button under the window.
    EXPECT_EQ(win->getParent(), root);
    EXPECT_EQ(b->getParent(), win);

    // mkstemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal. The descriptor is closed at once because ZuiFile opens the file by its
    // path.
    char path[] = "/tmp/zuuiscriptXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The file is closed, and the close checked, before the text is read back, so buffered
        // output cannot be missed by the searches below.
        ZuiFile f;
        ASSERT_EQ(f.open(path, "w"), 0);
        EXPECT_EQ(script->save(f, nullptr, 1), 0);
        EXPECT_EQ(f.close(), 0);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("keep me out"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("button text"), std::string::npos) << text.str();
    // Wider than the two marker strings: it catches a widget saved under its class name even if
    // its title or label was left out.
    EXPECT_EQ(text.str().find("Zui"), std::string::npos) << text.str();
    unlink(path);
    delete script;
}

// Fixed metrics: 6 px a character, 13 a line, a margin of 4; a ".zui" image is not drawn: a
// button without a label shows the image's word, as tall as an image (20).
TEST_F(Widgets, FitToContentUsesTheFixedMetrics) {
    // Worked through: the longer line "lines!" gives 6 x 6 + 8 = 44 wide, and two lines give 2 x
    // 13 + 8 = 34 high. Without a label the word "undo" gives 4 x 6 + 8 = 32 by 20 + 8 = 28. With
    // both, the label "ok" alone sets the width, 12 + 8 = 20, and the image still sets the height.
    const struct {
        const char* label;
        const char* image;
        int w, h;
    } cases[] = {
        {"", "", 8, 8},
        {"abc", "", 26, 21},
        {"two\nlines!", "", 44, 34},
        {"", "general/undo.zui", 32, 28},
        {"ok", "general/undo.zui", 20, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZuiButton b;
        b.setLabel(c.label);
        b.setImages(c.image, nullptr, nullptr);
        b.fitToContent();
        EXPECT_EQ(b.width(), c.w);
        EXPECT_EQ(b.height(), c.h);
    }
    ZuiTField f;
    f.setText("12345");
    f.fitToContent();
    // Five characters make 30, and the field adds its own side margin xp twice instead of the
    // button's 4; the height is one line, 13 + 8.
    EXPECT_EQ(f.width(), 30 + 2 * ZuiTField::xp);
    EXPECT_EQ(f.height(), 21);
}

// A row places left to right after its margin, a column top to bottom (origin at the lower
// left); a child that fits its content keeps its length, the others share the rest.
TEST_F(Widgets, RowsAndColumnsShareWhatFitsLeave) {
    for (int horizontal : {1, 0}) {
        SCOPED_TRACE(horizontal ? "row" : "column");
        ZuiRowCol* rc = new ZuiRowCol(horizontal);
        rc->getPlug(ZuiPSpacing)->set(2);
        rc->getPlug(ZuiPMargin)->set(3);
        ZuiButton* fixed = new ZuiButton;
        fixed->setLabel("abc"); // 26 by 21
        // The empty containers a and b have no content length to keep, so they take the shared
        // space. The hidden one sits between visible children to show that it costs neither space
        // nor a gap.
        ZuiRowCol* a = new ZuiRowCol;
        ZuiRowCol* hidden = new ZuiRowCol;
        hidden->setVisible(0);
        ZuiRowCol* b = new ZuiRowCol;
        // The casts give the braced list a single element type; without them the mixed pointer
        // types would not compile.
        for (ZuiWidget* w : {static_cast<ZuiWidget*>(a), static_cast<ZuiWidget*>(fixed),
                             static_cast<ZuiWidget*>(hidden), static_cast<ZuiWidget*>(b)})
            rc->addChild(w);
        rc->setSize(103, 81);
        rc->layout();
        if (horizontal) {
            // 100 wide after the margin, less two gaps and the button: 70 shared.
            EXPECT_EQ(a->x(), 3);
            // From the left: a covers 3 to 38, a gap of 2, the button 40 to 66, a gap of 2, then b
            // from 68 to 103. The margin applies to the left edge only, so the height stays the
            // full 81.
            EXPECT_EQ(a->width(), 35);
            EXPECT_EQ(fixed->x(), 40);
            EXPECT_EQ(fixed->width(), 26);
            EXPECT_EQ(b->x(), 68);
            EXPECT_EQ(b->width(), 35);
            EXPECT_EQ(a->height(), 81);
            EXPECT_EQ(a->y(), 0);
        } else {
            // 81 high less two gaps and the button: 56 shared; the first child on top.
            EXPECT_EQ(a->y(), 53);
            // From the top: a takes 81 down to 53, the button 51 down to 30, b 28 down to 0. The
            // margin still shifts the children right by 3 and takes nothing from the height.
            EXPECT_EQ(a->height(), 28);
            EXPECT_EQ(fixed->y(), 30);
            EXPECT_EQ(fixed->height(), 21);
            EXPECT_EQ(b->y(), 0);
            EXPECT_EQ(b->height(), 28);
            EXPECT_EQ(a->x(), 3);
            EXPECT_EQ(a->width(), 100);
        }
        EXPECT_EQ(hidden->width(), 0) << "a hidden child is not placed";
        delete rc;
    }
}

TEST_F(Widgets, QuadsAndSplitsFollowTheirFractions) {
    ZuiQuad* quad = new ZuiQuad;
    ZuiRowCol* pane[4];
    // Child order decides the pane: top left, top right, bottom left, bottom right.
    for (auto& p : pane) quad->addChild(p = new ZuiRowCol);
    quad->setFractions(0.6f, 0.6f, 0.29f, 0.35f);
    quad->setSize(1000, 800);
    // Each pane as x, y, width, height.
    const int expected[4][4] = {
        {0, 568, 600, 232},   // top left: 0.6 of the width, 0.29 of the height
        {600, 520, 400, 280}, // top right: 0.35 of the height
        {0, 0, 600, 568},
        {600, 0, 400, 520},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pane[i]->x(), expected[i][0]);
        EXPECT_EQ(pane[i]->y(), expected[i][1]);
        EXPECT_EQ(pane[i]->width(), expected[i][2]);
        EXPECT_EQ(pane[i]->height(), expected[i][3]);
    }
    // Changing a fraction (as restored settings do) lays the panes out again.
    quad->getPlug(ZuiPFraction1)->set(0.5f);
    EXPECT_EQ(pane[0]->width(), 500);
    // Fractions outside 0..1 keep to the edges.
    quad->getPlug(ZuiPFraction1)->set(1e20f);
    EXPECT_EQ(pane[0]->width(), 1000);
    EXPECT_EQ(pane[1]->width(), 0);
    quad->getPlug(ZuiPFraction3)->set(-2.0f);
    EXPECT_EQ(pane[0]->height(), 0);
    EXPECT_EQ(pane[2]->height(), 800);

    ZuiQuad* split = new ZuiQuad;
    // With two panes only fraction1 counts here: 0.78 x 200 = 156 for the first, and the second
    // gets the remaining 44. Stacking applies the same fraction to the height, 78 and 22.
    split->getPlug(ZuiPPanes)->set(2);
    ZuiRowCol* first = new ZuiRowCol;
    ZuiRowCol* second = new ZuiRowCol;
    split->addChild(first);
    split->addChild(second);
    split->getPlug(ZuiPFraction1)->set(0.78f);
    split->setSize(200, 100);
    EXPECT_EQ(first->width(), 156);
    EXPECT_EQ(second->x(), 156);
    EXPECT_EQ(second->width(), 44);
    split->getPlug(ZuiPStacked)->set(1);
    EXPECT_EQ(first->y(), 0) << "stacked: the first pane at the bottom";
    EXPECT_EQ(first->height(), 78);
    EXPECT_EQ(second->y(), 78);
    EXPECT_EQ(second->height(), 22);
    delete quad;
    delete split;
}

TEST_F(Widgets, TabberShowsOnePanelAndWraps) {
    ZuiTabber* t = new ZuiTabber;
    ZuiRowCol* panels[3];
    for (auto& p : panels) t->addChild(p = new ZuiRowCol);
    t->setSize(100, 118);
    t->layout();
    EXPECT_EQ(t->currentPanel(), panels[0]);
    EXPECT_TRUE(panels[0]->isVisible());
    EXPECT_FALSE(panels[1]->isVisible());
    // The strip of tabs takes 18 of the 118.
    EXPECT_EQ(panels[0]->height(), 100) << "below the strip of tabs";
    // Starting from tab 0, the third change wraps back to it, and after each one exactly one panel
    // is visible.
    for (int expected : {1, 2, 0}) {
        t->tabChange();
        EXPECT_EQ(t->currentTab(), expected);
        for (int i = 0; i < 3; i++) EXPECT_EQ(panels[i]->isVisible(), i == expected);
    }
    t->getPlug(ZuiPTab)->set(2); // restored settings write the plug
    EXPECT_EQ(t->currentPanel(), panels[2]);
    EXPECT_TRUE(panels[2]->isVisible());
    // An index past the last panel is ignored, neither wrapped nor limited; tab 2 was set just
    // before.
    t->showTab(7);
    EXPECT_EQ(t->currentTab(), 2) << "no such tab";
    delete t;
}

// screenFit and screenCenter use the back end's screen (ZUUI_SCREEN, else 1920x1080);
// containsScreenPoint takes half-open rectangles in screen coordinates.
TEST_F(Widgets, ScreenFitCentreAndPointTests) {
    ZuiWin* win = new ZuiWin;
    win->screenFit();
    EXPECT_EQ(win->width(), 1920);
    EXPECT_EQ(win->height(), 1080);
    win->setSize(400, 300);
    win->screenCenter();
    // Half of what the window leaves free: (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390.
    EXPECT_EQ(win->x(), 760);
    EXPECT_EQ(win->y(), 390);

    ZuiRowCol* inner = new ZuiRowCol;
    win->addChild(inner);
    inner->setGeometry(10, 20, 30, 40);
    // The inner geometry is relative to the window, so on screen it covers x from 760 + 10 = 770
    // up to but not including 800, and y from 390 + 20 = 410 up to but not including 450. The
    // points probe both corners and one pixel beyond each side.
    const struct {
        int x, y;
        bool in;
    } points[] = {{770, 410, true}, {799, 449, true}, {800, 410, false},
                  {770, 450, false}, {769, 430, false}, {785, 409, false}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(inner->containsScreenPoint(p.x, p.y), p.in);
    }
    EXPECT_EQ(inner->getTopWidgetParent(), win);
    delete win;
}

TEST(WidgetScreen, SizeComesFromZuuiScreen) {
    setenv("ZUUI_BACKEND", "headless", 1);
    // Has to be set before the event source is constructed. Removing it right afterwards keeps it
    // from later tests in the process, and shows that screenFit uses the size read at
    // construction.
    setenv("ZUUI_SCREEN", "1280x800", 1);
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    unsetenv("ZUUI_SCREEN");
    ZuiWin* win = new ZuiWin;
    win->screenFit();
    EXPECT_EQ(win->width(), 1280);
    EXPECT_EQ(win->height(), 800);
    delete win;
    delete src;
}

// The registries' sections are empty where no plug-in was loaded: a test of the program that
// ran before may have run the start-up code, which loads them for the process, so the dump is
// made in a child that runs this test alone.
void treeDumpShowsWhatDiffersFromTheClassDefaults() {
    ZuiGlobals::def(ZuiName("gui.zuuiTestInfo"), "hello", ZuiPlug::StringType);
    ZuiWin* win = new ZuiWin;
    win->setName("Main");
    // The quotes check that the dump escapes them.
    win->setTitle("Orvik \"test\"");
    win->setGeometry(0, 0, 200, 100);
    ZuiRowCol* col = new ZuiRowCol;
    col->setName("Desktop 1");
    col->getPlug(ZuiPSpacing)->set(2);
    win->addChild(col);
    ZuiButton* b = new ZuiButton;
    b->setLabel("Load");
    b->setHelp("Load a new script");
    col->addChild(b);
    ZuiTField* info = new ZuiTField;
    // A connected plug is dumped as its source, text<-gui.zuuiTestInfo, and not as the value
    // "hello".
    info->getPlug(ZuiPText)->connect(ZuiGlobals::ref(ZuiName("gui.zuuiTestInfo"), ZuiPlug::StringType, 0));
    col->addChild(info);
    ZuiQuad* q = new ZuiQuad;
    q->setName("mainQuad");
    q->setFractions(0.6f, 0.6f, 0.29f, 0.35f);
    col->addChild(q);
    ZuiRowCol* hidden = new ZuiRowCol(1);
    hidden->setVisible(0);
    q->addChild(hidden);
    // The children were added after the window got its size, so their positions need this pass
    // before the dump.
    win->layout();
    // The column's 100 less the button's 21 and two gaps leaves 75, split 38 and 37 with the odd
    // pixel going to the earlier child. Zero positions and other defaults are omitted. Unlike a
    // row or column, the quad places its hidden child: 0.6 x 200 = 120 wide, and 0.29 x 37 = 10.73
    // rounds to 11 high, at y = 37 - 11 = 26.
    const std::string expected = R"(# zuui-tree 1
ZuiWin "Main" width=200 height=100 title="Orvik \"test\""
  ZuiRowCol "Desktop 1" width=200 height=100 spacing=2
    ZuiButton "" y=79 width=200 height=21 help="Load a new script" label="Load"
    ZuiTField "" y=39 width=200 height=38 text<-gui.zuuiTestInfo
    ZuiQuad "mainQuad" width=200 height=37 fraction1=0.6 fraction2=0.6 fraction3=0.29 fraction4=0.35
      ZuiRowCol "" y=26 width=120 height=11 visible=0 horizontal=1
[panels]
[pctrls]
[groups]
[overlays]
)";
    const std::string all = ZuiTest::dumpTree();
    // Runs in the child process, where a failed EXPECT would not reach the parent's result, hence
    // the separate check macro.
    CHILD_CHECK(all == expected, "the dump:\n" << all);
    // A subtree alone.
    const std::string one = ZuiTest::dumpTree(b);
    // The indentation starts again at the given widget, but y is still relative to its parent, and
    // the registry sections follow even for a subtree.
    CHILD_CHECK(one == "# zuui-tree 1\nZuiButton \"\" y=79 width=200 height=21 "
                       "help=\"Load a new script\" label=\"Load\"\n"
                       "[panels]\n[pctrls]\n[groups]\n[overlays]\n",
                "the button's dump:\n" << one);
    // EXPECT_EXIT needs the process to end by itself with this code; simply returning would count
    // as a failure.
    std::exit(0);
}

TEST_F(Widgets, TreeDumpShowsWhatDiffersFromTheClassDefaults) {
    // The threadsafe style starts the program afresh for this one test. A plain fork would inherit
    // whatever earlier tests had already loaded into the registries. The empty pattern below
    // accepts any error output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(treeDumpShowsWhatDiffersFromTheClassDefaults(), ::testing::ExitedWithCode(0), "");
}

} // namespace
