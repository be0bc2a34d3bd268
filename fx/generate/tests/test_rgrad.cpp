// RGrad: the disc, its falloff and curve, the ellipse, hard edges, channels, background and
// domain, pixel units, the transform, interrupts, one worker or eight, and the saved
// statement.
#include "ZuiRGrad.h"

#include "script_kit.h"

#include <string>
#include <vector>

namespace {

class RGradTest : public ScriptFxTest {
protected:
    // A 100x100 RGrad centred at (50,50): red 1 at the centre, 0 at the edge, the shape's
    // texts (aspect, radius, falloff radius, falloff) and the depth.
    ZuiRGrad* disc(const char* aspect, const char* radius, const char* falloffRadius,
                   const char* falloff, int bytes = 4) {
        const std::string b = std::to_string(bytes);
        return static_cast<ZuiRGrad*>(
            ZuiFx::create<ZuiRGrad>({}, {"100", "100", b.c_str(), "50", "50", aspect, radius,
                                         falloffRadius, falloff, "1", "0", "0", "1", "0", "0",
                                         "0", "0", "0", "0"})
                ->getOwner());
    }
    // The derived shape, once the identity worked it out.
    static const ZuiRGrad::Shape& shapeOf(ZuiRGrad* g) {
        g->getOut()->getCacheId();
        return g->shape();
    }
    // Red at (x, y), 0..1.
    static double red(ZuiRGrad* g, int x, int y) {
        Puller p(g->getOut());
        p.begin(ZuiIRect(x, y, x + 1, y + 1), ZuiIBuf::Red);
        if (!p.pullAll()) return -1;
        double v = 0;
        (void)zuiWithChannel(g->getOut()->getBytes(), [&](auto tag) {
            typedef decltype(tag) T;
            v = double(p.at<T>(x, y, 3)) / (ZuiChannel<T>::isFloat ? 1.0 : ZuiChannel<T>::full);
        });
        return v;
    }
};

TEST_F(RGradTest, TheDiscAndItsFalloff) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        ZuiRGrad* g = disc("1", "10", "20", "0.5", bytes);
        EXPECT_EQ(g->getOut()->getDod(), ZuiIRect(20, 20, 80, 80));
        EXPECT_NEAR(red(g, 50, 50), 1, 1e-6);
        EXPECT_NEAR(red(g, 59, 50), 1, 1e-6);
        EXPECT_NEAR(red(g, 85, 50), 0, 1e-6);
        EXPECT_NEAR(red(g, 65, 50), storedAt(bytes, 0.75), 1e-6);
        EXPECT_EQ(g->getOut()->getBPixel(), ZuiBPixel(0, 0, 0, 0, 0));
        EXPECT_EQ(g->getOut()->getActive(), ZuiIBuf::Red | ZuiIBuf::Green | ZuiIBuf::Blue | ZuiIBuf::Alpha);
    }
    // The curve: falloff 0.25 and 0.75 at (70,50) differ, and so do their identities.
    ZuiRGrad* low = disc("1", "10", "20", "0.25");
    ZuiRGrad* high = disc("1", "10", "20", "0.75");
    EXPECT_NEAR(red(low, 70, 50), 1.0 / 3, 1e-4);
    EXPECT_NEAR(red(high, 70, 50), 2.0 / 3, 1e-4);
    EXPECT_NE(low->getOut()->getCacheId(), high->getOut()->getCacheId());
}

TEST_F(RGradTest, LimitsOfTheShape) {
    // A hard edge.
    ZuiRGrad* hard = disc("1", "10", "0", "0.5");
    EXPECT_NEAR(red(hard, 59, 50), 1, 1e-6);
    EXPECT_NEAR(red(hard, 61, 50), 0, 1e-6);
    // Falloffs beyond their bounds act as the bounds.
    EXPECT_EQ(disc("1", "10", "20", "0")->getOut()->getCacheId(),
              disc("1", "10", "20", "-2")->getOut()->getCacheId());
    EXPECT_NEAR(shapeOf(disc("1", "10", "20", "0")).phi, 0.000001f, 1e-9);
    EXPECT_NEAR(shapeOf(disc("1", "10", "20", "1.5")).phi, 0.999999f, 1e-9);
    // Negative radii act as their absolute values.
    EXPECT_EQ(disc("1", "-10", "-20", "0.5")->getOut()->getCacheId(),
              disc("1", "10", "20", "0.5")->getOut()->getCacheId());
    // The aspect: 2 halves the width, 0.5 the height, 0 or less acts as 0.001.
    EXPECT_EQ(disc("2", "10", "20", "0.5")->getOut()->getDod(), ZuiIRect(35, 20, 65, 80));
    EXPECT_EQ(disc("0.5", "10", "20", "0.5")->getOut()->getDod(), ZuiIRect(20, 35, 80, 65));
    EXPECT_NEAR(shapeOf(disc("-1", "10", "20", "0.5")).aspect, 0.001f, 1e-9);
    // The domain may leave the frame.
    EXPECT_EQ(disc("1", "60", "0", "0.5")->getOut()->getDod(), ZuiIRect(-10, -10, 110, 110));
}

TEST_F(RGradTest, ChannelsBackgroundAndPixelUnits) {
    ZuiIPlug* flat = ZuiFx::create<ZuiRGrad>(
        {}, {"20", "20", "1", "10", "10", "1", "3", "3", "0.5", "0.2", "0.3", "0.4", "1", "0",
             "0.2", "0.3", "0.4", "0", "0"});
    EXPECT_EQ(flat->getActive(), ZuiIBuf::Alpha);
    EXPECT_EQ(flat->getBPixel(), ZuiBPixel(0, 0.4f, 0.3f, 0.2f, 0));
    ZuiRGrad* half = disc("1", "10", "20", "0.5");
    half->getSettings()->xPixelUnit()->set(0.5f);
    half->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(half->getOut()->getWidth(), 50);
    EXPECT_EQ(half->getOut()->getDod(), ZuiIRect(10, 10, 40, 40));
    EXPECT_NEAR(red(half, 25, 25), 1, 1e-6);
    // Column 32 lies 14 full-resolution pixels from the centre: 4 into the falloff of 20.
    EXPECT_NEAR(red(half, 32, 25), 0.8, 1e-6);
    // The transform: the ellipse's squeeze about the centre.
    ZuiRGrad* wide = disc("2", "10", "20", "0.5");
    const ZuiM4f* m = static_cast<const ZuiM4f*>(wide->getTransform()->asPtr());
    ASSERT_NE(m, nullptr);
    ZuiM4f want;
    want.translate(-50, -50, 0).scale(0.5f, 1, 1).translate(50, 50, 0);
    EXPECT_EQ(*m, want);
}

TEST_F(RGradTest, InterruptsWorkersAndTheSavedStatement) {
    ZuiRGrad* g = disc("1.5", "7", "11", "0.3", 2);
    {
        Puller p(g->getOut());
        p.begin(ZuiIRect(0, 0, 100, 100));
        ZuiNode::setInterrupt();
        EXPECT_EQ(p.pull(0, 10), nullptr);
    }
    ZuiNode::clearInterrupt();
    for (int bytes : {1, 2, 4})
        expectSameOnOneAndEightWorkers(disc("1.5", "7", "11", "0.3", bytes)->getOut(),
                                       ZuiIRect(30, 30, 70, 70), {40, 3, 1}, false);
    load(doc, "R = RGrad(64, 48, 2, 30, 20, 1.5, 5, 8, 0.25, 1, 0.5, 0, 1, 0, 0, 0, 0.5, 0, 0);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("R=RGrad(64,48,2,30,20,1.5,5,8,0.25,1,0.5,0,1,0,0,0,0.5,0,0);"),
              std::string::npos)
        << saved;
    expectReloads(saved, {"R"}, {outOf(doc, "R")->getCacheId()});
}

} // namespace
