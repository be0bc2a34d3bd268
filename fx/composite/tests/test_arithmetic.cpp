// The arithmetic layer operators: their kernels' tables of cases at the three depths and the
// mask classes, the strength (pass-through, turned operations), the identities and the
// saved statements loaded back.
#include "ZuiCommon.h"
#include "ZuiIAddSub.h"
#include "ZuiIMultDiv.h"
#include "ZuiMaxMin.h"
#include "ZuiMix.h"
#include "compose_kit.h"

namespace {

// Checks layer operators on two inputs for their pixel results, cache identities and saved script
// form. The kernel tests bind an operator's text arguments into a ComposeMaker and run it through
// the kit on one-row images, each expectation being a number worked out by hand. The tests of
// depth, strength and identity instead build two generated images that differ only in seed and
// compare outputs over a 64 by 48 window. In either case a Puller is given its rectangle and
// channel mask by begin, then pullAll must succeed, and only then are pixels read.
class ArithmeticTest : public ComposeTest {
protected:
    // The output's pixels of one float case, negative values included (the kit's tables take a
    // negative expected value for the Foreground's own).
    void floatCheck(const char* name, const ComposeMaker& make, ComposePixel f, ComposePixel b,
                    ComposePixel want) {
        // Mask 15 asks for alpha and the three colours but not depth. composeRun answers an empty
        // vector when the pull fails, so the size is asserted before got[0] is read. A failed
        // assertion leaves this helper only; the calling test goes on with its next line.
        const std::vector<ComposePixel> got = composeRun(make, 4, 15, {f}, {b});
        ASSERT_EQ(got.size(), 1u) << name;
        for (size_t c = 0; c < 4; c++) EXPECT_NEAR(got[0][c], want[c], 1e-6) << name << " " << c;
    }

    // Two generated images with depth at `bytes`, the second of seed 2.
    std::pair<TestGen*, TestGen*> pairWithDepth(int bytes, GenParams& g) {
        // The caller's g is changed through the reference and ends up describing the first image,
        // seed 1. Later checks rely on this: genValue(g, x, y, 4) is the Foreground's depth only
        // because g was left in that state. The second image is made from a copy, so its seed does
        // not reach the caller.
        g.active = 31;
        g.bytes = bytes;
        g.seed = 1;
        TestGen* f = makeGen(g);
        GenParams h = g;
        h.seed = 2;
        return {f, makeGen(h)};
    }

    // Whether two outputs give the same pixels at `mask`.
    template <class T> bool samePixels(ZuiIPlug* a, ZuiIPlug* b, int mask) {
        // T must be the sample type of both outputs, as at<T> is told the type and does not find
        // it out: uint8_t for bytes 1, uint16_t for 2, float for 4. A failed pull answers false,
        // so the caller sees it as a difference.
        Puller pa(a), pb(b);
        pa.begin(ZuiIRect(0, 0, 64, 48), mask);
        pb.begin(ZuiIRect(0, 0, 64, 48), mask);
        if (!pa.pullAll(7) || !pb.pullAll(7)) return false;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                // Bit c of the mask stands for channel c, in the order alpha, blue, green, red.
                // Channels that were not asked for are skipped, and the comparison is exact,
                // without tolerance in float too.
                for (int c = 0; c < 4; c++)
                    if ((mask & (1 << c)) && pa.at<T>(x, y, c) != pb.at<T>(x, y, c)) return false;
                // Bit 16 is depth, which has its own accessor and is read without T whatever the
                // colour type is.
                if ((mask & 16) && pa.z(x, y) != pb.z(x, y)) return false;
            }
        return true;
    }
};

// Binds an operator of two texts to the kit's two-image form, with the first text held at "0". The
// lambda copies the pointer, not the characters, so the percent text must outlive the maker; the
// string literals passed here do.
ComposeMaker op4(ZuiIPlug* (*fn)(ZuiPlug*, ZuiPlug*, const char*, const char*),
                 const char* percent) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return fn(f, b, "0", percent); };
}

TEST_F(ArithmeticTest, AddSubKernels) {
    // Integer sums stop at the full value: 200 + 100 gives 255 and 60000 + 10000 gives 65535.
    // Float has no such limit, so 0.8 + 0.7 stays 1.5. Mask 9 is alpha (1) plus red (8), hence 200
    // + 50 = 250 and 10 + 3 = 13 there, while blue and green are marked with -1.
    composeCheck("IAdd", op4(IAdd, "100"),
                 {
                     {1, 15, {200, 10, 0, 255}, {100, 20, 0, 1}, {255, 30, 0, 255}},
                     {2, 15, {60000, 1, 0, 0}, {10000, 2, 0, 0}, {65535, 3, 0, 0}},
                     {4, 15, {0.8, 0, 0.25, 2}, {0.7, 0, 0.25, 1}, {1.5, 0, 0.5, 3}},
                     // Colours without alpha still add alpha; one colour only itself.
                     {1, 14, {200, 10, 10, 10}, {50, 1, 2, 3}, {250, 11, 12, 13}},
                     {1, 2, {200, 10, 10, 10}, {50, 1, 2, 3}, {-1, 11, -1, -1}},
                     {1, 9, {200, 10, 10, 10}, {50, 1, 2, 3}, {250, -1, -1, 13}},
                     // Half strength: the Background is halved before the sum.
                 });
    // Only the Background is scaled, the Foreground keeps its full weight: 10 + 100 * 0.5 = 60 and
    // 10 + 2 * 0.5 = 11.
    composeCheck("IAdd 50", op4(IAdd, "50"),
                 {{1, 15, {10, 10, 10, 10}, {100, 100, 0, 2}, {60, 60, 10, 11}}});
    // At integer depths the difference stops at 0: 50 - 100 gives 0, where unsigned arithmetic
    // left to itself would wrap to a large value.
    composeCheck("ISub", op4(ISub, "100"),
                 {
                     {1, 15, {50, 100, 255, 0}, {100, 50, 1, 0}, {0, 50, 254, 0}},
                     {2, 15, {100, 65535, 0, 7}, {65535, 65535, 0, 3}, {0, 0, 0, 4}},
                 });
    // ISubA takes the absolute difference, so the order of the inputs does not matter at full
    // strength: 50 against 100 gives 50, and 100 against 65535 gives 65435.
    composeCheck("ISubA", op4(ISubA, "100"),
                 {
                     {1, 15, {50, 100, 255, 0}, {100, 50, 1, 0}, {50, 50, 254, 0}},
                     {2, 15, {100, 65535, 0, 7}, {65535, 1, 0, 3}, {65435, 65534, 0, 4}},
                     {4, 15, {0.2, 1, 0, 0}, {0.5, 0.25, 0, 0}, {0.3, 0.75, 0, 0}},
                 });
    // In float nothing is limited at 0: 0.2 - 0.5 stays -0.3 and -1 - 1 stays -2.
    floatCheck("ISub float", op4(ISub, "100"), {0.2, 1, 0, -1}, {0.5, 0.25, 0, 1},
               {-0.3, 0.75, 0, -2});
    // A negative strength turns the operation: IAdd subtracts, ISub and ISubA add.
    floatCheck("IAdd -100", op4(IAdd, "-100"), {0.2, 1, 0, 0}, {0.5, 0.25, 0, 0},
               {-0.3, 0.75, 0, 0});
    composeCheck("ISub -100", op4(ISub, "-100"),
                 {{1, 15, {50, 1, 2, 3}, {100, 1, 1, 1}, {150, 2, 3, 4}}});
    // The absolute value does not survive a negative strength. The pair 50 and 100 gives 50 at
    // strength 100 but the plain sum 150 at -100, the same as ISub.
    composeCheck("ISubA -100", op4(ISubA, "-100"),
                 {{1, 15, {50, 1, 2, 3}, {100, 1, 1, 1}, {150, 2, 3, 4}}});
}

// ISub at -50 and IAdd at 50 give the same pixels under two identities; a strength of 0 is
// the Foreground itself, identity included.
TEST_F(ArithmeticTest, AddSubStrength) {
    GenParams g;
    auto [f, b] = pairWithDepth(2, g);
    ZuiIPlug* sub = ISub(f->getOut(), b->getOut(), "0", "-50");
    ZuiIPlug* add = IAdd(f->getOut(), b->getOut(), "0", "50");
    // Subtracting minus one half of the Background is adding one half of it. Mask 31 brings depth
    // into the comparison, so the turned operation has to hold for the depth plane as well.
    EXPECT_TRUE(samePixels<uint16_t>(sub, add, 31));
    const std::string fi = composeId(f->getOut()), bi = composeId(b->getOut());
    // The identity keeps the operator's own name and the signed strength in percent, so equal
    // pixels from ISub and IAdd are still cached under different keys. Max, Min and Mix write
    // their strength as a fraction instead.
    EXPECT_EQ(composeId(sub), "ISub(" + fi + "," + bi + ",0,-50)");
    EXPECT_EQ(composeId(add), "IAdd(" + fi + "," + bi + ",0,50)");
    EXPECT_EQ(composeId(ISub(f->getOut(), b->getOut(), "0", "25.5")),
              "ISub(" + fi + "," + bi + ",0,25.5)");
    // A strength of 0.004 percent of either sign counts as zero. The output then has to carry the
    // Foreground's own identity, not merely equal pixels, so that a cached Foreground also serves
    // this output.
    for (const char* zero : {"0", "0.004", "-0.004"})
        for (auto fn : {IAdd, ISub, ISubA}) {
            ZuiIPlug* out = fn(f->getOut(), b->getOut(), "0", zero);
            EXPECT_EQ(out->getCacheId(), f->getOut()->getCacheId()) << zero;
            EXPECT_TRUE(samePixels<uint16_t>(out, f->getOut(), 31)) << zero;
        }
    // The parent is looked up in the class name registry, not through the C++ type, so this fails
    // if one of the three is registered under another base even though it derives correctly.
    for (auto fn : {IAdd, ISub, ISubA})
        EXPECT_EQ(ZuiClassName::findParent(
                      fn(f->getOut(), b->getOut(), "0", "100")->getOwner()->className()),
                  ZuiName("ZuiIAddSub"));
}

// Depth is combined when asked, alone or with colour.
TEST_F(ArithmeticTest, AddSubDepth) {
    for (int bytes : {1, 4}) {
        GenParams g;
        auto [f, b] = pairWithDepth(bytes, g);
        (void)b;
        for (int mask : {16, 31}) {
            // The same output feeds both inputs, so each absolute difference must be exactly 0,
            // depth included. Mask 16 asks for depth alone and 31 for depth beside colour, since
            // the operator has to combine depth in both situations.
            Puller p(ISubA(f->getOut(), f->getOut(), "0", "100"));
            p.begin(ZuiIRect(0, 0, 64, 48), mask);
            ASSERT_TRUE(p.pullAll(7));
            // The sample type is a template argument while bytes is a run-time value, so each
            // depth needs its own call. The expected function receives x, y and the channel, with
            // 4 for depth, and answers on a scale where 1 is full.
            const bool zero = bytes == 1
                                  ? pixelsMatch<uint8_t>(p, mask, [](int, int, int) { return 0.0; })
                                  : pixelsMatch<float>(p, mask, [](int, int, int) { return 0.0; });
            EXPECT_TRUE(zero) << bytes << " " << mask;
        }
        // The sum and both inputs are pulled over the same window so that they can be compared
        // point by point. Depth is expected as a plain float sum without an upper limit, also for
        // 8-bit colour. Every seventh row and fifth column is sampled.
        Puller sum(IAdd(f->getOut(), b->getOut(), "0", "100")), fp(f->getOut()), bp(b->getOut());
        for (Puller* p : {&sum, &fp, &bp}) {
            p->begin(ZuiIRect(0, 0, 64, 48), 16);
            ASSERT_TRUE(p->pullAll(7));
        }
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 5) EXPECT_FLOAT_EQ(sum.z(x, y), fp.z(x, y) + bp.z(x, y));
    }
}

// A red the Background lacks beside its blue and green is completed from its green, which the
// Background is asked for even when only red is asked: a Foreground of red alone plus a
// Background of alpha, blue and green adds the Background's green as its red.
TEST_F(ArithmeticTest, ARedTheBackgroundLacksIsItsGreen) {
    for (int bytes : {1, 2, 4}) {
        GenParams f, b;
        f.width = b.width = 9;
        f.height = b.height = 2;
        f.bytes = b.bytes = bytes;
        f.active = ZuiIBuf::Red;
        b.active = ZuiIBuf::Alpha | ZuiIBuf::Blue | ZuiIBuf::Green;
        // The two domains overlap only in part: the Foreground covers columns 1 to 5 and the
        // Background 3 to 8. The rows thus hold pixels of both, of one alone and, at column 0, of
        // neither, where the background pixels are added.
        f.dod = ZuiIRect(1, 0, 6, 2);
        b.dod = ZuiIRect(3, 0, 9, 2);
        // The background pixel's red is set equal to its green, so the expectation that red
        // follows green also holds outside the Background's domain.
        b.bg.r = b.bg.g = 0.25f;
        const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
        // Five values make a pixel: alpha, blue, green, red, depth. The Foreground has two pixels
        // with reds of 0.125 and 0.5 of full. The Background's blue, 0.75, differs from its green,
        // 0.25, so a red completed from the wrong channel would show.
        f.pixels = {0, 0, 0, 0.125 * full, 0, 0, 0, 0, 0.5 * full, 0};
        b.pixels = {0.5 * full, 0.75 * full, 0.25 * full, 0, 0};
        TestGen* fg = makeGen(f);
        TestGen* bg = makeGen(b);
        // Each mask contains red (8): alone, with alpha, with green, and with all of the colours
        // and alpha. The Background's green is asked for by the caller only in the last two, so 8
        // and 9 prove that the operator requests it by itself.
        for (int mask : {8, 9, 12, 15}) {
            Puller p(IAdd(fg->getOut(), bg->getOut(), "0", "100"));
            p.begin(ZuiIRect(0, 0, 9, 2), mask);
            ASSERT_TRUE(p.pullAll(1));
            // Red (channel 3) is expected as the Foreground's red plus the Background's green
            // (channel 2). A Foreground red of 0.125 over a Background green of 0.25 gives 0.375.
            const auto sum = [&](int x, int y, int c) {
                const double v = genValue(f, x, y, c) + genValue(b, x, y, c == 3 ? 2 : c);
                return bytes == 4 ? v : std::min(v, 1.0);
            };
            const bool match = bytes == 1   ? pixelsMatch<uint8_t>(p, mask & 9, sum)
                               : bytes == 2 ? pixelsMatch<uint16_t>(p, mask & 9, sum)
                                            : pixelsMatch<float>(p, mask & 9, sum);
            EXPECT_TRUE(match) << "bytes " << bytes << " mask " << mask;
        }
    }
}

TEST_F(ArithmeticTest, MaxMinKernels) {
    // Each channel is compared by itself, whatever the alphas are: alpha may come from the
    // Background (200 over 100) while blue comes from the Foreground (200 over 100).
    composeCheck("Max", op4(Max, "100"),
                 {
                     {1, 15, {100, 200, 0, 255}, {200, 100, 0, 1}, {200, 200, 0, 255}},
                     {2, 15, {1, 65535, 7, 0}, {2, 0, 9, 0}, {2, 65535, 9, 0}},
                     {4, 15, {1.5, 0, 0.1, 0}, {0.5, 0.25, 0.05, 0}, {1.5, 0.25, 0.1, 0}},
                     // Colours without alpha compute alpha too; one colour only itself.
                     {1, 14, {1, 1, 1, 1}, {9, 9, 9, 9}, {9, 9, 9, 9}},
                     {1, 4, {1, 1, 1, 1}, {9, 9, 9, 9}, {-1, -1, 9, -1}},
                 });
    // The strength moves the Foreground towards the maximum: 100 + 0.5 * (201 - 100) = 150.5,
    // rounded up to 151. Where the Foreground is already the larger, as with 200 over 100, it
    // stays as it is.
    composeCheck("Max 50", op4(Max, "50"),
                 {
                     {1, 15, {100, 200, 0, 0}, {201, 100, 0, 0}, {151, 200, 0, 0}},
                     {2, 15, {100, 0, 0, 0}, {201, 0, 0, 0}, {151, 0, 0, 0}},
                     {4, 15, {0.25, 0, 0, 0}, {0.75, 0, 0, 0}, {0.5, 0, 0, 0}},
                 });
    // Above 100 percent the step overshoots the maximum: 100 + 2 * (200 - 100) = 300, which is
    // limited to 255.
    composeCheck("Max 200", op4(Max, "200"),
                 {{1, 15, {100, 0, 0, 0}, {200, 0, 0, 0}, {255, 0, 0, 0}}});
    composeCheck("Min", op4(Min, "100"),
                 {
                     {1, 15, {100, 200, 0, 255}, {200, 100, 0, 1}, {100, 100, 0, 1}},
                     {4, 15, {1.5, 0, 0.1, 0}, {0.5, 0.25, 0.05, 0}, {0.5, 0, 0.05, 0}},
                 });
    composeCheck("Min 50", op4(Min, "50"),
                 {{1, 15, {200, 0, 0, 0}, {100, 0, 0, 0}, {150, 0, 0, 0}}});
}

// The fraction is what the identity shows; below 0.05 percent the Foreground passes through.
// Depth is never touched.
TEST_F(ArithmeticTest, MaxMinStrengthAndDepth) {
    GenParams g;
    auto [f, b] = pairWithDepth(1, g);
    const std::string fi = composeId(f->getOut()), bi = composeId(b->getOut());
    EXPECT_EQ(composeId(Max(f->getOut(), b->getOut(), "0", "100")),
              "Max(" + fi + "," + bi + ",0,1)");
    EXPECT_EQ(composeId(Min(f->getOut(), b->getOut(), "0", "50")),
              "Min(" + fi + "," + bi + ",0,0.5)");
    // The percentage is divided down to a float and printed with ten digits, so 25.5 appears as
    // 0.2549999952, the nearest float to 0.255. Computing it in double or changing the format
    // would change this cache key.
    EXPECT_EQ(composeId(Max(f->getOut(), b->getOut(), "0", "25.5")),
              "Max(" + fi + "," + bi + ",0,0.2549999952)");
    for (auto fn : {Max, Min}) {
        ZuiIPlug* out = fn(f->getOut(), b->getOut(), "0", "0.04");
        EXPECT_EQ(out->getCacheId(), f->getOut()->getCacheId());
        EXPECT_TRUE(samePixels<uint8_t>(out, f->getOut(), 31));
        Puller p(fn(f->getOut(), b->getOut(), "0", "100"));
        p.begin(ZuiIRect(0, 0, 64, 48), 16);
        ASSERT_TRUE(p.pullAll(7));
        // g describes the Foreground since pairWithDepth, so at full strength the depth delivered
        // must still be the Foreground's.
        EXPECT_TRUE(
            pixelsMatch<uint8_t>(p, 16, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
}

ComposeMaker mixWith(const char* percent, const char* channels) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return Mix(f, b, "0", percent, channels); };
}

TEST_F(ArithmeticTest, MixKernel) {
    // Halves round up whichever way the mix runs: 0 towards 255 and 255 towards 0 both give 127.5
    // and then 128, and 10 with 11 gives 11.
    composeCheck("Mix", mixWith("50", "rgba"),
                 {
                     {1, 15, {100, 0, 255, 10}, {200, 255, 0, 11}, {150, 128, 128, 11}},
                     {2, 15, {0, 65535, 1000, 0}, {65535, 0, 2000, 1}, {32768, 32768, 1500, 1}},
                     {4, 15, {0, 1, 0.5, -1}, {1, 0, 1.5, 1}, {0.5, 0.5, 1, 0}},
                 });
    // Beyond 100 percent the mix extrapolates past the Background: 200 + 1.5 * (100 - 200) = 50,
    // and 100 + 1.5 * (255 - 100) = 332.5 is limited to 255.
    composeCheck("Mix 150", mixWith("150", "rgba"),
                 {
                     {1, 15, {100, 100, 200, 0}, {200, 200, 100, 0}, {250, 250, 50, 0}},
                     {1, 15, {100, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}},
                     {4, 15, {0.2, 0, 0, 0}, {0.4, 0, 0, 0}, {0.5, 0, 0, 0}},
                 });
    // Only the named channels that are asked; the others keep the Foreground's value.
    composeCheck("Mix r", mixWith("100", "rz"),
                 {
                     {1, 15, {1, 2, 3, 4}, {9, 9, 9, 9}, {-1, -1, -1, 9}},
                     {1, 6, {1, 2, 3, 4}, {9, 9, 9, 9}, {-1, -1, -1, -1}},
                 });
    composeCheck("Mix 0", mixWith("0", "rgba"),
                 {{2, 15, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 4}}});
}

TEST_F(ArithmeticTest, MixIdentityAndDepth) {
    GenParams g;
    auto [f, b] = pairWithDepth(2, g);
    ZuiIPlug* out = Mix(f->getOut(), b->getOut(), "0", "50", "rgba");
    ZuiMix* mix = dynamic_cast<ZuiMix*>(out->getOwner());
    ASSERT_NE(mix, nullptr);
    // The expected text takes the identities from the node's own In1 and In2, not from the
    // generators. The last number is the channel text as a mask: alpha 1, blue 2, green 4 and red
    // 8 make 15.
    EXPECT_EQ(composeId(out),
              "Mix(" + composeId(mix->getIn1()) + "," + composeId(mix->getIn2()) + ",0,0.5,15)");
    // "RZ" in capitals is accepted and gives red 8 plus depth 16, or 24. The first node's inputs
    // can stand in for the second's because both nodes are made on the same two images.
    EXPECT_EQ(composeId(Mix(f->getOut(), b->getOut(), "0", "25.5", "RZ")),
              "Mix(" + composeId(mix->getIn1()) + "," + composeId(mix->getIn2()) +
                  ",0,0.2549999952,24)");
    // Depth is the Foreground's even when named.
    Puller p(Mix(f->getOut(), b->getOut(), "0", "100", "rgbaz"));
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll(7));
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5) EXPECT_EQ(p.z(x, y), float(genValue(g, x, y, 4)));
}

ComposeMaker op5(ZuiIPlug* (*fn)(ZuiPlug*, ZuiPlug*, const char*, const char*, const char*),
                 const char* percent, const char* ignoreZero) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return fn(f, b, "0", percent, ignoreZero); };
}

// The zero rule works differently in the two operators. IMult applies it to a whole pixel: 128,
// 255, 0, 0 is not a zero pixel, so its zero channels still multiply to 0. IDiv applies it channel
// by channel: a red divisor of 0 leaves the red 7 although the divisor's other channels are set.
TEST_F(ArithmeticTest, MultDivKernels) {
    // Integer values are multiplied as fractions of full: 128 * 128 / 255 is about 64.25 and gives
    // 64, and 255 leaves the other factor unchanged. Float is not limited, so 2 * 3 is 6.
    composeCheck("IMult", op5(IMult, "100", "0"),
                 {
                     {1, 15, {128, 255, 0, 1}, {128, 7, 200, 255}, {64, 7, 0, 1}},
                     {2, 15, {65535, 32768, 1, 0}, {65535, 32768, 65535, 9}, {65535, 16384, 1, 0}},
                     {4, 15, {0.5, 2, 0, 1}, {0.5, 3, 1, 0.25}, {0.25, 6, 0, 0.25}},
                     {1, 8, {9, 9, 9, 128}, {1, 1, 1, 128}, {-1, -1, -1, 64}},
                     {1, 14, {128, 128, 128, 128}, {128, 128, 128, 128}, {64, 64, 64, 64}},
                 });
    // Half strength: the Background is taken half way to 1 before the product.
    composeCheck("IMult 50", op5(IMult, "50", "0"),
                 {{4, 15, {0.5, 1, 1, 1}, {0, 0.5, 1, 0}, {0.25, 0.75, 1, 0.5}}});
    // Zero pixels are kept out: a zero Background leaves the Foreground, a zero Foreground
    // takes the Background.
    composeCheck("IMult zero", op5(IMult, "100", "1"),
                 {
                     {1, 15, {128, 1, 2, 3}, {0, 0, 0, 0}, {128, 1, 2, 3}},
                     {1, 15, {0, 0, 0, 0}, {128, 1, 2, 3}, {128, 1, 2, 3}},
                     {1, 15, {128, 255, 0, 0}, {128, 1, 2, 3}, {64, 1, 0, 0}},
                 });
    // The integer quotient is cut off, not rounded: 100 / 200 of 255 is 127.5 and gives 127. A
    // quotient above 1, such as 200 / 100, is limited to full.
    composeCheck("IDiv", op5(IDiv, "100", "1"),
                 {
                     {1, 15, {100, 200, 255, 7}, {200, 100, 255, 0}, {127, 255, 255, 7}},
                     {2, 15, {32767, 65535, 0, 7}, {65534, 1, 0, 0}, {32767, 65535, 0, 7}},
                     {4, 15, {0.5, 3, 1, 7}, {0.25, 2, 4, 0}, {2, 1.5, 0.25, 7}},
                     {1, 8, {9, 9, 9, 100}, {1, 1, 1, 200}, {-1, -1, -1, 127}},
                 });
    // With the rule off, a zero divisor gives the full value at integer depths and 1000000 in
    // float, also for zero over zero, so the float result stays finite.
    composeCheck("IDiv zero off", op5(IDiv, "100", "0"),
                 {
                     {1, 15, {100, 0, 1, 1}, {0, 0, 1, 1}, {255, 255, 255, 255}},
                     {2, 15, {100, 0, 1, 1}, {0, 0, 1, 1}, {65535, 65535, 65535, 65535}},
                     {4, 15, {0.5, 0, 1, 1}, {0, 0, 1, 1}, {1000000, 1000000, 1, 1}},
                 });
}

// Identities, the pass-through at a zero strength, depth (multiplied by IMult, left by IDiv,
// and under the zero rule without colour) and the domain of two zero backgrounds.
TEST_F(ArithmeticTest, MultDivPlugs) {
    GenParams g;
    auto [f, b] = pairWithDepth(1, g);
    const std::string fi = composeId(f->getOut()), bi = composeId(b->getOut());
    EXPECT_EQ(composeId(IMult(f->getOut(), b->getOut(), "0", "100", "0")),
              "IMult(" + fi + "," + bi + ",0,100,0)");
    EXPECT_EQ(composeId(IDiv(f->getOut(), b->getOut(), "0", "50.5", "1")),
              "IDiv(" + fi + "," + bi + ",0,50.5,1)");
    for (auto fn : {IMult, IDiv}) {
        ZuiIPlug* out = fn(f->getOut(), b->getOut(), "0", "0", "0");
        EXPECT_EQ(out->getCacheId(), f->getOut()->getCacheId());
        EXPECT_TRUE(samePixels<uint8_t>(out, f->getOut(), 31));
    }
    ZuiIMult* m =
        dynamic_cast<ZuiIMult*>(IMult(f->getOut(), b->getOut(), "0", "100", "0")->getOwner());
    ASSERT_NE(m, nullptr);
    m->getOut()->dod()->asVoid();
    EXPECT_EQ(m->getDodType()->asInt(), 3);
    for (const char* ignore : {"0", "1"}) {
        Puller prod(IMult(f->getOut(), b->getOut(), "0", "100", ignore)), fp(f->getOut()),
            bp(b->getOut());
        for (Puller* p : {&prod, &fp, &bp}) {
            p->begin(ZuiIRect(0, 0, 64, 48), 16);
            ASSERT_TRUE(p->pullAll(7));
        }
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 5) {
                const float fz = fp.z(x, y), bz = bp.z(x, y);
                // The Background is tested first, but the order does not matter when both depths
                // are 0, as either branch then gives 0. Without the rule the product stands, so
                // one zero depth makes the result 0.
                const float want = *ignore == '1' && bz == 0   ? fz
                                   : *ignore == '1' && fz == 0 ? bz
                                                               : fz * bz;
                EXPECT_FLOAT_EQ(prod.z(x, y), want) << ignore;
            }
    }
    Puller div(IDiv(f->getOut(), b->getOut(), "0", "100", "1"));
    div.begin(ZuiIRect(0, 0, 64, 48), 16 | 8);
    ASSERT_TRUE(div.pullAll(7));
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(div, 16, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

// IDiv carries the colour of two colour images and the divisor's alpha: an RGB image divided
// by another stays RGB at every depth, its background without alpha also where a zero
// divides a zero (colour then full); images with alpha keep the quotient of their alphas.
TEST_F(ArithmeticTest, DivisionOfColourImagesHasNoAlpha) {
    // Active 14 is blue, green and red without alpha, 15 has alpha too. With ignoreZero "0" zero
    // over zero gives 1 at integer depths and 1000000 in float; with "1" the Foreground's 0 is
    // kept. For colour images the alpha must stay 0 in each of these cases.
    const struct {
        int active, bytes;
        const char* ignoreZero;
        int outActive;
        float a, r; // the output's background pixel (1 is full)
    } cases[] = {
        {14, 1, "0", 14, 0, 1},       {14, 2, "0", 14, 0, 1},
        {14, 4, "0", 14, 0, 1000000}, {14, 1, "1", 14, 0, 0},
        {15, 1, "0", 15, 1, 1},       {15, 4, "0", 15, 1000000, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.active) + " at " + std::to_string(c.bytes) + ", ignoreZero " +
                     c.ignoreZero);
        GenParams g;
        g.active = c.active;
        g.bytes = c.bytes;
        g.seed = 1;
        TestGen* f = makeGen(g);
        g.seed = 2;
        TestGen* b = makeGen(g);
        ZuiIPlug* out = IDiv(f->getOut(), b->getOut(), "0", "100", c.ignoreZero);
        EXPECT_EQ(out->getActive(), c.outActive);
        const ZuiBPixel bg = out->getBPixel();
        EXPECT_EQ(bg.a, c.a);
        EXPECT_EQ(bg.r, c.r);
        EXPECT_EQ(bg.g, c.r);
        EXPECT_EQ(bg.b, c.r);
    }
}

ComposeMaker commonWith(const char* mode, const char* tol) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return Common(f, b, "0", mode, tol, tol, tol, tol); };
}

// Colours are judged together and alpha apart: a red difference of 26 exceeds 0.1 * 255 = 25.5 and
// blanks blue and green too, while the equal alpha 100 is kept. At 16 bits a difference of 6553 is
// just inside 6553.5.
TEST_F(ArithmeticTest, CommonKernel) {
    // Red differs by 25 (within 0.1 of 255) or 26 (not); alpha is judged on its own.
    composeCheck("Common show", commonWith("0", "0.1"),
                 {
                     {1, 15, {100, 10, 20, 125}, {100, 10, 20, 100}, {100, 10, 20, 125}},
                     {1, 15, {100, 10, 20, 126}, {100, 10, 20, 100}, {100, 0, 0, 0}},
                     {1, 15, {200, 10, 20, 30}, {100, 10, 20, 30}, {0, 10, 20, 30}},
                     // Every channel is written whatever the mask asks.
                     {1, 8, {200, 10, 20, 126}, {100, 10, 20, 100}, {-1, -1, -1, 0}},
                     {2, 15, {0, 6553, 0, 65535}, {0, 0, 0, 65535}, {0, 6553, 0, 65535}},
                     {4, 15, {3, 0.5, 0.5, 0.5}, {1, 0.5, 0.5, 0.55}, {0, 0.5, 0.5, 0.5}},
                 });
    // Mode 1 is the complement of mode 0: the equal alpha becomes 0 and the differing colour keeps
    // the Foreground's values.
    composeCheck("Common hide", commonWith("1", "0.1"),
                 {{1, 15, {100, 10, 20, 126}, {100, 10, 20, 100}, {0, 10, 20, 126}}});
    // Mode 2 gives a matte instead of the image: full where the inputs agree, 0 where they do not,
    // with alpha and colour still judged apart. Mode 3 swaps the two values.
    composeCheck("Common white", commonWith("2", "0.1"),
                 {
                     {1, 15, {100, 10, 20, 126}, {100, 10, 20, 100}, {255, 0, 0, 0}},
                     {2, 15, {100, 10, 20, 30}, {100, 10, 20, 30}, {65535, 65535, 65535, 65535}},
                 });
    composeCheck("Common black", commonWith("3", "0.1"),
                 {{1, 15, {100, 10, 20, 126}, {100, 10, 20, 100}, {0, 255, 255, 255}}});
    // Proportional: 1 - (sum of differences) / (sum of tolerances).
    composeCheck("Common proportional", commonWith("4", "0.2"),
                 {
                     {1, 15, {7, 7, 7, 7}, {7, 7, 7, 7}, {255, 255, 255, 255}},
                     {4,
                      15,
                      {0.5, 0.5, 0.5, 0.5},
                      {0.5, 0.5, 0.5, 0.4},
                      {0.5, 0.8333333, 0.8333333, 0.8333333}},
                     {1, 15, {0, 0, 0, 153}, {0, 0, 0, 102}, {0, 0, 0, 0}},
                 });
    // All tolerances 0: equal pixels are full, any difference blanks them.
    composeCheck("Common zero", commonWith("4", "0"),
                 {
                     {2, 15, {5, 5, 5, 5}, {5, 5, 5, 5}, {65535, 65535, 65535, 65535}},
                     {2, 15, {5, 5, 5, 6}, {5, 5, 5, 5}, {0, 0, 0, 0}},
                 });
}

TEST_F(ArithmeticTest, CommonIdentityClampsTheMode) {
    GenParams g;
    auto [f, b] = pairWithDepth(1, g);
    const std::string fi = composeId(f->getOut()), bi = composeId(b->getOut());
    EXPECT_EQ(composeId(Common(f->getOut(), b->getOut(), "0", "2", "0.1", "0.1", "0.1", "0.1")),
              "Common(" + fi + "," + bi + ",0,2,0.1,0.1,0.1,0.1)");
    // Mode 7 enters the identity as 4 and -1 as 0, so an out-of-range mode shares its cache entry
    // with the mode it computes as.
    EXPECT_EQ(composeId(Common(f->getOut(), b->getOut(), "0", "7", "0.1", "0.2", "0.3", "0.4")),
              "Common(" + fi + "," + bi + ",0,4,0.1,0.2,0.3,0.4)");
    EXPECT_EQ(composeId(Common(f->getOut(), b->getOut(), "0", "-1", "0", "0", "0", "0")),
              "Common(" + fi + "," + bi + ",0,0,0,0,0,0)");
    // Mode 7 computes as 4, and depth stays the Foreground's.
    ZuiIPlug* seven = Common(f->getOut(), b->getOut(), "0", "7", "0.5", "0.5", "0.5", "0.5");
    ZuiIPlug* four = Common(f->getOut(), b->getOut(), "0", "4", "0.5", "0.5", "0.5", "0.5");
    EXPECT_TRUE(samePixels<uint8_t>(seven, four, 15));
    Puller p(seven);
    p.begin(ZuiIRect(0, 0, 64, 48), 31);
    ASSERT_TRUE(p.pullAll(7));
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(p, 16, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(ArithmeticTest, SavedStatementsLoadBack) {
    MessageCapture m;
    // D, N and V leave out trailing arguments on purpose, so the load has to fill in their
    // defaults.
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "B = KitGen(\"40\", \"24\", \"2\", \"15\", \"2\");\n"
              "P = IAdd(A, B, \"1\", \"50\");\n"
              "S = ISub(A, B, \"0\", \"-25.5\");\n"
              "D = ISubA(A, B);\n"
              "X = Max(A, B, \"0\", \"50\");\n"
              "N = Min(A, B, \"1\");\n"
              "M = Mix(A, B, \"1\", \"25\", \"rg\");\n"
              "T = IMult(A, B, \"0\", \"50\", \"1\");\n"
              "V = IDiv(A, B);\n"
              "C = Common(A, B, \"0\", \"9\", \"0.1\", \"0.2\", \"0.3\", \"0.4\");\n");
    const std::string text = save(doc);
    // Defaults are written out in full and numbers lose their quotes, while the channel text "rg"
    // keeps them. Common is saved with the mode 9 as it was given: the limit to 4 applies to the
    // identity and the arithmetic, not to the stored setting.
    for (const char* s :
         {"P = IAdd(A, B, 1, 50);", "S = ISub(A, B, 0, -25.5);", "D = ISubA(A, B, 0, 100);",
          "X = Max(A, B, 0, 50);", "N = Min(A, B, 1, 100);", "M = Mix(A, B, 1, 25, \"rg\");",
          "T = IMult(A, B, 0, 50, 1);", "V = IDiv(A, B, 0, 100, 1);",
          "C = Common(A, B, 0, 9, 0.1, 0.2, 0.3, 0.4);"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text << m.text();
    ZuiScript* again = new ZuiScript;
    load(again, text);
    for (const char* name : {"P", "S", "D", "X", "N", "M", "T", "V", "C"}) {
        ZuiDiadic* a = nodeOf<ZuiDiadic>(doc, name);
        ZuiDiadic* b = nodeOf<ZuiDiadic>(again, name);
        ASSERT_NE(a, nullptr) << name << m.text();
        ASSERT_NE(b, nullptr) << name << m.text();
        // An identity contains those of its inputs, so equality here also covers A and B as they
        // were loaded back.
        EXPECT_EQ(b->getOut()->getCacheId(), a->getOut()->getCacheId()) << name;
    }
    // Saving the reloaded script must reproduce the text exactly, which would reveal a setting
    // that changes form on each round trip even if the identities agree.
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
