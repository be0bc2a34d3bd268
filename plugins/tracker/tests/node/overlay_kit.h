// The fixture of the tests that go through the tracker's overlay control: a script document
// (script_kit.h) that is the current one, with a headless event source of the toolkit; nodes
// join the document so that its frames evaluate them, and a viewer shows a node with its
// overlay.
#pragma once

#include "ZuiTrackerControl.h"
#include "ZuiTracker.h"
#include "script_kit.h"
#include "zuui_test.h"

#include <cstdlib>

class OverlayFxTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        setenv("ZUUI_BACKEND", "headless", 1);
        ASSERT_EQ(ZuiEvSrc::theEvSrc, nullptr) << "an event source is left from another test";
        m_src = new ZuiEvSrc(nullptr);
        ZuiTest::clearDialogs();
        ZuiTest::setStrict(true);
        doc->makeCurrent();
    }
    void TearDown() override {
        viewed()->set(static_cast<void*>(nullptr));
        ZuiTest::deleteWidgets();
        delete m_src;
        ZuiTest::setStrict(false);
        ScriptFxTest::TearDown();
    }
    static ZuiPlug* viewed() {
        return ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1);
    }
    ZuiEvSrc* src() const { return m_src; }

    // The node joins the document (a frame of the document evaluates it); answers it.
    template <class N> N* adopt(N* n) {
        n->setParent(doc);
        return n;
    }
    // A tracker of the creator's defaults on an image, in the document.
    ZuiTracker* trackerOn(ZuiPlug* image) {
        return adopt(dynamic_cast<ZuiTracker*>(Tracker(1, image)->getOwner()));
    }
    // The document's current frame.
    void setFrame(float f) { doc->getPlug(ZuiName("time"))->set(f); }

    // A viewer of w by h pixels shows the node; its overlay control, null when it has none.
    ZuiTrackerControl* show(ZuiNode* n, int w = 200, int h = 150, float zoom = 1) {
        viewer = ZuiTest::showInViewer(n, w, h, zoom);
        ZuiUIOverlay* o = viewer->getOverlay();
        return o ? dynamic_cast<ZuiTrackerControl*>(o->getControl()) : nullptr;
    }
    ZuiViewer* viewer = nullptr;

private:
    ZuiEvSrc* m_src = nullptr;
};
