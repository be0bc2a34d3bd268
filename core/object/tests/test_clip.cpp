// Polygon clipping against a box in two and three dimensions, float and double: polygons
// inside, outside, around and crossing the box, boundaries, mirrored boxes, clipping in place,
// polygons too large for the stack and concave polygons that need more than the usual room.
#include "ZuiClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

typedef ZuiV2<float> P2f;
typedef ZuiV2<double> P2d;
typedef ZuiV3<float> P3f;
typedef ZuiV3<double> P3d;

template <class P>
std::vector<P> clip2(const std::vector<P>& in, double x1, double y1, double x2, double y2,
                     int* count, int extra = 4) {
    std::vector<P> out(in.size() + size_t(extra));
    *count = ZuiClip(out.data(), in.data(), int(in.size()), decltype(P::x)(x1), decltype(P::x)(y1),
                     decltype(P::x)(x2), decltype(P::x)(y2));
    out.resize(*count > 0 ? size_t(*count) : 0);
    return out;
}

template <class T> std::vector<std::pair<T, T>> pairs(const std::vector<ZuiV2<T>>& v) {
    std::vector<std::pair<T, T>> r;
    for (const auto& p : v) r.push_back({p.x, p.y});
    return r;
}

// Twice the signed area (positive counter-clockwise).
template <class P> double area2(const std::vector<P>& v) {
    double a = 0;
    for (size_t i = 0; i < v.size(); i++) {
        const P& p = v[i];
        const P& q = v[(i + 1) % v.size()];
        a += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    return a;
}

template <class T> void insideOutsideAround() {
    typedef ZuiV2<T> P;
    int n;
    // Inside: unchanged, same order.
    std::vector<P> tri = {{T(0.3), T(0.7)}, {T(1.9), T(0.1)}, {T(1.7), T(2.9)}};
    EXPECT_EQ(pairs(clip2(tri, 0, 0, 2, 3, &n)), pairs(tri));
    EXPECT_EQ(n, 3);
    // Outside: nothing.
    std::vector<P> far = {{5, 5}, {6, 5}, {6, 6}};
    EXPECT_TRUE(clip2(far, 0, 0, 2, 3, &n).empty());
    EXPECT_EQ(n, 0);
    // Around the box: the box's corners, counter-clockwise like the square.
    std::vector<P> square = {{-1, -1}, {4, -1}, {4, 5}, {-1, 5}};
    std::vector<P> box = clip2(square, 0, 0, 2, 3, &n);
    std::vector<std::pair<T, T>> corners = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    std::vector<std::pair<T, T>> got = pairs(box);
    ASSERT_EQ(got.size(), 4u);
    std::rotate(got.begin(), std::find(got.begin(), got.end(), corners[0]), got.end());
    EXPECT_EQ(got, corners);
    EXPECT_GT(area2(box), 0);
    // Crossing the plane x = 0, worked out by hand.
    std::vector<P> crossing = {{-1, 0}, {1, 0}, {1, 1}};
    std::vector<std::pair<T, T>> cut = {{0, T(0.5)}, {0, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(pairs(clip2(crossing, 0, 0, 2, 2, &n)), cut);
    // No points.
    EXPECT_EQ(ZuiClip(box.data(), box.data(), 0, T(0), T(0), T(1), T(1)), 0);
    EXPECT_EQ(ZuiClip(box.data(), box.data(), -2, T(0), T(0), T(1), T(1)), 0);
}

TEST(Clip, InsideOutsideAndAroundTheBox) {
    insideOutsideAround<float>();
    insideOutsideAround<double>();
}

TEST(Clip, BoundaryPointsCountAsInside) {
    int n;
    // A triangle touching the box along its right edge keeps that edge.
    std::vector<P2d> edge = {{2, 0.2}, {3, 0.5}, {2, 0.8}};
    std::vector<P2d> e = clip2(edge, 0, 0, 2, 1, &n);
    ASSERT_GT(n, 0);
    std::set<std::pair<double, double>> points;
    for (const P2d& p : e) {
        EXPECT_EQ(p.x, 2.0);
        points.insert({p.x, p.y});
    }
    EXPECT_EQ(points, (std::set<std::pair<double, double>>{{2, 0.2}, {2, 0.8}}));
    // One touching at a single vertex keeps that vertex.
    std::vector<P2f> corner = {{2, 1}, {3, 1}, {3, 2}};
    std::vector<P2f> c = clip2(corner, 0, 0, 2, 1, &n);
    ASSERT_GT(n, 0);
    for (const P2f& p : c) EXPECT_TRUE(p.x == 2.0f && p.y == 1.0f);
    // A polygon lying on the boundary line from inside comes back whole.
    std::vector<P2f> flush = {{0, 0}, {2, 0}, {1, 0.5f}};
    EXPECT_EQ(pairs(clip2(flush, 0, 0, 2, 1, &n)), pairs(flush));
}

TEST(Clip, AMirroredBoxClipsTheSameRegion) {
    std::vector<P2d> poly = {{-1, 0.5}, {1.5, -2}, {3, 0.7}, {1, 4}, {0.5, 1}};
    int a, b;
    std::vector<P2d> straight = clip2(poly, 0, 0, 2, 1, &a);
    std::vector<P2d> mirrored = clip2(poly, 2, 1, 0, 0, &b);
    std::vector<P2d> half = clip2(poly, 2, 0, 0, 1, &b);
    auto sorted = [](const std::vector<P2d>& v) {
        std::vector<std::pair<double, double>> s = pairs(v);
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    ASSERT_GT(a, 0);
    EXPECT_EQ(sorted(mirrored), sorted(straight));
    EXPECT_EQ(sorted(half), sorted(straight));
    // The orientation is the input's in every case.
    EXPECT_GT(area2(poly) * area2(straight), 0);
    EXPECT_GT(area2(poly) * area2(mirrored), 0);
    EXPECT_GT(area2(poly) * area2(half), 0);
    EXPECT_NEAR(std::fabs(area2(mirrored)), std::fabs(area2(straight)), 1e-12);
}

TEST(Clip, ThreeDimensionsCutExactlyAtTheFarPlane) {
    // A triangle leaning through z = 0.3: the new vertices have z exactly 0.3.
    std::vector<P3d> tri = {{0.2, 0.2, 0.1}, {0.8, 0.2, 0.1}, {0.5, 0.8, 0.9}};
    std::vector<P3d> out(tri.size() + 6);
    int n = ZuiClip(out.data(), tri.data(), 3, 0.1, 0.1, 0.1, 0.9, 0.9, 0.3);
    ASSERT_EQ(n, 4);
    int onPlane = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_LE(out[i].z, 0.3);
        onPlane += out[i].z == 0.3;
    }
    EXPECT_EQ(onPlane, 2);
    // The edge from the last vertex enters the box first: its cut, then the kept vertices.
    EXPECT_EQ(out[0].z, 0.3);
    EXPECT_EQ(out[1].x, 0.2);
    EXPECT_EQ(out[2].x, 0.8);
    EXPECT_EQ(out[3].z, 0.3);

    std::vector<P3f> trf = {{0.2f, 0.2f, 0.1f}, {0.8f, 0.2f, 0.1f}, {0.5f, 0.8f, 0.9f}};
    std::vector<P3f> outf(trf.size() + 6);
    n = ZuiClip(outf.data(), trf.data(), 3, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.3f);
    ASSERT_EQ(n, 4);
    onPlane = 0;
    for (int i = 0; i < n; i++) onPlane += outf[i].z == 0.3f;
    EXPECT_EQ(onPlane, 2);
    // Wholly outside in z.
    EXPECT_EQ(ZuiClip(outf.data(), trf.data(), 3, 0.f, 0.f, 2.f, 1.f, 1.f, 3.f), 0);
}

TEST(Clip, InPlaceWithExactlyTheRoomOfEveryPlane) {
    // A square around a box, turned so that every one of the six planes cuts a corner off:
    // n + 6 points in three dimensions.
    std::vector<P3f> poly(4 + 6);
    poly[0] = {0.5f, -0.3f, 0.5f};
    poly[1] = {1.3f, 0.5f, 0.5f};
    poly[2] = {0.5f, 1.3f, 0.5f};
    poly[3] = {-0.3f, 0.5f, 0.5f};
    int n = ZuiClip(poly.data(), poly.data(), 4, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f);
    ASSERT_EQ(n, 8);
    for (int i = 0; i < n; i++) {
        EXPECT_GE(poly[i].x, 0.f);
        EXPECT_LE(poly[i].x, 1.f);
        EXPECT_GE(poly[i].y, 0.f);
        EXPECT_LE(poly[i].y, 1.f);
        EXPECT_EQ(poly[i].z, 0.5f);
    }
}

TEST(Clip, LargePolygonsNeedNoStack) {
    // A circle of radius 1 with a quarter of a million vertices covers the box around the
    // origin: the clipped polygon is the box, area 1.
    const int n = 250000;
    std::vector<P2d> circle(n);
    for (int i = 0; i < n; i++)
        circle[i] = {std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)};
    int count;
    std::vector<P2d> box = clip2(circle, -0.5, -0.5, 0.5, 0.5, &count);
    ASSERT_GT(count, 0);
    EXPECT_NEAR(area2(box) / 2, 1.0, 1e-9);
    for (const P2d& p : box) {
        EXPECT_LE(std::fabs(p.x), 0.5);
        EXPECT_LE(std::fabs(p.y), 0.5);
    }
}

TEST(Clip, AConcavePolygonThatNeedsMoreRoomIsRefusedUntilGivenIt) {
    // A comb whose zigzag edge crosses x = 0 at every one of its 40 edges: the plane adds two
    // vertices for every tooth.
    std::vector<P2d> comb;
    for (int i = 0; i < 20; i++) {
        comb.push_back({1, 2.0 * i});
        comb.push_back({-1, 2.0 * i + 1});
    }
    comb.push_back({1, 40});
    comb.push_back({2, 40});
    comb.push_back({2, 0});
    const int n = int(comb.size());
    ASSERT_NEAR(std::fabs(area2(comb)) / 2, 80.0, 1e-12);
    std::vector<P2d> out(size_t(n) + 4, P2d{7, 7});
    int r = ZuiClip(out.data(), comb.data(), n, 0.0, 0.0, 3.0, 50.0);
    ASSERT_LT(r, 0);
    EXPECT_GT(-r, n + 4);
    for (const P2d& p : out) EXPECT_TRUE(p.x == 7 && p.y == 7) << "nothing written";
    out.resize(size_t(-r));
    int again = ZuiClip(out.data(), comb.data(), n, 0.0, 0.0, 3.0, 50.0, -r);
    ASSERT_EQ(again, -r);
    // The spine (40) and the parts of the teeth right of x = 0 (1.5 for each of 20).
    for (const P2d& p : out) EXPECT_GE(p.x, 0.0);
    EXPECT_NEAR(std::fabs(area2(out)) / 2, 70.0, 1e-9);
}

} // namespace
