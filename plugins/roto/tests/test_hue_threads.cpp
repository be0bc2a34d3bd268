// HueCurves and HueKey over the worker pool: the same pixels with one worker and with eight,
// at every depth, whatever the strip heights.
#include "ZuiHueCurves.h"
#include "ZuiHueKey.h"
#include "hue_kit.h"

namespace {

// Runs both nodes with the fork grain at 1, set after the base set-up and put back to 0 before the
// base tear-down, and compares their output over a 97 by 33 area.
class HueThreadTest : public HueNodeTest {
protected:
    void SetUp() override {
        HueNodeTest::SetUp();
        ZuiThread::setForkGrain(1);
    }
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        HueNodeTest::TearDown();
    }
};

TEST_F(HueThreadTest, SamePixelsOnOneAndEightWorkers) {
    const char* flat = "1";
    const char* rising = "HermiteV(xhue,0,[0.5,0,0]@0,[2,0,0]@0.5,[0.5,0,0]@1)";
    const struct {
        const char* name;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    } nodes[] = {
        {"HueCurves",
         [&](ZuiPlug* in) {
             // Some curves must differ from 1: with all of them flat no table is active and the
             // input passes through unchanged.
             return HueCurves(in, "0.5", flat, rising, flat, rising, flat, "1.5", rising, flat);
         }},
        {"HueKey",
         [](ZuiPlug* in) {
             // Premultiplication, spill removal and added alpha are all on; the source's hue is
             // 132 / 360 = 0.367, so its window spans about 0.067 to 0.667.
             return HueKey(in, "1", "1", "0.2", "0.7", "0.3", "0.2", "0.1", "0.3", "0.2", "0.4",
                           "0.3", "1");
         }},
    };
    for (const auto& n : nodes)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(n.name) + " at " + std::to_string(bytes) + " bytes");
            ZuiIPlug* out = n.make(makeGen(workerGenParams(bytes))->getOut());
            expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 97, 33), {33, 33, 3, 1}, false);
        }
}

} // namespace
