// The shell adjusters: contribution weights, growing and shrinking one face of a shell
// around a sample, keeping the shells nested, the assumed foreground colours and the
// suppression colours, and the centre sequence that a new keyer node runs.
#include "keying_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The shells of a record, to compare before and after an adjuster.
struct ShellRadii {
    float r[3][66];
};
ShellRadii shellRadiiOf(const KEYp& rec) {
    ShellRadii s;
    std::memcpy(s.r, rec.shell_radius, sizeof s.r);
    return s;
}
bool sameShellRadii(const ShellRadii& a, const KEYp& rec) {
    return std::memcmp(a.r, rec.shell_radius, sizeof a.r) == 0;
}

KEYp shellTestRecord() {
    return pmSphereRecord(30000, 30000, 30000, 2000, 6000, 10000);
}

void* failingColourAlloc(size_t, size_t) {
    return nullptr;
}

} // namespace

TEST(PmShell, ContributionWeights) {
    const KEYp rec = shellTestRecord();
    // Straight along one of the six unit axes, all the weight is on that axis.
    const struct {
        int dr, dg, db, axis;
    } rows[] = {{700, 0, 0, 0},  {0, 700, 0, 1},  {0, 0, 700, 2},
                {-700, 0, 0, 3}, {0, -700, 0, 4}, {0, 0, -700, 5}};
    for (const auto& r : rows) {
        const pixel p = pmPx(30000 + r.dr, 30000 + r.dg, 30000 + r.db);
        int axes[3];
        float w[3];
        ASSERT_EQ(1, getcontrib(&p, axes, w, &rec)) << r.axis;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(axes[k] == r.axis ? 1.0 : 0.0, w[k], 1e-4) << r.axis << " " << k;
    }
    // Elsewhere the weights are those of the point where the colour's ray crosses the flat
    // triangle of the three axes: they sum to 1 and rebuild the direction.
    const pixel p = pmPx(30000 + 4000, 30000 + 2500, 30000 - 1000);
    int axes[3];
    float w[3];
    ASSERT_EQ(1, getcontrib(&p, axes, w, &rec));
    EXPECT_NEAR(1.0, w[0] + w[1] + w[2], 1e-5);
    float q[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++) q[c] += w[k] * pmAxes().dir[axes[k]][c];
    const float d[3] = {4000, 2500, -1000};
    const float qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const float dn = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(d[c] / dn, q[c] / qn, 1e-4);

    // Within distance 1 of the centre there is no direction: no weights, and nothing moves.
    KEYp nearRec = rec;
    nearRec.center[0] = 30000.5f;
    const pixel atCentre = pmPx(30000, 30000, 30000);
    EXPECT_EQ(-1, getcontrib(&atCentre, axes, w, &nearRec));
    const ShellRadii before = shellRadiiOf(nearRec);
    jut_out(&atCentre, 1, &nearRec);
    dnt_in(&atCentre, 1, &nearRec);
    EXPECT_TRUE(sameShellRadii(before, nearRec));
}

TEST(PmShell, DegenerateFaceIsReportedOnStandardError) {
    // Close to a fractional centre the face found from the truncated offset can miss the
    // colour's true direction, where the ray runs parallel to the far edge.
    KEYp rec = shellTestRecord();
    rec.center[0] = 1000.05f;
    rec.center[1] = 1000.05f;
    rec.center[2] = 1000.95f;
    const pixel p = pmPx(999, 1000, 1001);
    int axes[3];
    float w[3];
    testing::internal::CaptureStderr();
    const int r = getcontrib(&p, axes, w, &rec);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, r);
    EXPECT_EQ("Error : Axis mis-definision (1)\n", err);
}

TEST(PmShell, JutTakesSamplesInAndDentLeavesThemOut) {
    // Shells of 2000, 6000 and 10000 around (30000, 30000, 30000).
    const pixel near = pmPx(30100, 30100, 30000);     // about 141 out: inside all three
    const pixel far = pmPx(50000, 30000, 30000);      // 20000 out: outside all three
    const pixel at3200 = pmPx(33000, 31000, 29500);   // between inner and middle
    const pixel at3500 = pmPx(28000, 32500, 31500);   // between inner and middle
    const pixel at9500 = pmPx(39000, 30000, 33000);   // between middle and outer
    const struct {
        const char* name;
        int (*adjust)(const pixel[], int, KEYp*);
        int shell;
        bool grow;
        pixel moving, still;
        double tolerance; // of the crossing after the bisection
    } rows[] = {{"jut_in", jut_in, 0, true, at3200, near, 1e-3},
                {"jut_mid", jut_mid, 1, true, at9500, near, 1e-3},
                {"dnt_mid", dnt_mid, 1, false, at3500, far, 1e-2},
                {"dnt_out", dnt_out, 2, false, at3500, far, 1e-2}};
    for (const auto& r : rows) {
        KEYp rec = shellTestRecord();
        const ShellRadii before = shellRadiiOf(rec);
        EXPECT_EQ(0, r.adjust(&r.still, 1, &rec)) << r.name;
        EXPECT_TRUE(sameShellRadii(before, rec))
            << r.name << ": the sample was already " << (r.grow ? "inside" : "outside");

        EXPECT_EQ(1, r.adjust(&r.moving, 1, &rec)) << r.name;
        int axes[3];
        getgroup(getsegment(&r.moving, rec.center), axes);
        int changed = 0;
        for (int s = 0; s < 3; s++)
            for (int a = 0; a < 66; a++) {
                const float was = before.r[s][a], now = rec.shell_radius[s][a];
                if (was == now) continue;
                changed++;
                EXPECT_EQ(r.shell, s) << r.name;
                EXPECT_TRUE(a == axes[0] || a == axes[1] || a == axes[2]) << r.name << " " << a;
                EXPECT_EQ(r.grow, now > was) << r.name;
            }
        EXPECT_GT(changed, 0) << r.name;
        // The bisection ends close to the face that passes through the sample.
        primcoef(&rec);
        const PmTs t = pmCrossings(rec, r.moving);
        const float ts = r.shell == 0 ? t.inner : r.shell == 1 ? t.middle : t.outer;
        EXPECT_NEAR(1.0, ts, r.tolerance) << r.name;
    }
}

TEST(PmShell, ShellsStayNested) {
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 16);
    };
    for (int shell = 0; shell < 3; shell++) {
        KEYp rec{};
        for (int s = 0; s < 3; s++)
            for (int a = 0; a < 66; a++) rec.shell_radius[s][a] = next();
        const ShellRadii before = shellRadiiOf(rec);
        remove_inconsistence(shell, &rec);
        for (int a = 0; a < 66; a++) {
            EXPECT_LE(rec.shell_radius[0][a], rec.shell_radius[1][a]) << shell << " " << a;
            EXPECT_LE(rec.shell_radius[1][a], rec.shell_radius[2][a]) << shell << " " << a;
            // The shell named keeps its radii; the others move only toward it.
            EXPECT_EQ(before.r[shell][a], rec.shell_radius[shell][a]);
            EXPECT_LE(rec.shell_radius[0][a], before.r[0][a]);
            if (shell != 2) {
                EXPECT_GE(rec.shell_radius[2][a], before.r[2][a]);
            }
        }
    }
    // A middle shell moved past both others pulls the inner down and pushes the outer up.
    KEYp rec = shellTestRecord();
    rec.shell_radius[1][10] = 1000;
    rec.shell_radius[1][11] = 12000;
    remove_inconsistence(1, &rec);
    EXPECT_EQ(1000.0f, rec.shell_radius[0][10]);
    EXPECT_EQ(10000.0f, rec.shell_radius[2][10]);
    EXPECT_EQ(2000.0f, rec.shell_radius[0][11]);
    EXPECT_EQ(12000.0f, rec.shell_radius[2][11]);
    // Any other shell number changes nothing.
    const ShellRadii kept = shellRadiiOf(rec);
    rec.shell_radius[0][3] = 50000;
    remove_inconsistence(3, &rec);
    EXPECT_EQ(50000.0f, rec.shell_radius[0][3]);
    EXPECT_EQ(kept.r[1][3], rec.shell_radius[1][3]);
}

TEST(PmShell, AssumedForegroundColours) {
    // A blue screen: white, or blue held to the lower of red and green less a tenth of full
    // scale, on a grid of 50 x 100 levels in two blocks.
    KEYp blue = pmSphereRecord(0, 0, 65535, 0, 0, 0);
    pixel* px = nullptr;
    ASSERT_EQ(10000, generate_fakefg(&px, &blue));
    ASSERT_NE(nullptr, px);
    int whites = 0;
    for (int i = 0; i < 10000; i++) {
        const pixel& p = px[i];
        if (p.red == 65535 && p.green == 65535 && p.blue == 65535) {
            whites++;
            continue;
        }
        // The levels before truncation lie within 1 of the stored red and green.
        const double low = std::min(p.red, p.green);
        const double expected = std::max(0.0, low - 6553.5);
        EXPECT_NEAR(expected, p.blue, 1.0) << i;
        EXPECT_TRUE(i < 5000 ? p.red >= p.green : p.green >= p.red) << i; // red high, then green
    }
    EXPECT_GT(whites, 0);
    EXPECT_LT(whites, 10000);
    // The first colour: A = 25 (65535 / 49), B = 50 (65535 / 99), blue = B - 6553.5.
    EXPECT_TRUE(pmSame(pmPx(33436, 33098, 26544, 0), px[0]));
    std::free(px);

    // A grey screen: a sphere of a quarter of full scale around it.
    const KEYp grey = pmSphereRecord(32768, 32768, 32768, 0, 0, 0);
    ASSERT_EQ(10000, generate_fakefg(&px, &grey));
    for (int i = 0; i < 10000; i++) {
        const double d = std::sqrt(std::pow(px[i].red - 32768.0, 2) +
                                   std::pow(px[i].green - 32768.0, 2) +
                                   std::pow(px[i].blue - 32768.0, 2));
        EXPECT_NEAR(16383.75, d, 2.0) << i;
    }
    std::free(px);

    // An allocation that fails gives no colours.
    pmSetColourAlloc(failingColourAlloc);
    px = reinterpret_cast<pixel*>(&blue);
    EXPECT_EQ(0, generate_fakefg(&px, &blue));
    EXPECT_EQ(nullptr, px);
    pmSetColourAlloc(nullptr);
}

TEST(PmShell, SuppressionColours) {
    const KEYp blue = pmSphereRecord(0, 0, 65535, 0, 0, 0);
    const KEYp grey = pmSphereRecord(30000, 30000, 30000, 0, 0, 0);
    const struct {
        const KEYp* rec;
        pixel sample, out;
    } rows[] = {
        // on the screen colour's unit form (0, 0, 1): no direction, kept
        {&blue, pmPx(0, 0, 1, 5), pmPx(0, 0, 1, 77)},
        // straight along blue: 2550 beyond where red and green would equal blue
        {&blue, pmPx(0, 0, 65535, 5), pmPx(0, 0, 2550, 77)},
        // straight away from blue: below 0, held at 0
        {&blue, pmPx(0, 0, 0, 5), pmPx(0, 0, 0, 77)},
        // a direction not steep enough toward the screen channel is kept
        {&blue, pmPx(40000, 1000, 50000, 5), pmPx(40000, 1000, 50000, 77)},
        // a screen that is no strong colour keeps every sample
        {&grey, pmPx(0, 0, 65535, 5), pmPx(0, 0, 65535, 77)},
    };
    for (const auto& r : rows) {
        pixel out = pmPx(1, 2, 3, 77);
        make_sup_color(&out, &r.sample, 1, r.rec);
        EXPECT_TRUE(pmSame(r.out, out)) << r.sample.red << " " << r.sample.green << " "
                                        << r.sample.blue << ": " << out.red << " " << out.green
                                        << " " << out.blue << " " << out.alpha;
    }
}

TEST(PmShell, CentreSequenceOfANewKeyer) {
    // What a new keyer node runs for its blue screen: the inner shell a sphere of 2550, the
    // others of 130560, the outer one dented by the assumed foreground colours.
    KEYp rec{};
    gen_axtable();
    initialize_data(&rec);
    primcoef(&rec);
    const uint16_t c[3] = {0, 0, 65535};
    setcentercolor(c, &rec);
    for (int s = 0; s < 3; s++) makesphereshape(2550, s, &rec);
    makesphereshape(130560, 1, &rec);
    makesphereshape(130560, 2, &rec);
    pixel* fake = nullptr;
    const int n = generate_fakefg(&fake, &rec);
    ASSERT_EQ(10000, n);
    dnt_out(fake, n, &rec);
    remove_inconsistence(2, &rec);
    primcoef(&rec);
    std::free(fake);

    EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), pmKey(rec, pmPx(0, 0, 65535))));
    EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), pmKey(rec, pmPx(1000, 500, 63500))));
    for (int s = 0; s < 3; s++)
        for (int a = 0; a < 66; a++) {
            EXPECT_LE(rec.shell_radius[0][a], rec.shell_radius[1][a]);
            EXPECT_LE(rec.shell_radius[1][a], rec.shell_radius[2][a]);
            EXPECT_EQ(2550.0f, rec.shell_radius[0][a]);
        }
    // Colours far from the screen come out as they are. (White does not quite: the dent's
    // bisection resolves its scale to 0.1, coarse where the radius is large, and leaves
    // white just inside the outer shell.)
    const pixel fg[] = {pmPx(65535, 0, 0), pmPx(0, 65535, 0), pmPx(40000, 30000, 20000)};
    for (const pixel& p : fg)
        EXPECT_TRUE(pmSame(pmPx(p.red, p.green, p.blue, 65535), pmKey(rec, p)))
            << p.red << " " << p.green << " " << p.blue;
}
