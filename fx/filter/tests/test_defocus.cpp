// The defocus kernel filter and Defocus: the aperture of each shape and size, the runs, the
// run-based convolution against a plain one worked out here, the highlight boost, settings
// that change nothing or only lift highlights, bounded sizes; the fast modes against the
// compound blur, the inner chain, the identity and the saved form.
#include "ZuiDefocus.h"
#include "ZuiDefocusKernel.h"
#include "ZuiSBlur.h"
#include "capture.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <cmath>
#include <string>

namespace {

// Fixture that offers two ways to build the filter over a generated image. kernelFilter makes the
// bare kernel node, so a test can read its aperture through regionKernel(); defocus goes through
// the Defocus command and hands back the whole node with its inner blur and kernel. Channel 0 is
// alpha, 1 to 3 are colour and 4 is depth throughout.
class DefocusTest : public ScriptFxTest {
protected:
    // The default boostPoint and superWhite of 1 lift nothing, so a test that leaves them out sees
    // the aperture alone.
    ZuiDefocusKernel* kernelFilter(TestGen* g, const char* x, const char* y,
                                   const char* shape = "circle", const char* percent = "100",
                                   const char* boostPoint = "1", const char* superWhite = "1",
                                   const char* channels = "rgba") {
        ZuiDefocusKernel* k = new ZuiDefocusKernel;
        k->setParent(ZuiNode::getRoot());
        k->getIn()->connect(g->getOut());
        // The two lists pair up by position, and their order differs from this method's
        // parameters: channels and percent come before shape. An entry moved in one list must move
        // in the other.
        ZuiFx::setFromTexts({k->getXPixels(), k->getYPixels(), k->getChannels(), k->getPercent(),
                             k->getShape(), k->getBoostPoint(), k->getSuperWhite()},
                            {x, y, channels, percent, shape, boostPoint, superWhite});
        // The returned identity is dropped because the call is made for its effect on the node:
        // the aperture tests read regionKernel() straight afterwards, with no pull in between.
        k->getOut()->getCacheId();
        return k;
    }
    // The command returns a plug, so the node is reached through its owner. The cast gives null if
    // that owner is any other node type, and callers use the result directly, so the plug has to
    // belong to the ZuiDefocus itself and not to a node of its inner chain.
    ZuiDefocus* defocus(TestGen* g, const char* x, const char* y, const char* channels,
                        const char* percent, const char* shape, const char* boostPoint,
                        const char* superWhite) {
        return dynamic_cast<ZuiDefocus*>(
            Defocus(g->getOut(), x, y, channels, percent, shape, boostPoint, superWhite)
                ->getOwner());
    }
    static GenParams pattern(int bytes, int w = 29, int h = 21) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        // Five bits, 0 to 4: alpha, the three colours and depth.
        g.active = 31;
        g.seed = 2;
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
    // The weight of kernel cell (i, j) over that of its centre.
    static float relative(const ZuiKernel& k, int i, int j) {
        // Cells are stored row by row. For 15 x 15 the centre is 7 * 15 + 7 = 112. Dividing by the
        // centre cancels the normalising factor, so a fully covered cell reads 1 whatever the size
        // of the aperture, provided that the centre itself is full.
        const float* m = k.matrix();
        return m[j * k.width() + i] / m[(k.height() / 2) * k.width() + k.width() / 2];
    }
};

TEST_F(DefocusTest, CircleApertures) {
    TestGen* gen = makeGen(pattern(4));
    const struct {
        const char *x, *y;
        int w, h;
        // Along an axis this is how far the radius reaches into the last cell. Diameter 4 has
        // radius 2 and the last cell spans 1.5 to 2.5, giving 0.5; diameter 5 reaches 2.5 and
        // fills it; 3.2 reaches 1.6 and covers only 0.1. For 20 x 10 the radii 10 and 5 each end
        // halfway through a cell.
        float rim; // of the centre row's outermost cell, before normalising
    } cases[] = {{"4", "4", 5, 5, 0.5f}, {"5", "5", 5, 5, 1.0f}, {"3.2", "3.2", 5, 5, 0.1f},
                 {"20", "10", 21, 11, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        const ZuiKernel& k = kernelFilter(gen, c.x, c.y)->regionKernel();
        ASSERT_EQ(k.width(), c.w);
        ASSERT_EQ(k.height(), c.h);
        EXPECT_NEAR(relative(k, 0, c.h / 2), c.rim, 1e-5);
        EXPECT_NEAR(relative(k, c.w - 1, c.h / 2), c.rim, 1e-5);
        EXPECT_NEAR(relative(k, c.w / 2, 0), c.rim, 1e-5) << "the top: an ellipse";
        EXPECT_EQ(relative(k, 0, 0), 0.0f) << "a corner lies outside";
        EXPECT_NEAR(k.sum(), 1.0, 1e-5);
    }
    // The percentage mixes the identity in.
    const ZuiKernel& full = kernelFilter(gen, "7", "7")->regionKernel();
    const ZuiKernel& half = kernelFilter(gen, "7", "7", "circle", "50")->regionKernel();
    // In a 7 x 7 kernel index 24 is the centre (3 * 7 + 3) and 23 its left neighbour. At 50
    // percent the centre gains the identity's half while its neighbour is merely halved, so the
    // sum stays 1.
    EXPECT_FLOAT_EQ(half.matrix()[24], 0.5f + 0.5f * full.matrix()[24]);
    EXPECT_FLOAT_EQ(half.matrix()[23], 0.5f * full.matrix()[23]);
    EXPECT_NEAR(half.sum(), 1.0, 1e-5);
}

TEST_F(DefocusTest, PolygonApertures) {
    TestGen* gen = makeGen(pattern(4));
    std::vector<float> weights[3];
    const char* shapes[3] = {"octagon", "square", "hexagonal"};
    for (int s = 0; s < 3; s++) {
        SCOPED_TRACE(shapes[s]);
        const ZuiKernel& k = kernelFilter(gen, "15", "15", shapes[s])->regionKernel();
        ASSERT_EQ(k.width(), 15);
        EXPECT_NEAR(k.sum(), 1.0, 1e-5);
        for (int j = 0; j < 15; j++)
            for (int i = 0; i < 15; i++) {
                // Relative weights equal covered fractions here because the centre cell is full,
                // which is what lets the next check look for whole multiples of 1/64.
                const float r = relative(k, i, j);
                weights[s].push_back(r);
                // Full, empty, or the rim's 8 x 8 samples.
                EXPECT_NEAR(r * 64, std::round(r * 64), 1e-3) << i << ", " << j;
                // Column i mirrors to 14 - i and column 7 to itself. Equality is exact, so the
                // samples within a rim cell must be placed symmetrically too.
                EXPECT_EQ(r, relative(k, 14 - i, j));
                EXPECT_EQ(r, relative(k, i, 14 - j));
            }
        EXPECT_EQ(relative(k, 0, 0), 0.0f);
    }
    // The square inscribed in the circle of diameter 15 has inner radius 5.3: full to 4
    // pixels from the centre on both axes, its corner at (4, 4) too, nothing at 6.
    const ZuiKernel& sq = kernelFilter(gen, "15", "15", "square")->regionKernel();
    EXPECT_NEAR(relative(sq, 7 + 4, 7 + 4), 1.0f, 1e-5);
    // The edge lies at 7.5 / sqrt(2) = 5.30. Cell 5 spans 4.5 to 5.5 and is cut by it, while cell
    // 6 starts at 5.5 and stays empty.
    EXPECT_GT(relative(sq, 7 + 5, 7), 0.0f);
    EXPECT_LT(relative(sq, 7 + 5, 7), 0.999f);
    EXPECT_EQ(relative(sq, 7 + 6, 7), 0.0f);
    // Compared cell by cell, these show that each shape name selects an aperture of its own and
    // that no two share one.
    EXPECT_NE(weights[0], weights[1]);
    EXPECT_NE(weights[0], weights[2]);
    EXPECT_NE(weights[1], weights[2]);
}

TEST_F(DefocusTest, RunsOfEqualWeight) {
    ZuiRegionKernel k;
    k.resize(6, 2);
    // The first row splits into 0 | 0.5 | 1 1 | 0.5 | 0, five runs with the zero ends counted; the
    // second row is a single run.
    const float w[12] = {0, 0.5f, 1, 1, 0.5f, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 12; i++) k.matrix()[i] = w[i];
    // The runs are derived from the matrix, so set() comes after the weights are written.
    k.set();
    ASSERT_EQ(k.numRegions(), (std::vector<int>{5, 1}));
    // Runs of all rows lie in one list, so the second row starts at index 5, after the five of the
    // first. Both first and last are columns within the row, and last is inclusive.
    const auto& r = k.regions();
    EXPECT_EQ(r[2].first, 2);
    EXPECT_EQ(r[2].last, 3);
    EXPECT_EQ(r[2].weight, 1.0f);
    EXPECT_EQ(r[4].first, 5);
    EXPECT_EQ(r[5].first, 0);
    EXPECT_EQ(r[5].last, 5);
}

// Runs the same test body once per pixel type. The fixture depends on T, so the body has to reach
// its helpers through this->.
template <class T> class DefocusDepthTest : public DefocusTest {};
TYPED_TEST_SUITE(DefocusDepthTest, AllDepths);

// Compares the filter with a direct sum over every kernel cell. The weights come from the filter's
// own kernel, so this checks the summing by runs and not the shape of the aperture.
TYPED_TEST(DefocusDepthTest, RunsGiveThePlainConvolution) {
    typedef TypeParam T;
    // Rows long enough for the sliding sums to start again along them.
    const GenParams g = this->pattern(Depth<T>::bytes, 150, 21);
    for (const char* shape : {"circle", "octagon"}) {
        SCOPED_TRACE(shape);
        // At 80 percent the centre cell gets an extra 0.2 from the identity, which sets it apart
        // from its neighbours and splits the run through the middle row.
        ZuiDefocusKernel* k = this->kernelFilter(this->makeGen(g), "7.3", "5.5", shape, "80", "1",
                                                 "1", "rgb");
        Puller p(k->getOut());
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(p.sparesUntouched());
        const ZuiKernel& m = k->regionKernel();
        // Offsets from the kernel's first cell to its centre: a width of 5 gives 2, so the window
        // covers x - 2 to x + 2. Near the borders it reaches outside the image.
        const int l = (m.width() - 1) / 2, b = (m.height() - 1) / 2;
        const double full = ZuiChannel<T>::isFloat ? 1.0 : double(ZuiChannel<T>::full);
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++) {
                for (int c = 1; c < 4; c++) {
                    double s = 0;
                    for (int j = 0; j < m.height(); j++)
                        for (int i = 0; i < m.width(); i++)
                            s += m.matrix()[j * m.width() + i] *
                                 windowValue(g, 0, x - l + i, y - b + j, c);
                    // The sum is in unit range, so integer depths are scaled to full before
                    // comparing and may differ by one level from rounding.
                    ASSERT_NEAR(double(p.at<T>(x, y, c)), ZuiChannel<T>::isFloat ? s : s * full,
                                ZuiChannel<T>::isFloat ? 1e-5 : 1.0)
                        << x << ", " << y << ", channel " << c;
                }
                // With channels "rgb", alpha and depth are not convolved and must come through
                // exactly.
                ASSERT_EQ(p.at<T>(x, y, 0), unitValue<T>(genValue(g, x, y, 0)));
                ASSERT_EQ(p.z(x, y), float(genValue(g, x, y, 4)));
            }
    }
}

TEST_F(DefocusTest, HighlightBoost) {
    // A value at the boost point is still unchanged; lifting starts above it, and full white
    // becomes superWhite.
    EXPECT_EQ(ZuiDefocusKernel::boost(0.5f, 0.5f, 2), 0.5f);
    EXPECT_EQ(ZuiDefocusKernel::boost(0.25f, 0.5f, 2), 0.25f);
    EXPECT_EQ(ZuiDefocusKernel::boost(1.0f, 0.5f, 2), 2.0f);
    // This is v * (1 + (superWhite - 1) * t^4) with t the way from boost point to white: t = 0.25
    // / 0.5 = 0.5, t^4 = 0.0625, and 0.75 * 1.0625 = 0.796875.
    EXPECT_FLOAT_EQ(ZuiDefocusKernel::boost(0.75f, 0.5f, 2), 0.796875f);
    // Above white the rise is a straight line, superWhite + 4 * (superWhite - 1) * (v - 1) / (1 -
    // boostPoint): here 2 + 4 * 0.5 / 0.5 = 6. The next line writes out the same sum for
    // superWhite 3 and gets 7.
    EXPECT_FLOAT_EQ(ZuiDefocusKernel::boost(1.5f, 0.5f, 2), 6.0f);
    EXPECT_FLOAT_EQ(ZuiDefocusKernel::boost(1.25f, 0.5f, 3), 3.0f + 4 * 2 * 0.25f / 0.5f);

    GenParams g;
    g.width = 4;
    g.height = 1;
    g.bytes = 4;
    g.dod = ZuiIRect(0, 0, 4, 1);
    // Four pixels of five values each, alpha first and depth last. The colours fall below, exactly
    // on and above the boost point, and two of them exceed 1.
    g.pixels = {1, 0.5, 0.75, 1, 0, 1, 1.5, 0.25, 0.5, 0, 1, 0.4, 0.4, 0.4, 0, 0.7, 0.6, 2, 1, 0};
    TestGen* gen = makeGen(g);
    auto boosted = [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 0 || c == 4 ? v : double(ZuiDefocusKernel::boost(float(v), 0.5f, 2));
    };
    // An identity kernel: the boosted input; so is a size that convolves nothing.
    ZuiDefocusKernel* identity = kernelFilter(gen, "5", "5", "circle", "0", "0.5", "2");
    ZuiDefocusKernel* flat = kernelFilter(gen, "10", "0", "circle", "100", "0.5", "2");
    for (ZuiDefocusKernel* n : {identity, flat}) {
        // Although nothing is convolved, the highlights change the image, so the node stays active
        // and needs an identity different from its input's.
        EXPECT_TRUE(n->isActive());
        EXPECT_NE(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 4, 1), 31);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<float>(p, 31, boosted));
    }
    // Nothing to do: the input, under its own identity.
    ZuiDefocusKernel* none = kernelFilter(gen, "5", "5", "circle", "0", "0.5", "1");
    EXPECT_FALSE(none->isActive());
    EXPECT_EQ(none->getOut()->getCacheId(), gen->getOut()->getCacheId());
    Puller q(none->getOut());
    q.begin(ZuiIRect(0, 0, 4, 1), 31);
    ASSERT_TRUE(q.pullAll());
    EXPECT_TRUE(pixelsMatch<float>(q, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(DefocusTest, HugeSizesAreBounded) {
    TestGen* gen = makeGen(pattern(1));
    // Must exist before the filter is built, so that the warning about the size is captured.
    MessageCapture m;
    ZuiDefocusKernel* k = kernelFilter(gen, "1e9", "3");
    EXPECT_EQ(k->regionKernel().width(), ZuiDefocusKernel::maxDiameter);
    // The margin follows the bounded width rather than the requested one, which keeps the input
    // area asked for bounded as well.
    EXPECT_EQ(k->lMargin(), ZuiDefocusKernel::maxDiameter / 2);
    EXPECT_NE(m.text().find("warning"), std::string::npos) << m.text();
}

// The defocus node.

// Identical on float input; within one level at 8 bits.
TEST_F(DefocusTest, FastBoxIsTheCompoundBoxBlur) {
    for (int bytes : {4, 1, 2}) {
        SCOPED_TRACE(bytes);
        const GenParams g = pattern(bytes, 48, 36);
        TestGen* gen = makeGen(g);
        ZuiDefocus* d = defocus(gen, "20", "20", "rgba", "100", "fast box", "1", "1");
        ZuiIPlug* blur = SBlur(gen->getOut(), "20", "20", "1", "box", "box");
        Puller p(d->getOut()), q(blur);
        p.begin(ZuiIRect(0, 0, 48, 36), 31);
        q.begin(ZuiIRect(0, 0, 48, 36), 31);
        ASSERT_TRUE(p.pullAll());
        ASSERT_TRUE(q.pullAll());
        // Whatever the inner chain computes in, the result returns to the input's depth.
        EXPECT_EQ(d->getOut()->getBytes(), bytes);
        // The compound blur rounds its 16-bit passes between them, and this defocus only at
        // the end: a few values differ by 2 at 16 bits.
        const double tolerance = bytes == 4 ? 0.0 : bytes == 1 ? 1.0 : 2.0;
        for (int y = 0; y < 36; y++)
            for (int x = 0; x < 48; x++)
                for (int c = 0; c < 4; c++) {
                    // Values are compared as stored, so the tolerance counts levels at the integer
                    // depths.
                    const double a = bytes == 1 ? p.at<uint8_t>(x, y, c)
                                     : bytes == 2 ? p.at<uint16_t>(x, y, c)
                                                  : p.at<float>(x, y, c);
                    const double b = bytes == 1 ? q.at<uint8_t>(x, y, c)
                                     : bytes == 2 ? q.at<uint16_t>(x, y, c)
                                                  : q.at<float>(x, y, c);
                    ASSERT_LE(std::fabs(a - b), tolerance) << x << ", " << y << ", " << c;
                }
    }
}

// One bright pixel at (10, 10) is blurred and read two pixels to its right. White lifted to 3 is
// only visible there if it is not clipped to full before the blur; clipped, it would give the same
// spread as the plain case.
TEST_F(DefocusTest, FastGaussianSpreadsLiftedHighlightsOnFloat) {
    GenParams g;
    g.width = 21;
    g.height = 21;
    g.dod = ZuiIRect(0, 0, 21, 21);
    g.pixels.assign(size_t(21 * 21 * 5), 0.0);
    for (int c = 0; c < 4; c++) g.pixels[size_t((10 * 21 + 10) * 5 + c)] = 255;
    TestGen* gen = makeGen(g);
    auto spread = [&](const char* superWhite, const char* channels) {
        Puller p(defocus(gen, "6", "6", channels, "100", "fast gaussian", "0.5", superWhite)->getOut());
        p.begin(ZuiIRect(0, 0, 21, 21), 15);
        EXPECT_TRUE(p.pullAll());
        // The pair holds a colour channel first and alpha second.
        return std::make_pair(int(p.at<uint8_t>(12, 10, 3)), int(p.at<uint8_t>(12, 10, 0)));
    };
    const auto plain = spread("1", "rgba"), lifted = spread("3", "rgba");
    EXPECT_GT(plain.first, 0);
    EXPECT_GT(lifted.first, plain.first);
    EXPECT_EQ(lifted.second, plain.second) << "alpha is never lifted";
    // Channels "a": nothing is lifted, but every channel is blurred.
    const auto alpha = spread("3", "a");
    EXPECT_EQ(alpha.first, plain.first);
    EXPECT_GT(alpha.second, 0);
}

// Only one of the two inner filters does the work: the shape decides which receives the size, and
// the other is given 0.
TEST_F(DefocusTest, ApertureShapesUseTheKernelFilterAlone) {
    const GenParams g = pattern(2);
    TestGen* gen = makeGen(g);
    ZuiDefocus* d = defocus(gen, "15", "15", "rgba", "100", "circle", "1", "1");
    const std::string in = gen->getOut()->getCacheId().expand().text();
    // The input's identity appears twice, as the first argument and again just before the shape.
    EXPECT_EQ(std::string(d->getOut()->getCacheId().expand().text()),
              "Defocus(" + in + ",15,15,\"rgba\",100,1,1," + in + ",circle)");
    EXPECT_EQ(d->getBlur()->getXPixels()->asFloat(), 0.0f);
    EXPECT_EQ(d->getKernel()->getXPixels()->asFloat(), 15.0f);
    ZuiDefocusKernel* alone = kernelFilter(gen, "15", "15");
    Puller p(d->getOut()), q(alone->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), 31);
    q.begin(ZuiIRect(0, 0, g.width, g.height), 31);
    ASSERT_TRUE(p.pullAll());
    ASSERT_TRUE(q.pullAll());
    // Both paths run the same kernel with the same settings, so the pixels must be equal exactly,
    // without a tolerance.
    EXPECT_EQ(p.color, q.color);
    EXPECT_EQ(p.depth, q.depth);
    // Another shape is another image.
    const ZuiName circle = d->getOut()->getCacheId();
    d->getShape()->set("fast gaussian");
    EXPECT_NE(d->getOut()->getCacheId(), circle);
    EXPECT_EQ(d->getBlur()->getXPixels()->asFloat(), 15.0f);
    EXPECT_EQ(d->getKernel()->getXPixels()->asFloat(), 0.0f);
    d->getShape()->set("circle");
    // Going back to the earlier shape restores the earlier identity, so it depends on the current
    // settings and not on the changes made on the way.
    EXPECT_EQ(d->getOut()->getCacheId(), circle);
}

TEST_F(DefocusTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"2\", \"15\", \"1\");\n"
              "D = Defocus(A, \"width / 4\", \"5\", \"rgb\", \"80\", \"octagon\", \"0.8\", \"2\");\n"
              "F = Defocus(A, \"9\", \"9\", \"rgba\", \"100\", \"fast box\", \"1\", \"1\");\n");
    ZuiDefocus* d = nodeOf<ZuiDefocus>(doc, "D");
    ZuiDefocus* f = nodeOf<ZuiDefocus>(doc, "F");
    ASSERT_NE(d, nullptr) << m.text();
    ASSERT_NE(f, nullptr) << m.text();
    const std::string text = save(doc);
    // An expression is saved as written, not as its value, and numbers lose their quotes while
    // channels and shape keep theirs.
    EXPECT_NE(text.find("D = Defocus(A, width / 4, 5, \"rgb\", 80, \"octagon\", 0.8, 2);"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("F = Defocus(A, 9, 9, \"rgba\", 100, \"fast box\", 1, 1);"),
              std::string::npos)
        << text;
    // Names and identities pair up by position. Equal identities after reloading show that the
    // saved text carries every setting that affects the image.
    expectReloads(text, {"D", "F"}, {d->getOut()->getCacheId(), f->getOut()->getCacheId()});
}

} // namespace
