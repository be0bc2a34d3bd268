// The tile cache: cell geometry and what the cells hold (overlap columns and rows of
// background), fills that stop at the end of a cell row plus the overlap, cleaning, a new
// pass refilling from the top, the pre-scale, region reads, sharpening, flushed cells, and
// the fetchers at the three depths (nearest pixel, 2 x 2 blocks, bilinear in fixed point and
// in floats).
#include "ZuiCache.h"
#include "ZuiClassName.h"
#include "ZuiPreFilter.h"
#include "capture.h"
#include "warp_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class TCacheTest : public FxTest {
protected:
    // A cache of `region` of a 128 x 160 pattern, with the cell plugs given.
    KitCache* cacheOf(TestGen* gen, const ZuiIRect& region, int xCell, int yCell, int overlap,
                      int mask = 15, bool wide = false) {
        KitCache* c = make<KitCache>();
        c->wideCells = wide;
        c->getIn()->connect(gen->getOut());
        c->getXCellSize()->set(xCell);
        c->getYCellSize()->set(yCell);
        c->getOverlap()->set(overlap);
        // The puller, a node under the root, is deleted with it.
        c->setUpFor(region, mask, *new Puller(c->getOut()));
        return c;
    }
    static GenParams pattern(int bytes = 1) {
        GenParams g;
        g.width = 128;
        g.height = 160;
        g.bytes = bytes;
        g.active = 31;
        g.seed = 3;
        g.dod = ZuiIRect(0, 0, 128, 160);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        return g;
    }
};

// The four channels of a fetched pixel against the image's (or the background's) at (x, y).
template <class T>
::testing::AssertionResult isPixel(const T* got, const GenParams& g, int x, int y,
                                   bool background = false) {
    for (int c = 0; c < 4; c++) {
        const T want = unitValue<T>(background ? g.bg.channel(c) : genValue(g, x, y, c));
        if (got[c] != want)
            return ::testing::AssertionFailure() << "channel " << c << ": " << double(got[c])
                                                 << " instead of " << double(want);
    }
    return ::testing::AssertionSuccess();
}

TEST_F(TCacheTest, RegisteredUnderTheCacheOwningBase) {
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiTCache")), ZuiName("ZuiCMonadic"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiWarp")), ZuiName("ZuiTCache"));
    TestGen* gen = makeGen(pattern());
    KitCache* c = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 64, 64, 0);
    // A plain cache has its input's identity; its pre-filter works at pixel unit 1.
    EXPECT_EQ(c->getResult()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(c->getPreFilter()->getParent(), c);
    EXPECT_EQ(c->getPreFilter()->getSettings()->xPixelUnit()->asFloat(), 1.0f);
}

TEST_F(TCacheTest, CellGeometry) {
    const struct {
        const char* what;
        int xCell, yCell, overlap;
        ZuiIRect region;
        int cw, ch, nx, ny;
    } cases[] = {
        {"64 x 64", 64, 64, 0, ZuiIRect(10, 5, 110, 45), 64, 64, 2, 1},
        {"overlap 1, 100 wide", 64, 64, 1, ZuiIRect(10, 5, 110, 45), 65, 65, 2, 1},
        {"overlap forces 64 x 64", 32, 16, 1, ZuiIRect(0, 0, 128, 64), 65, 65, 3, 2},
        {"full width, 16 rows", 0, 16, 0, ZuiIRect(3, 0, 103, 40), 100, 16, 1, 3},
        {"overlap 1, bands", 64, 64, 1, ZuiIRect(10, 5, 110, 133), 102, 65, 1, 3},
        {"overlap 1, bands, 63 rows", 64, 64, 1, ZuiIRect(10, 5, 110, 68), 102, 65, 1, 1},
        {"overlap 1, bands, 64 rows", 64, 64, 1, ZuiIRect(10, 5, 110, 69), 102, 65, 1, 2},
        {"no overlap, no bands", 64, 64, 0, ZuiIRect(10, 5, 110, 45), 64, 64, 2, 1},
    };
    TestGen* gen = makeGen(pattern());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wide = std::strstr(c.what, "bands") != nullptr;
        KitCache* k = cacheOf(gen, c.region, c.xCell, c.yCell, c.overlap, 15, wide);
        EXPECT_EQ(k->region(), c.region);
        EXPECT_EQ(k->cellWidth(), c.cw);
        EXPECT_EQ(k->cellHeight(), c.ch);
        EXPECT_EQ(k->cellsAcross(), c.nx);
        EXPECT_EQ(k->cellsDown(), c.ny);
        ASSERT_NE(k->store(), nullptr);
        EXPECT_EQ(k->store()->getTileCount(), c.nx * c.ny);
        EXPECT_EQ(k->fillRow(), c.region.y1);
    }
    // Cell rows as high as the input's best strip height.
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 0, 0, 0);
    EXPECT_EQ(k->cellHeight(), k->getPrescaleIn()->getBestTileHeight());
    EXPECT_EQ(k->cellWidth(), 128);
    // Nothing to cache: no channels, or an empty region.
    EXPECT_EQ(cacheOf(gen, ZuiIRect(0, 0, 128, 64), 64, 64, 0, 0)->store(), nullptr);
    KitCache* empty = cacheOf(gen, ZuiIRect(5, 5, 5, 40), 64, 64, 0);
    EXPECT_EQ(empty->store(), nullptr);
    unsigned char buf[16];
    EXPECT_EQ(empty->tcRead(buf, nullptr, 0, 0, 5, 5, 6, 6), 0);
}

// With an overlap of 1 a region 100 wide makes two cells across: cell 1 starts at column
// x1 + 63, and the columns x1 - 1 and x1 + 100 hold the background; as bands, the same.
TEST_F(TCacheTest, OverlapCellsRepeatTheirNeighboursAndFrameTheImage) {
    for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "bands" : "cells");
    const GenParams g = pattern();
    TestGen* gen = makeGen(g);
    KitCache* k = cacheOf(gen, ZuiIRect(10, 5, 110, 45), 64, 64, 1, 15, wide);
    uint8_t b[16];
    // Frame position (i, j) is image column 9 + i, row 4 + j.
    ASSERT_EQ(k->tcPixel4(b, 0, 1), 0);
    EXPECT_TRUE(isPixel(b, g, 9, 5, true));      // column x1 - 1
    EXPECT_TRUE(isPixel(b + 4, g, 10, 5));       // column x1
    EXPECT_TRUE(isPixel(b + 8, g, 9, 6, true));
    EXPECT_TRUE(isPixel(b + 12, g, 10, 6));
    ASSERT_EQ(k->tcPixel4(b, 63, 1), 0); // the last column of cell 0 and its repeat
    EXPECT_TRUE(isPixel(b, g, 72, 5));
    EXPECT_TRUE(isPixel(b + 4, g, 73, 5));
    ASSERT_EQ(k->tcPixel4(b, 64, 1), 0); // cell 1's first column is image column x1 + 63
    EXPECT_TRUE(isPixel(b, g, 73, 5));
    ASSERT_EQ(k->tcPixel4(b, 100, 2), 0);
    EXPECT_TRUE(isPixel(b, g, 109, 6));          // column x1 + 99
    EXPECT_TRUE(isPixel(b + 4, g, 110, 6, true)); // column x1 + 100
    ASSERT_EQ(k->tcPixel4(b, 5, 0), 0); // row y1 - 1 is background
    EXPECT_TRUE(isPixel(b, g, 14, 4, true));
    EXPECT_TRUE(isPixel(b + 8, g, 14, 5));
    ASSERT_EQ(k->tcPixel4(b, 5, 40), 0); // row y2 is background
    EXPECT_TRUE(isPixel(b, g, 14, 44));
    EXPECT_TRUE(isPixel(b + 8, g, 14, 45, true));
    }
}

// Bands hold what 64 x 64 cells hold: every 2 x 2 block of the frame, colour and depth, at
// 8 and 16 bits, for heights that end a band early, exactly and one row into the next (the
// row below the image then lies in the last band, alone in a band, or shared), whether
// fetches fill as they go or a region read has filled the whole image first.
TEST_F(TCacheTest, BandsHoldEveryBlockThatCellsHold) {
    for (int bytes : {1, 2})
        for (int height : {40, 63, 64, 127, 128, 150})
            for (bool filledFirst : {false, true}) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, " << height << " rows"
                                                << (filledFirst ? ", filled first" : ""));
                const GenParams g = pattern(bytes);
                TestGen* gen = makeGen(g);
                const ZuiIRect region(10, 5, 110, 5 + height);
                KitCache* cells = cacheOf(gen, region, 64, 64, 1, 31, false);
                KitCache* bands = cacheOf(gen, region, 64, 64, 1, 31, true);
                ASSERT_EQ(bands->cellsAcross(), 1);
                if (filledFirst) {
                    ASSERT_EQ(cells->tcFill(region.y2), 0);
                    ASSERT_EQ(bands->tcFill(region.y2), 0);
                }
                for (int j = 0; j <= height; j++)
                    for (int i = 0; i <= 100; i++) {
                        uint16_t a[16], b[16];
                        float za[4], zb[4];
                        if (bytes == 1) {
                            uint8_t a8[16], b8[16];
                            ASSERT_EQ(cells->tcPixel4(a8, za, i, j), 0);
                            ASSERT_EQ(bands->tcPixel4(b8, zb, i, j), 0);
                            std::copy(a8, a8 + 16, a);
                            std::copy(b8, b8 + 16, b);
                        } else {
                            ASSERT_EQ(cells->tcPixel4(a, za, i, j), 0);
                            ASSERT_EQ(bands->tcPixel4(b, zb, i, j), 0);
                        }
                        ASSERT_TRUE(std::equal(a, a + 16, b)) << "block " << i << ", " << j;
                        ASSERT_TRUE(std::equal(za, za + 4, zb)) << "block " << i << ", " << j;
                    }
            }
}

TEST_F(TCacheTest, FillsStopAtTheEndOfACellRowPlusTheOverlap) {
    const struct {
        int overlap, yCell;
        int y;   // the row asked for
        int end; // the fill row after it
    } cases[] = {
        {0, 16, 3, 16},   {0, 16, 16, 32},   {0, 16, 63, 64},
        {1, 64, 10, 65},  {1, 64, 64, 129},  {1, 64, 63, 65},
        {1, 64, 130, 160}, {0, 64, 150, 160}, // never beyond y2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "overlap " << c.overlap << ", row " << c.y);
        TestGen* gen = makeGen(pattern());
        KitCache* k =
            cacheOf(gen, ZuiIRect(0, 0, 128, 160), c.overlap ? 64 : 0, c.yCell, c.overlap);
        gen->requests.clear();
        ASSERT_EQ(k->tcFill(c.y), 0);
        EXPECT_EQ(k->fillRow(), c.end);
        // The input was asked for its rows once, in order, from the top.
        int next = 0;
        for (const auto& r : gen->requests) {
            EXPECT_EQ(r.first, next);
            next += r.second;
        }
        EXPECT_EQ(next, c.end);
        EXPECT_EQ(k->fillCount(), 1);
    }
}

TEST_F(TCacheTest, CleaningKeepsOrClearsCellRows) {
    TestGen* gen = makeGen(pattern());
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 40), 0, 16, 0);
    ASSERT_EQ(k->tcFill(39), 0);
    ASSERT_EQ(k->fillRow(), 40);
    ZuiCache* s = k->store();
    for (int t = 0; t < 3; t++) EXPECT_TRUE(s->inMemory(t)) << t;
    // Row 20 lies inside cell row 1: that one stays, the one below goes.
    k->tcClean(20, ZuiTCache::tcCBelow);
    EXPECT_EQ(k->fillRow(), 32);
    EXPECT_TRUE(s->inMemory(1));
    EXPECT_FALSE(s->inMemory(2));
    // Row 16 is cell row 1's first: it goes too, and the fill row moves back to it.
    k->tcClean(16, ZuiTCache::tcCBelow);
    EXPECT_EQ(k->fillRow(), 16);
    EXPECT_FALSE(s->inMemory(1));
    EXPECT_TRUE(s->inMemory(0));
    k->tcClean(30, ZuiTCache::tcCBelow); // at or below the fill row: nothing
    EXPECT_EQ(k->fillRow(), 16);
    // From the top: rows above 20 release cell row 0 only.
    EXPECT_EQ(k->cleanRow(), 0);
    k->tcClean(20, ZuiTCache::tcCAbove);
    EXPECT_EQ(k->cleanRow(), 16);
    EXPECT_FALSE(s->inMemory(0));
    // Rows cleared below are pulled again when read.
    gen->requests.clear();
    std::vector<uint8_t> rows(size_t(128) * 4 * 8);
    ASSERT_EQ(k->tcRead(rows.data(), nullptr, 0, 0, 0, 24, 128, 32), 0);
    ASSERT_FALSE(gen->requests.empty());
    EXPECT_EQ(gen->requests.front().first, 16);
    const GenParams g = pattern();
    EXPECT_TRUE(isPixel(&rows[size_t(5) * 4], g, 5, 24));
}

TEST_F(TCacheTest, ANewPassRefillsFromTheTop) {
    TestGen* gen = makeGen(pattern());
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 64, 64, 0);
    ASSERT_EQ(k->tcFill(50), 0);
    k->bgnExec();
    EXPECT_EQ(k->store(), nullptr);
    k->getCacheInit()->asVoid();
    EXPECT_EQ(k->fillRow(), 0);
    gen->requests.clear();
    uint8_t px[4];
    ASSERT_EQ(k->tcPixel(px, 3, 20), 0);
    ASSERT_FALSE(gen->requests.empty());
    EXPECT_EQ(gen->requests.front().first, 0);
    EXPECT_TRUE(isPixel(px, pattern(), 3, 20));
}

TEST_F(TCacheTest, RegionReadsAndTheirReleasedCells) {
    const GenParams g = pattern(2);
    TestGen* gen = makeGen(g);
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 0, 16, 0, 31);
    // Rows 20..30 of columns 0..128 with pads of 3 channels and 2 floats.
    const int w = 128, pad = 3, zpad = 2;
    std::vector<uint16_t> c(size_t(w * 4 + pad) * 10);
    std::vector<float> z(size_t(w + zpad) * 10);
    ASSERT_EQ(k->tcRead(c.data(), z.data(), pad, zpad, 0, 20, 128, 30), 0);
    for (int y = 20; y < 30; y++)
        for (int x = 0; x < w; x += 9) {
            EXPECT_TRUE(isPixel(&c[size_t(y - 20) * (w * 4 + pad) + size_t(x) * 4], g, x, y));
            EXPECT_EQ(z[size_t(y - 20) * (w + zpad) + size_t(x)], float(genValue(g, x, y, 4)));
        }
    // Released cells read as background.
    k->store()->clear(1);
    ASSERT_EQ(k->tcRead(c.data(), nullptr, pad, zpad, 0, 20, 128, 30), 0);
    EXPECT_TRUE(isPixel(&c[0], g, 0, 20, true));
    // Upside down, rows 10..30 (cell row 0's last six, then the released cell row 1) with the
    // columns 4..100: row y lands in row 29 - y, its released part as background.
    const int uw = 96;
    std::vector<uint16_t> u(size_t(uw * 4 + pad) * 20);
    std::vector<float> uz(size_t(uw + zpad) * 20);
    ASSERT_EQ(k->tcRead(u.data(), uz.data(), pad, zpad, 4, 10, 100, 30, true), 0);
    for (int y = 10; y < 30; y++)
        for (int x = 4; x < 100; x += 7) {
            const size_t d = size_t(29 - y);
            const bool released = y >= 16;
            EXPECT_TRUE(isPixel(&u[d * (uw * 4 + pad) + size_t(x - 4) * 4], g, x, y, released))
                << x << "," << y;
            EXPECT_EQ(uz[d * (uw + zpad) + size_t(x - 4)],
                      released ? g.bg.z : float(genValue(g, x, y, 4)))
                << x << "," << y;
        }
}

TEST_F(TCacheTest, PreScaleAnswersTheScaleReallyApplied) {
    GenParams g;
    g.width = 1000;
    g.height = 20;
    g.dod = ZuiIRect(100, 0, 901, 20);
    TestGen* gen = makeGen(g);
    KitCache* k = make<KitCache>();
    k->getIn()->connect(gen->getOut());
    float xs = 0.3f, ys = 1, xo = 5, yo = 5;
    k->setPreScale(xs, ys, xo, yo);
    EXPECT_FLOAT_EQ(xs, 240.0f / 801.0f);
    EXPECT_FLOAT_EQ(xo, -100.0f * 240.0f / 801.0f);
    EXPECT_EQ(ys, 1.0f);
    EXPECT_EQ(yo, 0.0f);
    double dxs = 1.0001, dys = 0.5, dxo = 5, dyo = 5;
    k->setPreScale(dxs, dys, dxo, dyo);
    EXPECT_EQ(dxs, 1.0); // 100.08 rounds down to the domain's 801: not reduced
    EXPECT_EQ(dxo, 0.0);
    EXPECT_DOUBLE_EQ(dys, 0.5);
    EXPECT_DOUBLE_EQ(dyo, 0.0);
}

// The three-tap sharpening of the pulled rows: each row's end pixels stand in for their
// missing neighbours, so an end pixel p0 beside p1 becomes p0 + a (p0 - p1).
TEST_F(TCacheTest, SharpeningReplicatesEachRowsEnds) {
    GenParams g = pattern(4);
    TestGen* gen = makeGen(g);
    KitCache* k = make<KitCache>();
    k->getIn()->connect(gen->getOut());
    k->sharpen = 0.5f;
    k->getOverlap()->set(1);
    k->setUpFor(ZuiIRect(0, 0, 128, 64), 15, *new Puller(k->getOut()));
    float b[16];
    ASSERT_EQ(k->tcPixel4(b, 1, 1), 0); // image (0, 0) and (1, 0)
    for (int c = 0; c < 4; c++) {
        const double p0 = genValue(g, 0, 0, c), p1 = genValue(g, 1, 0, c), p2 = genValue(g, 2, 0, c);
        EXPECT_NEAR(b[c], p0 + 0.5 * (p0 - p1), 1e-6) << c;
        EXPECT_NEAR(b[4 + c], -0.5 * p0 + 2 * p1 - 0.5 * p2, 1e-6) << c;
    }
    ASSERT_EQ(k->tcPixel4(b, 127, 1), 0); // image (126, 0) and (127, 0)
    for (int c = 0; c < 4; c++) {
        const double p = genValue(g, 127, 0, c), q = genValue(g, 126, 0, c);
        EXPECT_NEAR(b[4 + c], p + 0.5 * (p - q), 1e-6) << c;
    }
}

TEST_F(TCacheTest, AFetchIntoAFlushedCellGivesTheBackground) {
    const GenParams g = pattern();
    TestGen* gen = makeGen(g);
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 64, 64, 0);
    uint8_t px[4];
    ASSERT_EQ(k->tcPixel(px, 3, 3), 0); // cell 0, pinned
    ASSERT_EQ(k->tcPixel(px, 70, 3), 0); // cell 1: cell 0 is unpinned at marker 0
    EXPECT_TRUE(isPixel(px, g, 70, 3));
    k->tcSetMarker(200);
    k->tcFlush();
    EXPECT_FALSE(k->store()->inMemory(0));
    ASSERT_EQ(k->tcPixel(px, 3, 3), 0);
    EXPECT_TRUE(isPixel(px, g, 3, 3, true));
}

TEST_F(TCacheTest, AFailedFillGivesMinusOneAndTheInterrupt) {
    TestGen* gen = makeGen(pattern());
    KitCache* k = cacheOf(gen, ZuiIRect(0, 0, 128, 64), 0, 16, 0);
    gen->failFrom = gen->strips + 1;
    EXPECT_EQ(k->tcFill(40), -1);
    EXPECT_TRUE(k->checkInterrupt());
    EXPECT_EQ(k->fillRow(), 16); // the strip that arrived stays
}

// ---------------------------------------------------------------------------------------
// The fetchers at the three depths

template <class T> class FetcherTest : public TCacheTest {};
TYPED_TEST_SUITE(FetcherTest, AllDepths);

TYPED_TEST(FetcherTest, NearestAndBilinearReads) {
    typedef TypeParam T;
    const GenParams g = this->pattern(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    const ZuiIRect R(10, 5, 110, 45);
    KitCache* n = this->cacheOf(gen, R, 64, 64, 0, 31);
    T c[4];
    float z = 0;
    // Nearest pixel: (x1, y1) is the first pixel, x2 and y2 are outside.
    ASSERT_EQ(n->tcPixel(c, &z, 10, 5), 0);
    EXPECT_TRUE(isPixel(c, g, 10, 5));
    EXPECT_EQ(z, float(genValue(g, 10, 5, 4)));
    ASSERT_EQ(n->tcPixel(c, 110, 20), 0);
    EXPECT_TRUE(isPixel(c, g, 110, 20, true));
    ASSERT_EQ(n->tcPixel(c, 50, 45), 0);
    EXPECT_TRUE(isPixel(c, g, 50, 45, true));
    ASSERT_EQ(n->tcPixelZ(&z, 75, 30), 0);
    EXPECT_EQ(z, float(genValue(g, 75, 30, 4)));

    KitCache* b = this->cacheOf(gen, R, 64, 64, 1, 31);
    // On a pixel centre: the pixel; on the edge bounds: the background.
    for (bool depth : {false, true}) {
        SCOPED_TRACE(depth);
        float* zp = depth ? &z : nullptr;
        ASSERT_EQ(depth ? b->tcPixel(c, zp, 10.5f, 5.5f) : b->tcPixel(c, 10.5f, 5.5f), 0);
        EXPECT_TRUE(isPixel(c, g, 10, 5));
        ASSERT_EQ(depth ? b->tcPixel(c, zp, 9.5f, 20.0f) : b->tcPixel(c, 9.5f, 20.0f), 0);
        EXPECT_TRUE(isPixel(c, g, 0, 0, true));
        ASSERT_EQ(depth ? b->tcPixel(c, zp, 60.0f, 45.5f) : b->tcPixel(c, 60.0f, 45.5f), 0);
        EXPECT_TRUE(isPixel(c, g, 0, 0, true));
        ASSERT_EQ(depth ? b->tcPixel(c, zp, 77.5f, 33.5f) : b->tcPixel(c, 77.5f, 33.5f), 0);
        EXPECT_TRUE(isPixel(c, g, 77, 33));
        // At (x1, y1 + 0.5): half the first pixel, half the background column before it,
        // truncated at 8 and 16 bits.
        ASSERT_EQ(depth ? b->tcPixel(c, zp, 10.0f, 5.5f) : b->tcPixel(c, 10.0f, 5.5f), 0);
        for (int ch = 0; ch < 4; ch++) {
            const double p = double(unitValue<T>(genValue(g, 10, 5, ch)));
            const double q = double(unitValue<T>(g.bg.channel(ch)));
            if (Depth<T>::bytes == 4)
                EXPECT_NEAR(double(c[ch]), (p + q) / 2, 1e-6) << ch;
            else
                EXPECT_EQ(double(c[ch]), std::floor((p + q) / 2)) << ch;
        }
        if (depth) {
            EXPECT_FLOAT_EQ(z, (float(genValue(g, 10, 5, 4)) + g.bg.z) / 2);
        }
    }
    ASSERT_EQ(b->tcPixelZ(&z, 30.5f, 20.5f), 0);
    EXPECT_EQ(z, float(genValue(g, 30, 20, 4)));
}

// Between levels 10 and 11 a single bilinear read truncates to 10; between the extremes of
// the range the fixed-point sums stay in range (no signed overflow, under the sanitizers).
TYPED_TEST(FetcherTest, BilinearIntegerReadsTruncate) {
    typedef TypeParam T;
    const double full = Depth<T>::full;
    const double lo = Depth<T>::bytes == 4 ? 10.0 / 255 : 10, hi = Depth<T>::bytes == 4 ? 11.0 / 255 : 11;
    GenParams g;
    g.width = 4;
    g.height = 2;
    g.bytes = Depth<T>::bytes;
    g.dod = ZuiIRect(0, 0, 4, 2);
    // Columns: 10, 11, full, 0.
    g.pixels = {lo, lo, lo, lo, 0, hi, hi, hi, hi, 0, full, full, full, full, 0, 0, 0, 0, 0, 0};
    TestGen* gen = this->makeGen(g);
    KitCache* k = this->cacheOf(gen, ZuiIRect(0, 0, 4, 2), 64, 64, 1);
    T c[4];
    ASSERT_EQ(k->tcPixel(c, 1.0f, 0.5f), 0);
    for (int ch = 0; ch < 4; ch++) {
        if (Depth<T>::bytes == 4)
            EXPECT_FLOAT_EQ(float(c[ch]), float((lo + hi) / 2));
        else
            EXPECT_EQ(double(c[ch]), 10.0);
    }
    for (float x : {2.75f, 3.0f, 3.25f, 3.4999f}) {
        ASSERT_EQ(k->tcPixel(c, x, 1.25f), 0);
        const double f = x - 2.5;
        for (int ch = 0; ch < 4; ch++) {
            const double want = full * (1 - f);
            EXPECT_NEAR(double(c[ch]), want, Depth<T>::bytes == 4 ? 1e-3 : 1.0) << x;
        }
    }
}

// Far from the origin a float position just inside the far edge bound can round onto the
// bound itself once the region's corner is taken off; the read stays in the frame's last
// column (or row) of background and in its own cell.
TYPED_TEST(FetcherTest, ReadsAtTheFarEdgeOfADistantRegionStayInTheFrame) {
    typedef TypeParam T;
    const GenParams g = this->pattern(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    const float inside = std::nextafter(0.5f, 0.0f); // the last float below the bound 0.5
    const struct {
        ZuiIRect region;
        float x, y;
    } cases[] = {
        // 16383 columns: 16384 frame columns end exactly at a cell boundary.
        {ZuiIRect(-16383, 0, 0, 2), inside, 1.0f},
        {ZuiIRect(0, -16383, 2, 0), 1.0f, inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        KitCache* k = this->cacheOf(gen, c.region, 64, 64, 1);
        MessageCapture m;
        T px[4];
        ASSERT_EQ(k->tcPixel(px, c.x, c.y), 0);
        EXPECT_TRUE(isPixel(px, g, 0, 0, true));
        EXPECT_EQ(m.text(), "");
    }
}

// The 8-bit and 16-bit bilinear blend against the 14-bit fixed-point formula it stands for,
// computed here in 64 bits term by term: the extremes of the samples and of the fractions,
// and blocks of random samples at random fractions.
template <class T> void expectFixedBlendMatchesTheFormula() {
    const int64_t top = sizeof(T) == 1 ? 255 : 65535;
    auto check = [](const T* s0, const T* s1, float fx, float fy) {
        T got[4];
        ZuiTCache::bilinearFixed<T>(got, s0, s1, fx, fy);
        const int64_t ax = int64_t(fx * 16384.0f), ay = int64_t(fy * 16384.0f);
        const int64_t w = (ax * ay) >> 14;
        for (int ch = 0; ch < 4; ch++) {
            const int64_t p00 = s0[ch], p10 = s0[4 + ch], p01 = s1[ch], p11 = s1[4 + ch];
            const int64_t want = (p00 * 16384 + (p10 - p00) * ax + (p01 - p00) * ay +
                                  (p00 - p10 - p01 + p11) * w) >> 14;
            ASSERT_EQ(int64_t(got[ch]), want) << "channel " << ch << " at " << fx << ", " << fy;
        }
    };
    const float fractions[] = {0.0f, 1.0f / 16384, 0.25f, 0.5f, 0.999f,
                               std::nextafter(1.0f, 0.0f), 1.0f};
    const T extremes[][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {T(top), T(top), T(top), T(top), T(top), T(top), T(top), T(top)},
        {T(top), 0, T(top), 0, 0, T(top), 0, T(top)},
        {0, T(top), 1, T(top - 1), T(top), 0, T(top - 1), 1},
    };
    for (const T* s0 : extremes)
        for (const T* s1 : extremes)
            for (float fx : fractions)
                for (float fy : fractions) check(s0, s1, fx, fy);
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 20000; k++) {
        T s0[8], s1[8];
        for (int i = 0; i < 8; i++) {
            s0[i] = T(next() >> 16);
            s1[i] = T(next() >> 16);
        }
        const float fx = float(next() >> 8) / 16777216.0f, fy = float(next() >> 8) / 16777216.0f;
        check(s0, s1, fx, fy);
    }
}

// Whether two fetched pixels are the same: the same levels, or for float the same bits (a NaN
// matching any NaN).
template <class T> bool samePixel(const T* a, const T* b) {
    for (int c = 0; c < 4; c++) {
        if constexpr (std::is_same<T, float>::value) {
            if (std::isnan(a[c]) && std::isnan(b[c])) continue;
            if (std::memcmp(&a[c], &b[c], sizeof(float)) != 0) return false;
        } else if (a[c] != b[c]) {
            return false;
        }
    }
    return true;
}

// Runs of bilinear samples give what fetching each sample alone gives, at 8, 16 and 32 bits,
// from bands and from 64 x 64 cells, whether the run's fetches fill as they go or the image
// was filled first: samples inside, on and beyond the edges (strict), NaN and far positions,
// blocks on the rows where bands and cells meet, runs of every length from 1 to past the
// most taken at once, and positions that jump between rows far apart. In a tall image, runs
// that cross more bands than a run holds at once, up and down, whose ends lie beyond the
// image, or that leave the bands of their ends and come back.
TEST_F(TCacheTest, RunsOfSamplesAreTheSamplesOneByOne) {
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    auto check = [&](const ZuiIRect& region, const std::vector<float>& xs,
                     const std::vector<float>& ys) {
        const int n = int(xs.size());
        for (int bytes : {1, 2, 4})
            for (bool wide : {false, true})
                for (bool filledFirst : {false, true}) {
                    SCOPED_TRACE(testing::Message() << region.height() << " rows, " << bytes
                                                    << " bytes" << (wide ? ", bands" : ", cells")
                                                    << (filledFirst ? ", filled first" : ""));
                    const GenParams g = pattern(bytes);
                    TestGen* gen = makeGen(g);
                    KitCache* one = cacheOf(gen, region, 64, 64, 1, 15, wide);
                    KitCache* runs = cacheOf(gen, region, 64, 64, 1, 15, wide);
                    if (filledFirst) {
                        ASSERT_EQ(one->tcFill(region.y2), 0);
                        ASSERT_EQ(runs->tcFill(region.y2), 0);
                    }
                    auto fetch = [&](auto tag) {
                        typedef decltype(tag) T;
                        std::vector<T> a(size_t(4 * n)), b(size_t(4 * n), T(7));
                        for (int k = 0; k < n; k++)
                            ASSERT_EQ(one->tcPixel(&a[size_t(4 * k)], xs[k], ys[k]), 0);
                        for (int k = 0, len = 1; k < n; k += len, len = len % 150 + 7) {
                            const int m = std::min(len, n - k);
                            int done = -1;
                            ASSERT_EQ(runs->span(&b[size_t(4 * k)], &xs[size_t(k)], &ys[size_t(k)],
                                                 m, done),
                                      0);
                            ASSERT_EQ(done, m);
                        }
                        for (int k = 0; k < n; k++)
                            ASSERT_TRUE(samePixel(&a[size_t(4 * k)], &b[size_t(4 * k)]))
                                << "sample " << k << " at " << xs[k] << ", " << ys[k];
                    };
                    if (bytes == 1)
                        fetch(uint8_t());
                    else if (bytes == 2)
                        fetch(uint16_t());
                    else
                        fetch(float());
                }
    };

    const ZuiIRect region(10, 5, 110, 155);
    std::vector<float> xs, ys;
    // Along rows, as a turn walks them, with a few far jumps.
    for (int k = 0; k < 3000; k++) {
        const float t = float(k % 150);
        xs.push_back(float(region.x1) - 4 + t * 0.77f + float(next() % 1000) / 1000.0f);
        ys.push_back(float(region.y1) - 4 + float(k / 150) * 8 + t * 0.41f +
                     float(next() % 1000) / 1000.0f);
        if (k % 97 == 0) ys.back() = float(next() % 170);
    }
    // The edges: half a pixel out, just inside them, beyond, NaN, far away.
    const float edgeX[] = {9.5f, 9.5001f, 110.4999f, 110.5f, 50.25f, 1e9f, -1e9f, 60.5f};
    const float edgeY[] = {4.5f, 4.5001f, 155.4999f, 155.5f, 68.999f, 69.0f, 69.001f, 132.5f};
    for (float x : edgeX)
        for (float y : edgeY) {
            xs.push_back(x);
            ys.push_back(y);
        }
    xs.push_back(std::numeric_limits<float>::quiet_NaN());
    ys.push_back(20.0f);
    xs.push_back(30.0f);
    ys.push_back(std::numeric_limits<float>::quiet_NaN());
    check(region, xs, ys);

    // A tall narrow image of eleven bands.
    const ZuiIRect tall(3, 2, 43, 702);
    xs.clear();
    ys.clear();
    for (int k = 0; k < 2400; k++) {
        const float t = float(k % 200), x = 3 + float(next() % 4000) / 100.0f;
        switch (k / 200 % 4) {
        case 0: // steeply down, from above the image to below it
            xs.push_back(x);
            ys.push_back(-20 + t * 3.7f + float(k / 800) * 11);
            break;
        case 1: // steeply up
            xs.push_back(x);
            ys.push_back(720 - t * 5.3f - float(k / 800) * 7);
            break;
        case 2: // out to a far band and back: each run's ends in one band
            xs.push_back(x);
            ys.push_back(300 + 40 * float(k % 7) * float(k % 64 < 32 ? k % 64 : 63 - k % 64) / 31);
            break;
        default: // gently down, across the rows where bands meet
            xs.push_back(3 + t * 0.2f);
            ys.push_back(60 + float(k / 800) * 64 + t * 0.09f);
        }
    }
    check(tall, xs, ys);
}

// Runs cut where the vector steps leave off: every length from 1 to 40 (each remainder after
// the sixteen-sample steps, and after the eight- and four-sample ones), with one sample
// elsewhere at each place in the run: on an edge bound (outside), just inside it, a few
// pixels past it (where the last block would be blended with fractions past 1) or far away,
// NaN in x or in y, in a cell (or band) the run does not hold, or with the rest of the run in
// the next cell across. The runs lie along the top left corner and along the bottom right
// one, where the cells held are those of the edges. Each run gives what fetching its samples
// one by one gives, at 8, 16 and 32 bits, from cells and from bands, on pixels that take each
// depth's extremes and levels around its middle (for float, values out of 0..1 and the
// infinities) as often as others; in a region away from
// the origin and in one across it, whose positions below 0.5 have blocks that the floor and
// the truncation tell apart.
TEST_F(TCacheTest, RunsCutAtEveryStepAreTheSamplesOneByOne) {
    // The edge bounds of the region, and the way on from the corner where the runs start.
    struct Edges {
        float left, top, right, bottom, on;
    };
    typedef void (*Move)(const Edges&, float& x, float& y);
    const struct {
        const char* what;
        Move move; // of sample p, or of every sample from p on (rest)
        bool rest;
    } kinds[] = {
        {"all in one cell", nullptr, false},
        {"one on the left edge", [](const Edges& e, float& x, float&) { x = e.left; }, false},
        {"one on the top edge", [](const Edges& e, float&, float& y) { y = e.top; }, false},
        {"one on the right edge", [](const Edges& e, float& x, float&) { x = e.right; }, false},
        {"one on the bottom edge", [](const Edges& e, float&, float& y) { y = e.bottom; }, false},
        {"one just inside the left edge",
         [](const Edges& e, float& x, float&) { x = std::nextafter(e.left, HUGE_VALF); }, false},
        {"one just inside the top edge",
         [](const Edges& e, float&, float& y) { y = std::nextafter(e.top, HUGE_VALF); }, false},
        {"one just inside the right edge",
         [](const Edges& e, float& x, float&) { x = std::nextafter(e.right, -HUGE_VALF); }, false},
        {"one just inside the bottom edge",
         [](const Edges& e, float&, float& y) { y = std::nextafter(e.bottom, -HUGE_VALF); }, false},
        {"one 3 pixels past the left edge",
         [](const Edges& e, float& x, float&) { x = e.left - 3; }, false},
        {"one 3 pixels past the top edge", [](const Edges& e, float&, float& y) { y = e.top - 3; },
         false},
        {"one 3 pixels past the right edge",
         [](const Edges& e, float& x, float&) { x = e.right + 3; }, false},
        {"one 3 pixels past the bottom edge",
         [](const Edges& e, float&, float& y) { y = e.bottom + 3; }, false},
        {"one far to the left", [](const Edges&, float& x, float&) { x = -1e9f; }, false},
        {"one at x NaN",
         [](const Edges&, float& x, float&) { x = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"one at y NaN",
         [](const Edges&, float&, float& y) { y = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"one 80 rows on, in a cell or band not held",
         [](const Edges& e, float&, float& y) { y += 80 * e.on; }, false},
        {"the rest 64 columns on, in the next cell across",
         [](const Edges& e, float& x, float&) { x += 64 * e.on; }, true},
    };
    uint32_t state = 977;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int bytes : {1, 2, 4})
        for (const ZuiIRect& region : {ZuiIRect(10, 5, 110, 155), ZuiIRect(-40, -24, 60, 126)}) {
            const double full = bytes == 1 ? 255 : 65535;
            GenParams g = pattern(bytes);
            g.dod = ZuiIRect(region.x1 - 5, region.y1 - 5, region.x2 + 5, region.y2 + 5);
            // Levels 0, 1, the middle two and the top two as often as any other level; float
            // values 0, 1, below 0, far above 1 and the infinities (whose blends with other
            // values are infinite or NaN) as often as any other value.
            const double levels[] = {0,        1,   std::floor(full / 2), std::ceil(full / 2),
                                     full - 1, full};
            const double values[] = {0, 1, -0.25, 3e37, HUGE_VAL, -HUGE_VAL};
            const double* marked = bytes == 4 ? values : levels;
            for (int k = 0; k < 5 * 1009; k++)
                g.pixels.push_back(k % 5 == 4   ? double(k)
                                   : next() % 2 ? marked[next() % 6]
                                   : bytes == 4 ? double(next() % 100000) / 65535.0 - 0.2
                                                : double(next() % uint32_t(full + 1)));
            TestGen* gen = makeGen(g);
            const float x1 = float(region.x1), y1 = float(region.y1);
            const float x2 = float(region.x2), y2 = float(region.y2);
            for (bool wide : {false, true})
                for (bool topLeft : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << bytes << " bytes, from (" << region.x1 << ", " << region.y1
                                 << ")" << (wide ? ", bands" : ", cells")
                                 << (topLeft ? ", top left" : ", bottom right"));
                    KitCache* one = cacheOf(gen, region, 64, 64, 1, 15, wide);
                    KitCache* runs = cacheOf(gen, region, 64, 64, 1, 15, wide);
                    ASSERT_EQ(one->tcFill(region.y2), 0);
                    ASSERT_EQ(runs->tcFill(region.y2), 0);
                    for (const auto& kind : kinds)
                        for (int n = 1; n <= 40; n++)
                            for (int p = 0; p < (kind.move ? n : 1); p++) {
                                SCOPED_TRACE(testing::Message()
                                             << kind.what << ", sample " << p << " of " << n);
                                // From the first column on over the first three rows
                                // (blocks in columns 0..28), or from the last ones back.
                                float xs[40], ys[40];
                                for (int k = 0; k < n; k++) {
                                    const float r = float(next() % 1000) / 1000;
                                    xs[k] = topLeft ? x1 + 0.1f + 0.7f * float(k) + r / 2
                                                    : x2 - 0.1f - 0.7f * float(k) - r / 2;
                                    ys[k] = topLeft ? y1 + 0.1f + 0.05f * float(k) + r / 4
                                                    : y2 - 0.1f - 0.05f * float(k) - r / 4;
                                }
                                // The edge bounds are half a pixel beyond the region.
                                const Edges e{x1 - 0.5f, y1 - 0.5f, x2 + 0.5f, y2 + 0.5f,
                                              topLeft ? 1.0f : -1.0f};
                                for (int k = p; kind.move && k < (kind.rest ? n : p + 1); k++)
                                    kind.move(e, xs[k], ys[k]);
                                auto fetch = [&](auto tag) {
                                    typedef decltype(tag) T;
                                    std::vector<T> want(size_t(4 * n)), got(size_t(4 * n), T(7));
                                    for (int k = 0; k < n; k++)
                                        ASSERT_EQ(one->tcPixel(&want[size_t(4 * k)], xs[k], ys[k]),
                                                  0);
                                    int done = -1;
                                    ASSERT_EQ(runs->span(got.data(), xs, ys, n, done), 0);
                                    ASSERT_EQ(done, n);
                                    for (int k = 0; k < n; k++)
                                        ASSERT_TRUE(
                                            samePixel(&want[size_t(4 * k)], &got[size_t(4 * k)]))
                                            << "sample " << k << " at " << xs[k] << ", " << ys[k];
                                };
                                if (bytes == 1)
                                    fetch(uint8_t());
                                else if (bytes == 2)
                                    fetch(uint16_t());
                                else
                                    fetch(float());
                                if (HasFatalFailure()) return;
                            }
                }
        }
}

TEST(TCacheBlend, FixedPointBlendIsTheFormulaExactly) {
    expectFixedBlendMatchesTheFormula<uint8_t>();
    expectFixedBlendMatchesTheFormula<uint16_t>();
}

} // namespace
