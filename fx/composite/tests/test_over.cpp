// Over: the kernel's table of cases at the three depths, each switch and the mask classes;
// the channels asked of and created in the inputs; the identity; the strips that one input
// alone makes; and the division by the full scale done by multiplication.
#include "ZuCpu.h"
#include "ZuiComposeMath.h"
#include "ZuiOver.h"
#include "compose_kit.h"

#include <random>
#include <vector>

namespace {

ComposeMaker overWith(const char* pre, const char* add) {
    return [=](ZuiPlug* f, ZuiPlug* b) { return Over(f, b, "0", pre, add); };
}

class OverTest : public ComposeTest {};

TEST_F(OverTest, KernelCases) {
    // Neither switch: colour f + (M - fa) b, alpha fa + (M - fa) ba, rounded once; an
    // additive Foreground (alpha 0) adds its colour, limited at the integer depths.
    composeCheck("plain", overWith("0", "0"),
                 {
                     {1, 15, {200, 100, 50, 0}, {100, 100, 200, 255}, {222, 122, 93, 55}},
                     {1, 15, {0, 200, 10, 0}, {100, 100, 10, 255}, {100, 255, 20, 255}},
                     {1, 15, {255, 7, 8, 9}, {100, 100, 200, 255}, {255, 7, 8, 9}},
                     {1, 1, {200, 100, 50, 0}, {100, 100, 200, 255}, {222, -1, -1, -1}},
                     {1, 9, {200, 100, 50, 0}, {100, 100, 200, 255}, {222, -1, -1, 55}},
                     {1, 6, {200, 100, 50, 0}, {100, 100, 200, 255}, {222, 122, 93, -1}},
                     {2, 15, {32768, 0, 0, 65535}, {65535, 65535, 0, 0}, {65535, 32767, 0, 65535}},
                     {2, 15, {65535, 1, 2, 3}, {0, 65535, 65535, 65535}, {65535, 1, 2, 3}},
                     // Float is never limited: colour above its alpha, an additive Foreground.
                     {4, 15, {0, 0.8, 0, 0}, {0.5, 0.4, 0, 0}, {0.5, 1.2, 0, 0}},
                     {4, 15, {0.5, 0.25, 0.5, 2}, {1, 1, 0.5, 1}, {1, 0.75, 0.75, 2.5}},
                     {4, 15, {1, 1.5, 0.25, 3}, {1, 1, 1, 1}, {1, 1.5, 0.25, 3}},
                     {4, 4, {0.5, 0.25, 0.5, 2}, {1, 1, 0.5, 1}, {-1, -1, 0.75, -1}},
                 });
    // addMattes: alpha is the sum of both, limited at the integer depths.
    composeCheck("addMattes", overWith("0", "1"),
                 {
                     {1, 15, {200, 0, 0, 0}, {100, 0, 0, 0}, {255, 0, 0, 0}},
                     {1, 1, {20, 0, 0, 0}, {100, 0, 0, 0}, {120, -1, -1, -1}},
                     {2, 15, {40000, 0, 0, 0}, {40000, 0, 0, 0}, {65535, 0, 0, 0}},
                     {4, 15, {0.5, 0, 0, 0}, {0.75, 0, 0, 0}, {1.25, 0, 0, 0}},
                 });
    // preMultiply: the Foreground's colour times its alpha; where its alpha is 0 the
    // Background's pixel.
    composeCheck("preMultiply", overWith("1", "0"),
                 {
                     {1, 15, {0, 200, 200, 200}, {100, 10, 20, 30}, {100, 10, 20, 30}},
                     {1, 15, {128, 200, 100, 0}, {255, 0, 100, 255}, {255, 100, 100, 127}},
                     {2, 15, {32768, 65535, 65535, 65535}, {0, 0, 0, 0}, {32768, 32768, 32768, 32768}},
                     {2, 3, {32768, 65535, 0, 0}, {0, 0, 0, 0}, {32768, 32768, -1, -1}},
                     {4, 15, {0.5, 1, 2, 0}, {1, 0.5, 0.5, 0.5}, {1, 0.75, 1.25, 0.25}},
                 });
}

TEST_F(OverTest, ChannelsIdentityAndClipMode) {
    TestGen* f = composeRow({{1, 1, 1, 1}}, 1, 8);  // red alone
    TestGen* b = composeRow({{1, 1, 1, 1}}, 2, 16); // depth alone
    ZuiOver* n = dynamic_cast<ZuiOver*>(Over(f->getOut(), b->getOut(), "1", "7", "0")->getOwner());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(ZuiClassName::findParent(n->className()), ZuiName("ZuiDiadic"));
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 1, 1), 8);
    // Both inputs reach the kernel with alpha; each is asked for alpha with what is asked.
    EXPECT_STREQ(n->getIn1CreateChannels()->asString().text(), "raz");
    EXPECT_STREQ(n->getIn2CreateChannels()->asString().text(), "raz");
    EXPECT_EQ(n->getIn1()->getMask(), 9);
    EXPECT_EQ(n->getIn2()->getMask(), 9);
    EXPECT_EQ(n->getOut()->getBytes(), 2);
    // Equal sizes: clip mode 0 whatever the plug holds; each switch as 1 or 0.
    EXPECT_EQ(composeId(n->getOut()),
              "Over(" + composeId(f->getOut()) + "," + composeId(b->getOut()) + ",0,1,0)");
    p.begin(ZuiIRect(0, 0, 1, 1), 0);
    EXPECT_EQ(n->getIn1()->getMask(), 0);
    EXPECT_EQ(n->getIn2()->getMask(), 0);

    // Without a Background the Foreground passes through, whatever preMultiply says.
    TestGen* rgba = composeRow({{0.5, 1, 1, 1}}, 2);
    ZuiIPlug* alone = Over(rgba->getOut(), nullptr, "0", "1", "1");
    EXPECT_EQ(alone->getCacheId(), rgba->getOut()->getCacheId());
    EXPECT_EQ(alone->getActive(), 15);
    EXPECT_EQ(alone->getBytes(), 2);
}

// An Over that counts the strips its kernel works on.
class OverCounting : public ZuiOver {
public:
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override {
        if (!bgPixel) strips++;
        ZuiOver::composite(dst, src, width, bytes, mask, bgPixel);
    }
    int strips = 0;
};

// A strip wholly outside the Foreground's domain, where its background is transparent black,
// is the Background's alone, without the kernel; likewise a strip outside the Background's
// domain is the Foreground's, unless preMultiply is on.
TEST_F(OverTest, StripsOutsideOneDomainComeFromTheOther) {
    for (int outsideFg = 0; outsideFg < 2; outsideFg++)
        for (const char* pre : {"0", "1"}) {
            SCOPED_TRACE(testing::Message() << (outsideFg ? "Foreground" : "Background") << " "
                                            << pre);
            GenParams g, h;
            g.width = h.width = 16;
            g.height = h.height = 12;
            g.seed = 1;
            h.seed = 2;
            g.dod = h.dod = ZuiIRect(0, 0, 16, 12);
            (outsideFg ? g : h).dod = ZuiIRect(2, 0, 14, 4); // rows 0-3 only
            TestGen* f = makeGen(g);
            TestGen* b = makeGen(h);
            OverCounting* n = new OverCounting;
            n->setParent(ZuiNode::getRoot());
            n->getIn()->connect(f->getOut());
            n->getBackground()->connect(b->getOut());
            n->getPreMultiply()->set(pre);
            Puller p(n->getOut());
            p.begin(ZuiIRect(0, 0, 16, 12), 15);
            ASSERT_TRUE(p.pullAll(4));
            const bool skips = outsideFg || pre[0] == '0';
            EXPECT_EQ(n->strips, skips ? 1 : 3);
            const GenParams& other = outsideFg ? h : g;
            if (skips) {
                EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) {
                    return y < 4 ? double(p.at<uint8_t>(x, y, c)) / 255 : genValue(other, x, y, c);
                }));
            }
        }
}

TEST(ComposeMath, DivisionByMultiplicationIsTheIntegerDivision) {
    // Every sum of two products of 8-bit values, with the rounding half.
    for (uint32_t v = 0; v <= 2 * 255 * 255 + 127; v++)
        ASSERT_EQ(ZuiCompose<uint8_t>::div(v), v / 255) << v;
    for (uint32_t a = 0; a < 256; a++)
        for (uint32_t b = 0; b < 256; b++)
            ASSERT_EQ(ZuiCompose<uint8_t>::rdiv(a * b), (a * b + 127) / 255) << a << " " << b;
    // 16-bit: products of a spread of values, near every multiple of the full scale, and the
    // largest sums of two products.
    const uint64_t M = 65535;
    for (uint64_t a = 0; a <= M; a += 97)
        for (uint64_t b : {uint64_t(1), uint64_t(255), uint64_t(32767), uint64_t(32768), M - 1, M}) {
            const uint64_t x = a * b;
            ASSERT_EQ(ZuiCompose<uint16_t>::rdiv(x), (x + 32767) / M) << a << " " << b;
            ASSERT_EQ(ZuiCompose<uint16_t>::rdiv(x + M * M), (x + M * M + 32767) / M);
        }
    for (uint64_t k = 1; k <= 2 * M + 2; k++)
        for (uint64_t v : {k * M - 1, k * M, k * M * 65537 - 1})
            ASSERT_EQ(ZuiCompose<uint16_t>::div(v), v / M) << v;
}

// A row of pixels laid over through the strip walk, which hands rows to the vector steps
// where the processor has them, against the pixel function one pixel at a time: every pixel
// the same, at 8 and 16 bits, with each switch, rows of every length up to past a few vector
// steps, and alphas at the shortcuts (0, full; whole steps of opaque pixels, which stay as
// they are), next to them and anywhere, colours above them.
template <class T> void checkRowsOfPixels(unsigned seed) {
    const int full = (1 << (8 * sizeof(T))) - 1;
    std::mt19937 rng(seed);
    auto value = [&](int top) { return T(std::uniform_int_distribution<int>(0, top)(rng)); };
    for (int mode = 0; mode < 4; mode++) {
        const ZuiOver::Pixel<T> pixel{1, 4, (mode & 1) != 0, (mode & 2) != 0};
        for (int n = 0; n <= 19; n++) {
            std::vector<T> d(size_t(n) * 4), s(size_t(n) * 4);
            for (int i = 0; i < n; i++) {
                // Every other round, whole vector steps of opaque pixels (4 to 7, 12 to 15).
                const int pick = seed % 2 && i / 4 % 2 ? 1 : int(value(4));
                d[size_t(i) * 4] = pick == 0   ? T(0)
                                   : pick == 1 ? T(full)
                                   : pick == 2 ? T(1)
                                   : pick == 3 ? T(full - 1)
                                               : value(full);
                s[size_t(i) * 4] = value(full);
                for (int c = 1; c < 4; c++) {
                    d[size_t(i) * 4 + c] = value(full);
                    s[size_t(i) * 4 + c] = value(full);
                }
            }
            std::vector<T> want = d, got = d;
            for (int i = 0; i < n; i++) pixel(&want[size_t(i) * 4], &s[size_t(i) * 4]);
            ZuiIBuf to, from;
            to.colorPtr = got.data();
            from.colorPtr = s.data();
            to.rowCount = from.rowCount = 1;
            zuiComposePixels(to, from, n, int(sizeof(T)), [&](auto tag) {
                return ZuiOver::Pixel<decltype(tag)>{1, 4, pixel.pre, pixel.add};
            });
            for (size_t i = 0; i < got.size(); i++)
                ASSERT_EQ(int(got[i]), int(want[i]))
                    << sizeof(T) * 8 << "-bit, pre " << (mode & 1) << " add " << (mode / 2)
                    << ", row of " << n << ", pixel " << i / 4 << " channel " << i % 4;
            if (zuHaveAvx2()) {
                std::vector<T> again = d;
                EXPECT_EQ(pixel.run(again.data(), s.data(), n), n - n % 4);
            }
        }
    }
}

TEST(OverRows, RowsOfPixelsAreThePixelsOneByOne) {
    for (unsigned round = 0; round < 50; round++) {
        checkRowsOfPixels<uint8_t>(round);
        checkRowsOfPixels<uint16_t>(round);
    }
}

} // namespace
