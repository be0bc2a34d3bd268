// Runs of orvx's interface, headless, driven by driver files: how it starts, the default
// layout's widget tree, the UI start-up code of the installation, the test directories and
// the user, templates, the persistent settings, and the updater's modes.
#include "orvx_run.h"
#include "ppm_image.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The line of a tree dump that names a widget.
std::string treeLineOf(const std::string& t, const std::string& what) {
    const size_t at = t.find(what);
    if (at == std::string::npos) return "";
    const size_t begin = t.rfind('\n', at) + 1;
    return t.substr(begin, t.find('\n', at) - begin);
}

struct Gui : Orvx {
    // An include directory of this test's own, after the test operators' directory.
    std::string inc() {
        const std::string d = dir / "inc";
        std::filesystem::create_directories(d + "/startup/ui/templates");
        return d;
    }
    // Runs orvx with a driver; the tree is dumped at exit into dir/tree.txt.
    Result runGui(std::vector<std::string> words, const std::string& driver,
                  std::map<std::string, std::string> env = {}) {
        writeFile(dir / "driver.txt", driver);
        env.emplace("ZUUI_DRIVER", dir / "driver.txt");
        env.emplace("ZUUI_DUMP", dir / "tree.txt");
        env.emplace("ZUUI_STRICT", "1");
        env.emplace("ZU_INCLUDE_PATH", std::string(ORVX_TEST_DIR) + ";" + inc());
        return run(words, env);
    }
    std::string tree() { return readFile(dir / "tree.txt"); }
    // The line of the tree dump that names a widget.
    std::string treeLine(const std::string& what) { return treeLineOf(tree(), what); }
};

const char* const reportSettings =
    "run OrvxLog(stringf(\"runLevel=%d same=%d cacheMode=%d render=%d speed=%g zoom=%g "
    "mem=%d\", sys.runLevel, script.currentScript == gui._tweakedNode, "
    "ZuiScript1.settings.cacheMode, ZuiScript1.settings.render, gui._virtualSliderSpeed, "
    "gui.viewerZoom, cache.cacheMemory));\n";

// No words, a bare script file and -gui all start the interface; its loop returns, and the
// status is 0, or 1 when errors were counted.
TEST_F(Gui, StartsTheInterfaceWhicheverWayItIsAskedFor) {
    const std::string script = comp("comp.orv");
    const struct {
        std::vector<std::string> words;
        const char* report;
    } cases[] = {
        {{}, "runLevel=1 same=1 cacheMode=2 render=0 speed=0.25 zoom=1 mem=100"},
        {{script}, "runLevel=1 same=1 cacheMode=2 render=0 speed=0.25 zoom=1 mem=100"},
        {{"-gui"}, "runLevel=1 same=1 cacheMode=2 render=0 speed=0.25 zoom=1 mem=100"},
        {{"-gui", "-proxyscale", "0.5", "-cpus", "3"},
         "runLevel=1 same=1 cacheMode=2 render=0 speed=0.25 zoom=2 mem=300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "no words" : c.words.back());
        std::remove(log().c_str());
        std::vector<std::string> words = {"-mem", "100", "-cpus", "1"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Result r = runGui(words, reportSettings);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, std::string("Velar Works Orvik v2.42.1002\n") + stagedPlugins());
        EXPECT_EQ(readFile(log()), std::string(c.report) + "\n");
    }
    Result r = runGui({}, "run OrvxLog(\"before\");\nrun no_such_function();\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("zuui: driver line 2: the script failed"), std::string::npos) << r.err;
}

// The golden dump of a layout; with ZU_UPDATE_GOLDEN set in the environment the test writes
// the dump it got there instead (after a deliberate change of the layout).
std::string golden(const char* name, const std::string& got) {
    const std::string path = std::string(ZU_TEST_SOURCE_DIR) + "/golden/" + name;
    if (std::getenv("ZU_UPDATE_GOLDEN")) writeFile(path, got);
    return readFile(path);
}

TEST_F(Gui, DefaultLayoutDump) {
    Result r = runGui({}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(), golden("default-layout.tree", tree()));

    // Two screens: other fractions.
    writeFile(inc() + "/startup/dualhead.h", "gui.dualHead = 1;\n");
    r = runGui({}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(treeLine("ZuiQuad \"mainQuad\"").find(
                  "fraction1=0.4 fraction2=0.58 fraction3=0.375 fraction4=0.375"),
              std::string::npos)
        << treeLine("ZuiQuad");
}

// The UI start-up code: headers of every startup/ui directory in name order (".h" and ".H",
// regular files only, hidden ones passed over), then the user's settings/defaultui.h unless
// -defaultsettings; a header that fails ends the program.
TEST_F(Gui, RunsTheUiStartupFiles) {
    const std::string ui = inc() + "/startup/ui";
    writeFile(ui + "/b.H", "OrvxLog(\"b.H\");\n");
    writeFile(ui + "/a.h", "OrvxLog(\"a.h\");\n");
    writeFile(ui + "/.hidden.h", "OrvxLog(\"hidden\");\n");
    writeFile(ui + "/x.so.1", "not a library\n");
    writeFile(ui + "/notes.txt", "OrvxLog(\"notes\");\n");
    std::filesystem::create_directories(ui + "/folder.h");
    writeFile(ui + "/nolabel.h", "xuiMenuItem(\"File\", \"\", \"xuiStow();\");\n");
    std::filesystem::create_directories(dir / "velar/settings");
    writeFile(dir / "velar/settings/defaultui.h", "OrvxLog(\"defaultui\");\n");

    Result r = runGui({}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "a.h\nb.H\ndefaultui\n");
    EXPECT_NE(r.err.find("warning: " + ui + "/nolabel.h: menu entry without a label"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(count(r.err, "without a label"), 1u) << "each entry is reported once";

    std::remove(log().c_str());
    r = runGui({"-defaultsettings"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "a.h\nb.H\n");

    // A directory in the place of the user's file is passed over like any non-file.
    std::remove(log().c_str());
    std::filesystem::remove(dir / "velar/settings/defaultui.h");
    std::filesystem::create_directories(dir / "velar/settings/defaultui.h");
    r = runGui({}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "a.h\nb.H\n");

    writeFile(ui + "/c.h", "this does not compile\n");
    r = runGui({}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: unable to execute UI startup code"), std::string::npos) << r.err;
}

// Templates' pending script settings apply when no script file was given.
TEST_F(Gui, TemplatesApplyOnlyWithoutAScriptFile) {
    writeFile(inc() + "/startup/ui/templates/range.h", "SetTimeRange(\"5-9\");\n");
    const std::string driver = "run OrvxLog(ZuiScript1.timeRange);\n";
    Result r = runGui({}, driver);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "5-9\n");
    std::remove(log().c_str());
    r = runGui({comp("comp.orv")}, driver);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(log()), "5-9\n");
}

// A UI start-up file binds parameter controls by name through the installed declarations:
// the first parameter window shows them for the node it is given; the "row" menu of the
// start-up file pops up on a row (the menu bar has none) and runs its command.
TEST_F(Gui, StartupFilesBindParameterControls) {
    writeFile(inc() + "/startup/ui/zcontrols.h",
              "xuxDefToggle(\"OrvxSource.fail\", \"a.zui|a.focus.zui\", \"b.zui\");\n"
              "xuxDefExprToggle(\"OrvxSource.height\");\n"
              "xuiMenuItem(\"row\", \"Log\", \"OrvxLog(\\\"row menu\\\");\");\n");
    const std::string script = dir / "tweak.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"4\", \"1\");\n");
    Result r = runGui({script}, "run OrvxTweak(\"Src\");\n"
                                "popup ZuiTweekWin[name=TW1] > ZuiTogglePCtrl > ZuiButton:0\n"
                                "press ZuiMenuEntry[label=Log]\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "row menu\n");
    const std::string t = tree();
    EXPECT_NE(t.find("ZuiTweek \"TW1\" width=768 height=333 node=ZuiScript1.Src"), std::string::npos) << t;
    EXPECT_NE(treeLine("image=\"b.zui\"").find("ZuiToggle \"\" x=76 width=14 height=28 image=\"b.zui\" state=1"),
              std::string::npos)
        << treeLine("image=\"b.zui\"");
    const std::string field = treeLine("text=\"4\"");
    EXPECT_NE(field.find("ZuiTField"), std::string::npos) << t;
    EXPECT_EQ(t.find("label=\"row\""), std::string::npos) << "no row menu in the menu bar";
    EXPECT_NE(t.find("OrvxSource.fail ZuiTogglePCtrl::buildPCtrl\nOrvxSource.height ZuiETogglePCtrl::buildPCtrl\n"),
              std::string::npos);
}

// A track row of the Tracker's panel: its pop-up menu lists the track commands of the
// installed start-up files, and saving with a file chosen appends the track's block to the
// file (".txt" added), once per save.
TEST_F(Gui, TrackRowMenuSavesTheTrack) {
    const std::string script = dir / "track.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"4\", \"1\");\n"
                      "T = Tracker(Src, \"1\", \"1/16\", \"luminance\", 0.75, \"use start frame\", 0.5, "
                      "\"stop\", 0, 1, \"corner\", \"Linear(0,2@1,6@3)\", 3, 0.9, 1, 3, 2, 4, 0, 4, 1, 5, 2, 3, "
                      "1, 1);\n");
    const std::string saved = dir / "corner";
    const std::string save = "file " + saved + "\npress ZuiWin[title=row] > ZuiMenuEntry[label=Save Track File...]\n";
    Result r = runGui({script}, "run OrvxTweak(\"T\");\n"
                                "popup ZuiTweekWin[name=TW1] > ZuiTrackPCtrl:0 > ZuiTrackTField\n"
                                "dump tree " + dir / "menu.txt" + " ZuiWin[title=row]\n" +
                                save + save);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string menu = readFile(dir / "menu.txt");
    size_t at = 0;
    for (const char* label : {"Load Track...", "Link Track...", "Load Track File...", "Save Track File...",
                              "Clear Track", "Average Tracks...", "Smooth Track..."}) {
        at = menu.find(std::string("label=\"") + label + "\"", at);
        EXPECT_NE(at, std::string::npos) << label << "\n" << menu;
    }
    const std::string block = "TrackName corner\n"
                              "   Frame             X             Y   Correlation\n"
                              "    1.00         2.000         3.000         0.900 \n"
                              "    3.00         6.000         3.000         0.900 \n"
                              "\n";
    EXPECT_EQ(readFile(saved + ".txt"), block + block);
}

// The controls of a real node, through the interface: the Constraint's "type" by the key
// registered at load, a radio row and a browse row bound by a start-up file; a click, a press
// and a file chosen in the browser reach the node's plugs.
TEST_F(Gui, ControlsEditARealNode) {
    writeFile(inc() + "/startup/ui/zcontrols.h",
              "xuxDefRadioBtnCtrl(\"Constraint.field\", 0, 1, 0, \"0|Top\", \"1|Bottom\");\n"
              "xuxDefBrowseCtrl(\"Constraint.channels\", 2);\n");
    const std::string script = dir / "constraint.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"4\", \"0\");\n"
                      "C = Constraint(Src, Src, \"0\", \"21\");\n");
    Result r = runGui({script}, "run OrvxTweak(\"C\");\n"
                                "press ZuiConstraintTypePCtrl > ZuiToggle:3\n"
                                "press ZuiRadioPCtrl > ZuiToggle:1\n"
                                "file /chosen/file.tif\n"
                                "press ZuiBrowsePCtrl > ZuiButton[label=browse]\n"
                                "run OrvxLog(stringf(\"%d %d %s\", ZuiScript1.C.type, ZuiScript1.C.field, "
                                "ZuiScript1.C.channels));\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "29 1 /chosen/file.tif\n");
    EXPECT_NE(tree().find("ZuiConstraintTypePCtrl"), std::string::npos);
}

// A setting in the user's defaultui.h reaches the setting, the script plug that it follows,
// and the widget it names.
TEST_F(Gui, UserSettingsAreRestored) {
    std::filesystem::create_directories(dir / "velar/settings");
    writeFile(dir / "velar/settings/defaultui.h",
              "xuiSetting(\"globals.noodleTension\", \"0.75\");\n"
              "xuiSetting(\"mainQuad\", \"0.45 0.55 0.25 0.3\");\n"
              "xuiSetting(\"globals.renderModeTog\", \"2\");\n");
    Result r = runGui({}, "run OrvxLog(stringf(\"%g %g %d\", gui.nodeView.noodleTension, "
                          "ZuiScript1.noodleTension, gui.updateMode));\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "0.75 0.75 2\n");
    EXPECT_NE(treeLine("ZuiQuad \"mainQuad\"").find(
                  "fraction1=0.45 fraction2=0.55 fraction3=0.25 fraction4=0.3"),
              std::string::npos)
        << treeLine("ZuiQuad");
}

// The updater renders the viewed node when its update plug is pulled (twice at start) in
// modes 1 and 2, not in 0; the force-render button renders once and leaves the mode. (The
// viewer pulls the image it shows whatever the mode, so the updater's own count is read.)
TEST_F(Gui, UpdaterFollowsItsMode) {
    const std::string strips = dir / "strips.txt";
    const std::string script = dir / "view.orv";
    writeFile(script, "Cnt = OrvxCount(\"8\", \"8\", \"1\", \"" + strips + "\");\nOrvxView(Cnt);\n");
    Result r;
    for (int mode : {1, 2, 0}) {
        SCOPED_TRACE(mode);
        writeFile(inc() + "/startup/mode.h", "gui.updateMode = " + std::to_string(mode) + ";\n");
        std::remove(strips.c_str());
        r = runGui({script}, "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(treeLine("ZuiUpdater \"").find(mode ? "renders=2" : "mode<-gui.updateMode"),
                  std::string::npos)
            << treeLine("ZuiUpdater \"");
        if (!mode) {
            EXPECT_EQ(treeLine("ZuiUpdater \"").find("renders="), std::string::npos);
        }
    }
    r = runGui({script}, "press ZuiButton[help=Force render of current node]\n"
                         "run OrvxLog(stringf(\"mode=%d\", gui.updateMode));\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "mode=0\n");
    EXPECT_NE(treeLine("ZuiUpdater \"").find("renders=1"), std::string::npos) << treeLine("ZuiUpdater \"");
    EXPECT_NE(treeLine("undoButton").find("active=0"), std::string::npos);
    EXPECT_NE(treeLine("redoButton").find("active=0"), std::string::npos);
}

} // namespace

namespace {

// The gui.hsp layout (orvx -gui 1): its tree, the settings it sets, the web panel that
// never starts its browser.
TEST_F(Gui, HesperLayoutDump) {
    const std::string ran = dir / "browser-ran";
    writeFile(inc() + "/startup/browser.h", "sys.webBrowser = \"/usr/bin/touch " + ran + "\";\n");
    Result r = runGui({"-gui", "1"},
                      "run OrvxLog(stringf(\"%d %d %d %d\", gui._renderQ != 0, "
                      "gui.hesperBottomTabber != 0, gui.hesperTopRightTabber != 0, "
                      "gui._currentViewer != 0));\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "1 1 1 1\n");
    const std::string browser = "program=\"/usr/bin/touch @ \"", here = "program=\"/usr/bin/touch " + ran + " \"";
    std::string got = tree();
    if (got.find(here) != std::string::npos) got.replace(got.find(here), here.size(), browser);
    EXPECT_EQ(got, golden("hesper-layout.tree", got));
    EXPECT_FALSE(exists(ran)) << "the web panel starts no process";
    EXPECT_EQ(tree().find("Pixel Analyzer"), std::string::npos);

    writeFile(inc() + "/startup/analyzer.h", "gui.showPixelAnalyzer = 1;\n");
    r = runGui({"-gui", "1"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(tree().find("ZuiScrollCtrl \"Pixel Analyzer\""), std::string::npos);
}

// The panel keys of the gui.hsp layout, through driver key lines: space over a tab
// container maximises its panel with the time bar and hides the main split, space again
// restores (the tree as it was); Tab, or space with 0x40 while nothing is maximised, moves
// to the next tab; a pointer over no container changes nothing.
TEST_F(Gui, HesperPanelKeys) {
    const std::string bottom = "ZuiQuad[name=Globals]", topRight = "ZuiViewCtrl[name=Viewer]",
                      left = "ZuiNodeView[name=Node View]:0", outside = "ZuiRowCol[name=hspBar]";
    struct Case {
        const char* what;
        std::vector<std::string> keys; // driver key lines
        std::vector<std::string> lines; // lines the final tree holds
        bool sameAsStart;
    };
    const std::string maxRow = "  ZuiRowCol \"\" width=1920 height=1080\n";
    const Case cases[] = {
        {"space over the bottom container", {"key space at " + bottom},
         {"  ZuiQuad \"\" width=1920 height=1080 visible=0 panes=2 stacked=1", maxRow,
          "    ZuiQuad \"Globals\" y=28 width=1920 height=1052 panes=2 fraction1=0.78\n",
          "    ZuiTimeBar \"\" width=1920 height=28 horizontal=1\n"},
         false},
        {"space over the top-right container", {"key space at " + topRight},
         {maxRow, "    ZuiViewCtrl \"Viewer\" y=28 width=1920 height=1052\n"}, false},
        {"space over the left container", {"key space at " + left},
         {maxRow, "    ZuiNodeView \"Node View\" y=28 width=1920 height=1052\n"}, false},
        {"space again restores", {"key space at " + topRight, "key space at " + outside}, {}, true},
        {"space with 0x40 while maximised restores",
         {"key space at " + left, "key space state=0x40 at " + outside}, {}, true},
        {"Tab: the next tab", {"key Tab at " + topRight},
         {"ZuiTabber \"\" y=28 width=1344 height=642 tab=1\n"}, false},
        {"Tab wraps", {"key Tab at " + bottom, "key Tab at ZuiCEView", "key Tab at ZuiTweekWin[name=TW1]",
                       "key Tab at ZuiTimeView"},
         {"    ZuiTabber \"\" width=1920 height=377\n"}, false},
        {"space with 0x40: the next tab", {"key space state=0x40 at " + left},
         {"ZuiTabber \"\" width=576 height=649 tab=1\n"}, false},
        {"over no container", {"key space at " + outside, "key Tab at " + outside}, {}, true},
        {"other keys change nothing", {"key a at " + topRight, "key Return at " + bottom}, {}, true},
    };
    Result r = runGui({"-gui", "1"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string start = tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string driver;
        for (const std::string& k : c.keys) driver += k + "\n";
        r = runGui({"-gui", "1"}, driver);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string t = tree();
        if (c.sameAsStart) {
            EXPECT_EQ(t, start);
        }
        for (const std::string& line : c.lines) EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
    }
    // The default layout has no panel keys.
    r = runGui({}, "key space at ZuiNodeView[name=Node View]\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(), readFile(std::string(ZU_TEST_SOURCE_DIR) + "/golden/default-layout.tree"));
}

} // namespace

namespace {

// The script and file commands, with their dialogs answered by the driver in strict mode.
struct GuiCommands : Gui {
    // A script as orvx saves it (so that it needs no saving until it is edited).
    std::string saved(const std::string& name) {
        const std::string path = dir / name;
        Result r = run({"-script", comp("src-" + name), "-savescript", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    std::string dialogs() { return readFile(dir / "dialogs.txt"); }
    static constexpr const char* edit = "run OrvxSet(ZuiScript1.Src, \"width\", \"100\");\n";
    Result runCommands(std::vector<std::string> words, const std::string& lines) {
        return runGui(words, lines + "dump log " + (dir / "dialogs.txt") + "\n");
    }
};

const char* const overwrite = "modal title=\"Warning\" message=\"       File already exists. "
                              "Overwrite ?     \" buttons=\"   OK   \":65293,\" Cancel \":65307";
const char* const askSave = "modal title=\"Warning\" message=\"Script hasn't been saved. Save "
                            "now ?\" buttons=\"YES\":65293,\"NO\":110,\"CANCEL\":65307";

TEST_F(GuiCommands, SaveAQuickSaveAndTheAutosaveNames) {
    const std::string script = saved("named.orv");
    Result r = runCommands({script}, std::string(edit) + "run xuiSaveScript();\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dialogs(), "") << "a named script is saved without a question";
    const size_t at = r.err.find("info: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    // "info: Sun Dec 13 17:04:05 2026: saved script as <name>"
    EXPECT_EQ(line.size(), std::string("info: Sun Dec 13 17:04:05 2026: saved script as ").size() + script.size()) << line;
    const std::string tail = ": saved script as " + script;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    EXPECT_NE(readFile(script).find("OrvxSource(100, 32, 0)"), std::string::npos);

    for (const char* name : {"autoSave3.orv", "AUTOSAVE.orv"}) {
        SCOPED_TRACE(name);
        const std::string autosave = saved(name);
        const std::string before = readFile(autosave);
        r = runCommands({autosave}, std::string(edit) + "file cancel\nrun xuiSaveScript();\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dialogs(), "file mode=5 start=\"" + autosave + "\" option=0 answer=cancel\n");
        EXPECT_EQ(readFile(autosave), before);
    }
}

// Save as: the overwrite question, the names the save browser gives, a failing save.
TEST_F(GuiCommands, SaveAsAnswers) {
    const std::string script = saved("mine.orv");
    const std::string other = saved("other.orv");
    const std::string before = readFile(other);
    struct Case {
        const char* what;
        std::string lines;
        std::string written; // the file that must hold the edit, "" for none
        std::string log;     // a line the dialog log holds
    };
    const Case cases[] = {
        {"cancel leaves the file", "file " + other + "\nanswer 1\n", "", std::string(overwrite) + " answer=1"},
        {"OK overwrites", "file " + other + "\nanswer 0\n", other, std::string(overwrite) + " answer=0"},
        {"x.ORV gets .orv", "file " + dir / "x.ORV" + "\n", dir / "x.ORV.orv", "file mode=5"},
        {"x gets .orv", "file " + dir / "x" + "\n", dir / "x.orv", "file mode=5"},
        {"x.orv stays", "file " + dir / "y.orv" + "\n", dir / "y.orv", "file mode=5"},
        {"a failing save", "file " + dir / "missing/dir/z.orv" + "\nanswer 0\n", "",
         "modal title=\"Warning\" message=\"       Error saving script     \" buttons=\"   OK   \":65293 answer=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(other, before);
        Result r = runCommands({script}, std::string(edit) + c.lines + "run xuiSaveScriptAs();\n");
        // A failed save is an error: the status says so.
        EXPECT_EQ(r.status, c.log.find("Error saving") != std::string::npos ? 1 : 0) << r.err;
        EXPECT_NE(dialogs().find(c.log), std::string::npos) << dialogs();
        if (c.written.empty()) {
            EXPECT_EQ(readFile(other), before);
        }
        else {
            EXPECT_NE(readFile(c.written).find("OrvxSource(100, 32, 0)"), std::string::npos) << c.written;
        }
    }
    EXPECT_FALSE(exists(dir / "missing"));
    EXPECT_EQ(readFile(script).find("OrvxSource(100"), std::string::npos) << "the script's own file is intact";
}

// Asking to save, and loading: CANCEL changes nothing and opens no browser; NO loads
// without saving; YES saves first and stops when that fails; a cancelled browser loads
// nothing.
TEST_F(GuiCommands, LoadAnswers) {
    const std::string script = saved("first.orv");
    const std::string second = saved("second.orv");
    writeFile(second, readFile(second) + "Extra = OrvxSource(8, 8, 0);\n");
    const std::string report = "run OrvxLog(stringf(\"%s %d %d\", ZuiScript1.scriptName, "
                               "ZuiScript1._saveSettings, gui._tweakedNode == 0));\n";
    struct Case {
        const char* what;
        bool edited;
        std::string lines;
        std::string report;  // what the log holds after
        bool saved;          // the edit reached first.orv
        std::string dialogs; // a line the dialog log holds ("" none at all)
    };
    const Case cases[] = {
        {"unchanged: no question", false, "file " + second + " option=1\n",
         second + " -1 1", false, "file mode=4 start=\"" + script + "\" option=0 answer=\"" + second + "\" chosen option=1"},
        {"option 0 gives 2", false, "file " + second + "\n", second + " 2 1", false, "file mode=4"},
        {"cancel", true, "answer 2\n", script + " -1 0", false, std::string(askSave) + " answer=2\n"},
        {"no", true, "answer 1\nfile " + second + "\n", second + " 2 1", false, std::string(askSave) + " answer=1"},
        {"yes", true, "answer 0\nfile " + second + "\n", second + " 2 1", true, std::string(askSave) + " answer=0"},
        {"a cancelled browser", false, "file cancel\n", script + " -1 0", false, "answer=cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log().c_str());
        const std::string before = readFile(script);
        Result r = runCommands({script}, (c.edited ? std::string(edit) : "") + c.lines +
                                             "run xuiLoadScript();\n" + report);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(log()), c.report + "\n");
        EXPECT_NE(dialogs().find(c.dialogs), std::string::npos) << dialogs();
        if (c.what == std::string("cancel")) {
            EXPECT_EQ(dialogs().find("file mode"), std::string::npos);
        }
        EXPECT_EQ(readFile(script).find("OrvxSource(100") != std::string::npos, c.saved);
        if (c.saved) writeFile(script, before);
        if (c.report.rfind(second, 0) == 0) {
            EXPECT_NE(tree().find("cursor=\"cursors/arrow.zui\""), std::string::npos);
        }
    }

    // YES with a save that does not happen (an autosave name opens the save browser, which
    // is cancelled): the load stops before its browser.
    const std::string autosave = saved("autosaveLoad.orv");
    std::remove(log().c_str());
    Result r = runCommands({autosave}, std::string(edit) + "answer 0\nfile cancel\n"
                                                            "run xuiLoadScript();\n" + report);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), autosave + " -1 0\n");
    EXPECT_NE(dialogs().find(std::string(askSave) + " answer=0\nfile mode=5"), std::string::npos)
        << dialogs();
    EXPECT_EQ(dialogs().find("file mode=4"), std::string::npos) << dialogs();
}

// New, reload, add; each answers the commands' dialogs.
TEST_F(GuiCommands, NewReloadAndAdd) {
    const std::string script = saved("base.orv");
    const std::string more = dir / "more.orv";
    writeFile(more, "More = OrvxSource(\"16\", \"16\", \"0\");\n");
    const std::string count = "run OrvxLog(stringf(\"%s %d\", ZuiScript1.scriptName, "
                              "gui._tweakedNode == script.currentScript));\n";
    Result r = runCommands({script}, "run OrvxLog(stringf(\"%d\", xuiNewScript()));\n" + count);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "1\n 1\n");
    std::remove(log().c_str());
    r = runCommands({script}, std::string(edit) + "answer 2\nrun OrvxLog(stringf(\"%d\", xuiNewScript()));\n");
    EXPECT_EQ(readFile(log()), "0\n") << "cancelled";
    std::remove(log().c_str());
    r = runCommands({script}, "run xuiAddScript(\"" + more + "\");\n"
                              "run OrvxLog(stringf(\"%d\", ZuiScript1.More.width));\n"
                              "file cancel\nrun OrvxLog(stringf(\"%d\", xuiAddScript(0)));\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "16\n1\n");
    std::remove(log().c_str());
    r = runCommands({}, "file " + script + "\nrun xuiReloadScript();\n" + count);
    EXPECT_EQ(readFile(log()), script + " 0\n") << "without a file, reload asks for one";
}

// IFileIn makes a FileIn per selected entry (the output of the first in list order), or one
// for the typed name; a leading ':' stays part of the name. IFileOut makes a FileOut.
TEST_F(GuiCommands, FileInputsAndOutputs) {
    const std::string script = saved("files.orv");
    const std::string out = dir / "after.orv";
    Result r = runCommands(
        {script}, "file typed.tif dir=/pics/ select=a.tif,sub/,b.tif,c.tif\n"
                  "run OrvxLogPlug(IFileIn(), \"imageName\");\n"
                  "file :odd.tif\nrun OrvxLogPlug(IFileIn(), \"imageName\");\n"
                  "file out.tif\nrun OrvxLogPlug(IFileOut(), \"imageName\");\n"
                  "file cancel\nrun OrvxLogPlug(IFileOut(), \"imageName\");\n"
                  "run OrvxLog(uncFileName(\"/pics/a.tif\"));\n"
                  "file " + out + "\nrun xuiSaveScriptAs();\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(readFile(log()));
    std::string l;
    // FileIn keeps names in their network form.
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::getline(lines, l);
    EXPECT_TRUE(endsWith(l, "/pics/a.tif")) << l;
    std::getline(lines, l);
    EXPECT_EQ(l, ":odd.tif") << "a literal name, never an expression";
    std::getline(lines, l);
    EXPECT_EQ(l, "out.tif");
    std::getline(lines, l);
    EXPECT_EQ(l, "null");
    std::getline(lines, l);
    EXPECT_EQ(l.rfind("//", 0), 0u) << l;
    // The three selected files, each a FileIn of the script; the directory entry made none.
    const std::string text = readFile(out);
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        EXPECT_NE(text.find(std::string("/pics/") + name + "\", \"Auto\", 0, 0);"),
                  std::string::npos)
            << name << "\n" << text;
    EXPECT_EQ(text.find("/pics/sub"), std::string::npos);
    EXPECT_EQ(text.find("typed.tif"), std::string::npos);
    EXPECT_NE(text.find("FileOut(0, \"out.tif\""), std::string::npos) << text;
}

} // namespace

namespace {

// Loading empties the user-settings registry; a cancelled browser leaves it.
TEST_F(GuiCommands, LoadingFlushesTheRegistryUnlessCancelled) {
    const std::string script = saved("reg.orv");
    const std::string show = "run OrvxLog(stringf(\"[%s]\", GetKey(\"zuuiTestKey\")));\n";
    Result r = runCommands({script}, "run SetKey(\"zuuiTestKey\", \"kept\");\n"
                                     "file cancel\nrun xuiLoadScript();\n" + show +
                                     "file " + script + "\nrun xuiLoadScript();\n" + show);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "[kept]\n[]\n");
}

} // namespace

namespace {

// Each way out: CANCEL keeps the program running, NO ends it with the code, YES saves first
// and keeps running when the save fails; a busy render queue asks again; the busy cursor is
// on the main window when the program ends.
TEST_F(GuiCommands, ExitPaths) {
    const std::string script = saved("exit.orv");
    const std::string after = "run OrvxLog(\"still running\");\n";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::string lines;
        int status;
        bool running; // the lines after the exit ran
        bool savedEdit;
        std::string dialog; // a line of the dialog log ("" none)
    };
    const Case cases[] = {
        {"unchanged: no question", {script}, "run xuiExit(4);\n", 4, false, false, ""},
        {"cancel", {script}, std::string(edit) + "answer 2\nrun xuiExit(0);\n", 0, true, false,
         std::string(askSave) + " answer=2"},
        {"no", {script}, std::string(edit) + "answer 1\nrun xuiExit(3);\n", 3, false, false,
         std::string(askSave) + " answer=1"},
        {"yes saves first", {script}, std::string(edit) + "answer 0\nrun xuiExit(0);\n", 0, false,
         true, std::string(askSave) + " answer=0"},
        {"errors make code 0 a failure", {script},
         "run loadPlugin(\"" + dir / "none.so" + "\");\nrun xuiExit(0);\n", 1, false, false, ""},
        {"the window's close request asks too", {script}, std::string(edit) + "answer 2\nclose\n",
         0, true, false, std::string(askSave) + " answer=2"},
        {"busy queue, NO keeps running", {script, "-gui", "1"},
         "run OrvxMarkQueueBusy();\nanswer 1\nrun xuiExit(0);\n", 0, true, false,
         "modal title=\"Warning\" message=\"Remote rendering is in progress.  Exiting Hesper will "
         "prevent completion of queued jobs.   Exit anyway?\" buttons=\"YES\":121,\"NO\":65293 "
         "answer=1"},
        {"busy queue, YES ends", {script, "-gui", "1"},
         "run OrvxMarkQueueBusy();\nanswer 0\nrun xuiExit(0);\n", 0, false, false, "answer=0"},
    };
    const std::string before = readFile(script);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(script, before);
        std::remove(log().c_str());
        std::remove((dir / "dialogs.txt").c_str());
        Result r = runGui(c.words, c.lines + "dump log " + (dir / "dialogs.txt") + "\n" + after);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(readFile(log()) == "still running\n", c.running) << readFile(log());
        EXPECT_EQ(readFile(script).find("OrvxSource(100") != std::string::npos, c.savedEdit);
        // The dialog log is dumped by a later line, which runs only when the program goes on.
        if (c.running && !c.dialog.empty()) {
            EXPECT_NE(dialogs().find(c.dialog), std::string::npos) << dialogs();
        }
        if (!c.running) {
            EXPECT_NE(treeLine("ZuiMainWin").find("cursor=\"cursors/hourglass.zui\""), std::string::npos)
                << treeLine("ZuiMainWin");
        }
    }
    // A failing save at exit keeps the program running.
    const std::string autosave = saved("autosave.orv");
    Result r = runGui({autosave}, std::string(edit) + "answer 0\nfile " + dir / "no/such/x.orv" +
                                      "\nanswer 0\nrun xuiExit(0);\n" + after);
    EXPECT_EQ(r.status, 1) << "the failed save is an error";
    EXPECT_EQ(readFile(log()), "still running\n");
}

// The GUI settings file: its names, saving, loading back, and each failure.
TEST_F(GuiCommands, GuiSettingsFiles) {
    const std::string settings = dir / "velar/settings/";
    const struct {
        const char* chosen;
        const char* file;
    } names[] = {{"mine", "mine.h"}, {"mine.h", "mine.h"}, {"mine.hh", "mine.hh.h"}, {"mine.H", "mine.H.h"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.chosen);
        std::filesystem::remove_all(dir / "velar");
        Result r = runGui({}, std::string("file ") + n.chosen + "\nrun xuiGUISettings(0);\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(readFile(settings + n.file).find("xuiSetting(\"globals.noodleTension\", \"0.25\");"),
                  std::string::npos)
            << readFile(settings + n.file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings),
                                std::filesystem::directory_iterator()),
                  1) << "no temporary file left";
    }
    // Saved, changed, loaded back.
    const std::string report = "run OrvxLog(stringf(\"%g\", gui.nodeView.noodleTension));\n";
    Result r = runGui({}, "set gui.nodeView.noodleTension 0.5\nfile mine\nrun xuiGUISettings(0);\n"
                          "set gui.nodeView.noodleTension 0.9\n" + report +
                          "file mine.h\nrun xuiGUISettings(1);\n" + report);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "0.9\n0.5\n");

    struct Failure {
        const char* what;
        std::string lines;
        std::string err;    // in stderr
        std::string dialog; // in the dialog log
    };
    writeFile(settings + "empty.h", "");
    writeFile(settings + "broken.h", "this is not a script;\n");
    std::filesystem::create_directories(settings + "taken.h");
    const Failure failures[] = {
        {"an empty file", "file empty.h\nrun xuiGUISettings(1);\n", "warning: unable to load UI settings", ""},
        {"a file that does not run", "file broken.h\nrun xuiGUISettings(1);\n",
         "warning: unable to load UI settings", ""},
        {"an unreadable file", "file gone.h\nanswer 0\nrun xuiGUISettings(1);\n", "",
         "message=\"The file " + settings + "gone.h could not be read\" buttons=\"OK\":65293"},
        {"a file that cannot be written", "file taken.h\nanswer 0\nrun xuiGUISettings(0);\n", "",
         "message=\"The file " + settings + "taken.h could not be written\" buttons=\"OK\":65293"},
        {"a cancelled browser", "file cancel\nrun xuiGUISettings(0);\n", "", "answer=cancel"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        std::remove(log().c_str());
        r = runCommands({}, "set gui.nodeView.noodleTension 0.7\n" + f.lines + report);
        EXPECT_NE(r.err.find(f.err), std::string::npos) << r.err;
        EXPECT_NE(dialogs().find(f.dialog), std::string::npos) << dialogs();
        EXPECT_EQ(readFile(log()), "0.7\n") << "the settings stay as they were";
    }
    EXPECT_TRUE(std::filesystem::is_directory(settings + "taken.h"));
}

// The window and menu commands.
TEST_F(GuiCommands, WindowAndMenuCommands) {
    const std::string frames = dir / "frames.txt";
    const std::string script = dir / "render.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"8\", \"0\");\nW = OrvxWrite(Src, \"" + frames +
                          "\");\nOrvxView(Src);\nSetTimeRange(\"1-3\");\n");
    Result r = runCommands({script}, "run xuiMakeNewViewer();\nrun spawnViewerDesktop(5, 6, 300, 200);\n"
                                     "text cancel\nrun xuiFind();\nrun xuiRender();\nrun xuiStow();\n"
                                     "run xuiAddGlobalVariable();\nanswer 0\nrun xuiDoAbout();\n"
                                     "run xuiMainMenu(0);\nrun xuiRenderFlipbook();\n"
                                     "run OrvxLog(ZuiScript1.scriptName);\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string t = tree();
    EXPECT_NE(t.find("ZuiViewCtrl \"Viewer\" x=10 y=10 width=320 height=200\n"), std::string::npos);
    EXPECT_EQ(count(t, "ZuiViewCtrl \"Viewer\""), 3u) << t;
    EXPECT_NE(t.find("ZuiWin \"\" x=5 y=6 width=300 height=200 title=\"Viewers\""), std::string::npos) << t;
    EXPECT_NE(t.find("ZuiNodeView \"Node View\" width=768 height=634 finds=1"), std::string::npos) << t;
    EXPECT_EQ(readFile(frames).empty(), false);
    EXPECT_EQ(count(readFile(frames), "\n"), 3u) << "one file per frame of 1-3";
    EXPECT_NE(treeLine("ZuiMainWin").find("iconic=1"), std::string::npos);
    EXPECT_NE(t.find("ZuiVariableWin \"\" width=300 height=200 title=\"Flipbook Render Parameters\""),
              std::string::npos) << t;
    EXPECT_NE(dialogs().find("window title=\"About\" closed"), std::string::npos) << dialogs();
    EXPECT_EQ(t.find("ZuiAbout"), std::string::npos) << "the about box is deleted";
    // The main menu: the menu bar without Tools and Viewers, in a window of its own.
    // Five menus of the File, Edit, Nodes, Render and Help widths in a column: 44 by 5 x 21.
    EXPECT_NE(t.find("ZuiWin \"\" y=10 width=44 height=105 title=\"Main Menu\""), std::string::npos) << t;
    EXPECT_NE(t.find("title=\"Main Menu\""), std::string::npos) << t;
    EXPECT_EQ(t.find("label=\"Tools\""), std::string::npos);
    EXPECT_EQ(t.find("label=\"Viewers\""), std::string::npos);
    EXPECT_NE(t.find("label=\"Help\""), std::string::npos);
    // The flipbook render window holds a private copy of the script; the script keeps its
    // name.
    const std::string render = treeLine("ZuiRenderWin");
    EXPECT_NE(render.find("title=\"Flipbook Render Parameters\""), std::string::npos) << render;
    EXPECT_NE(render.find("node=\"ZuiScript1.Src\""), std::string::npos) << render;
    EXPECT_NE(render.find("script=\"" + std::string(dir.path()) + "/zus"), std::string::npos) << render;
    EXPECT_EQ(readFile(log()), script + "\n");
    // The temporary copy goes when the program ends.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().rfind("zus", 0), 0u) << e.path();

    // The copy leaves an edited script unsaved: it still asks to be saved.
    std::remove(log().c_str());
    r = runCommands({script}, "run OrvxSet(ZuiScript1.Src, \"width\", \"100\");\n"
                              "run xuiRenderFlipbook();\nanswer 2\n"
                              "run OrvxLog(stringf(\"%d\", xuiAskSaveScript()));\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "2\n") << dialogs();
}

// In the gui.hsp layout the viewer commands do nothing; the menu button pops the main menu
// 10 pixels above itself; without a viewed node the flipbook render does nothing.
TEST_F(GuiCommands, HesperWindowCommands) {
    Result r = runCommands({"-gui", "1"}, "run xuiMakeNewViewer();\nrun spawnViewerDesktop(5, 6, 300, 200);\n"
                                          "run xuiRenderFlipbook();\n"
                                          "press ZuiButton[name=menuButton]\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string t = tree();
    EXPECT_EQ(count(t, "ZuiViewCtrl"), 1u);
    EXPECT_EQ(t.find("ZuiRenderWin"), std::string::npos);
    EXPECT_NE(t.find("ZuiWin \"\" x=1888 y=1062 "), std::string::npos) << t;
}

} // namespace

namespace {

// The viewer shows the viewed node headless: the GL log records its pixel rectangle, and
// the frame is written as a PPM of the main window.
TEST_F(Gui, ViewerShowsTheViewedNode) {
    const std::string script = dir / "shown.orv";
    writeFile(script, "Src = OrvxSource(\"16\", \"8\", \"0\");\nOrvxView(Src);\n");
    Result r = runGui({script}, "dump gl " + dir / "gl.txt" + "\ndump frame " + dir / "frame.ppm" + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The viewer (filling the 1152x694 desktop at 0,28 of the main window but for 10 pixels
    // on every side: 1132x657 above its status line) centres the image.
    EXPECT_NE(readFile(dir / "gl.txt").find("DRAWPIXELS 16x8 at=568,379 zoom=1,1 fmt=BGRA"),
              std::string::npos)
        << readFile(dir / "gl.txt");
    EXPECT_EQ(readFile(dir / "frame.ppm").rfind("P6\n1920 1080\n255\n", 0), 0u);
    EXPECT_EQ(readFile(dir / "frame.ppm").size(), std::string("P6\n1920 1080\n255\n").size() + 1920u * 1080u * 3u);
}

} // namespace

namespace {

// Under Xvfb with the X11 back end the viewer's image area equals the headless frame of the
// same run pixel for pixel (an odd-sized image at zoom 1), and the panels are outlined on
// the rectangles the tree dump gives.
TEST_F(Gui, X11ScreenshotMatchesHeadless) {
    const std::string script = dir / "odd.orv";
    writeFile(script, "Src = OrvxCount(\"97\", \"61\", \"1\", \"" + dir / "strips.txt" + "\");\nOrvxView(Src);\n");
    const std::string x11 = dir / "x11.ppm", headless = dir / "headless.ppm";
    // waitwin returns once the server has exposed the window and it is repainted.
    writeFile(dir / "x11-driver.txt", "waitwin Velar\ndump frame " + x11 + "\ndump tree " +
                                          dir / "x11-tree.txt" + "\ndump gl " + dir / "x11-gl.txt" + "\nquit\n");
    XvfbServer server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Result r = run({script}, {{"ZUUI_BACKEND", "x11"}, {"DISPLAY", server.display()},
                              {"ZUUI_DRIVER", dir / "x11-driver.txt"}});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runGui({script}, "dump frame " + headless + "\ndump gl " + dir / "gl.txt" + "\n",
               {{"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    PpmImage a, b;
    ASSERT_TRUE(a.load(readFile(x11)));
    ASSERT_TRUE(b.load(readFile(headless)));
    ASSERT_EQ(a.w, 1280);
    ASSERT_EQ(a.h, 800);
    ASSERT_EQ(b.w, 1280);
    // Where the headless viewer drew the image ("DRAWPIXELS 97x61 at=x,y").
    const std::string gl = readFile(dir / "gl.txt");
    const size_t at = gl.find("DRAWPIXELS 97x61 at=");
    ASSERT_NE(at, std::string::npos) << gl;
    int ix = 0, iy = 0;
    ASSERT_EQ(std::sscanf(gl.c_str() + at, "DRAWPIXELS 97x61 at=%d,%d", &ix, &iy), 2);
    int differ = 0;
    for (int y = iy; y < iy + 61; y++)
        for (int x = ix; x < ix + 97; x++) differ += a.bytes(x, y) != b.bytes(x, y);
    EXPECT_EQ(differ, 0);
    // The tool box's tab strip at the top of the main split's first pane: the current tab
    // raised, the next one flat (the window fills the screen at 0,0).
    const std::string tree = readFile(dir / "x11-tree.txt");
    const std::string quad = treeLineOf(tree, "ZuiQuad \"mainQuad\""), box = treeLineOf(tree, "ZuiDoBox \"\"");
    int qy = 0, by = 0, bw = 0, bh = 0;
    ASSERT_EQ(std::sscanf(quad.c_str(), " ZuiQuad \"mainQuad\" y=%d", &qy), 1) << quad;
    ASSERT_EQ(std::sscanf(box.c_str(), " ZuiDoBox \"\" y=%d width=%d height=%d", &by, &bw, &bh), 3) << box;
    const int top = qy + by + bh;
    EXPECT_EQ(a.bytes(2, top - 3), std::string("\x46\x46\x4e", 3));
    EXPECT_EQ(a.bytes(bw - 2, top - 3), std::string("\x1f\x1f\x1f", 3));
}

} // namespace

namespace {

// Without a display the interface says why no window came; a batch run stays silent.
TEST_F(Gui, SaysWhenNoDisplayOpens) {
    writeFile(dir / "none.txt", "");
    Result r = run({"-gui"}, {{"DISPLAY", ":97"}, {"ZUUI_DRIVER", dir / "none.txt"}}, {"ZUUI_BACKEND"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("zuui: cannot open display :97, running headless"), std::string::npos) << r.err;
    r = run({"-exec", comp("batch.orv"), "-t", "1"}, {{"DISPLAY", ":97"}}, {"ZUUI_BACKEND"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("zuui:"), std::string::npos) << r.err;
}

// Libraries that only some runs need load when first used: the window system's with the
// X11 back end, when the interface first asks for a display, and libtiff with the first TIFF
// opened. `-version` and a batch render of other files load neither (together they took a
// fifth of the start-up); the interface loads the window system (and then finds no display
// here), a render that writes a TIFF loads libtiff. The loader's own trace (LD_DEBUG) names
// every library a run loads.
TEST_F(Gui, LibrariesLoadOnlyForTheRunsThatUseThem) {
    writeFile(dir / "none.txt", "");
    const std::string tiff = dir / "tiff.orv";
    writeFile(tiff, "Src = OrvxSource(\"64\", \"32\", \"0\");\nOut = FileOut(Src, \"" +
                        dir / "out.#.tif" + "\", \"Auto\", \"as-is\", \"None\");\n");
    auto loads = [](const Result& r, const char* lib) {
        return r.err.find(std::string("file=") + lib) != std::string::npos ||
               r.err.find(std::string("/") + lib) != std::string::npos;
    };
    const struct {
        std::vector<std::string> words;
        bool display, tiff;
    } cases[] = {
        {{"-version"}, false, false},
        {{"-exec", comp("batch.orv"), "-t", "1"}, false, false},
        {{"-exec", tiff, "-t", "1"}, false, true},
        {{"-gui"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
        const Result r = run(
            c.words, {{"DISPLAY", ":97"}, {"LD_DEBUG", "files"}, {"ZUUI_DRIVER", dir / "none.txt"}},
            {"ZUUI_BACKEND"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(loads(r, "libzuui.so")) << r.err; // the trace was made
        EXPECT_EQ(loads(r, "libzuui_x11.so"), c.display);
        EXPECT_EQ(loads(r, "libX11.so"), c.display);
        EXPECT_EQ(loads(r, "libGL.so"), c.display);
        EXPECT_EQ(loads(r, "libtiff.so"), c.tiff);
    }
    EXPECT_TRUE(exists(dir / "out.0001.tif"));
}

// An installation whose X11 back end is missing says so when a display is asked for, and the
// interface runs headless.
TEST_F(Gui, SaysWhenTheX11BackEndIsMissing) {
    program = copyImage(dir / "image", "libzuui_x11.so");
    writeFile(dir / "none.txt", "");
    const Result r = run({"-gui"}, {{"ZUUI_BACKEND", "x11"}, {"ZUUI_DRIVER", dir / "none.txt"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("zuui: cannot load the X11 back end: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
}

} // namespace

namespace {

// A node's box in the [nodes] section of a dump, for the view named: left, bottom, width,
// height in the view's coordinates, and the rest of its line.
struct NodeBox {
    int l = 0, b = 0, w = 0, h = 0;
    std::string line;
    int cx() const { return l + w / 2; }
    int cy() const { return b + h / 2; }
};

NodeBox nodeBoxOf(const std::string& tree, const std::string& view, const std::string& node) {
    const size_t at = tree.find("ZuiNodeView \"" + view + "\" view=");
    std::istringstream in(at == std::string::npos ? "" : tree.substr(at));
    NodeBox box;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.compare(0, 2, "  ") == 0)
        if (line.compare(0, 9 + node.size(), "  node \"" + node + "\"") == 0) {
            box.line = line;
            std::sscanf(line.c_str() + line.find(" box="), " box=%d,%d,%d,%d", &box.l, &box.b, &box.w, &box.h);
        }
    return box;
}

// The node view through the driver: a click makes a node viewed and tweaked, a drag moves
// one, a connection that would close a cycle is refused, Delete removes a node, the undo
// command brings it back, and the saved script keeps the moved node's place, which a later
// run shows again; a batch save keeps it too.
TEST_F(GuiCommands, NodeViewEditsThroughTheDriver) {
    const std::string source = dir / "graph-source.orv", script = dir / "graph.orv";
    writeFile(source, "Src = OrvxSource(\"64\", \"32\", \"0\");\nF = Flop(Src);\nG = Flop(F);\n"
                      "W = OrvxWrite(G, \"" + dir / "frames.txt" + "\");\n");
    Result r = run({"-script", source, "-savescript", script});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(readFile(script).find("SetKey"), std::string::npos);

    // The automatic layout of a script saved without a view: a column, inputs at the top.
    r = runGui({script}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = tree();
    const NodeBox src = nodeBoxOf(first, "Node View", "Src"), f = nodeBoxOf(first, "Node View", "F"),
                  g = nodeBoxOf(first, "Node View", "G");
    ASSERT_FALSE(src.line.empty() || f.line.empty() || g.line.empty()) << first;
    EXPECT_NE(src.line.find("kind=input box="), std::string::npos) << src.line;
    EXPECT_NE(src.line.find(" pos=0,0 auto"), std::string::npos) << src.line;
    EXPECT_NE(f.line.find("kind=operator box="), std::string::npos) << f.line;
    EXPECT_NE(f.line.find(" pos=0,-56 auto"), std::string::npos) << f.line;
    EXPECT_EQ(f.cx(), src.cx()) << "one column";
    EXPECT_NE(first.find("  curve \"F\" -> \"G\".In "), std::string::npos) << first;

    const std::string in = " in ZuiNodeView[name=Node View]\n";
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    const std::string lines =
        "button 0 click " + at(f.cx(), f.cy()) + in + "dump tree " + dir / "clicked.tree" + "\n" +
        // G dragged 60 to the right.
        "button 0 press " + at(g.cx(), g.cy()) + in + "motion " + at(g.cx() + 30, g.cy()) + in +
        "motion " + at(g.cx() + 60, g.cy()) + in + "button 0 release " + at(g.cx() + 60, g.cy()) + in +
        // From G's output to F's input: a cycle.
        "button 0 press " + at(g.cx() + 60, g.b) + in + "motion " + at(f.cx(), f.b + f.h) + in +
        "button 0 release " + at(f.cx(), f.b + f.h - 1) + in +
        // F deleted, then brought back.
        "button 0 click " + at(f.cx(), f.cy()) + in + "key Delete at ZuiNodeView[name=Node View]\n" +
        "dump tree " + dir / "deleted.tree" + "\nrun xuiLoadUndoScript();\ndump tree " +
        dir / "undone.tree" + "\nrun xuiSaveScript();\n";
    r = runCommands({script}, lines);
    ASSERT_EQ(r.status, 0) << r.err;
    const NodeBox clicked = nodeBoxOf(readFile(dir / "clicked.tree"), "Node View", "F");
    EXPECT_NE(clicked.line.find(" selected viewed tweaked"), std::string::npos) << clicked.line;
    EXPECT_NE(r.err.find("warning: cannot connect G to F: G reads from F"), std::string::npos) << r.err;
    const std::string deleted = readFile(dir / "deleted.tree");
    EXPECT_TRUE(nodeBoxOf(deleted, "Node View", "F").line.empty()) << deleted;
    EXPECT_EQ(deleted.find("-> \"G\".In"), std::string::npos) << "G's input let go";
    const std::string undone = readFile(dir / "undone.tree");
    EXPECT_NE(undone.find("  curve \"F\" -> \"G\".In "), std::string::npos) << undone;
    const NodeBox moved = nodeBoxOf(undone, "Node View", "G");
    EXPECT_EQ(moved.l, g.l + 60) << moved.line;
    EXPECT_NE(moved.line.find(" stored"), std::string::npos) << moved.line;
    const std::string text = readFile(script);
    EXPECT_NE(text.find("G = Flop(F);"), std::string::npos) << text;
    EXPECT_NE(text.find("F = Flop(Src);"), std::string::npos) << "the refused connection changed nothing";
    EXPECT_NE(text.find("// User Interface settings\n\nSetKey(\n    \"nodeView.G.pos\", \"60 -112\"\n);\n"),
              std::string::npos)
        << text;

    // The next run shows G where it was left; a batch save keeps the place.
    r = runGui({script}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(nodeBoxOf(tree(), "Node View", "G").line.find("pos=60,-112 stored"), std::string::npos) << tree();
    r = run({"-script", script, "-savescript", dir / "again.orv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir / "again.orv").find("\"nodeView.G.pos\", \"60 -112\""), std::string::npos);
}

} // namespace
