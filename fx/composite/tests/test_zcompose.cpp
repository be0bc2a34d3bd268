// ZCompose: the depth kernel's table of cases at the three depths (front, behind, the band,
// transparent pixels, invert and tolerance, integer limits), the identity, inputs without
// depth, requests without depth (the requester's descriptor left without a depth plane on
// every path), and the saved statement loaded back.
#include "ZuiZCompose.h"
#include "compose_kit.h"

namespace {

// A pixel of five values in the depth's units: alpha, blue, green, red, depth.
typedef std::array<double, 5> ZPixel;

struct ZCase {
    int bytes, mask;
    const char *invert, *tolerance;
    ZPixel f, b, want; // want's colour: -1 for the Foreground's own value (not computed)
};

class ZComposeTest : public ComposeTest {
protected:
    TestGen* zRow(const ZPixel& p, int bytes, int active = 31, ZuiBPixel bg = ZuiBPixel()) {
        GenParams g;
        g.width = 2;
        g.height = 1;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, 2, 1);
        g.bg = bg;
        g.pixels.assign(p.begin(), p.end());
        return makeGen(g);
    }
    // The output's first pixel in the depth's units and its depth (when asked).
    ZPixel zPixel(Puller& p, int bytes) {
        ZPixel r;
        for (int c = 0; c < 4; c++)
            r[size_t(c)] = bytes == 1   ? double(p.at<uint8_t>(0, 0, c))
                           : bytes == 2 ? double(p.at<uint16_t>(0, 0, c))
                                        : double(p.at<float>(0, 0, c));
        r[4] = (p.mask & 16) ? double(p.z(0, 0)) : 0;
        return r;
    }
};

TEST_F(ZComposeTest, DepthKernel) {
    const ZCase cases[] = {
        // The Foreground nearer: over the Background, its depth kept.
        {1, 31, "0", "0", {128, 100, 100, 100, 1}, {255, 50, 50, 50, 5}, {255, 125, 125, 125, 1}},
        // ... an opaque one stays as it is; a transparent one shows the Background and its depth.
        {1, 31, "0", "0", {255, 1, 2, 3, 1}, {255, 50, 50, 50, 5}, {255, 1, 2, 3, 1}},
        {1, 31, "0", "0", {0, 0, 0, 0, 1}, {200, 50, 60, 70, 5}, {200, 50, 60, 70, 5}},
        // The Background nearer: it lies over the Foreground and its depth is taken.
        {1, 31, "0", "0", {255, 50, 50, 50, 5}, {128, 100, 100, 100, 1}, {255, 125, 125, 125, 1}},
        {1, 31, "0", "0", {200, 50, 60, 70, 5}, {255, 1, 2, 3, 1}, {255, 1, 2, 3, 1}},
        // ... a transparent Background leaves the Foreground, depth included.
        {1, 31, "0", "0", {200, 50, 60, 70, 5}, {0, 0, 0, 0, 1}, {200, 50, 60, 70, 5}},
        // invert: the larger depth is in front.
        {1, 31, "1", "0", {128, 100, 100, 100, 5}, {255, 50, 50, 50, 1}, {255, 125, 125, 125, 5}},
        {1, 31, "1", "0", {128, 100, 100, 100, 1}, {255, 50, 50, 50, 5}, {255, 50, 50, 50, 5}},
        // The band (equal depths at tolerance 0): the mean of both orders, the Foreground's
        // depth. F.a 255 over B.a 128 gives 255 either way.
        {1, 31, "0", "0", {255, 200, 200, 200, 3}, {128, 50, 50, 50, 3}, {255, 175, 175, 175, 3}},
        {1, 1, "0", "0", {255, 0, 0, 0, 3}, {128, 0, 0, 0, 3}, {255, -1, -1, -1, 3}},
        {1, 31, "1", "0", {255, 200, 200, 200, 3}, {128, 50, 50, 50, 3}, {255, 175, 175, 175, 3}},
        // A negative tolerance counts as its size: 1.5 apart lies within 2.
        {1, 31, "0", "-2", {255, 200, 200, 200, 1}, {128, 50, 50, 50, 2.5}, {255, 175, 175, 175, 1}},
        {1, 31, "0", "1", {255, 200, 200, 200, 1}, {128, 50, 50, 50, 2.5}, {255, 200, 200, 200, 1}},
        // One order exceeds the full value and is limited before the mean.
        {1, 31, "0", "0", {128, 100, 100, 100, 3}, {64, 200, 200, 200, 3}, {160, 227, 227, 227, 3}},
        // Two opaque pixels in the band: the mean of their colours.
        {1, 31, "0", "0", {255, 200, 100, 0, 3}, {255, 100, 50, 255, 3}, {255, 150, 75, 127, 3}},
        // One colour asked: it and alpha are computed.
        {1, 9, "0", "0", {128, 7, 7, 100, 1}, {255, 9, 9, 50, 5}, {255, -1, -1, 125, 1}},
        {2, 31, "0", "0", {32768, 40000, 40000, 40000, 1}, {65535, 20000, 20000, 20000, 5},
         {65535, 50000, 50000, 50000, 1}},
        {2, 31, "0", "0", {65535, 50000, 50000, 50000, 3}, {32768, 20000, 20000, 20000, 3},
         {65535, 47500, 47500, 47500, 3}},
        {2, 31, "0", "0", {0, 0, 0, 0, 1}, {200, 50, 60, 70, 5}, {200, 50, 60, 70, 5}},
        // Products of two full 16-bit values, which pass 32 bits once rounded, and the limit.
        {2, 31, "0", "0", {0, 1, 0, 65535, 1}, {65535, 65535, 65535, 65535, 5},
         {65535, 65535, 65535, 65535, 1}},
        {2, 31, "0", "0", {1, 0, 0, 0, 3}, {65535, 65535, 65534, 1, 3}, {65535, 65534, 65533, 1, 3}},
        // Float: the same rules, never limited.
        {4, 31, "0", "0", {0.5, 0.8, 0.8, 0.8, 1}, {1, 0.4, 0.4, 0.4, 5}, {1, 1, 1, 1, 1}},
        {4, 31, "0", "0", {0.5, 0.9, 0.9, 0.9, 1}, {0.5, 0.9, 0.9, 0.9, 5},
         {0.75, 1.35, 1.35, 1.35, 1}},
        {4, 31, "0", "0", {1, 0.8, 0.8, 0.8, 2}, {0.5, 0.2, 0.2, 0.2, 2}, {1, 0.7, 0.7, 0.7, 2}},
        {4, 31, "0", "0", {0, 0, 0, 0, 1}, {0.5, 0.25, 0.5, 2, 5}, {0.5, 0.25, 0.5, 2, 5}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const ZCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " at " << c.bytes);
        ZuiIPlug* out = ZCompose(zRow(c.f, c.bytes)->getOut(), zRow(c.b, c.bytes)->getOut(), "0",
                                 c.invert, c.tolerance);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 2, 1), c.mask);
        ASSERT_TRUE(p.pullAll());
        const ZPixel got = zPixel(p, c.bytes);
        for (int ch = 0; ch < 5; ch++) {
            if (!(c.mask & (1 << ch))) continue;
            const double want = c.want[size_t(ch)] < 0 ? c.f[size_t(ch)] : c.want[size_t(ch)];
            EXPECT_NEAR(got[size_t(ch)], want, c.bytes == 4 ? 1e-6 : 0) << "channel " << ch;
        }
    }
}

TEST_F(ZComposeTest, IdentityShowsTheToleranceSize) {
    TestGen* f = zRow({1, 1, 1, 1, 1}, 1);
    TestGen* b = zRow({1, 1, 1, 1, 2}, 1);
    const std::string fid = composeId(f->getOut()), bid = composeId(b->getOut());
    EXPECT_EQ(composeId(ZCompose(f->getOut(), b->getOut(), "0", "0", "-2")),
              "ZCompose(" + fid + "," + bid + ",0,0,2)");
    EXPECT_EQ(composeId(ZCompose(f->getOut(), b->getOut(), "1", "3", "0.25")),
              "ZCompose(" + fid + "," + bid + ",0,3,0.25)")
        << "equal sizes show clip mode 0";
    // Without a Background the Foreground passes through.
    EXPECT_EQ(ZCompose(f->getOut(), nullptr, "0", "0", "0")->getCacheId(), f->getOut()->getCacheId());
}

// An input without depth lies at its background pixel's depth everywhere, and the output's
// background pixel follows the same rule; both inputs are given alpha and depth.
template <class T> class ZComposeDepthTest : public ZComposeTest {};
TYPED_TEST_SUITE(ZComposeDepthTest, AllDepths);

TYPED_TEST(ZComposeDepthTest, InputsWithoutDepthLieAtTheirBackgroundDepth) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    const double M = Depth<T>::full;
    // An opaque red Foreground without depth or alpha, at depth 10 (its background's); a green
    // Background at depth 5 in its domain, 20 outside it (background pixel transparent).
    GenParams fg;
    fg.width = 6, fg.height = 2, fg.bytes = bytes, fg.active = 8;
    fg.dod = ZuiIRect(0, 0, 6, 2);
    fg.bg = ZuiBPixel(1, 0, 0, 1, 10);
    fg.pixels = {0, 0, 0, M, 0};
    GenParams bg = fg;
    bg.active = 31;
    bg.dod = ZuiIRect(0, 0, 3, 2);
    bg.bg = ZuiBPixel(0, 0, 0, 0, 20);
    bg.pixels = {M, 0, M, 0, 5};
    ZuiIPlug* out = ZCompose(this->makeGen(fg)->getOut(), this->makeGen(bg)->getOut(), "0", "0", "0");
    EXPECT_EQ(out->getActive(), 31);
    const ZuiBPixel o = out->getBPixel();
    EXPECT_EQ(o.r, 1.0f) << "the Foreground's background in front of a transparent one";
    EXPECT_EQ(o.z, 10.0f);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 6, 2), 31);
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [](int x, int, int c) {
        const bool bFront = x < 3;
        if (c == 4) return bFront ? 5.0 : 10.0;
        return bFront ? (c == 0 || c == 2 ? 1.0 : 0.0) : (c == 0 || c == 3 ? 1.0 : 0.0);
    }));
}

// Depth is computed on scratch memory when the request has none: the colour is right, and the
// requester's descriptor is never given a depth plane, whether the strip succeeds, an input
// fails or the render was interrupted.
TEST_F(ZComposeTest, RequestsWithoutDepth) {
    for (int failing = 0; failing < 3; failing++) {
        SCOPED_TRACE(failing);
        TestGen* f = zRow({0, 0, 0, 0, 1}, 2);
        TestGen* b = zRow({65535, 1000, 2000, 3000, 5}, 2);
        if (failing == 1) f->failFrom = 0;
        if (failing == 2) b->failFrom = 0;
        Puller p(ZCompose(f->getOut(), b->getOut(), "0", "0", "0"));
        p.begin(ZuiIRect(0, 0, 2, 1), 15);
        ZuiIBuf* answer = p.pull(0, 1);
        EXPECT_EQ(p.req.depthPtr, nullptr);
        if (failing) {
            EXPECT_EQ(answer, nullptr);
            ZuiNode::clearInterrupt();
            continue;
        }
        ASSERT_EQ(answer, &p.req);
        EXPECT_EQ(p.at<uint16_t>(0, 0, 3), 3000) << "the transparent Foreground shows the Background";
        EXPECT_EQ(p.at<uint16_t>(1, 0, 0), 65535);
        ZuiNode::setInterrupt();
        EXPECT_EQ(p.pull(0, 1), nullptr);
        EXPECT_EQ(p.req.depthPtr, nullptr);
        ZuiNode::clearInterrupt();
    }
}

TEST_F(ZComposeTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"8\", \"6\", \"1\", \"31\", \"1\");\n"
              "B = KitGen(\"8\", \"6\", \"1\", \"31\", \"2\");\n"
              "Z = ZCompose(A, B, \"0\", \"1\", \"-0.5\");\n");
    ZuiIPlug* z = outOf(doc, "Z");
    ASSERT_NE(z, nullptr) << m.text();
    EXPECT_EQ(composeId(z), "ZCompose(" + composeId(outOf(doc, "A")) + "," +
                                composeId(outOf(doc, "B")) + ",0,1,0.5)");
    const std::string text = save(doc);
    EXPECT_NE(text.find("Z = ZCompose(A, B, 0, 1, -0.5);"), std::string::npos) << text;
    expectReloads(text, {"Z"}, {z->getCacheId()});
}

} // namespace
