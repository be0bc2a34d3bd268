// The event source: routing of pointer and key messages (key handler first, then the
// deepest visible widget under the pointer, bubbling up), messages for deleted widgets,
// requests with due times, the headless run, re-entrant update and the polls.
#include "zuui_test.h"

#include "ZuiPlug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a recording widget saw: its name, the message type and the coordinates.
struct EventSeen {
    std::string who;
    int type, x, y;
    bool operator==(const EventSeen& o) const {
        return who == o.who && type == o.type && x == o.x && y == o.y;
    }
};
std::vector<EventSeen> eventsSeen;

class EventRecorder : public ZuiContainer {
public:
    EventRecorder(const char* name, int x, int y, int w, int h, bool consumes)
        : m_consumes(consumes) {
        setName(name);
        setGeometry(x, y, w, h);
    }
    int event(ZuiMsg* msg) override {
        eventsSeen.push_back({getWidgetName().text(), msg->type, msg->x, msg->y});
        return m_consumes;
    }
    void paint() override { paints++; }
    bool m_consumes;
    int paints = 0;
};

std::vector<std::string> paintOrder;
class PaintRecorder : public ZuiWidget {
public:
    explicit PaintRecorder(const char* name) { setName(name); }
    void paint() override { paintOrder.push_back(getWidgetName().text()); }
};

int keyHandlerAnswer = 0;
int keyHandlerCalls = 0;
int eventTestKeyHandler(ZuiMsg* msg, void* data) {
    keyHandlerCalls++;
    EXPECT_EQ(data, &keyHandlerAnswer);
    EXPECT_EQ(msg->widget, nullptr);
    return keyHandlerAnswer;
}

class Events : public ZuiTest::Fixture {
protected:
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        eventsSeen.clear();
        paintOrder.clear();
        keyHandlerCalls = 0;
        win = new ZuiWin;
        win->setName("win");
        win->setGeometry(100, 100, 200, 200);
        outer = new EventRecorder("outer", 10, 10, 100, 100, false);
        inner = new EventRecorder("inner", 20, 20, 30, 30, true);
        hidden = new EventRecorder("hidden", 0, 0, 100, 100, true);
        hidden->setVisible(0);
        outer->addChild(inner);
        outer->addChild(hidden); // on top, but hidden
        lower = new EventRecorder("lower", 150, 10, 40, 40, true);
        upper = new EventRecorder("upper", 160, 20, 40, 40, true); // overlaps lower, on top
        win->addChild(outer);
        win->addChild(lower);
        win->addChild(upper);
        win->setKeyHandler(eventTestKeyHandler, &keyHandlerAnswer);
        src()->addNow(win);
    }
    ZuiWin* win;
    EventRecorder *outer, *inner, *hidden, *lower, *upper;
};

// Screen points: the window is at 100,100; outer at 110,110; inner at 130,130 (30 by 30).
TEST_F(Events, PointerAndKeyMessagesReachTheDeepestVisibleWidget) {
    const int B = ZuiMsg::ButtonPress, K = ZuiMsg::KeyPress;
    const struct {
        const char* what;
        int type, sx, sy;
        bool innerConsumes;
        int handler;
        std::vector<EventSeen> seen;
        int handlerCalls;
    } cases[] = {
        {"nested: the inner widget in its own coordinates", B, 135, 140, true, 0,
         {{"inner", B, 5, 10}}, 0},
        {"declined: bubbles to the parent", B, 135, 140, false, 0,
         {{"inner", B, 5, 10}, {"outer", B, 25, 30}}, 0},
        {"lower-left corner is inside", B, 130, 130, true, 0, {{"inner", B, 0, 0}}, 0},
        {"right edge is outside", B, 160, 140, true, 0, {{"outer", B, 50, 30}}, 0},
        {"top edge is outside", B, 140, 160, true, 0, {{"outer", B, 30, 50}}, 0},
        {"a hidden widget on top is passed over", B, 115, 115, true, 0, {{"outer", B, 5, 5}}, 0},
        {"overlapping: the later sibling", B, 265, 125, true, 0, {{"upper", B, 5, 5}}, 0},
        {"overlap edge: only the earlier one", B, 255, 115, true, 0, {{"lower", B, 5, 5}}, 0},
        {"outside every widget: the window only", B, 290, 290, true, 0, {}, 0},
        {"outside the window: nobody", B, 50, 50, true, 0, {}, 0},
        {"key: handler first, then the widget", K, 135, 140, true, 0, {{"inner", K, 5, 10}}, 1},
        {"key consumed by the handler", K, 135, 140, true, 1, {}, 1},
        {"key outside the window: no handler", K, 50, 50, true, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eventsSeen.clear();
        keyHandlerCalls = 0;
        inner->m_consumes = c.innerConsumes;
        keyHandlerAnswer = c.handler;
        // Keys go where the pointer is: move it there first.
        if (c.type == K) {
            ZuiTest::motion(c.sx, c.sy);
            eventsSeen.clear();
            ZuiTest::key('a', true);
        } else {
            ZuiTest::button(0, true, c.sx, c.sy);
        }
        EXPECT_EQ(eventsSeen, c.seen);
        EXPECT_EQ(keyHandlerCalls, c.handlerCalls);
        if (c.type == B) ZuiTest::button(0, false, c.sx, c.sy);
    }
}

// The widget that takes a press holds the pointer until that button is released: the drag's
// motion and release reach it outside its rectangle, and outside the window; a press it
// declines holds nothing.
TEST_F(Events, APressedWidgetHoldsThePointerUntilTheRelease) {
    const int B = ZuiMsg::ButtonPress, R = ZuiMsg::ButtonRelease, M = ZuiMsg::Motion;
    inner->m_consumes = true;
    ZuiTest::button(0, true, 135, 140);
    ZuiTest::motion(270, 130);           // over upper
    ZuiTest::button(1, true, 50, 50);    // another button, outside the window
    ZuiTest::button(1, false, 50, 50);
    ZuiTest::button(0, false, 290, 290); // the release, outside inner
    ZuiTest::motion(270, 130);           // free again
    const std::vector<EventSeen> held = {{"inner", B, 5, 10},   {"inner", M, 140, 0},
                                         {"inner", B, -80, -80}, {"inner", R, -80, -80},
                                         {"inner", R, 160, 160}, {"upper", M, 10, 10}};
    EXPECT_EQ(eventsSeen, held);

    eventsSeen.clear();
    inner->m_consumes = false;
    outer->m_consumes = false;
    ZuiTest::button(0, true, 135, 140);
    ZuiTest::motion(270, 130);
    const std::vector<EventSeen> free = {{"inner", B, 5, 10}, {"outer", B, 25, 30}, {"upper", M, 10, 10}};
    EXPECT_EQ(eventsSeen, free);
    ZuiTest::button(0, false, 270, 130);
}

TEST_F(Events, AMessageForADeletedWidgetIsDropped) {
    ZuiMsg* live = new ZuiMsg(ZuiMsg::Device, nullptr);
    live->widget = lower;
    ZuiMsg* dead = new ZuiMsg(ZuiMsg::Device, nullptr);
    dead->widget = upper;
    src()->queue(dead);
    src()->queue(live);
    delete upper;
    src()->update();
    EXPECT_EQ(eventsSeen, (std::vector<EventSeen>{{"lower", ZuiMsg::Device, 0, 0}}));
}

// Requests run in due order; the headless run returns once nothing is left, running the
// delayed requests at once.
TEST_F(Events, RequestsRunInDueOrderAndRunReturns) {
    PaintRecorder* a = new PaintRecorder("a");
    PaintRecorder* b = new PaintRecorder("b");
    PaintRecorder* c = new PaintRecorder("c");
    ZuiWin* later = new ZuiWin;
    later->setTitle("later");
    src()->nq(ZuiEvSrc::PullUpdate, a, 400);
    src()->nq(ZuiEvSrc::OpenWindow, later, 200);
    src()->nq(ZuiEvSrc::PullUpdate, b, 100);
    src()->nq(ZuiEvSrc::PullUpdate, c, 0);
    src()->nq(ZuiEvSrc::PullUpdate, c, 0);
    src()->update();
    EXPECT_EQ(paintOrder, (std::vector<std::string>{"c", "c"})) << "each pull repaints";
    EXPECT_FALSE(later->isMapped());
    const int64_t start = ZuiEvSrc::nowMs();
    EXPECT_EQ(src()->run(), 0);
    EXPECT_LT(ZuiEvSrc::nowMs() - start, 300) << "the headless run does not wait";
    EXPECT_EQ(paintOrder, (std::vector<std::string>{"c", "c", "b", "a"}));
    EXPECT_TRUE(later->isMapped());
    EXPECT_TRUE(later->isShownWindow());
    // A window-closed message hides a plain window.
    ZuiMsg* close = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
    close->widget = later;
    src()->queue(close);
    src()->update();
    EXPECT_FALSE(later->isShownWindow());
}

// update() may be called from inside a callback: a message queued before is delivered.
void updateFromCallback(void* data, int state) {
    EXPECT_EQ(state, 4 | 0x2000) << "Control adds 0x2000 to the callback's state";
    ZuiMsg* m = new ZuiMsg(ZuiMsg::Device, nullptr);
    m->widget = static_cast<ZuiWidget*>(data);
    ZuiEvSrc::theEvSrc->queue(m);
    ZuiEvSrc::theEvSrc->update();
    EXPECT_EQ(eventsSeen.size(), 1u);
}

TEST_F(Events, UpdateIsReentrantFromCallbacks) {
    ZuiButton* button = new ZuiButton;
    button->setGeometry(10, 150, 20, 20);
    win->addChild(button);
    button->setCallback(updateFromCallback, lower);
    ZuiTest::button(0, true, 5, 5, ZuiControlMask, button);
    ZuiTest::button(0, false, 5, 5, ZuiControlMask, button);
    EXPECT_EQ(eventsSeen, (std::vector<EventSeen>{{"lower", ZuiMsg::Device, 0, 0}}));
}

TEST_F(Events, PollsAnswerAtTheirNthCall) {
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        ZuiTest::interruptAfter(n);
        ZuiTest::mouseDownAfter(n + 1);
        for (int call = 1; call <= 5; call++) {
            EXPECT_EQ(src()->checkForInterrupt(), call == n ? 1 : 0) << call;
            EXPECT_EQ(src()->checkForMouseDown(), call == n + 1 ? 1 : 0) << call;
        }
    }
}

// Shown windows repaint once their update plug is unset; hidden ones do not.
class PaintingWin : public ZuiWin {
public:
    void paint() override { paints++; }
    int paints = 0;
};

TEST_F(Events, DamagedWindowsRepaintAfterADrain) {
    PaintingWin* shown = new PaintingWin;
    PaintingWin* unmapped = new PaintingWin;
    src()->addNow(shown);
    src()->update();
    EXPECT_EQ(shown->paints, 1);
    src()->update();
    EXPECT_EQ(shown->paints, 1) << "nothing damaged";
    shown->damageLLDim(1, 2, 3, 4);
    unmapped->damage();
    src()->update();
    EXPECT_EQ(shown->paints, 2);
    EXPECT_EQ(unmapped->paints, 0);
    shown->stow();
    shown->damage();
    src()->update();
    EXPECT_EQ(shown->paints, 2) << "an iconified window is not shown";
    shown->pop();
    src()->update();
    EXPECT_EQ(shown->paints, 3);
}

} // namespace
