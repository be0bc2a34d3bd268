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

// Inputs whose rows carry no alpha (colour alone, as a colour generator of alpha 0 makes): the
// matte rule takes each one's background alpha, whatever its rows hold in that place.
TEST_F(XorScreenTest, XorMatteOfInputsWithoutAlphaTakesTheirBackgroundAlpha) {
    const struct {
        int bytes;
        double fgAlpha, bgAlpha; // the backgrounds' alpha, 0..1
        ComposePixel f, b, want;
    } cases[] = {
        {1, 0, 0, {200, 10, 20, 30}, {100, 5, 6, 7}, {-1, 15, 26, 37}},
        {1, 1, 0, {200, 10, 20, 30}, {100, 5, 6, 7}, {-1, 10, 20, 30}},
        {2, 0, 1, {9, 1000, 2000, 3000}, {9, 10, 20, 30}, {-1, 10, 20, 30}},
        {4, 0, 0, {0.7, 0.25, 0.5, 0.125}, {0.3, 0.25, 0.25, 0.5}, {-1, 0.5, 0.75, 0.625}},
    };
    for (const auto& c : cases) {
        ZuiBPixel fb, bb;
        fb.a = float(c.fgAlpha);
        bb.a = float(c.bgAlpha);
        const int colour = ZuiIBuf::RGB;
        TestGen* f = composeRow({c.f}, c.bytes, colour, fb);
        TestGen* b = composeRow({c.b}, c.bytes, colour, bb);
        Puller p(Xor(f->getOut(), b->getOut(), "0", "1"));
        p.begin(ZuiIRect(0, 0, 1, 1), colour);
        ASSERT_TRUE(p.pullAll(1)) << c.bytes;
        for (int ch = 1; ch < 4; ch++) {
            const double got = c.bytes == 1   ? double(p.at<uint8_t>(0, 0, ch))
                               : c.bytes == 2 ? double(p.at<uint16_t>(0, 0, ch))
                                              : double(p.at<float>(0, 0, ch));
            EXPECT_NEAR(got, c.want[size_t(ch)], c.bytes == 4 ? 1e-6 : 0) << c.bytes << " " << ch;
        }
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
