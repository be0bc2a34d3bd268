// The interpolators, called as curve texts call them (through the start-up header's
// declarations and the script bridge) and directly: the cycle modes, small key counts,
// the segment rules of each family, the tangent functions and several keys at one frame.
#include "ZuiCmplr.h"
#include "ZuiCurveType.h"
#include "ZuiInterpolators.h"
#include "ZuiScope.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs a text in the global scope as a float.
float run(const char* text, int* rc = nullptr) {
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    MessageCapture m;
    int r = c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Float), v, ZuiName(text),
                      ZuiName("t"));
    if (rc) *rc = r;
    EXPECT_EQ(r, 0) << text << ": " << m.text();
    return v.f;
}

struct Case {
    const char* text;
    float value;
};

void check(const Case* cases, size_t n, float tolerance = 1e-4f) {
    for (size_t i = 0; i < n; i++)
        EXPECT_NEAR(run(cases[i].text), cases[i].value, tolerance) << cases[i].text;
}

TEST(Interpolators, CycleModesBeyondTheKeys) {
    const Case cases[] = {
        {"LinearV(15, 0, 0@0, 10@10)", 10},
        {"LinearV(15, 1, 0@0, 10@10)", 15},
        {"LinearV(15, 2, 0@0, 10@10)", 5},
        {"LinearV(15, 3, 0@0, 10@10)", 5},
        {"LinearV(15, 4, 0@0, 10@10)", 15},
        {"LinearV(15, 5, 0@0, 10@10)", 10},
        {"LinearV(-5, 0, 0@0, 10@10)", 0},
        {"LinearV(-5, 1, 0@0, 10@10)", -5},
        {"LinearV(-5, 2, 0@0, 10@10)", 5},
        {"LinearV(-5, 3, 0@0, 10@10)", 5},
        {"LinearV(-5, 4, 0@0, 10@10)", -5},
        {"LinearV(25, 3, 0@0, 10@10)", 5},
        {"LinearV(27, 3, 0@0, 10@10)", 7},
        {"LinearV(17, 3, 0@0, 10@10)", 3},
        // A vertical first segment is not extended: the first key's value.
        {"LinearV(-5, 1, 0@0, 4@0, 10@10)", 0},
        // Step holds the previous value and has no KeepSlope.
        {"StepV(9.99, 0, 0@0, 1@10)", 0},
        {"StepV(10, 0, 0@0, 1@10)", 1},
        {"StepV(15, 1, 0@0, 1@10)", 1},
        {"StepV(-1, 1, 0@0, 1@10)", 0},
        // Hermite: a tangent of 50 is a slope of 1.
        {"HermiteV(50, 1, [0,50,50]@0, [100,50,50]@100)", 50},
        {"HermiteV(-10, 1, [0,50,50]@0, [100,50,50]@100)", -10},
        {"HermiteV(110, 1, [0,50,50]@0, [100,50,50]@100)", 110},
        {"HermiteV(50, 0, [0,0,0]@0, [100,0,0]@100)", 50},
        {"HermiteV(200, 4, [0,0,0]@0, [100,0,0]@100)", 200},
    };
    check(cases, sizeof cases / sizeof cases[0], 1e-3f);
}

TEST(Interpolators, SmallKeyCounts) {
    const Case cases[] = {
        {"LinearV(3, 0)", 0},
        {"StepV(3, 2)", 0},
        {"HermiteV(3, 1)", 0},
        {"NSplineV(3, 0)", 0},
        {"LinearV(50, 2, 7@3)", 7},
        {"CSplineV(-50, 1, 7@3)", 7},
        {"JSplineV(50, 4, 7@3)", 7},
        {"HermiteV(9, 1, [7,50,50]@3)", 7},
        // Fewer than three keys: the splines follow Linear's rule, cycles included.
        {"CSplineV(15, 2, 0@0, 10@10)", 5},
        {"JSplineV(15, 1, 0@0, 10@10)", 15},
        {"NSplineV(15, 4, 0@0, 10@10)", 15},
        {"NSplineV(5, 0, 0@0, 10@10)", 5},
    };
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(Interpolators, SplineSegments) {
    const Case cases[] = {
        // Bessel tangents of keys on a line keep the line.
        {"CSplineV(5, 0, 0@0, 10@10, 20@20)", 5},
        {"CSplineV(15, 1, 0@0, 10@10, 20@20)", 15},
        {"CSplineV(25, 1, 0@0, 10@10, 20@20)", 25},
        // Jeffress: flat at a maximum, so the curve stays below it on both sides.
        {"JSplineV(10, 0, 0@0, 10@10, 0@20)", 10},
        // With the one-sided slope 2 at the first key, and with the wrap-around neighbour
        // of RepeatValue (equal end values), which makes that key an extremum.
        {"JSplineV(2.5, 0, 0@0, 10@5, 0@20)", 6.25f},
        {"JSplineV(2.5, 2, 0@0, 10@5, 0@20)", 5},
        // The natural spline through three keys, and two runs split at a shared frame.
        {"NSplineV(15, 0, 0@0, 10@10, 0@20)", 6.875f},
        {"NSplineV(15, 0, 0@0, 10@10, 0@20, 5@20, 5@30)", 6.875f},
        {"NSplineV(20, 0, 0@0, 10@10, 0@20, 5@20, 5@30)", 0},
        {"NSplineV(25, 0, 0@0, 10@10, 0@20, 5@20, 5@30)", 5},
        {"NSplineV(40, 2, 0@0, 10@10, 0@20)", 0},
        // The plain form is a curve of the caller's time.
        {"float time = 5; Linear(0, 0@0, 10@10)", 5},
        {"time = 12; Step(0, 0@0, 1@10, 2@20)", 1},
    };
    check(cases, sizeof cases / sizeof cases[0]);
    EXPECT_LT(run("JSplineV(9, 0, 0@0, 10@10, 0@20)"), 10.0f);
    EXPECT_NEAR(run("JSplineV(9, 0, 0@0, 10@10, 0@20)"), run("JSplineV(11, 0, 0@0, 10@10, 0@20)"),
                1e-5f);
    const float k0[2] = {0, 0}, k1[2] = {10, 10}, k2[2] = {20, 0};
    EXPECT_EQ(ZuiJSpline::jeffressTangent(k0, k1, k2), 0.0f);
}

TEST(Interpolators, TangentFunctions) {
    const Case cases[] = {
        {"LinearLTan(0@0, 10@10)", 50},
        {"LinearRTan(0@0, 10@10, 10@20)", 0},
        {"HermiteLTan(0@0, 0@0)", -100},
        {"HermiteRTan(0@0, 1@0)", 100},
        {"LinearLTan(5@1)", 0},
        {"LinearRTan()", 0},
        {"StepLTan(0@0, 1@1)", 0},
        {"StepRTan(0@0, 1@1)", 0},
        {"JSplineLTan(0@0, 10@10, 0@20)", 50},
        {"JSplineRTan(0@0, 10@10, 0@20)", -50},
        {"CSplineRTan(0@0, 10@10, 20@20)", 50},
        {"NSplineLTan(0@0, 10@10, 20@20)", 50},
        {"CSplineLTan(0@0, 10@10, 10@20)", 62.5666f},
    };
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(Interpolators, SeveralKeysAtOneFrame) {
    const float a[2] = {0, 1}, b[2] = {10, 2}, c[2] = {10, 3}, d[2] = {20, 4};
    const ZuiKey keys[] = {a, b, c, d};
    for (int family = 0; family < 3; family++) {
        for (int instance = 0; instance < 3; instance++) {
            ZuiCurveType::cvInstance = instance;
            float v = family == 0   ? ZuiLinear::eval_linear(10, 0, keys, 4)
                      : family == 1 ? ZuiCSpline::cJSpline(10, 0, 1, keys, 4)
                                    : ZuiNSpline::naturalSpline(10, 0, keys, 4);
            EXPECT_EQ(v, instance == 0 ? 2.0f : 3.0f) << family << " " << instance;
        }
    }
    ZuiCurveType::cvInstance = 0;
}

TEST(Interpolators, AVerticalTangentIsSteepButFinite) {
    float v = run("HermiteV(0.001, 0, [0,100,100]@0, [0,0,0]@10)");
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(v, 10.0f);
    EXPECT_NEAR(ZuiTangentToSlope(100), std::tan(99.999 * 3.141592653589793 / 200), 1e-2);
}

} // namespace
