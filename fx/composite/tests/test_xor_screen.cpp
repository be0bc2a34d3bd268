// Xor and Screen: the kernels' tables of cases at the three depths, each rule and the mask
// classes, and the channels Xor asks of its inputs.
#include "ZuiScreen.h"
#include "ZuiXor.h"
#include "compose_kit.h"

namespace {

ComposeMaker xorWith(const char* useMatte) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return Xor(f, b, "0", useMatte); };
}

class XorScreenTest : public ComposeTest {};

TEST_F(XorScreenTest, XorKernel) {
    composeCheck("Xor matte", xorWith("1"),
                 {
                     {1, 15, {255, 200, 0, 100}, {255, 10, 20, 30}, {0, 0, 0, 0}},
                     {1, 15, {0, 0, 0, 0}, {90, 10, 20, 30}, {90, 10, 20, 30}},
                     // Red alone takes its own rule; red with alpha the matte rule.
                     {1, 8, {128, 0, 0, 100}, {200, 0, 0, 50}, {-1, -1, -1, 111}},
                     {1, 9, {128, 0, 0, 100}, {200, 0, 0, 50}, {127, -1, -1, 46}},
                     // Two colours without alpha: the matte rule, both alphas delivered.
                     {1, 6, {128, 100, 100, 0}, {200, 50, 50, 0}, {-1, 46, 46, -1}},
                     // Colour above alpha: limited, never wrapped.
                     {1, 15, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
                     {2, 15, {0, 0, 0, 65535}, {65535, 0, 0, 0}, {65535, 0, 0, 0}},
                     {2, 15, {0, 0, 0, 65535}, {0, 0, 0, 65535}, {0, 0, 0, 65535}},
                     {4, 15, {1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}},
                     {4, 15, {0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 4}},
                 });
    composeCheck("Xor own", xorWith("0"),
                 {
                     {1, 15, {255, 0, 255, 0}, {0, 0, 255, 255}, {255, 0, 0, 255}},
                     {1, 15, {128, 0, 0, 100}, {200, 0, 0, 50}, {127, 0, 0, 111}},
                     {2, 1, {0, 0, 0, 0}, {65535, 0, 0, 0}, {65535, -1, -1, -1}},
                     {4, 15, {0.5, 1, 0, 0.25}, {0.5, 0, 1, 0.5}, {0.5, 1, 1, 0.5}},
                 });
}

TEST_F(XorScreenTest, XorAsksForAlphaWithTwoColours) {
    const struct {
        const char* useMatte;
        int mask, asked;
    } cases[] = {{"1", 6, 7}, {"1", 14, 15}, {"1", 8, 8}, {"0", 6, 6}, {"1", 0, 0}};
    TestGen* f = composeRow({{1, 1, 1, 1}}, 1);
    TestGen* b = composeRow({{1, 1, 1, 1}}, 1);
    for (const auto& c : cases) {
        ZuiXor* n = dynamic_cast<ZuiXor*>(Xor(f->getOut(), b->getOut(), "0", c.useMatte)->getOwner());
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 1, 1), c.mask);
        EXPECT_EQ(n->getIn1()->getMask(), c.asked) << c.useMatte << " " << c.mask;
        EXPECT_EQ(n->getIn2()->getMask(), c.asked) << c.useMatte << " " << c.mask;
    }
}

TEST_F(XorScreenTest, ScreenKernel) {
    composeCheck("Screen", [](ZuiPlug* f, ZuiPlug* b) { return Screen(f, b, "0"); },
                 {
                     {1, 15, {100, 0, 255, 100}, {100, 200, 7, 100}, {161, 200, 255, 161}},
                     {1, 8, {100, 0, 255, 100}, {100, 200, 7, 100}, {-1, -1, -1, 161}},
                     {2, 15, {32768, 1, 0, 65535}, {32768, 65535, 9, 0}, {49152, 65535, 9, 65535}},
                     {4, 15, {0.5, 1, 2, 0}, {0.5, 3, 0.5, 0.3}, {0.75, 1, 1.5, 0.3}},
                     {4, 1, {0.5, 1, 2, 0}, {0.5, 3, 0.5, 0.3}, {0.75, -1, -1, -1}},
                 });
}

// Depth is never screened: a request for depth alone is the Foreground's.
TEST_F(XorScreenTest, ScreenLeavesDepth) {
    GenParams g;
    g.active = 31;
    g.seed = 1;
    TestGen* f = makeGen(g);
    g.seed = 2;
    TestGen* b = makeGen(g);
    Puller p(Screen(f->getOut(), b->getOut(), "0"));
    p.begin(ZuiIRect(0, 0, 64, 48), 16 | 8);
    ASSERT_TRUE(p.pullAll(16));
    g.seed = 1;
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 16, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

} // namespace
