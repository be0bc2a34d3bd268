// The correlation engine on frames made in memory: exact copies on both paths, the order
// among equal scores, featureless windows, the sub-pixel levels, several matches, moving the
// search box, the match spaces, a failed set-up that stays with its own record, and search
// boxes of another size than the set-up's, which never reach past the arena.
#include "engine_kit.h"

#include <set>
#include <utility>

namespace {

const int paths[2] = {1, 0}; // FFT, spatial

// A frame of `noise` with the w x h block of `ref` at (sx, sy) copied to each of `at`.
EngineFrame withCopies(const EngineFrame& ref, int sx, int sy, int w, int h, EngineFrame noise,
                       const std::vector<std::pair<int, int>>& at) {
    for (const auto& p : at)
        for (int y = 0; y < h; y++)
            std::memcpy(noise.at(p.first, p.second + y),
                        ref.pixels.data() + (size_t(sy + y) * ref.width + sx) * ref.depth,
                        size_t(w) * ref.depth);
    return noise;
}

TEST(CorEngine, ExactCopyGivesItsFirstPixelWithCorrelationOne) {
    for (int depth : {1, 4})
        for (int useFft : paths)
            for (float step : {1.0f, 1.0f / 16}) {
                SCOPED_TRACE(testing::Message() << "depth " << depth << " fft " << useFft
                                                << " step " << step);
                const EngineFrame ref = noiseFrame(64, 48, depth, 1);
                const EngineFrame cur =
                    withCopies(ref, 20, 15, 9, 7, noiseFrame(64, 48, depth, 2), {{25, 18}});
                Engine e;
                ASSERT_TRUE(e.init(ref, corBox(20, 15, 28, 21), corBox(10, 8, 40, 34), step, useFft));
                const int64_t permanent = e.c.memUsed;
                const corMatch m = e.correlate(corBox(12, 9, 42, 35), cur);
                EXPECT_EQ(m.tag, 112);
                EXPECT_EQ(m.x, 25.0f);
                EXPECT_EQ(m.y, 18.0f);
                EXPECT_NEAR(m.corr, 1.0f, 2e-6);
                EXPECT_EQ(e.c.memUsed, permanent);
                e.expectIntact();
            }
}

// Among equal scores the first window in row order wins: the lower row, then the lower
// column. Direct sums make two copies score exactly alike; through the transforms their
// scores differ in the last bits, so the scan of the FFT path is given a surface with exact
// ties.
TEST(CorEngine, EqualScoresGoToTheLowestRowThenColumn) {
    const EngineFrame ref = noiseFrame(64, 48, 1, 3);
    const struct {
        std::vector<std::pair<int, int>> copies;
        float x, y;
    } cases[] = {
        {{{30, 20}, {14, 20}}, 14, 20},
        {{{14, 26}, {36, 12}}, 36, 12},
        {{{36, 12}, {14, 26}, {15, 12}}, 15, 12},
    };
    for (const auto& t : cases) {
        const EngineFrame cur = withCopies(ref, 5, 5, 6, 5, noiseFrame(64, 48, 1, 4), t.copies);
        Engine e;
        ASSERT_TRUE(e.init(ref, corBox(5, 5, 10, 9), corBox(4, 4, 55, 40), 1, 0));
        const corMatch m = e.correlate(corBox(4, 4, 55, 40), cur);
        EXPECT_EQ(m.x, t.x);
        EXPECT_EQ(m.y, t.y);
        EXPECT_NEAR(m.corr, 1.0f, 1e-6);
    }
    // The FFT path's scan: a window of alternating samples, whose 2 x 2 windows all have the
    // same variance, and a surface with equal peaks.
    const EngineFrame flat(16, 16, 1, 128);
    const corBox box(3, 7, 10, 14);
    Engine e;
    ASSERT_TRUE(e.init(flat, corBox(0, 0, 1, 1), corBox(0, 0, 7, 7), 1, 1));
    const struct {
        std::vector<std::pair<int, int>> peaks;
        int i, j;
    } ties[] = {
        {{{5, 1}, {3, 2}}, 5, 1},
        {{{6, 4}, {2, 4}}, 2, 4},
        {{{4, 3}, {0, 5}, {1, 3}}, 1, 3},
    };
    for (const auto& t : ties) {
        const int64_t saved = e.c.memUsed;
        fft2 *s, *r;
        ASSERT_TRUE(fft2::init(&s, &e.c, &box, &box));
        ASSERT_TRUE(fft2::init(&r, &e.c, &box, &box));
        fft2::clear(s);
        fft2::clear(r);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) s->re[y * s->xSize + x] = (x + y) % 2 ? 1.0f : -1.0f;
        cor::satBuild(&e.c, s);
        for (const auto& p : t.peaks) r->re[p.second * r->xSize + p.first] = float(3 * r->xySize);
        const corMatch m = e.c.fftCorrelateMatch(&box, nullptr, s, r);
        EXPECT_EQ(m.x, float(box.x0 + t.i));
        EXPECT_EQ(m.y, float(box.y0 + t.j));
        EXPECT_EQ(m.corr, 1.5f); // 3 over the square root of the windows' variance, 4
        e.c.memUsed = saved;
    }
}

TEST(CorEngine, FeaturelessWindowScoresNothing) {
    const EngineFrame ref = noiseFrame(48, 48, 4, 5);
    const EngineFrame flat(48, 48, 4, 90);
    const corBox search(7, 9, 30, 33);
    for (int useFft : paths)
        for (float step : {1.0f, 0.0625f}) {
            Engine e;
            ASSERT_TRUE(e.init(ref, corBox(10, 10, 17, 17), corBox(0, 0, 23, 24), step, useFft));
            const corMatch m = e.correlate(search, flat);
            EXPECT_EQ(m.corr, 0.0f);
            EXPECT_EQ(m.x, useFft ? 0.0f : 7.0f - 999);
            EXPECT_EQ(m.y, useFft ? 0.0f : 9.0f - 999);
            // A flat pattern scores nothing anywhere either.
            Engine f;
            ASSERT_TRUE(f.init(flat, corBox(10, 10, 17, 17), corBox(0, 0, 23, 24), step, useFft));
            EXPECT_EQ(f.correlate(search, ref).corr, 0.0f);
        }
}

// A soft dot moved by (0.3125, -0.4375): each step refines as many levels as halvings of 1/step
// lie above 1, so 1/10 works to sixteenths as 1/16 does.
TEST(CorEngine, SubPixelStepsRefineByLevels) {
    const double dx = 0.3125, dy = -0.4375;
    const EngineFrame ref = dotFrame(64, 64, 1, {{32.5, 30.5}});
    const EngineFrame cur = dotFrame(64, 64, 1, {{32.5 + dx, 30.5 + dy}});
    const corBox pat(20, 18, 44, 42), search(10, 8, 54, 52);
    const struct {
        float step, grid;
    } cases[] = {{1, 1}, {0.5f, 0.5f}, {0.1f, 0.0625f}, {0.0625f, 0.0625f}, {2, 1}};
    for (int useFft : paths)
        for (const auto& t : cases) {
            SCOPED_TRACE(testing::Message() << "fft " << useFft << " step " << t.step);
            Engine e;
            ASSERT_TRUE(e.init(ref, pat, search, t.step, useFft));
            const corMatch m = e.correlate(search, cur);
            for (float v : {m.x, m.y}) EXPECT_EQ(std::fmod(v, t.grid), 0.0f) << v;
            EXPECT_LE(std::fabs(m.x - (20 + dx)), t.grid / 2 + 1e-6);
            EXPECT_LE(std::fabs(m.y - (18 + dy)), t.grid / 2 + 1e-6);
            EXPECT_GT(m.corr, 0.99f);
        }
}

TEST(CorEngine, SeveralSeparatedMatches) {
    const EngineFrame ref = noiseFrame(96, 64, 1, 6);
    const std::vector<std::pair<int, int>> copies = {{12, 8}, {50, 30}, {80, 50}};
    const EngineFrame cur = withCopies(ref, 10, 10, 9, 9, noiseFrame(96, 64, 1, 7), copies);
    const corBox search(0, 0, 95, 63);
    Engine e;
    ASSERT_TRUE(e.init(ref, corBox(10, 10, 18, 18), search, 1, 1));
    const int64_t permanent = e.c.memUsed;
    const corImage v = cur.view();
    corMatch out[5];
    EXPECT_EQ(cor::ncorrelate(&e.c, &search, &v, out, 5, 9, 9, 0.9f), 3);
    std::set<std::pair<int, int>> found;
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(out[k].corr, 1.0f, 2e-6);
        found.insert({int(out[k].x), int(out[k].y)});
    }
    const std::set<std::pair<int, int>> expected(copies.begin(), copies.end());
    EXPECT_EQ(found, expected);
    // The fourth slot holds the first result turned down; the fifth is untouched.
    EXPECT_LT(out[3].corr, 0.9f);
    EXPECT_EQ(out[4].corr, 0.0f);
    EXPECT_EQ(out[4].x, 0.0f);
    EXPECT_EQ(e.c.memUsed, permanent);
    e.expectIntact();
    // The spatial path answers its one best match whatever is asked.
    Engine s;
    ASSERT_TRUE(s.init(ref, corBox(10, 10, 18, 18), search, 1, 0));
    corMatch one[5];
    EXPECT_EQ(cor::ncorrelate(&s.c, &search, &v, one, 5, 9, 9, 0.9f), 1);
    EXPECT_TRUE(found.count({int(one[0].x), int(one[0].y)}));
    EXPECT_EQ(cor::ncorrelate(&e.c, &search, &v, one, 0, 9, 9, 0.9f), 0);
}

// The exclusion sizes: half-sizes of 1 suppress only the peak's own origin, so a soft dot's
// next best window is its direct neighbour; half-sizes of the pattern's size push it away.
TEST(CorEngine, ExclusionAroundEachMatch) {
    const EngineFrame ref = dotFrame(64, 64, 1, {{32.5, 32.5}});
    const EngineFrame cur = dotFrame(64, 64, 1, {{30.5, 35.5}});
    const corBox pat(24, 24, 40, 40), search(4, 4, 59, 59);
    const corImage v = cur.view();
    for (int half : {1, 17}) {
        Engine e;
        ASSERT_TRUE(e.init(ref, pat, search, 1, 1));
        corMatch out[2];
        ASSERT_EQ(cor::ncorrelate(&e.c, &search, &v, out, 2, half, half, -1), 2);
        EXPECT_EQ(out[0].x, 22.0f);
        EXPECT_EQ(out[0].y, 27.0f);
        const float d = std::max(std::fabs(out[1].x - 22), std::fabs(out[1].y - 27));
        if (half == 1)
            EXPECT_EQ(d, 1.0f);
        else
            EXPECT_GE(d, 17.0f);
    }
}

TEST(CorEngine, UpdateSearchCentresTheBoxOnTheMatch) {
    const EngineFrame ref = noiseFrame(64, 48, 1, 8);
    Engine e;
    ASSERT_TRUE(e.init(ref, corBox(0, 0, 9, 7), corBox(0, 0, 40, 30), 1, 1));
    corMatch m;
    m.x = 100.7f;
    m.y = 50.2f;
    corBox b(3, 4, 43, 34);
    cor::updateSearch(&e.c, &m, &b);
    EXPECT_EQ(b.x0, 85);
    EXPECT_EQ(b.x1, 125);
    EXPECT_EQ(b.y0, 39);
    EXPECT_EQ(b.y1, 69);
    EXPECT_EQ(b.tag, 111);
}

TEST(CorEngine, MatchSpaces) {
    EngineFrame f(3, 1, 4);
    f.setRGB(0, 0, 128, 128, 128); // grey
    f.setRGB(1, 0, 255, 0, 0);     // red
    f.setRGB(2, 0, 120, 100, 100); // nearly grey: saturation below 0.15
    EngineFrame g(2, 1, 1);
    g.set(0, 0, 200);
    const corImage v = f.view(), w = g.view();
    const struct {
        const corImage* img;
        int space;
        float values[3]; // the pixels of the row (one past it reads 0)
    } cases[] = {
        {&v, 0, {1.5f, -127.5f, -62.5f}},
        {&v, 1, {0, -0.5f, 0}},
        {&v, 2, {-0.5f, 0.5f, 60 / 765.0f - 0.5f}},
        {&w, 0, {72.5f, -127.5f}},
        {&w, 1, {0, 0}},
        {&w, 2, {-0.5f, -0.5f}},
    };
    cor scratch;
    std::vector<double> store(1024);
    scratch.mem = reinterpret_cast<unsigned char*>(store.data());
    scratch.memSize = int64_t(store.size() * 8);
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << t.img->depth << " space " << t.space);
        const int n = t.img->width;
        const corBox row(0, 0, n, 0); // one pixel past the right edge
        const corBox size(0, 0, 7, 0);
        fft2* rec;
        scratch.memUsed = 0;
        ASSERT_TRUE(fft2::init(&rec, &scratch, &size, &size));
        fft2::clear(rec);
        rec->re[n + 1] = 99; // beyond the box: left alone
        cor::readFrame(t.img, &row, rec, t.space);
        for (int i = 0; i < n; i++) EXPECT_NEAR(rec->re[i], t.values[i], 1e-5) << i;
        EXPECT_EQ(rec->re[n], 0.0f);
        EXPECT_EQ(rec->re[n + 1], 99.0f);
    }
}

// A pattern of colours of one brightness: invisible in luminance, found in hue space.
TEST(CorEngine, HueSpaceFindsWhatLuminanceCannot) {
    const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 0, 127}};
    auto frame = [&](unsigned seed) {
        EngineFrame f(48, 40, 4);
        uint32_t s = seed;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 48; x++) {
                s = s * 1664525u + 1013904223u;
                const int* c = colours[s >> 30];
                f.setRGB(x, y, c[0], c[1], c[2]);
            }
        return f;
    };
    const EngineFrame ref = frame(11);
    const EngineFrame cur = withCopies(ref, 8, 8, 10, 10, frame(12), {{22, 17}});
    const corBox search(4, 4, 40, 35);
    Engine lum, hue;
    ASSERT_TRUE(lum.init(ref, corBox(8, 8, 17, 17), search, 1, 1, 0));
    ASSERT_TRUE(hue.init(ref, corBox(8, 8, 17, 17), search, 1, 1, 1));
    EXPECT_EQ(lum.correlate(search, cur).corr, 0.0f);
    const corMatch m = hue.correlate(search, cur);
    EXPECT_EQ(m.x, 22.0f);
    EXPECT_EQ(m.y, 17.0f);
    EXPECT_NEAR(m.corr, 1.0f, 2e-6);
}

// A failed set-up marks its own record only: that record answers (-1, -1, -1) and moves no
// box, while another record works, and the same record set up again with room works too.
TEST(CorEngine, FailedSetUpStaysWithItsRecord) {
    const EngineFrame ref = noiseFrame(64, 64, 1, 9);
    const EngineFrame cur = withCopies(ref, 10, 10, 17, 17, noiseFrame(64, 64, 1, 10), {{12, 13}});
    const corBox pat(10, 10, 26, 26);
    for (int useFft : paths) {
        Engine good, bad;
        EXPECT_TRUE(good.init(ref, pat, corBox(0, 0, 19, 19), 1, useFft));
        EXPECT_FALSE(bad.init(ref, pat, corBox(0, 0, 18, 19), 1, useFft));
        EXPECT_STREQ(bad.c.errorString, "search window must be larger than pattern");
        EXPECT_FALSE(bad.init(ref, pat, corBox(0, 0, 19, 18), 1, useFft));
        const corBox window(10, 11, 29, 30);
        const corMatch m = bad.correlate(window, cur);
        EXPECT_EQ(m.x, -1.0f);
        EXPECT_EQ(m.y, -1.0f);
        EXPECT_EQ(m.corr, -1.0f);
        const corImage v = cur.view();
        corMatch out[2];
        EXPECT_EQ(cor::ncorrelate(&bad.c, &window, &v, out, 2, 1, 1, 0), 0);
        corBox moved = window;
        cor::updateSearch(&bad.c, &m, &moved);
        EXPECT_EQ(moved.x0, 10);
        EXPECT_EQ(moved.y1, 30);
        const corMatch g = good.correlate(window, cur);
        EXPECT_EQ(g.x, 12.0f);
        EXPECT_EQ(g.y, 13.0f);
        EXPECT_NEAR(g.corr, 1.0f, 2e-6);
        good.expectIntact();
        EXPECT_TRUE(bad.init(ref, pat, corBox(0, 0, 19, 19), 1, useFft));
        EXPECT_STREQ(bad.c.errorString, "");
        EXPECT_EQ(bad.correlate(window, cur).x, 12.0f);
        // A record never set up answers the error result.
        cor fresh;
        EXPECT_EQ(cor::correlate(&fresh, &window, &v).corr, -1.0f);
        // A pattern whose area does not fit the record's int is refused before its arena
        // (here none at all) is touched.
        cor huge;
        cor::init(&huge, &v, corBox(0, 0, 49999, 49999), corBox(0, 0, 50002, 50002), 1,
                  useFft, nullptr, 0);
        EXPECT_EQ(huge.error, 1);
        EXPECT_STREQ(huge.errorString, "search window too large");
    }
}

// A search box whose padded size exceeds the set-up box's is cut to the set-up size about its
// centre; a smaller one is searched as it is. Neither takes more of the arena than counted.
TEST(CorEngine, SearchBoxesOfOtherSizesStayInsideTheArena) {
    const EngineFrame ref = noiseFrame(160, 120, 4, 13);
    const EngineFrame cur = withCopies(ref, 30, 30, 15, 15, noiseFrame(160, 120, 4, 14), {{74, 52}});
    for (int useFft : paths)
        for (float step : {1.0f, 0.0625f}) {
            SCOPED_TRACE(testing::Message() << "fft " << useFft << " step " << step);
            Engine e;
            ASSERT_TRUE(e.init(ref, corBox(30, 30, 44, 44), corBox(0, 0, 40, 40), step, useFft));
            const int64_t permanent = e.c.memUsed;
            const corBox boxes[] = {
                corBox(61, 39, 101, 79),   // the set-up size about the copy
                corBox(31, 9, 131, 109),   // 101 x 101, cut to 41 x 41 about the same centre
                corBox(-200, -300, 400, 400), // far larger: cut about (100, 50)
                corBox(70, 48, 93, 71),    // smaller: searched as it is
            };
            for (const corBox& b : boxes) {
                const corMatch m = e.correlate(b, cur);
                if (&b == &boxes[2]) {
                    // Its cut, (80..120, 30..70), misses the copy's window.
                    EXPECT_LT(m.corr, 0.9f);
                } else {
                    EXPECT_EQ(m.x, 74.0f);
                    EXPECT_EQ(m.y, 52.0f);
                    EXPECT_NEAR(m.corr, 1.0f, 2e-6);
                }
                EXPECT_EQ(e.c.memUsed, permanent);
                e.expectIntact();
            }
        }
}

} // namespace
