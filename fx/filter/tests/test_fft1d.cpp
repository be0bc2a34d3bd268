// FFT1D and FHT1D: the power-of-two width, the rows transformed against the same transforms
// worked out in double precision, the known spectra (a constant row, an impulse, one
// column), the colour channels widened with the background, an image without depth, the
// region asked of the input, parts of the frame and failures, the identity and the saved form.
#include "ZuiClassName.h"
#include "ZuiFFT1D.h"
#include "ZuiFourier.h"
#include "script_kit.h"

#include <cmath>
#include <random>

namespace {

// The row as the node writes it, worked out in double precision from the definitions:
// Hartley H[k] / n; Fourier Re X[k] / n + 0.5 for k < n/2, then Im X[k] / n + 0.5.
std::vector<double> spectrumOf(const std::vector<float>& x, bool hartley) {
    const size_t n = x.size();
    // A single value is returned as it is, with neither the scaling nor the 0.5 offset of the
    // longer Fourier rows.
    if (n == 1) return {x[0]};
    std::vector<double> cosine(n), sine(n);
    for (size_t i = 0; i < n; i++) {
        cosine[i] = std::cos(2 * M_PI * double(i) / double(n));
        sine[i] = std::sin(2 * M_PI * double(i) / double(n));
    }
    std::vector<double> re(n), im(n), out(n);
    for (size_t k = 0; k < n; k++)
        for (size_t t = 0; t < n; t++) {
            // Cosine and sine repeat every n steps, so the product is reduced modulo n and one
            // table of n entries serves every pair of k and t.
            const size_t a = k * t % n;
            re[k] += x[t] * cosine[a];
            // The minus sign is that of the forward transform. It also makes re - im below the sum
            // of x[t] times (cosine + sine), which is the Hartley transform.
            im[k] -= x[t] * sine[a];
        }
    // In the Fourier case one step of k fills two places, so the upper half of the loop writes
    // nothing. With n = 8, Re X[1] goes to index 1 and Im X[1] to index 5, and bin 4 is not
    // stored.
    for (size_t k = 0; k < n; k++)
        if (hartley)
            out[k] = (re[k] - im[k]) / double(n);
        else if (k < n / 2)
            out[k] = re[k] / double(n) + 0.5, out[n / 2 + k] = im[k] / double(n) + 0.5;
    return out;
}

// A frame of explicit pixels: colour from a pattern, depth from `depth(x, y)`.
template <class F> GenParams fourierFrame(int w, int h, int active, F&& depth) {
    // The values are laid out as alpha, blue, green, red, depth for each pixel, row by row. The
    // background depth of 3 matters: it is what fills a depth row when the frame is widened.
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = 4;
    g.active = active;
    g.dod = ZuiIRect(0, 0, w, h);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 3.0f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            for (int c = 0; c < 4; c++) g.pixels.push_back(patternValue(x, y, c, 1));
            g.pixels.push_back(depth(x, y));
        }
    return g;
}

// Both transforms are one node class, told apart by the builder that made them, so the tests can
// run the same checks over either kind.
class FourierTest : public ScriptFxTest {
protected:
    ZuiFxFFT1D* transform(TestGen* g, bool hartley, const char* invert = "0") {
        ZuiIPlug* out = hartley ? FHT1D(g->getOut(), invert) : FFT1D(g->getOut(), invert);
        return dynamic_cast<ZuiFxFFT1D*>(out->getOwner());
    }
    static std::string idOf(ZuiIPlug* p) { return p->getCacheId().expand().text(); }
};

// Exact powers stay as they are and 513 goes up to 1024. Zero and negative widths give 0, and
// anything above 2^30 is held there, since the next power does not fit in a signed 32-bit int.
TEST_F(FourierTest, WidthsRoundUpToAPowerOfTwo) {
    const int cases[][2] = {{640, 1024}, {512, 512}, {513, 1024}, {1, 1},
                            {3, 4},      {0, 0},     {-5, 0},     {(1 << 30) + 1, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(ZuiFxFFT1D::powerOfTwoWidth(c[0]), c[1]) << c[0];
}

// `transformRow` is called directly, without a node or an image, for every power of two from 2 to
// 2048. The fixed seed makes each run use the same rows.
TEST_F(FourierTest, RowsMatchTheTransformsInDoublePrecision) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100, 100);
    for (unsigned n = 2; n <= 2048; n *= 2)
        for (bool hartley : {false, true}) {
            SCOPED_TRACE(testing::Message() << (hartley ? "Hartley " : "Fourier ") << n);
            std::vector<float> x(n), im(n);
            float largest = 0;
            for (float& v : x) {
                v = value(random);
                largest = std::max(largest, std::fabs(v));
            }
            const std::vector<double> want = spectrumOf(x, hartley);
            // The transform works in place, so it gets a copy of the row. `im` is a second row of
            // the same length that it is handed to work with, and its contents are not checked.
            std::vector<float> got = x;
            ZuiFxFFT1D::transformRow(got.data(), im.data(), int(n), hartley);
            // The tolerance grows with log2 of the length and with the largest input. For n = 1024
            // and values near 100 it is about 0.1.
            const double bound = 1e-4 * std::log2(double(n)) * largest;
            for (unsigned k = 0; k < n; k++) ASSERT_NEAR(got[k], want[k], bound) << k;
        }
}

// The expected values follow from the definitions. A constant 2.5 has all its weight in bin 0,
// giving 2.5 for Hartley and 2.5 + 0.5 = 3 for Fourier, whose other entries rest at 0.5. An
// impulse at column 0 has 1 in each bin: 1/32 everywhere for Hartley at width 32, and for Fourier
// at width 8 it is 0.625 in the real half and 0.5 in the imaginary half. One column passes
// unchanged.
TEST_F(FourierTest, KnownSpectra) {
    const struct {
        const char* name;
        bool hartley;
        int width;
        std::function<float(int)> depth;
        std::function<double(int)> want;
    } cases[] = {
        {"constant, Fourier", false, 16, [](int) { return 2.5f; },
         [](int k) { return k == 0 ? 3.0 : 0.5; }},
        {"constant, Hartley", true, 16, [](int) { return 2.5f; },
         [](int k) { return k == 0 ? 2.5 : 0.0; }},
        {"impulse, Hartley", true, 32, [](int x) { return x == 0 ? 1.0f : 0.0f; },
         [](int) { return 1.0 / 32; }},
        {"impulse, Fourier", false, 8, [](int x) { return x == 0 ? 1.0f : 0.0f; },
         [](int k) { return k < 4 ? 0.5 + 1.0 / 8 : 0.5; }},
        {"one column, Fourier", false, 1, [](int) { return -7.25f; }, [](int) { return -7.25; }},
        {"one column, Hartley", true, 1, [](int) { return 42.0f; }, [](int) { return 42.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGen* gen =
            makeGen(fourierFrame(c.width, 3, 31, [&](int x, int) { return c.depth(x); }));
        ZuiFxFFT1D* f = transform(gen, c.hartley);
        ASSERT_EQ(f->getOut()->getWidth(), c.width);
        Puller p(f->getOut());
        p.begin(ZuiIRect(0, 0, c.width, 3), 31);
        ASSERT_TRUE(p.pullAll());
        // The three rows have the same depth, so each must give the same spectrum on its own. A
        // transform that mixed rows would show here.
        for (int y = 0; y < 3; y++)
            for (int k = 0; k < c.width; k++) EXPECT_NEAR(p.z(k, y), c.want(k), 1e-6) << k;
    }
}

// A 640-wide image becomes 1024 wide and float: its colours, then the background; the depth
// rows transformed whole, whichever part of the frame is asked for, in strips of any height.
TEST_F(FourierTest, WidensToAPowerOfTwoAndTransformsEveryRow) {
    // The depths are whole numbers from -4 to 6. The row number shifts the pattern, so a row
    // transformed in place of another is noticed.
    const GenParams g =
        fourierFrame(640, 5, 31, [](int x, int y) { return float((x * 7 + y * 3) % 11) - 4.0f; });
    TestGen* gen = makeGen(g);
    for (bool hartley : {false, true}) {
        SCOPED_TRACE(hartley ? "Hartley" : "Fourier");
        ZuiFxFFT1D* f = transform(gen, hartley);
        ZuiIPlug* out = f->getOut();
        EXPECT_EQ(out->getWidth(), 1024);
        EXPECT_EQ(out->getHeight(), 5);
        EXPECT_EQ(out->getBytes(), 4);
        EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 1024, 5));
        // The output's own background is the default pixel, not the input's. The input's
        // background only fills the added columns 640 to 1023.
        EXPECT_EQ(out->getBPixel(), ZuiBPixel());
        std::vector<std::vector<double>> rows;
        for (int y = 0; y < 5; y++) {
            // The row starts out full of the background depth and its first 640 values are then
            // replaced, so the fill takes part in the transform and affects every bin.
            std::vector<float> x(1024, g.bg.z);
            for (int i = 0; i < 640; i++) x[size_t(i)] = float(genValue(g, i, y, 4));
            rows.push_back(spectrumOf(x, hartley));
        }
        // The second part straddles column 640, where image gives way to fill. The third runs past
        // the right side and one row past both top and bottom, one row at a time.
        const struct {
            ZuiIRect region;
            int strip;
        } parts[] = {{ZuiIRect(0, 0, 1024, 5), 0},
                     {ZuiIRect(600, 1, 700, 4), 2},
                     {ZuiIRect(1000, -1, 1030, 6), 1}};
        for (const auto& part : parts) {
            Puller p(out);
            p.begin(part.region, 31, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(part.strip));
            EXPECT_TRUE(p.sparesUntouched());
            for (int y = part.region.y1; y < part.region.y2; y++)
                for (int x = part.region.x1; x < part.region.x2; x++) {
                    const bool inside = x >= 0 && x < 1024 && y >= 0 && y < 5;
                    for (int c = 0; c < 4; c++) {
                        // Colours have three sources: zero outside the output frame, the image
                        // left of column 640, and the input's background in the columns between.
                        const double want = !inside   ? 0.0
                                            : x < 640 ? genValue(g, x, y, c)
                                                      : g.bg.channel(c);
                        ASSERT_EQ(p.at<float>(x, y, c), float(want)) << x << ", " << y;
                    }
                    const double want = inside ? rows[size_t(y)][size_t(x)] : 0.0;
                    // This is the bound used for single rows, with 10 for log2(1024) and 6 for the
                    // largest depth.
                    ASSERT_NEAR(p.z(x, y), want, 1e-4 * 10 * 6) << x << ", " << y;
                }
            // The whole frame was asked of the input.
            EXPECT_EQ(f->getFftIn()->getRoi(), ZuiIRect(0, 0, 1024, 5));
        }
    }
}

// Without depth (and with a zero background depth, which the widening keeps) the image is
// only made float and widened; a request for depth gets the output's background depth, not
// the transform of it.
TEST_F(FourierTest, AnImageWithoutDepthIsWidenedUntransformed) {
    GenParams g;
    g.width = 20;
    g.height = 3;
    g.dod = ZuiIRect(0, 0, 20, 3);
    g.active = 15;
    g.bg = ZuiBPixel(0.5f, 0, 0, 0, 0);
    // With 20 columns the output is 32 wide, so the last 12 columns must show the input's
    // background colour.
    TestGen* gen = makeGen(g);
    ZuiFxFFT1D* f = transform(gen, false);
    EXPECT_EQ(f->getOut()->getActive(), 15);
    Puller p(f->getOut());
    // Depth is asked for although the output does not list it as active, which is the case that
    // must give plain zeros. A transformed row of zeros would show 0.5 in the Fourier form.
    p.begin(ZuiIRect(0, 0, 32, 3), 31);
    ASSERT_TRUE(p.pullAll());
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 32; x++) {
            for (int c = 0; c < 4; c++)
                ASSERT_NEAR(p.at<float>(x, y, c), x < 20 ? genValue(g, x, y, c) : g.bg.channel(c),
                            1e-6);
            EXPECT_EQ(p.z(x, y), 0.0f);
        }
    // Bit 16 is the depth channel. The mask of the last request the generator received must lack
    // it, even though the output was asked for it.
    EXPECT_EQ(gen->masks.back() & 16, 0) << "no depth asked of an image without it";
}

TEST_F(FourierTest, EmptyRequestsAndFailures) {
    TestGen* gen = makeGen(fourierFrame(10, 4, 31, [](int x, int) { return float(x); }));
    ZuiFxFFT1D* f = transform(gen, true);
    {
        // The region has no width, so the input must be asked for an empty one and not for the
        // whole frame. `begin` alone settles this, with no row pulled, and the scope ends this
        // puller before the next request starts.
        Puller p(f->getOut());
        p.begin(ZuiIRect(3, 1, 3, 4), 31);
        EXPECT_EQ(f->getFftIn()->getRoi(), ZuiIRect(0, 0, 0, 0));
    }
    // The input failing fails the request.
    gen->failFrom = 0;
    Puller p(f->getOut());
    p.begin(ZuiIRect(0, 0, 16, 4), 31);
    EXPECT_FALSE(p.pullAll());
}

// The value of invert is part of the identity, so two nodes differing only in it have different
// identities although their pixels are equal. The Hartley class is registered as a child of the
// Fourier one and is marked by transform type 1.
TEST_F(FourierTest, IdentitiesAndClasses) {
    TestGen* gen = makeGen(fourierFrame(12, 2, 31, [](int x, int y) { return float(x * y); }));
    const std::string in = idOf(gen->getOut());
    ZuiFxFFT1D* f0 = transform(gen, false, "0");
    ZuiFxFFT1D* f1 = transform(gen, false, "1");
    ZuiFxFFT1D* h0 = transform(gen, true, "0");
    EXPECT_EQ(idOf(f0->getOut()), "FFT1D(" + in + ",0)");
    EXPECT_EQ(idOf(f1->getOut()), "FFT1D(" + in + ",1)");
    EXPECT_EQ(idOf(h0->getOut()), "FHT1D(" + in + ",0)");
    EXPECT_EQ(ZuiClassName::findParent(f0->className()), ZuiName("ZuiCMonadic"));
    EXPECT_EQ(ZuiClassName::findParent(h0->className()), ZuiName("FFT1D"));
    EXPECT_EQ(h0->getTransformType()->asInt(), 1);
    // invert changes no pixel.
    Puller a(f0->getOut()), b(f1->getOut());
    a.begin(ZuiIRect(0, 0, 16, 2), 31);
    b.begin(ZuiIRect(0, 0, 16, 2), 31);
    ASSERT_TRUE(a.pullAll());
    ASSERT_TRUE(b.pullAll());
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.depth, b.depth);
}

// The second transform is written without its invert argument, and saving must spell out the
// default 0. The first widens 40 columns to 64, already a power of two for the second. Reloading
// the saved text must give both nodes the same identities.
TEST_F(FourierTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"40\", \"4\", \"1\", \"31\");\n"
              "F = FFT1D(A, 1);\n"
              "H = FHT1D(F);\n");
    ZuiIPlug* f = outOf(doc, "F");
    ZuiIPlug* h = outOf(doc, "H");
    ASSERT_NE(f, nullptr) << m.text();
    ASSERT_NE(h, nullptr) << m.text();
    EXPECT_EQ(f->getWidth(), 64);
    const std::string text = save(doc);
    EXPECT_NE(text.find("F = FFT1D(A, 1);"), std::string::npos) << text;
    EXPECT_NE(text.find("H = FHT1D(F, 0);"), std::string::npos) << text;
    expectReloads(text, {"F", "H"}, {f->getCacheId(), h->getCacheId()});
}

} // namespace
