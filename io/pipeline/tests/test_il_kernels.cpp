// Tests of the filter kernels: registry order and look-up, kernel values, and areas in
// table units from the cumulative tables.
#include "ILfkern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(ILfkern, RegistryOrderAndLookup) {
    std::string names;
    // The look-up ignores case, so "box" finds the head of the list, and the next links then give
    // the registry order.
    for (ILfkern* k = ILfkern::find("box"); k; k = k->next) names += std::string(k->name()) + " ";
    EXPECT_EQ(names, "Box Triangle Quad Gauss Sinc Sinc10 Mitchell Lanczos ");
    EXPECT_EQ(ILfkern::find("Box")->pred, nullptr);
    ILfkern* l = ILfkern::find("Lanczos");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(ILfkern::find("lanczos"), l);
    EXPECT_EQ(ILfkern::find("LANCZOS"), l);
    EXPECT_EQ(ILfkern::find("lAnCzOs"), l);
    // Only a whole name matches: "Lanczos3" is not taken for "Lanczos", and the empty string finds
    // nothing.
    for (const char* none : {"impulse", "dirac", "auto", "", "Lanczos3"})
        EXPECT_EQ(ILfkern::find(none), nullptr) << none;
    EXPECT_EQ(ILfkern::find(nullptr), nullptr);
    struct {
        const char* name;
        float support;
    } supports[] = {{"Box", 0.5f},  {"Triangle", 1},  {"Quad", 1.5f},     {"Gauss", 1.5f},
                    {"Sinc", 2},    {"Sinc10", 6},    {"Mitchell", 2},    {"Lanczos", 3}};
    // Support is the half-width: Box with 0.5 reaches from -0.5 to 0.5.
    for (auto& s : supports) EXPECT_EQ(ILfkern::find(s.name)->support, s.support) << s.name;
}

TEST(ILfkern, Values) {
    ILfkern* g = ILfkern::find("Gauss");
    EXPECT_EQ(g->func(1.5f), 0.0f);
    // The values fit a Gaussian lowered by exp(-5.0625), about 0.0063, which brings it to exactly
    // 0 at the edge, 1.5.
    EXPECT_NEAR(g->func(0), 1.0f - std::exp(-5.0625f), 1e-6);
    ILfkern* m = ILfkern::find("Mitchell");
    EXPECT_FLOAT_EQ(m->func(0), 0.8888889f);
    // 1.7777778 - 3.3333333 + 2 - 0.38888887: the cubic's outer piece at 1.
    EXPECT_NEAR(m->func(1), 1.0f / 18.0f, 1e-6);
    EXPECT_NEAR(m->func(-1), 1.0f / 18.0f, 1e-6);
    EXPECT_NEAR(m->func(2), 0.0f, 1e-6);
    EXPECT_EQ(m->func(-2.5f), 0.0f);
    EXPECT_EQ(m->func(2.5f), 0.0f);
    ILfkern* q = ILfkern::find("Quad");
    // Samples one unit apart add up to one: 0.125 + 0.75 + 0.125.
    EXPECT_FLOAT_EQ(q->func(0), 0.75f);
    EXPECT_FLOAT_EQ(q->func(-1), 0.125f);
    EXPECT_FLOAT_EQ(q->func(1), 0.125f);
    ILfkern* s = ILfkern::find("Sinc");
    // sin(pi x) / (pi x) is 0/0 at 0, so the kernel has to give the limit, 1, there.
    EXPECT_EQ(s->func(0), 1.0f);
    EXPECT_NEAR(s->func(0.5f), 2.0 / M_PI, 1e-7);
    EXPECT_NEAR(s->func(1), 0.0f, 1e-7);
    EXPECT_EQ(ILfkern::find("Triangle")->func(0.25f), 0.75f);
    // The two agree at this point and differ in reach, 3 against 6, which the integrals from 3 to
    // 6 below bring out.
    EXPECT_EQ(ILfkern::find("Lanczos")->func(1.5f), ILfkern::find("Sinc10")->func(1.5f));
}

TEST(ILfkern, IntegralsInTableUnits) {
    ILfkern* box = ILfkern::find("Box");
    // 1024 samples of 1, less the first entry.
    EXPECT_NEAR(box->integral(-0.5f, 0.5f), 1023.0f, 0.01f);
    EXPECT_NEAR(box->step, 1.0f / 1023.0f, 1e-9);
    // Half the width covers half of the 1023 steps, hence 511.5.
    EXPECT_NEAR(box->integral(-0.25f, 0.25f), 511.5f, 0.01f);
    for (const char* name : {"Box", "Triangle", "Mitchell", "Lanczos", "Sinc10"}) {
        ILfkern* k = ILfkern::find(name);
        EXPECT_EQ(k->integral(-k->support - 3, -k->support - 1), 0.0f) << name;
        EXPECT_EQ(k->integral(k->support + 0.5f, k->support + 9), 0.0f) << name;
        // A NaN lower limit must not spread into the result. With the upper limit left of the
        // support as well, the area is still 0.
        EXPECT_EQ(k->integral(NAN, -k->support - 1), 0.0f) << name;
        EXPECT_GT(k->integral(-k->support, k->support), 0.0f) << name;
    }
    ILfkern* t = ILfkern::find("Triangle");
    // The two halves differ by at most the middle sample (1).
    EXPECT_NEAR(t->integral(-1, 0), t->integral(0, 1), 1.01f);
    // The triangle's area is 1 and its 1023 steps span a width of 2, so one step is 2/1023 and the
    // area in table units is 1023/2.
    EXPECT_NEAR(t->integral(-1, 1), 1023.0f / 2, 1.0f);
    EXPECT_EQ(ILfkern::find("Lanczos")->integral(3, 6), 0.0f);
    EXPECT_NE(ILfkern::find("Sinc10")->integral(3, 6), 0.0f);
    // Each area is the difference of two interpolated running sums.
    ILfkern* m = ILfkern::find("Mitchell");
    // The table is built by the first integral, so this read relies on the loop above having
    // integrated Mitchell already.
    const float* tb = m->table;
    ASSERT_NE(tb, nullptr);
    // The position counts steps from the left edge at -2. With a step of 4/1023, 0.3 lands at
    // about 588.2, between entries 588 and 589.
    float p = (0.3f + 2.0f) / m->step;
    int i = int(p);
    float T = tb[i] + (tb[i + 1] - tb[i]) * (p - float(i));
    // The lower limit is the left edge itself, so its running sum is entry 0 without
    // interpolation.
    EXPECT_FLOAT_EQ(m->integral(-2.0f, 0.3f), T - tb[0]);
}
