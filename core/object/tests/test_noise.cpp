// The noise built-ins: lattice values from the hash, each kernel against its definition at
// points where it reduces to a known formula (Catmull-Rom at the midpoint, the smooth average
// at a whole number), the order of axes in several dimensions, the octaves of the fractal
// sums, and the same values from every thread. The functions are reached by name, as scripts
// reach them.
#include "ZuiMDA.h"
#include "ZuiMath.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

template <class F> F script(const char* name) {
    F f = reinterpret_cast<F>(ZuiSys::findSymbol(name, nullptr));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

typedef double (*F1)(float);
typedef double (*F2)(float, float);
typedef double (*F3)(float, float, float);
typedef double (*F4)(float, float, float, float);
typedef double (*F5)(float, float, float, float, float);
typedef double (*F6)(float, float, float, float, float, float);
typedef double (*V7)(int, float, float, float, float, float, float);

uint32_t bits(float v) {
    uint32_t w;
    memcpy(&w, &v, sizeof w);
    return w;
}

const uint32_t K0 = 0x5AFF0155u, K1 = 0xC143B2A7u;
const uint32_t Y = 0x278C463Du, Z = 0xA37258B4u, W = 0x98765432u;

// The lattice value of four words, from the hash.
float V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return float(ZuiMDA::teaHash32(a, b, c, d, K0, K1)) * (1.0f / 4294967296.0f);
}
float V1(float x) {
    return V(bits(x), Y, Z, W);
}
float V2(float x, float y) {
    return V(bits(x), bits(y), Z, W);
}

TEST(Noise, EveryFunctionIsFoundByName) {
    for (const char* name :
         {"cnoise",   "cnoise2d",  "cnoise3d",   "cnoise4d",     "gnoise",       "gnoise2d",
          "gnoise3d", "gnoise4d",  "noise",      "noise2d",      "noise3d",      "noise4d",
          "lnoise",   "lnoise2d",  "lnoise3d",   "lnoise4d",     "fnoise",       "fnoise2d",
          "fnoise3d", "vfnoise3d", "turbulence", "turbulence2d", "turbulence3d", "rnd",
          "rnd1d",    "rnd2d",     "rnd3d",      "rnd4d"})
        EXPECT_NE(ZuiSys::findSymbol(name, nullptr), nullptr) << name;
}

TEST(Noise, RandomValuesHashTheArgumentsBits) {
    EXPECT_EQ(script<F1>("rnd")(3.0f), V(0x40400000u, Y, Z, W));
    EXPECT_EQ(script<F2>("rnd1d")(3.0f, -1.5f), V(0x40400000u, bits(-1.5f), Z, W));
    EXPECT_EQ(script<F3>("rnd2d")(1, 2, 3), V(bits(1), bits(2), bits(3), W));
    EXPECT_EQ(script<F4>("rnd3d")(1, 2, 3, 4), V(bits(1), bits(2), bits(3), bits(4)));
    double r4 = script<F5>("rnd4d")(1, 2, 3, 4, 5);
    EXPECT_EQ(r4, float(ZuiMDA::teaHash32(bits(1), bits(2), bits(3), bits(4), bits(5), K1)) *
                      (1.0f / 4294967296.0f));
    // Distinct arguments give distinct values, all in [0, 1).
    EXPECT_NE(script<F1>("rnd")(3.0f), script<F1>("rnd")(4.0f));
    for (float a = -10.0f; a < 10.0f; a += 0.37f) {
        double v = script<F1>("rnd")(a);
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
}

TEST(Noise, LinearAndSmoothStepKernels) {
    F1 lnoise = script<F1>("lnoise");
    EXPECT_EQ(lnoise(3.0f), script<F1>("rnd")(3.0f)) << "a whole number is its lattice value";
    EXPECT_FLOAT_EQ(float(lnoise(3.5f)), (V1(3.0f) + V1(4.0f)) / 2.0f);
    EXPECT_FLOAT_EQ(float(lnoise(-0.75f)), V1(-1.0f) + 0.25f * (V1(0.0f) - V1(-1.0f)));
    // 2D: along x at every lattice row, then along y.
    EXPECT_FLOAT_EQ(float(script<F2>("lnoise2d")(3.5f, 2.0f)),
                    (V2(3.0f, 2.0f) + V2(4.0f, 2.0f)) / 2.0f);
    float row2 = (V2(3.0f, 2.0f) + V2(4.0f, 2.0f)) / 2.0f;
    float row3 = (V2(3.0f, 3.0f) + V2(4.0f, 3.0f)) / 2.0f;
    EXPECT_FLOAT_EQ(float(script<F2>("lnoise2d")(3.5f, 2.25f)), row2 + 0.25f * (row3 - row2));
    // lnoise4d: linear in w over smooth steps in x, y and z; the smooth step at t = 1/4
    // weighs the next point 5/32.
    auto v4 = [](float x, float w) { return V(bits(x), bits(1.0f), bits(2.0f), bits(w)); };
    float s5 = v4(3.0f, 5.0f) + (v4(4.0f, 5.0f) - v4(3.0f, 5.0f)) * 0.15625f;
    float s6 = v4(3.0f, 6.0f) + (v4(4.0f, 6.0f) - v4(3.0f, 6.0f)) * 0.15625f;
    EXPECT_FLOAT_EQ(float(script<F4>("lnoise4d")(3.25f, 1.0f, 2.0f, 5.5f)), (s5 + s6) / 2.0f);
}

TEST(Noise, CubicKernel) {
    F1 cnoise = script<F1>("cnoise");
    for (float x : {-4.0f, 0.0f, 3.0f, 17.0f}) {
        double v = cnoise(x);
        EXPECT_FLOAT_EQ(float(v), (V1(x) + 0.125f) / 1.25f) << x;
        EXPECT_GE(v, 0.1 - 1e-7);
        EXPECT_LT(v, 0.9);
    }
    // At the midpoint the Catmull-Rom spline is (-p[-1] + 9 p[0] + 9 p[1] - p[2]) / 16.
    float mid = (-V1(2.0f) + 9.0f * V1(3.0f) + 9.0f * V1(4.0f) - V1(5.0f)) / 16.0f;
    EXPECT_NEAR(cnoise(3.5f), (mid + 0.125f) / 1.25f, 1e-6);
    // 2D at a whole y: the spline along x of that row only.
    float row =
        (-V2(2.0f, 7.0f) + 9.0f * V2(3.0f, 7.0f) + 9.0f * V2(4.0f, 7.0f) - V2(5.0f, 7.0f)) / 16.0f;
    EXPECT_NEAR(script<F2>("cnoise2d")(3.5f, 7.0f), (row + 0.125f) / 1.25f, 1e-6);
}

TEST(Noise, SmoothAverageKernel) {
    // At a whole number the neighbours at distance 1 weigh (3/4)^3, the point itself 1 and
    // the one at distance 2 nothing; the mean goes through the biased gain.
    float w = 0.421875f;
    float mean = (w * V1(2.0f) + V1(3.0f) + w * V1(4.0f)) / (1.0f + 2.0f * w);
    EXPECT_NEAR(script<F1>("gnoise")(3.0f), ZuiBiasedGain(mean, 1.5f, 0.5f), 1e-6);
    EXPECT_EQ(script<F1>("noise")(1.7f), script<F1>("gnoise")(1.7f));
    EXPECT_EQ(script<F3>("noise3d")(1.7f, 2, 3), script<F3>("gnoise3d")(1.7f, 2, 3));
    for (float x = -3.0f; x < 3.0f; x += 0.13f) {
        double v = script<F2>("gnoise2d")(x, 0.5f * x);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(Noise, FractalSums) {
    F1 g = script<F1>("gnoise");
    F2 fnoise = script<F2>("fnoise");
    const float x = 13.3f;
    // Sizes below 1 count as 1: a single octave.
    EXPECT_EQ(fnoise(x, 0.5f), g(x));
    EXPECT_EQ(fnoise(x, 1.0f), g(x));
    // Size 8: octaves at sizes 8, 4, 2 and 1, amplitudes 1, 1/2, 1/4 and 1/8.
    double four = (g(x / 8) + 0.5 * g(x / 4) + 0.25 * g(x / 2) + 0.125 * g(x)) / 1.875;
    EXPECT_NEAR(fnoise(x, 8.0f), four, 1e-6);
    // At most ten octaves: size 4096 stops at size 8.
    double ten = 0, total = 0, a = 1, size = 4096;
    for (int i = 0; i < 10; i++, a /= 2, size /= 2) {
        ten += g(float(x / size)) * a;
        total += a;
    }
    EXPECT_NEAR(fnoise(x, 4096.0f), ten / total, 1e-6);

    // Each size halves on its own until it is below 2.
    F2 g2 = script<F2>("gnoise2d");
    double two = (g2(x / 4, 5.0f) + 0.5 * g2(x / 2, 5.0f) + 0.25 * g2(x, 5.0f)) / 1.75;
    EXPECT_NEAR(script<F4>("fnoise2d")(x, 5.0f, 4.0f, 1.0f), two, 1e-6);

    // vfnoise3d: the octave count, at least one.
    V7 vf = script<V7>("vfnoise3d");
    F3 g3 = script<F3>("gnoise3d");
    for (int octaves : {-3, 0, 1})
        EXPECT_EQ(vf(octaves, 10, 20, 30, 4, 4, 4), g3(2.5f, 5.0f, 7.5f)) << octaves;
    EXPECT_NEAR(vf(2, 10, 20, 30, 4, 4, 4),
                (g3(2.5f, 5.0f, 7.5f) + 0.5 * g3(5.0f, 10.0f, 15.0f)) / 1.5, 1e-6);
    EXPECT_EQ(vf(10, 10, 20, 30, 4, 4, 4), script<F6>("fnoise3d")(10, 20, 30, 4, 4, 4));
    // An infinite size halves from the largest float: the octaves end after some 128 even
    // when the count asks for two thousand million, and the sum stays a noise value.
    const float inf = std::numeric_limits<float>::infinity();
    const double wide = vf(2000000000, 10, 20, 30, inf, 4, 4);
    EXPECT_GE(wide, 0.0);
    EXPECT_LE(wide, 1.0);

    // The turbulence functions sum the smooth step kernel: at size 1 it is linear at the
    // midpoint.
    EXPECT_FLOAT_EQ(float(script<F2>("turbulence")(3.5f, 1.0f)), (V1(3.0f) + V1(4.0f)) / 2.0f);
    F4 s2 = script<F4>("turbulence2d");
    EXPECT_FLOAT_EQ(float(s2(3.5f, 2.0f, 1.0f, 1.0f)), (V2(3.0f, 2.0f) + V2(4.0f, 2.0f)) / 2.0f);
    EXPECT_NE(script<F6>("turbulence3d")(1.5f, 2.5f, 3.5f, 8, 8, 8),
              script<F6>("fnoise3d")(1.5f, 2.5f, 3.5f, 8, 8, 8));
}

// Every function once at a few points: the values a thread computes.
std::vector<double> sweep() {
    std::vector<double> out;
    for (float x = -2.0f; x < 2.0f; x += 0.31f) {
        out.push_back(script<F1>("cnoise")(x));
        out.push_back(script<F4>("cnoise4d")(x, 1.5f, -x, 2.25f));
        out.push_back(script<F4>("gnoise4d")(x, 0.5f, 2 * x, 3));
        out.push_back(script<F3>("lnoise3d")(x, x, x));
        out.push_back(script<F6>("fnoise3d")(x, 3, 5, 16, 8, 2));
        out.push_back(script<F6>("turbulence3d")(x, 3, 5, 16, 8, 2));
        out.push_back(script<F5>("rnd4d")(x, 1, 2, 3, 4));
    }
    return out;
}

TEST(Noise, TheSameCallGivesTheSameValueOnEveryThread) {
    const std::vector<double> expected = sweep();
    EXPECT_EQ(sweep(), expected);
    std::vector<std::vector<double>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got) threads.emplace_back([&g] { g = sweep(); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
}

} // namespace
