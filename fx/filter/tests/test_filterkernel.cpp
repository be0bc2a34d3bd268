// The resampling kernels: the menu list, finding by name, the values of each kernel at the
// points that pin its shape down, and the running-sum integral with its bounds.
#include "ZuiFilterKernel.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

ZuiFilterKernel* kernel(const char* name) {
    ZuiFilterKernel* k = ZuiFilterKernel::find(ZuiName(name));
    EXPECT_NE(k, nullptr) << name;
    return k;
}

TEST(FilterKernels, MenuListAndFind) {
    EXPECT_STREQ(xfxFilterList(),
                 "default|box|dirac|gauss|impulse|lanczos|mitchell|quad|sinc|triangle");
    EXPECT_EQ(xfxFilterList(), ZuiFilterKernel::kernelList().text()) << "an interned text";
    // Scripts find the list function by its C name.
    EXPECT_EQ(ZuiSys::findSymbol("xfxFilterList", nullptr),
              reinterpret_cast<void*>(&xfxFilterList));

    // The pan kernel is found, though no menu lists it; menu words and other letter cases
    // are no kernels.
    ZuiFilterKernel* pan = ZuiFilterKernel::find(ZuiName("panFilter"));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->getName(), ZuiName("panFilter"));
    EXPECT_EQ(pan->getRadius(), 0.5);
    for (const char* none : {"default", "auto", "", "Mitchell", "MITCHELL", "panfilter"})
        EXPECT_EQ(ZuiFilterKernel::find(ZuiName(none)), nullptr) << none;
    EXPECT_EQ(ZuiFilterKernel::find(ZuiName()), nullptr);

    const struct {
        const char* name;
        double radius;
    } radii[] = {{"box", 0.5},    {"dirac", 0},  {"gauss", 1.5}, {"impulse", 0}, {"lanczos", 3},
                 {"mitchell", 2}, {"quad", 1.5}, {"sinc", 2},    {"triangle", 1}};
    for (const auto& r : radii) {
        ZuiFilterKernel* k = kernel(r.name);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getName(), ZuiName(r.name));
        EXPECT_EQ(k->getRadius(), r.radius) << r.name;
    }
}

TEST(FilterKernels, ValuesThatFixEachShape) {
    const double pi = 3.141592653589793;
    const struct {
        const char* name;
        double x, value;
    } cases[] = {
        {"box", 0, 1},
        {"box", 7, 1},
        {"panFilter", -3, 1},
        {"dirac", 0, 0},
        {"impulse", 0, 0},
        // exp(0) less exp(-2.25 x 1.5^2): the kernel reaches 0 at its radius.
        {"gauss", 0, 1 - std::exp(-5.0625)},
        {"gauss", 0, 0.9936702845725143},
        {"gauss", 1.5, 0},
        {"gauss", -1.5, 0},
        {"gauss", 1, std::exp(-2.25) - std::exp(-5.0625)},
        // B = C = 1/3: 8/9 at 0, 1/18 at 1, 0 at 2 and beyond.
        {"mitchell", 0, 8.0 / 9.0},
        {"mitchell", 1, 1.0 / 18.0},
        {"mitchell", -1, 1.0 / 18.0},
        {"mitchell", 0.5, 8.0 / 9.0 - 2 * 0.25 + 7.0 / 6.0 * 0.125},
        {"mitchell", 2, 0},
        {"mitchell", -2.5, 0},
        {"quad", 0, 0.75},
        {"quad", 0.5, 0.5},
        {"quad", -0.5, 0.5},
        {"quad", 1.5, 0},
        {"quad", -1, 0.125},
        {"triangle", 0.25, 0.75},
        {"triangle", -0.25, 0.75},
        {"triangle", -2, -1}, // not clamped to zero
        {"sinc", 0, 1},
        {"sinc", 0.5, 1 / (0.5 * pi)},
        {"sinc", 1, 0},
        {"lanczos", 0, 1},
        {"lanczos", 1.5, (1 / (1.5 * pi) * -1) * std::sin(0.5 * pi) / (0.5 * pi)},
    };
    for (const auto& c : cases) {
        ZuiFilterKernel* k = kernel(c.name);
        ASSERT_NE(k, nullptr);
        const double got = k->eval(c.x);
        // Exact where the kernel's own comparisons give the value; to rounding of the
        // coefficients and of pi elsewhere.
        EXPECT_NEAR(got, c.value, 1e-15) << c.name << " at " << c.x;
    }
    EXPECT_EQ(kernel("gauss")->eval(1.5), 0.0);
    EXPECT_EQ(kernel("gauss")->eval(-1.5), 0.0);
    EXPECT_EQ(kernel("mitchell")->eval(2), 0.0);
    EXPECT_EQ(kernel("mitchell")->eval(0), 8.0 / 9.0);
    EXPECT_EQ(kernel("sinc")->eval(0), 1.0);
    EXPECT_EQ(kernel("lanczos")->eval(0), 1.0);
    EXPECT_EQ(kernel("quad")->eval(0.5), 0.5);
    EXPECT_EQ(kernel("quad")->eval(0), 0.75);
    EXPECT_EQ(kernel("triangle")->eval(-2), -1.0);
}

TEST(FilterKernels, RunningSumIntegral) {
    ZuiFilterKernel* box = kernel("box");
    // 512 samples of 1: the whole support is the last running sum less the first sample.
    EXPECT_DOUBLE_EQ(box->evalIntegral(-0.5, 0.5), 511.0);
    // Half the support, and a bound below -radius contributing 0 rather than the first sample.
    EXPECT_DOUBLE_EQ(box->evalIntegral(-0.5, 0), 255.5);
    EXPECT_DOUBLE_EQ(box->evalIntegral(-0.6, 0.5), 512.0);
    EXPECT_DOUBLE_EQ(box->evalIntegral(0.5, 3), 0.0);

    for (const char* name : {"box", "gauss", "lanczos", "mitchell", "quad", "sinc", "triangle"}) {
        ZuiFilterKernel* k = kernel(name);
        const double r = k->getRadius();
        // Both bounds on the same side beyond the support: nothing.
        EXPECT_EQ(k->evalIntegral(-r - 2, -r - 1), 0.0) << name;
        EXPECT_EQ(k->evalIntegral(r + 1, r + 2), 0.0) << name;
        // The whole support of a kernel with a positive lobe weighs more than nothing.
        EXPECT_GT(k->evalIntegral(-r, r), 0.0) << name;
    }

    // The table samples the kernel at 512 points 2 / 511 apart: the triangle's samples
    // 1 - |2i / 511 - 1| (i = 0 .. 511) sum to 512 - 131072 / 511, the first being 0.
    EXPECT_NEAR(kernel("triangle")->evalIntegral(-1, 1), 512 - 131072.0 / 511, 1e-9);
    // Between samples the sums are interpolated linearly: the box's sum at 0 (255.5 steps
    // in) is 256.5.
    EXPECT_NEAR(kernel("box")->evalIntegral(-1, 0), 256.5, 1e-9);
    // Point-sampling kernels have no support to integrate.
    EXPECT_EQ(kernel("dirac")->evalIntegral(-1, 1), 0.0);
    EXPECT_EQ(kernel("impulse")->evalIntegral(-1, 1), 0.0);
}

} // namespace
