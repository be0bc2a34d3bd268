// The Tracker's output over the worker pool: its input's pixels and identity at every depth,
// with one worker and with eight.
#include "ZuiTracker.h"
#include "script_kit.h"

namespace {

class TrackerThreadsTest : public ScriptThreadTest {};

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

} // namespace
