// The settings hook on a script: found by name, values restored into registered plugs, and
// a saved form that, run as script text, stores the same values again (texts holding quotes
// and backslashes included).
#include "zuui_test.h"

#include "ZuiCmplr.h"
#include "ZuiFile.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A file that can't be opened gives an empty string, so a failed save shows up as a text mismatch
// in the caller.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiles and runs the text in the global scope and hands back the result of execute, which the
// caller expects to be 0.
int runText(const std::string& text) {
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    return c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Void), v,
                     ZuiName(text.c_str()), ZuiName("settings"));
}

TEST(SettingsHook, FoundByNameOnItsScript) {
    ZuiScript* script = new ZuiScript;
    EXPECT_EQ(ZuiSettingsHook::find(script), nullptr);
    // Constructing the hook is enough to attach it: no separate call adds it to the script, yet
    // both lookups below find it.
    ZuiSettingsHook* hook = new ZuiSettingsHook(script);
    EXPECT_EQ(script->getHook(ZuiSettingsHook::settingsHookName), hook);
    EXPECT_EQ(ZuiSettingsHook::find(script), hook);
    delete script; // takes the hook with it
}

TEST(SettingsHook, RestorePushesStoredValuesAndMayRunTwice) {
    ZuiScript* script = new ZuiScript;
    ZuiSettingsHook* hook = new ZuiSettingsHook(script);
    ZuiPlug* verbose = script->getPlug("verbose");
    // The plug is called "verbose" on the script but is registered under the setting name
    // "globals.verbose"; stored values are matched by the setting name.
    hook->addPlug(verbose, ZuiName("globals.verbose"), 1);
    hook->setValue(ZuiName("globals.verbose"), ZuiName("2"));
    // No plug is registered under this name. Restoring has to pass over it, and the value must
    // stay readable afterwards.
    hook->setValue(ZuiName("globals.other"), ZuiName("x"));
    hook->restoreSettings();
    EXPECT_EQ(verbose->asInt(), 2);
    // Moves the plug away from 2, so the second restore has something to do. Getting 2 again shows
    // that a restore doesn't use up the stored value and that changing the plug doesn't overwrite
    // it.
    verbose->set(0);
    hook->restoreSettings();
    EXPECT_EQ(verbose->asInt(), 2);
    EXPECT_STREQ(hook->getValue(ZuiName("globals.other")).text(), "x");
    EXPECT_TRUE(hook->getValue(ZuiName("globals.none")).isNull());
    delete script;
}

// A registered widget is forgotten when it is deleted, whichever of the widget and the
// script goes first; registering another widget under the name replaces it.
TEST(SettingsHook, WidgetRegistrationEndsWithTheWidget) {
    for (bool widgetFirst : {true, false}) {
        SCOPED_TRACE(widgetFirst ? "the widget is deleted first" : "the script is deleted first");
        ZuiScript* script = new ZuiScript;
        ZuiSettingsHook* hook = new ZuiSettingsHook(script);
        ZuiNode* panel = new ZuiNode;
        ZuiNode* other = new ZuiNode;
        hook->addWidget(panel, ZuiName("ui.panel"));
        hook->addWidget(other, ZuiName("ui.other"));
        // The same widget under the same name again: this must not put a second watch on it, hence
        // the count of 1 below.
        hook->addWidget(other, ZuiName("ui.other"));
        EXPECT_EQ(hook->getWidget(ZuiName("ui.panel")), panel);
        EXPECT_EQ(other->getHooks().getCount(), 1u) << "one watch for one registration";
        // From here panel is registered under two names and other under none, so deleting panel
        // has to clear both entries.
        hook->addWidget(panel, ZuiName("ui.other"));
        EXPECT_EQ(hook->getWidget(ZuiName("ui.other")), panel);
        EXPECT_EQ(other->getHooks().getCount(), 0u) << "the replaced widget is let go";
        delete other;
        if (widgetFirst) {
            delete panel;
            EXPECT_EQ(hook->getWidget(ZuiName("ui.panel")), nullptr);
            EXPECT_EQ(hook->getWidget(ZuiName("ui.other")), nullptr);
            delete script;
        } else {
            delete script;
            // Read while panel is still alive: deleting the script must already have taken the
            // watch off a widget that outlives it.
            EXPECT_EQ(panel->getHooks().getCount(), 0u) << "no watch outlives the settings";
            delete panel;
        }
    }
}

TEST(SettingsHook, SavedTextRestoresTheValues) {
    char dir[] = "/tmp/zuuiXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/settings.h";

    ZuiScript* script = new ZuiScript;
    ZuiSettingsHook* hook = new ZuiSettingsHook(script);
    ZuiPlug* verbose = script->getPlug("verbose");
    hook->addPlug(verbose, ZuiName("globals.verbose"), 1);
    // Set on the plug only, with no setValue for the name, so the "1" in the saved text has to
    // come from the plug's current value.
    verbose->set(1);
    const char* tricky = "say \"hi\" \\ back";
    hook->setValue(ZuiName("globals.title"), ZuiName(tricky));
    {
        ZuiFile f;
        ASSERT_EQ(f.open(path.c_str(), "w"), 0);
        EXPECT_EQ(hook->serialize(&f, 1), 0);
        EXPECT_EQ(f.close(), 0);
    }
    const std::string text = readAll(path);
    EXPECT_NE(text.find("xuiSetting(\"globals.verbose\", \"1\");\n"), std::string::npos) << text;
    delete script;

    // A new document (the current one) gets the values back from the text.
    ZuiScript* again = new ZuiScript;
    // The error count is a running total, so it is compared with its value before the run, not
    // with 0.
    const int errors = ZuiSys::errorCount();
    EXPECT_EQ(runText("#include <zuui.h>\n" + text), 0);
    EXPECT_EQ(ZuiSys::errorCount(), errors);
    // Nothing here constructs a hook for the new script; running the saved text has to have made
    // it.
    ZuiSettingsHook* restored = ZuiSettingsHook::find(again);
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->getValue(ZuiName("globals.title")).text(), tricky);
    // The plug is registered after its value arrived: the value waits in the hook under its name
    // until restoreSettings pushes it.
    restored->addPlug(again->getPlug("verbose"), ZuiName("globals.verbose"), 1);
    restored->restoreSettings();
    EXPECT_EQ(again->getPlug("verbose")->asInt(), 1);
    delete again;
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

namespace {

// A registered widget saves its state (a quad's fractions, a tab container's tab, a
// toggle's state, else its place and size) and gets it back from the stored value.
TEST(SettingsHook, WidgetsSaveAndRestoreTheirState) {
    ZuiScript* script = new ZuiScript;
    ZuiSettingsHook* hook = new ZuiSettingsHook(script);
    ZuiQuad* quad = new ZuiQuad;
    ZuiTabber* tabs = new ZuiTabber;
    for (int i = 0; i < 3; i++) tabs->addChild(new ZuiRowCol);
    ZuiToggle* toggle = new ZuiToggle;
    ZuiRowCol* panel = new ZuiRowCol;
    hook->addWidget(quad, ZuiName("ui.quad"));
    hook->addWidget(tabs, ZuiName("ui.tabs"));
    hook->addWidget(toggle, ZuiName("ui.toggle"));
    hook->addWidget(panel, ZuiName("ui.panel"));
    // Fractions that binary floats hold exactly, so the saved text can be compared digit for
    // digit.
    quad->setFractions(0.25f, 0.5f, 0.75f, 0.125f);
    tabs->showTab(2);
    toggle->setState(1);
    panel->setGeometry(1, 2, 30, 40);

    char path[] = "/tmp/zuuiwidgetsXXXXXX";
    // mkstemp creates the file and opens it; only the unique name is needed, so the descriptor is
    // closed before ZuiFile opens the path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        ZuiFile f;
        ASSERT_EQ(f.open(path, "w"), 0);
        EXPECT_EQ(hook->serialize(&f, 1), 0);
        EXPECT_EQ(f.close(), 0);
    }
    // The whole file is compared, so this also fixes the order: entries come out as the widgets
    // were registered.
    EXPECT_EQ(readAll(path), "xuiSetting(\"ui.quad\", \"0.25 0.5 0.75 0.125\");\n"
                             "xuiSetting(\"ui.tabs\", \"2\");\n"
                             "xuiSetting(\"ui.toggle\", \"1\");\n"
                             "xuiSetting(\"ui.panel\", \"1 2 30 40\");\n");
    unlink(path);

    // Each new value differs from the widget's present state (tab 2 to 1, toggle 1 to 0), so a
    // restore that did nothing would fail the checks below. The fourth fraction is the one
    // checked, as it goes from 0.125 to 0.5, while the second is 0.5 both times.
    hook->setValue(ZuiName("ui.quad"), ZuiName("0.5 0.5 0.5 0.5"));
    hook->setValue(ZuiName("ui.tabs"), ZuiName("1"));
    hook->setValue(ZuiName("ui.toggle"), ZuiName("0"));
    hook->setValue(ZuiName("ui.panel"), ZuiName("5 6 70 80"));
    hook->restoreSettings();
    EXPECT_FLOAT_EQ(quad->getPlug(ZuiPFraction4)->asFloat(), 0.5f);
    EXPECT_EQ(tabs->currentTab(), 1);
    EXPECT_EQ(toggle->state(), 0);
    // The stored text "5 6 70 80" is x, y, width and height; checking the first and the last shows
    // that the text was read to its end.
    EXPECT_EQ(panel->x(), 5);
    EXPECT_EQ(panel->height(), 80);
    ZuiTest::deleteWidgets();
    delete script;
}

} // namespace
