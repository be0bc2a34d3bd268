// Drawing the shown store in a headless flipbook window: where the frame lands at each zoom
// level and pan, partial draws of new lines, channel views, the comparison split both ways
// and blended, packed frames, the outlines and the missing store.
#include "ILviewshare.h"

#include "ZuiViewerWindow.h"
#include "zuui_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class ViewerDraw : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZUUI_BACKEND", "headless", 1);
        unsetenv("ZUUI_DRIVER");
        prefposition(0, 199, 0, 79); // the title box stays above the frame
        share.window = int(winopen("draw"));
        deflinestyle(100, 0x0F0F);
        deflinestyle(101, 0x00FF);
    }
    void TearDown() override {
        while (winget()) winclose(winget());
    }
    // A 4 x 2 frame whose pixel (x, y) has red 10 x (x + 1) + y, green 100, blue 7 x, alpha
    // 255; compare pixels red 200, green 0, blue 50.
    void frame(int hascompare = 0, int lines = 2, int noalpha = 0) {
        share.noalpha = noalpha;
        const ILroi dod = {1, 0, 2, 2};
        share.settime(1, 4, 2, 1, hascompare, &dod, "", "");
        for (int y = 0; y < lines; y++) {
            std::vector<uint8_t> line, other;
            for (int x = 0; x < 4; x++) {
                line.insert(line.end(), {255, uint8_t(7 * x), 100, uint8_t(10 * (x + 1) + y)});
                other.insert(other.end(), {255, 50, 0, 200});
            }
            ASSERT_EQ(share.addline(line.data(), hascompare ? other.data() : nullptr, nullptr), 0);
        }
    }
    std::vector<uint8_t> pixels() {
        int w = 0, h = 0;
        return ZuiTest::frame(viewerWindow(), &w, &h);
    }
    static const uint8_t* at(const std::vector<uint8_t>& f, int x, int y) {
        return &f[(size_t(y) * 200 + size_t(x)) * 4];
    }
    std::string log() { return ZuiTest::glLog(viewerWindow()); }
    ILviewshare share;
};

TEST_F(ViewerDraw, TheFrameLandsByZoomAndPan) {
    frame();
    const struct {
        int level, panx, pany;
        const char* record;
    } cases[] = {
        {1, 0, 0, "DRAWPIXELS 4x2 at=98,39 zoom=1,1"},
        {2, 0, 0, "DRAWPIXELS 4x2 at=96,38 zoom=2,2"},
        {4, 1, -1, "DRAWPIXELS 4x2 at=96,32 zoom=4,4"},
        {0, 3, 0, "DRAWPIXELS 4x2 at=101,40 zoom=0.5,0.5"},
        {1, 100, 0, "DRAWPIXELS 2x2 at=198,39 zoom=1,1"}, // clipped at the window's edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        share.setzoomlevel(c.level);
        share.panx = c.panx;
        share.pany = c.pany;
        share.draw(0, nullptr);
        EXPECT_NE(log().rfind(c.record), std::string::npos) << log();
    }
    share.setzoomlevel(1);
    share.panx = share.pany = 0;
    share.draw(0, nullptr);
    const std::vector<uint8_t> f = pixels();
    EXPECT_EQ(at(f, 98, 39)[0], 10);
    EXPECT_EQ(at(f, 101, 40)[0], 41);
    EXPECT_EQ(at(f, 101, 40)[2], 21);
    EXPECT_EQ(at(f, 97, 39)[0], 0) << "black round the image";
    EXPECT_NE(share.title.find("  4x2 - 0001 1:1"), std::string::npos) << share.title;
}

// New lines are drawn on what is there, and the title says how much of the frame is stored:
// the draw that completes it drops the share (the window opens before the lines arrive).
TEST_F(ViewerDraw, APartialDrawAddsTheNewLines) {
    frame(0, 1);
    share.draw(0, nullptr);
    EXPECT_EQ(share.shown->drawn, 0) << "prepared since the last draw: drawn whole next time";
    EXPECT_NE(log().rfind("\"  4x2 - 0001 1:1 - 50%\""), std::string::npos) << log();
    std::vector<uint8_t> line;
    for (int x = 0; x < 4; x++) line.insert(line.end(), {255, 0, 0, 99});
    ASSERT_EQ(share.addline(line.data(), nullptr, nullptr), 0);
    share.shown->changed = 0;
    share.shown->drawn = 1;
    share.draw(2, nullptr);
    EXPECT_NE(log().rfind("DRAWPIXELS 4x1 at=98,40 zoom=1,1"), std::string::npos) << log();
    EXPECT_EQ(share.shown->drawn, 2);
    EXPECT_EQ(at(pixels(), 99, 40)[0], 99);
    EXPECT_EQ(share.title, "  4x2 - 0001 1:1");
    EXPECT_NE(log().rfind("\"  4x2 - 0001 1:1\""), std::string::npos) << log();
}

TEST_F(ViewerDraw, ChannelViewsAndPackedFramesShowTheirPixels) {
    frame();
    share.altmode = 3; // red
    share.draw(0, nullptr);
    const std::vector<uint8_t> f = pixels();
    EXPECT_EQ(at(f, 100, 40)[0], 31);
    EXPECT_EQ(at(f, 100, 40)[1], 31);
    EXPECT_EQ(at(f, 100, 40)[2], 31);

    ILviewshare& s = share;
    s.altmode = 5;
    for (ILstore* st : s.stores) delete st;
    s.stores.clear();
    s.shown = s.filling = nullptr;
    frame(0, 2, 1);
    ASSERT_EQ(s.shown->packed, 1);
    s.draw(0, nullptr);
    const std::vector<uint8_t> p = pixels();
    EXPECT_EQ(at(p, 101, 39)[0], 40);
    EXPECT_EQ(at(p, 101, 39)[2], 21);
}

TEST_F(ViewerDraw, ComparisonsSplitOrBlend) {
    frame(1);
    const struct {
        int mode, split, swap;
        int leftRed, rightRed; // at image columns 0 and 3 of row 0
    } cases[] = {
        {0, 2, 0, 10, 200}, {0, 0, 0, 200, 200}, {0, 32767, 0, 10, 40}, {0, 2, 1, 200, 40},
        {1, 1, 0, 10, 40},  // row 0 below the split: the first image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " split " << c.split);
        share.comparemode = c.mode;
        share.splitx = share.splity = c.split;
        share.swap = c.swap;
        share.draw(0, nullptr);
        const std::vector<uint8_t> f = pixels();
        EXPECT_EQ(at(f, 98, 39)[0], c.leftRed);
        EXPECT_EQ(at(f, 101, 39)[0], c.rightRed);
    }
    // Row 1 is above the horizontal split at 1: the second image.
    EXPECT_EQ(at(pixels(), 98, 40)[0], 200);
    // Blend: pick at the window's middle weighs both halves.
    share.swap = 0;
    share.comparemode = 2;
    share.pickx = 100;
    share.blendstale = 1;
    share.draw(0, nullptr);
    EXPECT_EQ(share.blend, 512);
    EXPECT_EQ(at(pixels(), 98, 39)[0], (10 * 512 + 200 * 512) >> 10);
    EXPECT_EQ(at(pixels(), 98, 39)[1], (100 * 512) >> 10);
    share.pickx = 0;
    share.blendstale = 1;
    share.draw(0, nullptr);
    EXPECT_EQ(at(pixels(), 98, 39)[0], 200) << "w below 1: the second image only";
}

TEST_F(ViewerDraw, OutlinesAndAMissingStore) {
    testing::internal::CaptureStderr();
    share.draw(0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "draw: ds is null\n");
    frame();
    share.showbox = 1;
    share.draw(0, nullptr);
    EXPECT_NE(log().find("LINE_LOOP stipple=0f0f c=ffffff 99,39 100,39 100,40 99,40"), std::string::npos) << log();
    EXPECT_NE(log().find("LINE_LOOP stipple=00ff 98,39 101,39 101,40 98,40"), std::string::npos) << log();
}

} // namespace
