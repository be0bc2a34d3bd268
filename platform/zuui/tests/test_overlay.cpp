// The viewer's overlay layer, headless: factories asked by priority, the control's life
// with the node shown (its bar widgets made once and in the current viewer only, the control
// gone before them, and with the node), keys and the bar's delete-keys button and auto-key
// toggle, setKey, the registered plugs and curves, repaint step 4 with the view matrix, the
// pointer protocol of presses, motion and releases, the pick helpers, and the dump.
#include "zuui_test.h"
#include "zuui_gl.h"

#include "fx_kit.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A control that records what the viewer calls: one letter per call, with the arguments of
// pick, move and select. Its createControlPanel puts one button into the bar, which its
// destructor deletes, noting whether the button was still there.
class RecordingControl : public ZuiOverlayControl {
public:
    explicit RecordingControl(ZuiUIOverlay* o, char name) : ZuiOverlayControl(o), m_name(name) { alive++; }
    ~RecordingControl() override {
        alive--;
        buttonLiveAtDelete = ZuiWidget::isLive(m_button);
        if (buttonLiveAtDelete) delete m_button;
    }
    void init() override { log += "i"; }
    void createControlPanel() override {
        log += "c";
        m_button = new ZuiButton;
        m_button->setLabel(std::string(1, m_name).c_str());
        getOverlay()->getViewCtrl()->addControl(m_button);
    }
    void draw(int) override {
        log += "d";
        glCPack(0x0BFFFF);
        glBegin(GL_LINES);
        glVertex2f(0, 0);
        glVertex2f(10, 0);
        glEnd();
        glMarkerv(ZuiV3<float>{5, 6, 0}, 1, "mark");
    }
    int pick(const ZuiV2<float>& p, const ZuiM4f&) override {
        log += "p(" + xy(p) + ")";
        return pickAnswer;
    }
    void move(const ZuiV2<float>& p, const ZuiM4f&, ZuiV2<float>& origin, int state) override {
        log += "m(" + xy(p) + " from " + xy(origin) + " s" + std::to_string(state) + ")";
    }
    int select(const ZuiV2<float>& a, const ZuiV2<float>& b, const ZuiM4f&, int) override {
        log += "s(" + xy(a) + " " + xy(b) + ")";
        return 0;
    }
    void endInteraction() override { log += "E"; }
    int event(ZuiMsg* msg) override {
        log += "e" + std::to_string(msg->type);
        return eventAnswer;
    }
    void processDelKey() override {
        log += "k" + std::to_string(getOverlay()->delKeyPlug()->asInt());
    }
    void processDelAllKey() override { log += "K"; }
    ZuiNode* instantiate() const override { return new RecordingControl(nullptr, m_name); }
    ZuiName className() const override { return ZuiName("RecordingControl"); }

    static std::string xy(const ZuiV2<float>& p) {
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }

    std::string log;
    int pickAnswer = 0;
    int eventAnswer = 0;
    static int alive;
    static bool buttonLiveAtDelete;

private:
    char m_name;
    ZuiButton* m_button = nullptr;
};
int RecordingControl::alive = 0;
bool RecordingControl::buttonLiveAtDelete = false;

// The factories (exported, so that the dump names them): each notes that it was asked and
// answers for a node whose name holds its letter.
std::string factoriesAsked;
ZuiOverlayControl* answerFor(ZuiUIOverlay* o, char letter) {
    factoriesAsked += letter;
    ZuiNode* n = o->getNode();
    if (!n || std::string(n->getName().text()).find(letter) == std::string::npos) return nullptr;
    return new RecordingControl(o, letter);
}
ZuiOverlayControl* overlayTestFactoryA(ZuiUIOverlay* o) {
    return answerFor(o, 'A');
}
ZuiOverlayControl* overlayTestFactoryB(ZuiUIOverlay* o) {
    return answerFor(o, 'B');
}
ZuiOverlayControl* overlayTestFactoryC(ZuiUIOverlay* o) {
    return answerFor(o, 'C');
}

namespace {

class Overlay : public ZuiTest::Fixture {
protected:
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        renderDefaults();
        ZuiOverlayControl::registerControl(overlayTestFactoryA, 1);
        ZuiOverlayControl::registerControl(overlayTestFactoryB, 10);
        ZuiOverlayControl::registerControl(overlayTestFactoryC, 10);
        factoriesAsked.clear();
    }
    void TearDown() override {
        viewed()->set(static_cast<void*>(nullptr));
        ZuiTest::Fixture::TearDown();
        for (auto f : {overlayTestFactoryA, overlayTestFactoryB, overlayTestFactoryC})
            ZuiOverlayControl::unregisterControl(f);
        for (ZuiNode* n : nodes) delete n;
        EXPECT_EQ(RecordingControl::alive, 0);
    }
    static ZuiPlug* viewed() {
        return ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1);
    }
    // A 40 by 20 image under a name.
    TestGen* node(const char* name) {
        GenParams g;
        g.width = 40;
        g.height = 20;
        g.dod = ZuiIRect(0, 0, 40, 20);
        TestGen* gen = new TestGen;
        gen->configure(g);
        gen->setName(ZuiName(name), ZuiNode::ForceName);
        nodes.push_back(gen);
        return gen;
    }
    static RecordingControl* control(ZuiViewer* v) {
        return v->getOverlay() ? dynamic_cast<RecordingControl*>(v->getOverlay()->getControl()) : nullptr;
    }
    std::vector<ZuiNode*> nodes;
};

// Factories at 10 are asked first, in registration order; the first answer wins; a node that
// none answers gets no overlay.
TEST_F(Overlay, FactoriesAskedByPriority) {
    const struct {
        const char* node;
        const char* asked;
        char control; // 0: none
    } cases[] = {{"nodeBC", "B", 'B'}, {"nodeC", "BC", 'C'}, {"nodeA", "BCA", 'A'}, {"plain", "BCA", 0}};
    ZuiViewer* v = ZuiTest::showInViewer(nullptr, 100, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        factoriesAsked.clear();
        viewed()->set(static_cast<void*>(node(c.node)));
        EXPECT_EQ(factoriesAsked, c.asked);
        if (!c.control) {
            EXPECT_EQ(v->getOverlay(), nullptr);
            EXPECT_EQ(dynamic_cast<ZuiViewCtrl*>(v->parentWidget())->controlBar()->isVisible(), false);
            continue;
        }
        ASSERT_NE(control(v), nullptr);
        EXPECT_EQ(control(v)->getOverlay(), v->getOverlay());
        EXPECT_EQ(v->getOverlay()->getNode(), nodes.back());
        EXPECT_EQ(v->getOverlay()->getViewer(), v);
        EXPECT_EQ(v->getOverlay()->priority(), c.control == 'A' ? 1 : 10);
        EXPECT_NE(ZuiTest::find((std::string("ZuiViewCtrl > ZuiRowCol > ZuiButton[label=") + c.control + "]").c_str()),
                  nullptr);
    }
    // The dump: the overlay under its viewer, the factories in the order they are asked.
    viewed()->set(static_cast<void*>(nodes[0]));
    const std::string dump = ZuiTest::dumpTree();
    EXPECT_NE(dump.find("node<-gui._viewedNode\n      @overlay RecordingControl priority=10\n"),
              std::string::npos)
        << dump;
    const size_t at = dump.find("[overlays]\n");
    ASSERT_NE(at, std::string::npos);
    const std::string listed = dump.substr(at);
    const size_t b = listed.find("overlayTestFactoryB priority=10\n"), c = listed.find("overlayTestFactoryC priority=10\n"),
                 a = listed.find("overlayTestFactoryA priority=1\n");
    EXPECT_TRUE(b != std::string::npos && c != std::string::npos && a != std::string::npos && b < c && c < a) << listed;
}

// Showing another node deletes the old control before its bar widgets; createControlPanel
// runs once per control, in the current viewer only; a node deleted while shown takes its
// overlay and control with it.
TEST_F(Overlay, ControlLifeFollowsTheNodeAndTheCurrentViewer) {
    ZuiViewer* first = ZuiTest::showInViewer(node("nodeB"), 100, 60);
    RecordingControl* c = control(first);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->log.substr(0, 2), "ic");
    viewed()->set(static_cast<void*>(node("nodeC")));
    EXPECT_TRUE(RecordingControl::buttonLiveAtDelete);
    EXPECT_EQ(RecordingControl::alive, 1);
    ASSERT_NE(control(first), nullptr);
    EXPECT_EQ(ZuiTest::find("ZuiButton[label=B]"), nullptr);
    EXPECT_NE(ZuiTest::find("ZuiButton[label=C]"), nullptr);

    // A second viewer, not the current one, showing a node of its own: no bar widgets until
    // it is made the current viewer, and then once.
    ZuiWin* win = new ZuiWin;
    ZuiViewCtrl* vc = new ZuiViewCtrl;
    win->addChild(vc);
    win->setGeometry(200, 0, 100, 60);
    ZuiViewer* second = vc->getViewer();
    TestGen* other = node("otherB");
    second->getPlug(ZuiViewer::firstViewerPlug())->set(static_cast<void*>(other));
    RecordingControl* c2 = control(second);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->log, "i");
    viewed()->set(static_cast<void*>(other));
    second->makeCurrent();
    EXPECT_EQ(control(second), c2);
    EXPECT_EQ(c2->log, "ic");
    first->makeCurrent();
    second->makeCurrent();
    EXPECT_EQ(c2->log, "ic");
    EXPECT_EQ(RecordingControl::alive, 2);

    // The node shown by both viewers goes: so do their overlays and controls.
    delete other;
    nodes.pop_back();
    EXPECT_EQ(first->getOverlay(), nullptr);
    EXPECT_EQ(second->getOverlay(), nullptr);
    EXPECT_EQ(first->getNode(), nullptr);
    EXPECT_EQ(RecordingControl::alive, 0);
    ZuiTest::repaint();
}

// BackSpace reaches processDelKey and Shift+BackSpace processDelAllKey; the bar's
// delete-keys button sets delKey to 1 around processDelKey; the auto-key toggle drives
// autoKey; other keys reach only event.
TEST_F(Overlay, KeysAndTheBar) {
    ZuiViewer* v = ZuiTest::showInViewer(node("nodeB"), 100, 60);
    RecordingControl* c = control(v);
    ASSERT_NE(c, nullptr);
    c->log.clear();
    ZuiTest::key(ZuiKeyBackSpace, true, 0, v);
    ZuiTest::key(ZuiKeyBackSpace, true, ZuiShiftMask, v);
    ZuiTest::key('a', true, 0, v);
    EXPECT_EQ(c->log, "k0e2Ke2e2");
    c->log.clear();
    ZuiTest::click(ZuiTest::find("ZuiViewCtrl > ZuiRowCol > ZuiButton[help=delete keys at the current frame]"));
    EXPECT_EQ(c->log, "k1");
    EXPECT_EQ(v->getOverlay()->delKeyPlug()->asInt(), 0);
    ZuiToggle* autoKey = dynamic_cast<ZuiViewCtrl*>(v->parentWidget())->autoKeyToggle();
    ASSERT_NE(autoKey, nullptr);
    ZuiTest::click(autoKey);
    EXPECT_EQ(v->getOverlay()->autoKeyPlug()->asInt(), 1);
    ZuiTest::click(autoKey);
    EXPECT_EQ(v->getOverlay()->autoKeyPlug()->asInt(), 0);
}

// setKey keys a plug at script.time, whether it was animated or plain; the registered plugs
// keep their curves at the same places, and an entry whose plug leaves its node is null.
TEST_F(Overlay, SetKeyAndRegisteredPlugs) {
    ZuiViewer* v = ZuiTest::showInViewer(node("nodeB"), 100, 60);
    ZuiUIOverlay* o = v->getOverlay();
    ASSERT_NE(o, nullptr);
    // A node of a script document, where curves read the time.
    ZuiScript* doc = new ZuiScript;
    ZuiNode* holder = new ZuiNode;
    holder->setParent(doc);
    ZuiPlug* a = holder->addPlug(ZuiName("a"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* b = holder->addPlug(ZuiName("b"), ZuiPlug::FloatType, ZuiPlug::Input);
    a->set(2.0f);
    b->set(5.0f);
    ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1)->set(7.0f);
    o->setKey(a, 3.5f);
    ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1)->set(9.0f);
    o->setKey(a, 4.5f);
    ZuiCurve* curve = ZuiCurveManager::getCurve(a, 0);
    ASSERT_NE(curve, nullptr);
    curve->getCVs();
    ASSERT_EQ(curve->getNbCVs(), 2);
    EXPECT_EQ(curve->getCV(7.0)->val, 3.5);
    EXPECT_EQ(curve->getCV(9.0)->val, 4.5);

    ZuiOverlayControl* c = o->getControl();
    c->registerPlug(a);
    c->registerPlug(b);
    EXPECT_EQ(c->plugList(), (std::vector<ZuiPlug*>{a, b}));
    EXPECT_EQ(c->curveList()[0], curve);
    EXPECT_EQ(c->curveList()[1], ZuiCurveManager::getCurve(b, 0));
    delete a;
    EXPECT_EQ(c->plugList(), (std::vector<ZuiPlug*>{nullptr, b}));
    EXPECT_EQ(c->curveList()[0], nullptr);
    ZuiOverlayControl::removeCurves(c);
    EXPECT_TRUE(c->plugList().empty());
    // A control deleted first leaves nothing behind on the curve it had registered.
    c->registerPlug(b);
    viewed()->set(static_cast<void*>(nullptr));
    delete doc;
}

// Repaint step 4: the control draws after the image with the view matrix loaded; a control
// that unsets the overlay's update plug has the viewer repainted.
TEST_F(Overlay, RepaintDrawsTheControlWithTheViewMatrix) {
    ZuiGlobals::ref(ZuiName("gui.color.background"), ZuiPlug::IntType, 1)->set(0);
    ZuiViewer* v = ZuiTest::showInViewer(node("nodeB"), 100, 60, 2);
    RecordingControl* c = control(v);
    ASSERT_NE(c, nullptr);
    ZuiWin* win = v->getTopWidgetParent();
    const std::string log = ZuiTest::glLog(win);
    const size_t image = log.find("DRAWPIXELS 40x20 at=10,");
    const size_t line = log.find("LINES c=ffff0b 0,0 10,0\nMARKER style=1 5,6 \"mark\"\n");
    EXPECT_NE(image, std::string::npos) << log;
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_LT(image, line);
    // The 40 by 20 image at zoom 2 in 100 by 60 pixels: its lower-left corner at (10, 10).
    ZuiM4f m = v->viewMatrix();
    ZuiV2<float> p = {0, 0}, q = {3, 1};
    m.transform(p);
    m.transform(q);
    EXPECT_EQ(RecordingControl::xy(p), "10,10");
    EXPECT_EQ(RecordingControl::xy(q), "16,12");
    const size_t draws = std::count(c->log.begin(), c->log.end(), 'd');
    v->getOverlay()->updatePlug()->unset();
    src()->update();
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), 'd'), draws + 1);
}

// The pointer protocol: a press picks, then the control sees the message; with button 0 a
// pick starts a drag, moved once from the press point at once and then on motion, ended by
// endInteraction; a zero pick starts a band, selected with its smaller corner first; a
// drag goes on outside the viewer; buttons 1 and 2 that the control leaves pan.
TEST_F(Overlay, PointerProtocol) {
    ZuiViewer* v = ZuiTest::showInViewer(node("nodeB"), 100, 60);
    RecordingControl* c = control(v);
    ASSERT_NE(c, nullptr);
    c->log.clear();
    c->pickAnswer = 5;
    ZuiTest::button(0, true, 20, 30, 0, v);
    ZuiTest::motion(25, 33, ZuiShiftMask, v);
    ZuiTest::motion(130, 40, 0, v); // outside the viewer
    ZuiTest::button(0, false, 130, 40, 0, v);
    EXPECT_EQ(c->log, "p(20,30)e4m(20,30 from 20,30 s0)m(25,33 from 20,30 s1)e6m(130,40 from 20,30 s0)e6e5E");
    c->log.clear();
    c->pickAnswer = 0;
    ZuiTest::button(0, true, 50, 40, 0, v);
    ZuiTest::motion(30, 45, 0, v);
    ZuiTest::button(0, false, 35, 10, 0, v);
    EXPECT_EQ(c->log, "p(50,40)e4s(30,40 50,45)e6e5s(35,10 50,40)");
    // A pan with the middle button moves the image; one the control handles does not.
    const int k = ZuiViewer::firstViewerPlug();
    c->log.clear();
    ZuiTest::button(1, true, 50, 30, 0, v);
    ZuiTest::motion(57, 26, 0, v);
    ZuiTest::button(1, false, 57, 26, 0, v);
    EXPECT_EQ(v->getPlug(k + 2)->asFloat(), 7.0f);
    EXPECT_EQ(v->getPlug(k + 3)->asFloat(), -4.0f);
    // (The pan repaints: the control draws.)
    c->log.erase(std::remove(c->log.begin(), c->log.end(), 'd'), c->log.end());
    EXPECT_EQ(c->log, "p(50,30)e4e6e5");
    c->eventAnswer = 1;
    ZuiTest::button(2, true, 50, 30, 0, v);
    ZuiTest::motion(60, 30, 0, v);
    ZuiTest::button(2, false, 60, 30, 0, v);
    EXPECT_EQ(v->getPlug(k + 2)->asFloat(), 7.0f);
    ZuiM4f m = v->viewMatrix();
    ZuiV2<float> p = {0, 0};
    m.transform(p);
    EXPECT_EQ(RecordingControl::xy(p), "37,16");
}

// The pick helpers: within the tolerance of a segment (its ends included) or of a point.
TEST(OverlayPick, SegmentsAndPoints) {
    const ZuiV2<float> a = {10, 10}, b = {30, 10};
    const struct {
        float x, y;
        int segment, point; // against a..b, and against a, with tolerance 4
    } cases[] = {{20, 14, 1, 0}, {20, 14.5f, 0, 0}, {6, 10, 1, 1}, {5.9f, 10, 0, 0},
                 {33, 13, 0, 0}, {32, 12, 1, 0},   {13, 12, 1, 1}, {10, 10, 1, 1}};
    for (const auto& c : cases) {
        const ZuiV2<float> p = {c.x, c.y};
        EXPECT_EQ(ZuiOverlayControl::pickSegment(p, a, b, 4), c.segment) << c.x << "," << c.y;
        EXPECT_EQ(ZuiOverlayControl::pickPoint(p, a, 4), c.point) << c.x << "," << c.y;
    }
    // A segment of no length is a point.
    EXPECT_EQ(ZuiOverlayControl::pickSegment(ZuiV2<float>{12, 13}, a, a, 4), 1);
}

} // namespace
