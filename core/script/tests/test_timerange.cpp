// Tests of time ranges: ordering of the ends, empty and open ranges, and the two hulls
// (unite keeps open ends, combine lets them give way to finite ones).
#include "ZuiGlobals.h"
#include "ZuiTimeRange.h"

#include <gtest/gtest.h>

#include <ostream>

// Checks how a time range orders its ends, when it counts as empty or open, and how two ranges
// merge. Expected values sit in tables, and each row builds its ranges afresh, so rows don't
// depend on one another. The printer here is found by gtest when a comparison fails, so a failure
// shows a range as its two ends instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const ZuiTimeRange& r) {
    return os << "(" << r.start << ", " << r.end << ")";
}

namespace {

// The bound at which an end counts as open. A float holds whole numbers exactly up to 16777216, so
// 1e7 and 9999999 stay distinct and the limit can be tested to the unit.
const float inf = 1e7f;

TEST(TimeRange, ConstructionOrdersTheEnds) {
    ZuiTimeRange r(50, 1);
    EXPECT_EQ(r.start, 1.0f);
    EXPECT_EQ(r.end, 50.0f);
    EXPECT_TRUE(ZuiTimeRange(5, 5).isNull());
    // The ends differ by only half a unit and come in reverse, so this checks that they are
    // swapped and not rounded together into an empty range.
    ZuiTimeRange h(5, 4.5f);
    EXPECT_EQ(h, ZuiTimeRange(4.5f, 5)) << "only equal ends make an empty range";
    EXPECT_FALSE(h.isNull());

    ZuiTimeRange d;
    EXPECT_TRUE(d.isInfinite());
    EXPECT_TRUE(d.isIInfinite());
    EXPECT_TRUE(d.isOInfinite());
    EXPECT_FALSE(d.isNull());
    EXPECT_EQ(d, ZuiTimeRange::infiniteTimeRange);
    EXPECT_EQ(ZuiTimeRange::infiniteTimeRange, ZuiTimeRange(-inf, inf));
    EXPECT_EQ(ZuiTimeRange::nullTimeRange, ZuiTimeRange(0, 0));
    EXPECT_TRUE(ZuiTimeRange::nullTimeRange.isNull());
}

TEST(TimeRange, OpenEndsStartAtTheLimits) {
    // An end at the limit or beyond it is open: -1e7 and -2e7 both count, while -9999999, one unit
    // inside, is still finite. The two ends are judged separately.
    struct Case {
        float start, end;
        int iInf, oInf;
    } cases[] = {
        // clang-format off
        {-1e7f, 5, 1, 0},
        {-9999999.0f, 5, 0, 0},
        {-2e7f, 5, 1, 0},
        {1, 1e7f, 0, 1},
        {1, 9999999.0f, 0, 0},
        {1, 3e7f, 0, 1},
        {-1e7f, 1e7f, 1, 1},
    }; // clang-format on
    for (const Case& c : cases) {
        ZuiTimeRange r(c.start, c.end);
        EXPECT_EQ(r.isIInfinite(), c.iInf) << r;
        EXPECT_EQ(r.isOInfinite(), c.oInf) << r;
        // One open end is enough here, unlike the default range above, which is open at both.
        EXPECT_EQ(r.isInfinite(), c.iInf || c.oInf) << r;
    }
}

TEST(TimeRange, UniteAndCombine) {
    const ZuiTimeRange empty = ZuiTimeRange::nullTimeRange, all = ZuiTimeRange::infiniteTimeRange;
    struct Case {
        // Both hulls take the smaller start and the larger end, and differ only at open ends. For
        // (-inf, 50) and (10, 100), unite keeps -inf and gives (-inf, 100), while combine prefers
        // the finite 10 and gives (10, 100). Combine leaves an end open only when both ranges are
        // open there. An empty range adds nothing wherever it lies, so (7, 7) doesn't count as a
        // point.
        ZuiTimeRange a, b, united, combined;
    } cases[] = {
        {{1, 51}, {10, 100}, {1, 100}, {1, 100}},
        {{10, 100}, {1, 51}, {1, 100}, {1, 100}},
        {{1, 51}, all, all, {1, 51}},
        {all, {1, 51}, all, {1, 51}},
        {{-inf, 50}, {10, 100}, {-inf, 100}, {10, 100}},
        {{1, inf}, {-inf, 9}, all, {1, 9}},
        {{-inf, 50}, {-inf, 100}, {-inf, 100}, {-inf, 100}},
        {all, all, all, all},
        {empty, {3, 9}, {3, 9}, {3, 9}},
        {{3, 9}, empty, {3, 9}, {3, 9}},
        {{7, 7}, {3, 9}, {3, 9}, {3, 9}},
        {empty, all, all, all},
        {empty, empty, empty, empty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.unite(c.b), c.united) << c.a << " unite " << c.b;
        EXPECT_EQ(c.a.combine(c.b), c.combined) << c.a << " combine " << c.b;
    }
}

TEST(TimeRange, TextsOfOpenEndsAreSettings) {
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"timeRange.infiniteOPoint", "inf"}, {"timeRange.infiniteIPoint", "-inf"}};
    for (const Case& c : cases) {
        ZuiPlug* p = ZuiGlobals::ref(ZuiName(c.key), ZuiPlug::StringType, 0);
        // Stops the test before the null plug would be read on the next line.
        ASSERT_NE(p, nullptr) << c.key;
        EXPECT_STREQ(p->asString().text(), c.text);
    }
}

} // namespace
