// The viewer's blast hook, headless: every repaint hands the image drawn to the hook of the
// settings, with its place, the zoom and the background as a pixel word, but only when C++
// registered that hook with that data; a number written into the settings is never called.
#include "zuui_test.h"

#include "fx_kit.h"

#include "ZuiGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Call {
    const ZuiIBuffer* image;
    int x, y;
    float zoom;
    int background;
};
std::vector<Call> calls;

void record(ZuiIBuffer* image, int x, int y, float zoom, int background, void* data) {
    EXPECT_EQ(data, static_cast<void*>(&calls));
    calls.push_back({image, x, y, zoom, background});
}

ZuiPlug* setting(const char* key, ZuiId type = ZuiPlug::PointerType) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

class BlastHook : public ZuiTest::Fixture {};

TEST_F(BlastHook, CalledForEveryImageDrawnWhenRegistered) {
    renderDefaults();
    setting("gui.color.background", ZuiPlug::IntType)->set(0x203040);
    setting("gui.viewerZoom", ZuiPlug::FloatType)->set(1.0f);
    TestGen* gen = new TestGen;
    gen->configure(frameGenParams(5, 3, 1));
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 9, 8);
    ZuiViewer* viewer = new ZuiViewer;
    win->addChild(viewer);
    win->layout();
    viewer->makeCurrent();
    setting("gui._viewedNode")->set(static_cast<void*>(gen));
    src()->addNow(win);

    ZuiPlug* hook = setting("gui._viewerBlastHook");
    ZuiPlug* data = setting("gui._viewerBlastHookData");
    void* const recordHook = reinterpret_cast<void*>(&record);
    int other = 0;
    ZuiBlastHooks::add(&record, &calls);
    const struct {
        const char* what;
        void* hook;
        const char* hookText; // the setting written as a script would, when not null
        void* data;
        bool called;
    } cases[] = {
        {"registered", recordHook, nullptr, &calls, true},
        {"registered hook, other data", recordHook, nullptr, &other, false},
        {"none", nullptr, nullptr, &calls, false},
        {"a number a script wrote", nullptr, "4096", &calls, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        if (c.hookText) {
            ZuiGlobals::def(ZuiName("gui._viewerBlastHook"), c.hookText, ZuiPlug::PointerType);
            ASSERT_NE(hook->asPtr(), nullptr);
        } else
            hook->set(c.hook);
        data->set(c.data);
        win->damage();
        src()->update();
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
        if (!c.called) continue;
        // The image drawn, at (2, 2), the background's red, green, blue as B, G, R bytes.
        EXPECT_EQ(calls[0].image, viewer->image());
        EXPECT_EQ(calls[0].x, 2);
        EXPECT_EQ(calls[0].y, 2);
        EXPECT_EQ(calls[0].zoom, 1.0f);
        EXPECT_EQ(calls[0].background, 0x403020);
    }

    // Taken back, it is no longer called.
    hook->set(recordHook);
    data->set(static_cast<void*>(&calls));
    ZuiBlastHooks::remove(&record, &calls);
    EXPECT_FALSE(ZuiBlastHooks::isRegistered(&record, &calls));
    calls.clear();
    win->damage();
    src()->update();
    EXPECT_TRUE(calls.empty());

    hook->set(static_cast<void*>(nullptr));
    data->set(static_cast<void*>(nullptr));
    delete win;
    setting("gui._viewedNode")->set(static_cast<void*>(nullptr));
    delete gen;
}

} // namespace
