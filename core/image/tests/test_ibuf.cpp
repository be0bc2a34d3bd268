// Tests of rectangles, channel masks, the split of strips among workers, and the pixel
// operations shared by all operators (fill, expand, grey to colour, luminance) at the three
// depths, with the rounding of background pixels.
#include "ZuiBPixel.h"
#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiPixels.h"
#include "ZuiScrubValues.h"
#include "strip.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// -----------------------------------------------------------------------------------------
// Rectangles

TEST(IRect, Intersect) {
    // Results with no area are compared with a default-constructed rectangle, so a degenerate {10,
    // 0, 10, 10} would fail. The second case works out to exactly that: the larger x1 is 10 and
    // the smaller x2 is 10, and as x2 is exclusive no column is shared.
    const ZuiIRect none;
    struct Case {
        ZuiIRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, none}, // touching at an edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, none},
        {{0, 0, 10, 10}, {-5, 2, 3, 4}, {0, 2, 3, 4}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, none},
        {{5, 5, 5, 10}, {0, 0, 10, 10}, none}, // an empty rectangle
        {{2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
    };
    // Both orders are checked because intersection has to be symmetric, including when one side is
    // empty.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersect(c.b), c.expected) << c.a << " & " << c.b;
        EXPECT_EQ(c.b.intersect(c.a), c.expected) << c.b << " & " << c.a;
    }
}

// The union is the bounding box, so it may hold pixels of neither input: {0, 0, 1, 1} with {-3, 4,
// 0, 9} takes the smallest x1 and y1 and the largest x2 and y2, giving {-3, 0, 1, 9}. An inverted
// rectangle such as {7, 9, 2, 1} counts as empty.
TEST(IRect, Unite) {
    struct Case {
        ZuiIRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}},
        {{0, 0, 1, 1}, {-3, 4, 0, 9}, {-3, 0, 1, 9}},
        {{3, 3, 3, 8}, {1, 2, 4, 5}, {1, 2, 4, 5}}, // empty first: the second
        {{1, 2, 4, 5}, {3, 3, 3, 8}, {1, 2, 4, 5}}, // empty second: the first
        {{3, 3, 3, 8}, {7, 9, 2, 1}, {7, 9, 2, 1}}, // both empty: the second as it is
    };
    // Only one order is run, because with two empty inputs the second is returned, so swapping
    // them changes the result.
    for (const Case& c : cases) EXPECT_EQ(c.a.unite(c.b), c.expected) << c.a << " | " << c.b;
}

// The result is the part of a that b covers, but only when b spans a completely in at least one
// direction. {-5, 3, 15, 6} spans columns 0 to 10, so rows 3 to 6 remain; {5, 5, 20, 20} spans
// neither direction, so a comes back whole.
TEST(IRect, Holdout) {
    const ZuiIRect a(0, 0, 10, 10);
    struct Case {
        ZuiIRect b, expected;
    } cases[] = {
        {{-5, 3, 15, 6}, {0, 3, 10, 6}},    // a band across the full width: its rows
        {{2, -1, 5, 20}, {2, 0, 5, 10}},    // a band across the full height: its columns
        {{-1, -1, 11, 11}, {0, 0, 10, 10}}, // covering it completely
        {{5, 5, 20, 20}, {0, 0, 10, 10}},   // only a corner
        {{20, 20, 30, 30}, {0, 0, 10, 10}}, // outside
        {{4, 4, 4, 9}, {0, 0, 10, 10}},     // empty
    };
    for (const Case& c : cases) EXPECT_EQ(a.holdout(c.b), c.expected) << c.b;
    // The empty receiver comes back with its own coordinates, although the argument covers it; an
    // intersection would have turned it into the default rectangle.
    EXPECT_EQ(ZuiIRect(3, 3, 3, 9).holdout(a), ZuiIRect(3, 3, 3, 9)) << "an empty rectangle";
}

// -----------------------------------------------------------------------------------------
// Masks

TEST(Masks, TextOfAMask) {
    // The bits are a = 1, b = 2, g = 4, r = 8 and z = 16, while the text runs in the order r, g,
    // b, a, z. So 18 = 16 + 2 reads "bz" and 5 = 4 + 1 reads "ga".
    struct Case {
        int mask;
        const char* text;
    } cases[] = {
        // clang-format off
        {31, "rgbaz"},
        {0, ""},
        {15, "rgba"},
        {1, "a"},
        {16, "z"},
        {14, "rgb"},
        {5, "ga"},
        {9, "ra"},
        {18, "bz"},
    }; // clang-format on
    for (const Case& c : cases) EXPECT_STREQ(ZuiIBuf::maskToStr(c.mask).text(), c.text) << c.mask;
    EXPECT_EQ(ZuiIBuf::maskToStr(31), ZuiName("rgbaz")) << "an interned name";
}

// Letters match in either case, unknown letters are ignored and repeated ones count once: "ZZa" is
// 16 | 16 | 1 = 17, where adding would give 33. A null text gives the empty mask.
TEST(Masks, MaskOfAText) {
    struct Case {
        const char* text;
        int mask;
    } cases[] = {{"RgBx", 14}, {"", 0}, {"rgbaz", 31}, {"ZZa", 17}, {"A", 1}, {"hello", 0}};
    for (const Case& c : cases) EXPECT_EQ(ZuiIBuf::strToMask(c.text), c.mask) << c.text;
    EXPECT_EQ(ZuiIBuf::strToMask(nullptr), 0);
}

// -----------------------------------------------------------------------------------------
// Splitting strips among workers

TEST(ThreadIBuf, ExamplesOfTheThreeWorkers) {
    Strip<uint8_t> s(10, 2);
    const ZuiIBuf whole = s.buf();
    const ZuiIRect area(0, 0, 10, 2);

    // Worker i takes the columns from i * 10 / 3 up to (i + 1) * 10 / 3 in integer division. The
    // bounds are 0, 3, 6 and 10, so the shares have no gaps and the last one gets the extra
    // column.
    const int columns[3][2] = {{0, 3}, {3, 6}, {6, 10}};
    for (int i = 0; i < 3; i++) {
        ZuiIBuf part;
        // The rectangle goes in as the whole area and comes out as the worker's share, so it has
        // to be reset for each worker.
        ZuiIRect r = area;
        // Mode 0 lets the split choose: 2 rows are fewer than 3 workers, so it goes by columns.
        whole.threadIBuf(part, r, 1, i, 3, 0);
        EXPECT_EQ(r, ZuiIRect(columns[i][0], 0, columns[i][1], 2)) << "worker " << i;
        EXPECT_EQ(part.colorPtr, s.px(columns[i][0], 0));
        EXPECT_EQ(part.depthPtr, &s.z(columns[i][0], 0));
        const int n = columns[i][1] - columns[i][0];
        // After its n pixels a share has to step over the rest of the row, which belongs to other
        // workers. The colour skip counts channels and the depth skip counts values: for worker 0,
        // n is 3, giving 28 and 7.
        EXPECT_EQ(part.colorSkip, (10 - n) * 4);
        EXPECT_EQ(part.depthSkip, 10 - n);
        EXPECT_EQ(part.rowCount, 2);
    }

    // Mode 2 splits by rows even with fewer rows than workers, so only the first two of the three
    // workers get a row here.
    for (int i = 0; i < 2; i++) {
        ZuiIBuf part;
        ZuiIRect r = area;
        whole.threadIBuf(part, r, 1, i, 3, 2);
        EXPECT_EQ(r, ZuiIRect(0, i, 10, i + 1));
        EXPECT_EQ(part.colorPtr, s.px(0, i));
        EXPECT_EQ(part.depthPtr, &s.z(0, i));
        EXPECT_EQ(part.firstRow, i);
        EXPECT_EQ(part.rowCount, 1);
    }
    // The third worker of the same row split gets nothing. The source has nonzero skips and a
    // nonzero first row, so that the checks can tell values that are copied from values that are
    // reset.
    ZuiIBuf part;
    ZuiIRect r = area;
    ZuiIBuf skipped = whole;
    skipped.colorSkip = 8;
    skipped.depthSkip = 2;
    skipped.firstRow = 40;
    skipped.threadIBuf(part, r, 1, 2, 3, 2);
    EXPECT_EQ(part.colorPtr, nullptr);
    EXPECT_EQ(part.depthPtr, nullptr);
    EXPECT_EQ(part.rowCount, 0);
    EXPECT_EQ(part.firstRow, 0);
    EXPECT_EQ(part.colorSkip, 8) << "an empty share keeps its skips";
    EXPECT_EQ(part.depthSkip, 2);
    EXPECT_EQ(r, ZuiIRect());

    // A worker number outside the pool gets nothing in either split.
    for (int mode : {0, 1, 2})
        for (int index : {3, -1}) {
            ZuiIBuf out;
            ZuiIRect rr = area;
            whole.threadIBuf(out, rr, 1, index, 3, mode);
            EXPECT_EQ(out.colorPtr, nullptr) << "mode " << mode << " index " << index;
            EXPECT_EQ(out.rowCount, 0);
            EXPECT_EQ(rr, ZuiIRect());
        }
}

// With a single worker the mode makes no difference, not even an unlisted one such as 7. The
// rectangle uses image coordinates: its rows 12 to 15 match a first row of 12, and both must come
// through unshifted.
TEST(ThreadIBuf, OneWorkerGetsTheWholeStripInEveryMode) {
    Strip<float> s(7, 3, 4, 1);
    ZuiIBuf whole = s.buf();
    whole.firstRow = 12;
    for (int mode : {0, 1, 2, 7}) {
        ZuiIBuf part;
        ZuiIRect r(5, 12, 12, 15);
        whole.threadIBuf(part, r, 4, 0, 1, mode);
        EXPECT_EQ(r, ZuiIRect(5, 12, 12, 15));
        EXPECT_EQ(part.colorPtr, whole.colorPtr);
        EXPECT_EQ(part.depthPtr, whole.depthPtr);
        EXPECT_EQ(part.colorSkip, 4);
        EXPECT_EQ(part.depthSkip, 1);
        EXPECT_EQ(part.firstRow, 12);
        EXPECT_EQ(part.rowCount, 3);
    }
}

// The fixture is empty; it only gives the typed tests below a name under which they run once for
// each type in the list.
template <class T> class Pixels : public ::testing::Test {};
TYPED_TEST_SUITE(Pixels, AllDepths);

// Every worker fills its share with its own number; the strip then shows which worker each
// pixel went to, which must be the one the split rule names, and nothing outside the pixels
// may change.
TYPED_TEST(Pixels, SharesCoverTheStripExactlyOnce) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    struct Case {
        int w, rows, skip, zskip, count, mode;
    } cases[] = {
        // clang-format off
        {10, 2, 0, 0, 3, 0},
        {10, 2, 3, 2, 3, 2},
        {10, 5, 5, 1, 3, 0},
        {10, 5, 0, 0, 3, 1},
        {7, 3, 2, 0, 8, 0},
        {7, 3, 0, 3, 8, 2},
        {1, 9, 4, 4, 4, 0},
        {33, 4, 1, 1, 5, 9},
    }; // clang-format on
    for (const Case& c : cases) {
        Strip<T> s(c.w, c.rows, c.skip, c.zskip);
        const ZuiIBuf whole = s.buf();
        // The expected rule is worked out here independently of the split. Mode 2 means rows, mode
        // 0 means columns only when there are fewer rows than workers, and other values, such as 1
        // and 9, mean columns.
        const bool byColumns = (c.mode != 0 && c.mode != 2) || (c.mode == 0 && c.rows < c.count);
        for (int i = 0; i < c.count; i++) {
            ZuiIBuf part;
            // The rectangle starts away from the origin, so a share computed from zero instead of
            // from the rectangle's corner would show up. The offsets 100 and 50 are taken off
            // again to index the strip.
            ZuiIRect r(100, 50, 100 + c.w, 50 + c.rows);
            whole.threadIBuf(part, r, bytes, i, c.count, c.mode);
            // Multiples of 1/64 are exact in float and stay distinct after rounding to 8 bits,
            // where neighbours lie about 4 steps apart, so each worker's number can be recognised
            // at every depth.
            const float v = float(i + 1) / 64.0f;
            const ZuiBPixel p{v, v, v, v, v};
            // Some shares are empty and the fill must then write nothing: with 7 columns for 8
            // workers, worker 0 would run from 0 to 7 / 8 = 0.
            part.fill(r.x2 - r.x1, bytes, p, 31);
            // the share's rectangle names the pixels it was given
            for (int y = r.y1; y < r.y2; y++)
                for (int x = r.x1; x < r.x2; x++)
                    EXPECT_EQ(s.z(x - 100, y - 50), v) << "worker " << i;
        }
        // The pixels are checked only after all the workers have filled, so that one worker
        // overwriting another's share is seen as well.
        for (int y = 0; y < c.rows; y++)
            for (int x = 0; x < c.w; x++) {
                int worker;
                if (byColumns) {
                    // The owner is the first worker whose end bound lies beyond x. With 10 columns
                    // and 3 workers the ends are 3, 6 and 10, so column 6 belongs to worker 2.
                    worker = 0;
                    while ((worker + 1) * c.w / c.count <= x) worker++;
                } else {
                    // A row split uses no more workers than there are rows. With 5 rows and 3
                    // workers the ends are 5 / 3 = 1, 10 / 3 = 3 and 5, giving shares of 1, 2 and
                    // 2 rows.
                    const int k = c.count < c.rows ? c.count : c.rows;
                    worker = 0;
                    while ((worker + 1) * c.rows / k <= y) worker++;
                }
                const double v = (worker + 1) / 64.0;
                for (int ch = 0; ch < 4; ch++)
                    ASSERT_EQ(s.px(x, y)[ch], unitValue<T>(v))
                        << "pixel " << x << "," << y << " mode " << c.mode;
                ASSERT_EQ(s.z(x, y), float(v));
            }
        EXPECT_TRUE(s.sparesUntouched()) << "w " << c.w << " mode " << c.mode;
    }
}

// -----------------------------------------------------------------------------------------
// Fill

TYPED_TEST(Pixels, FillWithZeroClearsRowsButNotTheirSkips) {
    typedef TypeParam T;
    // Without a skip the rows lie back to back; with one, the spare values between them have to
    // survive the clearing. Both layouts must give the same pixels.
    for (int skip : {0, 6}) {
        Strip<T> s(5, 3, skip, skip / 2);
        s.set(1, 1, 1, 1);
        ZuiIBuf b = s.buf();
        b.fill(5, Depth<T>::bytes, ZuiBPixel::nullBPixel, 15);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                for (int c = 0; c < 4; c++) EXPECT_EQ(s.px(x, y)[c], T(0));
        EXPECT_TRUE(s.sparesUntouched()) << "skip " << skip;
        EXPECT_EQ(s.z(2, 1), 77.0f) << "depth is not in the mask";
    }
}

TYPED_TEST(Pixels, FillWritesOnlyTheMaskedChannels) {
    typedef TypeParam T;
    const ZuiBPixel p(1.0f, 0.5f, 0.25f, 0.75f, 0.5f);
    // Pixels are stored as a, b, g, r, the same order as the constructor's arguments, so channel c
    // goes with mask bit 1 << c.
    const T v[4] = {unitValue<T>(1.0), unitValue<T>(0.5), unitValue<T>(0.25), unitValue<T>(0.75)};
    // The masks cover all colour channels, pairs, one channel alone, depth alone, colour and depth
    // mixed (21 is a, g and z) and none at all.
    for (int mask : {15, 10, 1, 6, 16, 31, 21, 0}) {
        Strip<T> s(4, 2, 3, 1);
        ZuiIBuf b = s.buf();
        b.fill(4, Depth<T>::bytes, p, mask);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) {
                for (int c = 0; c < 4; c++)
                    EXPECT_EQ(s.px(x, y)[c], (mask & (1 << c)) ? v[c] : Strip<T>::guard)
                        << "mask " << mask << " channel " << c;
                EXPECT_EQ(s.z(x, y), (mask & 16) ? 0.5f : 77.0f) << "mask " << mask;
            }
        EXPECT_TRUE(s.sparesUntouched());
    }
}

TYPED_TEST(Pixels, FillOfDepthAloneAndWithoutColourMemory) {
    typedef TypeParam T;
    for (float z : {0.5f, 0.0f}) {
        Strip<T> s(3, 2, 0, 2);
        ZuiIBuf b = s.buf();
        // The mask still asks for colour, but a null colour pointer means there is none to write;
        // the depth has to be filled all the same, with zero as well as with another value.
        b.colorPtr = nullptr;
        b.fill(3, Depth<T>::bytes, ZuiBPixel(1, 1, 1, 1, z), 31);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                EXPECT_EQ(s.z(x, y), z);
                EXPECT_EQ(s.px(x, y)[2], Strip<T>::guard);
            }
        EXPECT_TRUE(s.sparesUntouched());
    }
}

TYPED_TEST(Pixels, NothingIsWalkedWithoutRowsOrWidth) {
    typedef TypeParam T;
    Strip<T> s(3, 2);
    ZuiIBuf b = s.buf();
    // Here there are rows but no width; the calls after it have a width but no rows. The negative
    // count catches a loop that tests for a count other than zero instead of one above zero.
    b.fill(0, Depth<T>::bytes, ZuiBPixel(1, 1, 1, 1, 1), 31);
    b.rowCount = 0;
    b.fill(3, Depth<T>::bytes, ZuiBPixel(1, 1, 1, 1, 1), 31);
    b.color(3, Depth<T>::bytes);
    b.luminance(3, Depth<T>::bytes, 1, 1, 1);
    b.rowCount = -4;
    b.fill(3, Depth<T>::bytes, ZuiBPixel(1, 1, 1, 1, 1), 31);
    for (T v : s.color) EXPECT_EQ(v, Strip<T>::guard);
    for (float v : s.depth) EXPECT_EQ(v, 77.0f);
}

// The three depths reach their channel type; any other value reaches nothing, and every
// operation that takes a depth refuses it with -1, touching no pixel, as it would otherwise
// walk memory laid out for another depth.
TEST(UnknownDepth, IsRefusedByTheDispatcherAndEveryOperation) {
    // A size of 0 marks a depth that must be refused. The negative entries make sure that the sign
    // of a known depth is not dropped.
    const struct {
        int bytes, size;
    } depths[] = {{1, 1}, {2, 2}, {4, 4}, {0, 0}, {3, 0}, {8, 0}, {-1, 0}, {-4, 0}};
    for (const auto& d : depths) {
        // This stays 0 unless the callback runs, so it shows both whether a type was reached and
        // how large it is.
        int reached = 0;
        const bool known = zuiWithChannel(d.bytes, [&](auto tag) { reached = sizeof(tag); });
        EXPECT_EQ(known, d.size != 0) << d.bytes;
        EXPECT_EQ(zuiIsDepth(d.bytes), d.size != 0) << d.bytes;
        EXPECT_EQ(reached, d.size) << d.bytes;
        EXPECT_EQ(zuiChannelSize(d.bytes), d.size) << d.bytes;
    }

    // The pixel is static so that the lambdas below can use it without capturing it; a lambda with
    // a capture would not convert to the function pointer in the table.
    static const ZuiBPixel p(1, 1, 1, 1, 1);
    const struct {
        const char* name;
        int (*run)(ZuiIBuf& b, ZuiIBuf& other, int bytes);
    } ops[] = {
        {"fill", [](ZuiIBuf& b, ZuiIBuf&, int n) { return b.fill(3, n, p, 31); }},
        {"expand", [](ZuiIBuf& b, ZuiIBuf&, int n) { return b.expand(3, n, p, 4, 31); }},
        {"color", [](ZuiIBuf& b, ZuiIBuf&, int n) { return b.color(3, n); }},
        {"luminance", [](ZuiIBuf& b, ZuiIBuf&, int n) { return b.luminance(3, n, 1, 1, 1); }},
        {"fromRGBA", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return b.fromRGBA(&o, 3, n, 1); }},
        {"fromL", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return b.fromL(&o, 3, n, 0); }},
        {"toRGB", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return b.toRGB(&o, 3, n, 1); }},
        {"toLA", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return b.toLA(&o, 3, n, 0); }},
        {"rgbToHsv", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return ZuiIBuf::rgbToHsv(o, b, 3, n); }},
        {"tmvToRgb", [](ZuiIBuf& b, ZuiIBuf& o, int n) { return ZuiIBuf::tmvToRgb(o, b, 3, n); }},
        {"rgbToHls",
         [](ZuiIBuf& b, ZuiIBuf& o, int n) { return ZuiIBuf::rgbToHls(o, b, 3, n, 1, 1, 1); }},
    };
    for (const auto& op : ops) {
        // Every call gets fresh strips, and both are searched for changes, because some operations
        // write to the second buffer rather than the first.
        for (int bytes : {0, 3, 8, -1}) {
            Strip<float> s(3, 2, 1, 1), t(3, 2, 1, 1);
            ZuiIBuf b = s.buf(), o = t.buf();
            EXPECT_EQ(op.run(b, o, bytes), -1) << op.name << " at " << bytes;
            for (const Strip<float>* x : {&s, &t}) {
                for (float v : x->color)
                    ASSERT_EQ(v, Strip<float>::guard) << op.name << " at " << bytes;
                for (float v : x->depth) ASSERT_EQ(v, 77.0f) << op.name << " at " << bytes;
            }
        }
        // The same arguments succeed at depth 4, which shows that the -1 above comes from the
        // depth and not from another argument.
        Strip<float> s(3, 2, 1, 1), t(3, 2, 1, 1);
        ZuiIBuf b = s.buf(), o = t.buf();
        EXPECT_EQ(op.run(b, o, 4), 0) << op.name;
    }

    // No worker gets a share of a strip of an unknown depth.
    Strip<uint8_t> s(8, 6);
    // One worker is included because it would otherwise receive the whole strip in every mode; an
    // unknown depth has to be refused there too.
    for (int count : {1, 3}) {
        for (int mode : {0, 1, 2}) {
            for (int index = 0; index < count; index++) {
                ZuiIBuf part;
                ZuiIRect r(0, 0, 8, 6);
                s.buf().threadIBuf(part, r, 3, index, count, mode);
                EXPECT_EQ(part.rowCount, 0) << count << " workers, mode " << mode;
                EXPECT_EQ(part.colorPtr, nullptr);
                EXPECT_EQ(part.depthPtr, nullptr);
                EXPECT_EQ(r, ZuiIRect());
            }
        }
    }
}

// -----------------------------------------------------------------------------------------
// Expand, colour and luminance

TYPED_TEST(Pixels, ExpandCompletesMissingChannels) {
    typedef TypeParam T;
    const ZuiBPixel bg(0.25f, 0.5f, 0.75f, 1.0f, 0.5f);
    // The first four values are the background's, while grey and alpha are what the strip already
    // holds. The two alphas differ, 0.25 against 1.0, so a kept alpha can be told from a filled
    // one.
    const T a = unitValue<T>(0.25), b = unitValue<T>(0.5), g = unitValue<T>(0.75),
            r = unitValue<T>(1.0), grey = unitValue<T>(0.125), alpha = unitValue<T>(1.0);
    // When green is present without red and blue, it is copied into them; when green is missing
    // too, they come from the background. Channels already present are kept: have 5 leaves alpha
    // at 1.0, while have 4 takes 0.25 from the background.
    struct Case {
        int have, want;
        T expected[4]; // a, b, g, r after the call
        float z;
    } cases[] = {
        {5, 15, {alpha, grey, grey, grey}, 77.0f}, // grey with alpha: green into red and blue
        {1, 15, {alpha, b, g, r}, 77.0f},          // alpha only: colour from the background
        {4, 31, {a, grey, grey, grey}, 0.5f},      // grey alone: alpha and depth filled
        {15, 31, {alpha, grey, grey, grey}, 0.5f}, // everything but depth present
        {15, 15, {alpha, grey, grey, grey}, 77.0f},
    };
    for (const auto& c : cases) {
        Strip<T> s(3, 2, 2, 1);
        // the strip holds grey in green, something else in red and blue
        s.set(1.0, 0.125, 0.125, 0.125);
        // Where red is said to be missing, red and blue get the guard value, so finding grey there
        // afterwards proves that the call wrote it.
        if (!(c.have & 8))
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 3; x++) s.px(x, y)[1] = s.px(x, y)[3] = Strip<T>::guard;
        ZuiIBuf buf = s.buf();
        buf.expand(3, Depth<T>::bytes, bg, c.have, c.want);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                for (int ch = 0; ch < 4; ch++)
                    EXPECT_EQ(s.px(x, y)[ch], c.expected[ch])
                        << "have " << c.have << " want " << c.want << " channel " << ch;
                EXPECT_EQ(s.z(x, y), c.z);
            }
        EXPECT_TRUE(s.sparesUntouched());
    }
}

TYPED_TEST(Pixels, ColorCopiesGreenIntoRedAndBlue) {
    typedef TypeParam T;
    Strip<T> s(4, 3, 5);
    // The four channels start out different, so the result shows which one was copied and that
    // alpha was left alone.
    s.set(0.5, 0.25, 0.75, 0.0);
    ZuiIBuf b = s.buf();
    b.color(4, Depth<T>::bytes);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            const T* p = s.px(x, y);
            EXPECT_EQ(p[0], unitValue<T>(0.5));
            EXPECT_EQ(p[1], unitValue<T>(0.75));
            EXPECT_EQ(p[2], unitValue<T>(0.75));
            EXPECT_EQ(p[3], unitValue<T>(0.75));
        }
    EXPECT_TRUE(s.sparesUntouched());
}

TYPED_TEST(Pixels, LuminanceKeepsFullWhiteAndChangesOnlyGreen) {
    typedef TypeParam T;
    Strip<T> s(2, 2, 3);
    s.set(0.5, 1.0, 1.0, 1.0);
    ZuiIBuf b = s.buf();
    b.luminance(2, Depth<T>::bytes, 0.3f, 0.59f, 0.11f);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            const T* p = s.px(x, y);
            // The float sum of the weights may be off by a rounding error, so it gets a tolerance.
            // The integer depths must be exact, which works because their weights add up to
            // exactly 32768: 255 * 32768 >> 15 is 255.
            if (Depth<T>::bytes == 4)
                EXPECT_NEAR(double(p[2]), 1.0, 1e-6);
            else
                EXPECT_EQ(p[2], unitValue<T>(1.0)) << "full white stays full white";
            EXPECT_EQ(p[0], unitValue<T>(0.5));
            EXPECT_EQ(p[1], unitValue<T>(1.0));
            EXPECT_EQ(p[3], unitValue<T>(1.0));
        }
    EXPECT_TRUE(s.sparesUntouched());
}

TEST(Luminance, IntegerWeightsHaveFifteenFractionBits) {
    // Wr = 9830, Wb = 3604 and green takes the rest, 19334; (200 Wr + 100 Wg + 50 Wb) >> 15
    // is 4079600 >> 15 = 124.
    uint8_t px[4] = {9, 50, 100, 200};
    ZuiIBuf b;
    b.colorPtr = px;
    b.rowCount = 1;
    // The green weight passed in is not used at integer depths. Truncating 0.59 * 32768 by itself
    // would give 19333, the weights would add up to 32767, and full white would drop to 254.
    b.luminance(1, 1, 0.3f, 0.59f, 0.11f);
    EXPECT_EQ(px[2], 124);
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[1], 50);
    EXPECT_EQ(px[3], 200);

    // Float: the plain weighted sum, weights not normalised.
    float f[4] = {1, 0.5f, 0.5f, 0.5f};
    b.colorPtr = f;
    // At float depth green's own weight does count and nothing is clamped: 0.5 + 0.5 + 0.5 is 1.5,
    // above full scale.
    b.luminance(1, 4, 1, 1, 1);
    EXPECT_EQ(f[2], 1.5f);
}

TEST(Luminance, WeightsThatDoNotSumToOneStayInRange) {
    // Weights 1, 1, 1 leave green a weight of -1: a negative sum gives 0 and one above the
    // range gives full scale, instead of wrapping.
    uint8_t px[2][4] = {{0, 0, 255, 0}, {0, 255, 0, 255}};
    ZuiIBuf b;
    b.colorPtr = px;
    b.rowCount = 1;
    // In the first pixel only green is set, so the sum is -255 and is held at 0. In the second,
    // red and blue add up to 510, which is held at 255.
    b.luminance(2, 1, 1, 1, 1);
    EXPECT_EQ(px[0][2], 0);
    EXPECT_EQ(px[1][2], 255);

    uint16_t wide[4] = {0, 0, 65535, 0};
    b.colorPtr = wide;
    b.luminance(1, 2, 1, 0, 1);
    EXPECT_EQ(wide[2], 0) << "green's weight is 1 - (1 + 1)";
}

// -----------------------------------------------------------------------------------------
// Background pixels

TEST(BPixel, QuantizeToADepth) {
    // Depths up to 1 round to 8 bits, 2 and 3 to 16 bits, and from 4 on the value stays as it is,
    // even out of range. Halves round up: 0.5 * 255 = 127.5 becomes 128. Unlike the pixel
    // operations, this accepts 0 and 3.
    struct Case {
        int bytes;
        float in, out;
    } cases[] = {
        {1, 0.5f, 128.0f / 255.0f},
        {1, -0.2f, 0.0f},
        {1, 1.7f, 1.0f},
        {1, 0.1f, 26.0f / 255.0f},
        {0, 0.5f, 128.0f / 255.0f},
        {2, 0.5f, 32768.0f / 65535.0f},
        {3, 0.5f, 32768.0f / 65535.0f},
        {4, 0.123f, 0.123f},
        {4, -0.2f, -0.2f},
        {9, 1.7f, 1.7f},
    };
    for (const Case& c : cases) {
        // The depth value 0.3 is not a multiple of 1/255, so rounding it along with the colours
        // would be noticed at 8 bits.
        ZuiBPixel p(c.in, c.in, c.in, c.in, 0.3f);
        p.quantize(c.bytes);
        EXPECT_FLOAT_EQ(p.r, c.out) << "bytes " << c.bytes << " value " << c.in;
        EXPECT_FLOAT_EQ(p.g, c.out);
        EXPECT_FLOAT_EQ(p.b, c.out);
        EXPECT_FLOAT_EQ(p.a, c.out);
        EXPECT_EQ(p.z, 0.3f) << "depth is not changed";
    }
}

TEST(BPixel, NullPixelIsAllZeros) {
    EXPECT_EQ(ZuiBPixel::nullBPixel, ZuiBPixel(0, 0, 0, 0, 0));
}

// -----------------------------------------------------------------------------------------
// Scrub values

TEST(ScrubValues, DimensionIsOneOrThree) {
    // Any size above 1 becomes 3 and everything else, negative numbers included, becomes 1. The
    // call returns the size it settled on, not the one requested.
    struct Case {
        int n, dim;
    } cases[] = {{2, 3}, {3, 3}, {0, 1}, {1, 1}, {-4, 1}, {-3, 1}, {4, 3}, {9, 3}};
    for (const Case& c : cases) {
        ZuiScrubValues s;
        EXPECT_EQ(s.setDimension(c.n), c.dim) << c.n;
        EXPECT_EQ(s.getDimension(), c.dim);
        for (int i = 0; i < c.dim * c.dim; i++)
            for (int k = 0; k < 4; k++) EXPECT_EQ(s.sample(i)[k], 0.0f) << "cleared";
        // The index one past the last sample, 1 or 9, gives null rather than a pointer beyond the
        // samples.
        EXPECT_EQ(s.sample(c.dim * c.dim), nullptr);
    }
}

TEST(ScrubValues, SamplesStayWhileTheSizeDoesNot) {
    ZuiScrubValues s;
    EXPECT_EQ(s.sample(0), nullptr) << "no samples before a size is set";
    s.setDimension(3);
    EXPECT_EQ(s.centre(), s.sample(4)) << "(3 x 3) / 2";
    s.centre()[3] = 0.75f;
    s.sample(8)[0] = 0.5f;
    // A request for 2 is turned into 3 before it matters whether the size changed, so this counts
    // as the same size and nothing is cleared.
    EXPECT_EQ(s.setDimension(2), 3);
    EXPECT_EQ(s.centre()[3], 0.75f) << "the same size keeps the samples";
    EXPECT_EQ(s.sample(8)[0], 0.5f);
    EXPECT_EQ(s.setDimension(1), 1);
    // With one sample the centre is 1 / 2 = 0, so pointers to the centre must be fetched again
    // after a change of size.
    EXPECT_EQ(s.centre(), s.sample(0));
    EXPECT_EQ(s.centre()[3], 0.0f) << "a new size clears them";
    // A value is planted at size 1 to show that growing clears the samples as well, including the
    // first one, which exists at both sizes.
    s.centre()[2] = 0.25f;
    EXPECT_EQ(s.setDimension(3), 3);
    for (int i = 0; i < 9; i++) EXPECT_EQ(s.sample(i)[2], 0.0f);
}

} // namespace
