// Grain on the worker pool: the same grain on every render, from a node made again with the
// same settings, with one worker and with eight, at every depth.
#include "ZuiGrain.h"
#include "script_kit.h"

#include <functional>
#include <vector>

namespace {

class GrainWorkers : public ScriptThreadTest {};

TEST_F(GrainWorkers, SameGrainForAnyRenderAndWorkerCount) {
    typedef std::function<ZuiIPlug*(ZuiPlug*)> Make;
    const struct {
        const char* what;
        Make make;
    } cases[] = {
        {"shared chain",
         [](ZuiPlug* in) {
             return Grain(in, "2", "0.4", "5", "0.5", "0", "0.3", "0.3", "0.3", "1", "1", "1", "1",
                          "1", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1.5", "0",
                          "0", "0", "1");
         }},
        {"three chains, luminance, sharpened",
         [](ZuiPlug* in) {
             return Grain(in, "1", "0.6", "9", "-0.5", "0.2", "0.3", "0.2", "0.1", "1", "1.5",
                          "2", "1", "0.5", "1", "1.5", "0.05", "0", "0.1", "0", "0", "0", "0",
                          "-0.1", "0", "0", "0", "1", "-1", "0");
         }},
    };
    for (const auto& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << bytes << " bytes");
            GenParams g;
            g.width = 67;
            g.height = 23;
            g.bytes = bytes;
            g.active = 31;
            g.dod = ZuiIRect(4, 2, 60, 21);
            g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
            TestGen* gen = makeGen(g);
            ZuiIPlug* out = c.make(gen->getOut());
            expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 67, 23), {23, 23, 3, 1}, false);
            // A node made again with the same settings makes the same grain.
            const PulledFrame a = pullFrame(out, 31), b = pullFrame(c.make(gen->getOut()), 31);
            EXPECT_EQ(a.v, b.v);
            EXPECT_FALSE(a.v.empty());
        }
}

} // namespace
