// The video-out viewer fed by the interface's viewer, headless: each repaint of the current
// viewer hands its image to the hook, which the video-out viewer installed; damage and _active
// back on have the viewer redraw, and the image goes out again.
#include "fx_kit.h"
#include "vhviewer_kit.h"
#include "zuui_test.h"

namespace {

using namespace vhkit;

class VHViewerDisplay : public ZuiTest::Fixture {
protected:
    void TearDown() override {
        delete viewer;
        ZuiScriptedHardware::removeFromFactory();
        ZuiTest::Fixture::TearDown();
    }
    ZuiVHViewer* viewer = nullptr;
};

TEST_F(VHViewerDisplay, RepaintsOfTheCurrentViewerGoOut) {
    renderDefaults();
    ZuiGlobals::ref(ZuiName("gui.color.background"), ZuiPlug::IntType, 1)->set(0x000000);
    TestGen* gen = new TestGen;
    gen->configure(frameGenParams(96, 64, 1));
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 120, 80);
    ZuiViewer* view = new ZuiViewer;
    win->addChild(view);
    win->layout();
    view->makeCurrent();
    setting("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(gen));

    ZuiScriptedHardware::installInFactory();
    viewer = ZuiVHViewer::getInstance();
    ZuiScriptedHardware* device = ZuiScriptedHardware::current();
    ASSERT_NE(device, nullptr);
    src()->addNow(win);
    src()->update();
    ASSERT_TRUE(viewer->waitIdle(20));
    ASSERT_NE(view->image(), nullptr);
    ASSERT_EQ(device->shownFrames(), 1);
    ZuiIBuffer* image = const_cast<ZuiIBuffer*>(view->image());
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(image, 0, 0, 720, 486));

    // A repaint of the same rendering sends nothing; damage has the viewer repaint, and the
    // image goes out again.
    win->damage();
    src()->update();
    ASSERT_TRUE(viewer->waitIdle(20));
    EXPECT_EQ(device->shownFrames(), 1);
    viewer->damage();
    src()->update();
    ASSERT_TRUE(viewer->waitIdle(20));
    EXPECT_EQ(device->shownFrames(), 2);

    // Off: the idle frame (black here); on: the viewer's image again.
    device->clearCalls();
    setting("gui._vhViewerActive")->set(0);
    src()->update();
    ASSERT_TRUE(viewer->waitIdle(20));
    EXPECT_EQ(device->callLog().find("showFrame"), std::string::npos) << device->callLog();
    EXPECT_NE(device->callLog().find("black"), std::string::npos) << device->callLog();
    setting("gui._vhViewerActive")->set(1);
    src()->update();
    ASSERT_TRUE(viewer->waitIdle(20));
    EXPECT_EQ(device->shownFrames(), 3);

    delete viewer;
    viewer = nullptr;
    delete win;
    setting("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
    delete gen;
}

} // namespace
