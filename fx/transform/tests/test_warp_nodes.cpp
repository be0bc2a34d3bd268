// The affine and perspective warp inner nodes, built directly with their plugs set as their
// owner will set them: the corner-pin matrix and the shrink measure, the perspective node's
// pre-scale, outline, domain and region, the affine node's order text, whole-pixel moves,
// identities and regions, a quarter turn against Orient and a shrunken rotation against the
// pre-filter.
#include "ZuiCrop.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "ZuiMoveCornerPin.h"
#include "ZuiMoveMove2D.h"
#include "ZuiOrient.h"
#include "ZuiPreFilter.h"
#include "TestDir.h"
#include "script_kit.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class WarpNodeTest : public ScriptFxTest {
protected:
    template <class T> T* inner(ZuiIPlug* in, int quality = 1) {
        T* n = new T;
        n->setParent(top);
        n->getSettings()->xPixelUnit()->set(1.0f);
        n->getSettings()->yPixelUnit()->set(1.0f);
        n->getSettings()->quality()->set(quality);
        n->getIn()->connect(in);
        return n;
    }
    static GenParams square(int bytes = 1, int side = 40) {
        GenParams g;
        g.width = side;
        g.height = side;
        g.bytes = bytes;
        g.active = 31;
        g.seed = 8;
        g.dod = ZuiIRect(0, 0, side, side);
        return g;
    }
};

::testing::AssertionResult isIdentity(const ZuiM3f& m, float tolerance = 1e-6f) {
    const ZuiM3f id;
    for (int i = 0; i < 9; i++)
        if (!(std::fabs(m[i] - id[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << " is " << m[i];
    return ::testing::AssertionSuccess();
}

TEST(PinMatrix, CornersAndDegenerateFrames) {
    const ZuiV2<float> frame[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    ZuiM3f m;
    ZuiMoveCornerPin::pinMatrix(m, frame, 100, 50);
    EXPECT_TRUE(isIdentity(m));
    const ZuiV2<float> any[4] = {{3, 4}, {90, 7}, {80, 60}, {-5, 40}};
    ZuiMoveCornerPin::pinMatrix(m, any, 0, 50);
    EXPECT_TRUE(isIdentity(m, 0));
    // Each frame corner goes to its pin.
    ZuiMoveCornerPin::pinMatrix(m, any, 100, 50);
    for (int i = 0; i < 4; i++) {
        ZuiV2<float> p = frame[i];
        m.transform(p);
        EXPECT_NEAR(p.x, any[i].x, 1e-3) << i;
        EXPECT_NEAR(p.y, any[i].y, 1e-3) << i;
    }
    // Collinear pins make the denominator 0: 1e10 stands for its inverse, and the matrix
    // stays finite.
    const ZuiV2<float> line[4] = {{0, 1}, {2, 2}, {3, 2.5f}, {7, 4.5f}};
    ZuiMoveCornerPin::pinMatrix(m, line, 1, 1);
    for (int i = 0; i < 9; i++) EXPECT_TRUE(std::isfinite(m[i])) << i;
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[5], 1.0f);
    EXPECT_EQ(m[8], 1.0f);
}

TEST(MatrixScale, ShrinkFactors) {
    const struct {
        const char* what;
        ZuiM3f m;
        double sx, sy;
    } cases[] = {
        {"identity", ZuiM3f(), 1, 1},
        {"half", ZuiM3f(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1), 0.5, 0.5},
        {"0.2 by 1, the ratio limited", ZuiM3f(0.2f, 0, 0, 0, 1, 0, 0, 0, 1), 0.2, 0.5},
        {"onto a line", ZuiM3f(1, 0, 0, 0, 0, 0, 0, 0, 1), 1, 1},
    };
    for (const auto& c : cases) {
        double sx = 0, sy = 0;
        ZuiMoveCornerPin::matrixScale(ZuiIRect(10, 20, 110, 70), c.m, sx, sy);
        EXPECT_NEAR(sx, c.sx, 1e-6) << c.what;
        EXPECT_NEAR(sy, c.sy, 1e-6) << c.what;
    }
    double sx = 0, sy = 0;
    ZuiMoveCornerPin::matrixScale(ZuiIRect(), ZuiM3f(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1), sx, sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
}

// ---------------------------------------------------------------------------------------
// Perspective node

TEST_F(WarpNodeTest, CornerPinPreScaleFollowsTheAntialiasing) {
    TestGen* gen = makeGen(square(1, 100));
    ZuiM3f half(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1);
    const struct {
        float aa;
        float scale;
    } cases[] = {{0, 1}, {1, 0.5f}, {2, 0.5f}, {0.5f, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aa);
        ZuiMoveCornerPin* n = inner<ZuiMoveCornerPin>(gen->getOut());
        n->getMatrix()->set(static_cast<void*>(&half));
        n->getAntialiasing()->set(c.aa);
        n->getZMatrix()->asVoid();
        EXPECT_FLOAT_EQ(n->getPreFilter()->getXScale()->asFloat(), c.scale);
        EXPECT_FLOAT_EQ(n->getPreFilter()->getYScale()->asFloat(), c.scale);
        EXPECT_TRUE(n->isActive());
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(0, 0, 50, 50));
    }
}

TEST_F(WarpNodeTest, CornerPinOutlineInFrontOfTheEye) {
    TestGen* gen = makeGen(square(1, 100));
    // w = 1 - x / 100: the corners at x = 100 lie on the eye's plane.
    ZuiM3f m(1, 0, 0, 0, 1, 0, -0.01f, 0, 1);
    ZuiMoveCornerPin* n = inner<ZuiMoveCornerPin>(gen->getOut());
    n->getMatrix()->set(static_cast<void*>(&m));
    const ZuiIRect d = n->getOut()->getDod();
    EXPECT_GE(n->outlineCount(), 3);
    EXPECT_LE(n->outlineCount(), 5);
    EXPECT_FALSE(d.isEmpty());
    for (int v : {d.x1, d.y1, d.x2, d.y2}) {
        EXPECT_GE(v, -32000);
        EXPECT_LE(v, 32000);
    }
    // A region that misses the outline asks for nothing.
    Puller p(n->getOut());
    p.begin(ZuiIRect(-500, -500, -400, -400), 15);
    EXPECT_EQ(n->getPrescaleIn()->getRoi(), ZuiIRect(0, 0, 0, 0));
    // A sample whose w is not positive reads far outside.
    float s[2];
    ZuiM3f behind(1, 0, 0, 0, 1, 0, 0, 0, -1);
    n->getMatrix()->set(static_cast<void*>(&behind));
    n->getZMatrix()->asVoid();
    EXPECT_EQ(n->warp(s, 10.5f, 10.5f, 10, 10, nullptr), 1);
    EXPECT_EQ(s[0], -10000.0f);
    EXPECT_EQ(s[1], -10000.0f);
    // The identity changes nothing: no image, and its identity is still formatted.
    ZuiM3f id;
    n->getMatrix()->set(static_cast<void*>(&id));
    EXPECT_TRUE(n->getOut()->getDod().isEmpty());
    EXPECT_NE(n->getResult()->getCacheId(), gen->getOut()->getCacheId());
}

// Whether the positions of the runs of node n, which the engine takes four at a time, are
// those its warp gives pixel by pixel, bit for bit, over runs of every length up to past a
// vector's, from any column, on rows above, in and below the image.
template <class Node> testing::AssertionResult runsAreTheWarp(Node* n) {
    for (int y : {-3, 0, 37, 99, 140})
        for (int x : {-9, 0, 13, 95})
            for (int count : {1, 3, 4, 5, 8, 11, 64}) {
                float xs[64], ys[64];
                n->warpRun(xs, ys, count, x, y);
                for (int k = 0; k < count; k++) {
                    float want[2];
                    if (n->warp(want, float(x + k) + 0.5f, float(y) + 0.5f, x + k, y, nullptr) != 1)
                        return testing::AssertionFailure() << "no position for " << x + k;
                    if (std::memcmp(&xs[k], &want[0], sizeof(float)) != 0 ||
                        std::memcmp(&ys[k], &want[1], sizeof(float)) != 0)
                        return testing::AssertionFailure()
                               << "pixel " << x + k << ", " << y << ": (" << xs[k] << ", " << ys[k]
                               << ") for (" << want[0] << ", " << want[1] << ")";
                }
            }
    return testing::AssertionSuccess();
}

// The perspective node's runs: in front of the eye, across its plane within a run (the pixels
// behind read far outside), wholly behind it, and through a matrix element that is not a
// number.
TEST_F(WarpNodeTest, CornerPinRunsGiveWarpsPositions) {
    TestGen* gen = makeGen(square(2, 100));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        ZuiM3f m;
    } cases[] = {
        {"a pin in front", ZuiM3f(0.9f, 0.13f, 7.3f, -0.05f, 1.1f, 2.9f, 0.0013f, -0.0007f, 1)},
        {"the eye's plane across the runs", ZuiM3f(1, 0.2f, 0, 0, 1, 0, -0.01f, 0.003f, 1)},
        {"behind", ZuiM3f(1, 0, 0, 0, 1, 0, 0, 0, -1)},
        {"not a number", ZuiM3f(1, 0, nan, 0, 1, 0, 0.001f, 0, 1)},
    };
    for (const auto& c : cases) {
        ZuiMoveCornerPin* n = inner<ZuiMoveCornerPin>(gen->getOut());
        n->getMatrix()->set(static_cast<void*>(const_cast<ZuiM3f*>(&c.m)));
        n->getZMatrix()->asVoid();
        EXPECT_TRUE(runsAreTheWarp(n)) << c.what;
    }
}

// A projective matrix that only moves: every output pixel reads the input pixel it came from,
// the background where nothing lands, at quality 0 exactly and at quality 1 within a level.
TEST_F(WarpNodeTest, CornerPinMovesThePixels) {
    const GenParams g = square(1);
    TestGen* gen = makeGen(g);
    static ZuiM3f move(1, 0, 10, 0, 1, 3, 0, 0, 1);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        ZuiMoveCornerPin* n = inner<ZuiMoveCornerPin>(gen->getOut(), quality);
        n->getMatrix()->set(static_cast<void*>(&move));
        EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(10, 3, 50, 43));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 40, 40), 15);
        ASSERT_TRUE(p.pullAll(7));
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++)
                for (int c = 0; c < 4; c++) {
                    const bool inside = x >= 10 && y >= 3;
                    const double want = inside ? genValue(g, x - 10, y - 3, c) : g.bg.channel(c);
                    ASSERT_NEAR(p.at<uint8_t>(x, y, c), unitValue<uint8_t>(want), quality)
                        << x << "," << y << " channel " << c;
                }
    }
}

// ---------------------------------------------------------------------------------------
// Affine node

TEST_F(WarpNodeTest, OrderTextsAndWholePixelMoves) {
    TestGen* gen = makeGen(square());
    const ZuiName in = gen->getOut()->getCacheId();
    ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut());
    n->getAngle()->set(30.0f);
    n->getXScale()->set(0.8f);
    n->getXPan()->set(3.0f);
    std::vector<ZuiName> ids;
    for (const char* order : {"trsx", "TRSX", "t-r s?x", "xsrt", "", "qq"}) {
        n->getTransformOrder()->set(order);
        ids.push_back(n->getResult()->getCacheId());
    }
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_NE(ids[3], ids[0]);
    EXPECT_EQ(ids[4], in); // nothing to do: the input passes through
    EXPECT_EQ(ids[5], in);

    // A move by (10.25, 3): the window takes (10, 3), the identity the quarter.
    n->getTransformOrder()->set("trsx");
    n->getAngle()->set(0.0f);
    n->getXScale()->set(1.0f);
    const struct {
        float x, y;
        int ix, iy;
        bool active;
    } moves[] = {{10.25f, 3, 10, 3, true}, {11.25f, 4, 11, 4, true}, {10, 3, 10, 3, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        n->getXPan()->set(m.x);
        n->getYPan()->set(m.y);
        const ZuiName id = n->getResult()->getCacheId();
        EXPECT_EQ(bool(n->isActive()), m.active);
        EXPECT_EQ(n->getCache()->getCrop()->getWindow(),
                  ZuiIRect(-m.ix, -m.iy, 40 - m.ix, 40 - m.iy));
        EXPECT_EQ(id, m.active ? ZuiFx::makeIdentity(
                                     "ZuiMoveMove2D(%s,1,0,0.25,0,1,0,\"default\",\"default\",1,0)",
                                     in.text())
                               : in);
    }
}

// The affine node's runs: turned, scaled and sheared, a matrix that only moves by a fraction,
// and one too large to be an image's.
TEST_F(WarpNodeTest, Move2DRunsGiveWarpsPositions) {
    TestGen* gen = makeGen(square(2, 100));
    const struct {
        const char* what;
        float angle, scale, shear, pan;
    } cases[] = {{"turned and scaled", 12.0f, 1.1f, 0.0f, 10.3f},
                 {"sheared", 0.0f, 0.7f, 0.35f, -4.6f},
                 {"a fraction's move", 0.0f, 1.0f, 0.0f, 0.25f},
                 {"huge", 33.0f, 3e30f, 0.0f, 1e30f}};
    for (const auto& c : cases) {
        ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut());
        n->getAngle()->set(c.angle);
        n->getXScale()->set(c.scale);
        n->getXShear()->set(c.shear);
        n->getXPan()->set(c.pan);
        n->getMatrix()->asVoid();
        EXPECT_TRUE(runsAreTheWarp(n)) << c.what;
    }
}

TEST_F(WarpNodeTest, ScalesKeptAwayFromZeroAndRegionsInsideTheDomain) {
    GenParams g = square(1, 64);
    g.dod = ZuiIRect(8, 4, 50, 60);
    TestGen* gen = makeGen(g);
    ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut());
    n->getXScale()->set(0.0f);
    n->getXCenter()->set(0.0f);
    n->getMatrix()->asVoid();
    EXPECT_FLOAT_EQ(n->forward()[0], 1e-6f);
    EXPECT_TRUE(n->isActive());
    n->getXScale()->set(1.0f);
    n->getAngle()->set(30.0f);
    const ZuiIRect regions[] = {ZuiIRect(0, 0, 64, 64), ZuiIRect(-300, -300, -200, -250),
                                ZuiIRect(500, 10, 600, 20), ZuiIRect(20, 20, 21, 21)};
    // A vanishing aspect ratio sends the region's corners beyond any integer.
    for (float aspect : {1.0f, 1e-30f})
        for (const ZuiIRect& r : regions) {
            n->getAspectRatio()->set(aspect);
            Puller p(n->getOut());
            p.begin(r, 15);
            const ZuiIRect q = n->getPrescaleIn()->getRoi();
            SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " aspect " << aspect);
            if (q == ZuiIRect(0, 0, 0, 0)) continue; // the cache asked for nothing
            // The domain of the (pre-filtered) input the cache reads.
            const ZuiIRect D = n->getPrescaleIn()->getDod();
            if (aspect == 1.0f) {
                EXPECT_EQ(D, ZuiIRect(8, 4, 50, 60));
            }
            EXPECT_GE(q.x1, D.x1);
            EXPECT_GE(q.y1, D.y1);
            EXPECT_LE(q.x2, D.x2);
            EXPECT_LE(q.y2, D.y2);
            EXPECT_GE(q.x2, q.x1);
            EXPECT_GE(q.y2, q.y1);
        }
    // An empty domain gives an empty one.
    gen->dod[2]->set(8);
    EXPECT_TRUE(n->getOut()->getDod().isEmpty());
}

// A move is the window's whole pixels plus the warp's fraction: at quality 0 the fraction
// rounds away in the sampling, so a move by (10.25, 3) and one by (10, 3) give the input's
// pixels 10 columns right and 3 rows up, the background where nothing lands.
TEST_F(WarpNodeTest, WholePixelMovesShiftThePixels) {
    const GenParams g = square(2);
    TestGen* gen = makeGen(g);
    for (float xPan : {10.0f, 10.25f}) {
        SCOPED_TRACE(xPan);
        ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut(), 0);
        n->getXPan()->set(xPan);
        n->getYPan()->set(3.0f);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 40, 40), 15);
        ASSERT_TRUE(p.pullAll(7));
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++)
                for (int c = 0; c < 4; c++) {
                    const bool inside = x >= 10 && y >= 3;
                    const double want = inside ? genValue(g, x - 10, y - 3, c) : g.bg.channel(c);
                    ASSERT_EQ(p.at<uint16_t>(x, y, c), unitValue<uint16_t>(want))
                        << x << "," << y << " channel " << c;
                }
    }
}

template <class T> class WarpNodeDepth : public WarpNodeTest {};
TYPED_TEST_SUITE(WarpNodeDepth, AllDepths);

// A quarter turn about the centre of a square image samples pixel centres: at quality 0 it is
// Orient's turn exactly, at quality 1 within one level.
TYPED_TEST(WarpNodeDepth, QuarterTurnIsOrientsTurn) {
    typedef TypeParam T;
    const GenParams g = this->square(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    Puller want(Orient(gen->getOut(), "1", "0", "0"));
    want.begin(ZuiIRect(0, 0, 40, 40), 31);
    ASSERT_TRUE(want.pullAll(9));
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        ZuiMoveMove2D* n = this->template inner<ZuiMoveMove2D>(gen->getOut(), quality);
        n->getAngle()->set(90.0f);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 40, 40), 31);
        ASSERT_TRUE(p.pullAll(9));
        const double tolerance = quality == 0 ? 0 : Depth<T>::bytes == 4 ? 1e-5 : 1;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) {
                for (int c = 0; c < 4; c++)
                    ASSERT_NEAR(double(p.at<T>(x, y, c)), double(want.at<T>(x, y, c)), tolerance)
                        << x << "," << y << " channel " << c;
                ASSERT_NEAR(p.z(x, y), want.z(x, y), quality == 0 ? 0 : 1e-2) << x << "," << y;
            }
    }
}

// The columns worked out for each row of the cached region hold every read of the output
// region's samples, bilinear (the block at floor(x - 0.5), floor(y - 0.5)) and nearest (the
// truncated position), at the pixels' centres and at the outermost sub-positions of the
// finest sampling, for turns, scales, shears, regions off the origin and a move past the
// region; a turn leaves out part of each row; a matrix that is not finite gives none.
TEST(ColumnsRead, EveryReadIsInItsRowsColumns) {
    // x' = a x + b y + c, y' = d x + e y + f about (30, 20): turned by `degrees`, scaled by
    // (sx, sy), sheared by h, then moved by (tx, ty).
    auto affine = [](double degrees, double sx, double sy, double h, double tx, double ty) {
        const double r = degrees * M_PI / 180, co = std::cos(r), si = std::sin(r);
        const double a = co * sx, b = (co * h - si) * sy, d = si * sx, e = (si * h + co) * sy;
        std::vector<float> s = {float(a), float(b), float(30 - a * 30 - b * 20 + tx),
                                float(d), float(e), float(20 - d * 30 - e * 20 + ty)};
        return s;
    };
    const struct Case {
        const char* what;
        std::vector<float> s;
        ZuiIRect out, in;
    } cases[] = {
        {"turn by 12 degrees, enlarged", affine(12, 1.1, 1.1, 0, 0.3, -0.7), ZuiIRect(0, 0, 60, 40),
         ZuiIRect(0, 0, 66, 44)},
        {"quarter turn", affine(90, 1, 1, 0, 0, 0), ZuiIRect(0, 0, 60, 40), ZuiIRect(0, 0, 60, 60)},
        {"turn by 170 degrees, shrunk", affine(170, 0.5, 0.5, 0, 0.25, 0.25),
         ZuiIRect(0, 0, 60, 40), ZuiIRect(0, 0, 30, 20)},
        {"shear and stretch", affine(0, 2.3, 0.8, 0.7, -3, 2), ZuiIRect(0, 0, 60, 40),
         ZuiIRect(-20, -5, 140, 40)},
        {"regions off the origin", affine(-33, 1.3, 0.9, 0, 0, 0), ZuiIRect(-7, 5, 40, 33),
         ZuiIRect(-3, -2, 50, 37)},
        {"moved past the region", affine(12, 1, 1, 0, 1e5, 0), ZuiIRect(0, 0, 60, 40),
         ZuiIRect(0, 0, 60, 40)},
        {"shrunk to a point", affine(40, 1e-6, 1e-6, 0, 0, 0), ZuiIRect(0, 0, 60, 40),
         ZuiIRect(0, 0, 60, 40)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<ZuiResampler::Columns> columns =
            ZuiMoveMove2D::columnsRead(k.s.data(), k.out, k.in);
        ASSERT_EQ(columns.size(), size_t(k.in.height()));
        auto read = [&](int col, int row, float x, float y) {
            if (row < k.in.y1 || row >= k.in.y2 || col < k.in.x1 || col >= k.in.x2)
                return testing::AssertionSuccess(); // a cell's border of background
            const ZuiResampler::Columns& c = columns[size_t(row - k.in.y1)];
            if (col >= c.x1 && col < c.x2) return testing::AssertionSuccess();
            return testing::AssertionFailure()
                   << "column " << col << " of row " << row << " read at " << x << "," << y
                   << " is not in [" << c.x1 << ", " << c.x2 << ")";
        };
        const float* s = k.s.data();
        for (int y = k.out.y1; y < k.out.y2; y++)
            for (int x = k.out.x1; x < k.out.x2; x++)
                for (float v : {1.0f / 128, 0.5f, 127.0f / 128})
                    for (float u : {1.0f / 128, 0.5f, 127.0f / 128}) {
                        const float px = float(x) + u, py = float(y) + v;
                        const float sx = s[0] * px + s[1] * py + s[2];
                        const float sy = s[3] * px + s[4] * py + s[5];
                        if (!(sx > k.in.x1 - 0.5f && sx < k.in.x2 + 0.5f && sy > k.in.y1 - 0.5f &&
                              sy < k.in.y2 + 0.5f))
                            continue; // the background, nothing read
                        const int i = int(std::floor(sx - 0.5f)), j = int(std::floor(sy - 0.5f));
                        for (int dj = 0; dj < 2; dj++)
                            for (int di = 0; di < 2; di++)
                                ASSERT_TRUE(read(i + di, j + dj, sx, sy));
                        ASSERT_TRUE(read(int(sx), int(sy), sx, sy));
                    }
    }
    // A frame turned by 12 degrees and enlarged 1.1 times covers 90.6% of the region it
    // reaches (worked out row by row from the turned rectangle's edges): the columns read hold
    // that and a little more, for the margins.
    std::vector<float> big = affine(12, 1.1, 1.1, 0, 0, 0);
    // The frame's centre (300, 200) on the region's (330, 220).
    big[2] = float(330 - big[0] * 300.0 - big[1] * 200.0);
    big[5] = float(220 - big[3] * 300.0 - big[4] * 200.0);
    const std::vector<ZuiResampler::Columns> turned =
        ZuiMoveMove2D::columnsRead(big.data(), ZuiIRect(0, 0, 600, 400), ZuiIRect(0, 0, 660, 440));
    long made = 0;
    for (const ZuiResampler::Columns& c : turned) made += c.x2 - c.x1;
    EXPECT_LT(made, long(0.93 * 660 * 440));
    EXPECT_GT(made, long(0.906 * 660 * 440));
    std::vector<float> bad = cases[0].s;
    bad[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ZuiMoveMove2D::columnsRead(bad.data(), cases[0].out, cases[0].in).empty());
}

// Fills that make only the columns the reads reach give the image of fills of whole rows: turns,
// scales up and down, a shear, a region past the frame's edges, at both qualities, with depth,
// on one worker and on four.
TYPED_TEST(WarpNodeDepth, ReadColumnsOnlyIsTheWholeRowsImage) {
    typedef TypeParam T;
    GenParams g = this->square(Depth<T>::bytes, 64);
    g.dod = ZuiIRect(3, 2, 61, 59);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 7.0f);
    TestGen* gen = this->makeGen(g);
    const struct Case {
        const char* what;
        float angle, xScale, yScale, xShear, xPan, yPan;
    } cases[] = {
        {"turned by 12 degrees and enlarged", 12, 1.1f, 1.1f, 0, 10.3f, 5.7f},
        {"turned by 100 degrees", 100, 1, 1, 0, -0.4f, 0.6f},
        {"turned by 30 degrees and shrunk", 30, 0.4f, 0.45f, 0, 0.25f, 0},
        {"sheared and stretched", -8, 1.7f, 0.9f, 0.6f, -3.5f, 2.25f},
    };
    for (const Case& k : cases)
        for (int quality : {0, 1})
            for (const ZuiIRect& region : {ZuiIRect(0, 0, 64, 64), ZuiIRect(-9, 13, 50, 75)})
                for (int workers : {1, 4}) {
                    SCOPED_TRACE(std::string(k.what) + ", quality " + std::to_string(quality) +
                                 ", workers " + std::to_string(workers) + ", region from " +
                                 std::to_string(region.x1));
                    WorkerPull pulls[2];
                    for (int only : {1, 0}) {
                        ZuiMoveMove2D* n =
                            this->template inner<ZuiMoveMove2D>(gen->getOut(), quality);
                        n->readColumnsOnly = only;
                        n->getAngle()->set(k.angle);
                        n->getXScale()->set(k.xScale);
                        n->getYScale()->set(k.yScale);
                        n->getXShear()->set(k.xShear);
                        n->getXPan()->set(k.xPan);
                        n->getYPan()->set(k.yPan);
                        pulls[only] = pullWithWorkers(n->getOut(), region, workers, 7);
                        ASSERT_TRUE(pulls[only].complete);
                    }
                    EXPECT_EQ(pulls[1].bytes(), pulls[0].bytes());
                }
}

// A pre-filter whose cache keeps its image makes its rows whole, though the turn reads only
// part of each: the image kept, read again in the next pass, is the one a pre-filter of the
// same settings makes on its own.
TEST_F(WarpNodeTest, APreFilterKeptInItsCacheIsMadeWhole) {
    TestDir dir;
    ASSERT_FALSE(dir.path().empty());
    ZuiICacheNode* store = ZuiICacheNode::instance();
    ASSERT_NE(store, nullptr);
    store->shutdown();
    auto key = [](const char* name, ZuiId type) { return ZuiGlobals::ref(ZuiName(name), type, 1); };
    key("diskCache.cacheLocation", ZuiPlug::StringType)->set((dir / "cache").c_str());
    key("diskCache.cacheMemory", ZuiPlug::IntType)->set(64);
    key("script.cacheMode", ZuiPlug::IntType)->set(1);
    key("script.currentField", ZuiPlug::IntType)->set(0);
    key("script.preProcessing", ZuiPlug::IntType)->set(0);
    {
        GenParams g = square(2, 64);
        TestGen* gen = makeGen(g);
        ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut());
        n->getAngle()->set(12.0f);
        n->getXScale()->set(1.1f);
        n->getYScale()->set(1.1f);
        ZuiPreFilter* pf = n->getPreFilter();
        pf->getCache()->force = 1;
        top->bgnExec();
        Puller turned(n->getOut());
        turned.begin(ZuiIRect(0, 0, 64, 64), 15);
        ASSERT_TRUE(turned.pullAll(7));
        ASSERT_NE(pf->getCache()->getEntry(), nullptr);
        const ZuiIRect made(0, 0, pf->getRw()->asInt(), pf->getRh()->asInt());
        ASSERT_GT(made.width(), 64);

        ZuiPreFilter* alone = new ZuiPreFilter;
        alone->setParent(top);
        alone->getSettings()->cacheMode()->set(0);
        alone->getIn()->connect(gen->getOut());
        alone->getXScale()->set(pf->getXScale()->asFloat());
        alone->getYScale()->set(pf->getYScale()->asFloat());
        top->bgnExec();
        Puller kept(pf->getOut()), want(alone->getOut());
        kept.begin(made, 15);
        want.begin(made, 15);
        ASSERT_TRUE(kept.pullAll(9));
        ASSERT_TRUE(want.pullAll(9));
        EXPECT_NE(pf->getCache()->getEntry(), nullptr) << "served from the entry";
        EXPECT_EQ(kept.color, want.color);
    }
    store->shutdown();
}

// A 30-degree turn at a quarter of the size of a one-pixel checkerboard: the pre-filter
// shrinks it first, so the inside is an even grey near one half, with no aliasing pattern.
TEST_F(WarpNodeTest, ShrunkenRotationIsFilteredFirst) {
    GenParams g;
    g.width = 127; // odd: the two pixels of the list alternate along rows and columns
    g.height = 127;
    g.bytes = 4;
    g.dod = ZuiIRect(0, 0, 127, 127);
    g.pixels = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    TestGen* gen = makeGen(g);
    ZuiMoveMove2D* n = inner<ZuiMoveMove2D>(gen->getOut());
    n->getAngle()->set(30.0f);
    n->getXScale()->set(0.25f);
    n->getYScale()->set(0.25f);
    n->getMatrix()->asVoid();
    EXPECT_LT(n->getPreFilter()->getXScale()->asFloat(), 0.5f);
    Puller p(n->getOut());
    p.begin(ZuiIRect(54, 54, 74, 74), 15);
    ASSERT_TRUE(p.pullAll());
    for (int y = 58; y < 70; y++)
        for (int x = 58; x < 70; x++)
            ASSERT_NEAR(p.at<float>(x, y, 2), 0.5f, 0.08f) << x << "," << y;
}

} // namespace
