// ColorWheel: its layout and domain, the rim's alpha, the hues around the centre at every
// depth, the channels of each setting, pixel units, one worker or eight, and the saved
// statement.
#include "ZuiColorWheel.h"

#include "generate_kit.h"
#include "script_kit.h"

#include <string>

namespace {

class ColorWheelTest : public ScriptFxTest {
protected:
    ZuiIPlug* wheel(const char* bytes, const char* sc, const char* se, const char* vc,
                    const char* ve) {
        return ZuiFx::create<ZuiColorWheel>({}, {"200", "100", bytes, sc, se, vc, ve});
    }
};

TEST_F(ColorWheelTest, LayoutRimAndHues) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string(bytes) + " bytes");
        const int b = std::atoi(bytes);
        ZuiIPlug* w = wheel(bytes, "1", "1", "1", "1");
        EXPECT_EQ(w->getDod(), ZuiIRect(50, 0, 150, 100));
        EXPECT_EQ(w->getActive(), 15);
        EXPECT_EQ(w->getCacheId(), ZuiFx::makeIdentity("ColorWheel(200,100,%d,1,1,1,1)", b));
        // On the rim: nothing; one pixel inside it: two thirds of alpha.
        EXPECT_EQ(rgbaAt(w, 100, 0), std::vector<double>({0, 0, 0, 0}));
        EXPECT_NEAR(rgbaAt(w, 149, 50)[3], storedAt(b, 2.0 / 3), 1e-6);
        // Hue 0 to the right, 0.5 to the left, 0.25 above the centre.
        const std::vector<double> red = rgbaAt(w, 140, 50), cyan = rgbaAt(w, 60, 50),
                                  lime = rgbaAt(w, 100, 90);
        const double want[3][4] = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0.5, 1, 0, 1}};
        const std::vector<double>* got[3] = {&red, &cyan, &lime};
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 4; c++) EXPECT_NEAR((*got[k])[size_t(c)], storedAt(b, want[k][c]), 1e-6) << k << "," << c;
        // Outside the domain: transparent black.
        EXPECT_EQ(rgbaAt(w, 10, 50), std::vector<double>({0, 0, 0, 0}));
    }
}

TEST_F(ColorWheelTest, ChannelsOfEachSetting) {
    // The centre white with no saturation and full value there.
    ZuiIPlug* white = wheel("4", "0", "1", "1", "1");
    const std::vector<double> centre = rgbaAt(white, 100, 50);
    EXPECT_NEAR(centre[0], 1, 1e-6);
    EXPECT_NEAR(centre[1], 1, 1e-6);
    EXPECT_NEAR(centre[2], 1, 1e-6);
    // All zero: an opaque black disc of alpha alone.
    ZuiIPlug* black = wheel("1", "0", "0", "0", "0");
    EXPECT_EQ(black->getActive(), ZuiIBuf::Alpha);
    EXPECT_EQ(rgbaAt(black, 100, 50), std::vector<double>({0, 0, 0, 1}));
    EXPECT_EQ(wheel("1", "1", "0", "1", "0")->getActive(), 15);
    EXPECT_EQ(wheel("1", "0", "0", "1", "0")->getActive(), ZuiIBuf::Green | ZuiIBuf::Alpha);
    // A radius below 1.5 has no opaque core.
    ZuiIPlug* tiny = ZuiFx::create<ZuiColorWheel>({}, {"2", "2", "4", "0", "0", "0", "0"});
    EXPECT_LT(rgbaAt(tiny, 1, 1)[3], 1.0);
}

TEST_F(ColorWheelTest, PixelUnitsWorkersAndTheSavedStatement) {
    ZuiIPlug* w = wheel("2", "1", "0.5", "1", "0.25");
    ZuiIPlug* half = wheel("2", "1", "0.5", "1", "0.25");
    ZuiFx* node = static_cast<ZuiFx*>(half->getOwner());
    node->getSettings()->xPixelUnit()->set(0.5f);
    node->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(half->getWidth(), 100);
    EXPECT_EQ(half->getHeight(), 50);
    EXPECT_EQ(half->getDod(), ZuiIRect(25, 0, 75, 50));
    // Every second full-resolution pixel.
    for (int x : {30, 45, 61})
        EXPECT_EQ(rgbaAt(half, x, 20), rgbaAt(w, 2 * x, 40)) << x;
    for (const char* bytes : {"1", "2", "4"})
        expectSameOnOneAndEightWorkers(wheel(bytes, "1", "0.5", "1", "0.25"),
                                       ZuiIRect(40, 0, 160, 100), {100, 3, 1}, false);
    load(doc, "W = ColorWheel(64, 48, 2, 1, 0.5, 1, 0.25);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("W=ColorWheel(64,48,2,1,0.5,1,0.25);"), std::string::npos) << saved;
    expectReloads(saved, {"W"}, {outOf(doc, "W")->getCacheId()});
}

} // namespace
