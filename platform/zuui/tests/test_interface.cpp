// The interface as a person uses it, headless: texts cut to their widgets, tabs, the
// viewer's fit, zoom, status and notices, the pixel analyzer, and the dialogs and the file
// browser a person answers (their keys queued before they run).
#include "zuui_test.h"

#include "fx_kit.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

ZuiPlug* ifSetting(const char* key, ZuiId type = ZuiPlug::PointerType) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

std::string shownOf(ZuiWidget* w) {
    std::vector<ZuiShownText> out;
    w->shownTexts(out);
    std::string all;
    for (const ZuiShownText& t : out) all += t.text + "|";
    return all;
}

class Interface : public ZuiTest::Fixture {
protected:
    void TearDown() override {
        zuiSetDialogsForPerson(-1);
        ZuiTest::Fixture::TearDown();
    }
    // Keys for the next modal dialog, queued before it runs.
    void queueKeys(const std::string& typed, int last = 0) {
        for (char c : typed) queueKey(static_cast<unsigned char>(c));
        if (last) queueKey(last);
    }
    void queueKey(int sym) {
        ZuiMsg* m = new ZuiMsg(ZuiMsg::KeyPress, nullptr);
        m->code = sym;
        src()->queue(m);
    }
};

TEST_F(Interface, TextsAreCutToTheirWidgetsAndTabsShowTheirPanels) {
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 300, 200);
    ZuiButton* narrow = new ZuiButton;
    narrow->setLabel("Force render of current node");
    narrow->setGeometry(0, 0, 56, 21);
    ZuiButton* image = new ZuiButton;
    image->setImages("general/title.stowSqueezed.zui", nullptr, nullptr);
    image->fitToContent();
    win->addChild(narrow);
    win->addChild(image);
    src()->addNow(win);
    // 48 pixels hold eight characters: five and the ellipsis; the whole label is the help.
    EXPECT_EQ(shownOf(narrow), "Force...|");
    EXPECT_EQ(narrow->getPlug(ZuiPHelp)->asString(), ZuiName("Force render of current node"));
    EXPECT_EQ(shownOf(image), "stow|");
    EXPECT_EQ(image->width(), 4 * ZuiCharWidth + 2 * ZuiPad);

    ZuiTabber* tabs = new ZuiTabber;
    ZuiTweekWin* params = new ZuiTweekWin(ZuiName("TW1"));
    params->setTitle("Parameters1");
    ZuiContainer* view = new ZuiContainer;
    view->setName("Node View");
    tabs->addChild(params);
    tabs->addChild(view);
    ZuiWin* tabWin = new ZuiWin;
    tabWin->setGeometry(0, 300, 400, 200);
    tabWin->addChild(tabs);
    tabWin->layout();
    tabs->layout();
    src()->addNow(tabWin);
    EXPECT_EQ(shownOf(tabs), "Parameters1|Node View|");
    std::vector<std::pair<int, int>> boxes;
    tabs->tabBoxes(boxes);
    ASSERT_EQ(boxes.size(), 2u);
    ZuiTest::button(0, true, boxes[1].first + 3, tabs->height() - 5, 0, tabs);
    ZuiTest::button(0, false, boxes[1].first + 3, tabs->height() - 5, 0, tabs);
    EXPECT_EQ(tabs->currentTab(), 1);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(params->isVisible());
    // The dump lists each text with its box in its window.
    const std::string dump = ZuiTest::dumpTree();
    EXPECT_NE(dump.find("  \"Force...\" 4,4,48,13 ZuiButton \"\"\n"), std::string::npos) << dump;
}

TEST_F(Interface, TheViewerFitsZoomsAboutThePointerAndSaysWhyItShowsNothing) {
    renderDefaults();
    ifSetting("gui.viewerZoom", ZuiPlug::FloatType)->set(1.0f);
    ifSetting("script.time", ZuiPlug::FloatType)->set(3.0f);
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 100, 67);
    ZuiViewer* viewer = new ZuiViewer;
    win->addChild(viewer);
    win->layout();
    viewer->makeCurrent();
    ifSetting("gui._viewedNode")->set(static_cast<void*>(nullptr));
    src()->addNow(win);
    ZuiTest::repaint();
    EXPECT_EQ(shownOf(viewer), "no viewed node|");
    EXPECT_EQ(viewer->statusText(), "frame 3  zoom 1:1");

    // A 200x100 image fits at 1:2 (the status line's height left free).
    TestGen* gen = new TestGen;
    GenParams g = frameGenParams(200, 100, 2);
    gen->configure(g);
    ifSetting("gui._viewedNode")->set(static_cast<void*>(gen));
    ZuiTest::repaint();
    EXPECT_EQ(shownOf(viewer), "");
    EXPECT_EQ(viewer->statusText(), "frame 3  200x100  zoom 1:2");
    int ix, iy;
    ASSERT_TRUE(viewer->imagePixelAt(50, 33, ix, iy));
    EXPECT_EQ(ix, 100);
    // The wheel zooms about the pointer: the pixel under it stays there.
    ASSERT_TRUE(viewer->imagePixelAt(20, 30, ix, iy));
    ZuiTest::button(3, true, 20, 30, 0, viewer);
    ZuiTest::button(3, false, 20, 30, 0, viewer);
    EXPECT_FLOAT_EQ(viewer->zoom(), 1.0f);
    int jx, jy;
    ASSERT_TRUE(viewer->imagePixelAt(20, 30, jx, jy));
    EXPECT_NEAR(jx, ix, 1);
    EXPECT_NEAR(jy, iy, 1);
    ZuiTest::key('+', true, 0, viewer);
    EXPECT_EQ(viewer->statusText(), "frame 3  200x100  zoom 2:1");
    ZuiTest::key('f', true, 0, viewer);
    EXPECT_FLOAT_EQ(viewer->zoom(), 0.5f);
    ZuiTest::key('1', true, 0, viewer);
    EXPECT_FLOAT_EQ(viewer->zoom(), 1.0f);

    // The pixel analyzer: the pixel under the pointer at 16 bits and as 0-1 floats, then the
    // minimum, maximum and mean over a dragged box.
    ZuiPixelAnalyzer* analyzer = new ZuiPixelAnalyzer;
    ZuiTest::key('f', true, 0, viewer);
    ASSERT_TRUE(viewer->imagePixelAt(41, 30, ix, iy));
    ZuiTest::motion(41, 30, 0, viewer);
    ASSERT_GE(analyzer->lines().size(), 3u);
    char want[160];
    std::snprintf(want, sizeof want, "16-bit %ld %ld %ld %ld", std::lround(genValue(g, ix, iy, 3) * 65535),
                  std::lround(genValue(g, ix, iy, 2) * 65535), std::lround(genValue(g, ix, iy, 1) * 65535),
                  std::lround(genValue(g, ix, iy, 0) * 65535));
    EXPECT_EQ(analyzer->lines()[1], want);
    std::snprintf(want, sizeof want, "0-1 %.4f", genValue(g, ix, iy, 3));
    EXPECT_EQ(analyzer->lines()[2].substr(0, 10), want);
    int x0, y0, x1, y1;
    viewer->imagePixelAt(30, 20, x0, y0);
    viewer->imagePixelAt(36, 24, x1, y1);
    ZuiTest::button(0, true, 30, 20, 0, viewer);
    ZuiTest::motion(36, 24, 0, viewer);
    ZuiTest::button(0, false, 36, 24, 0, viewer);
    double lo = 1, hi = 0, sum = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const double v = genValue(g, x, y, 3);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
    const std::vector<std::string>& lines = analyzer->lines();
    ASSERT_EQ(lines.size(), 7u);
    std::snprintf(want, sizeof want, "box %d,%d-%d,%d", x0, y0, x1, y1);
    EXPECT_EQ(lines[3].substr(0, std::strlen(want)), want);
    std::snprintf(want, sizeof want, "min %.4f", lo);
    EXPECT_EQ(lines[4].substr(0, std::strlen(want)), want);
    std::snprintf(want, sizeof want, "max %.4f", hi);
    EXPECT_EQ(lines[5].substr(0, std::strlen(want)), want);
    std::snprintf(want, sizeof want, "mean %.4f", sum / ((x1 - x0 + 1) * (y1 - y0 + 1)));
    EXPECT_EQ(lines[6].substr(0, std::strlen(want)), want);
    delete analyzer;

    // A render that fails shows the reason, not a black viewer.
    TestGen* failing = new TestGen;
    failing->configure(frameGenParams(20, 10, 1));
    failing->failFrom = 0;
    ifSetting("gui._viewedNode")->set(static_cast<void*>(failing));
    ZuiTest::repaint();
    EXPECT_EQ(viewer->notice().compare(0, 12, "cannot show "), 0) << viewer->notice();
    EXPECT_EQ(shownOf(viewer).compare(0, 12, "cannot show "), 0);
    ifSetting("gui._viewedNode")->set(static_cast<void*>(nullptr));
    ZuiTest::repaint();
    delete failing;
    delete gen;
}

TEST_F(Interface, APersonAnswersQuestionsWithKeys) {
    zuiSetDialogsForPerson(1);
    queueKeys("n");
    EXPECT_EQ(ZuiModalWin::simpleModal(src(), ZuiName("Warning"), ZuiName("Script hasn't been saved. Save now ?"),
                                       "YES", ZuiKeyReturn, "NO", 'n', "CANCEL", ZuiKeyEscape, nullptr),
              1);
    queueKeys("", ZuiKeyEscape);
    EXPECT_EQ(ZuiModalWin::simpleModal(src(), ZuiName("Warning"), ZuiName("Exit?"), "YES", 'y', "NO",
                                       ZuiKeyEscape, nullptr),
              1);
    // Text: letters are text, Return answers.
    queueKeys("my name", ZuiKeyReturn);
    EXPECT_EQ(ZuiModalWin::askText(src(), ZuiName("Find"), ZuiName("name"), ZuiName("")), ZuiName("my name"));
    queueKeys("x", ZuiKeyEscape);
    EXPECT_TRUE(ZuiModalWin::askText(src(), ZuiName("Find"), ZuiName("name"), ZuiName("a")).isNull());
}

TEST_F(Interface, APersonBrowsesFoldersAndChoosesFilesByTypingTheirNames) {
    zuiSetDialogsForPerson(1);
    TestDir dir;
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / "a folder");
    const char* names[] = {"a b.orv", "q\"uote.orv", "$HOME;x.orv", "-lead.orv", "notes.txt",
                           "plate.0001.tif", "plate.0002.tif", "plate.0003.tif", "sub/inner.orv"};
    for (const char* n : names) writeFile(dir / n, "x");

    ZuiFileBrowserWin* browser = new ZuiFileBrowserWin(4);
    browser->showPerson(dir.path() + "/");
    std::string shown;
    for (const ZuiFileBrowserWin::Listed& e : browser->listed()) shown += e.shown + "|";
    // Folders first, then the scripts only.
    EXPECT_EQ(shown, "a folder/|sub/|$HOME;x.orv|-lead.orv|a b.orv|q\"uote.orv|");
    browser->setShowAll(true);
    shown.clear();
    for (const ZuiFileBrowserWin::Listed& e : browser->listed()) shown += e.shown + "|";
    EXPECT_NE(shown.find("|notes.txt|plate.#.tif 1-3|"), std::string::npos) << shown;

    // Typed names are taken as they are; a folder's name goes into it; Escape cancels.
    for (const char* name : {"$HOME;x.orv", "-lead.orv", "q\"uote.orv", "a b.orv"}) {
        SCOPED_TRACE(name);
        browser->fileNamePlug()->set(ZuiName((dir.path() + "/").c_str()));
        queueKeys(name, ZuiKeyReturn);
        ASSERT_EQ(browser->wait(src()), 1);
        EXPECT_EQ(std::string(browser->fileNamePlug()->asString().text()), dir / name);
    }
    queueKeys("sub", ZuiKeyReturn);
    queueKeys("inner.orv", ZuiKeyReturn);
    browser->fileNamePlug()->set(ZuiName((dir.path() + "/").c_str()));
    ASSERT_EQ(browser->wait(src()), 1);
    EXPECT_EQ(std::string(browser->fileNamePlug()->asString().text()), dir / "sub/inner.orv");
    browser->fileNamePlug()->set(ZuiName((dir.path() + "/").c_str()));
    queueKeys("abc", ZuiKeyEscape);
    EXPECT_EQ(browser->wait(src()), 0);
    EXPECT_NE(ZuiTest::dialogLog().find("answer=cancel\n"), std::string::npos);

    // An image browser lists a sequence once, and the name chosen from it is the sequence's.
    ZuiFileBrowserWin* images = new ZuiFileBrowserWin(2);
    images->showPerson(dir.path() + "/");
    shown.clear();
    for (const ZuiFileBrowserWin::Listed& e : images->listed()) shown += e.shown + "|";
    EXPECT_EQ(shown, "a folder/|sub/|plate.#.tif 1-3|");
    images->clickEntry(2);
    EXPECT_EQ(images->nameField()->text(), ZuiName("plate.#.tif"));
    images->clickEntry(0);
    EXPECT_EQ(images->folder(), dir / "a folder/");
    images->up();
    EXPECT_EQ(images->folder(), dir.path() + "/");
    delete images;
    delete browser;
}

// A folder longer than the list: the wheel scrolls it, Up and Down and the Page keys move
// the selection (lit, its name taken as typed) and the list follows it; the line under the
// list says which entries are shown; Return takes the selected entry.
TEST_F(Interface, ALongFolderListScrollsWithTheWheelAndFollowsTheSelection) {
    zuiSetDialogsForPerson(1);
    TestDir dir;
    // Names without a frame number (numbered names would list as one sequence).
    char name[16];
    auto nameOf = [&](int i) {
        std::snprintf(name, sizeof name, "f%c%c.orv", 'a' + i / 26, 'a' + i % 26);
        return std::string(name);
    };
    for (int i = 0; i < 60; i++) writeFile(dir / nameOf(i), "x");
    ZuiFileBrowserWin* browser = new ZuiFileBrowserWin(4);
    browser->showPerson(dir.path() + "/");
    src()->addNow(browser);
    const int rows = browser->rowsShown();
    ASSERT_GT(rows, 5);
    ASSERT_LT(rows, 60);
    auto shownRange = [&] {
        return std::to_string(browser->firstShown() + 1) + "-" + std::to_string(browser->firstShown() + rows) +
               " of 60";
    };
    // Every row the list shows fits in it, and the position line says which they are.
    std::string tree = ZuiTest::dumpTree(browser);
    EXPECT_NE(tree.find("label=\"" + nameOf(0) + "\""), std::string::npos);
    EXPECT_NE(tree.find("label=\"" + nameOf(rows - 1) + "\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("label=\"" + nameOf(rows) + "\""), std::string::npos);
    EXPECT_NE(tree.find("label=\"1-" + std::to_string(rows) + " of 60 "), std::string::npos) << tree;

    // The wheel over the list: three entries a step, held at the ends; the selection stays.
    ZuiWidget* first = ZuiTest::find(("ZuiFileBrowserWin > ZuiButton[label=" + nameOf(0) + "]").c_str());
    ASSERT_NE(first, nullptr);
    // The list's buttons are made again when it scrolls: the release goes to the place the
    // press went to, not to the button, which is gone by then.
    int fx = 0, fy = 0;
    first->screenPosition(fx, fy);
    ZuiTest::button(4, true, fx + 5, fy + 5, 0, nullptr);
    ZuiTest::button(4, false, fx + 5, fy + 5, 0, nullptr);
    EXPECT_EQ(browser->firstShown(), 3);
    EXPECT_NE(ZuiTest::dumpTree(browser).find("label=\"" + shownRange()), std::string::npos);
    for (int i = 0; i < 40; i++) browser->scrollBy(3);
    EXPECT_EQ(browser->firstShown(), 60 - rows);
    ZuiTest::button(3, true, 5, 5, 0, ZuiTest::find(("ZuiFileBrowserWin > ZuiButton[label=" + nameOf(59) + "]").c_str()));
    EXPECT_EQ(browser->firstShown(), 57 - rows);
    EXPECT_EQ(browser->selected(), -1);

    // Keys: Down selects the first entry (the list goes back to it), Page Down a page further,
    // Up one back; the selected entry is lit and its name is the one typed.
    const struct {
        int key, selected;
    } keys[] = {{ZuiKeyDown, 0}, {ZuiKeyPageDown, rows}, {ZuiKeyUp, rows - 1}, {ZuiKeyPageDown, 2 * rows - 1},
                {ZuiKeyPageDown, std::min(59, 3 * rows - 1)}, {ZuiKeyPageUp, std::min(59, 3 * rows - 1) - rows}};
    for (const auto& k : keys) {
        browser->personKey(k.key);
        SCOPED_TRACE(k.selected);
        ASSERT_EQ(browser->selected(), k.selected);
        EXPECT_GE(k.selected, browser->firstShown());
        EXPECT_LT(k.selected, browser->firstShown() + rows);
        EXPECT_EQ(std::string(browser->nameField()->text().text()), nameOf(k.selected));
        ZuiWidget* lit = ZuiTest::find(("ZuiFileBrowserWin > ZuiButton[label=" + nameOf(k.selected) + "]").c_str());
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->getNthPlug(ZuiPHighlight)->asInt(), 1);
    }
    // Return takes the entry selected with the keys.
    browser->fileNamePlug()->set(ZuiName((dir.path() + "/").c_str()));
    queueKey(ZuiKeyDown);
    queueKey(ZuiKeyDown);
    queueKey(ZuiKeyPageDown);
    queueKey(ZuiKeyReturn);
    ASSERT_EQ(browser->wait(src()), 1);
    EXPECT_EQ(std::string(browser->fileNamePlug()->asString().text()), dir / nameOf(1 + rows));
    delete browser;
}

} // namespace
