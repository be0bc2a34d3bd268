// The warp operators on the fork-join pool: with 8 workers, on strips taller and shorter than
// the worker count, each makes the image it makes with one worker, at the three depths, and
// again the same at every render; on a tall plate too, where samples lie many rows away.
#include "warps_kit.h"

#include <gtest/gtest.h>

namespace {

class WarpsThreadsTest : public FxTest {};

TEST_F(WarpsThreadsTest, SameImageForAnyWorkerCount) {
    std::vector<WorkerCase> table;
    for (const WarpMaker& w : movingWarps()) table.push_back({w.name, 31, w.make});
    table.push_back({"Randomize, 8-bit colour only", 15,
                     [](ZuiPlug* in) { return Randomize(in, "2", "1", "3", "2", "0.5", "0"); }});
    expectSameForAnyWorkerCount(table);
}

TEST_F(WarpsThreadsTest, TallPlateWithEightWorkers) {
    const GenParams g = tallPlate(2);
    TestGen* gen = makeGen(g);
    for (const WarpMaker& w : movingWarps()) {
        SCOPED_TRACE(w.name);
        expectSameOnOneAndEightWorkers(w.make(gen->getOut()), ZuiIRect(0, 0, 40, 260), {260, 5},
                                       false);
    }
}

} // namespace
