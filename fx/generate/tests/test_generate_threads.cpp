// The generators and field operators over the worker pool: ZonePlate, whose rows are drawn
// by the workers, and SwapFields under a worker-split consumer, make the same image with one
// worker and with eight, for strips of any height.
#include "ZuiSwapFields.h"
#include "ZuiZonePlate.h"
#include "script_kit.h"

namespace {

class GenerateThreadsTest : public ScriptThreadTest {};

TEST_F(GenerateThreadsTest, SameImageForAnyWorkerCount) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        ZuiIPlug* plate = ZonePlate("37", "29", bytes, "15", "11", "2", "20", "0.1", "0.2",
                                    "0.3", "1", "0.9", "0.7", "0.5", "0");
        expectSameOnOneAndEightWorkers(ZuiIPlug::cast(plate), ZuiIRect(0, 0, 37, 29), {29, 3, 1},
                                       false, 15);
        GenParams g;
        g.width = 23;
        g.height = 18;
        g.bytes = bytes[0] - '0';
        g.active = 31;
        ZuiSwapFields* swap = new ZuiSwapFields;
        swap->setParent(ZuiNode::getRoot());
        swap->getIn()->connect(makeGen(g)->getOut());
        expectSameOnOneAndEightWorkers(swap->getOut(), ZuiIRect(0, 0, 23, 18), {18, 5, 1}, false);
    }
}

} // namespace
