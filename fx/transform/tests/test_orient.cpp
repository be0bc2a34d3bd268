// Orient as the image readers use it (a pass-through until the turning is built): its plugs,
// the creator's arguments and the orientation code.
#include "ZuiOrient.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using P = ZuiPlug;

class Orienting : public FxTest {};

TEST_F(Orienting, PlugsAndOrientationCode) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* out = Orient(gen->getOut(), "1", "1", nullptr);
    ZuiOrient* o = dynamic_cast<ZuiOrient*>(out->getOwner());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->className(), ZuiName("Orient"));
    EXPECT_EQ(o->getParent(), top);
    std::string inputs;
    for (ZuiPlug* p : o->getPlugs())
        if (p->getIO() == P::Input && !p->getFlag(P::Hidden))
            inputs += (inputs.empty() ? "" : ",") + std::string(p->getName().text());
    EXPECT_EQ(inputs, "In,nTurn,flop,flip");
    EXPECT_EQ(o->getIn()->getInput(), gen->getOut());
    // Until turning is built the image is the input's.
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(o->getNTurn()->asInt(), 1);
    EXPECT_EQ(o->getFlop()->asInt(), 1);
    EXPECT_EQ(o->getFlip()->asInt(), 0);
    EXPECT_EQ(o->getOrientation(), 3);
    struct Case {
        int nTurn, flop, flip, code;
    } cases[] = {{0, 0, 0, 0}, {4, 0, 0, 0},  {8, 0, 0, 0},  {-4, 0, 0, 0}, {1, 0, 0, 1},
                 {2, 0, 0, 6}, {2, 1, 1, 0},  {3, 0, 0, 7},  {-1, 0, 0, 7}, {0, 1, 0, 2},
                 {0, 0, 1, 4}, {0, 5, -2, 6}, {-3, 0, 0, 1}, {1, 0, 1, 5}};
    for (const Case& c : cases) {
        o->getNTurn()->set(c.nTurn);
        o->getFlop()->set(c.flop);
        o->getFlip()->set(c.flip);
        EXPECT_EQ(o->getOrientation(), c.code) << c.nTurn << " " << c.flop << " " << c.flip;
    }
}

} // namespace
