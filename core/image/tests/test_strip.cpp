// Tests of the strip views at the three depths: row addresses and steps, sub-rectangles and
// the part inside a domain of definition (with the edge cases: touching, disjoint on each
// side, containing, empty), renumbering, filling outside a rectangle, the typed views of
// packed layouts, the dispatch over depths, and the split of a view over the pool.
#include "ZuiStrip.h"
#include "ZuiThread.h"
#include "strip.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <pthread.h>

namespace {

template <class T> class StripViews : public ::testing::Test {};
TYPED_TEST_SUITE(StripViews, AllDepths);

// The strips of these tests: 10 x 6 pixels covering (100, 50) to (110, 56), with row skips
// of 3 channel elements and 2 depth values.
const ZuiIRect whole(100, 50, 110, 56);

template <class T> ZuiStrip stripOf(Strip<T>& s) {
    ZuiIBuf b = s.buf();
    b.firstRow = whole.y1;
    return ZuiStrip(b, whole, Depth<T>::bytes);
}

TYPED_TEST(StripViews, RowAddressesAndSteps) {
    typedef TypeParam T;
    Strip<T> s(10, 6, 3, 2);
    const ZuiStrip st = stripOf(s);
    EXPECT_EQ(st.colorStep(), 43);
    EXPECT_EQ(st.depthStep(), 12);
    const ZuiStripView<T> v = st.view<T>();
    EXPECT_EQ(v.colorStep(), 43);
    EXPECT_EQ(v.depthStep(), 12);
    for (int y = whole.y1; y < whole.y2; y++) {
        EXPECT_EQ(static_cast<T*>(st.colorRow(y)), s.px(0, y - 50)) << y;
        EXPECT_EQ(st.depthRow(y), &s.z(0, y - 50)) << y;
        EXPECT_EQ(v.row(y), s.px(0, y - 50)) << y;
        EXPECT_EQ(v.depthRow(y), &s.z(0, y - 50)) << y;
        for (int x = whole.x1; x < whole.x2; x++) {
            EXPECT_EQ(v.pixel(x, y), s.px(x - 100, y - 50));
            EXPECT_EQ(v.depth(x, y), &s.z(x - 100, y - 50));
        }
    }
    // Without memory the rows are null.
    ZuiStrip none = st;
    none.buf.colorPtr = nullptr;
    none.buf.depthPtr = nullptr;
    EXPECT_EQ(none.colorRow(52), nullptr);
    EXPECT_EQ(none.depthRow(52), nullptr);
    EXPECT_EQ(none.view<T>().row(52), nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(st.isEmpty());
}

// Each rectangle against the 10 x 6 strip: what is left of it, which is empty when the
// rectangle misses the strip and then lies where the rectangle's edges fall, clamped.
TYPED_TEST(StripViews, SubRectanglesAndDomains) {
    typedef TypeParam T;
    struct Case {
        ZuiIRect keep, left;
    } const cases[] = {
        {{102, 51, 107, 54}, {102, 51, 107, 54}}, // inside
        {{0, 0, 1000, 1000}, {100, 50, 110, 56}}, // containing
        {{100, 50, 110, 56}, {100, 50, 110, 56}}, // the strip itself
        {{95, 53, 105, 100}, {100, 53, 105, 56}}, // across the left and top edges
        {{105, 40, 200, 52}, {105, 50, 110, 52}}, // across the right and bottom edges
        {{109, 55, 120, 60}, {109, 55, 110, 56}}, // one pixel in the corner
        {{110, 50, 120, 56}, {110, 50, 110, 56}}, // touching the right edge
        {{90, 50, 100, 56}, {100, 50, 100, 56}},  // touching the left edge
        {{200, 0, 300, 100}, {110, 50, 110, 56}}, // right of it
        {{0, 0, 50, 100}, {100, 50, 100, 56}},    // left of it
        {{0, 60, 1000, 70}, {100, 56, 110, 56}},  // above it
        {{0, 0, 1000, 10}, {100, 50, 110, 50}},   // below it
        {{0, 0, 0, 0}, {100, 50, 100, 50}},       // the empty rectangle
        {{104, 60, 104, 70}, {104, 56, 104, 56}}, // empty and outside
    };
    for (const Case& c : cases) {
        Strip<T> s(10, 6, 3, 2);
        const ZuiStrip st = stripOf(s);
        const ZuiStrip sub = st.sub(c.keep);
        EXPECT_EQ(sub.rect, c.left) << c.keep;
        EXPECT_EQ(sub.bytes, Depth<T>::bytes);
        EXPECT_EQ(sub.buf.firstRow, c.left.y1) << c.keep;
        EXPECT_EQ(sub.buf.rowCount, c.left.height()) << c.keep;
        EXPECT_EQ(sub.buf.colorSkip, 3 + 4 * (10 - c.left.width())) << c.keep;
        EXPECT_EQ(sub.buf.depthSkip, 2 + (10 - c.left.width())) << c.keep;
        EXPECT_EQ(sub.isEmpty(), c.left.isEmpty()) << c.keep;
        // The typed view narrows alike.
        const ZuiStripView<T> tv = st.view<T>().sub(c.keep);
        EXPECT_EQ(tv.rect(), c.left) << c.keep;
        EXPECT_EQ(tv.buf().colorSkip, sub.buf.colorSkip);
        EXPECT_EQ(tv.buf().depthSkip, sub.buf.depthSkip);
        EXPECT_EQ(tv.buf().firstRow, sub.buf.firstRow);
        EXPECT_EQ(tv.buf().rowCount, sub.buf.rowCount);
        if (c.left.isEmpty()) continue;
        EXPECT_EQ(static_cast<T*>(sub.buf.colorPtr), s.px(c.left.x1 - 100, c.left.y1 - 50));
        EXPECT_EQ(sub.buf.depthPtr, &s.z(c.left.x1 - 100, c.left.y1 - 50));
        // Every pixel of the part has the address it has in the whole strip.
        const ZuiStripView<T> v = sub.view<T>();
        for (int y = c.left.y1; y < c.left.y2; y++)
            for (int x = c.left.x1; x < c.left.x2; x++) {
                ASSERT_EQ(v.pixel(x, y), s.px(x - 100, y - 50)) << c.keep;
                ASSERT_EQ(tv.pixel(x, y), s.px(x - 100, y - 50)) << c.keep;
                ASSERT_EQ(v.depth(x, y), &s.z(x - 100, y - 50)) << c.keep;
            }
        // A part of the part is the part of the whole.
        const ZuiIRect inner(c.left.x1 + 1, c.left.y1, c.left.x2, c.left.y2 - 1);
        const ZuiStrip twice = sub.sub(inner), once = st.sub(inner);
        EXPECT_EQ(twice.rect, once.rect) << c.keep;
        EXPECT_EQ(twice.buf.colorPtr, once.buf.colorPtr) << c.keep;
        EXPECT_EQ(twice.buf.depthPtr, once.buf.depthPtr) << c.keep;
        EXPECT_EQ(twice.buf.colorSkip, once.buf.colorSkip) << c.keep;
        EXPECT_EQ(twice.buf.depthSkip, once.buf.depthSkip) << c.keep;
    }
}

TYPED_TEST(StripViews, RowsColumnsAndRenumbering) {
    typedef TypeParam T;
    Strip<T> s(10, 6, 3, 2);
    const ZuiStrip st = stripOf(s);
    const ZuiStrip r = st.rows(52, 54);
    EXPECT_EQ(r.rect, ZuiIRect(100, 52, 110, 54));
    EXPECT_EQ(r.buf.colorSkip, 3);
    EXPECT_EQ(static_cast<T*>(r.buf.colorPtr), s.px(0, 2));
    const ZuiStrip c = st.columns(103, 200);
    EXPECT_EQ(c.rect, ZuiIRect(103, 50, 110, 56));
    EXPECT_EQ(static_cast<T*>(c.buf.colorPtr), s.px(3, 0));
    // Renumbering moves the rectangle and the first row, not the memory.
    const ZuiStrip m = c.moved(-103, 7);
    EXPECT_EQ(m.rect, ZuiIRect(0, 57, 7, 63));
    EXPECT_EQ(m.buf.firstRow, 57);
    EXPECT_EQ(m.buf.colorPtr, c.buf.colorPtr);
    EXPECT_EQ(m.buf.colorSkip, c.buf.colorSkip);
    EXPECT_EQ(static_cast<T*>(m.colorRow(58)), s.px(3, 1));
    EXPECT_EQ(m.sub(ZuiIRect(2, 60, 4, 61)).buf.colorPtr, static_cast<void*>(s.px(5, 3)));
}

// Filling outside a rectangle writes every pixel of the strip outside it, in the masked
// channels, and nothing else.
TYPED_TEST(StripViews, FillOutsideARectangle) {
    typedef TypeParam T;
    const ZuiIRect keeps[] = {
        {102, 51, 107, 54}, {95, 53, 105, 100}, {0, 0, 1000, 1000},
        {200, 0, 300, 100}, {0, 60, 1000, 70},  {104, 52, 104, 55},
    };
    const ZuiBPixel bg(0.5f, 0.25f, 1.0f, 0.75f, 9.0f);
    for (const ZuiIRect& keep : keeps) {
        Strip<T> s(10, 6, 3, 2);
        s.set(0, 0, 0, 0);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++) s.z(x, y) = 1.0f;
        EXPECT_EQ(stripOf(s).fillOutside(keep, bg, ZuiIBuf::Red | ZuiIBuf::Alpha | ZuiIBuf::Depth),
                  0);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++) {
                const bool kept = x + 100 >= keep.x1 && x + 100 < keep.x2 && y + 50 >= keep.y1 &&
                                  y + 50 < keep.y2;
                ASSERT_EQ(s.px(x, y)[3], kept ? 0 : unitValue<T>(0.75)) << keep << x << "," << y;
                ASSERT_EQ(s.px(x, y)[0], kept ? 0 : unitValue<T>(0.5)) << keep;
                ASSERT_EQ(s.px(x, y)[1], 0) << "blue is not in the mask";
                ASSERT_EQ(s.z(x, y), kept ? 1.0f : 9.0f) << keep;
            }
        EXPECT_TRUE(s.sparesUntouched()) << keep;
    }
    Strip<T> s(10, 6);
    ZuiStrip unknown = stripOf(s);
    unknown.bytes = 3;
    EXPECT_EQ(unknown.fillOutside(ZuiIRect(), bg, 31), -1);
    EXPECT_EQ(s.px(0, 0)[0], Strip<T>::guard) << "an unknown depth writes nothing";
}

// A view of packed rows (the foreign side of the layout conversions): N channels a pixel.
TYPED_TEST(StripViews, PackedRows) {
    typedef TypeParam T;
    std::vector<T> rows(size_t((5 * 3 + 2) * 4));
    ZuiIBuf b;
    b.colorPtr = rows.data();
    b.colorSkip = 2;
    b.rowCount = 4;
    const ZuiStripView<T, 3> v(b, ZuiIRect(0, 0, 5, 4));
    EXPECT_EQ(v.colorStep(), 17);
    EXPECT_EQ(v.pixel(2, 3), rows.data() + 3 * 17 + 6);
    const ZuiStripView<T, 3> sub = v.sub(ZuiIRect(1, 1, 3, 3));
    EXPECT_EQ(sub.buf().colorSkip, 2 + 3 * 3);
    EXPECT_EQ(sub.colorStep(), 17);
    EXPECT_EQ(sub.row(1), rows.data() + 17 + 3);
    EXPECT_FALSE(sub.hasDepth());
}

TEST(StripDispatch, OneViewPerDepth) {
    std::vector<float> memory(16);
    ZuiIBuf b;
    b.colorPtr = memory.data();
    b.rowCount = 1;
    for (int bytes : {1, 2, 4}) {
        int seen = 0;
        EXPECT_TRUE(ZuiStrip(b, ZuiIRect(0, 0, 2, 1), bytes).withView([&](auto v) {
            seen = int(sizeof(typename decltype(v)::Channel));
            EXPECT_EQ(v.row(0), static_cast<decltype(v.row(0))>(b.colorPtr));
        }));
        EXPECT_EQ(seen, bytes);
    }
    for (int bytes : {0, 3, 8, -1}) {
        bool called = false;
        EXPECT_FALSE(ZuiStrip(b, ZuiIRect(0, 0, 2, 1), bytes).withView([&](auto) {
            called = true;
        })) << bytes;
        EXPECT_FALSE(called) << bytes;
    }
}

// Every worker adds one to the pixels of its share through its view: each pixel of the part
// inside the domain gains exactly one, whatever the split, and nothing else changes. The
// untyped form hands each worker its share as a strip.
TYPED_TEST(StripViews, SharesOfAViewOverThePool) {
    typedef TypeParam T;
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setForkGrain(1); // a share for every worker, however small the strip
    for (int workers : {1, 3, 8}) {
        ZuiThread::setMaxThread(workers);
        for (int rows : {2, 6}) {
            Strip<T> s(10, rows, 3, 2);
            s.set(0, 0, 0, 0);
            ZuiIBuf b = s.buf();
            b.firstRow = 50;
            const ZuiIRect dod(101, 51, 108, 60);
            const ZuiStrip st = ZuiStrip(b, ZuiIRect(100, 50, 110, 50 + rows), Depth<T>::bytes);
            const ZuiStrip part = st.sub(dod);
            EXPECT_TRUE(zuiForkPixels(part, [](auto v) {
                typedef typename decltype(v)::Channel C;
                const C one = ZuiChannel<C>::fromUnit(0.0625f);
                for (int y = v.y1(); y < v.y2(); y++) {
                    C* p = v.row(y);
                    for (int x = 0; x < v.width(); x++, p += 4) p[0] = C(p[0] + one);
                }
            }));
            // The untyped shares: each fills blue in its own pixels.
            zuiForkStrip(part, [](const ZuiStrip& share) {
                EXPECT_EQ(share.buf.firstRow, share.rect.y1);
                EXPECT_EQ(share.buf.rowCount, share.height());
                share.fill(ZuiBPixel(0, 0.5f, 0, 0), ZuiIBuf::Blue);
            });
            for (int y = 0; y < rows; y++)
                for (int x = 0; x < 10; x++) {
                    const bool in = x + 100 >= dod.x1 && x + 100 < dod.x2 && y + 50 >= dod.y1;
                    ASSERT_EQ(s.px(x, y)[0], unitValue<T>(in ? 1.0 / 16 : 0))
                        << workers << " workers, pixel " << x << "," << y;
                    ASSERT_EQ(s.px(x, y)[1], unitValue<T>(in ? 0.5 : 0))
                        << workers << " workers, pixel " << x << "," << y;
                }
            EXPECT_TRUE(s.sparesUntouched());
        }
    }
    ZuiThread::setMaxThread(1);
    ZuiThread::setForkGrain(0);
}

// The workers a strip is worth: its colour and depth bytes (each counted `cost` times)
// shared out at one grain or more per worker, no more workers than the pool would have, nor
// than the split has rows or columns to give.
TEST(StripShares, WorkersAStripIsWorth) {
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setMaxThread(8);
    ZuiThread::setForkGrain(1000);
    Strip<uint8_t> s(1, 1);
    const struct Case {
        bool color, depth;
        int width, rows, bytes, split;
        double cost;
        unsigned workers;
    } cases[] = {
        {true, false, 10, 6, 1, ZuiIBuf::SplitAuto, 1, 1},       // 240 bytes
        {true, false, 100, 10, 1, ZuiIBuf::SplitAuto, 1, 4},     // 4000
        {true, true, 100, 10, 1, ZuiIBuf::SplitAuto, 1, 8},      // 8000
        {false, true, 100, 10, 1, ZuiIBuf::SplitAuto, 1, 4},     // depth alone
        {true, false, 100, 10, 1, ZuiIBuf::SplitAuto, 1.5, 6},   // a heavier kernel
        {true, false, 100, 10, 4, ZuiIBuf::SplitAuto, 1, 8},     // floats
        {true, false, 1000, 3, 2, ZuiIBuf::SplitRows, 1, 3},     // three rows to give
        {true, false, 2, 1000, 2, ZuiIBuf::SplitColumns, 1, 2},  // two columns
        {true, false, 2, 1000, 2, ZuiIBuf::SplitAuto, 1, 8},     // rows, then
        {true, false, 1000, 0, 4, ZuiIBuf::SplitAuto, 1, 1},     // no rows
        {false, false, 1000, 1000, 4, ZuiIBuf::SplitAuto, 1, 1}, // no memory
    };
    for (const Case& c : cases) {
        ZuiIBuf b = s.buf();
        if (!c.color) b.colorPtr = nullptr;
        if (!c.depth) b.depthPtr = nullptr;
        EXPECT_EQ(zuiStripWorkers(b, c.width, c.rows, c.bytes, c.split, c.cost), c.workers)
            << c.width << "x" << c.rows << " at " << c.bytes << " bytes, split " << c.split;
    }
    ZuiThread::setForkGrain(0);
    ZuiThread::setMaxThread(1);
}

// The split axis of a fork: by rows every share has the strip's whole width, by columns its
// whole height, and either way the shares cover the strip once; the automatic split takes
// columns for a strip of fewer rows than workers. A strip worth one worker stays on the
// calling thread.
TEST(StripShares, SplitAxis) {
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setMaxThread(8);
    ZuiThread::setForkGrain(1);
    const struct Case {
        int width, rows, split;
        bool byRows;
    } cases[] = {
        {40, 20, ZuiIBuf::SplitRows, true},     {40, 3, ZuiIBuf::SplitRows, true},
        {40, 20, ZuiIBuf::SplitColumns, false}, {5, 20, ZuiIBuf::SplitColumns, false},
        {40, 20, ZuiIBuf::SplitAuto, true},     {40, 3, ZuiIBuf::SplitAuto, false},
    };
    for (const Case& c : cases) {
        Strip<uint16_t> px(c.width, c.rows, 3);
        px.set(0, 0, 0, 0);
        ZuiIBuf b = px.buf(false);
        b.firstRow = 10;
        const ZuiStrip st(b, ZuiIRect(200, 10, 200 + c.width, 10 + c.rows), 2);
        std::atomic<unsigned> shares{0}, wrongShape{0};
        EXPECT_TRUE(zuiForkPixels(
            st,
            [&](auto v) {
                shares.fetch_add(1);
                if (c.byRows ? v.width() != c.width : v.height() != c.rows) wrongShape.fetch_add(1);
                for (int y = v.y1(); y < v.y2(); y++)
                    for (int x = v.x1(); x < v.x2(); x++) v.pixel(x, y)[2] += 1;
            },
            c.split));
        // Four shares per worker at most, one per row or column at most.
        EXPECT_EQ(shares.load(), std::min(32u, unsigned(c.byRows ? c.rows : c.width)))
            << c.width << "x" << c.rows << ", split " << c.split;
        EXPECT_EQ(wrongShape.load(), 0u) << c.width << "x" << c.rows << ", split " << c.split;
        for (int y = 0; y < c.rows; y++)
            for (int x = 0; x < c.width; x++) ASSERT_EQ(px.px(x, y)[2], 1) << x << "," << y;
        EXPECT_TRUE(px.sparesUntouched());
    }
    // The default grain: a strip this small runs whole on the calling thread.
    ZuiThread::setForkGrain(0);
    Strip<uint16_t> small(40, 20);
    ZuiIBuf b = small.buf(false);
    const pthread_t caller = pthread_self();
    std::atomic<unsigned> calls{0}, elsewhere{0};
    zuiForkStrip(ZuiStrip(b, ZuiIRect(0, 0, 40, 20), 2), [&](const ZuiStrip&) {
        calls.fetch_add(1);
        if (!pthread_equal(pthread_self(), caller)) elsewhere.fetch_add(1);
    });
    EXPECT_EQ(calls.load(), 1u);
    EXPECT_EQ(elsewhere.load(), 0u);
    ZuiThread::setMaxThread(1);
}

} // namespace

namespace {

// A strip of a row wider than an int's worth of channel elements (a window 600,000,000
// pixels wide) narrowed to a few pixels: the skips and steps hold the whole row, in 64 bits.
// No pixel is touched, so one pixel of memory serves as the strip's start.
TEST(StripRows, WideRowsNarrowIn64Bits) {
    const int wide = 600000000;
    uint8_t pixel[4] = {};
    float depth = 0;
    ZuiIBuf b;
    b.colorPtr = pixel;
    b.depthPtr = &depth;
    b.firstRow = 0;
    b.rowCount = 2;
    const ZuiStrip all(b, ZuiIRect(0, 0, wide, 2), 1);
    EXPECT_EQ(all.colorStep(), ptrdiff_t(wide) * 4);
    const ZuiStrip few = all.sub(ZuiIRect(0, 0, 3, 2));
    EXPECT_EQ(few.width(), 3);
    EXPECT_EQ(few.buf.colorSkip, ptrdiff_t(wide - 3) * 4);
    EXPECT_EQ(few.buf.depthSkip, ptrdiff_t(wide - 3));
    EXPECT_EQ(few.colorStep(), all.colorStep());
    EXPECT_EQ(few.depthStep(), all.depthStep());
    EXPECT_EQ(static_cast<uint8_t*>(few.colorRow(1)) - pixel, ptrdiff_t(wide) * 4);
}

} // namespace
