// Memory surfaces: how coverage-weighted fragments blend into 8-bit, 16-bit, float and
// three-byte pixels, and the descriptions that write nothing.
#include "ZuiGLSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Hand-made fragments are written to small local pixel arrays through ZuiGLMemSurface, and the
// channels are compared with worked values. The colour is stored in the order a, b, g, r, which is
// also the order of the four-channel pixels, and it is not multiplied by alpha beforehand.
// OnePixel repeats a sequence for both values of the uniform argument and records the pixel after
// each fragment. The three-byte test and the tests of unusable descriptions set up their own
// surfaces.
ZuiGLFragment fragment(float r, float g, float b, float a, float coverage, int x = 0) {
    ZuiGLFragment f{};
    f.color[0] = a, f.color[1] = b, f.color[2] = g, f.color[3] = r;
    f.x = x;
    f.coverage = coverage;
    return f;
}

// A one-pixel image of channel type T starting at the values a, b, g, r; each fragment is
// written as a batch of its own, first as a uniform batch, then as a varying one: both
// writers must agree.
template <class T> struct OnePixel {
    // Gives one list for each pass, with four values per fragment, so channel k after fragment n
    // is at 4 x n + k. Callers take list 0, since the two are compared here.
    std::vector<std::vector<float>> run(const std::vector<float>& start,
                                        const std::vector<ZuiGLFragment>& frags, int type) {
        std::vector<std::vector<float>> results;
        for (int uniform = 0; uniform < 2; uniform++) {
            T px[4];
            // Each pass starts from the same pixel again. For the integer types the conversion
            // drops the fraction, so 178.5 starts as 178.
            for (int k = 0; k < 4; k++) px[k] = T(start[k]);
            ZuiMSInfo info;
            info.base = px;
            info.width = info.height = 1;
            // The stride is 4 for every T, which is the number of channels in the row and not its
            // size in bytes.
            info.stride = 4;
            info.type = type;
            ZuiGLMemSurface s(info);
            std::vector<float> seen;
            for (const ZuiGLFragment& f : frags) {
                s.glsWriteFragments(&f, 1, uniform);
                // The channels are read straight from px after each write, so a sequence shows its
                // intermediate states too.
                for (int k = 0; k < 4; k++) seen.push_back(float(px[k]));
            }
            results.push_back(seen);
        }
        EXPECT_EQ(results[0], results[1]);
        return results;
    }
};

TEST(GlSurface, PartialCoveragesAddAndSaturateAtFull) {
    // White fragments of coverage 0.4, 0.6 and 0.5 on an empty pixel, per depth.
    std::vector<ZuiGLFragment> white = {fragment(1, 1, 1, 1, 0.4f), fragment(1, 1, 1, 1, 0.6f),
                                        fragment(1, 1, 1, 1, 0.5f)};
    // 0.4 x 255 = 102. The second fragment brings the sum to full, 255, and the third finds the
    // pixel full and leaves it white.
    auto b = OnePixel<uint8_t>().run({0, 0, 0, 0}, white, ZuiMSInfo::Byte4)[0];
    EXPECT_EQ(b, (std::vector<float>{102, 102, 102, 102, 255, 255, 255, 255, 255, 255, 255, 255}));
    auto s = OnePixel<uint16_t>().run({0, 0, 0, 0}, white, ZuiMSInfo::Short4)[0];
    // 0.4 x 65535 = 26214. Index 4 is alpha after the second fragment and index 11 is red after
    // the third.
    EXPECT_EQ(s[0], 26214);
    EXPECT_EQ(s[4], 65535);
    EXPECT_EQ(s[11], 65535);
    auto f = OnePixel<float>().run({0, 0, 0, 0}, white, ZuiMSInfo::Float4)[0];
    EXPECT_FLOAT_EQ(f[0], 0.4f);
    EXPECT_FLOAT_EQ(f[4], 1.0f);
    EXPECT_FLOAT_EQ(f[8], 1.0f);
}

TEST(GlSurface, BlendRules) {
    struct Case {
        const char* what;
        std::vector<float> start; // a, b, g, r
        ZuiGLFragment frag;
        // In the first case alpha 0.7 plus the new 0.5 would pass 1, so the old content is scaled
        // by 0.5 / 0.7. Blue becomes 0.1 x 0.5 / 0.7 + 0.2 x 0.5, about 0.171, and alpha ends at
        // 1.
        std::vector<float> end;
    } cases[] = {
        {"saturating: the old content shrinks to the room left", {0.7f, 0.1f, 0.2f, 0.3f},
         fragment(0.8f, 0.4f, 0.2f, 1, 0.5f),
         {1, 0.1f * 0.5f / 0.7f + 0.1f, 0.2f * 0.5f / 0.7f + 0.2f, 0.3f * 0.5f / 0.7f + 0.4f}},
        {"full coverage, half alpha, over an empty pixel", {0, 0, 0, 0},
         fragment(0.8f, 0.4f, 0.2f, 0.5f, 1), {0.5f, 0.1f, 0.2f, 0.4f}},
        {"full coverage, half alpha, over an opaque pixel", {1, 1, 1, 1},
         fragment(0, 0, 0, 0.5f, 1), {1, 0.5f, 0.5f, 0.5f}},
        {"full coverage and alpha replaces", {1, 1, 1, 1}, fragment(0.25f, 0, 1, 1, 1),
         {1, 1, 0, 0.25f}},
        {"partial coverage with partial alpha adds coverage x alpha", {0, 0, 0, 0},
         fragment(1, 1, 1, 0.5f, 0.5f), {0.25f, 0.25f, 0.25f, 0.25f}},
        {"coverage 0 is skipped", {0.5f, 0, 0, 0}, fragment(1, 1, 1, 1, 0),
         {0.5f, 0, 0, 0}},
        {"alpha 0 is skipped", {0.5f, 0, 0, 0}, fragment(1, 1, 1, 0, 1), {0.5f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = OnePixel<float>().run(c.start, {c.frag}, ZuiMSInfo::Float4)[0];
        for (int k = 0; k < 4; k++) EXPECT_NEAR(f[k], c.end[k], 1e-6) << k;
        // The integer depths give the same values to the nearest step.
        std::vector<float> s8, s16;
        for (float v : c.start) s8.push_back(v * 255), s16.push_back(v * 65535);
        auto b = OnePixel<uint8_t>().run(s8, {c.frag}, ZuiMSInfo::Byte4)[0];
        auto w = OnePixel<uint16_t>().run(s16, {c.frag}, ZuiMSInfo::Short4)[0];
        for (int k = 0; k < 4; k++) {
            // Just over one step is allowed: 0.7 x 255 = 178.5 already starts as 178, and an
            // expected 63.75 can only land on a whole number.
            EXPECT_NEAR(b[k], c.end[k] * 255, 1.01) << k;
            EXPECT_NEAR(w[k], c.end[k] * 65535, 1.01) << k;
        }
    }
}

TEST(GlSurface, ThreeBytesBlendWithCoverageTimesAlpha) {
    uint8_t px[6] = {100, 100, 100, 0, 0, 0}; // b, g, r of two pixels
    ZuiMSInfo info;
    info.base = px;
    info.width = 2;
    info.height = 1;
    info.stride = 6;
    info.type = ZuiMSInfo::Byte3;
    ZuiGLMemSurface s(info);
    // The last argument is x, so one batch reaches both pixels. The first fragment weighs 0.5 x
    // 0.5 = 0.25, the second replaces its pixel.
    ZuiGLFragment f[2] = {fragment(1, 0.5f, 0, 0.5f, 0.5f, 0), fragment(1, 1, 1, 1, 1, 1)};
    s.glsWriteFragments(f, 2, 0);
    // Weight 0.25: 0.75 x 100 + 0.25 x 255 x channel.
    EXPECT_EQ(px[0], 75);  // b 0
    // 106.875 is stored as 107, and 138.75 below as 139: the result is rounded to the nearest
    // step, where truncation would give 106 and 138.
    EXPECT_EQ(px[1], 107); // g 0.5: 75 + 31.875
    EXPECT_EQ(px[2], 139); // r 1: 75 + 63.75
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[4], 255);
    EXPECT_EQ(px[5], 255);
}

TEST(GlSurface, DescriptionsThatWriteNothing) {
    for (int type : {3, 4, 5, 7, 9}) {
        float px[4] = {0, 0, 0, 0};
        ZuiMSInfo info;
        info.base = px;
        info.width = info.height = 1;
        info.stride = 4;
        info.type = type;
        ZuiGLMemSurface s(info);
        // Opaque white at full coverage would set px[0] to 1 on a Float4 surface, so a 0 shows
        // that the write was dropped.
        ZuiGLFragment f = fragment(1, 1, 1, 1, 1);
        s.glsWriteFragments(&f, 1, 1);
        EXPECT_EQ(px[0], 0) << type;
    }
    uint8_t px[4] = {0, 0, 0, 0};
    ZuiMSInfo info;
    info.base = px;
    info.width = info.height = 1;
    // A zero stride makes the surface report a size of 0 by 0, although width and height are 1.
    info.stride = 0;
    ZuiGLMemSurface s(info);
    // Starting from 9 proves that glsGetSize stores the zeros itself.
    unsigned w = 9, h = 9;
    s.glsGetSize(w, h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    ZuiGLFragment f = fragment(1, 1, 1, 1, 1);
    s.glsWriteFragments(&f, 1, 1);
    s.glsAccumBufferOp(0, 1);
    EXPECT_EQ(px[0], 0);
}

} // namespace
