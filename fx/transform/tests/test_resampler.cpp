// The resampler: its creator and plugs, the choice of kernels, unknown kernel names, the
// geometry (scale, support, domain of definition, region asked of the input), the identity
// text, the pass-through of an unscaled image, and the pixels of both passes at the three
// depths against a reference worked out from the kernels, with the edge cases that have
// values worked out by hand (a one-pixel region enlarged, an output pixel centred on the
// region's edge, the box at scale 1), channel subsets, point sampling across strips and
// failing inputs.
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiSys.h"
#include "capture.h"
#include "resample_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

std::ostream& operator<<(std::ostream& os, const ZuiIRect& r) {
    return os << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}

namespace {

using P = ZuiPlug;

class Resampling : public FxTest {
protected:
    // The input of most cases: 100 x 100, defined everywhere.
    GenParams square(int bytes = 1) {
        GenParams g = wholeFrame(GenParams(), 100, 100);
        g.bytes = bytes;
        return g;
    }
};

TEST_F(Resampling, CreatorMakesTheNodeWithItsPlugsInOrder) {
    TestGen* gen = makeGen(square());
    ResampleArgs a;
    a.outWidth = "200";
    a.xFilter = "gauss";
    a.margins[5] = "1.5";
    a.blackOut = "1";
    ZuiResampler* r = resample(gen->getOut(), a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getParent(), top);
    EXPECT_EQ(r->getIn()->getInput(), gen->getOut());
    EXPECT_EQ(r->className(), ZuiName("Resampler"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Resampler")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(ZuiSys::findSymbol("Resample", nullptr), reinterpret_cast<void*>(&Resample));
    EXPECT_EQ(ZuiSys::findSymbol("Resampler", nullptr), reinterpret_cast<void*>(&Resampler));
    EXPECT_NE(dynamic_cast<ZuiResampler*>(r->instantiate()), nullptr);
    delete r->instantiate();

    // The public inputs are the creator's arguments in order; the rest is hidden.
    const char* names[] = {"In",           "outWidth",     "outHeight",  "xFilter",    "yFilter",
                           "xKernelScale", "yKernelScale", "inLMargin",  "inBMargin",  "inRMargin",
                           "inTMargin",    "outLMargin",   "outBMargin", "outRMargin", "outTMargin",
                           "xForce",       "yForce",       "_clipDod",   "_blackOut"};
    int i = 0;
    for (ZuiPlug* p : r->getPlugs())
        if (p->getIO() == P::Input && !p->getFlag(P::Hidden)) {
            ASSERT_LT(i, 19);
            EXPECT_EQ(p->getName(), ZuiName(names[i++]));
        }
    EXPECT_EQ(i, 19);
    EXPECT_TRUE(r->getRIn()->getFlag(P::Hidden));
    EXPECT_TRUE(r->getFilterType()->getFlag(P::Hidden));
    EXPECT_TRUE(r->getRois()->getFlag(P::Hidden));

    // The texts set the plugs; the others keep their defaults.
    EXPECT_EQ(r->getOutWidth()->asInt(), 200);
    EXPECT_EQ(r->getOutHeight()->asInt(), 100) << "the input's height";
    EXPECT_EQ(r->getXFilter()->asString(), ZuiName("gauss"));
    EXPECT_EQ(r->getYFilter()->asString(), ZuiName("default"));
    EXPECT_EQ(r->getMargin(5)->asFloat(), 1.5f);
    EXPECT_EQ(r->getBlackOut()->asInt(), 1);
    EXPECT_EQ(r->getXKernelScale()->asFloat(), 1.0f);
    EXPECT_EQ(r->getSettings()->xPixelUnit()->asFloat(), 1.0f);
    // The output's size is the two size plugs.
    EXPECT_EQ(r->getOut()->getWidth(), 200);
    gen->height->set(60);
    EXPECT_EQ(r->getOut()->getHeight(), 60);
    // The passes read the input through an inner crop.
    ASSERT_EQ(r->getNbChildren(), 1);
    EXPECT_NE(dynamic_cast<ZuiNCrop*>(r->getChildren()[0]), nullptr);
    EXPECT_EQ(r->getRIn()->getLogicalInput(), static_cast<ZuiCrop*>(r->getChildren()[0])->getOut());
}

TEST_F(Resampling, DefaultKernelsFollowSizeAndQuality) {
    const struct Case {
        const char* what;
        int quality;
        const char *outWidth, *xFilter, *xForce;
        const char* xKernel; // the horizontal kernel chosen
        int type;            // _filterType: 1 horizontal, 2 vertical
    } cases[] = {
        {"enlarge", 1, "200", nullptr, nullptr, "mitchell", 1},
        {"shrink", 1, "50", nullptr, nullptr, "sinc", 1},
        {"same size forced", 1, "100", nullptr, "1", "sinc", 1},
        {"same size", 1, "100", nullptr, nullptr, "sinc", 0},
        {"fast path", 0, "200", nullptr, nullptr, "dirac", 1},
        {"fast path forced", 0, "100", nullptr, "1", "dirac", 0},
        {"auto", 1, "200", "auto", nullptr, "mitchell", 1},
        {"empty", 1, "50", "", nullptr, "sinc", 1},
        {"named", 0, "200", "gauss", nullptr, "gauss", 1},
        {"named, forced", 1, "100", "box", "1", "box", 1},
    };
    for (const Case& c : cases) {
        TestGen* gen = makeGen(square());
        ResampleArgs a;
        a.outWidth = c.outWidth;
        a.xFilter = c.xFilter;
        a.xForce = c.xForce;
        ZuiResampler* r = resample(gen->getOut(), a);
        r->getSettings()->quality()->set(c.quality);
        EXPECT_EQ(r->getFilterType()->asInt(), c.type) << c.what;
        EXPECT_EQ(r->xKernel()->getName(), ZuiName(c.xKernel)) << c.what;
        EXPECT_EQ(r->yKernel()->getName(), ZuiName(c.quality ? "sinc" : "dirac")) << c.what;
    }

    // The fast path drops the margins as well: a margin alone then changes nothing.
    TestGen* gen = makeGen(square());
    ResampleArgs a;
    a.margins[0] = "3";
    a.margins[7] = "2.5";
    ZuiResampler* r = resample(gen->getOut(), a);
    EXPECT_EQ(r->getFilterType()->asInt(), 3);
    r->getSettings()->quality()->set(0);
    EXPECT_EQ(r->getFilterType()->asInt(), 0);
    EXPECT_EQ(r->getOut()->getCacheId(), gen->getOut()->getCacheId());
}

TEST_F(Resampling, UnknownKernelIsReportedOncePerName) {
    const struct {
        const char *x, *y;
        std::string messages;
    } cases[] = {
        {"foo", "foo", "unknown filter kernel foo\n"},
        {"foo", "bar", "unknown filter kernel foo\n|unknown filter kernel bar\n"},
        {"gauss", "bar", "unknown filter kernel bar\n"},
    };
    for (const auto& c : cases) {
        TestGen* gen = makeGen(square());
        ResampleArgs a;
        a.outWidth = a.outHeight = "150";
        a.xFilter = c.x;
        a.yFilter = c.y;
        ZuiResampler* r = resample(gen->getOut(), a);
        const int errors = ZuiSys::errorCount();
        std::string text;
        {
            MessageCapture m;
            r->getFilterType()->asVoid();
            text = m.text();
        }
        // One message per line, each an error naming the node.
        std::string lines;
        int count = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at + 1);
            EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
            EXPECT_NE(line.find(r->getName(1).text()), std::string::npos) << line;
            lines += (count++ ? "|" : "") + line.substr(line.find("unknown"));
            at = end + 1;
        }
        EXPECT_EQ(lines, c.messages) << c.x << " " << c.y;
        EXPECT_EQ(ZuiSys::errorCount() - errors, count);
        ZuiSys::setErrorCount(errors);
        // The unknown names read as point sampling.
        EXPECT_EQ(r->xKernel()->getName(),
                  ZuiName(std::string(c.x) == "gauss" ? "gauss" : "dirac"));
        EXPECT_EQ(r->yKernel()->getName(), ZuiName("dirac"));
        EXPECT_EQ(r->getFilterType()->asInt(), 3);
    }
}

TEST_F(Resampling, GeometryDomainRegionAndIdentity) {
    const struct Case {
        const char* what;
        const char *outWidth, *outHeight, *xFilter, *clipDod, *xKernelScale;
        ZuiIRect inDod;    // the input's domain
        ZuiIRect outRoi;   // asked of the output
        float sx, support; // horizontal scale and support
        ZuiIRect dod;      // the output's domain
        ZuiIRect inRegion; // asked of the input
    } cases[] = {
        // Enlarging by 2 with "mitchell" (radius 2): the domain grows by the kernel's reach.
        {"enlarge",
         "200",
         "200",
         "mitchell",
         "0",
         nullptr,
         {0, 0, 100, 100},
         {0, 0, 200, 200},
         2,
         2,
         {-4, -4, 204, 204},
         {0, 0, 100, 100}},
        {"enlarge, clipped",
         "200",
         "200",
         "mitchell",
         "1",
         nullptr,
         {0, 0, 100, 100},
         {0, 0, 200, 200},
         2,
         2,
         {0, 0, 200, 200},
         {0, 0, 100, 100}},
        // Shrinking by 2 doubles the kernel: support 4 input pixels.
        {"shrink",
         "50",
         "50",
         "mitchell",
         "0",
         nullptr,
         {0, 0, 100, 100},
         {0, 0, 50, 50},
         0.5,
         4,
         {-2, -2, 52, 52},
         {0, 0, 100, 100}},
        {"part of the output",
         "200",
         "200",
         "mitchell",
         "0",
         nullptr,
         {0, 0, 100, 100},
         {40, 60, 80, 100},
         2,
         2,
         {-4, -4, 204, 204},
         {18, 28, 42, 52}},
        // A domain past the frame lets the region follow it.
        {"domain past the frame",
         "200",
         "200",
         "mitchell",
         "0",
         nullptr,
         {-10, 20, 110, 90},
         {-50, 0, 250, 200},
         2,
         2,
         {-24, 36, 224, 184},
         {-10, 0, 110, 100}},
        // A kernel scale stretches the support: gauss (radius 1.5) over 3 pixels.
        {"kernel scale",
         "200",
         "200",
         "gauss",
         "0",
         "2",
         {0, 0, 100, 100},
         {0, 0, 200, 200},
         2,
         3,
         {-6, -4, 206, 204},
         {0, 0, 100, 100}},
        {"same width",
         "100",
         "200",
         "mitchell",
         "0",
         nullptr,
         {10, 10, 90, 90},
         {5, 0, 95, 200},
         1,
         0,
         {10, 16, 90, 184},
         {5, 0, 95, 100}},
    };
    for (const Case& c : cases) {
        GenParams g = square();
        g.dod = c.inDod;
        TestGen* gen = makeGen(g);
        ResampleArgs a;
        a.outWidth = c.outWidth;
        a.outHeight = c.outHeight;
        a.xFilter = c.xFilter;
        a.yFilter = "mitchell";
        a.clipDod = c.clipDod;
        a.xKernelScale = c.xKernelScale;
        ZuiResampler* r = resample(gen->getOut(), a);
        Puller p(r->getOut());
        p.begin(c.outRoi);
        r->getFilterType()->asVoid();
        EXPECT_EQ(r->xAxis().scale, c.sx) << c.what;
        EXPECT_EQ(r->xAxis().support, c.support) << c.what;
        EXPECT_EQ(r->getOut()->getDod(), c.dod) << c.what;
        EXPECT_EQ(r->getRIn()->getRoi(), c.inRegion) << c.what;
    }

    // The identity names the chosen kernels and every value as set up.
    TestGen* gen = makeGen(square());
    ZuiIPlug* out = Resample(gen->getOut(), "200", "200", "default", "default", "1", "1", "0", "0",
                             "0", "0", "0", "0", "0", "0", "0", "0", "0", "0");
    ZuiResampler* r = dynamic_cast<ZuiResampler*>(out->getOwner());
    const std::string in = gen->getOut()->getCacheId().text();
    EXPECT_EQ(out->getCacheId(),
              ZuiName(("Resampler(" + in +
                       ",200,200,\"mitchell\",\"mitchell\",1,1,0,0,0,0,0,0,0,0,0,0,0,0)")
                          .c_str())
                  .compress());
    EXPECT_EQ(r->xKernel()->getName(), ZuiName("mitchell"));
    EXPECT_EQ(out->getDod(), ZuiIRect(-4, -4, 204, 204));
    r->getClipDod()->set(1);
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 200, 200));
    // Values as rounded to three decimals; the fast path writes its margins as 0.
    r->getXKernelScale()->set(1.23456f);
    r->getMargin(4)->set(0.5f);
    r->getXFilter()->set(ZuiName("box"));
    r->getXForce()->set(7);
    EXPECT_EQ(out->getCacheId(),
              ZuiName(("Resampler(" + in +
                       ",200,200,\"box\",\"mitchell\",1.235,1,0,0,0,0,0.5,0,0,0,1,0,1,0)")
                          .c_str())
                  .compress());
    r->getSettings()->quality()->set(0);
    EXPECT_EQ(
        out->getCacheId(),
        ZuiName(("Resampler(" + in + ",200,200,\"box\",\"dirac\",1.235,1,0,0,0,0,0,0,0,0,1,0,1,0)")
                    .c_str())
            .compress());
    // A new input identity gives a new identity.
    gen->seed->set(3);
    EXPECT_NE(
        out->getCacheId(),
        ZuiName(("Resampler(" + in + ",200,200,\"box\",\"dirac\",1.235,1,0,0,0,0,0,0,0,0,1,0,1,0)")
                    .c_str())
            .compress());
}

TEST_F(Resampling, NoScaleNoForcePassesTheRequestThrough) {
    GenParams g = square(2);
    TestGen* gen = makeGen(g);
    ZuiResampler* r = resample(gen->getOut(), ResampleArgs());
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 100, 100), 31);
    EXPECT_EQ(r->getFilterType()->asInt(), 0);
    EXPECT_EQ(r->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(r->getOut()->getDod(), g.dod);
    ASSERT_TRUE(p.pullAll(16));
    EXPECT_TRUE(
        pixelsMatch<uint16_t>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    // The input filled the puller's own memory, strip by strip.
    ASSERT_EQ(gen->requests.size(), 7u);
    EXPECT_EQ(gen->requests[1], std::make_pair(16, 16));
}

TEST_F(Resampling, ZeroOutputWidthKeepsAFiniteScale) {
    TestGen* gen = makeGen(square());
    ResampleArgs a;
    a.outWidth = "0";
    a.clipDod = "1";
    ZuiResampler* r = resample(gen->getOut(), a);
    EXPECT_EQ(r->getFilterType()->asInt(), 1);
    EXPECT_EQ(r->xAxis().scale, 0.00001f);
    EXPECT_EQ(double(0.00001f), 9.999999747378752e-06);
    EXPECT_TRUE(std::isfinite(r->xAxis().support));
    const ZuiIRect d = r->getOut()->getDod();
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.x2, 0);
    // Strips of no columns are answered without work.
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 0, 100));
    EXPECT_TRUE(p.pullAll());
    // Negative sizes likewise.
    r->getOutWidth()->set(-5);
    EXPECT_EQ(r->xAxis().scale, 0.00001f);
    EXPECT_EQ(r->getFilterType()->asInt(), 1);
}

// -----------------------------------------------------------------------------------------
// Pixels

template <class T> class ResamplePixels : public Resampling {
protected:
    // Pulls the output region of a resampler in strips of `strip` rows and checks it against
    // the reference.
    void check(const char* what, const GenParams& g, const ResampleArgs& a, ZuiIRect region,
               int strip, int mask = 31) {
        TestGen* gen = makeGen(g);
        ZuiResampler* r = resample(gen->getOut(), a);
        Puller p(r->getOut());
        p.begin(region, mask, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(strip)) << what;
        EXPECT_TRUE(p.sparesUntouched()) << what;
        RefImage<T> ref(r, g);
        EXPECT_TRUE(matchesReference<T>(p, ref, mask)) << what;
    }
};

TYPED_TEST_SUITE(ResamplePixels, AllDepths);

TYPED_TEST(ResamplePixels, BothPassesAgainstTheKernels) {
    typedef TypeParam T;
    GenParams g = wholeFrame(GenParams(), 40, 30);
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    GenParams partial = g;
    partial.dod = ZuiIRect(6, 4, 33, 25);
    partial.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 7.0f);
    GenParams below = g; // defined left of and below the frame
    below.dod = ZuiIRect(-3, -5, 40, 30);
    const struct Case {
        const char* what;
        const GenParams* gen;
        const char *w, *h, *xf, *yf, *xks, *yks, *xForce, *yForce, *blackOut;
        const char* margins[8];
        ZuiIRect region;
        int strip;
    } cases[] = {
        {"enlarge",
         &g,
         "70",
         "55",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 70, 55},
         16},
        {"shrink",
         &g,
         "17",
         "13",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 17, 13},
         5},
        {"horizontal only, enlarge",
         &g,
         "63",
         nullptr,
         "gauss",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 63, 30},
         7},
        {"horizontal only, shrink",
         &g,
         "25",
         nullptr,
         "quad",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 25, 30},
         8},
        {"vertical only",
         &g,
         nullptr,
         "71",
         nullptr,
         "lanczos",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 40, 71},
         9},
        {"blur",
         &g,
         nullptr,
         nullptr,
         "gauss",
         "gauss",
         "3",
         "2.5",
         "1",
         "1",
         nullptr,
         {},
         {0, 0, 40, 30},
         11},
        {"margins, domain and background",
         &partial,
         "50",
         "41",
         "triangle",
         "mitchell",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"2.5", "1", "3", "0.5", "4", "2", "6.25", "3"},
         {-8, -6, 60, 50},
         13},
        {"black out",
         &partial,
         "55",
         "20",
         "sinc",
         "box",
         "1.5",
         nullptr,
         nullptr,
         nullptr,
         "1",
         {"1", "0", "0", "2", "0", "1.5", "0", "0"},
         {-5, -5, 60, 25},
         6},
        {"part of the output",
         &g,
         "81",
         "67",
         "mitchell",
         "sinc",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {11, 9, 52, 48},
         10},
        {"point sampling",
         &partial,
         "90",
         "23",
         "dirac",
         "impulse",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"0", "3", "0", "0", "5", "0", "0", "0"},
         {-3, 0, 90, 23},
         4},
        {"point sampling below the origin",
         &below,
         "60",
         "50",
         "impulse",
         "dirac",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {-6, -9, 60, 50},
         5},
        {"point sampling below the origin, vertical only",
         &below,
         nullptr,
         "50",
         nullptr,
         "dirac",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {-3, -9, 40, 50},
         5},
        {"point sampling, vertical only",
         &g,
         nullptr,
         "77",
         nullptr,
         "dirac",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 40, 77},
         12},
        {"points across, filter down",
         &g,
         "13",
         "50",
         "dirac",
         "gauss",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {},
         {0, 0, 13, 50},
         9},
    };
    for (const Case& c : cases) {
        ResampleArgs a;
        a.outWidth = c.w;
        a.outHeight = c.h;
        a.xFilter = c.xf;
        a.yFilter = c.yf;
        a.xKernelScale = c.xks;
        a.yKernelScale = c.yks;
        a.xForce = c.xForce;
        a.yForce = c.yForce;
        a.blackOut = c.blackOut;
        for (int i = 0; i < 8; i++) a.margins[i] = c.margins[i];
        this->check(c.what, *c.gen, a, c.region, c.strip);
        this->check(c.what, *c.gen, a, c.region, 64, 15);
    }
}

TYPED_TEST(ResamplePixels, HandWorkedEdges) {
    typedef TypeParam T;
    // One input pixel enlarged four times: every output centre lies half an output pixel
    // inside the region, so the single tap weighs 1 and all four pixels are the input's.
    GenParams one;
    one.width = one.height = 1;
    one.dod = ZuiIRect(0, 0, 1, 1);
    one.bytes = Depth<T>::bytes;
    one.seed = 5;
    TestGen* gen = this->makeGen(one);
    ResampleArgs a;
    a.outWidth = "4";
    a.xFilter = "mitchell";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 4, 1));
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<T>(p, 15, [&](int, int, int c) { return genValue(one, 0, 0, c); }));

    // An output pixel centred on the region's start (output margin 0.5, scale 1, box): half
    // its footprint lies outside, so it is half the input pixel and half the background.
    GenParams g = wholeFrame(GenParams(), 8, 2);
    g.bytes = Depth<T>::bytes;
    g.bg = ZuiBPixel(0, 0, 0, 0, 0);
    TestGen* gen2 = this->makeGen(g);
    ResampleArgs b;
    b.xFilter = "box";
    b.margins[4] = "0.5";  // output pixel 0 centred on input position 0 ...
    b.margins[6] = "-0.5"; // ... at scale 1
    ZuiResampler* r2 = resample(gen2->getOut(), b);
    Puller q(r2->getOut());
    q.begin(ZuiIRect(0, 0, 8, 2));
    ASSERT_TRUE(q.pullAll());
    for (int c = 0; c < 4; c++) {
        const double in = double(unitValue<T>(genValue(g, 0, 0, c)));
        const double half = Depth<T>::bytes == 4 ? in / 2 : std::floor(in / 2 + 0.5);
        EXPECT_EQ(double(q.at<T>(0, 0, c)), half) << "channel " << c;
        // The next pixel is centred on the edge between input pixels 0 and 1. The running
        // sums of the box (512 samples of 1, entry i holding i + 1) give pixel 0 the sums
        // from -1 to 0, 256.5 less nothing (below the support), and pixel 1 those from 0 to
        // 1, 512 less 256.5: weights 256.5 / 512 and 255.5 / 512.
        const double mid = (256.5 * double(unitValue<T>(genValue(g, 0, 0, c))) +
                            255.5 * double(unitValue<T>(genValue(g, 1, 0, c)))) /
                           512;
        // Rounded to nearest, from a sum in single precision.
        EXPECT_NEAR(double(q.at<T>(1, 0, c)), mid, Depth<T>::bytes == 4 ? 1e-6 : 0.51);
    }
}

TYPED_TEST(ResamplePixels, ForcedBoxAtScaleOneIsExact) {
    typedef TypeParam T;
    GenParams g;
    g.width = 37;
    g.height = 29;
    g.dod = ZuiIRect(3, 2, 35, 27);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.125f, 1.0f, -3.0f);
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* out =
        Resample(gen->getOut(), nullptr, nullptr, "box", "box", "1", "1", nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, "1", "1", nullptr, nullptr);
    ZuiResampler* r = dynamic_cast<ZuiResampler*>(out->getOwner());
    EXPECT_EQ(r->getFilterType()->asInt(), 3);
    EXPECT_NE(out->getCacheId(), gen->getOut()->getCacheId());
    Puller p(out);
    p.begin(ZuiIRect(-2, -1, 40, 31), 31, 1, 5, 1);
    ASSERT_TRUE(p.pullAll(6));
    EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    // One pass at a time as well.
    for (int type : {1, 2}) {
        r->getXForce()->set(type == 1);
        r->getYForce()->set(type == 2);
        EXPECT_EQ(r->getFilterType()->asInt(), type);
        p.begin(ZuiIRect(0, 0, 37, 29), 31);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }))
            << "type " << type;
    }
}

TYPED_TEST(ResamplePixels, ChannelSubsetsLeaveTheOthersAlone) {
    typedef TypeParam T;
    GenParams g = wholeFrame(GenParams(), 20, 16);
    g.bytes = Depth<T>::bytes;
    for (const char* h : {"16", "30"}) { // horizontal only; both passes
        for (int mask : {1, 2, 4, 8, 5, 14, 3, 10}) {
            TestGen* gen = this->makeGen(g);
            ResampleArgs a;
            a.outWidth = "33";
            a.outHeight = h;
            ZuiResampler* r = resample(gen->getOut(), a);
            Puller p(r->getOut());
            p.begin(ZuiIRect(0, 0, 33, std::atoi(h)), mask);
            ASSERT_TRUE(p.pullAll(7));
            RefImage<T> ref(r, g);
            EXPECT_TRUE(matchesReference<T>(p, ref, mask)) << "mask " << mask;
            // Channels not asked for keep the guard.
            for (int y = 0; y < p.roi.y2; y++)
                for (int x = 0; x < 33; x++)
                    for (int c = 0; c < 4; c++) {
                        if (mask & (1 << c)) continue;
                        T v = p.at<T>(x, y, c);
                        T guard;
                        std::memset(&guard, Puller::guard, sizeof guard);
                        ASSERT_EQ(std::memcmp(&v, &guard, sizeof v), 0)
                            << "mask " << mask << " channel " << c << " at " << x << ", " << y;
                    }
        }
    }
}

// Rows asked for in part: the columns asked for (and at most one more on their left, where the
// horizontal pass starts a pair) are the whole rows' pixels, colour and depth, and the rest of
// each such row keeps the guard; rows past the list are whole. Both passes enlarging and
// shrinking, the vertical pass alone, a region off the frame's corner, one and four workers.
TYPED_TEST(ResamplePixels, RowsAskedForInPartMakeThoseColumns) {
    typedef TypeParam T;
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(2, 1, 37, 28);
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 7.0f);
    const struct Case {
        const char *what, *outWidth, *outHeight;
        ZuiIRect region;
    } cases[] = {
        {"both passes enlarging", "57", "41", ZuiIRect(0, 0, 57, 41)},
        {"both passes shrinking", "23", "19", ZuiIRect(0, 0, 23, 19)},
        {"vertical pass alone", "40", "41", ZuiIRect(0, 0, 40, 41)},
        {"a region off the corner", "57", "41", ZuiIRect(5, 3, 50, 36)},
    };
    for (const Case& k : cases)
        for (int workers : {1, 4}) {
            SCOPED_TRACE(std::string(k.what) + ", workers " + std::to_string(workers));
            ZuiThread::setMaxThread(workers);
            const ZuiIRect& R = k.region;
            ResampleArgs a;
            a.outWidth = k.outWidth;
            a.outHeight = k.outHeight;
            TestGen* gen = this->makeGen(g);
            Puller whole(resample(gen->getOut(), a)->getOut());
            whole.begin(R, 31);
            ASSERT_TRUE(whole.pullAll(7));
            // From the region's second row on, all but its last four rows: odd and even starts,
            // ranges past either edge, rows not read at all, one column.
            std::vector<ZuiResampler::Columns> columns;
            for (int y = R.y1 + 1; y < R.y2 - 4; y++) {
                const int i = y - R.y1;
                ZuiResampler::Columns c;
                c.x1 = R.x1 + (i * 7) % 23 - 3;
                c.x2 = i % 5 == 0 ? c.x1 : i % 6 == 0 ? c.x1 + 1 : c.x1 + 4 + (i * 13) % 31;
                columns.push_back(c);
            }
            ZuiResampler* r = resample(gen->getOut(), a);
            r->needColumns(R.y1 + 1, columns);
            Puller part(r->getOut());
            part.begin(R, 31);
            ASSERT_TRUE(part.pullAll(7));
            for (int y = R.y1; y < R.y2; y++)
                for (int x = R.x1; x < R.x2; x++) {
                    const int i = y - R.y1 - 1;
                    const bool listed = i >= 0 && i < int(columns.size());
                    const ZuiResampler::Columns c =
                        listed ? columns[size_t(i)] : ZuiResampler::Columns{R.x1, R.x2};
                    if (x >= c.x1 && x < c.x2) {
                        for (int ch = 0; ch < 4; ch++)
                            ASSERT_EQ(part.at<T>(x, y, ch), whole.at<T>(x, y, ch))
                                << x << "," << y << " channel " << ch;
                        ASSERT_EQ(part.z(x, y), whole.z(x, y)) << x << "," << y;
                    } else if (x != c.x1 - 1 || c.x1 >= c.x2) {
                        ASSERT_TRUE(part.untouched(x, y)) << x << "," << y;
                        ASSERT_EQ(part.z(x, y), Puller::guardDepth()) << x << "," << y;
                    }
                }
            // An empty list makes whole rows again.
            r->needColumns(0, {});
            Puller again(r->getOut());
            again.begin(R, 31);
            ASSERT_TRUE(again.pullAll(7));
            EXPECT_EQ(again.color, whole.color);
            EXPECT_EQ(again.depth, whole.depth);
        }
}

TYPED_TEST(ResamplePixels, LargeWeightsOfBothSignsDoNotOverflowTheSums) {
    typedef TypeParam T;
    // Shrinking 100 rows to 2 with "sinc" squeezed to a quarter (kernel scale 0.25) and the
    // first output row centred 6.5 rows before the input (output margin 0.63): the region
    // holds only the kernel's flank, whose integrals nearly cancel, so normalising them
    // gives rows 0 to 5 weights of 71, 57, ... (223 together) and the rows above large
    // negative ones. With rows 0 to 5 defined and the rest black, the sum of the first
    // output row passes 2^31 at both integer depths before it is divided (223 x 65536 x 255
    // and 223 x 16384 x 65535); the result is the reference's, clamped.
    GenParams g;
    g.width = 4;
    g.height = 100;
    g.dod = ZuiIRect(0, 0, 4, 6);
    g.bytes = Depth<T>::bytes;
    g.seed = 1;
    ResampleArgs a;
    a.outHeight = "2";
    a.yFilter = "sinc";
    a.yKernelScale = "0.25";
    a.margins[5] = "0.63";
    TestGen* gen = this->makeGen(g);
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 4, 2));
    ASSERT_TRUE(p.pullAll());
    RefImage<T> ref(r, g);
    EXPECT_TRUE(matchesReference<T>(p, ref, 15));
    double bg, inside = 0;
    RefAxis y(r->yAxis(), true, 0, 100);
    for (const auto& t : y.taps(0, bg))
        if (t.first < 6) inside += t.second;
    EXPECT_GT(inside * 255 * 65536, 2147483648.0);
    EXPECT_GT(inside * 65535 * 16384, 2147483648.0);
    // At integer depths most channels of the first row clamp to full scale.
    int full = 0;
    for (int x = 0; x < 4; x++)
        for (int c = 0; c < 4; c++) full += double(p.at<T>(x, 0, c)) == Depth<T>::full;
    if (Depth<T>::bytes != 4) {
        EXPECT_GE(full, 12);
    }
}

TEST_F(Resampling, PointSampledStripsReuseTheRowTheLastOneEnded) {
    GenParams g = wholeFrame(square(), 100, 10);
    TestGen* gen = makeGen(g);
    ResampleArgs a;
    a.outHeight = "40";
    a.yFilter = "dirac";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 100, 40));
    // Output rows 4k .. 4k + 3 copy input row k. Strips of 6 rows: the second strip starts on
    // row 6, which copies input row 1 as row 5 did, so it takes the row the first strip kept.
    ASSERT_TRUE(p.pull(0, 6));
    ASSERT_TRUE(p.pull(6, 6));
    ASSERT_TRUE(p.pull(12, 28));
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int c) { return genValue(g, x, y / 4, c); }));
    // Runs of consecutive source rows come in one request each; no row is asked for twice.
    std::vector<int> rows;
    for (const auto& q : gen->requests)
        for (int y = q.first; y < q.first + q.second; y++) rows.push_back(y);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The same with a point-sampled horizontal pass halving the width: output column x takes
    // input column 2x + 1, and a strip's source rows come in one request.
    TestGen* gen2 = makeGen(g); // a source of its own: a second consumer would add a fan-out
    a.outWidth = "50";
    a.xFilter = "dirac";
    ZuiResampler* both = resample(gen2->getOut(), a);
    Puller q(both->getOut());
    q.begin(ZuiIRect(0, 0, 50, 40));
    ASSERT_TRUE(q.pull(0, 6));
    ASSERT_TRUE(q.pull(6, 6));
    ASSERT_TRUE(q.pull(12, 28));
    EXPECT_TRUE(pixelsMatch<uint8_t>(
        q, 15, [&](int x, int y, int c) { return genValue(g, 2 * x + 1, y / 4, c); }));
    rows.clear();
    for (const auto& r : gen2->requests)
        for (int y = r.first; y < r.first + r.second; y++) rows.push_back(y);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(gen2->requests.size(), 3u);
}

// The horizontal weights outlive a set-up that makes the same ones (the frames of a sequence),
// never one that makes others: a node pulled again after each change of what the weights
// come from gives the bytes of a node made with the changed settings.
TEST_F(Resampling, WeightsOfOneSetUpAreNotKeptForAnother) {
    GenParams g = wholeFrame(square(2), 48, 100);
    g.seed = 5;
    TestGen* gen = makeGen(g);
    ResampleArgs a;
    a.outWidth = "33";
    a.outHeight = "60";
    a.xFilter = "gauss";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    const struct {
        const char* what;
        std::function<void(ZuiResampler*)> change; // to the node pulled again
        std::function<void(ResampleArgs&)> args;   // of a node made afresh
        ZuiIRect region;
    } steps[] = {
        {"the first set-up", [](ZuiResampler*) {}, [](ResampleArgs&) {}, {0, 0, 33, 60}},
        {"the same again", [](ZuiResampler*) {}, [](ResampleArgs&) {}, {0, 0, 33, 60}},
        {"a kernel scale",
         [](ZuiResampler* n) { n->getXKernelScale()->set(2.5f); },
         [](ResampleArgs& b) { b.xKernelScale = "2.5"; },
         {0, 0, 33, 60}},
        {"a kernel",
         [](ZuiResampler* n) { n->getXFilter()->set(ZuiName("mitchell")); },
         [](ResampleArgs& b) { b.xFilter = "mitchell"; },
         {0, 0, 33, 60}},
        {"a width",
         [](ZuiResampler* n) { n->getOutWidth()->set(41); },
         [](ResampleArgs& b) { b.outWidth = "41"; },
         {0, 0, 41, 60}},
        {"an input margin",
         [](ZuiResampler* n) { n->getInLMargin()->set(3.5f); },
         [](ResampleArgs& b) { b.margins[0] = "3.5"; },
         {0, 0, 41, 60}},
        {"an output margin",
         [](ZuiResampler* n) { n->getOutLMargin()->set(2.0f); },
         [](ResampleArgs& b) { b.margins[4] = "2"; },
         {0, 0, 41, 60}},
        {"weight outside to the background",
         [](ZuiResampler* n) { n->getBlackOut()->set(1); },
         [](ResampleArgs& b) { b.blackOut = "1"; },
         {0, 0, 41, 60}},
        {"a narrower region", [](ZuiResampler*) {}, [](ResampleArgs&) {}, {7, 0, 30, 60}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(r);
        step.args(a);
        p.begin(step.region);
        ASSERT_TRUE(p.pullAll(16));
        Puller fresh(resample(makeGen(g)->getOut(), a)->getOut());
        fresh.begin(step.region);
        ASSERT_TRUE(fresh.pullAll(16));
        EXPECT_TRUE(p.color == fresh.color);
    }
}

TEST_F(Resampling, FilteredStripsAskForEachInputRowOnce) {
    // Rows of 8000 bytes: the input is asked for strips of 8 rows, its best height.
    GenParams g = wholeFrame(square(), 2000, 100);
    TestGen* gen = makeGen(g);
    ResampleArgs a;
    a.outHeight = "250";
    a.yFilter = "lanczos";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 2000, 250));
    ASSERT_TRUE(p.pullAll(10));
    EXPECT_EQ(r->getRIn()->getBestTileHeight(), 8);
    std::vector<int> rows;
    for (const auto& q : gen->requests)
        for (int y = q.first; y < q.first + q.second; y++) rows.push_back(y);
    std::vector<int> want;
    for (int y = 0; y < 100; y++) want.push_back(y);
    EXPECT_EQ(rows, want);
    RefImage<uint8_t> ref(r, g);
    EXPECT_TRUE(matchesReference<uint8_t>(p, ref, 15));
}

TEST_F(Resampling, StripsOfAFrameKeepTheRingItsFirstStripMade) {
    // Rows of 1 KB (input strips of 64 rows), enlarged by 1.1 with mitchell, asked for in the
    // heights a tile cache asks for: a first band one row short, then bands, and short pieces
    // where its fills stop. Each frame's strips fit the ring its first strip made.
    GenParams g = wholeFrame(square(), 256, 1000);
    TestGen* gen = makeGen(g);
    ResampleArgs a;
    a.outHeight = "1100";
    a.yFilter = "mitchell";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        p.begin(ZuiIRect(0, 0, 256, 1100));
        const int heights[] = {63, 64, 2, 62, 64};
        int y = 0, k = 0, firstRing = 0;
        while (y < 1100) {
            const int h = std::min(k < 5 ? heights[k] : 64, 1100 - y);
            ASSERT_EQ(p.pull(y, h), &p.req);
            y += h;
            k++;
            if (y == 1100) break;
            if (k == 1) firstRing = r->ringRows();
            EXPECT_EQ(r->ringRows(), firstRing) << "after rows up to " << y;
        }
        EXPECT_GT(firstRing, 0);
        EXPECT_EQ(r->ringRows(), 0); // let go of after the frame's last strip
        RefImage<uint8_t> ref(r, g);
        EXPECT_TRUE(matchesReference<uint8_t>(p, ref, 15));
    }
}

TEST_F(Resampling, AFailingInputFailsTheStripAndInterrupts) {
    for (const char* h : {"100", "150"}) {
        for (const char* w : {"100", "150", "70"}) {
            for (const char* yf : {"mitchell", "dirac"}) {
                TestGen* gen = makeGen(square());
                ResampleArgs a;
                a.outWidth = w;
                a.outHeight = h;
                a.yFilter = yf;
                a.xForce = a.yForce = "1";
                ZuiResampler* r = resample(gen->getOut(), a);
                Puller p(r->getOut());
                p.begin(ZuiIRect(0, 0, std::atoi(w), std::atoi(h)));
                gen->failFrom = 0;
                EXPECT_EQ(p.pull(0, 8), nullptr) << w << " x " << h << " " << yf;
                EXPECT_TRUE(ZuiNode::getInterruptState() != 0) << w << " x " << h << " " << yf;
                ZuiNode::clearInterrupt();
            }
        }
    }
    // An interrupted evaluation gets no strip and asks nothing of the input.
    TestGen* gen = makeGen(square());
    ResampleArgs a;
    a.outWidth = "150";
    ZuiResampler* r = resample(gen->getOut(), a);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 150, 100));
    ZuiNode::setInterrupt();
    EXPECT_EQ(p.pull(0, 8), nullptr);
    EXPECT_EQ(gen->strips, 0);
}

} // namespace
