// Runs of orvx's interface, headless, driven by driver files: how it starts, the default
// layout's widget tree, the UI start-up code of the installation, the test directories and
// the user, templates, the persistent settings, and the updater's modes.
#include "orvx_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
    std::string treeLine(const std::string& what) {
        const std::string t = tree();
        const size_t at = t.find(what);
        if (at == std::string::npos) return "";
        const size_t begin = t.rfind('\n', at) + 1;
        return t.substr(begin, t.find('\n', at) - begin);
    }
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
        EXPECT_EQ(r.err, "Velar Works Orvik v2.42.1002\n");
        EXPECT_EQ(readFile(log()), std::string(c.report) + "\n");
    }
    Result r = runGui({}, "run OrvxLog(\"before\");\nrun no_such_function();\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("zuui: driver line 2: the script failed"), std::string::npos) << r.err;
}

TEST_F(Gui, DefaultLayoutDump) {
    Result r = runGui({}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string golden = readFile(std::string(ZU_TEST_SOURCE_DIR) + "/golden/default-layout.tree");
    EXPECT_EQ(tree(), golden);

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
// modes 1 and 2, not in 0; the force-render button renders once and leaves the mode.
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
        EXPECT_EQ(exists(strips), mode != 0);
        EXPECT_NE(treeLine("ZuiUpdater \"").find(mode ? "renders=2" : "mode<-gui.updateMode"),
                  std::string::npos)
            << treeLine("ZuiUpdater \"");
        if (!mode) EXPECT_EQ(treeLine("ZuiUpdater \"").find("renders="), std::string::npos);
    }
    r = runGui({script}, "press ZuiButton[help=Force render of current node]\n"
                         "run OrvxLog(stringf(\"mode=%d\", gui.updateMode));\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(strips));
    EXPECT_EQ(readFile(log()), "mode=0\n");
    EXPECT_NE(treeLine("ZuiUpdater \"").find("renders=1"), std::string::npos) << treeLine("ZuiUpdater \"");
    EXPECT_NE(treeLine("undoButton").find("active=0"), std::string::npos);
    EXPECT_NE(treeLine("redoButton").find("active=0"), std::string::npos);
}

} // namespace
