// The axis table and the face lookup: the table's checked values, that every build gives the
// same table, and that the face found for a colour is the triangle whose cone from the
// centre holds the colour's direction.
#include "keying_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(PmAxisTable, EveryBuildGivesTheSameTableWithEveryFaceOnce) {
    float v1[66][3], v2[66][3];
    int32_t f1[128][3], f2[128][3];
    std::memset(f1, 0xff, sizeof f1); // -1: a face id never written stays -1
    pmBuildAxes(v1, f1);
    pmBuildAxes(v2, f2);
    EXPECT_EQ(0, std::memcmp(v1, v2, sizeof v1));
    EXPECT_EQ(0, std::memcmp(f1, f2, sizeof f1));
    // 128 faces written into 128 slots: all written means every id came exactly once.
    for (int id = 0; id < 128; id++)
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(f1[id][k], 0) << "face " << id;
            EXPECT_LT(f1[id][k], 66) << "face " << id;
        }

    gen_axtable();
    PmAxisTable before;
    std::memcpy(&before, &pmAxes(), sizeof before);
    gen_axtable();
    EXPECT_EQ(0, std::memcmp(&before, &pmAxes(), sizeof before));
    EXPECT_EQ(0, std::memcmp(f1, pmAxes().faces, sizeof f1));
}

TEST(PmAxisTable, CheckedFacesAndVertices) {
    float vx[66][3];
    int32_t faces[128][3];
    pmBuildAxes(vx, faces);
    const struct {
        int face, a, b, c;
    } faceRows[] = {{0, 39, 37, 4}, {2, 1, 20, 22}, {64, 58, 15, 37}, {127, 52, 53, 51}};
    for (const auto& r : faceRows) {
        EXPECT_EQ(r.a, faces[r.face][0]) << "face " << r.face;
        EXPECT_EQ(r.b, faces[r.face][1]) << "face " << r.face;
        EXPECT_EQ(r.c, faces[r.face][2]) << "face " << r.face;
    }
    // Before normalising; halving makes these exact.
    const struct {
        int axis;
        float x, y, z;
    } vertexRows[] = {{0, 1, 0, 0},        {5, 0, 0, -1},          {6, 0.5f, 0.5f, 0},
                      {18, 0.25f, 0.75f, 0}, {65, 0.5f, -0.25f, 0.25f}};
    for (const auto& r : vertexRows) {
        EXPECT_EQ(r.x, vx[r.axis][0]) << "axis " << r.axis;
        EXPECT_EQ(r.y, vx[r.axis][1]) << "axis " << r.axis;
        EXPECT_EQ(r.z, vx[r.axis][2]) << "axis " << r.axis;
    }
    // The published directions are those vertices on the unit sphere.
    gen_axtable();
    for (int a = 0; a < 66; a++) {
        const float* d = pmAxes().dir[a];
        EXPECT_NEAR(1.0, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-6) << a;
        const float len = std::sqrt(vx[a][0] * vx[a][0] + vx[a][1] * vx[a][1] + vx[a][2] * vx[a][2]);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(vx[a][k] / len, d[k]) << a;
    }
}

TEST(PmFaceLookup, CentreOctantsAndAxisFaces) {
    const float c[3] = {30000, 30000, 30000};
    const pixel centre = pmPx(30000, 30000, 30000);
    EXPECT_EQ(120, getsegment(&centre, c));
    // One step along each channel, up or down, gives its octant (bits red, green, blue up).
    const struct {
        int dr, dg, db, octant;
    } rows[] = {{1, 0, 0, 1},   {0, 1, 0, 2},    {0, 0, 1, 4},   {-1, 0, 0, 0},
                {5, 7, 0, 3},   {9, -2, 3, 5},   {-4, 6, 8, 6},  {300, 200, 100, 7},
                {-300, -2, -1, 0}};
    for (const auto& r : rows) {
        const pixel p = pmPx(30000 + r.dr, 30000 + r.dg, 30000 + r.db);
        EXPECT_EQ(r.octant, getsegment(&p, c) & 7) << r.dr << " " << r.dg << " " << r.db;
    }
    // A fractional centre: the offset is truncated toward zero before its sign is taken.
    const float fc[3] = {1000.5f, 1000.5f, 1000.5f};
    const pixel up = pmPx(1001, 1000, 1000);
    EXPECT_EQ(120, getsegment(&up, fc));
    // Colours straight along the six unit axes fall in a face with that axis as a corner.
    gen_axtable();
    const struct {
        int dr, dg, db, axis;
    } axisRows[] = {{500, 0, 0, 0},  {0, 500, 0, 1},  {0, 0, 500, 2},
                    {-500, 0, 0, 3}, {0, -500, 0, 4}, {0, 0, -500, 5}};
    for (const auto& r : axisRows) {
        const pixel p = pmPx(30000 + r.dr, 30000 + r.dg, 30000 + r.db);
        int axes[3];
        getgroup(getsegment(&p, c), axes);
        EXPECT_TRUE(axes[0] == r.axis || axes[1] == r.axis || axes[2] == r.axis) << r.axis;
    }
}

TEST(PmFaceLookup, FaceConeHoldsTheColour) {
    // The raw vertices of a face lie on the octahedron |x| + |y| + |z| = 1, and so does the
    // colour's offset scaled to that sum: it must lie in the face's triangle there.
    float vx[66][3];
    int32_t faces[128][3];
    pmBuildAxes(vx, faces);
    const float c[3] = {32768, 20000, 41000};
    uint32_t seed = 7;
    for (int n = 0; n < 4000; n++) {
        int d[3];
        for (int k = 0; k < 3; k++) {
            seed = seed * 1664525u + 1013904223u;
            d[k] = int(seed >> 20) % 40000 - 20000;
        }
        if (n < 64) d[n % 3] = 0; // colours on the octant boundaries too
        const pixel p = pmPx(int(c[0]) + d[0], int(c[1]) + d[1], int(c[2]) + d[2]);
        const double sum = std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
        if (sum == 0) continue;
        const double q[3] = {d[0] / sum, d[1] / sum, d[2] / sum};
        const int32_t* f = faces[getsegment(&p, c)];
        // q = a v0 + b v1 + g v2 with a + b + g = 1 (the triangle's plane holds q): solve by
        // Cramer's rule on the three raw vertices.
        const float* v0 = vx[f[0]];
        const float* v1 = vx[f[1]];
        const float* v2 = vx[f[2]];
        auto det = [](const double a[3], const double b[3], const double e[3]) {
            return a[0] * (b[1] * e[2] - b[2] * e[1]) - a[1] * (b[0] * e[2] - b[2] * e[0]) +
                   a[2] * (b[0] * e[1] - b[1] * e[0]);
        };
        const double a0[3] = {v0[0], v0[1], v0[2]}, a1[3] = {v1[0], v1[1], v1[2]},
                     a2[3] = {v2[0], v2[1], v2[2]};
        const double D = det(a0, a1, a2);
        const double w0 = det(q, a1, a2) / D, w1 = det(a0, q, a2) / D, w2 = det(a0, a1, q) / D;
        EXPECT_GE(w0, -1e-9) << d[0] << " " << d[1] << " " << d[2];
        EXPECT_GE(w1, -1e-9) << d[0] << " " << d[1] << " " << d[2];
        EXPECT_GE(w2, -1e-9) << d[0] << " " << d[1] << " " << d[2];
        EXPECT_NEAR(1.0, w0 + w1 + w2, 1e-9);
    }
}
