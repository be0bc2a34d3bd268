// Flop reverses its rows on the fork-join pool: with 8 workers, strips taller and shorter than
// the worker count give the same pixels as with one, at the three depths, depth plane included.
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

namespace {

TYPED_TEST_SUITE(FxDepthTest, AllDepths);

TYPED_TEST(FxDepthTest, MirrorsWithEightWorkers) {
    typedef TypeParam T;
    GenParams g;
    g.width = 41;
    g.height = 29;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(2, 1, 40, 27);
    TestGen* gen = this->makeGen(g);
    ZuiThread::setMaxThread(8);
    for (int strip : {3, 29}) {
        Puller* flop = this->template make<Puller>(Flop(gen->getOut()));
        flop->begin(ZuiIRect(0, 0, 41, 29), 31, 1, 2, 1);
        ASSERT_TRUE(flop->pullAll(strip));
        EXPECT_TRUE(pixelsMatch<T>(*flop, 31, [&](int x, int y, int ch) {
            return genValue(g, 40 - x, y, ch);
        })) << "strips of " << strip;
        EXPECT_TRUE(flop->sparesUntouched());
        Puller* both = this->template make<Puller>(Flip(Flop(gen->getOut())));
        both->begin(ZuiIRect(0, 0, 41, 29), 31);
        ASSERT_TRUE(both->pullAll(strip));
        EXPECT_TRUE(pixelsMatch<T>(*both, 31, [&](int x, int y, int ch) {
            return genValue(g, 40 - x, 28 - y, ch);
        })) << "strips of " << strip;
    }
}

} // namespace
