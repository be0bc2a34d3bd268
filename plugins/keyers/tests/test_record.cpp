// Record utilities and colour tools: blending records, the colour matrix, the correction of
// 16-bit and 8-bit pixels, and the plane data in the second scaling.
#include "keying_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two records that differ in every blended field.
void blendPair(KEYp* a, KEYp* b) {
    *a = pmSphereRecord(1000, 2000, 3000, 100, 200, 300);
    *b = pmSphereRecord(5000, 6000, 7000, 900, 1800, 2700);
    std::strcpy(a->name0, "first");
    std::strcpy(a->name1, "a1");
    std::strcpy(b->name0, "second");
    std::strcpy(b->name1, "b1");
    a->flags = PM_REPLACE_MODE;
    b->flags = PM_REPLACE_MODE;
    a->param0 = 11;
    a->param1 = 12;
    b->param0 = 21;
    b->param1 = 22;
    for (int k = 0; k < 3; k++) {
        a->color16[k] = uint16_t(100 * (k + 1));
        b->color16[k] = uint16_t(1000 * (k + 1));
    }
    for (int k = 0; k < 12; k++) {
        b->fg_col[k] = 0.5f * float(k);
        b->bg_col[k] = 2.0f + float(k);
        b->garbwipe[k] = 1000 * k;
    }
}

pixel variedColour(int i) {
    return pmPx((i * 7919) % 65536, (i * 104729 + 13) % 65536, (i * 1299709 + 7) % 65536,
                (i * 31) % 65536);
}

} // namespace

TEST(PmRecordUtilities, WeightedAverage) {
    KEYp a, b, out;
    blendPair(&a, &b);
    const struct {
        float w;
        const KEYp* shape;
    } ends[] = {{0.0f, &a}, {1.0f, &b}};
    for (const auto& e : ends) {
        std::memset(&out, 0x5a, sizeof out);
        weightave(&out, &a, &b, e.w);
        const KEYp& s = *e.shape;
        EXPECT_EQ(0u, out.flags);
        // The two integers and the texts always come from a.
        EXPECT_EQ(11, out.param0);
        EXPECT_EQ(12, out.param1);
        EXPECT_STREQ("first", out.name0);
        EXPECT_STREQ("a1", out.name1);
        EXPECT_EQ(0, std::memcmp(s.center, out.center, sizeof s.center)) << e.w;
        EXPECT_EQ(0, std::memcmp(s.color16, out.color16, sizeof s.color16)) << e.w;
        EXPECT_EQ(0, std::memcmp(s.shell_radius, out.shell_radius, sizeof s.shell_radius));
        EXPECT_EQ(0, std::memcmp(s.fg_col, out.fg_col, sizeof s.fg_col)) << e.w;
        EXPECT_EQ(0, std::memcmp(s.bg_col, out.bg_col, sizeof s.bg_col)) << e.w;
        EXPECT_EQ(0, std::memcmp(s.garbwipe, out.garbwipe, sizeof s.garbwipe)) << e.w;
        // The plane data are left for primcoef.
        EXPECT_EQ(0x5a5a5a5au, reinterpret_cast<const uint32_t&>(out.face_offset[1][9]));
    }
    weightave(&out, &a, &b, 0.25f);
    EXPECT_FLOAT_EQ(2000.0f, out.center[0]);
    EXPECT_FLOAT_EQ(300.0f, out.shell_radius[0][40]);
    EXPECT_EQ(325, out.color16[0]);
    EXPECT_EQ(749, out.garbwipe[3]); // trunc(-1 x 0.75 + 3000 x 0.25)
    // Blending into a record itself.
    weightave(&a, &a, &b, 0.5f);
    EXPECT_FLOAT_EQ(3000.0f, a.center[0]);
    EXPECT_STREQ("first", a.name0);

    copyKEYp(&out, &b);
    EXPECT_EQ(0, std::memcmp(&out, &b, sizeof out));
}

TEST(PmRecordUtilities, ColourMatrix) {
    float m[9];
    makehsvmatrix(m, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(i % 4 == 0 ? 1.0 : 0.0, m[i], 1e-6) << i;
    // Saturation 0 leaves the luma 0.3 r + 0.59 g + 0.11 b in every channel.
    makehsvmatrix(m, 0.0f, 0.0f, 1.0f);
    const float luma[3] = {0.3f, 0.59f, 0.11f};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(luma[c], m[3 * r + c], 1e-5);
    // A hue turn keeps grey, and a value gain scales it.
    makehsvmatrix(m, 1.3f, 1.0f, 0.5f);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(0.5, m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1e-5);
}

TEST(PmRecordUtilities, ColourCorrection) {
    KEYp rec = pmSphereRecord(0, 0, 65535, 0, 0, 0);
    pixel in[64], out[64];
    for (int i = 0; i < 64; i++) in[i] = variedColour(i);
    in[0] = pmPx(0, 0, 0, 0);
    in[1] = pmPx(65535, 65535, 65535, 65535);
    // The initial blocks leave pixels bit-identical.
    fg_colcor(out, in, 64, &rec);
    EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
    bg_colcor(out, in, 64, &rec);
    EXPECT_EQ(0, std::memcmp(in, out, sizeof in));

    // Saturation 0 in the background block: grey of the luma, alpha kept.
    rec.bg_col[2] = 0.0f;
    bg_colcor(out, in, 64, &rec);
    for (int i = 0; i < 64; i++) {
        const double y = 0.3 * in[i].red + 0.59 * in[i].green + 0.11 * in[i].blue;
        EXPECT_NEAR(y, out[i].red, 2.0) << i;
        EXPECT_EQ(out[i].red, out[i].green) << i;
        EXPECT_EQ(out[i].red, out[i].blue) << i;
        EXPECT_EQ(in[i].alpha, out[i].alpha) << i;
    }
    // Levels and gamma in the foreground block: green spread over 0.25..0.75, blue squared
    // by a gamma of 0.5.
    rec.fg_col[4] = 0.25f;
    rec.fg_col[7] = 0.75f;
    rec.fg_col[11] = 0.5f;
    fg_colcor(out, in, 64, &rec);
    for (int i = 0; i < 64; i++) {
        EXPECT_NEAR(16383 + in[i].green * (49151.0 - 16383.0) / 65535.0, out[i].green, 2.0) << i;
        const double b = in[i].blue / 65535.0;
        EXPECT_NEAR(65535.0 * b * b, out[i].blue, 2.0 + 2.0 * b) << i;
        EXPECT_NEAR(in[i].red, out[i].red, 1.0) << i;
    }
}

TEST(PmRecordUtilities, ColourCorrectionOf8BitPixels) {
    KEYp rec = pmSphereRecord(0, 0, 65535, 0, 0, 0);
    // Bytes alpha, blue, green, red.
    const unsigned char in[3][4] = {{17, 10, 200, 100}, {255, 0, 0, 0}, {0, 255, 255, 255}};
    unsigned char out[3][4];
    rec.fg_col[2] = 0.0f; // saturation 0: the luma
    guifg_colcor(out, in, 3, &rec);
    const int luma0 = int(0.3 * 100 + 0.59 * 200 + 0.11 * 10);
    for (int k = 1; k < 4; k++) {
        EXPECT_NEAR(luma0, out[0][k], 3) << k;
        EXPECT_EQ(0, out[1][k]) << k;
        EXPECT_NEAR(255, out[2][k], 3) << k;
    }
    EXPECT_EQ(17, out[0][0]);
    EXPECT_EQ(255, out[1][0]);
    EXPECT_EQ(0, out[2][0]);
    // A high level of one half for red only halves red (the curve keeps the rest).
    rec.bg_col[6] = 0.5f;
    guibg_colcor(out, in, 3, &rec);
    EXPECT_NEAR(50, out[0][3], 2);
    EXPECT_NEAR(200, out[0][2], 2);
    EXPECT_NEAR(10, out[0][1], 2);
    EXPECT_NEAR(127, out[2][3], 2);
    // Levels beyond 0..1 are clamped to 0..255 first: a low level below 0 and a high level
    // above 1 leave green and blue as they are.
    rec.bg_col[4] = -0.5f;
    rec.bg_col[8] = 1.5f;
    guibg_colcor(out, in, 3, &rec);
    EXPECT_NEAR(200, out[0][2], 1);
    EXPECT_NEAR(10, out[0][1], 1);
    EXPECT_NEAR(255, out[2][2], 1);
    // A value gain far too large for any level saturates every channel of a lit pixel and
    // leaves black black.
    rec.bg_col[1] = 1e30f;
    guibg_colcor(out, in, 3, &rec);
    EXPECT_EQ(255, out[0][2]);
    EXPECT_EQ(255, out[0][1]);
    EXPECT_EQ(0, out[1][2]);
}

TEST(PmRecordUtilities, PlaneDataInTheSecondScaling) {
    KEYp rec = pmSphereRecord(20000, 30000, 40000, 1000, 2000, 3000);
    KEYp sim = rec;
    primcoef_simulation(&sim);
    const double centreLength = std::sqrt(20000.0 * 20000 + 30000.0 * 30000 + 40000.0 * 40000);
    for (int g = 0; g < 128; g += 9) {
        float pts[9], sp[9], n[3], sn[3];
        gettripoint(pts, g, rec.shell_radius[1], rec.center);
        gettripoint_sim(sp, g, rec.shell_radius[1], rec.center);
        EXPECT_EQ(0, std::memcmp(pts, sp, sizeof pts));
        getnormal(n, pts);
        getnormal_sim(sn, pts);
        const double nLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(n[k], double(sn[k]) * 65535.0 * 65535.0, 1e-5 * nLength) << g;
        // The same normal (that of getnormal); the offsets divided by full scale.
        for (int s = 0; s < 3; s++) {
            const float* N = rec.face_plane[s][g];
            for (int k = 0; k < 3; k++) EXPECT_EQ(N[k], sim.face_plane[s][g][k]);
            const double tol =
                1e-5 * std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]) * centreLength / 65535.0;
            EXPECT_NEAR(rec.face_plane[s][g][3] / 65535.0, sim.face_plane[s][g][3], tol);
            EXPECT_NEAR(rec.face_center_dot[s][g] / 65535.0, sim.face_center_dot[s][g], tol);
            EXPECT_NEAR(rec.face_offset[s][g] / 65535.0, sim.face_offset[s][g], tol);
        }
    }
}
