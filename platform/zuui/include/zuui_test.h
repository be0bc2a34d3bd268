// The toolkit's test API: native events and clicks delivered at once through the headless
// event source, widgets found by selector, and the tree dump. ZuiTest::Fixture (GoogleTest)
// makes a headless event source for each test and deletes it, with every window left, after.
//
// Selectors: steps separated by " > " (each a descendant of the previous), each step a
// class name (matching the class and the classes derived from it) or "*", with filters
// [key=value] on name, label, help, title, image or text, and an optional ":n" keeping the
// n-th match (from 0) in depth-first order.
#pragma once

#include "zuui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZuiTest {

// A key pressed (or released) with the pointer at the centre of the target, or where the
// pointer last was.
void key(int sym, bool press, int state = 0, ZuiWidget* target = nullptr);
// A button press or release (0 left, 1 middle, 2 right, 3 and 4 the wheel up and down), and
// pointer motion, at (x, y) in the target's coordinates (screen coordinates without a
// target).
void button(int n, bool press, int x, int y, int state = 0, ZuiWidget* target = nullptr);
void motion(int x, int y, int state = 0, ZuiWidget* target = nullptr);
// What a click does: a button's callback, a toggle's next state, a menu entry's action.
void click(ZuiWidget* w, int state = 0);
// The first widget the selector matches, or null.
ZuiWidget* find(const char* selector);
// The tree dump of every top-level window (or of the given widget's subtree).
std::string dumpTree(ZuiWidget* only = nullptr);
// A tree dump without the overlay factories listed under its last section, "[overlays]": which
// factories are registered depends on the plug-ins the program has loaded, not on the widgets.
inline std::string withoutOverlayFactories(const std::string& dump) {
    const size_t at = dump.rfind("\n[overlays]\n");
    return at == std::string::npos ? dump : dump.substr(0, at + 12);
}
// The polls answer 1 at their n-th call.
void interruptAfter(int n);
void mouseDownAfter(int n);
// Deletes every top-level window and widget left under the toolkit root.
void deleteWidgets();
// A window holding a viewer control whose viewer, w by h pixels (the control bar, when the
// node has an overlay control, below it), is the current viewer and shows the node at the
// zoom given; the window is shown and repainted. The viewer's view matrix is then known:
// the image centred, its pixels `zoom` viewer pixels wide.
ZuiViewer* showInViewer(ZuiNode* node, int w, int h, float zoom = 1);
// Repaints every window now.
void repaint();
// Drains the queue until the window is shown (on a display: exposed by the server and
// repainted), at most `ms` milliseconds; false when it is not.
bool waitShown(ZuiWin* win, int ms = 60000);

// The toolkit's process-wide state that a test changes, saved when this is made: the panel
// registries (panel factories, row builders, control groups and the groups being defined), the
// overlay-control factories, and the pointer settings under "gui" (the viewed node, the
// current viewer, the main window...). restore() puts it back, but for what the libraries
// loaded since (the start-up's plug-ins) registered from their static initialisation: they
// stay loaded, and so do their registrations, as in any process that loaded them. A pointer
// setting made since is cleared. The programs
// that include this header do so around every test (StateKeeper below), so that their tests
// share one process in any order.
class SavedState {
public:
    SavedState();
    ~SavedState();
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
    void restore();

private:
    struct Data;
    Data* m_data;
};

// Answers for the dialogs, queued in order: a modal's button; a file browser's choice (the
// typed path, the option flag, and with a directory the entries selected there, a trailing
// '/' marking a directory); a cancelled browser.
void answerModal(int n);
void chooseFile(const std::string& path, int option = 0, const std::string& dir = "",
                const std::vector<std::string>& selected = {});
void cancelFile();
// A text question's answer, and a text question cancelled.
void answerText(const std::string& text);
void cancelText();
// A track selection window's answer: one entry, or four fields separated by blanks (each an
// entry or "none"); with a width and a weight expression (none when empty) for its settings.
// A cancelled window.
void selectTrack(const std::string& answer);
void selectTrack(const std::string& answer, float width, const std::string& weight = "");
void cancelTrack();
// Strict mode aborts on an unanswered dialog instead of taking its default.
void setStrict(bool on);
// Empties the answer queue and the dialog log.
void clearDialogs();
// One line per dialog: its kind, title, message, buttons with their keys, and the answer.
std::string dialogLog();

// A window's framebuffer (RGBA, rows from the bottom) and GL log; the framebuffer as a binary
// PPM file (rows from the top).
std::vector<uint8_t> frame(ZuiWin* win, int* width = nullptr, int* height = nullptr);
std::string glLog(ZuiWin* win);
bool writePPM(ZuiWin* win, const std::string& path);

} // namespace ZuiTest

// The library itself defines ZUUI_NO_FIXTURE: only tests see GoogleTest.
#ifndef ZUUI_NO_FIXTURE
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ZuiTest {

// What the fixtures below do around a test, for fixtures of other bases: a headless event
// source in strict mode with empty answer queues and dialog log; after the test, every widget
// left deleted with the event source.
inline ZuiEvSrc* beginHeadless() {
    setenv("ZUUI_BACKEND", "headless", 1);
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    clearDialogs();
    setStrict(true);
    return src;
}
inline void endHeadless(ZuiEvSrc*& src) {
    deleteWidgets();
    delete src;
    src = nullptr;
    clearDialogs();
    setStrict(false);
}
// A shown window of 500 by 300 holding a parameter window named "Params".
inline ZuiTweekWin* openPanelWindow(ZuiEvSrc* src) {
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 500, 300);
    ZuiTweekWin* tw = new ZuiTweekWin(ZuiName("Params"));
    win->addChild(tw);
    win->layout();
    src->addNow(win);
    return tw;
}
// Gives the parameter window a node and handles the queue, so that it shows the node's panel.
inline ZuiTweek* showPanel(ZuiTweekWin* tw, ZuiNode* n) {
    tw->getPlug(ZuiTweekWin::NodePlug)->set(static_cast<void*>(n));
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->update();
    return tw->panel();
}

// Saves the toolkit's state before each test of the program and restores it after the
// test's fixture is gone (its widgets and nodes deleted), with the widgets it left.
class StateKeeper : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        delete m_saved;
        m_saved = new SavedState;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        deleteWidgets();
        if (m_saved) m_saved->restore();
        delete m_saved;
        m_saved = nullptr;
    }
    SavedState* m_saved = nullptr;
};
inline const bool stateKept = (::testing::UnitTest::GetInstance()->listeners().Append(new StateKeeper), true);

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZuiEvSrc::theEvSrc, nullptr) << "an event source is left from another test";
        m_src = beginHeadless();
    }
    void TearDown() override { endHeadless(m_src); }
    ZuiEvSrc* src() const { return m_src; }

private:
    ZuiEvSrc* m_src = nullptr;
};

// A shown window of 500 by 300 holding a parameter window named "Params" (tw): show(node)
// gives it the node and handles the queue, so that it shows the node's panel. Nodes made
// with node<T>(name) are deleted after the test, after the widgets.
class PanelFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        tw = openPanelWindow(src());
        win = tw->getTopWidgetParent();
    }
    void TearDown() override {
        Fixture::TearDown();
        for (ZuiNode* n : nodes) delete n;
        nodes.clear();
    }
    template <class T> T* node(const char* name) {
        T* n = new T;
        n->setName(name);
        nodes.push_back(n);
        return n;
    }
    // Deletes a node made by node<T> before the test ends.
    void dropNode(ZuiNode* n) {
        nodes.erase(std::remove(nodes.begin(), nodes.end(), n), nodes.end());
        delete n;
    }
    ZuiTweek* show(ZuiNode* n) { return showPanel(tw, n); }
    ZuiWin* win = nullptr;
    ZuiTweekWin* tw = nullptr;
    std::vector<ZuiNode*> nodes;
};

} // namespace ZuiTest
#endif
