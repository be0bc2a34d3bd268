// The flipbook views: the viewer command from the node's plugs and its script document,
// the words it splits back into, and the plugs each class saves.
#include "ZuiFxInfo.h"
#include "ZuiCompare.h"
#include "ZuiMonitor.h"

#include "ZuiClassName.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The install path is joined straight to "bin", with no separator added here, and a null path
// counts as empty. The quotes are part of the expected command text.
std::string viewer() {
    const char* p = ZuiSys::installPath();
    return std::string("\"") + (p ? p : "") + "bin/orvv.exe\"";
}

// Reading the plug as a string yields the command for the plugs' present values, so a test can
// change a plug and call this again.
std::string command(ZuiView* v) {
    return v->getImageName()->asString().text();
}

// Nodes made by inDoc take the time range 1-50 and the rate 24 from this document, which is why
// the expected commands end in "-t 1-50 -fps 24". TearDown deletes the document, and the tests do
// not delete those nodes themselves.
struct Views : ::testing::Test {
    ZuiScript* doc = nullptr;
    void SetUp() override {
        doc = new ZuiScript;
        doc->getPlug("timeRange")->set(ZuiName("1-50"));
        doc->getPlug("framesPerSecond")->set(24.0f);
    }
    void TearDown() override { delete doc; }
    template <class T> T* inDoc() {
        T* v = new T;
        v->setParent(doc);
        return v;
    }
};

TEST_F(Views, CommandTexts) {
    ZuiView* view = inDoc<ZuiView>();
    // The doubled blanks are the empty places of the compare and monitor options, each keeping the
    // blank before and after it. The exact match pins them.
    EXPECT_EQ(command(view), "|" + viewer() + " -  -z 1  -t 1-50 -fps 24");

    ZuiCompare* compare = inDoc<ZuiCompare>();
    compare->getCompareName()->set("a.iff");
    EXPECT_EQ(command(compare), "|" + viewer() + " - -compare \"a.iff\" -z 1  -t 1-50 -fps 24");

    ZuiMonitor* monitor = inDoc<ZuiMonitor>();
    monitor->getMonitorMode()->set(1);
    EXPECT_EQ(command(monitor), "|" + viewer() + " -  -z 1 -monitor 360 243 1 -t 1-50 -fps 24");
    // A zero xMonitor drops the whole -monitor option, although the mode is still 1.
    monitor->getXMonitor()->set(0);
    EXPECT_EQ(command(monitor), "|" + viewer() + " -  -z 1  -t 1-50 -fps 24");

    // A changed plug makes a new command; extra arguments carry their own blank.
    view->getZoom()->set(2.5f);
    view->getExtraArgs()->set(" -nofork");
    EXPECT_EQ(command(view), "|" + viewer() + " -  -z 2.5  -t 1-50 -fps 24 -nofork");
    view->getExtraArgs()->set("-x");
    EXPECT_EQ(command(view), "|" + viewer() + " -  -z 2.5  -t 1-50 -fps 24-x");

    // With no script as parent there is no time range to read, and the command falls back to "-t
    // 1". The search stops at "-fps", so the rate is left open. This node is outside the document
    // and has to be deleted here.
    ZuiView* outside = new ZuiView;
    EXPECT_NE(command(outside).find(" -t 1 -fps "), std::string::npos) << command(outside);
    delete outside;
}

TEST_F(Views, WordsOfTheCommandComeBackExactly) {
    ZuiCompare* compare = inDoc<ZuiCompare>();
    // Blanks, quotes and a backslash would split or end a word if they were written bare, so this
    // name tests the quoting and the splitting together.
    const char* name = "my \"odd\" \\ file.iff";
    compare->getCompareName()->set(name);
    doc->getPlug("timeRange")->set(ZuiName("1-5, 9"));
    const std::string cmd = command(compare);
    ASSERT_EQ(cmd[0], '|');
    // The leading bar marks a command and is not part of the program's word, so it is skipped.
    auto words = ZuiView::commandWords(cmd.c_str() + 1);
    // The doubled blank before -t must not yield an empty word, and "1-5, 9" must stay one word
    // despite its blank. Words 5 and 8, the zoom value and -fps, are covered by the count alone.
    ASSERT_EQ(words.size(), 10u) << cmd;
    EXPECT_EQ(words[0],
              std::string(ZuiSys::installPath() ? ZuiSys::installPath() : "") + "bin/orvv.exe");
    EXPECT_EQ(words[1], "-");
    EXPECT_EQ(words[2], "-compare");
    EXPECT_EQ(words[3], name);
    EXPECT_EQ(words[4], "-z");
    EXPECT_EQ(words[6], "-t");
    EXPECT_EQ(words[7], "1-5, 9");
    EXPECT_EQ(words[9], "24");
}

TEST_F(Views, ClassesPlugsAndSavedArguments) {
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("View")).text(), "FileOut");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("Compare")).text(), "View");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("Monitor")).text(), "View");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("FileOut")).text(), "ZuiMonadic");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("Info")).text(), "ZuiMonadic");

    // The plugs each class publishes after its input: its creator's arguments.
    struct Case {
        ZuiView* node;
        std::string plugs;
    } cases[] = {
        {inDoc<ZuiView>(), "zoom"},
        {inDoc<ZuiCompare>(), "zoom compareName"},
        {inDoc<ZuiMonitor>(), "monitorMode xMonitor yMonitor"},
    };
    for (const Case& c : cases) {
        // Visible plugs are joined in the order of this loop's list, so the expected texts follow
        // that order. Monitor hides the zoom it has from View.
        std::string seen;
        for (const char* n : {"imageName", "fileFormat", "zoom", "compareName", "monitorMode",
                              "extraArgs", "xMonitor", "yMonitor"})
            if (!c.node->getPlug(n)->getFlag(ZuiPlug::Hidden))
                seen += std::string(seen.empty() ? "" : " ") + n;
        EXPECT_EQ(seen, c.plugs) << c.node->className().text();
        EXPECT_EQ(c.node->getSettings()->render()->asInt(), 0);
        EXPECT_EQ(c.node->getPreviewMode()->asInt(), 1);
    }
    EXPECT_EQ(cases[0].node->getOwnWindow(), 1);
    EXPECT_EQ(cases[2].node->getOwnWindow(), 0);
}

TEST_F(Views, CreatorsMakeNodesUnderTheRoot) {
    // The creator puts its node under the current root. The root is popped before the assertions,
    // since a failing ASSERT leaves the test at once and would keep the document on the stack.
    ZuiNode::pushRoot(doc);
    ZuiIPlug* out = Monitor(nullptr, "2", "720", "486");
    ZuiNode::popRoot();
    ZuiMonitor* m = dynamic_cast<ZuiMonitor*>(out->getOwner());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getParent(), doc);
    EXPECT_EQ(m->getXMonitor()->asInt(), 720);
    EXPECT_EQ(m->getMonitorMode()->asInt(), 2);
}

} // namespace
