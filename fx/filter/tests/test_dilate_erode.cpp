// DilateErode: the hard mode against a row extremum then column extremum worked out here
// for every radius from 0 to 20, each axis's own direction, the rounding of amounts, the
// soft kernel and the soft pixels, the channels copied, the identity and the saved form.
#include "ZuiDilateErode.h"
#include "capture.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class DilateErodeTest : public ScriptFxTest {
protected:
    ZuiDilateErode* de(TestGen* g, const char* channels, const char* x, const char* y,
                       const char* borders = "0", const char* soften = "0",
                       const char* sharpness = "0") {
        return dynamic_cast<ZuiDilateErode*>(
            DilateErode(g->getOut(), channels, x, y, borders, soften, sharpness)->getOwner());
    }
    static GenParams pattern(int bytes, int w, int h) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.active = 31;
        g.seed = 9;
        g.dod = ZuiIRect(0, 0, w, h);
        g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 3.0f);
        return g;
    }
};

// The hard mode's channel c at (x, y): the extremum over the window's column (radius ry,
// minimum when yErode) of the extremum over each row (radius rx, minimum when xErode), the
// window's pads made by the edge rules of `mode`.
double hardValue(const GenParams& g, int mode, int rx, bool xErode, int ry, bool yErode, int x,
                 int y, int c) {
    double col = yErode ? 1e300 : -1e300;
    for (int j = -ry; j <= ry; j++) {
        double row = xErode ? 1e300 : -1e300;
        for (int i = -rx; i <= rx; i++) {
            const double v = windowValue(g, mode, x + i, y + j, c);
            row = xErode ? std::min(row, v) : std::max(row, v);
        }
        col = yErode ? std::min(col, row) : std::max(col, row);
    }
    return col;
}

template <class T> class DilateErodeDepthTest : public DilateErodeTest {};
TYPED_TEST_SUITE(DilateErodeDepthTest, AllDepths);

TYPED_TEST(DilateErodeDepthTest, HardModeIsARowThenAColumnExtremumForEveryRadius) {
    typedef TypeParam T;
    GenParams g = this->pattern(Depth<T>::bytes, 25, 15);
    g.dod = ZuiIRect(2, 0, 25, 13); // background pads on the left and at the top
    TestGen* gen = this->makeGen(g);
    for (int r = 0; r <= 20; r++)
        for (int variant = 0; variant < 2; variant++) {
            // Dilate rows by r and erode columns by 20 - r, then the other way round, with
            // either edge mode.
            const int rx = variant ? 20 - r : r, ry = variant ? r : 20 - r;
            const std::string x = std::to_string(variant ? -rx : rx);
            const std::string y = std::to_string(variant ? ry : -ry);
            const int mode = variant;
            SCOPED_TRACE(testing::Message() << "x " << x << ", y " << y << ", borders " << mode);
            ZuiDilateErode* n = this->de(gen, "rga", x.c_str(), y.c_str(), mode ? "1" : "0");
            Puller p(n->getOut());
            p.begin(ZuiIRect(0, 0, 25, 15), 31, 1, 2, 1);
            ASSERT_TRUE(p.pullAll(4));
            ASSERT_TRUE(p.sparesUntouched());
            const bool xErode = variant || rx == 0, yErode = !variant;
            ASSERT_TRUE(pixelsMatch<T>(p, 31, [&](int px, int py, int c) {
                // Depth and channels not named are copied; the whole output lies in its
                // domain's rows and columns the filter reaches.
                if (c == 4 || c == 1) return genValue(g, px, py, c);
                return hardValue(g, mode, rx, xErode, ry, yErode, px, py, c);
            }));
        }
}

TYPED_TEST(DilateErodeDepthTest, SoftModeIsAWeightedMaximum) {
    typedef TypeParam T;
    const GenParams g = this->pattern(Depth<T>::bytes, 17, 13);
    TestGen* gen = this->makeGen(g);
    for (const char* x : {"2.4", "-1.5"}) {
        SCOPED_TRACE(x);
        ZuiDilateErode* n = this->de(gen, "rgb", x, "1", "0", "1", "0.5");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 17, 13), 31);
        ASSERT_TRUE(p.pullAll(3));
        const ZuiKernel& k = n->kernel();
        const bool erode = x[0] == '-';
        const int ix = (k.width() - 1) / 2, iy = (k.height() - 1) / 2;
        EXPECT_EQ(ix, erode ? 2 : 2);
        EXPECT_EQ(iy, 1);
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int px, int py, int c) {
            if (c == 4 || c == 0) return genValue(g, px, py, c);
            auto v = [&](int i, int j) {
                const float w = float(windowValue(g, 0, px + i, py + j, c));
                return erode ? 1.0f - w : w;
            };
            float best = v(0, 0);
            for (int j = -iy; j <= iy; j++)
                for (int i = -ix; i <= ix; i++)
                    best = std::max(best, v(i, j) * k.matrix()[(j + iy) * k.width() + i + ix]);
            const float out = erode ? 1.0f - best : best;
            return double(ZuiChannel<T>::fromUnit(out)) /
                   (ZuiChannel<T>::isFloat ? 1.0 : double(ZuiChannel<T>::full));
        }));
    }
}

TEST_F(DilateErodeTest, AmountsRadiiAndDirections) {
    GenParams g = pattern(1, 20, 12);
    TestGen* gen = makeGen(g);
    const ZuiName in = gen->getOut()->getCacheId();
    const struct {
        const char *x, *y, *soften;
        int l, b, xErode, yErode;
    } cases[] = {
        {"3", "-3", "0", 3, 3, 0, 1},  {"2.5", "0", "0", 3, 0, 0, 1},
        {"-2.5", "1", "0", 2, 1, 1, 0}, {"-2", "3", "1", 2, 3, 1, 1},
        {"0", "3", "1", 0, 3, 0, 0},   {"1.4999", "0", "0", 1, 0, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y << ", soft " << k.soften);
        ZuiDilateErode* n = de(gen, "rgba", k.x, k.y, "0", k.soften);
        EXPECT_NE(n->getOut()->getCacheId(), in);
        EXPECT_EQ(n->lMargin(), k.l);
        EXPECT_EQ(n->rMargin(), k.l);
        EXPECT_EQ(n->bMargin(), k.b);
        EXPECT_EQ(n->tMargin(), k.b);
        EXPECT_EQ(n->xErode(), k.xErode);
        EXPECT_EQ(n->yErode(), k.yErode);
    }
    // Amounts that round to no radius pass the input through.
    EXPECT_EQ(de(gen, "rgba", "0.4", "0.4", "0", "1")->getOut()->getCacheId(), in);
    EXPECT_EQ(de(gen, "rgba", "0.49", "-0.2", "0", "0")->getOut()->getCacheId(), in);
    // Pixel units scale the amounts.
    ZuiDilateErode* half = de(gen, "rgba", "4", "4");
    half->getSettings()->xPixelUnit()->set(0.5f);
    half->getOut()->getCacheId();
    EXPECT_EQ(half->lMargin(), 2);
    EXPECT_EQ(half->bMargin(), 4);
    // A radius beyond the bound is clamped, with a warning.
    MessageCapture m;
    ZuiDilateErode* huge = de(gen, "rgba", "1e9", "0");
    huge->getOut()->getCacheId();
    EXPECT_EQ(huge->lMargin(), ZuiDilateErode::maxRadius);
    EXPECT_NE(m.text().find("warning"), std::string::npos) << m.text();
    // An amount that is not a number has no radius, and no warning.
    ZuiDilateErode* nan = de(gen, "rgba", "0", "2");
    nan->getXPixels()->set(std::nanf(""));
    nan->getOut()->getCacheId();
    EXPECT_EQ(nan->lMargin(), 0);
    EXPECT_EQ(nan->bMargin(), 2);
    EXPECT_EQ(m.text().find("nan"), std::string::npos) << m.text();
    // The identity.
    EXPECT_EQ(std::string(de(gen, "a", "3", "-3")->getOut()->getCacheId().expand().text()),
              "DilateErode(" + std::string(in.expand().text()) + ",\"a\",3,-3,0,0,0)");
}

TEST_F(DilateErodeTest, SoftKernelsFromConeToFlatEllipse) {
    GenParams g = pattern(4, 20, 12);
    TestGen* gen = makeGen(g);
    ZuiDilateErode* flat = de(gen, "rgba", "3", "1", "0", "1", "1");
    ZuiDilateErode* cone = de(gen, "rgba", "3", "1", "0", "1", "0");
    flat->getOut()->getCacheId();
    cone->getOut()->getCacheId();
    const ZuiKernel& f = flat->kernel();
    const ZuiKernel& c = cone->kernel();
    ASSERT_EQ(f.width(), 7);
    ASSERT_EQ(f.height(), 3);
    auto at = [](const ZuiKernel& k, int i, int j) { return k.matrix()[(j + 1) * 7 + i + 3]; };
    // Flat: every sub-sample of the inner cells lies inside the ellipse of radii 3.5 and 1.5.
    EXPECT_EQ(at(f, 0, 0), 1.0f);
    EXPECT_EQ(at(f, 2, 0), 1.0f);
    EXPECT_EQ(at(f, 0, 1), 1.0f);
    EXPECT_GT(at(f, 3, 1), 0.0f);
    EXPECT_LT(at(f, 3, 1), 1.0f);
    // Cone: 1 - d averaged over the cell, highest at the centre, falling outward.
    EXPECT_LT(at(c, 0, 0), 1.0f);
    EXPECT_GT(at(c, 0, 0), at(c, 1, 0));
    EXPECT_GT(at(c, 1, 0), at(c, 2, 0));
    EXPECT_GT(at(c, 2, 0), at(c, 3, 0));
    // Symmetric about both axes.
    for (int j = -1; j <= 1; j++)
        for (int i = -3; i <= 3; i++) {
            EXPECT_EQ(at(c, i, j), at(c, -i, j));
            EXPECT_EQ(at(c, i, j), at(c, i, -j));
            EXPECT_LE(at(c, i, j), at(f, i, j));
        }
}

TEST_F(DilateErodeTest, DepthAndChannelsNotNamedAreCopied) {
    GenParams g = pattern(1, 20, 12);
    TestGen* gen = makeGen(g);
    for (const char* soften : {"0", "1"}) {
        SCOPED_TRACE(soften);
        Puller p(de(gen, "az", "2", "2", "0", soften, "0.5")->getOut());
        p.begin(ZuiIRect(0, 0, 20, 12), 31);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 30, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
    }
    // A grey image filtered in red becomes a colour image.
    GenParams grey = pattern(1, 20, 12);
    grey.active = ZuiIBuf::Green;
    TestGen* greyGen = makeGen(grey);
    EXPECT_EQ(de(greyGen, "r", "2", "2")->getOut()->getActive(), ZuiIBuf::RGB);
    EXPECT_EQ(de(greyGen, "rgb", "2", "2")->getOut()->getActive(), ZuiIBuf::Green);
}

// A grey image filtered in red: red is its grey filtered along both axes, in either mode,
// though only green is asked of the input.
TEST_F(DilateErodeTest, AGreyImageFilteredInRedIsFilteredAlongBothAxes) {
    GenParams g = pattern(1, 20, 12);
    g.active = ZuiIBuf::Green;
    TestGen* gen = makeGen(g);
    {
        Puller p(de(gen, "r", "2", "-1")->getOut());
        p.begin(ZuiIRect(0, 0, 20, 12), 12);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 12, [&](int x, int y, int c) {
            return c == 3 ? hardValue(g, 0, 2, false, 1, true, x, y, 2) : genValue(g, x, y, 2);
        }));
    }
    Puller red(de(gen, "r", "-2", "1", "0", "1", "0.5")->getOut());
    Puller green(de(gen, "g", "-2", "1", "0", "1", "0.5")->getOut());
    red.begin(ZuiIRect(0, 0, 20, 12), 8);
    green.begin(ZuiIRect(0, 0, 20, 12), 4);
    ASSERT_TRUE(red.pullAll());
    ASSERT_TRUE(green.pullAll());
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(red.at<uint8_t>(x, y, 3), green.at<uint8_t>(x, y, 2)) << x << ", " << y;
}

TEST_F(DilateErodeTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "D = DilateErode(A, \"a\", \"3\", \"-3\", \"0\", \"0\", \"0\");\n"
              "S = DilateErode(A, \"rgb\", \"width / 8\", \"2\", \"1\", \"1\", \"0.5\");\n");
    ZuiDilateErode* d = nodeOf<ZuiDilateErode>(doc, "D");
    ZuiDilateErode* s = nodeOf<ZuiDilateErode>(doc, "S");
    ASSERT_NE(d, nullptr) << m.text();
    ASSERT_NE(s, nullptr) << m.text();
    const std::string text = save(doc);
    EXPECT_NE(text.find("D = DilateErode(A, \"a\", 3, -3, 0, 0, 0);"), std::string::npos) << text;
    EXPECT_NE(text.find("S = DilateErode(A, \"rgb\", width / 8, 2, 1, 1, 0.5);"),
              std::string::npos)
        << text;
    expectReloads(text, {"D", "S"}, {d->getOut()->getCacheId(), s->getOut()->getCacheId()});
}

} // namespace
