// The warp engine over several workers: the same image as on one worker for every depth,
// quality and sampling and for strips of several heights; the rows a strip's lattice of
// samples reaches are filled once before the shares start, shares that still need rows not
// yet cached stop, and the forking thread fills once for all of them; every worker count makes
// the same image; a failing input stops the strip and raises the interrupt.
#include "ZuiMoveCornerPin.h"
#include "ZuiMoveMove2D.h"
#include "ZuiOrient.h"
#include "warp_kit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class WarpThreads : public FxTest {
protected:
    KitWarp* warpOf(ZuiPlug* in, int quality) {
        KitWarp* w = make<KitWarp>();
        w->getIn()->connect(in);
        w->getSettings()->quality()->set(quality);
        return w;
    }
    // A bilinear turn by 30 degrees about (cx, cy).
    ZuiIPlug* turned(ZuiPlug* in, float cx, float cy) {
        ZuiMoveMove2D* n = make<ZuiMoveMove2D>();
        n->getIn()->connect(in);
        n->getSettings()->quality()->set(1);
        n->getXCenter()->set(cx);
        n->getYCenter()->set(cy);
        n->getAngle()->set(30.0f);
        return n->getOut();
    }
    // A bilinear warp whose column 203 reads 150 rows below, the others at their own place.
    ZuiIPlug* spiked(ZuiPlug* in) {
        KitWarp* k = warpOf(in, 1);
        k->map = KitMap::Spike;
        k->spike = 203;
        k->dy = 150;
        return k->getOut();
    }
    // A 16-bit plate whose domain is the whole frame.
    static GenParams plate(int width, int height, int seed) {
        GenParams g;
        g.width = width;
        g.height = height;
        g.bytes = 2;
        g.seed = seed;
        g.dod = ZuiIRect(0, 0, width, height);
        return g;
    }
};

TEST_F(WarpThreads, SameImageForAnyWorkerCount) {
    const struct {
        const char* name;
        std::function<void(KitWarp*)> set;
    } warps[] = {
        {"identity", [](KitWarp*) {}},
        {"shift", [](KitWarp* w) { w->dx = 2.3f; w->dy = -5.6f; }},
        {"far shift", [](KitWarp* w) { w->dx = -3.5f; w->dy = 70.25f; }},
        {"supersampled", [](KitWarp* w) {
             w->map = KitMap::Rows;
             w->count = 2;
             w->getMaxSamples()->set(2);
             w->getOverSampling()->set(3);
         }},
    };
    std::vector<WorkerCase> table;
    for (const auto& w : warps)
        for (int quality : {0, 1}) {
            auto set = w.set;
            table.push_back({w.name, 31, [this, set, quality](ZuiPlug* in) {
                                 KitWarp* k = warpOf(in, quality);
                                 set(k);
                                 return k->getOut();
                             }});
        }
    expectSameForAnyWorkerCount(table);
}

// The matrix transforms' warp nodes and Orient.
TEST_F(WarpThreads, WarpNodesAndOrientAreTheSameForAnyWorkerCount) {
    static const ZuiV2<float> pins[4] = {{5, 2}, {90, 8}, {80, 30}, {12, 25}};
    static ZuiM3f pin;
    ZuiMoveCornerPin::pinMatrix(pin, pins, 97, 33);
    std::vector<WorkerCase> table;
    for (int quality : {0, 1}) {
        table.push_back({"rotation", 31, [this, quality](ZuiPlug* in) {
                             ZuiMoveMove2D* n = make<ZuiMoveMove2D>();
                             n->getIn()->connect(in);
                             n->getSettings()->quality()->set(quality);
                             n->getXCenter()->set(48.5f);
                             n->getYCenter()->set(16.5f);
                             n->getAngle()->set(30.0f);
                             n->getXScale()->set(0.7f);
                             n->getXPan()->set(3.25f);
                             return n->getOut();
                         }});
        table.push_back({"corner pin", 31, [this, quality](ZuiPlug* in) {
                             ZuiMoveCornerPin* n = make<ZuiMoveCornerPin>();
                             n->getIn()->connect(in);
                             n->getSettings()->quality()->set(quality);
                             n->getMatrix()->set(static_cast<void*>(&pin));
                             return n->getOut();
                         }});
    }
    for (const char* turn : {"1", "2", "-1"})
        table.push_back({"orient", 31, [turn](ZuiPlug* in) { return Orient(in, turn, "1", "0"); }});
    expectSameForAnyWorkerCount(table);
}

// The first strip of two rows: the rows its samples reach are filled once, before the
// shares start.
TEST_F(WarpThreads, SharesThatNeedRowsCauseOneFill) {
    const GenParams g = plate(40, 100, 5);
    TestGen* gen = makeGen(g);
    ZuiThread::setMaxThread(8);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        KitWarp* w = warpOf(gen->getOut(), quality);
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 40, 100), 15);
        ASSERT_EQ(p.pull(0, 2), &p.req);
        EXPECT_EQ(w->fillCount(), 1);
        // Every row right.
        Puller q(w->getOut());
        q.begin(ZuiIRect(0, 0, 40, 100), 15);
        w->bgnExec();
        ASSERT_TRUE(q.pullAll(9));
        EXPECT_TRUE(pixelsMatch<uint16_t>(q, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
}

// A strip whose samples reach many cell rows below it (a turn of a wide image) is filled in
// one go before the shares start, where one worker fills one cell row at a time as its
// fetches need them; a sample the lattice of samples misses (one column reading far below
// the others) still stops its share for more fills. The image is the one worker's either way.
TEST_F(WarpThreads, TheRowsAStripReachesAreFilledBeforeTheSharesStart) {
    TestGen* gen = makeGen(plate(400, 300, 9));
    const struct {
        const char* name;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
        bool latticeSeesAll; // every row the strip needs is reached by the lattice
    } cases[] = {
        {"rotation by 30 degrees", [this](ZuiPlug* in) { return turned(in, 200.0f, 150.0f); },
         true},
        {"column 203 reading 150 rows below", [this](ZuiPlug* in) { return spiked(in); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiIPlug* out = c.make(gen->getOut());
        ZuiTCache* cache = dynamic_cast<ZuiTCache*>(out->getOwner());
        ASSERT_NE(cache, nullptr);
        // The fills of the first strip of 40 rows with one worker, then with eight.
        int fills[2];
        for (int k = 0; k < 2; k++) {
            ZuiThread::setMaxThread(k == 0 ? 1 : 8);
            cache->bgnExec();
            Puller p(out);
            p.begin(ZuiIRect(0, 0, 400, 300), 15);
            const int before = cache->fillCount();
            ASSERT_EQ(p.pull(0, 40), &p.req);
            fills[k] = cache->fillCount() - before;
        }
        EXPECT_GT(fills[0], 1);
        if (c.latticeSeesAll)
            EXPECT_EQ(fills[1], 1);
        else
            EXPECT_GT(fills[1], 1);
        // The whole frame, against one worker's.
        expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 400, 300), {40, 40, 7}, true, 15);
    }
}

// The rows of a strip are dealt out in groups by the worker count: every count from 1 to 8
// makes the one-worker image, for strips whose rows are many groups per worker, a few, or
// fewer than the workers, and for a warp whose shares stop and resume for fills.
TEST_F(WarpThreads, EveryWorkerCountMakesTheSameImage) {
    TestGen* gen = makeGen(plate(300, 200, 4));
    const struct {
        const char* name;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    } cases[] = {
        {"rotation by 30 degrees", [this](ZuiPlug* in) { return turned(in, 150.0f, 100.0f); }},
        {"column 203 reading 150 rows below", [this](ZuiPlug* in) { return spiked(in); }},
    };
    for (const auto& c : cases)
        for (int strip : {200, 40, 7, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", strips of " + std::to_string(strip));
            ZuiIPlug* out = c.make(gen->getOut());
            std::vector<unsigned char> first;
            for (int workers = 1; workers <= 8; workers++) {
                ZuiThread::setMaxThread(workers);
                out->getOwner()->bgnExec();
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 300, 200), 15);
                ASSERT_TRUE(p.pullAll(strip)) << workers << " workers";
                out->getOwner()->endExec();
                if (workers == 1)
                    first = p.color;
                else
                    EXPECT_EQ(p.color, first) << workers << " workers";
            }
        }
}

TEST_F(WarpThreads, AFailingInputStopsTheStrip) {
    GenParams g;
    g.width = 40;
    g.height = 100;
    g.dod = ZuiIRect(0, 0, 40, 100);
    TestGen* gen = makeGen(g);
    ZuiThread::setMaxThread(8);
    KitWarp* w = warpOf(gen->getOut(), 1);
    w->dy = 80;
    gen->failFrom = 1;
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 40, 100), 15);
    EXPECT_EQ(p.pull(0, 8), nullptr);
    EXPECT_TRUE(w->checkInterrupt());
}

} // namespace
