// The test driver (ZUUI_DRIVER) run by the event loop: each command through the paths a
// user's input takes, a failing line ending the driver with status 1, and the tree dump
// written at exit (ZUUI_DUMP).
#include "zuui_test.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#ifdef ZUUI_TEST_X11
#include "xvfb_server.h"

// The GLX call alone: the X headers' macros would break the other test files compiled with
// this one.
struct __GLXcontextRec;
extern "C" __GLXcontextRec* glXGetCurrentContext();

// Under the address sanitizer, allocations are traced with the full unwinder: Mesa's driver
// keeps a little memory for its display, and closing the display unloads the driver, so that
// by the leak check at exit the frames the quick unwinder stopped in belong to no library
// and no suppression (cmake/lsan-x11.supp) can name them. Read by the sanitizer's runtime
// alone; the environment's ASAN_OPTIONS still take precedence.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif

namespace {

std::string readDriverOutput(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary folder for one test, with its driver file.
class DriverRun : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zuuidriverXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        setenv("ZUUI_BACKEND", "headless", 1);
    }
    void TearDown() override {
        ZuiTest::deleteWidgets();
        delete m_src;
        unsetenv("ZUUI_DRIVER");
        std::string cmd = "rm -rf " + m_dir;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Writes the driver and makes the event source that reads it.
    void start(const std::string& lines) {
        const std::string path = m_dir + "/driver";
        std::ofstream(path) << lines;
        setenv("ZUUI_DRIVER", path.c_str(), 1);
        ASSERT_EQ(ZuiEvSrc::theEvSrc, nullptr);
        m_src = new ZuiEvSrc(nullptr);
    }
    std::string m_dir;
    ZuiEvSrc* m_src = nullptr;
};

int driverPresses = 0;
int driverPressState = 0;
void countDriverPress(void*, int state) {
    driverPresses++;
    driverPressState = state;
}

int driverKeys[2] = {0, 0};
int driverKeyHandler(ZuiMsg* msg, void*) {
    if (msg->type == ZuiMsg::KeyPress) driverKeys[0] = msg->key();
    if (msg->type == ZuiMsg::KeyRelease) driverKeys[1] = msg->state;
    return 1;
}

TEST_F(DriverRun, CommandsReachTheWidgets) {
    start("# a comment, then a blank line\n"
          "\n"
          "waitwin Driver\n"
          "press ZuiWin > ZuiButton[label=Go] state=4\n"
          "button 0 click 3 3 in ZuiRowCol[name=row] > ZuiButton:0\n"
          "type ZuiTField[name=field] hello  world\n"
          "key Tab click state=1 at ZuiButton[help=the go button]\n"
          "press ZuiToggle\n"
          "set gui.zuuiDriverLevel 7\n"
          "set gui.zuuiDriverText some text\n"
          "run gui.zuuiDriverLevel = 8;\n"
          "interrupt after=2\n"
          "mousedown\n"
          "dump tree " + m_dir + "/tree ZuiRowCol[name=row]\n"
          "close\n"
          "quit\n"
          "press nothing will match this\n");
    ZuiGlobals::def(ZuiName("gui.zuuiDriverLevel"), 0);
    driverPresses = 0;
    ZuiWin* win = new ZuiWin;
    win->setTitle("The Driver Test");
    win->setGeometry(10, 10, 300, 100);
    win->setKeyHandler(driverKeyHandler, nullptr);
    ZuiRowCol* row = new ZuiRowCol(1);
    row->setName("row");
    win->addChild(row);
    ZuiButton* go = new ZuiButton;
    go->setLabel("Go");
    go->setHelp("the go button");
    go->setCallback(countDriverPress, nullptr);
    row->addChild(go);
    ZuiTField* field = new ZuiTField;
    field->setName("field");
    row->addChild(field);
    ZuiToggle* toggle = new ZuiToggle;
    row->addChild(toggle);
    win->layout();
    m_src->nq(ZuiEvSrc::OpenWindow, win, 50);

    EXPECT_EQ(m_src->run(), 0);
    EXPECT_EQ(driverPresses, 2);
    EXPECT_EQ(driverPressState, 0);
    EXPECT_STREQ(field->text().text(), "hello  world");
    EXPECT_EQ(driverKeys[0], 0xff09);
    EXPECT_EQ(driverKeys[1], 1);
    EXPECT_EQ(toggle->state(), 1);
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("gui.zuuiDriverLevel"), ZuiPlug::IntType, 0)->asInt(), 8);
    EXPECT_STREQ(ZuiGlobals::ref(ZuiName("gui.zuuiDriverText"), ZuiPlug::StringType, 0)
                     ->asString().text(),
                 "some text");
    EXPECT_EQ(m_src->checkForInterrupt(), 0);
    EXPECT_EQ(m_src->checkForInterrupt(), 1);
    EXPECT_EQ(m_src->checkForMouseDown(), 1);
    EXPECT_EQ(readDriverOutput(m_dir + "/tree"), ZuiTest::dumpTree(row));
    EXPECT_NE(readDriverOutput(m_dir + "/tree").find("ZuiTField \"field\""), std::string::npos);
    EXPECT_FALSE(win->isShownWindow()) << "closed";
}

// A line that fails stops the driver and makes the status 1, with the line's number.
TEST_F(DriverRun, AFailingLineEndsTheDriverWithStatusOne) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"frobnicate", "unknown command: frobnicate"},
        {"press ZuiButton[label=Nope]", "no widget matches ZuiButton[label=Nope]"},
        {"press ZuiButton[colour=red]", "bad selector: ZuiButton[colour=red]"},
        {"press ZuiWin", "not a button: ZuiWin"},
        {"type ZuiButton[label=Go] text", "not a text field: ZuiButton[label=Go]"},
        {"button 5 click 1 1", "usage: button <0-4>"},
        {"key", "usage: key <sym>"},
        {"wait soon", "usage: wait <ms>"},
        {"waitfor tree", "usage: waitfor [within=<ms>] tree|log <text>"},
        {"waitfor within=x log text", "usage: waitfor [within=<ms>] tree|log <text>"},
        {"waitfor dump text", "usage: waitfor [within=<ms>] tree|log <text>"},
        {"waitfor within=0 tree no such widget", "no tree line with no such widget in 0 ms"},
        {"waitfor pixel 1 2", "usage: waitfor [within=<ms>] tree|log <text> | pixel <x> <y> <rrggbb>"},
        {"waitfor pixel 1 2 red", "usage: waitfor"},
        {"waitfor within=0 pixel 0 0 ff0000", "pixel 0,0 not ff0000 in 0 ms (no window)"},
        {"run this is not a script", "the script failed"},
        {"dump gl /tmp/x", "no window to dump"},
        {"dump pixels /tmp/x", "cannot dump pixels here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        start(std::string("wait 0\n") + c.line + "\npress ZuiButton[label=Go]\n");
        ZuiWin* win = new ZuiWin;
        win->setTitle("failing");
        ZuiButton* go = new ZuiButton;
        go->setLabel("Go");
        go->setCallback(countDriverPress, nullptr);
        win->addChild(go);
        driverPresses = 0;
        const int errors = ZuiSys::errorCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_src->run(), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("zuui: driver line 2: ") + c.reason), std::string::npos)
            << err;
        EXPECT_EQ(driverPresses, 0) << "the lines after a failure do not run";
        // A script that does not compile counts its own errors too.
        EXPECT_GE(ZuiSys::errorCount(), errors + 1);
        ZuiSys::setErrorCount(errors);
        ZuiTest::deleteWidgets();
        delete m_src;
        m_src = nullptr;
    }
}

// An event source of a program that reads its queue itself: the driver's lines run when
// the program asks for pending events, their messages stay in the queue for the program
// (no window's key handler sees them), a waiting line gives the program back its thread
// and runs again at the next ask, and the lines after it wait until it is done.
class OwnQueueSource : public ZuiEvSrc {
public:
    OwnQueueSource() : ZuiEvSrc(nullptr) { setReadsOwnQueue(true); }
};

TEST_F(DriverRun, AProgramReadingItsOwnQueueGetsEveryMessage) {
    const std::string path = m_dir + "/driver";
    std::ofstream(path) << "waitwin\nkey a\nwait 30\nkey b\nclose\n";
    setenv("ZUUI_DRIVER", path.c_str(), 1);
    m_src = new OwnQueueSource;
    ZuiWin* win = new ZuiWin;
    win->setGeometry(10, 10, 50, 40);
    win->setKeyHandler(driverKeyHandler, nullptr);
    win->setVisible(1);
    m_src->addNow(win);
    driverKeys[0] = driverKeys[1] = 0;
    std::string seen;
    auto take = [&] {
        while (ZuiMsg* m = m_src->pop()) {
            seen += std::to_string(m->type) + (m->isKey() ? std::string(1, char(m->code)) : "") + " ";
            delete m;
        }
    };
    m_src->handlePending(); // waitwin
    m_src->handlePending(); // key a
    take();
    EXPECT_EQ(seen, "2a 3a ");
    m_src->handlePending(); // wait 30: the first look only starts the wait
    take();
    EXPECT_EQ(seen, "2a 3a ") << "nothing after the wait runs yet";
    for (int i = 0; i < 100000 && seen.find(std::to_string(ZuiMsg::WindowClosed)) == std::string::npos; i++) {
        m_src->handlePending();
        take();
        m_src->waitNext(5);
    }
    EXPECT_EQ(seen, "2a 3a 2b 3b " + std::to_string(ZuiMsg::WindowClosed) + " ");
    EXPECT_EQ(driverKeys[0], 0) << "no key went to the window's handler";
}

// The first event source writes the tree dump at exit, before the program's own clean-up. The
// registries' sections are empty where no plug-in was loaded: a test of the program that ran
// before may have run the start-up code, which loads them for the process, so the program
// exits in a child that runs this test alone.
TEST_F(DriverRun, TheTreeIsDumpedAtExit) {
    const std::string dump = m_dir + "/at-exit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child, which runs the test again from its start, keeps the place of the dump it
    // inherits; its own folder (its fixture's, with the driver read already) goes before it
    // exits, since its TearDown does not run.
    setenv("ZUUI_DUMP", dump.c_str(), 0);
    EXPECT_EXIT(
        {
            start("");
            std::filesystem::remove_all(m_dir);
            ZuiWin* win = new ZuiWin;
            win->setName("last words");
            ZuiSys::setErrorCount(0);
            ZuiSys::exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("ZUUI_DUMP");
    EXPECT_EQ(readDriverOutput(dump), "# zuui-tree 1\nZuiWin \"last words\"\n"
                                      "[panels]\n[pctrls]\n[groups]\n[overlays]\n");
}

TEST(ZuiBackendChoice, AskingForX11WithoutItWarnsAndRunsHeadless) {
    const char* given = std::getenv("DISPLAY");
    const std::string display = given ? given : "";
    setenv("ZUUI_BACKEND", "x11", 1);
    testing::internal::CaptureStderr();
    ZuiEvSrc* src = new ZuiEvSrc(":57");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zuui: cannot open display :57, running headless"), std::string::npos) << err;
    EXPECT_TRUE(src->headless());
    delete src;
    // "auto" with a display that does not open (whatever DISPLAY the machine has).
    setenv("DISPLAY", ":57", 1);
    for (const char* choice : {"headless", "auto"}) {
        setenv("ZUUI_BACKEND", choice, 1);
        testing::internal::CaptureStderr();
        src = new ZuiEvSrc(nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << choice;
        EXPECT_TRUE(src->headless());
        delete src;
    }
    unsetenv("ZUUI_BACKEND");
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
}

#ifdef ZUUI_TEST_X11
// On a display each window has its own GL context, which goes with the window: closing the
// window drawn in last leaves none current, and text drawn before another window is made
// current is dropped (the back end once kept the closed window's record for it).
TEST(ZuiBackendChoice, ClosingTheCurrentX11WindowLeavesNoContextBehind) {
    XvfbServer server("320x240x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    setenv("ZUUI_BACKEND", "x11", 1);
    ZuiEvSrc* src = new ZuiEvSrc(server.display().c_str());
    unsetenv("ZUUI_BACKEND");
    ASSERT_FALSE(src->headless());
    ZuiWin* a = new ZuiWin;
    ZuiWin* b = new ZuiWin;
    a->setGeometry(10, 10, 40, 30);
    b->setGeometry(60, 10, 40, 30);
    a->getGC();
    b->getGC(); // b's context is the current one
    delete b;
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    ZuiUIFont::stdFnt.draw("closed", 2, 2);
    a->getGC();
    EXPECT_NE(glXGetCurrentContext(), nullptr);
    ZuiUIFont::stdFnt.draw("open", 2, 2);
    delete a;
    delete src;
}
#endif

} // namespace
