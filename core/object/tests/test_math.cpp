// Tests of the float-to-integer conversions, rounding to decimals, the gain curves and the
// maths functions that scripts call by name. The script functions are reached the way the
// script compiler reaches them, by looking their names up (ZuiSys::findSymbol).
#include "ZuiMath.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Expected value in the deg and rad rows further down; as the nearest double to pi it is itself
// inexact, so those rows are compared with a tolerance.
const double pi = 3.141592653589793;
// The C library also has a function of this name; inside this namespace the constant is found
// first, so its uses have to stay in here.
const float nanf = std::numeric_limits<float>::quiet_NaN();
const double nand = std::numeric_limits<double>::quiet_NaN();

// The nextafter rows take the largest float below a half. For 0.5f this catches a conversion that
// adds 0.5f in float and truncates: the sum 1 - 2^-25 rounds to 1.0f, which would give 1 where 0
// is wanted.
TEST(FloatConversions, RoundHalvesUpAndClampToTheRange) {
    struct Case {
        float v;
        unsigned b, s;
    } cases[] = {
        // clang-format off
        {-3.0f, 0, 0},
        {0.49f, 0, 0},
        {0.5f, 1, 1},
        {1.49f, 1, 1},
        {254.49f, 254, 254},
        {254.5f, 255, 255},
        {300.0f, 255, 300},
        {65534.49f, 255, 65534},
        {65534.5f, 255, 65535},
        {1e9f, 255, 65535},
        {std::numeric_limits<float>::infinity(), 255, 65535},
        {-std::numeric_limits<float>::infinity(), 0, 0},
        {std::nextafter(0.5f, 0.0f), 0, 0},
        {std::nextafter(254.5f, 0.0f), 254, 254},
        {std::nextafter(65534.5f, 0.0f), 255, 65534},
    }; // clang-format on
    // Each value goes through both widths, so one row shows both limits: 300 saturates to 255 as a
    // byte but stays 300 in 16 bits.
    for (const Case& c : cases) {
        EXPECT_EQ(ZuiF2B(c.v), c.b) << c.v;
        EXPECT_EQ(ZuiF2S(c.v), c.s) << c.v;
    }
    EXPECT_EQ(ZuiF2L(0.49f), 0u);
    EXPECT_EQ(ZuiF2L(0.5f), 1u);
    // 3e9f is exactly representable as a float and lies above INT_MAX, so a conversion that went
    // through a signed int could not give it.
    EXPECT_EQ(ZuiF2L(3e9f), 3000000000u) << "the 32-bit conversion rounds over its whole range";
    // No float equals 4294967295; the nearest is 2^32, one past the range, so the top value can
    // only come out through the clamp.
    EXPECT_EQ(ZuiF2L(4294967296.0f), 4294967295u);
    EXPECT_EQ(ZuiF2L(1e20f), 4294967295u);
}

// The unit range is scaled by the type's largest value and then rounded with halves up: 0.5 * 255
// = 127.5 gives 128, and 0.25 * 65535 = 16383.75 gives 16384. Input outside 0 to 1 ends at the
// nearer limit.
TEST(FloatConversions, NormalisedScaleTheUnitRange) {
    struct Case {
        float v;
        unsigned b, s;
    } cases[] = {
        // clang-format off
        {-0.5f, 0, 0},
        {0.0f, 0, 0},
        {1.0f / 255.0f, 1, 257},
        {0.5f, 128, 32768},
        {0.25f, 64, 16384},
        {1.0f, 255, 65535},
        {7.0f, 255, 65535},
    }; // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ZuiF2Bn(c.v), c.b) << c.v;
        EXPECT_EQ(ZuiF2Sn(c.v), c.s) << c.v;
    }
    EXPECT_EQ(ZuiF2Ln(0.5f), 2147483648u);
    EXPECT_EQ(ZuiF2Ln(0.0f), 0u);
    EXPECT_EQ(ZuiF2Ln(1.0f), 4294967295u);
}

// Comparisons with NaN are false, so a clamp made of comparisons can let it through, and C++
// leaves the conversion of NaN to an integer undefined. The result 0 therefore has to be arranged
// in each conversion.
TEST(FloatConversions, NaNConvertsToZero) {
    EXPECT_EQ(ZuiF2B(nanf), 0u);
    EXPECT_EQ(ZuiF2S(nanf), 0u);
    EXPECT_EQ(ZuiF2L(nanf), 0u);
    EXPECT_EQ(ZuiF2Bn(nanf), 0u);
    EXPECT_EQ(ZuiF2Sn(nanf), 0u);
    EXPECT_EQ(ZuiF2Ln(nanf), 0u);
}

// The saturating conversion to integers (zuiToInt and its rounding forms).
TEST(SaturatingConversion, TruncatesTowardZeroAndSaturatesAtTheTypesEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    const int imax = std::numeric_limits<int>::max(), imin = std::numeric_limits<int>::min();
    // The rows near the ends separate truncation from saturation: 2147483647.9 still truncates to
    // INT_MAX, while 2147483648.0 is the first value out of range, where a plain cast would be
    // undefined.
    struct Case {
        double v;
        int want;
    } const cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {0.5, 0},
        {-0.5, 0},
        {2147483646.9, 2147483646},
        {2147483647.0, imax},
        {2147483647.9, imax},
        {2147483648.0, imax},
        {1e300, imax},
        {inf, imax},
        {-2147483647.9, -2147483647},
        {-2147483648.0, imin},
        {-2147483648.9, imin},
        {-1e300, imin},
        {-inf, imin},
        {nand, 0},
        {-nand, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zuiToInt(c.v), c.want) << c.v;
    EXPECT_EQ(zuiToInt(nanf), 0) << "a float NaN too";
    EXPECT_EQ(zuiToInt(float(inf)), imax);
    // INT_MAX converted to float becomes 2^31, so a test for "greater than the limit" done in
    // float would let this value through to the cast.
    EXPECT_EQ(zuiToInt(2147483648.0f), imax) << "the float nearest INT_MAX lies above it";
}

// The same limit problem returns with 64 bits: INT64_MAX as a double becomes 2^63, so 2^63 must
// saturate, while its lower neighbour 2^63 - 1024 must come through exactly. For unsigned types a
// negative value gives 0 and does not wrap round.
TEST(SaturatingConversion, OtherIntegerTypes) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(zuiToInt<int64_t>(9223372036854775808.0), INT64_MAX) << "2^63";
    EXPECT_EQ(zuiToInt<int64_t>(9223372036854774784.0), INT64_C(9223372036854774784))
        << "the largest double below 2^63 converts exactly";
    EXPECT_EQ(zuiToInt<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(zuiToInt<int64_t>(-inf), INT64_MIN);
    EXPECT_EQ(zuiToInt<int64_t>(nand), 0);
    EXPECT_EQ(zuiToInt<int64_t>(-3e9), INT64_C(-3000000000));
    EXPECT_EQ(zuiToInt<int16_t>(40000.0), 32767);
    EXPECT_EQ(zuiToInt<int16_t>(-40000.0), -32768);
    EXPECT_EQ(zuiToInt<uint8_t>(255.9), 255);
    EXPECT_EQ(zuiToInt<uint8_t>(256.0), 255);
    EXPECT_EQ(zuiToInt<uint8_t>(-0.9), 0);
    EXPECT_EQ(zuiToInt<uint8_t>(-inf), 0);
    EXPECT_EQ(zuiToInt<unsigned>(4294967295.5), 4294967295u);
    EXPECT_EQ(zuiToInt<unsigned>(4294967296.0), 4294967295u);
    EXPECT_EQ(zuiToInt<unsigned>(-1.0), 0u);
    EXPECT_EQ(zuiToInt<unsigned>(nand), 0u);
}

// Rounding takes the floor of v + 0.5, so -2.5 gives -2 and -2.51 gives -3. At the upper end
// 2147483647.5 has a floor that still fits, but its ceiling 2^31 has to saturate.
TEST(SaturatingConversion, FloorCeilingAndRoundingHalvesUp) {
    const double inf = std::numeric_limits<double>::infinity();
    const int imax = std::numeric_limits<int>::max(), imin = std::numeric_limits<int>::min();
    struct Case {
        double v;
        int floor, ceil, round;
    } const cases[] = {
        {0.0, 0, 0, 0},
        {2.5, 2, 3, 3},
        {-2.5, -3, -2, -2},
        {2.49, 2, 3, 2},
        {-2.51, -3, -2, -3},
        {-0.5, -1, 0, 0},
        {3.0, 3, 3, 3},
        {2147483646.5, 2147483646, 2147483647, 2147483647},
        {2147483647.5, imax, imax, imax},
        {-2147483648.5, imin, imin, imin},
        {1e10, imax, imax, imax},
        {-1e10, imin, imin, imin},
        {inf, imax, imax, imax},
        {-inf, imin, imin, imin},
        {nand, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zuiFloorToInt(c.v), c.floor) << c.v;
        EXPECT_EQ(zuiCeilToInt(c.v), c.ceil) << c.v;
        EXPECT_EQ(zuiRoundToInt(c.v), c.round) << c.v;
    }
}

// The value is scaled, rounded with halves up and scaled back: -0.125 to two decimals is -12.5,
// then -12, then -0.12. The quotient is seldom exact in binary, hence the tolerances where
// decimals are kept.
TEST(Rounding, ToDecimalsWithHalvesTowardPlusInfinity) {
    EXPECT_NEAR(ZuiRound(2.345, 2), 2.35, 1e-12);
    EXPECT_EQ(ZuiRound(-1.5, 0), -1.0);
    EXPECT_EQ(ZuiRound(-2.5, 0), -2.0);
    EXPECT_EQ(ZuiRound(2.5, 0), 3.0);
    EXPECT_NEAR(ZuiRound(-0.125, 2), -0.12, 1e-12);
    EXPECT_NEAR(ZuiRound(1.23456789, 6), 1.234568, 1e-12) << "beyond four decimals";
    EXPECT_NEAR(ZuiRound(3.14159f, 3u), 3.142f, 1e-6f);
}

// Gain 0 is left out because it is a step, not a curve. The symmetry is gain(x) + gain(1 - x) = 1:
// for g = 2, 0.2 gives 0.04 / 0.5 = 0.08 and 0.8 gives 0.92.
TEST(Gain, CurvePassesThroughItsFixedPoints) {
    for (float g : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f}) {
        EXPECT_NEAR(ZuiGain(0.0f, g), 0.0f, 1e-6f) << g;
        EXPECT_NEAR(ZuiGain(0.5f, g), 0.5f, 1e-6f) << g;
        EXPECT_NEAR(ZuiGain(1.0f, g), 1.0f, 1e-6f) << g;
        // symmetric about the midpoint
        EXPECT_NEAR(ZuiGain(0.2f, g) + ZuiGain(0.8f, g), 1.0f, 1e-6f) << g;
    }
}

TEST(Gain, SteepensAndFlattensTheMiddle) {
    // g = 2: x^2 / (1/2) below the midpoint.
    EXPECT_FLOAT_EQ(ZuiGain(0.25f, 2.0f), 0.125f);
    // The upper half mirrors the lower one: 1 - 0.25^2 / 0.5 = 0.875.
    EXPECT_FLOAT_EQ(ZuiGain(0.75f, 2.0f), 0.875f);
    // g = 0.5: a = x, b = 0, so sqrt(2x) / 2.
    EXPECT_NEAR(ZuiGain(0.25f, 0.5f), std::sqrt(0.5f) / 2.0f, 1e-6f);
    EXPECT_NEAR(ZuiGain(0.75f, 0.5f), 1.0f - std::sqrt(0.5f) / 2.0f, 1e-6f);
    // Gain 1 hands the argument back unchanged, so this is compared exactly, also outside the unit
    // range.
    EXPECT_EQ(ZuiGain(0.3f, 1.0f), 0.3f);
    EXPECT_EQ(ZuiGain(1.7f, 1.0f), 1.7f) << "only gain 0 clamps";
    // gain 0 is a step
    EXPECT_EQ(ZuiGain(-1.0f, 0.0f), 0.0f);
    EXPECT_EQ(ZuiGain(0.0f, 0.0f), 0.0f);
    // Strictly between the ends the step has the single value 0.5; 0 itself belongs to the lower
    // level and 1 to the upper.
    EXPECT_EQ(ZuiGain(0.01f, 0.0f), 0.5f);
    EXPECT_EQ(ZuiGain(0.99f, 0.0f), 0.5f);
    EXPECT_EQ(ZuiGain(1.0f, 0.0f), 1.0f);
}

TEST(BiasedGain, PivotIsAFixedPointAndTheCurveIsContinuousThere) {
    for (float g : {0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f}) {
        for (float p : {0.2f, 0.5f, 0.7f}) {
            EXPECT_NEAR(ZuiBiasedGain(p, g, p), p, 1e-5f) << g << " " << p;
            // The neighbours lie 1e-4 from the pivot and may differ by 2e-3, which allows a slope
            // of up to about 20 but not a larger jump between the two halves.
            if (g != 0.0f) {
                EXPECT_NEAR(ZuiBiasedGain(p + 1e-4f, g, p), p, 2e-3f) << g << " " << p;
                EXPECT_NEAR(ZuiBiasedGain(p - 1e-4f, g, p), p, 2e-3f) << g << " " << p;
            }
        }
    }
}

// Only points inside the unit range are compared; the ends and the gains 0 and 1 have a test of
// their own below.
TEST(BiasedGain, AtPivotOneHalfItIsTheGainCurve) {
    for (float g : {0.25f, 0.5f, 2.0f, 4.0f})
        for (float x = 0.05f; x < 1.0f; x += 0.05f)
            EXPECT_NEAR(ZuiBiasedGain(x, g, 0.5f), ZuiGain(x, g), 1e-5f) << g << " " << x;
}

// Arguments outside the unit range are held at 0 and 1. Inside it, gain 0 gives the pivot for 0.6,
// as ZuiGain gives its midpoint, and gain 1 gives the argument back.
TEST(BiasedGain, EndsAndSpecialGains) {
    EXPECT_EQ(ZuiBiasedGain(-0.5f, 2.0f, 0.3f), 0.0f);
    EXPECT_EQ(ZuiBiasedGain(0.0f, 0.5f, 0.3f), 0.0f);
    EXPECT_EQ(ZuiBiasedGain(1.0f, 0.5f, 0.3f), 1.0f);
    EXPECT_EQ(ZuiBiasedGain(3.0f, 2.0f, 0.3f), 1.0f);
    EXPECT_EQ(ZuiBiasedGain(0.6f, 0.0f, 0.3f), 0.3f);
    EXPECT_EQ(ZuiBiasedGain(0.6f, 1.0f, 0.3f), 0.6f);
}

// The script functions, found by name.
typedef double (*Fn1)(double);
// The look-up yields an address without a type, so the number of doubles here must agree with the
// function called; nothing checks it.
typedef double (*Fn2)(double, double);
typedef double (*Fn3)(double, double, double);
typedef double (*Fn4)(double, double, double, double);

// With a null library the name is searched in the program and the loaded libraries. The result is
// not tested here, so calling a name that is not found would jump through a null pointer; the next
// test reports such names.
template <class F> F script(const char* name) {
    return reinterpret_cast<F>(ZuiSys::findSymbol(name, nullptr));
}

// For round and log2 this cannot tell whose function was found, as the C library has both names
// too. The test of round below settles that for round.
TEST(ScriptMaths, EveryFunctionIsFoundByName) {
    for (const char* name :
         {"deg", "rad", "log2", "round", "acosd", "asind", "atand", "atan2d", "cosd", "sind",
          "tand", "biasedGain", "clamp", "distance", "max", "min", "max3", "min3"})
        EXPECT_NE(ZuiSys::findSymbol(name, nullptr), nullptr) << name;
}

TEST(ScriptMaths, AnglesInDegrees) {
    struct Case {
        const char* name;
        double x, expected;
    } cases[] = {
        // clang-format off
        {"deg", pi, 180.0},
        {"rad", 180.0, pi},
        {"acosd", 0.5, 60.0},
        {"acosd", -1.0, 180.0},
        {"asind", 0.5, 30.0},
        {"asind", 1.0, 90.0},
        {"atand", 1.0, 45.0},
        {"cosd", 60.0, 0.5},
        {"sind", 30.0, 0.5},
        {"tand", 45.0, 1.0},
        {"log2", 8.0, 3.0},
        {"log2", 0.25, -2.0},
    }; // clang-format on
    for (const Case& c : cases) EXPECT_NEAR(script<Fn1>(c.name)(c.x), c.expected, 1e-12) << c.name;
    // The first argument is y: (1, -1) lies in the second quadrant and gives 135, where swapped
    // arguments would give -45.
    EXPECT_NEAR(script<Fn2>("atan2d")(1.0, -1.0), 135.0, 1e-12);
    EXPECT_NEAR(script<Fn2>("atan2d")(-1.0, 0.0), -90.0, 1e-12);
}

// deg and rad multiply first and divide last: x * 180 / pi and x * pi / 180, each step
// rounded to double. The expected values are those two steps done by hand in double
// precision; a multiplication by the ratio taken first differs in the last bit for these.
TEST(ScriptMaths, DegreesAndRadiansMultiplyBeforeDividing) {
    struct Case {
        const char* name;
        double x, expected;
    } cases[] = {
        {"rad", 3.0, 0.05235987755982988}, // ratio first: ...989
        {"rad", 1.5, 0.02617993877991494}, // ratio first: ...4945
        {"deg", 5.5, 315.1267873219528},   // ratio first: ...9275
        {"deg", 7.5, 429.71834634811745},  // ratio first: ...174
    };
    // Compared exactly on purpose: the two orders of calculation differ by less than the 1e-12
    // allowed in the test above, which would accept either.
    for (const Case& c : cases)
        EXPECT_EQ(script<Fn1>(c.name)(c.x), c.expected) << c.name << "(" << c.x << ")";
}

TEST(ScriptMaths, RoundTakesHalvesUpWithoutChangingTheCLibrary) {
    Fn1 r = script<Fn1>("round");
    EXPECT_EQ(r(2.5), 3.0);
    EXPECT_EQ(r(-2.5), -2.0);
    EXPECT_EQ(r(-2.6), -3.0);
    EXPECT_EQ(r(0.49), 0.0);
    // Other libraries ask for the C library's version of round, which still rounds halves
    // away from zero.
    Fn1 c = reinterpret_cast<Fn1>(dlvsym(RTLD_DEFAULT, "round", "GLIBC_2.2.5"));
    // The look-up asks for one named version of the symbol; where the platform's C library does
    // not have it, dlvsym gives null and the test ends here.
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, r);
    EXPECT_EQ(c(-2.5), -3.0);
}

// With the bounds crossed, 5 is below 10 and the result is 10 at once; testing the upper bound
// first would give 0.
TEST(ScriptMaths, ClampTestsTheLowerBoundFirst) {
    Fn3 clamp = script<Fn3>("clamp");
    EXPECT_EQ(clamp(5, 10, 0), 10) << "crossed bounds: the lower one wins";
    EXPECT_EQ(clamp(5, 0, 10), 5);
    EXPECT_EQ(clamp(-1, 0, 10), 0);
    EXPECT_EQ(clamp(10, 0, 10), 10);
    EXPECT_EQ(clamp(15, 0, 10), 10);
}

// This is the behaviour of a > b ? a : b, and of its counterpart with <: a tie or a NaN makes the
// comparison false and selects the second argument. Since 0.0 equals -0.0, only the sign bit shows
// which one came back.
TEST(ScriptMaths, MaxAndMinGiveTheSecondOnTiesAndNaN) {
    Fn2 mx = script<Fn2>("max"), mn = script<Fn2>("min");
    EXPECT_EQ(mx(1, 2), 2);
    EXPECT_EQ(mx(2, 1), 2);
    EXPECT_EQ(mn(1, 2), 1);
    EXPECT_EQ(mn(2, 1), 1);
    EXPECT_TRUE(std::signbit(mx(0.0, -0.0))) << "equal arguments: the second";
    EXPECT_FALSE(std::signbit(mx(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(mn(0.0, -0.0)));
    EXPECT_EQ(mx(nand, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(mx(1.0, nand)));
    EXPECT_EQ(mn(nand, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(mn(1.0, nand)));
}

// The first six rows are all the orders of 1, 2 and 3, so the largest and the smallest each appear
// in every position.
TEST(ScriptMaths, MaxAndMinOfThree) {
    Fn3 mx = script<Fn3>("max3"), mn = script<Fn3>("min3");
    struct Case {
        double a, b, c, max, min;
    } cases[] = {
        // clang-format off
        {1, 2, 3, 3, 1},
        {3, 2, 1, 3, 1},
        {2, 3, 1, 3, 1},
        {2, 1, 3, 3, 1},
        {1, 3, 2, 3, 1},
        {3, 1, 2, 3, 1},
        {5, 5, 5, 5, 5},
        {-1, -4, -2, -1, -4},
    }; // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(mx(c.a, c.b, c.c), c.max) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(mn(c.a, c.b, c.c), c.min) << c.a << " " << c.b << " " << c.c;
    }
}

// The arguments are x1, y1, x2, y2: the differences 3 and 4 give 5, whereas pairing neighbouring
// arguments would give 1. For biasedGain the order is value, gain, pivot.
TEST(ScriptMaths, DistanceAndBiasedGain) {
    EXPECT_EQ(script<Fn4>("distance")(1, 1, 4, 5), 5.0);
    EXPECT_EQ(script<Fn4>("distance")(2, 2, 2, 2), 0.0);
    Fn3 bg = script<Fn3>("biasedGain");
    EXPECT_NEAR(bg(0.3, 2.0, 0.3), 0.3, 1e-6);
    EXPECT_NEAR(bg(0.25, 2.0, 0.5), 0.125, 1e-6);
}

} // namespace
