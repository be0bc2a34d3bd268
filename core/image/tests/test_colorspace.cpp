// Tests of the colour-space conversions at the three depths: values worked out from the
// formulas, round trips, grey and black pixels (no division by zero), the hue range of float
// HSV (every loop ends), the lightness weights of HLS, and row stepping with different skips.
#include "ZuiIBuf.h"
#include "strip.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>

namespace {

enum { A = 0, B = 1, G = 2, R = 3 };

typedef int (*Convert)(ZuiIBuf&, const ZuiIBuf&, int, int);

// Converts one pixel given as (a, b, g, r) channel values of depth T; answers the result.
template <class T> std::array<T, 4> one(Convert f, std::array<T, 4> px) {
    ZuiIBuf b;
    b.colorPtr = px.data();
    b.rowCount = 1;
    f(b, b, 1, Depth<T>::bytes);
    return px;
}

template <class T>
std::array<T, 4> oneHls(bool forward, std::array<T, 4> px, float wr, float wg, float wb) {
    ZuiIBuf b;
    b.colorPtr = px.data();
    b.rowCount = 1;
    if (forward)
        ZuiIBuf::rgbToHls(b, b, 1, Depth<T>::bytes, wr, wg, wb);
    else
        ZuiIBuf::hlsToRgb(b, b, 1, Depth<T>::bytes, wr, wg, wb);
    return px;
}

// A pixel from red, green, blue given on the 0..1 scale, alpha 0.5.
template <class T> std::array<T, 4> rgb(double r, double g, double b) {
    return {unitValue<T>(0.5), unitValue<T>(b), unitValue<T>(g), unitValue<T>(r)};
}

template <class T> class ColorSpaces : public ::testing::Test {};
TYPED_TEST_SUITE(ColorSpaces, AllDepths);

// A round trip's tolerance at each depth: levels of 8 and 16 bits, and a float difference.
struct Tolerance {
    double t8, t16, tf;
    template <class T> double at() const {
        return Depth<T>::bytes == 1 ? t8 : Depth<T>::bytes == 2 ? t16 : tf;
    }
};

// The pairs and how closely they restore a pixel. YUV's two matrices are each other's
// inverse to the digits given; YIQ's are not quite (their product is off the identity by up
// to 5.4e-4 in the blue row), which the tolerances allow for.
struct Pair {
    const char* name;
    Convert to, back;
    Tolerance tol;
    bool inner; // YUV and YIQ reach outside the range near the cube's corners: stay inside
};
const Pair pairs[] = {
    {"CMY", &ZuiIBuf::rgbToCmy, &ZuiIBuf::cmyToRgb, {0, 0, 1e-7}, false},
    {"YUV", &ZuiIBuf::rgbToYuv, &ZuiIBuf::yuvToRgb, {2, 2, 2e-5}, true},
    {"YIQ", &ZuiIBuf::rgbToYiq, &ZuiIBuf::yiqToRgb, {2, 40, 6e-4}, true},
    {"HSV", &ZuiIBuf::rgbToHsv, &ZuiIBuf::hsvToRgb, {4, 4, 2e-5}, false},
};

TYPED_TEST(ColorSpaces, RoundTripsRestoreThePixelAndKeepAlpha) {
    typedef TypeParam T;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Pair& p : pairs) {
        for (int i = 0; i < 400; i++) {
            // YUV and YIQ reach outside RGB's cube near its corners; stay inside it
            const double lo = p.inner ? 0.1 : 0.0, span = p.inner ? 0.8 : 1.0;
            std::array<T, 4> px =
                rgb<T>(lo + span * u(rng), lo + span * u(rng), lo + span * u(rng));
            px[A] = unitValue<T>(0.25);
            std::array<T, 4> back = one<T>(p.back, one<T>(p.to, px));
            EXPECT_EQ(back[A], px[A]) << p.name;
            for (int c = 1; c < 4; c++)
                ASSERT_NEAR(double(back[c]), double(px[c]), p.tol.at<T>())
                    << p.name << " channel " << c << " pixel " << i;
        }
    }
}

TYPED_TEST(ColorSpaces, HlsRoundTripForDifferentWeights) {
    typedef TypeParam T;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const float weights[][3] = {{0.3f, 0.59f, 0.11f}, {1, 1, 1}, {0, 0, 0}, {2, 1, 1}};
    for (const auto& w : weights)
        for (int i = 0; i < 300; i++) {
            std::array<T, 4> px = rgb<T>(u(rng), u(rng), u(rng));
            std::array<T, 4> hls = oneHls<T>(true, px, w[0], w[1], w[2]);
            std::array<T, 4> back = oneHls<T>(false, hls, w[0], w[1], w[2]);
            EXPECT_EQ(back[A], px[A]);
            for (int c = 1; c < 4; c++)
                // Integer lightness is truncated and its weights have 8 or 16 bits; small
                // weights of the largest channel magnify that on the way back.
                ASSERT_NEAR(double(back[c]), double(px[c]), (Tolerance{12, 12, 2e-5}.at<T>()))
                    << "weights " << w[0] << " " << w[1] << " " << w[2] << " pixel " << i;
        }
}

TYPED_TEST(ColorSpaces, CmyIsTheComplement) {
    typedef TypeParam T;
    std::array<T, 4> c = one<T>(&ZuiIBuf::rgbToCmy, rgb<T>(1.0, 0.25, 0.0));
    EXPECT_EQ(c[R], unitValue<T>(0.0));
    EXPECT_EQ(c[G], unitValue<T>(0.75));
    EXPECT_EQ(c[B], unitValue<T>(1.0));
    EXPECT_EQ(c[A], unitValue<T>(0.5));
}

TYPED_TEST(ColorSpaces, GreyAndBlackPixels) {
    typedef TypeParam T;
    const double full = Depth<T>::full;
    for (double v : {0.0, 0.5, 1.0}) {
        const std::array<T, 4> px = rgb<T>(v, v, v);
        const double level = double(px[R]);
        std::array<T, 4> hsv = one<T>(&ZuiIBuf::rgbToHsv, px);
        EXPECT_EQ(hsv[R], T(0)) << "hue of grey " << v;
        EXPECT_EQ(hsv[G], T(0)) << "saturation of grey " << v;
        EXPECT_EQ(hsv[B], px[R]) << "value of grey " << v;
        std::array<T, 4> hls = oneHls<T>(true, px, 0.3f, 0.59f, 0.11f);
        EXPECT_EQ(hls[R], T(0));
        EXPECT_EQ(hls[B], T(0));
        EXPECT_NEAR(double(hls[G]), level, full * 1e-6);
        // Grey has no chroma: U and V sit on their offsets; YIQ's Q weights sum to -0.0001,
        // so grey's Q lies up to that far below.
        std::array<T, 4> yuv = one<T>(&ZuiIBuf::rgbToYuv, px);
        const double exact = Depth<T>::bytes == 4 ? 1e-6 : 0.5;
        EXPECT_NEAR(double(yuv[R]), level, full * 1e-6);
        EXPECT_NEAR(double(yuv[G]), full / 2, exact);
        EXPECT_NEAR(double(yuv[B]), full / 2, exact);
        std::array<T, 4> yiq = one<T>(&ZuiIBuf::rgbToYiq, px);
        EXPECT_NEAR(double(yiq[R]), level, full * 1e-6);
        EXPECT_NEAR(double(yiq[G]), full / 2, exact);
        EXPECT_NEAR(double(yiq[B]), full / 2 - 0.0001 * level, exact + 1e-6);
        // and back: every channel finite
        for (Convert f : std::initializer_list<Convert>{&ZuiIBuf::hsvToRgb, &ZuiIBuf::yuvToRgb}) {
            std::array<T, 4> back = one<T>(f, px);
            for (T c : back) EXPECT_TRUE(std::isfinite(double(c)));
        }
    }
}

TEST(ColorSpaces8, YuvOfGreyHasItsChromaOnTheOffset) {
    std::array<uint8_t, 4> y = one<uint8_t>(&ZuiIBuf::rgbToYuv, {9, 128, 128, 128});
    EXPECT_EQ(y[R], 128);
    EXPECT_EQ(y[G], 128) << "127.5 + 0 rounded up";
    EXPECT_EQ(y[B], 128);
    EXPECT_EQ(y[A], 9);
}

TEST(ColorSpaces, EightBitYuvLeavesOutTheTwoSmallTerms) {
    // Y 90, U 0, V 49: v = -78.5, so Y + 1.140171 v = 0.4966, which rounds to 0; the small
    // term -0.000062 u = +0.0079 would make it 0.5045.
    std::array<uint8_t, 4> p8 = one<uint8_t>(&ZuiIBuf::yuvToRgb, {0, 49, 0, 90});
    EXPECT_EQ(p8[R], 0);
    // Y 0, U 179, V 0: u = 51.5, so 2.029097 u = 104.4985; -0.000023 v would add 0.0029.
    p8 = one<uint8_t>(&ZuiIBuf::yuvToRgb, {0, 0, 179, 0});
    EXPECT_EQ(p8[B], 104);
    // The same image at 16 bits: 23130 - 1.140171 * 20174.5 + 0.000062 * 32767.5 = 129.65.
    std::array<uint16_t, 4> p16 = one<uint16_t>(&ZuiIBuf::yuvToRgb, {0, 12593, 0, 23130});
    EXPECT_EQ(p16[R], 130);
    // Float keeps them too: R = 0.5 - 0.000062 * 0.5.
    std::array<float, 4> pf = one<float>(&ZuiIBuf::yuvToRgb, {0, 0.5f, 1.0f, 0.5f});
    EXPECT_NEAR(pf[R], 0.499969f, 1e-7f);
}

TEST(ColorSpaces, TmvWrapsTemperatureAndClampsMagentaOnIntegers) {
    // R 200, G 200, B 100: T = 100 - 200 wraps to 156; M = 150 - 200 is clamped to 0;
    // V = 500 / 3 rounds to 167.
    std::array<uint8_t, 4> t = one<uint8_t>(&ZuiIBuf::rgbToTmv, {3, 100, 200, 200});
    EXPECT_EQ(t[R], 156);
    EXPECT_EQ(t[G], 0);
    EXPECT_EQ(t[B], 167);
    EXPECT_EQ(t[A], 3);
    // Back: R = (6 * 167 + 0 - 3 * 156) / 6 = 89, not 200: such pixels do not come back.
    std::array<uint8_t, 4> back = one<uint8_t>(&ZuiIBuf::tmvToRgb, t);
    EXPECT_EQ(back[R], 89);
    EXPECT_EQ(back[G], 167); // (3 * 167 - 0) / 3
    EXPECT_EQ(back[B], 245); // R as stored plus T

    std::array<uint16_t, 4> w = one<uint16_t>(&ZuiIBuf::rgbToTmv, {0, 10000, 30000, 50000});
    EXPECT_EQ(w[R], 25536) << "10000 - 50000 modulo 65536";
    EXPECT_EQ(w[B], 30000);

    // Pixels with blue at or above red and green at or below the mean of red and blue do
    // come back.
    std::array<uint8_t, 4> ok = one<uint8_t>(&ZuiIBuf::rgbToTmv, {0, 180, 60, 90});
    EXPECT_EQ(ok[R], 90);
    EXPECT_EQ(ok[G], 75); // 135 - 60
    EXPECT_EQ(ok[B], 110);
    std::array<uint8_t, 4> okBack = one<uint8_t>(&ZuiIBuf::tmvToRgb, ok);
    EXPECT_EQ(okBack[R], 90);
    EXPECT_EQ(okBack[G], 60);
    EXPECT_EQ(okBack[B], 180);
}

TEST(ColorSpaces, FloatTmvIsExactAndSigned) {
    std::array<float, 4> t = one<float>(&ZuiIBuf::rgbToTmv, {1, 0.25f, 0.5f, 0.75f});
    EXPECT_FLOAT_EQ(t[R], -0.5f);
    EXPECT_FLOAT_EQ(t[G], 0.0f);
    EXPECT_FLOAT_EQ(t[B], 0.5f);
    std::array<float, 4> back = one<float>(&ZuiIBuf::tmvToRgb, t);
    EXPECT_FLOAT_EQ(back[R], 0.75f);
    EXPECT_FLOAT_EQ(back[G], 0.5f);
    EXPECT_FLOAT_EQ(back[B], 0.25f);
}

TEST(ColorSpaces, HsvOfKnownColours) {
    struct Case {
        float r, g, b, h, s, v;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 0, 0, 0, 1, 1},
        {0, 1, 1, 0.5f, 1, 1},
        {1, 1, 0, 1.0f / 6, 1, 1},
        {0, 0, 1, 4.0f / 6, 1, 1},
        {1, 0, 1, 5.0f / 6, 1, 1},
        {1, 0.5f, 0.5f, 0, 0.5f, 1},
        {0.2f, 0.4f, 0.1f, (2 - 0.1f / 0.3f) / 6, 0.75f, 0.4f},
    };
    for (const Case& c : cases) {
        std::array<float, 4> hsv = one<float>(&ZuiIBuf::rgbToHsv, {0.3f, c.b, c.g, c.r});
        EXPECT_NEAR(hsv[R], c.h, 1e-6f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(hsv[G], c.s, 1e-6f);
        EXPECT_NEAR(hsv[B], c.v, 1e-6f);
        EXPECT_EQ(hsv[A], 0.3f);
    }
    // 8-bit: (0, 255, 255) has h6 = 3, stored as 3 * 42.5 = 127.5 rounded up; (100, 50, 25)
    // has h6 = 1/3 and S = 255 - 6375 / 100 = 192 by integer division.
    std::array<uint8_t, 4> c8 = one<uint8_t>(&ZuiIBuf::rgbToHsv, {0, 255, 255, 0});
    EXPECT_EQ(c8[R], 128);
    EXPECT_EQ(c8[G], 255);
    EXPECT_EQ(c8[B], 255);
    c8 = one<uint8_t>(&ZuiIBuf::rgbToHsv, {0, 25, 50, 100});
    EXPECT_EQ(c8[R], 14);
    EXPECT_EQ(c8[G], 192);
    EXPECT_EQ(c8[B], 100);
    std::array<uint16_t, 4> c16 = one<uint16_t>(&ZuiIBuf::rgbToHsv, {0, 65535, 65535, 0});
    EXPECT_EQ(c16[R], 32768) << "3 * 10922.5 rounded up";
}

TEST(ColorSpaces, HsvHueOfIntegersChoosesTheSectorOnTheStoredValue) {
    // Hue 42 is h6 0.988 (sector red to yellow), 43 is 1.012 (yellow to green); with S full
    // and V full the middle channel is f of the way up.
    std::array<uint8_t, 4> a = one<uint8_t>(&ZuiIBuf::hsvToRgb, {0, 255, 255, 42});
    EXPECT_EQ(a[R], 255);
    EXPECT_EQ(a[G], 252); // 0.98824 * 255
    EXPECT_EQ(a[B], 0);
    std::array<uint8_t, 4> b = one<uint8_t>(&ZuiIBuf::hsvToRgb, {0, 255, 255, 43});
    EXPECT_EQ(b[R], 252); // (2 - 1.01176) * 255
    EXPECT_EQ(b[G], 255);
    EXPECT_EQ(b[B], 0);
    std::array<uint16_t, 4> c = one<uint16_t>(&ZuiIBuf::hsvToRgb, {0, 65535, 65535, 21845});
    EXPECT_EQ(c[R], 0); // h6 = 2: green to cyan, f = 0
    EXPECT_EQ(c[G], 65535);
    EXPECT_EQ(c[B], 0);
}

TEST(ColorSpaces, FloatHsvHueRangeAlwaysEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float h, r, g, b;
    } cases[] = {
        {-1.0f / 6, 1, 1, 0}, // h6 -1 becomes 7, then 1: yellow, not the magenta of 5/6
        {2.0f, 1, 0, 0},      // h6 12 becomes 6: red
        {13.0f / 6, 1, 1, 0}, // h6 13 becomes 1
        {nan, 1, 0, 0},       // no hue: red
        {-inf, 1, 0, 0},      // 6
        {inf, 1, 0, 0},       // 6.000001 comes down to just above 0: red
        {1.0f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::array<float, 4> p = one<float>(&ZuiIBuf::hsvToRgb, {1, 1, 1, c.h});
        EXPECT_NEAR(p[R], c.r, 1e-5f) << "hue " << c.h;
        EXPECT_NEAR(p[G], c.g, 1e-5f) << "hue " << c.h;
        EXPECT_NEAR(p[B], c.b, 1e-5f) << "hue " << c.h;
    }
    // A hue so large that subtracting 6 no longer changes it still ends.
    std::array<float, 4> p = one<float>(&ZuiIBuf::hsvToRgb, {1, 1, 1, 1e9f});
    for (int ch = 1; ch < 4; ch++) {
        EXPECT_GE(p[ch], 0.0f);
        EXPECT_LE(p[ch], 1.0f);
    }
}

TEST(ColorSpaces, HlsWeightsAreNormalisedAndZeroWeightsMeanAThirdEach) {
    std::array<float, 4> equal = oneHls<float>(true, {0, 0.9f, 0.6f, 0.3f}, 1, 1, 1);
    EXPECT_NEAR(equal[G], 0.6f, 1e-6f);
    std::array<float, 4> zero = oneHls<float>(true, {0, 0.9f, 0.6f, 0.3f}, 0, 0, 0);
    EXPECT_EQ(zero[R], equal[R]);
    EXPECT_EQ(zero[G], equal[G]);
    EXPECT_EQ(zero[B], equal[B]);
    // weights 2, 0, 0: the lightness is red, and S = 1 - min / L
    std::array<float, 4> red = oneHls<float>(true, {0, 0.1f, 0.2f, 0.4f}, 2, 0, 0);
    EXPECT_NEAR(red[G], 0.4f, 1e-6f);
    EXPECT_NEAR(red[B], 0.75f, 1e-6f);

    // 8-bit with a third each: WR = WG = 85, WB = 86; (85 * 90 + 85 * 60 + 86 * 30) >> 8 = 59;
    // S = 255 - 30 * 255 / 59 = 126.
    std::array<uint8_t, 4> p8 = oneHls<uint8_t>(true, {0, 30, 60, 90}, 0, 0, 0);
    EXPECT_EQ(p8[G], 59);
    EXPECT_EQ(p8[B], 126);
    std::array<uint8_t, 4> k8 = oneHls<uint8_t>(true, {0, 0, 60, 90}, 1, 1, 1);
    EXPECT_EQ(k8[B], 255) << "no smallest channel: full saturation";
}

TEST(ColorSpaces, HlsWithoutLightnessHasNoSaturation) {
    // Weights 1, 1, -1 give (1, 1, 2) a lightness of 0 although its smallest channel is 1.
    std::array<uint8_t, 4> p8 = oneHls<uint8_t>(true, {7, 2, 1, 1}, 1, 1, -1);
    EXPECT_EQ(p8[G], 0);
    EXPECT_EQ(p8[B], 0);
    EXPECT_EQ(p8[A], 7);
    std::array<uint16_t, 4> p16 = oneHls<uint16_t>(true, {7, 2, 1, 1}, 1, 1, -1);
    EXPECT_EQ(p16[G], 0);
    EXPECT_EQ(p16[B], 0);
    std::array<float, 4> pf = oneHls<float>(true, {0, 0.5f, 0.25f, 0.25f}, 1, 1, -1);
    EXPECT_EQ(pf[G], 0.0f);
    EXPECT_EQ(pf[B], 0.0f);
    // Back with weights that leave out the sector's largest and middle channels: no value
    // of them gives the lightness, and the pixel comes back grey rather than infinite.
    std::array<float, 4> back = oneHls<float>(false, {0, 0.5f, 0.5f, 0.0f}, 0, 0, 1);
    EXPECT_TRUE(std::isfinite(back[R]));
    EXPECT_EQ(back[R], back[G]);
    EXPECT_EQ(back[G], back[B]);
}

TYPED_TEST(ColorSpaces, BuffersWithDifferentSkipsAreSteppedByTheirOwn) {
    typedef TypeParam T;
    Strip<T> src(3, 4, 5), dst(3, 4, 2);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++)
            for (int c = 0; c < 4; c++) src.px(x, y)[c] = unitValue<T>((c + 4 * x + 12 * y) / 64.0);
    ZuiIBuf s = src.buf(), d = dst.buf();
    d.rowCount = 0; // the source's row count is the one used
    for (Convert f : std::initializer_list<Convert>{&ZuiIBuf::rgbToCmy, &ZuiIBuf::rgbToYiq}) {
        f(d, s, 3, Depth<T>::bytes);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++) {
                const std::array<T, 4> px = {src.px(x, y)[0], src.px(x, y)[1], src.px(x, y)[2],
                                             src.px(x, y)[3]};
                const std::array<T, 4> expected = one<T>(f, px);
                for (int c = 1; c < 4; c++)
                    EXPECT_EQ(dst.px(x, y)[c], expected[c]) << "pixel " << x << "," << y;
                EXPECT_EQ(dst.px(x, y)[A], Strip<T>::guard) << "alpha is never written";
            }
        EXPECT_TRUE(dst.sparesUntouched());
        EXPECT_TRUE(src.sparesUntouched());
    }
}

TYPED_TEST(ColorSpaces, PerPixelWorkersMatchTheStripConversions) {
    typedef TypeParam T;
    std::array<T, 4> px[3] = {rgb<T>(0.1, 0.5, 0.9), rgb<T>(0.7, 0.2, 0.4), rgb<T>(0, 0, 0)};
    std::array<T, 4> out[3];
    ZuiIBuf::rgbToHsv(px[0].data(), out[0].data(), 3);
    for (int i = 0; i < 3; i++) {
        std::array<T, 4> e = one<T>(&ZuiIBuf::rgbToHsv, px[i]);
        for (int c = 1; c < 4; c++) EXPECT_EQ(out[i][c], e[c]);
    }
    ZuiIBuf::rgbToHls(px[0].data(), px[0].data(), 3, 0.3f, 0.59f, 0.11f);
    std::array<T, 4> e = oneHls<T>(true, rgb<T>(0.7, 0.2, 0.4), 0.3f, 0.59f, 0.11f);
    for (int c = 1; c < 4; c++) EXPECT_EQ(px[1][c], e[c]) << "in place";
}

TEST(ColorSpaces, NothingHappensWithoutMemoryRowsOrWidth) {
    uint8_t a[4] = {1, 2, 3, 4};
    ZuiIBuf s, d;
    s.colorPtr = a;
    s.rowCount = 1;
    ZuiIBuf::rgbToCmy(d, s, 1, 1); // no destination memory
    d.colorPtr = a;
    ZuiIBuf::rgbToCmy(d, s, 0, 1);
    s.rowCount = 0;
    ZuiIBuf::rgbToCmy(d, s, 1, 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[3], 4);
}

} // namespace
