// The Tracker's output over the worker pool: its input's pixels and identity at every depth,
// with one worker and with eight; Stabilize and MatchMove over the pool, against their inner
// transforms (and composite) built on their own.
#include "ZuiBlur.h"
#include "ZuiBytes.h"
#include "ZuiMatchMove.h"
#include "ZuiOver.h"
#include "ZuiStabilize.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "plate_kit.h"
#include "script_kit.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

class TrackerThreadsTest : public ScriptThreadTest {};

// The values of our W x H pass at `bytes`, against those of the same transform built on its
// own: up to one step of the depth apart (the pan's amount is computed, not typed).
std::vector<double> valuesWithinAStep(const std::vector<unsigned char>& ours,
                                      const std::vector<unsigned char>& theirs, int W, int H,
                                      int bytes) {
    const std::vector<double> values = passValues(ours, W, H, bytes);
    EXPECT_LE(largestDifference(values, passValues(theirs, W, H, bytes)),
              bytes == 1 ? 1.01 / 255 : bytes == 2 ? 2.01 / 65535 : 1e-4);
    return values;
}

TEST_F(TrackerThreadsTest, OutputPassesTheInput) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        GenParams g;
        g.width = 40;
        g.height = 30;
        g.bytes = bytes;
        g.active = 31;
        TestGen* source = makeGen(g);
        ZuiPlug* out = Tracker(10, source->getOut(), "1-50", "1/16", "luminance", "0.75",
                               "use start frame", "0.5", "stop", "0", "1");
        ZuiIPlug* o = ZuiIPlug::cast(out);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getCacheId(), source->getOut()->getCacheId());
        // A twin of the source: an output read by two consumers goes through a fan-out.
        TestGen* twin = makeGen(g);
        for (int workers : {1, 8}) {
            const WorkerPull ours = pullWithWorkers(o, ZuiIRect(0, 0, 40, 30), workers, 7);
            const WorkerPull theirs = pullWithWorkers(twin->getOut(), ZuiIRect(0, 0, 40, 30), workers, 7);
            EXPECT_TRUE(ours.complete);
            EXPECT_EQ(ours.bytes(), theirs.bytes()) << workers;
        }
    }
}

// The same 8-bit sequence at 16 bits and in float, tracked with one worker and with eight,
// gives the same keys: the tracker matches the 8-bit conversion of what it is given.
TEST_F(TrackerThreadsTest, SameKeysForAnyDepthAndWorkerCount) {
    const int W = 120, H = 90;
    std::vector<float> px(size_t(W) * H * 4);
    uint32_t s = 5;
    for (size_t i = 0; i < size_t(W) * H; i++) {
        s = s * 1664525u + 1013904223u;
        px[i * 4] = 1;
        px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = float(s >> 24) / 255.0f;
    }
    // A chain of its own for every tracker: a source read by two consumers would serve them
    // through a fan-out.
    auto sequence = [&]() {
        ZuiIPlug* blurred = Blur(memoryPlate(px.data(), W, H), "4", "4", "1", "gauss", "gauss", "rgba");
        return Bytes(Pan(blurred, "0.4*(time-1)", "0.3*(time-1)", "0", "1", "0"), "1");
    };
    std::vector<std::string> keys;
    for (const char* depth : {"1", "2", "4"})
        for (int workers : {1, 8}) {
            ZuiThread::setMaxThread(workers);
            ZuiIPlug* seq8 = sequence();
            ZuiIPlug* src = std::string(depth) == "1" ? seq8 : Bytes(seq8, depth);
            ZuiTracker* t = dynamic_cast<ZuiTracker*>(
                Tracker(10, src, "1-5", "1/16", "luminance", "0.75", "use start frame", "0.5",
                        "stop", "0", "1")
                    ->getOwner());
            t->getTracking()->set(1);
            t->getReferenceFrame()->set(1.0f);
            Puller& view = *new Puller(t->getOut());
            for (int f = 1; f <= 5; f++) {
                doc->getPlug(ZuiName("time"))->set(float(f));
                t->bgnExec();
                view.begin(ZuiIRect(0, 0, W, H), 15, float(f));
                EXPECT_TRUE(view.pullAll(7)) << depth << " " << workers << " frame " << f;
                t->endExec();
            }
            t->getTracking()->set(0);
            t->setTrackKeys();
            t->clearTrackBuffers();
            keys.push_back(std::string(t->getPlug(ZuiName("track1X"))->asExpr().text()) + " " +
                           t->getPlug(ZuiName("track1Y"))->asExpr().text());
        }
    for (size_t i = 1; i < keys.size(); i++) EXPECT_EQ(keys[i], keys[0]) << i;
    EXPECT_NE(keys[0].find("Linear(1,"), std::string::npos) << keys[0];
}

// Stabilize over the worker pool: one sequence given at 8 bits, 16 bits and in float, moved
// back by a fractional pan (the track's offset from the reference frame), gives the pixels
// of a 2-D move given that pan, the same with one worker and with eight, and the three
// depths agree to 8-bit rounding.
TEST_F(TrackerThreadsTest, StabilizeSameForAnyDepthAndWorkerCount) {
    const int W = 40, H = 30;
    std::vector<int> levels(size_t(W) * H * 5);
    uint32_t s = 11;
    for (int& v : levels) {
        s = s * 1664525u + 1013904223u;
        v = int(s >> 24);
    }
    std::vector<std::vector<double>> got; // every pull, as values 0..1
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        GenParams g = frameGenParams(W, H, bytes);
        const double unit = bytes == 1 ? 1.0 : bytes == 2 ? 257.0 : 1.0 / 255.0;
        for (size_t i = 0; i < levels.size(); i++)
            g.pixels.push_back(i % 5 == 4 ? 0.0 : levels[i] * unit);
        TestGen* source = makeGen(g);
        // The track stands 1.48 px left and 0.92 px above its reference place at frame 1.
        ZuiIPlug* out = ZuiIPlug::cast(
            Stabilize(23, source->getOut(), "1", "0", "1 point", "20+0.37*(time-5)",
                      "15-0.23*(time-5)", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0",
                      "default", "default", "srt", "0", "1", "0", "5"));
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out->getCacheId(), source->getOut()->getCacheId());
        ZuiNode::clearInterrupt();
        // The same pan by a 2-D move of its own on a twin of the source.
        TestGen* twin = makeGen(g);
        ZuiIPlug* move = Move2D(twin->getOut(), "-1.48", "0.92", "0", "1", "1", "1", "0", "0", "20",
                                "15", "default", "default", "srt", "1", "0", "1", "0", "0", "1");
        const WorkerPull direct = pullWithWorkers(move, ZuiIRect(0, 0, W, H), 1, 7);
        std::vector<unsigned char> first;
        for (int workers : {1, 8}) {
            const WorkerPull r = pullWithWorkers(out, ZuiIRect(0, 0, W, H), workers, 7);
            EXPECT_TRUE(r.complete) << workers;
            if (workers == 1) {
                first = r.color;
            } else {
                EXPECT_EQ(r.color, first);
            }
        }
        got.push_back(valuesWithinAStep(first, direct.color, W, H, bytes));
    }
    ASSERT_EQ(got[1].size(), got[0].size());
    ASSERT_EQ(got[2].size(), got[0].size());
    double worst = 0, moved = 0;
    for (size_t i = 0; i < got[0].size(); i++) {
        worst = std::max({worst, std::fabs(got[1][i] - got[0][i]), std::fabs(got[2][i] - got[0][i])});
        const double in = levels[(i / 4) * 5 + i % 4] / 255.0;
        moved = std::max(moved, std::fabs(got[2][i] - in));
    }
    EXPECT_LE(worst, 1.01 / 255.0);
    EXPECT_GT(moved, 0.1); // the frame was transformed, not passed through
}

// MatchMove over the worker pool: a foreground moved by a fractional pan (the track's
// displacement since the reference frame) and laid over the background gives the pixels of a
// 2-D move given that pan under an Over, at 8 bits, 16 bits and in float, the same with one
// worker and with eight; the three depths agree to the 8-bit rounding of both steps.
TEST_F(TrackerThreadsTest, MatchMoveSameForAnyDepthAndWorkerCount) {
    const int W = 40, H = 30;
    std::vector<int> fgLevels(size_t(W) * H * 5), bgLevels(size_t(W) * H * 5);
    uint32_t s = 23;
    for (std::vector<int>* levels : {&fgLevels, &bgLevels})
        for (int& v : *levels) {
            s = s * 1664525u + 1013904223u;
            v = int(s >> 24);
        }
    // A premultiplied foreground (no colour above its alpha), so that nothing is clipped at
    // any depth.
    for (size_t i = 0; i < fgLevels.size(); i += 5)
        for (size_t c = 1; c < 4; c++) fgLevels[i + c] = fgLevels[i + c] * fgLevels[i] / 255;
    std::vector<std::vector<double>> got; // every depth's pull, as values 0..1
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const double unit = bytes == 1 ? 1.0 : bytes == 2 ? 257.0 : 1.0 / 255.0;
        auto gen = [&](const std::vector<int>& levels) {
            GenParams g = frameGenParams(W, H, bytes);
            for (size_t i = 0; i < levels.size(); i++)
                g.pixels.push_back(i % 5 == 4 ? 0.0 : levels[i] * unit);
            return makeGen(g);
        };
        // The track stands 1.48 px left of and 0.92 px above its place at frame 5.
        ZuiIPlug* out = ZuiIPlug::cast(MatchMove(
            32, gen(fgLevels)->getOut(), gen(bgLevels)->getOut(), "1", "1 point",
            "20+0.37*(time-5)", "15-0.23*(time-5)", "1", "1", "0", "0", "0", "0", "0", "0", "0",
            "0", "0", "0", "0", "0", "0", "0", "0", "0", "default", "default", "0", "1", "0", "5",
            "Over", "0"));
        ASSERT_NE(out, nullptr);
        out->getCacheId();
        ZuiNode::clearInterrupt();
        // The same pan and composite built on their own, on twins of the sources.
        ZuiIPlug* direct = Over(Move2D(gen(fgLevels)->getOut(), "-1.48", "0.92", "0", "1", "1",
                                       "1", "0", "0", "width/2", "height/2", "default",
                                       "default", "trsx", "0", "0", "1", "0", "0", "1"),
                                gen(bgLevels)->getOut(), "0", "0", "0");
        const WorkerPull theirs = pullWithWorkers(direct, ZuiIRect(0, 0, W, H), 1, 7);
        // Each pass as a render driver makes it: the frame set, the identity read (its
        // evaluation sets the inner move, which raises the interrupt meant for a render in
        // progress), then the strips.
        std::vector<unsigned char> first;
        for (int workers : {1, 8}) {
            ZuiThread::setMaxThread(workers);
            Puller& p = *new Puller(out);
            p.begin(ZuiIRect(0, 0, W, H), 31, 1, 3, 2);
            out->getCacheId();
            ZuiNode::clearInterrupt();
            EXPECT_TRUE(p.pullAll(7)) << workers;
            EXPECT_TRUE(p.sparesUntouched());
            if (workers == 1) {
                first = p.color;
            } else {
                EXPECT_EQ(p.color, first);
            }
        }
        got.push_back(valuesWithinAStep(first, theirs.color, W, H, bytes));
    }
    double worst = 0, laid = 0;
    for (size_t i = 0; i < got[0].size(); i++) {
        worst = std::max({worst, std::fabs(got[1][i] - got[0][i]), std::fabs(got[2][i] - got[0][i])});
        laid = std::max(laid, std::fabs(got[2][i] - bgLevels[(i / 4) * 5 + i % 4] / 255.0));
    }
    // 8-bit levels are rounded twice, after the move and after the composite.
    EXPECT_LE(worst, 2.01 / 255.0);
    EXPECT_GT(laid, 0.1); // the foreground was laid over the background
}

} // namespace
