// The film grain's row routine over its six variants (8-bit, 16-bit and float, with and
// without alpha weighting): one table of cases, each a pixel, the three grain samples that
// reach it, the settings, and the pixel expected, worked out from the response's rules.
#include "ZuiGrainRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct GrainCase {
    const char* what;
    int bytes;
    bool alpha;
    float f, lGain, rGain;
    double pixel[4];   // a, b, g, r in the depth's units
    double samples[3]; // red, green, blue samples, in the depth's units
    double want[4];    // a, b, g, r
};

// Runs the routine on one pixel of the case's depth; the pixel after it, in the depth's units.
std::vector<double> runGrainCase(const GrainCase& k) {
    ZuiGrainParams p;
    p.filmResponse = k.f;
    p.lGain = k.lGain;
    p.gain[0] = k.rGain;
    for (int c = 0; c < 3; c++) p.limits(c, 0, 0, 0);
    std::vector<double> out(4);
    auto run = [&](auto tag) {
        typedef decltype(tag) T;
        T px[4], r[4] = {}, g[4] = {}, b[4] = {};
        for (int c = 0; c < 4; c++) px[c] = T(k.pixel[c]);
        r[3] = T(k.samples[0]);
        g[2] = T(k.samples[1]);
        b[1] = T(k.samples[2]);
        EXPECT_TRUE(zuiGrainRow(px, r, g, b, 1, k.bytes, p, k.alpha));
        for (int c = 0; c < 4; c++) out[size_t(c)] = double(px[c]);
    };
    if (k.bytes == 1) run(uint8_t());
    if (k.bytes == 2) run(uint16_t());
    if (k.bytes == 4) run(float());
    return out;
}

TEST(GrainRow, TheResponseOverItsCases) {
    // rGain 0.5 with bias and offsets 0: the red gains are 0.25 either side, so a full sample
    // adds 0.25 x 0.5 = 0.125 of the response F (1 in float, M in integer at f = 0).
    const GrainCase cases[] = {
        {"mid samples change nothing", 4, false, 0.3f, 0, 0.5f, {1, 0.2, 0.4, 0.6}, {0.5, 0.5, 0.5}, {1, 0.2, 0.4, 0.6}},
        {"f 0, dark", 4, false, 0, 0, 0.5f, {1, 0.2, 0.2, 0.2}, {1, 0.5, 0.5}, {1, 0.2, 0.2, 0.325}},
        {"f 0, bright", 4, false, 0, 0, 0.5f, {1, 0.9, 0.9, 0.9}, {1, 0.5, 0.5}, {1, 0.9, 0.9, 1.025}},
        {"f 1, black", 4, false, 1, 0, 0.5f, {1, 0, 0, 0}, {1, 0.5, 0.5}, {1, 0, 0, 0}},
        {"f 1, white", 4, false, 1, 0, 0.5f, {1, 1, 1, 1}, {1, 0.5, 0.5}, {1, 1, 1, 1.125}},
        {"f -1, white", 4, false, -1, 0, 0.5f, {1, 1, 1, 1}, {1, 0.5, 0.5}, {1, 1, 1, 1}},
        {"f -1, black", 4, false, -1, 0, 0.5f, {1, 0, 0, 0}, {1, 0.5, 0.5}, {1, 0, 0, 0.125}},
        {"a sample of 0 subtracts", 4, false, 0, 0, 0.5f, {1, 0.5, 0.5, 0.5}, {0, 0.5, 0.5}, {1, 0.5, 0.5, 0.375}},
        {"8-bit, truncated", 1, false, 0, 0, 0.5f, {255, 0, 0, 100}, {255, 128, 128}, {255, 0, 0, 131}},
        {"8-bit, below", 1, false, 0, 0, 0.5f, {255, 0, 0, 100}, {0, 128, 128}, {255, 0, 0, 68}},
        {"8-bit, clamped", 1, false, 0, 0, 0.5f, {255, 0, 0, 250}, {255, 128, 128}, {255, 0, 0, 255}},
        // Integer luminance (32R + 64G + 32B) >> 7 = 100, the response at f 1: F = 100.
        {"8-bit luminance", 1, false, 1, 0, 0.5f, {255, 0, 100, 200}, {255, 128, 128}, {255, 0, 100, 212}},
        {"16-bit", 2, false, 0, 0, 0.5f, {65535, 0, 0, 1000}, {65535, 32768, 32768}, {65535, 0, 0, 9191}},
        // The luminance path: lGain 1 alone, every colour channel gets (Lg/M - 0.5) x M.
        {"8-bit luminance path, up", 1, false, 0, 1, 0, {255, 100, 100, 100}, {255, 255, 255}, {255, 227, 227, 227}},
        {"8-bit luminance path, down", 1, false, 0, 1, 0, {255, 100, 100, 100}, {0, 0, 0}, {255, 0, 0, 0}},
        {"float luminance path", 4, false, 0, 1, 0, {1, 0.5, 0.5, 0.5}, {1, 1, 1}, {1, 1, 1, 1}},
        // Alpha weighting.
        {"alpha 0 leaves the pixel", 1, true, 0, 0, 0.5f, {0, 0, 0, 100}, {255, 128, 128}, {0, 0, 0, 100}},
        {"alpha 255 the full grain", 1, true, 0, 0, 0.5f, {255, 0, 0, 100}, {255, 128, 128}, {255, 0, 0, 131}},
        {"float half alpha", 4, true, 0, 0, 0.5f, {0.5, 0, 0, 0.5}, {1, 0.5, 0.5}, {0.5, 0, 0, 0.5625}},
        {"16-bit alpha 0", 2, true, 0, 0, 0.5f, {0, 0, 0, 1000}, {65535, 32768, 32768}, {0, 0, 0, 1000}},
    };
    for (const GrainCase& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<double> got = runGrainCase(k);
        for (int c = 0; c < 4; c++) EXPECT_NEAR(got[size_t(c)], k.want[c], 1e-5) << c;
    }
}

TEST(GrainRow, RowsOfPixelsAndUnknownDepths) {
    // Each pixel takes its own samples: three pixels at 8 bits.
    uint8_t row[12] = {255, 0, 0, 100, 255, 0, 0, 100, 255, 0, 0, 100};
    uint8_t red[12] = {}, green[12] = {}, blue[12] = {};
    const uint8_t samples[3] = {255, 128, 0};
    for (int x = 0; x < 3; x++) {
        red[4 * x + 3] = samples[x];
        green[4 * x + 2] = 128;
        blue[4 * x + 1] = 128;
    }
    ZuiGrainParams p;
    p.gain[0] = 0.5f;
    for (int c = 0; c < 3; c++) p.limits(c, 0, 0, 0);
    ASSERT_TRUE(zuiGrainRow(row, red, green, blue, 3, 1, p, false));
    EXPECT_EQ(row[3], 131);
    EXPECT_EQ(row[7], 100); // 128 is just above the middle: 0.25 x (128/255 - 0.5) x 255
    EXPECT_EQ(row[11], 68);
    EXPECT_FALSE(zuiGrainRow(row, red, green, blue, 3, 3, p, false));
}

} // namespace
