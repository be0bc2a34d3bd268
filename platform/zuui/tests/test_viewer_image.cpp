// The viewer's image, headless: any depth shows as the same 8-bit pixels in the window's
// framebuffer, centred at the zoom; a repaint of an unchanged image pulls nothing; the GL
// log records the pixel rectangle.
#include "zuui_test.h"

#include "fx_kit.h"

#include "ZuiGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ViewerImage : public ZuiTest::Fixture {};

TEST_F(ViewerImage, AnyDepthShowsTheSamePixelsAndAnUnchangedImageIsNotPulledAgain) {
    renderDefaults();
    ZuiGlobals::ref(ZuiName("gui.color.background"), ZuiPlug::IntType, 1)->set(0x203040);
    ZuiGlobals::ref(ZuiName("gui.viewerZoom"), ZuiPlug::FloatType, 1)->set(1.0f);
    // Five by three pixels of 8-bit levels: alpha, blue, green, red, depth.
    std::vector<double> levels;
    for (int i = 0; i < 15; i++) levels.insert(levels.end(), {255, double(i * 17), double(i * 5 + 1), double(250 - i * 3), 0});
    std::vector<std::vector<uint8_t>> frames;
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        GenParams g;
        g.width = 5;
        g.height = 3;
        g.dod = ZuiIRect(0, 0, 5, 3);
        g.bytes = bytes;
        for (double v : levels) g.pixels.push_back(bytes == 1 ? v : bytes == 2 ? v * 257 : v / 255);
        TestGen* gen = new TestGen;
        gen->configure(g);
        ZuiWin* win = new ZuiWin;
        win->setGeometry(0, 0, 9, 8);
        ZuiViewer* viewer = new ZuiViewer;
        win->addChild(viewer);
        win->layout();
        viewer->makeCurrent();
        ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(gen));
        src()->addNow(win);
        src()->update();
        int w = 0, h = 0;
        frames.push_back(ZuiTest::frame(win, &w, &h));
        ASSERT_EQ(w, 9);
        ASSERT_EQ(h, 8);
        const std::vector<uint8_t>& f = frames.back();
        // Centred: the image starts at (2, 2); the rest is the background.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 9; x++) {
                const uint8_t* p = &f[size_t(y * 9 + x) * 4];
                const bool in = x >= 2 && x < 7 && y >= 2 && y < 5;
                const int i = (y - 2) * 5 + (x - 2);
                const int expect[3] = {in ? 250 - i * 3 : 0x40, in ? i * 5 + 1 : 0x30, in ? i * 17 : 0x20};
                for (int c = 0; c < 3; c++) ASSERT_EQ(p[c], expect[c]) << x << "," << y << " " << c;
            }
        EXPECT_NE(ZuiTest::glLog(win).find("DRAWPIXELS 5x3 at=2,2 zoom=1,1 fmt=BGRA crc="),
                  std::string::npos)
            << ZuiTest::glLog(win);
        const int strips = gen->strips;
        const unsigned serial = viewer->image()->getSerial();
        EXPECT_GT(strips, 0);
        win->damage();
        src()->update();
        EXPECT_EQ(gen->strips, strips) << "the same rendering is not pulled again";
        EXPECT_EQ(viewer->image()->getSerial(), serial);
        delete win;
        ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(nullptr));
        delete gen;
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

} // namespace
