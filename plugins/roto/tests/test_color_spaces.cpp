// The colour group control's arithmetic: hexcone hue, saturation and value against RGB, and
// the coordinate of a colour in each of the eight spaces, read and set with the other
// coordinates held where the last read left them.
#include "ZuiColorSpaces.h"

#include <gtest/gtest.h>

namespace {

const float tolerance = 5e-5f;

struct Rgb {
    float r, g, b;
};

TEST(ColorSpaces, HexconeConversions) {
    // HSV2RGB: the colour written, or the sentinel left where nothing is written.
    const Rgb sentinel{-7, -8, -9};
    struct Case {
        float h, s, v;
        Rgb expected;
    } toRgb[] = {
        {0.1f, 0.5f, 0.8f, {0.8f, 0.64f, 0.4f}},
        {0.7f, 0, 0.3f, {0.3f, 0.3f, 0.3f}}, // a grey whatever the hue
        {1.0f, 1, 1, {1, 0, 0}},             // hue 1 is hue 0
        {0.0f, 1, 1, {1, 0, 0}},
        {-0.1f, 1, 1, {1, -0.6f, 0}},        // just below 0: the first sixth extrapolated
        {1.2f, 1, 1, sentinel},              // out of the circle: nothing written
        {-0.5f, 1, 1, sentinel},
    };
    for (const Case& c : toRgb) {
        Rgb out = sentinel;
        HSV2RGB(&out.r, &out.g, &out.b, c.h, c.s, c.v);
        EXPECT_NEAR(out.r, c.expected.r, tolerance) << "h " << c.h;
        EXPECT_NEAR(out.g, c.expected.g, tolerance) << "h " << c.h;
        EXPECT_NEAR(out.b, c.expected.b, tolerance) << "h " << c.h;
    }

    struct Back {
        Rgb in;
        float h, s, l;
    } toHsv[] = {
        {{0.8f, 0.64f, 0.4f}, 0.1f, 0.5f, 0.8f},
        {{0.4f, 0.4f, 0.4f}, 0, 0, 0.4f},
        {{0, 0, 0}, 0, 0, 0},
        {{-0.1f, -0.2f, -0.3f}, 0, 0, -0.1f},
        // Equal maxima give the same hue whichever channel is taken.
        {{1, 1, 0}, 1.0f / 6, 1, 1},
        {{0.2f, 0.2f, 0.9f}, 4.0f / 6, 0.777778f, 0.9f},
        {{0.9f, 0.2f, 0.5f}, 0.928571f, 0.777778f, 0.9f}, // a negative sixth turns once
    };
    for (const Back& c : toHsv) {
        float h = -1, s = -1, l = -1;
        RGB2HSL(&h, &s, &l, c.in.r, c.in.g, c.in.b);
        EXPECT_NEAR(h, c.h, tolerance) << c.in.r << " " << c.in.g << " " << c.in.b;
        EXPECT_NEAR(s, c.s, tolerance) << c.in.r << " " << c.in.g << " " << c.in.b;
        EXPECT_NEAR(l, c.l, tolerance) << c.in.r << " " << c.in.g << " " << c.in.b;
    }
}

// For the colour (0.8, 0.4, 0.2): its coordinate in each space, and the colour it becomes when
// that coordinate is set to 0.3 with the others as read.
TEST(ColorSpaces, CoordinatesReadAndSet) {
    struct Case {
        int space;
        float shown;
        Rgb set;
    } cases[] = {
        {ZuiColorSpaces::Red, 0.8f, {0.3f, 0.4f, 0.2f}},
        {ZuiColorSpaces::Green, 0.4f, {0.8f, 0.3f, 0.2f}},
        {ZuiColorSpaces::Blue, 0.2f, {0.8f, 0.4f, 0.3f}},
        {ZuiColorSpaces::Hue, 0.055556f, {0.32f, 0.8f, 0.2f}},
        {ZuiColorSpaces::Average, 0.466667f, {0.633333f, 0.233333f, 0.033333f}},
        {ZuiColorSpaces::Balance, -0.6f, {0.35f, 0.4f, 0.65f}},
        {ZuiColorSpaces::Saturation, 0.75f, {0.8f, 0.64f, 0.56f}},
        {ZuiColorSpaces::Magenta, 0.1f, {0.866667f, 0.266667f, 0.266667f}},
    };
    for (const Case& c : cases) {
        ZuiColorSpaces cs;
        cs.setSpace(c.space);
        float x = -1;
        cs.RGB2MySpace(&x, 0.8f, 0.4f, 0.2f);
        EXPECT_NEAR(x, c.shown, tolerance) << "space " << c.space;
        Rgb out{0.8f, 0.4f, 0.2f};
        cs.mySpace2RGB(&out.r, &out.g, &out.b, 0.3f);
        EXPECT_NEAR(out.r, c.set.r, tolerance) << "space " << c.space;
        EXPECT_NEAR(out.g, c.set.g, tolerance) << "space " << c.space;
        EXPECT_NEAR(out.b, c.set.b, tolerance) << "space " << c.space;
    }

    // Nothing for an index outside the spaces.
    ZuiColorSpaces cs;
    cs.setSpace(ZuiColorSpaces::NbSpaces);
    float x = 5;
    cs.RGB2MySpace(&x, 0.8f, 0.4f, 0.2f);
    Rgb out{1, 2, 3};
    cs.mySpace2RGB(&out.r, &out.g, &out.b, 0.3f);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(out.r + out.g + out.b, 6);
}

// The cache holds the coordinates of the last read: setting one coordinate again and again
// moves the colour along it alone, and in the saturation space a grey keeps the hue of the
// colour read before it, while a colour brings its own.
TEST(ColorSpaces, CacheHoldsTheOtherCoordinates) {
    ZuiColorSpaces cs;
    cs.setSpace(ZuiColorSpaces::Saturation);
    float x;
    cs.RGB2MySpace(&x, 0.8f, 0.4f, 0.2f); // hue 0.05556 now cached
    cs.RGB2MySpace(&x, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(x, 0);
    Rgb out{0.5f, 0.5f, 0.5f};
    cs.mySpace2RGB(&out.r, &out.g, &out.b, 0.5f);
    EXPECT_NEAR(out.r, 0.5f, tolerance);
    EXPECT_NEAR(out.g, 0.333333f, tolerance);
    EXPECT_NEAR(out.b, 0.25f, tolerance);
    cs.RGB2MySpace(&x, 0.2f, 0.8f, 0.2f); // green
    cs.mySpace2RGB(&out.r, &out.g, &out.b, 0.5f);
    EXPECT_NEAR(out.r, 0.4f, tolerance);
    EXPECT_NEAR(out.g, 0.8f, tolerance);
    EXPECT_NEAR(out.b, 0.4f, tolerance);

    cs.setSpace(ZuiColorSpaces::Hue);
    cs.RGB2MySpace(&x, 0.8f, 0.4f, 0.2f);
    for (float h : {0.3f, 0.6f, 0.9f}) {
        cs.mySpace2RGB(&out.r, &out.g, &out.b, h);
        float hh, s, v;
        RGB2HSL(&hh, &s, &v, out.r, out.g, out.b);
        EXPECT_NEAR(hh, h, tolerance);
        EXPECT_NEAR(s, 0.75f, tolerance);
        EXPECT_NEAR(v, 0.8f, tolerance);
    }
}

} // namespace
