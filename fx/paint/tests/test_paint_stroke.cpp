// The paint stroke: the tool rules, the first key's flag, the brush rectangle, the trimmed
// point list and its count, the key-flag queries, the debugging print, and the chained
// content hash (expected values worked out from the hash's definition, word by word).
#include "ZuiRStroke.h"

#include "ZuiCmplr.h"
#include "ZuiMDA.h"
#include "ZuiRetoucher.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::vector<float> strokeValues(const ZuiIArray<float>& a) {
    return std::vector<float>(a.begin(), a.end());
}

// A stroke of the given points (x, y, pressure) in one key at frame 1.
void drawPoints(ZuiRStroke& s, std::initializer_list<float> xyp) {
    std::vector<float> v(xyp);
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        s.addPointValues(int(i / 3), 1, v[i], v[i + 1], v[i + 2], 0, 0, 0);
}

struct PaintStroke : ::testing::Test {
    ZuiRetoucher* node = nullptr;
    void SetUp() override {
        ZuiCmplr::initialize();
        node = new ZuiRetoucher;
    }
    void TearDown() override { delete node; }
};

TEST_F(PaintStroke, ToolRules) {
    struct Row {
        int tool, useSource, sourceInput, parallel;
        bool colourKept, offsetsKept;
        int toolFlag;
    };
    const Row rows[] = {
        {1, 0, 9, 1, true, true, 0},   {2, 1, 0, 0, false, false, 0},
        {3, 1, 1, 1, false, false, 0}, {4, 1, 2, 1, false, false, 0},
        {5, 1, 0, 0, false, true, 0},  {6, 0, 9, 1, true, true, 1},
        {7, 0, 9, 1, true, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        ZuiRStroke s(node, nullptr);
        s.sourceInput = 9;
        s.red = 0.5f;
        s.alpha = 0.25f;
        s.xOff = 7;
        s.yOff = 8;
        s.continuous = 0;
        s.snapshot = 1;
        s.makeOwnPlug(ZuiRStroke::Green)->set(ZuiName("script.time"));
        s.makeOwnPlug(ZuiRStroke::XOff)->set(ZuiName("script.time"));
        const int plugs = node->getNbPlugs();
        s.tool = r.tool;
        s.initializeTool();
        EXPECT_EQ(s.useSource, r.useSource);
        EXPECT_EQ(s.sourceInput, r.sourceInput);
        EXPECT_EQ(s.parallel, r.parallel);
        EXPECT_EQ(s.continuous, 1);
        EXPECT_EQ(s.snapshot, 0);
        EXPECT_EQ(s.toolFlag, r.toolFlag);
        EXPECT_EQ(s.red, r.colourKept ? 0.5f : 0.0f);
        EXPECT_EQ(s.alpha, r.colourKept ? 0.25f : 0.0f);
        EXPECT_EQ(s.ownPlug(ZuiRStroke::Green) != nullptr, r.colourKept);
        EXPECT_EQ(s.xOff, r.offsetsKept ? 7.0f : 0.0f);
        EXPECT_EQ(s.yOff, r.offsetsKept ? 8.0f : 0.0f);
        EXPECT_EQ(s.ownPlug(ZuiRStroke::XOff) != nullptr, r.offsetsKept);
        EXPECT_EQ(node->getNbPlugs(), plugs - !r.colourKept - !r.offsetsKept)
            << "destroyed plugs leave the node";
    }
}

TEST_F(PaintStroke, TheFirstKeyFollowsThePaintFrameMode) {
    const int flags[] = {0, 3, 4};
    for (int mode = 0; mode < 3; mode++) {
        ZuiRStroke s(node, nullptr);
        s.addPointValues(0, 5, 1, 2, 0.5f, 0, mode != 0, mode == 2);
        ASSERT_EQ(s.numTimes(), 1);
        EXPECT_EQ(s.getTimeFlag(5), flags[mode]);
        EXPECT_EQ(s.getValid(), 3);
        s.addPointValues(1, 5, 3, 4, 0.7f, 0, 0, 0);
        EXPECT_EQ(s.numPoints(5), 2);
        // Nothing is stored at a time where the keyed store has no key.
        s.addPointValues(2, 9, 3, 4, 0.7f, 0, 0, 0);
        EXPECT_EQ(s.numTimes(), 1);
        EXPECT_EQ(s.getKey(0)->values.getCount(), 6u);
    }
    // An existing point is changed in place, a missing one added only when asked.
    ZuiRStroke s(node, nullptr);
    drawPoints(s, {0, 0, 1, 10, 0, 1});
    s.addPointValues(0, 1, 5, 5, 0.5f, 0, 0, 0);
    EXPECT_EQ(strokeValues(s.getKey(0)->values), (std::vector<float>{5, 5, 0.5f, 10, 0, 1}));
    s.addPointValues(5, 1, 9, 9, 9, 0, 0, 0);
    EXPECT_EQ(s.numPoints(1), 2);
}

TEST_F(PaintStroke, TheRectangleTruncatesTowardZero) {
    ZuiRStroke s(node, nullptr);
    ZuiIRect r(1, 2, 3, 4);
    s.getRect(1, r);
    EXPECT_EQ(r, ZuiIRect(1, 2, 3, 4)) << "no points: unchanged";
    drawPoints(s, {10, 20, 1});
    s.size = 30;
    s.aspect = -2;
    s.getRect(1, r);
    EXPECT_EQ(r, ZuiIRect(-5, -10, 25, 50));
    s.size = 3;
    s.aspect = 1;
    s.getRect(1, r);
    EXPECT_EQ(r, ZuiIRect(8, 18, 11, 21)) << "8.5 and 11.5 truncated";
    drawPoints(s, {10, 20, 1, -0.9f, 20, 1, 30.2f, 40.7f, 1});
    s.getRect(1, r);
    EXPECT_EQ(r, ZuiIRect(-2, 18, 31, 42)) << "-2.4 becomes -2, not -3";
}

TEST_F(PaintStroke, TrimmedPointLists) {
    struct Row {
        float inPt, outPt;
        std::initializer_list<float> points;
        int first;
        int result;
        std::vector<float> out;
        int drawPoints;
    };
    const Row rows[] = {
        {0, 50, {0, 0, 0.2f, 100, 0, 0.8f}, 0, 1, {0, 0, 0.2f, 50, 0, 0.8f}, 1},
        {25, 75, {0, 0, 0.2f, 100, 0, 0.8f}, 0, 1, {25, 0, 0.8f, 75, 0, 0.8f}, 1},
        {75, 25, {0, 0, 0.2f, 100, 0, 0.8f}, 0, 1, {25, 0, 0.8f, 75, 0, 0.8f}, 1},
        // A longer stroke: the cut at 12 takes the next point's pressure, the point after
        // the cut the pressure of the point after it, the points between their own.
        {30, 80, {0, 0, .1f, 10, 0, .2f, 20, 0, .3f, 30, 0, .4f, 40, 0, .5f}, 0, 1,
         {12, 0, .3f, 20, 0, .4f, 30, 0, .4f, 32, 0, .5f}, 3},
        {30, 80, {0, 0, .1f, 10, 0, .2f, 20, 0, .3f, 30, 0, .4f, 40, 0, .5f}, 4, 1,
         {12, 0, .3f, 20, 0, .4f, 32, 0, .5f}, 1},
        {0, 100 * 35.0f / 40, {0, 0, .1f, 10, 0, .2f, 20, 0, .3f, 30, 0, .4f, 40, 0, .5f}, 0, 1,
         {0, 0, .1f, 10, 0, .2f, 20, 0, .3f, 30, 0, .4f, 35, 0, .5f}, 4},
        // A cut exactly on a point ends there.
        {0, 50, {0, 0, .1f, 10, 0, .2f, 20, 0, .3f}, 0, 1, {0, 0, .1f, 10, 0, .2f}, 2},
        // Equal distances: nothing.
        {50, 50, {0, 0, 1, 100, 0, 1}, 0, 0, {}, 1},
        {10, 60, {5, 5, 1}, 0, 0, {}, 1},
        // Repeated points make segments of length 0.
        {25, 75, {0, 0, .1f, 0, 0, .2f, 100, 0, .3f, 100, 0, .4f}, 0, 1,
         {25, 0, .3f, 75, 0, .3f}, 1},
        // Untrimmed: the list from `first`, point by point or in one read.
        {0, 100, {0, 0, 1, 1, 0, 1, 2, 0, 1}, 1, 1, {1, 0, 1, 2, 0, 1}, 3},
        {0, 100, {0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 5, 0, 1, 6, 0, 1}, 1, 1,
         {1, 0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 5, 0, 1, 6, 0, 1}, 7},
        {0, 100, {0, 0, 1, 1, 0, 1}, 0, 1, {0, 0, 1, 1, 0, 1}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.inPt << "-" << r.outPt << " first " << r.first);
        ZuiRStroke s(node, nullptr);
        drawPoints(s, r.points);
        s.inPt = r.inPt;
        s.outPt = r.outPt;
        ZuiIArray<float> out;
        out.append(-1);
        EXPECT_EQ(s.getPointValues(1, r.first, out), r.result);
        const std::vector<float> got = strokeValues(out);
        ASSERT_EQ(got.size(), r.out.size());
        for (size_t j = 0; j < got.size(); j++) EXPECT_NEAR(got[j], r.out[j], 1e-4) << j;
        EXPECT_EQ(s.numDrawPoints(1, r.first), r.drawPoints);
    }
    // Past the point count, or at a time without points: the output stays.
    ZuiRStroke s(node, nullptr);
    drawPoints(s, {0, 0, 1, 100, 0, 1});
    s.inPt = 10;
    ZuiIArray<float> out;
    out.append(7);
    EXPECT_EQ(s.getPointValues(1, 2, out), 1);
    EXPECT_EQ(strokeValues(out), std::vector<float>{7});
    ZuiRStroke keyed(node, nullptr);
    keyed.addPointValues(0, 1, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(keyed.getPointValues(2, 0, out), 1);
    EXPECT_EQ(strokeValues(out), std::vector<float>{7});
    EXPECT_EQ(keyed.numDrawPoints(2, 0), 0);
    keyed.inPt = 10;
    EXPECT_EQ(keyed.numDrawPoints(2, 0), 0);
}

TEST_F(PaintStroke, ATailOfPointsOfTwoValuesIsReadPointByPoint) {
    // Points of two values blended between two keys: the whole list at the time holds fewer
    // values than the count of points asks for three each.
    ZuiRStroke s(node, nullptr);
    ZuiIArray<float> a, b;
    for (int i = 0; i < 7; i++) {
        a.append(float(i)), a.append(0);
        b.append(float(i)), b.append(10);
    }
    ASSERT_EQ(s.addTime(0, 2, a, 0), 1);
    ASSERT_EQ(s.addTime(10, 2, b, 0), 1);
    ZuiIArray<float> out;
    out.append(-1);
    ASSERT_EQ(s.getPointValues(5, 1, out), 1);
    std::vector<float> want;
    for (int i = 1; i < 7; i++) want.insert(want.end(), {float(i), 5, 0});
    EXPECT_EQ(strokeValues(out), want);
}

TEST_F(PaintStroke, KeyFlagQueries) {
    ZuiRStroke s(node, nullptr);
    s.addPointValues(0, 1, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(s.isInterpolated(), 0);
    EXPECT_EQ(s.isContinuous(), 0);
    s.addTime(5, 4);
    EXPECT_EQ(s.isInterpolated(), 1) << "a point change makes it look again";
    s.addTime(9, 0);
    EXPECT_EQ(s.isContinuous(), 1);
}

TEST_F(PaintStroke, DumpText) {
    ZuiRStroke s(node, nullptr);
    s.tool = 6;
    s.continuous = 1;
    s.makeOwnPlug(ZuiRStroke::Tool);
    s.makeOwnPlug(ZuiRStroke::InPt);
    s.makeOwnPlug(ZuiRStroke::YOff);
    s.addPointValues(0, 1, 1, 2, 0.5f, 0, 1, 0);
    MessageCapture m;
    s.dumpStroke();
    EXPECT_EQ(m.text(), "Tool :  unknown (6)  size = 30.00, aspect = 1.00; colors: 1.00, 1.00, 1.00, "
                        "1.00; tool = 6\n inPt = 0.00, outPt = 100.00;  continuous is 1\n"
                        "Have plugs for: inPt, tool, yOff, \n\tAt time 1.0: (f)  1.00 2.00 0.50\n");
    s.tool = 2;
    MessageCapture m2;
    s.dumpStroke();
    EXPECT_EQ(m2.text().compare(0, 16, "Tool :  smudge  "), 0) << m2.text();
}

uint32_t wordOf(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST_F(PaintStroke, TheHashChainsParametersAndPoints) {
    ZuiRStroke s(node, nullptr);
    s.tool = 1;
    s.mask = 15;
    s.size = 20;
    s.red = 0.5f;
    s.addPointValues(0, 3, 10, 20, 0.5f, 0, 1, 0);
    s.addPointValues(1, 3, 12, 21, 0.75f, 0, 0, 0);
    auto H = ZuiMDA::teaHash32;
    auto head = [&](uint32_t seed, float a, float b) {
        uint32_t h = H(seed, 1, 15, 0, wordOf(a), wordOf(b));
        h = H(h, wordOf(20), wordOf(1), wordOf(-50), wordOf(-50), wordOf(1));
        h = H(h, wordOf(0.5f), wordOf(1), wordOf(1), wordOf(0), wordOf(100));
        return H(h, wordOf(1), wordOf(1.0f), 0, 0, 0);
    };
    uint32_t want = head(77, 1, 1);
    want = H(want, wordOf(10), wordOf(20), wordOf(0.5f), 0, 0);
    want = H(want, wordOf(12), wordOf(21), wordOf(0.75f), 0, 0);
    EXPECT_EQ(s.genHash(77, 1, 1, 3), 1) << "a new time and a new hash";
    EXPECT_EQ(s.hash, want);
    EXPECT_EQ(s.hashedPoints, 2);

    // A new point at the same time is folded in; the result is 0.
    s.addPointValues(2, 3, 14, 22, 1, 0, 0, 0);
    EXPECT_EQ(s.genHash(77, 1, 1, 3), 0);
    want = H(want, wordOf(14), wordOf(22), wordOf(1), 0, 0);
    EXPECT_EQ(s.hash, want);
    EXPECT_EQ(s.hashedPoints, 3);

    // A new time with nothing in force there: a full pass over no points.
    uint32_t empty = head(77, 1, 1);
    EXPECT_EQ(s.genHash(77, 1, 1, 4), 1);
    EXPECT_EQ(s.hash, empty);
    EXPECT_EQ(s.genHash(77, 1, 1, 5), 0) << "a new time, the same hash";

    // Own plugs refresh the stored values on a full pass, which empties the saved text.
    s.makeOwnPlug(ZuiRStroke::Size)->set(ZuiName("4*5+1"));
    s.setHashName(ZuiName("saved"));
    s.hashedPoints = 0;
    s.genHash(77, 1, 1, 5);
    EXPECT_EQ(s.size, 21);
    EXPECT_TRUE(s.getHashName().isNull());
}

} // namespace
