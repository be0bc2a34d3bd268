// Scan conversion: the exact covered area of every pixel for points, lines, polygons and
// Bezier outlines, checked against known cases and against areas this test computes itself
// by clipping random polygons to each pixel's square.
#include "gl_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Draws shapes through a context into a grid that sums raw coverage and compares the sums with
// areas known by other means. Fixed shapes carry hand-computed areas; random polygons are measured
// again in doubles by clipping them to pixel squares, a calculation that shares no code with the
// rasteriser. Once the grid is trusted as a reference, the last test uses it to judge what the
// memory surface stores for its four-channel types. Other tests cover curve flattening, the
// bounding box and colour mask kept without a surface, and interpolated colours.
typedef std::vector<float> Contour; // x, y pairs

// The map is keyed by column, then row, and pixels missing from it are not checked one by one. The
// sum and the touched count are what reveal stray coverage elsewhere, so a case that sets both to
// -1 vouches for its listed pixels alone.
struct CoverageCase {
    const char* what;
    std::function<void(GridContext&)> draw;
    std::map<std::pair<int, int>, double> pixels; // expected coverage of some pixels
    double sum;                                    // of every pixel, -1: not checked
    int touched;                                   // pixels with coverage, -1: not checked
};

// Outer squares and holes built with this run in the same direction, so a hole in the cases below
// comes from the even-odd rule and not from opposite winding.
Contour rect(float x0, float y0, float x1, float y1) {
    return {x0, y0, x1, y0, x1, y1, x0, y1};
}

// Walks the pairs from the end while keeping x before y: 1,2, 3,4, 5,6 becomes 5,6, 3,4, 1,2. The
// index is unsigned, so the loop has to stop at 2 rather than test for a negative value.
Contour reversed(const Contour& c) {
    Contour r;
    for (size_t i = c.size(); i >= 2; i -= 2) r.push_back(c[i - 2]), r.push_back(c[i - 1]);
    return r;
}

void points(GridContext& g, float size, std::vector<float> xy) {
    g.ctx.xglPointSize(size);
    g.ctx.xglBegin(XGL_POINTS);
    for (size_t i = 0; i + 1 < xy.size(); i += 2) g.ctx.xglVertex2f(xy[i], xy[i + 1]);
    g.ctx.xglEnd();
}

// The point size serves as the line width, and the expected areas include half a width beyond both
// ends: the line from x 1 to 9 with size 2 covers x 0 to 10, an area of 20.
void lines(GridContext& g, float size, std::vector<float> xy) {
    g.ctx.xglPointSize(size);
    g.ctx.xglBegin(XGL_LINES);
    for (size_t i = 0; i + 1 < xy.size(); i += 2) g.ctx.xglVertex2f(xy[i], xy[i + 1]);
    g.ctx.xglEnd();
}

TEST(GlCoverage, KnownShapes) {
    // The numbers are plain geometry. The triangle (0,0),(4,0),(0,4) has 6 whole pixels and 4
    // halved by its diagonal, so the sum is 8 over 10 touched pixels. Clipping shows the same way:
    // of the triangle reaching x -5, the part right of x 0 has 3 whole and 3 half pixels, or 4.5.
    const CoverageCase cases[] = {
        {"the unit square at (2,2)", [](GridContext& g) { g.polygon({rect(2, 2, 3, 3)}); },
         {{{2, 2}, 1}}, 1, 1},
        {"the unit square at x 2.5", [](GridContext& g) { g.polygon({rect(2.5f, 2, 3.5f, 3)}); },
         {{{2, 2}, 0.5}, {{3, 2}, 0.5}}, 1, 2},
        {"the triangle (0,0),(4,0),(0,4)", [](GridContext& g) { g.polygon({{0, 0, 4, 0, 0, 4}}); },
         {{{0, 0}, 1}, {{3, 0}, 0.5}, {{1, 2}, 0.5}, {{0, 3}, 0.5}, {{3, 3}, 0}}, 8, 10},
        {"nested contours leave a hole",
         [](GridContext& g) { g.polygon({rect(1, 1, 7, 7), rect(3, 3, 5, 5)}); },
         {{{1, 1}, 1}, {{3, 3}, 0}, {{4, 4}, 0}, {{6, 6}, 1}}, 32, 32},
        {"the same squares as two polygons cover the inside twice",
         [](GridContext& g) {
             // Two separate primitives do not cancel: the grid adds them, giving 36 + 4 = 40 over
             // 36 pixels, where the same squares as contours of one polygon give 36 - 4 = 32.
             g.polygon({rect(1, 1, 7, 7)});
             g.polygon({rect(3, 3, 5, 5)});
         },
         {{{1, 1}, 1}, {{3, 3}, 2}, {{4, 4}, 2}}, 40, 36},
        {"overlapping contours of one polygon cancel where they overlap",
         [](GridContext& g) { g.polygon({rect(1, 1, 5, 5), rect(3, 3, 7, 7)}); },
         {{{1, 1}, 1}, {{3, 3}, 0}, {{6, 6}, 1}}, 24, 24},
        {"a self-crossing bow tie fills both wings",
         [](GridContext& g) { g.polygon({{0, 0, 4, 4, 4, 0, 0, 4}}); },
         {{{0, 1}, 1}, {{1, 1}, 0.5}, {{1, 0}, 0}, {{2, 1}, 0.5}, {{3, 2}, 1}, {{2, 2}, 0.5}}, 8, -1},
        {"a point of size 1 at a pixel centre", [](GridContext& g) { points(g, 1, {2.5f, 2.5f}); },
         {{{2, 2}, 1}}, 1, 1},
        {"a point of size 1 on a pixel corner", [](GridContext& g) { points(g, 1, {2, 2}); },
         {{{1, 1}, 0.25}, {{2, 1}, 0.25}, {{1, 2}, 0.25}, {{2, 2}, 0.25}}, 1, 4},
        {"a point of size 3 partly off the surface",
         [](GridContext& g) { points(g, 3, {0.5f, 0}); },
         {{{0, 0}, 1}, {{1, 0}, 1}, {{0, 1}, 0.5}}, 3, 4},
        {"a point of size 0 draws nothing", [](GridContext& g) { points(g, 0, {4, 4}); }, {}, 0, 0},
        {"the line (1,5)-(9,5) of size 2 covers 0..10 x 4..6",
         [](GridContext& g) { lines(g, 2, {1, 5, 9, 5}); },
         {{{0, 4}, 1}, {{9, 5}, 1}, {{10, 5}, 0}, {{5, 3}, 0}, {{5, 6}, 0}}, 20, 20},
        {"an odd line list ignores its last vertex",
         [](GridContext& g) { lines(g, 2, {1, 5, 9, 5, 3, 3}); }, {{{0, 4}, 1}}, 20, 20},
        {"a vertical line", [](GridContext& g) { lines(g, 1, {3.5f, 1, 3.5f, 5}); },
         {{{3, 0}, 0.5}, {{3, 2}, 1}, {{3, 5}, 0.5}}, 5, 6},
        {"column 0 of a shape past the left edge gets only its own part",
         [](GridContext& g) { g.polygon({{-5, 0, 3, 0, -5, 8}}); },
         {{{0, 0}, 1}, {{0, 1}, 1}, {{0, 2}, 0.5}, {{0, 3}, 0}, {{1, 1}, 0.5}, {{2, 0}, 0.5}},
         4.5, 6},
        {"a degenerate row leaves nothing behind for the next row",
         [](GridContext& g) {
             // A zigzag whose edges cross thousands of times in row 0, then in the same
             // row two edges that cross, the right one reaching left of the left one.
             Contour zig;
             // Even vertices lie at y 0.05 with x climbing from 10 towards 20, odd ones at y 0.45
             // with x falling from 20 towards 10, so the whole zigzag stays inside row 0.
             for (int i = 0; i < 400; i++) {
                 zig.push_back(i % 2 ? 20 - 10 * i / 400.0f : 10 + 10 * i / 400.0f);
                 zig.push_back(i % 2 ? 0.45f : 0.05f);
             }
             // The verdict rests on row 1, where the rectangle must give exactly 1 in the listed
             // columns and 0 in column 8. Anything carried over from row 0 would shift those
             // values; row 0 itself is left unchecked.
             g.polygon({zig, {2, 0.5f, 3, 1, 1, 1, 3, 0.5f}, rect(0, 1, 8, 2)});
         },
         {{{0, 1}, 1}, {{1, 1}, 1}, {{2, 1}, 1}, {{7, 1}, 1}, {{8, 1}, 0}}, -1, -1},
        {"a shape wholly left of the surface", [](GridContext& g) { g.polygon({rect(-5, 1, -1, 4)}); },
         {}, 0, 0},
        {"a shape across the top and right edges",
         [](GridContext& g) { g.polygon({rect(10.5f, 10.5f, 30, 30)}); },
         {{{10, 10}, 0.25}, {{11, 10}, 0.5}, {{11, 11}, 1}}, 2.25, 4},
        {"a straight Bezier square is the polygon square",
         [](GridContext& g) {
             g.ctx.xglBegin(XGL_BEZIER);
             // Four cubics need 3 * 4 + 1 = 13 vertices, the last repeating the first. The control
             // points lie at the thirds of straight sides, so the curves are the sides themselves.
             const float p[] = {2, 2, 3, 2, 4, 2, 5, 2, 5, 3, 5, 4, 5, 5,
                                4, 5, 3, 5, 2, 5, 2, 4, 2, 3, 2, 2};
             for (int i = 0; i < 26; i += 2) g.ctx.xglVertex2f(p[i], p[i + 1]);
             g.ctx.xglEnd();
         },
         {{{2, 2}, 1}, {{4, 4}, 1}}, 9, 9},
        {"coverage factor 0 writes nothing",
         [](GridContext& g) {
             g.ctx.xglCoverage(0);
             g.polygon({rect(2, 2, 4, 4)});
         },
         {}, 0, 0},
        {"coverage factor 0.25 scales",
         [](GridContext& g) {
             // The factor stays in force for later primitives. The square adds 4 * 0.25 = 1; the
             // point spans x 6.5 to 7.5, so columns 6 and 7 get 0.5 * 0.25 = 0.125 apiece, and the
             // total is 1.25 over 6 pixels.
             g.ctx.xglCoverage(0.25f);
             g.polygon({rect(2, 2, 4, 4)});
             points(g, 1, {7, 7.5f});
         },
         {{{2, 2}, 0.25}, {{3, 3}, 0.25}, {{6, 7}, 0.125}}, 1.25, 6},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.what);
        GridContext g(12, 12);
        c.draw(g);
        // Flushed before the grid is read, so that points still held by the context are counted.
        g.ctx.xglFlush();
        for (const auto& p : c.pixels) {
            EXPECT_NEAR(g.grid.at(p.first.first, p.first.second), p.second, 1e-6)
                << p.first.first << "," << p.first.second;
        }
        if (c.sum >= 0) {
            // Looser than the limit for a single pixel, because the rounding errors of up to 144
            // pixels add up here.
            EXPECT_NEAR(g.grid.sum(), c.sum, 1e-5);
        }
        if (c.touched >= 0) {
            EXPECT_EQ(g.grid.touched(), c.touched);
        }
        // The grid counts fragments beyond its edges instead of storing them, so a clipping error
        // would not show in the sums above.
        EXPECT_EQ(g.grid.outside, 0);
    }
}

TEST(GlCoverage, WindingOrderIsIrrelevant) {
    const Contour shapes[] = {{0.3f, 0.2f, 7.7f, 1.1f, 5.2f, 6.9f, 1.4f, 4.4f},
                              {1, 1, 9, 2, 3, 3, 8, 8, 0.5f, 6}};
    for (const Contour& s : shapes) {
        GridContext a, b;
        a.polygon({s});
        b.polygon({reversed(s)});
        for (size_t i = 0; i < a.grid.cov.size(); i++) EXPECT_NEAR(a.grid.cov[i], b.grid.cov[i], 1e-6);
        // Two empty grids would agree as well; the shapes' areas are about 29 and 26, so this
        // proves that something was drawn.
        EXPECT_GT(a.grid.sum(), 10);
    }
}

TEST(GlCoverage, ACollinearBezierFlattensToItsChord) {
    GridContext g;
    g.ctx.xglBegin(XGL_BEZIER);
    for (float t : {0.f, 1.f, 2.f, 3.f}) g.ctx.xglVertex2f(1 + t, 1 + 2 * t);
    g.ctx.xglEnd();
    // The control points sit at the thirds of the segment from (1,1) to (4,7), so the start and
    // the end are enough. Closing that single chord encloses no area, hence no touched pixel.
    EXPECT_EQ(g.ctx.getLastVertexCount(), 2u);
    EXPECT_EQ(g.grid.touched(), 0);
    // A real curve is cut into many chords, and its area comes close to the exact one: the
    // cubic (1,1),(1,9),(9,9),(9,1) closed by its chord encloses 3/5 of 8 x 8 = 38.4.
    g.ctx.xglBegin(XGL_BEZIER);
    // Seven vertices make two cubics: the curve, then its closing chord, written as a cubic whose
    // control points coincide with its ends.
    const float p[] = {1, 1, 1, 9, 9, 9, 9, 1, 9, 1, 1, 1, 1, 1};
    for (int i = 0; i < 14; i += 2) g.ctx.xglVertex2f(p[i], p[i + 1]);
    g.ctx.xglEnd();
    EXPECT_GT(g.ctx.getLastVertexCount(), 16u);
    // Chords of a convex curve lie inside it, so the flattened area falls slightly short of the
    // exact one.
    EXPECT_NEAR(g.grid.sum(), 38.4, 0.1);
}

TEST(GlCoverage, BezierSubdivisionIsBounded) {
    // Huge, nearly equal or non-finite coordinates end after a bounded number of chords.
    const float big = 3e37f;
    // The first contour has values whose squares overflow a float, the second has points one float
    // step apart, with no representable midpoint between them, and the third has an infinity and a
    // NaN. Lengths keep to 3n+1 vertices: 7, 4 and 4.
    const std::vector<float> contours[] = {
        {0, 0, big, -big, -big, big, 1, 0, 1, 0, 1, 0, 0, 0},
        {1, 1, 1.0000001f, 1, 1, 1.0000001f, 1.0000001f, 1.0000001f},
        {0, 0, INFINITY, 0, 0, NAN, 5, 5},
    };
    for (const auto& c : contours) {
        GridContext g;
        g.ctx.xglBegin(XGL_BEZIER);
        for (size_t i = 0; i + 1 < c.size(); i += 2) g.ctx.xglVertex2f(c[i], c[i + 1]);
        g.ctx.xglEnd();
        // Leaves room for 65536 chords in each of two cubics, the most a contour here has, plus
        // the starting vertex. What gets drawn is not checked, just that the subdivision ends.
        EXPECT_LE(g.ctx.getLastVertexCount(), 2u * 65536u + 1);
    }
}

TEST(GlCoverage, WithoutASurfaceOnlyTheBoxAndMaskGrow) {
    ZuiGLContext c;
    ZuiV3<float> box[2];
    c.getVBox(box);
    EXPECT_EQ(box[0].x, 0);
    EXPECT_EQ(box[1].x, 0);
    struct {
        float r, g, b, a;
        int mask;
    } colours[] = {{1, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1, 5}, {1, 0, 0, 1, 15}};
    for (auto& k : colours) {
        // Resetting before a colour keeps the colours of earlier rows out of the mask.
        c.resetState();
        c.xglColor4f(k.r, k.g, k.b, k.a);
        EXPECT_EQ(c.getColorMask(), k.mask);
        // The same colour after a reset counts again.
        c.resetState();
        c.xglColor4f(k.r, k.g, k.b, k.a);
        EXPECT_EQ(c.getColorMask(), k.mask);
    }
    c.resetState();
    c.xglBegin(XGL_POLYGON);
    // The comma keeps both calls in the loop body, giving the x values -40 and -30, each at y -30
    // and -20. With everything negative, a box that wrongly started from the origin would report a
    // maximum of 0.
    for (float v : {0.f, 1.f}) c.xglVertex2f(-40 + v * 10, -30), c.xglVertex2f(-40 + v * 10, -20);
    c.xglEnd();
    c.getVBox(box);
    EXPECT_EQ(box[0].x, -40);
    EXPECT_EQ(box[1].x, -30);
    EXPECT_EQ(box[0].y, -30);
    EXPECT_EQ(box[1].y, -20);
    // Points widen the box by half their size, lines by their width along the diagonal.
    c.xglPointSize(2);
    c.xglPoint2f(5, 5);
    // Without a reset the box goes on growing from the polygon's. The point at 5 with size 2
    // reaches 5 + 1 = 6.
    c.xglFlush();
    c.getVBox(box);
    EXPECT_EQ(box[1].x, 6);
    EXPECT_EQ(box[1].y, 6);
    c.xglBegin(XGL_LINES);
    c.xglVertex2f(10, 0);
    c.xglVertex2f(10, 0);
    c.xglEnd();
    c.getVBox(box);
    // The line has no length, so its reach is half its width times the square root of 2: 10 + 1 *
    // 1.414214.
    EXPECT_NEAR(box[1].x, 11.414214, 1e-5);
}

TEST(GlCoverage, ColoursChangingBetweenVerticesAreInterpolated) {
    const unsigned w = 8, h = 2;
    // Starts at zero, so a pixel left unwritten is told apart from an opaque one.
    std::vector<float> px(4 * w * h, 0);
    ZuiMSInfo info;
    info.base = px.data();
    info.width = w;
    info.height = h;
    // Counted in floats, not bytes: 4 channels * 8 pixels = 32.
    info.stride = 4 * w;
    info.type = ZuiMSInfo::Float4;
    ZuiGLMemSurface surface(info);
    ZuiGLContext c;
    c.attachSurface(&surface);
    c.resetState();
    c.xglBegin(XGL_POLYGON);
    // A colour applies to the vertices after it, so both vertices at x 8 are blue and both at x 0
    // are red. The colour then depends on x alone.
    c.xglColor4f(1, 0, 0, 1);
    c.xglVertex2f(0, 0);
    c.xglColor4f(0, 0, 1, 1);
    c.xglVertex2f(8, 0);
    c.xglVertex2f(8, 1);
    c.xglColor4f(1, 0, 0, 1);
    c.xglVertex2f(0, 1);
    c.xglEnd();
    // Red falls and blue rises from column to column, sampled at the column centres.
    for (unsigned x = 0; x < w; x++) {
        EXPECT_FLOAT_EQ(px[4 * x], 1);
        // Offsets follow the a, b, g, r order, with red at 3 and blue at 1. Column 0 is sampled at
        // x 0.5, so its red is 1 - 0.5 / 8 = 0.9375 and its blue 0.0625.
        EXPECT_NEAR(px[4 * x + 3], 1 - (x + 0.5) / 8, 1e-6) << x;
        EXPECT_NEAR(px[4 * x + 1], (x + 0.5) / 8, 1e-6) << x;
    }
    EXPECT_EQ(px[4 * w], 0); // row 1 untouched
}

// ---- The independent check ----------------------------------------------------------------

typedef std::vector<double> DPoly; // x, y pairs

// Sutherland-Hodgman against one side of a pixel square: keep where sign * (p[axis] - at)
// is not negative.
DPoly clipSide(const DPoly& in, int axis, double at, double sign) {
    DPoly out;
    size_t n = in.size() / 2;
    for (size_t i = 0; i < n; i++) {
        // The previous vertex, so the first step handles the closing edge. Adding n before
        // subtracting 1 avoids unsigned wrap-around at i = 0; for empty input the loop does not
        // run and nothing is divided by zero.
        const double* p = &in[2 * ((i + n - 1) % n)];
        const double* c = &in[2 * i];
        double dp = sign * (p[axis] - at), dc = sign * (c[axis] - at);
        if (dc >= 0) {
            if (dp < 0) {
                // The fraction of the way from p to c at which the distance is 0: dp = -1 and dc =
                // 3 give t = 0.25. The signs differ, so the divisor is not 0. The crossing has to
                // go out before c to keep the vertices in order.
                double t = dp / (dp - dc);
                out.push_back(p[0] + t * (c[0] - p[0]));
                out.push_back(p[1] + t * (c[1] - p[1]));
            }
            out.push_back(c[0]);
            out.push_back(c[1]);
        } else if (dp >= 0) {
            // Leaving the kept side emits the crossing without c. If p lies exactly on the side, t
            // is 0 and p is repeated, a zero-length edge that adds no area.
            double t = dp / (dp - dc);
            out.push_back(p[0] + t * (c[0] - p[0]));
            out.push_back(p[1] + t * (c[1] - p[1]));
        }
    }
    return out;
}

// Clips to the four sides in turn. A concave polygon may come out with pieces joined by edges
// running back and forth along a side; these cancel in the area sum. The contour must not cross
// itself, since lobes of opposite direction would cancel too.
double areaInPixel(const DPoly& poly, int x, int y) {
    DPoly p = clipSide(poly, 0, x, 1);
    p = clipSide(p, 0, x + 1, -1);
    p = clipSide(p, 1, y, 1);
    p = clipSide(p, 1, y + 1, -1);
    double a = 0;
    size_t n = p.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        a += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    // The sign of the sum depends on the contour's direction, which randomPolygon flips at random,
    // so the absolute value is taken.
    return std::fabs(a) * 0.5;
}

struct RandomPolygon {
    std::vector<Contour> contours; // the first outer, an optional second a hole inside it
};

class Random {
public:
    explicit Random(uint32_t seed) : m_gen(seed) {}
    // The raw 32-bit output divided by 2^32 lies in [0, 1). Library distributions may turn the
    // same output into different numbers on different platforms; this formula does not depend on
    // them.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (m_gen() / 4294967296.0); }
    int below(int n) { return int(m_gen() % uint32_t(n)); }

private:
    std::mt19937 m_gen;
};

// A star-shaped contour around (cx, cy): n vertices at increasing angles (no gap of a
// quarter turn or more) and radii in [r0, r1]; convex when the radii are all equal, on an
// ellipse.
Contour starShaped(Random& rnd, double cx, double cy, int n, double r0, double r1, double squash) {
    Contour c;
    double phase = rnd.uniform(0, 2 * M_PI);
    for (int i = 0; i < n; i++) {
        // Each vertex stays between 0.1 and 0.9 of its own sector of 1/n turn, so angles rise by
        // at least 0.2 of a sector and the contour does not cross itself, as areaInPixel requires.
        double a = phase + 2 * M_PI * (i + rnd.uniform(0.1, 0.9)) / n;
        double r = rnd.uniform(r0, r1);
        c.push_back(float(cx + r * std::cos(a)));
        c.push_back(float(cy + squash * r * std::sin(a)));
    }
    return c;
}

RandomPolygon randomPolygon(Random& rnd, int kind) {
    const int size = 24;
    // The margin lets the centre range from -6 to 30 on the 24-pixel surface instead of 4 to 20.
    double margin = kind == 3 ? 10 : 0; // partly off the surface
    double cx = rnd.uniform(4 - margin, size - 4 + margin);
    double cy = rnd.uniform(4 - margin, size - 4 + margin);
    int n = 6 + rnd.below(14);
    RandomPolygon p;
    switch (kind) {
    case 0: { // convex
        double r = rnd.uniform(2, 12);
        // Equal radius limits put the vertices on a circle, which the squash flattens to an
        // ellipse, so the contour is convex.
        p.contours.push_back(starShaped(rnd, cx, cy, n, r, r, rnd.uniform(0.3, 1)));
        break;
    }
    case 1: // concave
    case 3:
        p.contours.push_back(starShaped(rnd, cx, cy, n, rnd.uniform(0.5, 4), rnd.uniform(6, 14), 1));
        break;
    case 2: { // with a hole well inside
        double r0 = rnd.uniform(6, 9);
        p.contours.push_back(starShaped(rnd, cx, cy, n, r0, r0 + rnd.uniform(0, 6), 1));
        // Shares the outer contour's centre, with vertices at most 0.6 * r0 out: for r0 = 6 that
        // is 3.6, while the outer vertices are at least 6 out.
        p.contours.push_back(starShaped(rnd, cx, cy, 4 + rnd.below(6), 0.5, 0.6 * r0, 1));
        break;
    }
    }
    // Contours are flipped independently, so a hole may run the same way as its outer contour or
    // against it.
    for (Contour& c : p.contours)
        if (rnd.below(2)) c = reversed(c);
    return p;
}

TEST(GlCoverage, RandomPolygonsCoverTheirExactAreas) {
    Random rnd(20261213);
    const int size = 24;
    for (int i = 0; i < 300; i++) {
        RandomPolygon poly = randomPolygon(rnd, i % 4);
        SCOPED_TRACE(i);
        GridContext g(size, size);
        g.polygon(poly.contours);
        double worst = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                double area = 0;
                for (size_t k = 0; k < poly.contours.size(); k++) {
                    // Widens the very floats that were drawn, so the reference measures the same
                    // polygon and not one rounded differently.
                    DPoly d(poly.contours[k].begin(), poly.contours[k].end());
                    // Taking the hole's area away equals the even-odd result as long as the second
                    // contour lies inside the first.
                    area += (k == 0 ? 1 : -1) * areaInPixel(d, x, y);
                }
                worst = std::max(worst, std::fabs(g.grid.at(x, y) - area));
            }
        ASSERT_LT(worst, 1e-5);
        EXPECT_EQ(g.grid.outside, 0);
    }
}

TEST(GlCoverage, EveryDepthAgreesUpToQuantisation) {
    Random rnd(7);
    const unsigned size = 24;
    for (int i = 0; i < 40; i++) {
        RandomPolygon poly = randomPolygon(rnd, i % 4);
        GridContext g(size, size);
        g.polygon(poly.contours);
        std::vector<uint8_t> b(4 * size * size, 0);
        std::vector<uint16_t> s(4 * size * size, 0);
        std::vector<float> f(4 * size * size, 0);
        // Indexed by the type number, so the order has to match Byte4, Short4, Float4 (0, 1, 2).
        void* bases[3] = {b.data(), s.data(), f.data()};
        for (int type = 0; type < 3; type++) {
            ZuiMSInfo info;
            info.base = bases[type];
            info.width = info.height = size;
            // The stride counts channel values, so 4 * 24 = 96 holds for all three types despite
            // their different sizes.
            info.stride = 4 * size;
            info.type = type;
            ZuiGLMemSurface surface(info);
            ZuiGLContext c;
            c.attachSurface(&surface);
            c.resetState();
            c.xglColor4f(1, 0.5f, 0.25f, 1);
            c.xglBegin(XGL_POLYGON);
            for (size_t k = 0; k < poly.contours.size(); k++) {
                if (k) c.xglNextContour();
                for (size_t j = 0; j + 1 < poly.contours[k].size(); j += 2)
                    c.xglVertex2f(poly.contours[k][j], poly.contours[k][j + 1]);
            }
            c.xglEnd();
            c.attachSurface(nullptr);
        }
        for (unsigned p = 0; p < size * size; p++) {
            // On a cleared image the stored premultiplied channel is colour times coverage, so the
            // grid's coverage predicts all of them.
            double cov = g.grid.cov[p];
            ASSERT_NEAR(f[4 * p], cov, 1e-6);
            ASSERT_NEAR(f[4 * p + 3], cov, 1e-6);        // red 1
            ASSERT_NEAR(f[4 * p + 2], 0.5 * cov, 1e-6);  // green 0.5
            // Half a step is the room one rounding needs: coverage 0.5 gives 127.5, and 127 or 128
            // both pass. The small extra absorbs float error, and is larger for 16 bits because
            // the values are.
            ASSERT_NEAR(b[4 * p], cov * 255, 0.5 + 1e-3);
            ASSERT_NEAR(b[4 * p + 1], 0.25 * cov * 255, 0.5 + 1e-3);
            ASSERT_NEAR(s[4 * p], cov * 65535, 0.5 + 1e-2);
            ASSERT_NEAR(s[4 * p + 2], 0.5 * cov * 65535, 0.5 + 1e-2);
        }
    }
}

} // namespace
