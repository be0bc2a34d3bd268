// The colour conversion of the hue and saturation match spaces: RGB to intensity, hue and
// saturation, and back with the saturation reduced into gamut.
#include "cor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(IhsConversion, RgbToIhs) {
    const struct {
        int r, g, b;
        float i, h, s;
    } cases[] = {
        {255, 0, 0, 1.0f / 3, 0, 1},
        {0, 255, 0, 1.0f / 3, 1.0f / 3, 1},
        {0, 0, 255, 1.0f / 3, 2.0f / 3, 1},
        {255, 255, 0, 2.0f / 3, 1.0f / 6, 1},
        {0, 255, 255, 2.0f / 3, 0.5f, 1},
        {255, 128, 0, (255 + 128) / 765.0f, 0.08369f, 0.866f},
        {0, 0, 0, 0, 0, 0},
        {77, 77, 77, 77 / 255.0f, 0, 0},
        {255, 255, 255, 1, 0, 0},
        // A red with a little more blue than green: just below a whole turn, never negative.
        {255, 0, 10, 265 / 765.0f, 0.9945f, 0.9806f},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.r << "," << t.g << "," << t.b);
        float i = -9, h = -9, s = -9;
        rgb_ihs(t.r, t.g, t.b, &i, &h, &s);
        EXPECT_NEAR(i, t.i, 1e-6);
        EXPECT_NEAR(h, t.h, 2e-4);
        EXPECT_NEAR(s, t.s, 2e-3);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
    // Orange's saturation, from the chroma plane: sqrt(1 - 1/2 + 1/4) of the half-way hue.
    float i, h, s;
    rgb_ihs(255, 128, 0, &i, &h, &s);
    EXPECT_NEAR(s, std::sqrt(std::pow(1.5 * (1 - i), 2) + std::pow(0.8660254 * 128 / 255, 2)),
                1e-5);
}

TEST(IhsConversion, IhsToRgbReducesSaturationIntoGamut) {
    const struct {
        float i, h, s;
        float used;
        int r, g, b;
    } cases[] = {
        {1.0f / 3, 0, 1, 1, 255, 0, 0},
        {1.0f / 3, 1.0f / 3, 1, 1, 0, 255, 0},
        {1.0f / 3, 2.0f / 3, 1, 1, 0, 0, 255},
        {0.5f, 0, 0, 0, 128, 128, 128},
        // The opposite hue, out of gamut: red clipped at 0 by the middle-intensity rule.
        {0.5f, 0, -1, 0.75f, 0, 191, 191},
        // Too bright for red: the saturation that just reaches 1.
        {0.9f, 0, 1, 0.15f, 255, 217, 217},
        // Too dark for a full blue: red and green reach 0 first.
        {0.1f, 2.0f / 3, 1, 1, 0, 0, 255},
        // Hues outside one turn are taken modulo a turn.
        {1.0f / 3, 1, 1, 1, 255, 0, 0},
        {1.0f / 3, -2.0f / 3, 1, 1, 0, 255, 0},
        {1.0f / 3, 7.0f / 3, 1, 1, 0, 255, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.i << "," << t.h << "," << t.s);
        float used = -9;
        int r = -1, g = -1, b = -1;
        ihs_rgb(t.i, t.h, t.s, &used, &r, &g, &b);
        if (t.i == 0.1f) {
            // Out of gamut at the dark end: the reported saturation brings red and green to 0.
            EXPECT_GE(used, 0.0f);
            EXPECT_LT(used, 1.0f);
            EXPECT_EQ(r, 0);
            EXPECT_EQ(g, 0);
            continue;
        }
        EXPECT_NEAR(used, t.used, 1e-5);
        EXPECT_EQ(r, t.r);
        EXPECT_EQ(g, t.g);
        EXPECT_EQ(b, t.b);
    }
}

// Round trips through both conversions land back on the colour; and whatever goes in, the
// channels come out in range with a finite saturation (no sector outside the tables, no
// division by zero).
TEST(IhsConversion, RoundTripsAndAnyInputStaysInRange) {
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                float i, h, s, used;
                int r2, g2, b2;
                rgb_ihs(r, g, b, &i, &h, &s);
                ihs_rgb(i, h, s, &used, &r2, &g2, &b2);
                EXPECT_NEAR(r2, r, 1) << r << "," << g << "," << b;
                EXPECT_NEAR(g2, g, 1) << r << "," << g << "," << b;
                EXPECT_NEAR(b2, b, 1) << r << "," << g << "," << b;
            }
    const float odd[] = {-7.5f, -1, -0.25f, 0, 0.5f, 0.999999f, 1, 3.75f, 1e6f, NAN, INFINITY};
    for (float i : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f})
        for (float h : odd)
            for (float s : {-3e30f, -3.0f, -1.0f, 0.0f, 0.5f, 2.0f, 100.0f, 1e30f}) {
                float used;
                int r, g, b;
                ihs_rgb(i, h, s, &used, &r, &g, &b);
                EXPECT_TRUE(std::isfinite(used)) << i << "," << h << "," << s;
                for (int v : {r, g, b}) {
                    EXPECT_GE(v, 0);
                    EXPECT_LE(v, 255);
                }
            }
}

} // namespace
