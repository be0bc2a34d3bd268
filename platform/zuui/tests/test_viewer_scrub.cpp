// The colour samples a viewer publishes for the panels that scrub: nothing while no such
// panel is open (gui.inputScrubRefCnt 0); else a left press and the motion of its drag over
// the image publish the 3 x 3 pixels around the pointer (edges repeated, 0 to 1, alpha, blue,
// green, red) with gui.viewerMouseDown 1, and the release sets it back to 0.
#include "zuui_test.h"

#include "fx_kit.h"

#include "ZuiGlobals.h"
#include "ZuiScrubValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

class ViewerScrub : public ZuiTest::Fixture {
protected:
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        renderDefaults();
        // Six by four pixels of 8-bit levels; pixel (x, y) has red 10x + y, green 100 + y,
        // blue 200 - x and alpha 255.
        GenParams g;
        g.width = 6;
        g.height = 4;
        g.dod = ZuiIRect(0, 0, 6, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++)
                g.pixels.insert(g.pixels.end(), {255, 200.0 - x, 100.0 + y, 10.0 * x + y, 0});
        gen = new TestGen;
        gen->configure(g);
        down = setting("gui.viewerMouseDown", ZuiPlug::IntType);
        data = setting("gui.inputScrubData", ZuiPlug::PointerType);
        count = setting("gui.inputScrubRefCnt", ZuiPlug::IntType);
        down->set(0);
        data->set(static_cast<void*>(nullptr));
        before = count->asInt();
    }
    void TearDown() override {
        ZuiTest::Fixture::TearDown();
        setting("gui._viewedNode", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        count->set(before);
        EXPECT_EQ(data->asPtr(), nullptr) << "the viewer took its samples back when it went";
        delete gen;
    }
    // The samples published, as "r,g,b" levels of 0..255 row after row from the bottom, and
    // the alpha of the centre.
    std::string published() {
        const ZuiScrubValues* v = static_cast<const ZuiScrubValues*>(data->asPtr());
        if (!v) return "null";
        std::string out;
        for (int i = 0; i < v->getDimension() * v->getDimension(); i++) {
            const float* s = v->sample(i);
            out += (i ? " " : "") + std::to_string(int(s[3] * 255 + 0.5f)) + "," +
                   std::to_string(int(s[2] * 255 + 0.5f)) + "," + std::to_string(int(s[1] * 255 + 0.5f));
        }
        return out + " a=" + std::to_string(v->centre()[0]);
    }
    TestGen* gen = nullptr;
    ZuiPlug *down = nullptr, *data = nullptr, *count = nullptr;
    int before = 0;
};

TEST_F(ViewerScrub, NothingIsPublishedWhileNoPanelScrubs) {
    count->set(0);
    ZuiViewer* v = ZuiTest::showInViewer(gen, 20, 20, 1);
    ZuiTest::button(0, true, 10, 10, 0, v);
    ZuiTest::motion(11, 10, 0, v);
    EXPECT_EQ(down->asInt(), 0);
    EXPECT_EQ(data->asPtr(), nullptr);
    ZuiTest::button(0, false, 11, 10, 0, v);
    EXPECT_EQ(down->asInt(), 0);
}

TEST_F(ViewerScrub, APressAndItsDragPublishThePixelsAroundThePointer) {
    count->set(1);
    // At zoom 2 the image (12 by 8 viewer pixels) starts at (4, 6) of a 20 by 20 viewer.
    ZuiViewer* v = ZuiTest::showInViewer(gen, 20, 20, 2);
    // The middle button pans and publishes nothing.
    ZuiTest::button(1, true, 9, 9, 0, v);
    ZuiTest::button(1, false, 9, 9, 0, v);
    EXPECT_EQ(published(), "null");
    // Pixel (2, 1); its neighbours all lie in the image.
    ZuiTest::button(0, true, 9, 9, 0, v);
    EXPECT_EQ(down->asInt(), 1);
    EXPECT_EQ(published(), "10,100,199 20,100,198 30,100,197 "
                           "11,101,199 21,101,198 31,101,197 "
                           "12,102,199 22,102,198 32,102,197 a=1.000000");
    // Pixel (0, 0), at the corner: the edge pixels repeat.
    ZuiTest::motion(4, 6, 0, v);
    EXPECT_EQ(published(), "0,100,200 0,100,200 10,100,199 "
                           "0,100,200 0,100,200 10,100,199 "
                           "1,101,200 1,101,200 11,101,199 a=1.000000");
    // Beyond the image: the button is still down, the last sample stays.
    ZuiTest::motion(2, 2, 0, v);
    EXPECT_EQ(down->asInt(), 1);
    EXPECT_NE(published().find("0,100,200 0,100,200 10,100,199"), std::string::npos);
    ZuiTest::button(0, false, 2, 2, 0, v);
    EXPECT_EQ(down->asInt(), 0);
    // Motion without a press publishes nothing.
    ZuiTest::motion(9, 9, 0, v);
    EXPECT_EQ(down->asInt(), 0);
    EXPECT_NE(published().find("0,100,200 0,100,200 10,100,199"), std::string::npos);
}

} // namespace
