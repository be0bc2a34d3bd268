// The lookups over the worker pool: folded chains and an unfolded one at each depth give the
// same pixels with one worker and with eight, on strips taller and shorter than the worker
// count (which the pool splits by columns), with row skips left untouched.
//
// The pullers are made under the test's group, which deletes them at its end: several
// consumers read one generator, and each keeps its region on the generator's branches until
// the test ends.
#include "ZuiArithmetic.h"
#include "ZuiFilmLog.h"
#include "ZuiRange.h"
#include "fx_kit.h"

#include <vector>

namespace {

template <class T> class LookupThreadsTest : public FxDepthTest<T> {};
TYPED_TEST_SUITE(LookupThreadsTest, AllDepths);

TYPED_TEST(LookupThreadsTest, OneWorkerOrEightMakeTheSameImage) {
    GenParams g;
    g.width = 45;
    g.height = 19;
    g.bytes = Depth<TypeParam>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(3, 2, 40, 17);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    TestGen* gen = this->makeGen(g);
    // Add, Mult, Gamma, Invert and Fade, which fold at 8 and 16 bits; then Invert after a
    // constant red and a depth curve.
    ZuiIPlug* chain = Fade(Invert(Gamma(Mult(Add(gen->getOut(), "0.1", "0.05", "0", "0", "1"),
                                             "1.5", "0.8", "1.2", "1", "2"),
                                        "2", "0.5", "1", "1"),
                                  "rgbz"),
                           "0.7");
    ZuiIPlug* constant = Invert(Mult(gen->getOut(), "0", "1", "1", "1", "1"), "gz");
    // The range, threshold and contrast lookups, in one chain.
    ZuiIPlug* ranges = ContrastRGB(
        Threshold(Solarize(Expand(Compress(Clamp(gen->getOut(), "0.1", "0.2", "0", "0", "0.9",
                                                 "0.8", "1", "1"),
                                           "0.25", "0", "0", "0.1", "0.5", "1", "1", "1"),
                                  "0.5", "0.1", "0", "0", "0.5", "0.9", "1", "1"),
                           "0.4", "1"),
                  "0.5", "0.25", "0", "0", "0.25", "0.5"),
        "2", "-1", "0.5", "1", "0.4", "0.5", "0.5", "0.5", "0.5", "0", "0.25", "0");
    // The film log curves, there and back.
    ZuiIPlug* film = DelogC(LogRGB(gen->getOut(), "0", "5", "0", "90", "95", "80", "685", "680",
                                   "690", "0.6", "0.5", "0.6", "1", "1", "1.2", "0", "30", "40"),
                            "0", "0", "0", "90", "685", "0.6", "1", "20");
    for (ZuiIPlug* out : {chain, constant, ranges, film}) {
        for (int strip : {19, 3}) {
            WorkerPull pulled[2];
            for (int i = 0; i < 2; i++) {
                pulled[i] = pullWithWorkers(out, ZuiIRect(0, 0, g.width, g.height), i == 0 ? 1 : 8,
                                            strip);
                ASSERT_TRUE(pulled[i].complete);
            }
            EXPECT_EQ(pulled[0].color, pulled[1].color) << strip;
            EXPECT_EQ(pulled[0].depth, pulled[1].depth) << strip;
        }
    }
}

} // namespace
