// The key record and the per-pixel key: the record's initial values, the centre tolerance,
// the zones between the three shells with colours exactly on a shell, the defocused pixel,
// the status colours, the single-pixel key with its mattes, and the composite.
//
// The shells are spheres around (20000, 20000, 20000) (radii 2000, 6000 and 10000.5); the
// colours lie straight up the green axis, a corner of the face that holds them, so that
// their crossing parameters are ratios of distances along one axis: at distance D the inner
// shell's is 2000 / D, the middle's 6000 / D and the outer's 10000.5 / D.
#include "keying_kit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace {

const int kC = 20000;

KEYp keyTestRecord() {
    return pmSphereRecord(kC, kC, kC, 2000, 6000, 10000.5f);
}

// The colour D up the green axis from the centre.
pixel upGreen(int D) {
    return pmPx(kC, kC + D, kC);
}

} // namespace

TEST(PmRecord, MadeZeroedAndInitialisedInFieldOrder) {
    // No byte of the record is padding, so a record made with {} has every byte written.
    alignas(KEYp) unsigned char raw[sizeof(KEYp)];
    std::memset(raw, 0xab, sizeof raw);
    KEYp* rec = new (raw) KEYp{};
    for (size_t i = 0; i < sizeof raw; i++) ASSERT_EQ(0, raw[i]) << "byte " << i;
    EXPECT_LT(offsetof(KEYp, flags), offsetof(KEYp, param0));
    EXPECT_LT(offsetof(KEYp, color16), offsetof(KEYp, shell_radius));
    EXPECT_LT(offsetof(KEYp, face_plane), offsetof(KEYp, fg_col));
    EXPECT_LT(offsetof(KEYp, bg_col), offsetof(KEYp, garbwipe));

    std::strcpy(rec->name0, "kept");
    rec->shell_radius[1][7] = 5;
    rec->flags = PM_REPLACE_MODE;
    rec->center[2] = 3;
    initialize_data(rec);
    EXPECT_STREQ("kept", rec->name0);
    EXPECT_EQ(0u, rec->flags);
    EXPECT_EQ(0, rec->param0);
    EXPECT_EQ(5, rec->param1);
    EXPECT_EQ(0.0f, rec->center[2]);
    EXPECT_EQ(0.0f, rec->shell_radius[1][7]);
    const float correction[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    const int32_t wipe[12] = {-1, -1, -1, -1, -1, -1, 999999, 999999, -1, -1, -1, -1};
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(correction[k], rec->fg_col[k]) << k;
        EXPECT_EQ(correction[k], rec->bg_col[k]) << k;
        EXPECT_EQ(wipe[k], rec->garbwipe[k]) << k;
    }
    // Shell shapes: shell numbers other than 0 and 1 mean the outer shell.
    makesphereshape(300, 7, rec);
    makesphereshape(100, 0, rec);
    EXPECT_EQ(300.0f, rec->shell_radius[2][65]);
    EXPECT_EQ(100.0f, rec->shell_radius[0][0]);
    EXPECT_EQ(0.0f, rec->shell_radius[1][0]);
    makesmallestshape(rec);
    EXPECT_EQ(1.0f, rec->shell_radius[1][30]);
    rec->~KEYp();
}

TEST(PmKey, CentreColoursAreTransparentWhateverTheShells) {
    const KEYp shaped = keyTestRecord();
    KEYp bare = pmSphereRecord(kC, kC, kC, 0, 0, 0);
    const struct {
        int dr, dg, db;
        bool centre;
    } rows[] = {{0, 0, 0, true},  {4, -4, 4, true},  {-4, 4, -4, true}, {4, 0, 0, true},
                {5, 0, 0, false}, {0, -5, 0, false}, {0, 0, 5, false},  {4, 4, -5, false}};
    const KEYp* records[] = {&shaped, &bare};
    for (const KEYp* rec : records) {
        for (const auto& r : rows) {
            const pixel p = pmPx(kC + r.dr, kC + r.dg, kC + r.db);
            EXPECT_EQ(r.centre, iscenter(&p, rec->center) != 0) << r.dr << r.dg << r.db;
            if (r.centre) {
                EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), pmKey(*rec, p)));
            }
        }
    }
    // With every radius 0 the planes are all zero: every crossing parameter is 0 and every
    // colour but a centre one is foreground.
    for (int a = 0; a < 66; a++) EXPECT_EQ(0.0f, bare.face_offset[2][a]);
    const pixel others[] = {pmPx(0, 0, 0), pmPx(65535, 65535, 65535), pmPx(kC + 5, kC, kC),
                            pmPx(123, 45678, 9)};
    for (const pixel& p : others) {
        const PmTs t = pmCrossings(bare, p);
        EXPECT_EQ(0.0f, t.inner);
        EXPECT_EQ(0.0f, t.outer);
        EXPECT_EQ(0.0f, t.middle);
        EXPECT_TRUE(pmSame(pmPx(p.red, p.green, p.blue, 65535), pmKey(bare, p)));
    }
}

TEST(PmKey, ZonesBetweenTheShells) {
    KEYp rec = keyTestRecord();
    const pixel C = pmPx(0, 0, 0);
    // Crossings in the order inner, outer, middle.
    const PmTs t = pmCrossings(rec, upGreen(3000));
    EXPECT_NEAR(2000.0 / 3000, t.inner, 1e-5);
    EXPECT_NEAR(10000.5 / 3000, t.outer, 1e-5);
    EXPECT_NEAR(2.0, t.middle, 1e-5);

    const struct {
        int D;
        pixel mixed, replaced;
    } rows[] = {
        // inside the inner shell: background
        {1000, pmPx(0, 0, 0, 0), pmPx(0, 0, 0, 0)},
        // between inner and middle: the colour on the outer shell (20000, 30000, 20000),
        // mixed toward C by a1 = (1/3) / (3.3335 - 2/3); alpha (1/3) / (2 - 2/3) = 0.25
        {3000, pmPx(2499, 3749, 2499, 16383), pmPx(kC, 30000, kC, 16383)},
        // between middle and outer: opaque; a1 = 0.75 / (1.2500625 - 0.25)
        {8000, pmPx(14999, 22498, 14999, 65535), pmPx(kC, 30000, kC, 65535)},
        // outside the outer shell: foreground
        {12000, pmPx(kC, kC + 12000, kC, 65535), pmPx(kC, kC + 12000, kC, 65535)},
    };
    for (const auto& r : rows) {
        rec.flags = 0;
        const pixel m = pmKey(rec, upGreen(r.D), C);
        EXPECT_TRUE(pmSame(r.mixed, m)) << r.D << ": " << m.red << " " << m.green << " "
                                        << m.blue << " " << m.alpha;
        rec.flags = PM_REPLACE_MODE;
        const pixel p = pmKey(rec, upGreen(r.D), C);
        EXPECT_TRUE(pmSame(r.replaced, p)) << r.D << ": " << p.red << " " << p.green << " "
                                           << p.blue << " " << p.alpha;
    }
    // The replacement colour C pulls the mixed colour toward it: C + (E - C) a1.
    rec.flags = 0;
    const pixel toward = pmKey(rec, upGreen(8000), pmPx(65535, 65535, 65535));
    EXPECT_TRUE(pmSame(pmPx(31385, 38885, 31385, 65535), toward))
        << toward.red << " " << toward.green << " " << toward.blue;
}

TEST(PmKey, ColoursExactlyOnAShell) {
    // Straight along an axis that is the first corner of the face holding the colour, the
    // colour is that corner when its distance is the shell's radius: t is exactly 1.
    const KEYp rec = pmSphereRecord(kC, kC, kC, 2000, 6000, 10000);
    const struct {
        int dr, dg, db;
    } axes[] = {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (const auto& a : axes) {
        const pixel onInner = pmPx(kC + 2000 * a.dr, kC + 2000 * a.dg, kC + 2000 * a.db);
        const pixel onOuter = pmPx(kC + 10000 * a.dr, kC + 10000 * a.dg, kC + 10000 * a.db);
        EXPECT_EQ(1.0f, pmCrossings(rec, onInner).inner);
        EXPECT_EQ(1.0f, pmCrossings(rec, onOuter).outer);
        EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), pmKey(rec, onInner)));
        EXPECT_TRUE(pmSame(pmPx(onOuter.red, onOuter.green, onOuter.blue, 65535),
                           pmKey(rec, onOuter)));
    }
}

TEST(PmKey, DefocusedPixelIsToldApartByObject) {
    const KEYp rec = keyTestRecord();
    pixel A[3] = {upGreen(12000), upGreen(12000), upGreen(8000)};
    // The defocused colours: inside the inner shell, A's own value in another object, and
    // one outside the outer shell.
    pixel P[3] = {upGreen(1000), upGreen(12000), upGreen(12000)};
    pixel C[3] = {}, out[3];
    primproc(A, A, P, C, A, out, 3, &rec);
    // Transparent where the defocused colour is, though A is foreground.
    EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), out[0]));
    EXPECT_TRUE(pmSame(pmPx(kC, kC + 12000, kC, 65535), out[1]));
    // Past the inner test, the key is A's: opaque zone, not the foreground that P is.
    EXPECT_TRUE(pmSame(pmPx(14999, 22498, 14999, 65535), out[2]));

    // The status colours follow the same rule, and a set mask green wins.
    pixel mask[3] = {};
    pixel status[3];
    primstatproc(A, P, A, mask, status, 3, &rec);
    EXPECT_TRUE(pmSame(pmPx(0, 0, 0, 0), status[0]));
    EXPECT_TRUE(pmSame(pmPx(0, 0, 65535, 65535), status[1]));
    EXPECT_TRUE(pmSame(pmPx(0, 65535, 65535, 65535), status[2]));
    mask[0].green = 1;
    primstatproc(A, P, A, mask, status, 1, &rec);
    EXPECT_TRUE(pmSame(pmPx(65535, 0, 0, 0), status[0]));
}

TEST(PmKey, StatusColoursOfTheZones) {
    const KEYp rec = keyTestRecord();
    const struct {
        int D;
        pixel status;
    } rows[] = {{0, pmPx(0, 0, 0, 0)},
                {1000, pmPx(0, 0, 0, 0)},
                {3000, pmPx(0, 65535, 0, 65535)},
                {8000, pmPx(0, 65535, 65535, 65535)},
                {12000, pmPx(0, 0, 65535, 65535)}};
    for (const auto& r : rows) {
        pixel A = upGreen(r.D), mask = pmPx(0, 0, 0), out;
        primstatproc(&A, &A, &A, &mask, &out, 1, &rec);
        EXPECT_TRUE(pmSame(r.status, out)) << r.D;
    }
}

TEST(PmKey, SinglePixelKeyWithMattes) {
    const KEYp rec = keyTestRecord();
    const struct {
        int D;
        pixel out;
        int matteBlue, matteAlpha;
    } rows[] = {{1000, pmPx(0, 0, 0, 0), 0, 0},
                // pushed onto the outer shell, no replacement colour; A1 = 0.124992
                {3000, pmPx(kC, 30000, kC, 16383), 8191, 16383},
                {8000, pmPx(kC, 30000, kC, 65535), 49148, 65535},
                {12000, pmPx(kC, kC + 12000, kC, 65535), 65535, 65535}};
    for (const auto& r : rows) {
        const pixel p = upGreen(r.D);
        pixel out, matte = pmPx(7, 8, 9, 10);
        key_npm3(&p, &out, &matte, &rec);
        EXPECT_TRUE(pmSame(r.out, out)) << r.D << ": " << out.red << " " << out.green << " "
                                        << out.blue << " " << out.alpha;
        EXPECT_EQ(0, matte.red) << r.D;
        EXPECT_EQ(8, matte.green) << r.D; // never written
        EXPECT_EQ(r.matteBlue, matte.blue) << r.D;
        EXPECT_EQ(r.matteAlpha, matte.alpha) << r.D;
    }
}

TEST(PmKey, CompositeByForegroundAlpha) {
    const struct {
        pixel fg, bg, out;
    } rows[] = {{pmPx(1000, 2000, 3000, 65535), pmPx(9, 9, 9, 1), pmPx(1000, 2000, 3000, 65535)},
                {pmPx(1000, 2000, 3000, 0), pmPx(9, 65535, 9, 1), pmPx(9, 65535, 9, 0)},
                // (bg (65536 - a) + fg (a + 1)) >> 16 in 32 bits, with a = 32768
                {pmPx(65535, 0, 40000, 32768), pmPx(0, 65535, 20000, 5),
                 pmPx(32768, 32767, 30000, 32768)}};
    for (const auto& r : rows) {
        pixel fg = r.fg;
        primcomposite(&fg, &r.bg, 1);
        EXPECT_TRUE(pmSame(r.out, fg)) << fg.red << " " << fg.green << " " << fg.blue;
    }
}
