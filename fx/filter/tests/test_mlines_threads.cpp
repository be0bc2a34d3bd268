// The line-filter base on the worker pool: each row split into the column shares
// [k·w/n, (k+1)·w/n) of n shares, each segment reading its own window columns (also in a strip of depth
// alone), and the same image with any worker count.
#include "mlines_kit.h"

#include <algorithm>

namespace {

// Tests how a line filter's rows are divided among worker threads. The fixture puts a shift node
// on a generated image; a test pulls the result through a Puller, then checks the pixels against
// the shifted source, or the segments the node recorded against the share formula. The last test
// hands a set of node builders to the kit, which compares their images between worker counts.
class MLinesWorkers : public FxTest {
protected:
    TestShift* shiftOf(TestGen* gen, int l, int r, int b, int t, int dx, int dy) {
        TestShift* s = make<TestShift>();
        s->getIn()->connect(gen->getOut());
        s->setWindow(l, r, b, t);
        s->dx->set(dx);
        s->dy->set(dy);
        return s;
    }
};

TEST_F(MLinesWorkers, RowsSplitIntoColumnSharesThatFindTheirColumns) {
    GenParams g;
    g.width = 53;
    g.height = 9;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, 53, 9);
    // The four colour bits alone, then with bit 4 added, then bit 4 alone, so that a strip without
    // any colour channel is covered too.
    for (int channels : {15, 31, 16}) {
        SCOPED_TRACE(channels);
        // A new node for each mask starts without recorded segments, which the exact count below
        // relies on.
        TestShift* s = shiftOf(makeGen(g), 2, 3, 1, 1, 3, -1);
        ZuiThread::setMaxThread(8);
        Puller p;
        driveResult(p, s);
        p.begin(ZuiIRect(0, 0, 53, 9), channels, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(3));
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, channels, [&](int x, int y, int c) {
            return windowValue(g, 0, x + 3, y - 1, c);
        }));
        // Row by row, share k of n computed columns [k·w/n, (k+1)·w/n), every share once.
        const int n = int(ZuiThread::m_sharesFor(ZuiThread::m_nproc(), 53));
        ASSERT_EQ(s->segments.size(), size_t(9) * size_t(n));
        std::vector<int> perShare(size_t(n), 0);
        for (const TestShift::Segment& seg : s->segments) {
            // With n = 8, share 3 runs from 159 / 8 = 19 to 212 / 8 = 26, seven columns; share 4
            // starts at 26, so neighbours neither overlap nor leave a gap.
            const int k = seg.share, c0 = k * 53 / n, c1 = (k + 1) * 53 / n;
            ASSERT_LT(k, n);
            perShare[size_t(k)]++;
            EXPECT_EQ(seg.column, c0) << "share " << k;
            EXPECT_EQ(seg.width, c1 - c0) << "share " << k;
        }
        for (int count : perShare) EXPECT_EQ(count, 9);
    }
}

TEST_F(MLinesWorkers, EmptySharesAreNotComputed) {
    GenParams g;
    g.width = 3;
    g.height = 4;
    g.dod = ZuiIRect(0, 0, 3, 4);
    TestShift* s = shiftOf(makeGen(g), 1, 1, 1, 1, 0, 0);
    ZuiThread::setMaxThread(8);
    Puller p;
    driveResult(p, s);
    p.begin(ZuiIRect(0, 0, 3, 4), 15);
    ASSERT_TRUE(p.pullAll());
    for (const TestShift::Segment& seg : s->segments) EXPECT_GT(seg.width, 0);
    // Even when cut into eight, three columns leave only shares 2, 5 and 7 with a width, one
    // column each; over four rows that makes 12.
    EXPECT_EQ(s->segments.size(), 12u) << "three columns: three shares per row";
}

TEST_F(MLinesWorkers, SameImageForAnyWorkerCount) {
    // Each shift below lies on a corner of its window, such as (-3, -2) in a window reaching 3
    // left and 2 down, so segments read the furthest column and row they may.
    expectSameForAnyWorkerCount({
        {"a window pixel below left", 31,
         [this](ZuiPlug* in) {
             TestShift* s = make<TestShift>();
             s->getIn()->connect(in);
             s->setWindow(3, 1, 2, 2);
             s->dx->set(-3);
             s->dy->set(-2);
             return s->getOut();
         }},
        {"five rows per fork", 31,
         [this](ZuiPlug* in) {
             TestShift* s = make<TestShift>();
             s->getIn()->connect(in);
             s->setWindow(2, 2, 1, 3);
             s->dx->set(2);
             s->dy->set(-1);
             s->rowsPerFork = 5;
             return s->getOut();
         }},
        {"a float window, above right, mode 1", 15,
         [this](ZuiPlug* in) {
             TestShift* s = make<TestShift>();
             s->getIn()->connect(in);
             s->setWindow(0, 4, 0, 3, 1, 1);
             s->dx->set(4);
             s->dy->set(3);
             return s->getOut();
         }},
    });
}

} // namespace
