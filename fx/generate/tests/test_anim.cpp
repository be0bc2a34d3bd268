// The keyframe store: which key is in force at a time for each reader, the blend of keys of
// different point counts, deriving and editing keys and points, the saved forms (exact
// bytes and texts, refusals of hostile data, round trips), and the key-time curve and plugs.
#include "ZuiAnim.h"

#include "ZuiBData.h"
#include "ZuiCmplr.h"
#include "ZuiCurveManager.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// NaN compares unequal even to itself, so a row that expects nothing must be recognised with
// std::isnan and never with ==.
const float none = NAN;

struct AnimKeySpec {
    float time;
    int flag;
};

// A store of two values per point whose key at time T is the polyline (0,0),(T,0): a held key
// reads back its time as the second point's x, a blend the time of the read, and its length
// is T.
void fillTimedKeys(ZuiAnim& a, std::initializer_list<AnimKeySpec> keys) {
    // A key at 10 gets the values 0, 0, 10, 0, and its flag is handed on unchanged. Times must be
    // listed in increasing order for the index-based checks of the callers to hold.
    for (const AnimKeySpec& k : keys) {
        ZuiIArray<float> v;
        for (float x : {0.0f, 0.0f, k.time, 0.0f}) v.append(x);
        // A failed ASSERT returns from this helper only. The calling test goes on with the keys
        // stored so far, so the first failure reported is the one to read.
        ASSERT_EQ(a.addTime(k.time, 2, v, k.flag), 1);
    }
}

// A copy into std::vector lets EXPECT_EQ compare whole contents, count included, and print both
// sides on a mismatch.
std::vector<float> values(const ZuiIArray<float>& a) { return std::vector<float>(a.begin(), a.end()); }

ZuiIArray<float> arrayOf(std::initializer_list<float> v) {
    ZuiIArray<float> a;
    for (float x : v) a.append(x);
    return a;
}

// When `want` is NaN only the reader's answer is checked and `got` is ignored, since a reader that
// finds nothing need not have written a value.
void expectOrNone(float got, int found, float want) {
    if (std::isnan(want)) {
        EXPECT_EQ(found, 0);
    } else {
        EXPECT_EQ(found, 1);
        EXPECT_FLOAT_EQ(got, want);
    }
}

// The array reader, the pointer reader and the length scan can disagree about one store at one
// time, so each has its own expected column. With keys 10 (flag 1) and 20 (flag 2) read at 25, the
// array form gives nothing, the pointer form gives 20 and the length is 0.
TEST(AnimKeyInForce, EveryReaderFollowsItsOwnScan) {
    struct Row {
        // An initializer_list does not own its elements. They live as long as `rows` because the
        // array is brace-initialised in place; copying the rows into a container would leave the
        // lists dangling.
        std::initializer_list<AnimKeySpec> keys;
        float t;
        float array, pointer, line; // x read by each form (none: nothing), polyline length
    };
    // Blended rows can be checked by hand: between keys 10 and 20 the second point's x runs from
    // 10 to 20, so at 15 it is 10 + 0.5 * 10 = 15, the time of the read itself.
    const Row rows[] = {
        // One key at 10, each flag.
        {{{10, 0}}, 5, 10, 10, 10},
        {{{10, 0}}, 15, 10, 10, 10},
        {{{10, 1}}, 5, none, none, 0},
        {{{10, 1}}, 10, 10, 10, 10},
        {{{10, 1}}, 15, 10, 10, 10},
        {{{10, 2}}, 5, 10, 10, 10},
        {{{10, 2}}, 15, none, none, 0},
        {{{10, 3}}, 5, none, none, 0},
        {{{10, 3}}, 10, 10, 10, 10},
        {{{10, 3}}, 15, none, none, 0},
        {{{10, 4}}, 5, none, none, 0},
        {{{10, 4}}, 10, 10, 10, 10},
        {{{10, 4}}, 15, none, none, 0},
        // Two keys: 1 then 2 blend between and give nothing outside; the length scan takes
        // the flag-2 key.
        {{{10, 1}, {20, 2}}, 15, 15, 15, 20},
        {{{10, 1}, {20, 2}}, 5, none, none, 20},
        {{{10, 1}, {20, 2}}, 25, none, 20, 0},
        // Flag 0 holds the first before and the last after; the length scan never blends.
        {{{10, 0}, {20, 0}}, 5, 10, 10, 10},
        {{{10, 0}, {20, 0}}, 15, 15, 15, 0},
        {{{10, 0}, {20, 0}}, 25, 20, 20, 20},
        {{{10, 0}, {20, 0}}, 20, 20, 20, 20},
        // 4 then 4 joins for the array form only; after the last key the pointer form holds
        // it whatever its flag.
        {{{10, 4}, {20, 4}}, 15, 15, none, 0},
        {{{10, 4}, {20, 4}}, 25, none, 20, 0},
        {{{10, 0}, {20, 3}}, 25, none, 20, 0},
        // A later joining pair still blends the keys around t.
        {{{10, 3}, {20, 3}, {30, 0}}, 15, 15, 15, 0},
        {{{10, 2}, {20, 1}}, 15, none, none, 0},
        {{{10, 2}, {20, 1}}, 25, 20, 20, 20},
    };
    for (const Row& r : rows) {
        ZuiAnim a(2, nullptr);
        fillTimedKeys(a, r.keys);
        SCOPED_TRACE(testing::Message() << "keys " << r.keys.size() << " first flag "
                                        << r.keys.begin()->flag << " at " << r.t);
        ZuiIArray<float> out;
        int found = a.get(r.t, 2, out);
        // The count is tested before out[2] is read. A vector of the wrong size turns into NaN,
        // which then fails the comparison instead of reading past the end.
        expectOrNone(found && out.getCount() == 4 ? out[2] : NAN, found, r.array);
        if (found) {
            EXPECT_EQ(out.getCount(), 4u);
        }
        float point[3] = {-1, -1, -1};
        // Asks for three values of point 1 from a store that has two per point, so the third shows
        // how the missing value is filled. The -1 set beforehand proves that the 0 was written by
        // the call.
        const int pointFound = a.get(r.t, point, 1, 3);
        expectOrNone(point[0], pointFound, r.pointer);
        if (!std::isnan(r.pointer)) {
            EXPECT_EQ(point[2], 0.0f) << "values past the store's are 0";
        }
        // The point count and the validity follow the array form, not the pointer form. For keys
        // 10 (flag 0) and 20 (flag 3) at 25 the pointer form still reads 20, yet both answers here
        // are 0.
        EXPECT_EQ(a.numPoints(r.t), std::isnan(r.array) ? 0 : 2);
        EXPECT_EQ(a.validAtTime(r.t), std::isnan(r.array) ? 0 : 1);
        // The length equals the time of the key the scan picks, because that key's polyline runs
        // from (0,0) to (T,0). A result of 0 means that no key was picked.
        EXPECT_FLOAT_EQ(a.getLineLength(r.t, 0, 1), r.line);
    }
}

// Deriving or changing a key needs an existing one to start from, so each of these edits returns 0
// and leaves the store empty. Only a call that brings its own values, such as addTime with an
// array, can start a store.
TEST(AnimKeyInForce, AnEmptyStoreGivesNothing) {
    ZuiAnim a;
    ZuiIArray<float> out;
    float v[2];
    EXPECT_EQ(a.get(1, 2, out), 0);
    EXPECT_EQ(a.get(1, v, 0, 2), 0);
    EXPECT_EQ(a.numPoints(1), 0);
    EXPECT_EQ(a.validAtTime(1), 0);
    EXPECT_EQ(a.addTime(1, 0), 0);
    EXPECT_EQ(a.change(1, v, 0, 2, 1, 0), 0);
    EXPECT_EQ(a.change(1, 2, arrayOf({1, 2}), 1, 0), 0);
    EXPECT_EQ(a.numTimes(), 0);
}

// The store holds two points of three values. Asking for 2 drops the third value of each point,
// and asking for 4 pads each point with a 0, so the stride of the result is the count asked, not
// the store's.
TEST(AnimKeyInForce, AHeldKeyGivesEveryPointWithTheCountAsked) {
    ZuiAnim a(3, nullptr);
    ASSERT_EQ(a.addTime(10, 3, arrayOf({1, 2, 3, 4, 5, 6}), 0), 1);
    ZuiIArray<float> out;
    ASSERT_EQ(a.get(10, 2, out), 1);
    EXPECT_EQ(values(out), (std::vector<float>{1, 2, 4, 5}));
    ASSERT_EQ(a.get(10, 4, out), 1);
    EXPECT_EQ(values(out), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    // Point indices start at 0, so index 2 is one past the key's two points and is refused even
    // though the key itself is in force.
    float p[3];
    EXPECT_EQ(a.get(10, p, 2, 3), 0) << "no third point";
}

// The keys have two and three points, and the blend has the larger count. At 15 the end points are
// plain means: (4,0) and (2,2) give (3,1). The middle is not the mean (1,1) of (2,0) and (0,2),
// the points half way along each key, but (1.25,0.75), so a simpler matching would fail here.
TEST(AnimBlend, UnequalPointListsMatchAlongTheirLength) {
    ZuiAnim a(2, nullptr);
    a.addTime(10, 2, arrayOf({0, 0, 4, 0}), 0);
    a.addTime(20, 2, arrayOf({0, 0, 0, 2, 2, 2}), 0);
    ZuiIArray<float> out;
    ASSERT_EQ(a.get(15, 2, out), 1);
    EXPECT_EQ(values(out), (std::vector<float>{0, 0, 1.25f, 0.75f, 3, 1}));
    EXPECT_EQ(a.numPoints(15), 3);

    // Just after the first key the three points lie on its polyline (y = 0, x in 0..4).
    ASSERT_EQ(a.get(10.001f, 2, out), 1);
    // ASSERT rather than EXPECT, because the loop below indexes six values and must not run on a
    // shorter vector.
    ASSERT_EQ(out.getCount(), 6u);
    for (unsigned p = 0; p < 3; p++) {
        EXPECT_NEAR(out[2 * p + 1], 0, 1e-3);
        EXPECT_GE(out[2 * p], -1e-3);
        EXPECT_LE(out[2 * p], 4 + 1e-3);
    }
    // The second key's middle point lies 2 along a polyline of length 4, so its partner on the
    // first key is half way from (0,0) to (4,0), at x = 2. The blend weight at 10.001 is only
    // 0.0001, well inside the tolerance.
    EXPECT_NEAR(out[2], 2, 1e-2) << "the extra point half way along";
    // Just before the second key they are close to its points.
    ASSERT_EQ(a.get(19.999f, 2, out), 1);
    // At 19.999 the weight of the first key is about 0.0001, so coordinates a few units apart move
    // the result by well under 0.01.
    const float second[] = {0, 0, 0, 2, 2, 2};
    for (unsigned j = 0; j < 6; j++) EXPECT_NEAR(out[j], second[j], 1e-2) << j;

    // A second read at the same time and count is the cached vector.
    const unsigned before = a.interpolations();
    ASSERT_EQ(a.get(19.999f, 2, out), 1);
    // An unchanged counter is the evidence that the cache was used, as the returned values alone
    // could not tell a cached read from a repeated computation.
    EXPECT_EQ(a.interpolations(), before);
    ASSERT_EQ(a.get(19.999f, 3, out), 1);
    EXPECT_EQ(a.interpolations(), before + 1) << "another count computes again";
}

TEST(AnimBlend, ZeroLengthPolylinesMatchByPointIndex) {
    // The first key has two equal points and so no length to divide by. Half way between the keys
    // the first x is (5 + 0) / 2 = 2.5 and the last is (5 + 20) / 2 = 12.5; the point in between
    // only has to be finite.
    ZuiAnim a(3, nullptr);
    // Every point of the first key at one place: matched by index, no division by zero.
    a.addTime(0, 3, arrayOf({5, 5, 1, 5, 5, 1}), 0);
    a.addTime(10, 3, arrayOf({0, 0, 0, 10, 0, 0, 20, 0, 0}), 0);
    ZuiIArray<float> out;
    ASSERT_EQ(a.get(5, 3, out), 1);
    ASSERT_EQ(out.getCount(), 9u);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(out[0], 2.5f);
    EXPECT_FLOAT_EQ(out[6], 12.5f);
    // One value per point: no y to measure with.
    ZuiAnim b(1, nullptr);
    b.addTime(0, 1, arrayOf({0, 4}), 0);
    b.addTime(10, 1, arrayOf({0, 2, 4}), 0);
    ASSERT_EQ(b.get(5, 1, out), 1);
    EXPECT_EQ(values(out), (std::vector<float>{0, 2, 4}));
    // A single point against several.
    ZuiAnim c(2, nullptr);
    // A key with one point has no segment at all. The blend still takes the count of the longer
    // key, three points of two values, hence 6.
    c.addTime(0, 2, arrayOf({1, 1}), 0);
    c.addTime(10, 2, arrayOf({0, 0, 2, 0, 4, 0}), 0);
    ASSERT_EQ(c.get(10, 2, out), 1);
    ASSERT_EQ(c.get(5, 2, out), 1);
    EXPECT_EQ(out.getCount(), 6u);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

// addTime without values makes its key from the neighbours, either by blending or by copying one
// of them, and returns 0 when the neighbours' flags give it nothing to use or a key already stands
// at that time.
TEST(AnimEdit, DerivingAKeyFollowsItsNeighbours) {
    ZuiAnim a(2, nullptr);
    fillTimedKeys(a, {{10, 0}, {20, 0}, {30, 0}});
    ASSERT_EQ(a.addTime(12, 3), 1);
    ASSERT_EQ(a.getTimeFlag(12), 3);
    // The new key lands at index 1, after the key at 10. Its second x is 10 + 0.2 * 10 = 12, which
    // a copy of either neighbour could not give.
    EXPECT_FLOAT_EQ(a.getKey(1)->values[2], 12) << "the blend at 12";
    EXPECT_EQ(a.addTime(10, 0), 0) << "a key is there";

    ZuiAnim b(2, nullptr);
    fillTimedKeys(b, {{10, 0}, {20, 0}});
    // The same time as above, but with two flag-0 keys and flag 0 asked, gives a copy of the
    // earlier key: x is 10, not 12.
    ASSERT_EQ(b.addTime(12, 0), 1);
    EXPECT_FLOAT_EQ(b.getKey(1)->values[2], 10) << "copies the key at 10";
    ASSERT_EQ(b.addTime(40, 0), 1);
    // The store now holds 10, 12, 20 and 40, so index 3 is the key just made.
    EXPECT_FLOAT_EQ(b.getKey(3)->values[2], 20) << "after every key: copies the last";

    ZuiAnim c(2, nullptr);
    fillTimedKeys(c, {{10, 2}, {20, 2}});
    EXPECT_EQ(c.addTime(5, 0), 0) << "before a flag-2 first key with no flag-0 second";
    EXPECT_EQ(c.addTime(15, 0), 0) << "before a flag-2 last key after a flag-2 key";
}

// Each row runs one edit at time t on a fresh store and checks the result, the complete list of
// times, and the key at t. The list of times shows whether a key was made, and matters most where
// the edit succeeds on a key that stands at another time.
TEST(AnimEdit, ChangeInsertAndRemoveFindOrDeriveTheirKey) {
    enum Op { PointChange, ArrayChange, Insert, Remove };
    struct Row {
        const char* what;
        Op op;
        std::initializer_list<AnimKeySpec> keys;
        float t;
        int create;
        int result;
        std::vector<float> times;
        int pointsAtT; // points of the key at t afterwards (-1: no key there)
    };
    // The two-point keys make the last column readable: a point change keeps 2 points, the array
    // change replaces them with 3, an insert gives 2 + 1 = 3 and a remove leaves 1. With a single
    // key and no create, the edit goes into the key at 10 although t is 20, so the column is -1.
    const Row rows[] = {
        {"one key, create: a new key copying it", PointChange, {{10, 0}}, 20, 1, 1, {10, 20}, 2},
        {"one key, no create: the key itself", PointChange, {{10, 0}}, 20, 0, 1, {10}, -1},
        {"before the first key whatever create", PointChange, {{10, 0}, {20, 0}}, 5, 0, 1, {5, 10, 20}, 2},
        {"after the last key whatever create", PointChange, {{10, 0}, {20, 0}}, 25, 0, 1, {10, 20, 25}, 2},
        {"between keys without create", PointChange, {{10, 0}, {20, 0}}, 15, 0, 0, {10, 20}, -1},
        {"between keys with create", PointChange, {{10, 0}, {20, 0}}, 15, 1, 1, {10, 15, 20}, 2},
        {"array: no key, no create", ArrayChange, {{10, 0}, {20, 0}}, 15, 0, 0, {10, 20}, -1},
        {"array: made with create", ArrayChange, {{10, 0}, {20, 0}}, 15, 1, 1, {10, 15, 20}, 3},
        {"array: the key at t", ArrayChange, {{10, 0}, {20, 0}}, 20, 0, 1, {10, 20}, 3},
        {"insert, one key, no create: into it", Insert, {{10, 0}}, 20, 0, 1, {10}, -1},
        {"insert, one key, create: derived", Insert, {{10, 0}}, 20, 1, 1, {10, 20}, 3},
        {"insert next to a flag-4 key: derived", Insert, {{10, 3}, {20, 4}}, 15, 0, 1, {10, 15, 20}, 3},
        {"insert after a flag-4 last key", Insert, {{10, 0}, {20, 4}}, 25, 0, 1, {10, 20, 25}, 3},
        {"insert between flag-0 keys", Insert, {{10, 0}, {20, 0}}, 15, 0, 0, {10, 20}, -1},
        {"remove with create: derived", Remove, {{10, 0}, {20, 0}}, 15, 1, 1, {10, 15, 20}, 1},
        {"remove next to a flag-4 key", Remove, {{10, 4}, {20, 4}}, 15, 0, 1, {10, 15, 20}, 1},
        {"remove, no key, no create", Remove, {{10, 0}, {20, 0}}, 15, 0, 0, {10, 20}, -1},
        {"remove from the key at t", Remove, {{10, 0}, {20, 0}}, 20, 0, 1, {10, 20}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ZuiAnim a(2, nullptr);
        fillTimedKeys(a, r.keys);
        const float p[2] = {7, 8};
        int result = 0;
        // Point index 1 is used for the change, the insert and the remove alike, so with two
        // values per point the written 7 must turn up at values[2].
        switch (r.op) {
        case PointChange: result = a.change(r.t, p, 1, 2, r.create, 0); break;
        case ArrayChange: result = a.change(r.t, 2, arrayOf({1, 1, 2, 2, 3, 3}), r.create, 0); break;
        case Insert: result = a.insert(r.t, p, 1, 2, r.create, 0); break;
        case Remove: result = a.remove(r.t, 1, r.create, 0); break;
        }
        EXPECT_EQ(result, r.result);
        ZuiIArray<float> times;
        a.getTimes(times);
        EXPECT_EQ(values(times), r.times);
        int k = -1;
        // Comparing floats with == is exact here because the times are small whole numbers that
        // are stored as given.
        for (int i = 0; i < a.numTimes(); i++)
            if (a.getKey(i)->time == r.t) k = i;
        if (r.pointsAtT < 0) continue;
        ASSERT_GE(k, 0);
        EXPECT_EQ(int(a.getKey(k)->values.getCount()) / 2, r.pointsAtT);
        if (result && (r.op == PointChange || r.op == Insert)) {
            EXPECT_EQ(a.getKey(k)->values[2], 7.0f) << "the point written";
        }
    }
}

// These edits work on one store in sequence, so each expected vector starts from the one before
// it. Reordering the calls changes the later results.
TEST(AnimEdit, PointEditsShiftLaterValues) {
    ZuiAnim a(3, nullptr);
    a.addTime(10, 3, arrayOf({1, 2, 3, 4, 5, 6}), 0);
    const float p[2] = {9, 9};
    ASSERT_EQ(a.insert(10, p, 1, 2, 0, 0), 1);
    // Only two of the three values are supplied, so the new point becomes 9, 9, 0. The old second
    // point 4, 5, 6 moves up by three places.
    EXPECT_EQ(values(a.getKey(0)->values), (std::vector<float>{1, 2, 3, 9, 9, 0, 4, 5, 6}));
    EXPECT_EQ(a.insert(10, p, 4, 2, 0, 0), 0) << "past the point count";
    ASSERT_EQ(a.remove(10, 0, 0, 0), 1);
    EXPECT_EQ(values(a.getKey(0)->values), (std::vector<float>{9, 9, 0, 4, 5, 6}));
    EXPECT_EQ(a.remove(10, 5, 0, 0), 1) << "no such point: nothing removed, still 1";
    EXPECT_EQ(a.getKey(0)->values.getCount(), 6u);
    // The key has two points at this stage, so index 2 is just past the last one and the point is
    // appended, again padded to three values.
    ASSERT_EQ(a.addPoint(10, p, 2, 2, 0), 1);
    EXPECT_EQ(values(a.getKey(0)->values), (std::vector<float>{9, 9, 0, 4, 5, 6, 9, 9, 0}));
    EXPECT_EQ(a.addPoint(11, p, 0, 2, 0), 0) << "no key at 11";
    a.addTime(20, 3, arrayOf({1, 1, 1}), 0);
    // An int argument selects the overload that removes point 1 from the keys that have it. A
    // float argument, as in remove(10.0f), removes the key at that time, so the type of the
    // literal decides what is lost.
    ASSERT_EQ(a.remove(1), 1);
    EXPECT_EQ(values(a.getKey(0)->values), (std::vector<float>{9, 9, 0, 9, 9, 0}));
    EXPECT_EQ(a.getKey(1)->values.getCount(), 3u) << "a key without that point keeps its own";
    // The first point of an empty store makes its key and sets the values per point.
    ZuiAnim b;
    const float q[4] = {1, 2, 3, 4};
    // Index 3 is accepted although the store has no points yet. The count 4 becomes the store's
    // values per point, and the last argument becomes the new key's flag.
    ASSERT_EQ(b.addPoint(5, q, 3, 4, 1), 1);
    EXPECT_EQ(b.getValid(), 4);
    EXPECT_EQ(b.getTimeFlag(5), 1);
}

// A cached blend or a hash name that outlived an edit would describe keys that no longer exist, so
// each way of editing must clear both.
TEST(AnimEdit, EveryChangeEmptiesTheCacheAndTheHashName) {
    const float p[2] = {1, 1};
    // A new editing method needs an entry here. Each entry must succeed on a store with flag-0
    // keys at 10 and 20, since the loop expects 1 from it. Both meanings of the one-argument
    // remove are listed: 10.0f takes out a key, 0 takes out the first point.
    const std::function<int(ZuiAnim&)> edits[] = {
        [&](ZuiAnim& a) { return a.addPoint(10, p, 0, 2, 0); },
        [&](ZuiAnim& a) { return a.addTime(12, 0); },
        [&](ZuiAnim& a) { return a.addTime(13, 2, arrayOf({1, 1}), 0); },
        [&](ZuiAnim& a) { return a.change(10, p, 0, 2, 0, 0); },
        [&](ZuiAnim& a) { return a.change(10, 2, arrayOf({1, 1}), 0, 0); },
        [&](ZuiAnim& a) { return a.insert(10, p, 0, 2, 0, 0); },
        [&](ZuiAnim& a) { return a.remove(10, 0, 0, 0); },
        [&](ZuiAnim& a) { return a.remove(10.0f); },
        [&](ZuiAnim& a) { return a.remove(0); },
        [&](ZuiAnim& a) {
            a.retime(1);
            return 1;
        },
    };
    for (const auto& edit : edits) {
        ZuiAnim a(2, nullptr);
        fillTimedKeys(a, {{10, 0}, {20, 0}});
        ZuiIArray<float> out;
        // The read at 15 falls between the keys and therefore leaves a blend in the cache. Without
        // it the check for an empty cache after the edit would pass for any edit.
        a.get(15, 2, out);
        a.setHashName(ZuiName("stroke"));
        ASSERT_NE(a.getCache().getCount(), 0u);
        EXPECT_EQ(edit(a), 1);
        EXPECT_EQ(a.getCache().getCount(), 0u);
        EXPECT_TRUE(a.getHashName().isNull());
    }
}

// ---------------------------------------------------------------------------------------
// Saved forms

std::vector<uint8_t> bigEndianWords(std::initializer_list<float> words) {
    // Shifting the bits out from the top gives the same bytes on any host: 1.0f has the bits
    // 0x3F800000 and becomes 3F, 80, 00, 00. memcpy reads those bits without breaking the aliasing
    // rules.
    std::vector<uint8_t> b;
    for (float f : words) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
    }
    return b;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed write is
// reported and the bytes are still returned, so a comparison after it may fail as well.
std::vector<uint8_t> binaryOf(ZuiAnim& a) {
    ZuiBuffer buffer;
    buffer.allocate(size_t(a.getSize()));
    EXPECT_EQ(a.fillBuffer(0, a.getSize(), buffer), 1);
    const uint8_t* p = static_cast<const uint8_t*>(buffer.getData());
    return std::vector<uint8_t>(p, p + a.getSize());
}

// The length passed to loadBuffer counts 4-byte words, while getSize and fillBuffer count bytes:
// the 32-byte form is read with 8. An empty input still gets a one-byte buffer and a length of 0.
int loadBytes(ZuiAnim& a, const std::vector<uint8_t>& bytes) {
    ZuiBuffer buffer;
    buffer.allocate(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return a.loadBuffer(0, int(bytes.size() / 4), buffer);
}

// The string is one longer than getStringSize, which does not count the terminator. Filling it
// with '#' makes the check on the last character prove that fillString wrote the NUL itself.
std::string textOf(ZuiAnim& a) {
    std::string s(size_t(a.getStringSize()) + 1, '#');
    EXPECT_EQ(a.fillString(&s[0], a.getStringSize()), 1);
    EXPECT_EQ(s.back(), '\0');
    s.pop_back();
    return s;
}

// The words are 1 key, 3 values per point, then time 10, flag 1, value count 3 and the values 1,
// 2, 3: 8 words, 32 bytes. The text is 3 characters for the head, 8 for the time and flag, and 3 *
// 5 for the values, 26 in all.
TEST(AnimForms, OneKeyIsExactlyTheseBytesAndThisText) {
    ZuiAnim a(3, nullptr);
    ASSERT_EQ(a.addTime(10, 3, arrayOf({1, 2, 3}), 1), 1);
    EXPECT_EQ(a.getSize(), 32);
    EXPECT_EQ(binaryOf(a), bigEndianWords({1, 3, 10, 1, 3, 1, 2, 3}));
    EXPECT_EQ(a.getStringSize(), 26);
    EXPECT_EQ(textOf(a), "3;;10.00,1;1.00;2.00;3.00;");

    MessageCapture m;
    char small[27];
    std::memset(small, '#', sizeof small);
    // 25 is one less than the text needs. The refusal must come before the first character is
    // written, which the '#' fill shows.
    EXPECT_EQ(a.fillString(small, 25), 0);
    EXPECT_EQ(m.text(), "error: problem saving uncompressed anim - string too small\n");
    for (char c : small) EXPECT_EQ(c, '#') << "nothing written";
    ZuiBuffer buffer;
    buffer.allocate(32);
    EXPECT_EQ(a.fillBuffer(1, 32, buffer), 0) << "28 bytes of room";
    // Searches instead of comparing, because the capture still holds the message of the refused
    // fillString above.
    EXPECT_NE(m.text().find("error: problem saving anim - buffer too small\n"), std::string::npos);

    ZuiAnim b;
    // White space is dropped even inside a number, so "10.0 0" reads as 10.00 and "2. 00" as 2.00.
    std::string spaced = " 3 ;\n; 10.0 0, 1 ;\t1.00;2. 00;3.00 ;\n";
    ASSERT_EQ(b.loadString(&spaced[0]), 1);
    EXPECT_EQ(textOf(b), "3;;10.00,1;1.00;2.00;3.00;");
    ZuiAnim c;
    ASSERT_EQ(loadBytes(c, bigEndianWords({1, 3, 10, 1, 3, 1, 2, 3})), 1);
    EXPECT_EQ(textOf(c), "3;;10.00,1;1.00;2.00;3.00;");
}

// Each key is introduced by an empty field, which gives the double ';', and a key without points
// ends right after its flag. A store without keys prints only its values per point.
TEST(AnimForms, TextFormsOfSeveralKeys) {
    ZuiAnim a(3, nullptr);
    a.addTime(1, 3, arrayOf({10, 20, 0.5f, 11, 21, 0.5f}), 3);
    EXPECT_EQ(textOf(a), "3;;1.00,3;10.00;20.00;0.50;11.00;21.00;0.50;");
    // An empty array with create set makes a key with no points at all, which is a valid key and
    // must survive the round trip.
    a.change(2, 3, ZuiIArray<float>(), 1, 0);
    EXPECT_EQ(textOf(a), "3;;1.00,3;10.00;20.00;0.50;11.00;21.00;0.50;;2.00,0;");
    ZuiAnim b;
    std::string t = textOf(a);
    ASSERT_EQ(b.loadString(&t[0]), 1);
    EXPECT_EQ(b.numTimes(), 2);
    EXPECT_EQ(b.getKey(1)->values.getCount(), 0u);
    EXPECT_EQ(textOf(b), textOf(a));
    ZuiAnim empty(3, nullptr);
    EXPECT_EQ(textOf(empty), "3;");
}

// Refusal is not all or nothing: keys read before the bad one stay in the store, so a caller that
// gets 0 may still hold keys.
TEST(AnimForms, HostileFormsAreRefusedFromTheBadKeyOn) {
    struct Row {
        const char* fault;
        std::initializer_list<float> words;
        int result;
        int keysKept;
    };
    // In the row with a negative value count, the words after the head 2, 2 are the key 1, 0, 2,
    // 5, 5, which is kept, and then 2, 0, -2, which is refused. Data that merely stops after the
    // head is accepted with what was read. 4e9 does not fit a 32-bit int and is refused, while 2e9
    // fits and counts as cut short.
    const Row rows[] = {
        {"no key", {0, 3}, 0, 0},
        {"negative key count", {-2, 3}, 0, 0},
        {"no value per point", {1, 0, 10, 0, 0}, 0, 0},
        {"negative values per point", {1, -3, 10, 0, 0}, 0, 0},
        {"values per point not finite", {1, NAN, 10, 0, 0}, 0, 0},
        {"negative value count", {2, 2, 1, 0, 2, 5, 5, 2, 0, -2}, 0, 1},
        {"value count not whole points", {2, 2, 1, 0, 2, 5, 5, 2, 0, 3, 1, 2, 3}, 0, 1},
        {"times that do not increase", {2, 2, 1, 0, 2, 5, 5, 1, 0, 2, 6, 6}, 0, 1},
        {"time not finite", {1, 2, INFINITY, 0, 0}, 0, 0},
        {"huge value count", {1, 2, 1, 0, 4e9f, 1, 2}, 0, 0},
        {"huge count, little data", {1, 2, 1, 0, 2e9f, 1, 2, 3}, 1, 1},
        {"truncated in a key's values", {2, 2, 1, 0, 2, 5, 5, 2, 0, 4, 1, 2, 3}, 1, 2},
        {"truncated in a key head", {3, 2, 1, 0, 2, 5, 5, 2, 0}, 1, 1},
        {"header cut", {1}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fault);
        MessageCapture m;
        ZuiAnim a;
        EXPECT_EQ(loadBytes(a, bigEndianWords(r.words)), r.result);
        EXPECT_EQ(a.numTimes(), r.keysKept);
        EXPECT_EQ(m.text(), r.result ? "" : "error: problem loading anim - corrupted input data\n");
        // The loop runs only for rows that kept a key, and those have at least one value per
        // point, so the modulo never divides by zero.
        for (int k = 0; k < a.numTimes(); k++)
            EXPECT_EQ(a.getKey(k)->values.getCount() % unsigned(a.getValid()), 0u);
    }
    // The truncated key keeps the whole points read: (1, 2) of (1, 2, 3, ...).
    ZuiAnim a;
    loadBytes(a, bigEndianWords({2, 2, 1, 0, 2, 5, 5, 2, 0, 4, 1, 2, 3}));
    EXPECT_EQ(values(a.getKey(1)->values), (std::vector<float>{1, 2}));

    struct Text {
        const char* fault;
        const char* text;
        int result;
        int keysKept;
    };
    // Unlike the binary form, which drops an incomplete last point when the data runs out, the
    // text form refuses a key whose values do not fill whole points: one value where the head says
    // 2.
    const Text texts[] = {
        {"no value per point", "0;;1.00,0;", 0, 0},
        {"no number", "x;;1.00,0;", 0, 0},
        {"not whole points", "2;;1.00,0;1.00;2.00;;2.00,0;1.00;", 0, 1},
        {"times that do not increase", "1;;2.00,0;1.00;;2.00,0;1.00;", 0, 1},
        {"time not a number", "1;;abc,0;1.00;", 0, 0},
        {"no keys", "3;", 1, 0},
        {"cut after the flag", "1;;2.00,1", 1, 1},
        {"cut after a time", "1;;2.00", 1, 1},
    };
    for (const Text& r : texts) {
        SCOPED_TRACE(r.fault);
        MessageCapture m;
        ZuiAnim a;
        std::string s = r.text;
        EXPECT_EQ(a.loadString(&s[0]), r.result);
        EXPECT_EQ(a.numTimes(), r.keysKept);
        EXPECT_EQ(m.text(), r.result ? "" : "error: problem loading anim - corrupted input data\n");
    }
}

TEST(AnimForms, AHugeValuesPerPointFromAFormNeverOverflowsAKey) {
    // A form may hold any values per point when its keys are empty; widening points to it
    // later must not pass what a key's array holds (4 points of 2^30 values).
    ZuiAnim a;
    // A writable array, since loadString takes a non-const char pointer and a string literal
    // cannot be passed to it.
    char text[] = "1073741824;;0.00,0;";
    ASSERT_EQ(a.loadString(text), 1);
    ASSERT_EQ(a.getValid(), 1 << 30);
    // Widening four one-value points would need 4 * 2^30 = 2^32 values, which wraps to 0 in a
    // 32-bit count. The call must return 0 and leave the single key in place.
    EXPECT_EQ(a.addTime(1, 1, arrayOf({1, 2, 3, 4}), 0), 0);
    EXPECT_EQ(a.numTimes(), 1);
}

// The fixed seed repeats the same stores on each run. The point count can be 0, so keys without
// values are covered too.
TEST(AnimForms, RandomStoresRoundTrip) {
    std::mt19937 random(1205);
    std::uniform_real_distribution<float> value(-5000, 5000);
    for (int round = 0; round < 40; round++) {
        const int s = 1 + int(random() % 4);
        ZuiAnim a(s, nullptr);
        float t = -100;
        const int keys = 1 + int(random() % 5);
        for (int k = 0; k < keys; k++) {
            // Each step is at least 0.5, so the times increase strictly and stay distinct when
            // printed with two decimals, which the text reader requires.
            t += 0.5f + float(random() % 100);
            ZuiIArray<float> v;
            const int points = int(random() % 6);
            for (int j = 0; j < points * s; j++) v.append(value(random));
            ASSERT_EQ(a.addTime(t, s, v, int(random() % 5)), 1);
        }
        const std::vector<uint8_t> bytes = binaryOf(a);
        ZuiAnim b;
        ASSERT_EQ(loadBytes(b, bytes), 1);
        EXPECT_EQ(binaryOf(b), bytes);
        ASSERT_EQ(b.numTimes(), a.numTimes());
        for (int k = 0; k < a.numTimes(); k++) {
            EXPECT_EQ(b.getKey(k)->time, a.getKey(k)->time);
            EXPECT_EQ(b.getKey(k)->flag, a.getKey(k)->flag);
            EXPECT_EQ(values(b.getKey(k)->values), values(a.getKey(k)->values));
        }
        std::string text = textOf(a);
        std::string copy = text;
        ZuiAnim c;
        ASSERT_EQ(c.loadString(&copy[0]), 1);
        // Only the text is compared exactly, as two decimals lose part of the original values.
        // Reading the text and printing it again must change nothing.
        EXPECT_EQ(textOf(c), text) << "two decimals are kept exactly";
        ASSERT_EQ(c.numTimes(), a.numTimes());
        for (int k = 0; k < a.numTimes(); k++) {
            // Rounding to two decimals moves a number by at most 0.005. The values get a slightly
            // wider 0.0051 for float rounding, whose steps near 5000 are about 0.0005.
            EXPECT_NEAR(c.getKey(k)->time, a.getKey(k)->time, 0.005);
            ASSERT_EQ(c.getKey(k)->values.getCount(), a.getKey(k)->values.getCount());
            for (unsigned j = 0; j < a.getKey(k)->values.getCount(); j++)
                EXPECT_NEAR(c.getKey(k)->values[j], a.getKey(k)->values[j], 0.0051);
        }
    }
}

TEST(AnimForms, TheDumpPrintsKeysAndCache) {
    ZuiAnim a(2, nullptr);
    a.addTime(10, 2, arrayOf({1, 2}), 4);
    a.addTime(20, 2, arrayOf({3, 4}), 4);
    ZuiIArray<float> out;
    // This read puts a blend in the cache, and the dump's last line prints it: the mean of (1,2)
    // and (3,4) is (2,3).
    a.get(15, 2, out);
    MessageCapture m;
    a.dump();
    // The text is compared character by character, so the spelling has to match what dump prints.
    EXPECT_EQ(m.text(), "\tAt time 10.0: (F)  1.00 2.00\n\tAt time 20.0: (F)  3.00 4.00\n"
                        "Clibpoard, time = 15.00 :  2.00 3.00\n");
}

// ---------------------------------------------------------------------------------------
// The key-time curve and plugs

struct AnimCurves : ::testing::Test {
    ZuiNode* node = nullptr;
    ZuiPlug* counts = nullptr;
    ZuiPlug* keyFrames = nullptr;
    // A new node for each test keeps curve keys from leaking between tests. The notify flag is
    // switched on so that a test can see whether it is still on after the store has written to the
    // plug.
    void SetUp() override {
        ZuiCmplr::initialize();
        node = new ZuiNode;
        node->setName(ZuiName("AnimCurves"), 1);
        node->addPlug(ZuiName("time"), ZuiPlug::FloatType, ZuiPlug::Input)->set(1.0f);
        counts = node->addPlug(ZuiName("counts"), ZuiPlug::FloatType, ZuiPlug::Input);
        keyFrames = node->addPlug(ZuiName("keyFrames"), ZuiPlug::FloatType, ZuiPlug::Input);
        keyFrames->setNotify(1);
    }
    // This runs after the test body, so stores declared there have already released their counts
    // when the node goes away.
    void TearDown() override { delete node; }
    ZuiCurve* countCurve() { return ZuiCurveManager::getCurve(counts, 1); }
    // A curve key's value is the number of flagged store keys at that frame, so a missing curve
    // key reads as 0.
    double countAt(double frame) {
        ZuiCV* cv = countCurve()->getCV(frame);
        return cv ? cv->val : 0;
    }
};

// Two stores share one curve, which therefore has to count rather than mark: flags 1 and 3 at
// frame 10 make 2, and removing one key must leave the other's count. The curve key disappears
// when its count reaches 0.
TEST_F(AnimCurves, FlaggedKeysCountOnTheSharedCurve) {
    ZuiCurve* curve = countCurve();
    ZuiAnim a(2, curve), b(2, curve);
    a.addTime(10, 2, arrayOf({1, 1}), 1);
    b.addTime(10, 2, arrayOf({1, 1}), 3);
    EXPECT_EQ(countAt(10), 2);
    a.addTime(5, 2, arrayOf({1, 1}), 0);
    EXPECT_EQ(curve->getNbCVs(), 1) << "flag-0 keys leave the curve alone";
    ASSERT_EQ(a.remove(10.0f), 1);
    EXPECT_EQ(countAt(10), 1);
    ASSERT_EQ(b.remove(10.0f), 1);
    EXPECT_EQ(curve->getNbCVs(), 0);
    {
        ZuiAnim c(2, curve);
        c.addTime(30, 2, arrayOf({1, 1}), 4);
        ZuiIArray<float> v;
        std::string text = "2;;40.00,2;1.00;1.00;";
        c.loadString(&text[0]);
        // The key at 30 was there before the load and still counts after it.
        EXPECT_EQ(countAt(30), 1);
        EXPECT_EQ(countAt(40), 1) << "keys read count too";
    }
    EXPECT_EQ(curve->getNbCVs(), 0) << "the destructor released its counts";
}

// getKeyFrames writes the store's times to the plug's curve and setKeyFrames brings edits of that
// curve back, returning 1 only when something changed.
TEST_F(AnimCurves, KeyTimesGoToAPlugAndComeBack) {
    ZuiAnim a(2, nullptr);
    fillTimedKeys(a, {{10, 3}, {20, 3}, {30, 3}});
    ASSERT_EQ(a.getKeyFrames(keyFrames), 1);
    EXPECT_TRUE(keyFrames->getFlag(ZuiPlug::Notify)) << "the notify flag as it was";
    ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->getNbCVs(), 3);
    EXPECT_EQ(curve->getNthCV(1)->key, 20);

    EXPECT_EQ(a.setKeyFrames(keyFrames), 0) << "nothing moved";
    // Moves the middle key from 20 to 22. The store must follow by retiming its own key, so the
    // count stays at three.
    curve->setCV(curve->getNthCV(1), 22, 1, 1);
    EXPECT_EQ(a.setKeyFrames(keyFrames), 1);
    ZuiIArray<float> times;
    a.getTimes(times);
    EXPECT_EQ(values(times), (std::vector<float>{10, 22, 30}));
    EXPECT_TRUE(keyFrames->getFlag(ZuiPlug::Notify));

    // A curve key removed takes the store's key along.
    curve->removeCV(curve->getNthCV(2), 1);
    EXPECT_EQ(a.setKeyFrames(keyFrames), 1);
    a.getTimes(times);
    EXPECT_EQ(values(times), (std::vector<float>{10, 22}));
}

// The new key's flag comes from the keys around it: 0 between two flag-0 keys, 3 between 0 and 3,
// and 4 between two flag-4 keys.
TEST_F(AnimCurves, ACurveKeyAddedDerivesAKeyFlaggedByItsNeighbours) {
    struct Row {
        int before, after, flag;
    };
    for (const Row& r : {Row{0, 0, 0}, Row{0, 3, 3}, Row{4, 4, 4}}) {
        SCOPED_TRACE(r.flag);
        ZuiAnim a(2, nullptr);
        fillTimedKeys(a, {{10, r.before}, {20, r.after}});
        // The rows share one plug, so the times are written again for each store before the curve
        // is fetched and given its extra key at 15.
        a.getKeyFrames(keyFrames);
        ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 0);
        curve->addCV(15, 1, 1);
        ASSERT_EQ(a.setKeyFrames(keyFrames), 1);
        ASSERT_EQ(a.numTimes(), 3);
        EXPECT_EQ(a.getTimeFlag(15), r.flag);
    }
}

} // namespace
