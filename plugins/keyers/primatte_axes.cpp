// The axis table of the keying library: an octahedron whose eight faces are each cut into 16
// flat triangles by two passes of edge halving, its 66 vertices finally pushed onto the unit
// sphere. The vertices are the directions along which a shell has a radius; the triangles,
// numbered so that bits 0-2 of a face id give the octant around the centre and bits 3-6 the
// sub-triangle, are the faces that the face lookup of primatte_key.cpp finds for a colour.
#include "primatte_internal.h"

#include <cmath>
#include <vector>

namespace {

struct Edge {
    int a, b; // vertex indices, in this order
};

struct Face {
    int e[3]; // edge indices
    int id;
};

// One halving pass: every edge is cut at its middle into two children, and every face into
// four, the new faces taking the ids of their corner (id, plus 1, 2 or 3 shifted by s).
void halve(std::vector<float>& vx, std::vector<Edge>& edges, std::vector<Face>& faces, int s) {
    const int nEdges = int(edges.size());
    std::vector<int> mid(size_t(nEdges), 0);
    std::vector<Edge> newEdges;
    newEdges.reserve(size_t(nEdges) * 2 + faces.size() * 3);
    for (int i = 0; i < nEdges; i++) {
        const Edge& e = edges[size_t(i)];
        mid[size_t(i)] = int(vx.size() / 3);
        for (int k = 0; k < 3; k++) {
            const float a = vx[size_t(e.a) * 3 + size_t(k)], b = vx[size_t(e.b) * 3 + size_t(k)];
            vx.push_back(b + 0.5f * (a - b));
        }
        newEdges.push_back({e.a, mid[size_t(i)]});
        newEdges.push_back({mid[size_t(i)], e.b});
    }
    // The children of edge i: the first (from its first vertex) at 2i, the second at 2i+1.
    auto first = [](int i) { return 2 * i; };
    auto second = [](int i) { return 2 * i + 1; };
    std::vector<Face> newFaces;
    newFaces.reserve(faces.size() * 4);
    for (const Face& f : faces) {
        const int e0 = f.e[0], e1 = f.e[1], e2 = f.e[2];
        const int m0 = mid[size_t(e0)], m1 = mid[size_t(e1)], m2 = mid[size_t(e2)];
        const int n = int(newEdges.size());
        if (edges[size_t(e0)].a == edges[size_t(e2)].a) {
            newEdges.push_back({m2, m1});
            newEdges.push_back({m0, m2});
            newEdges.push_back({m0, m1});
            newFaces.push_back({{n, n + 1, n + 2}, (3 << s) + f.id});
            newFaces.push_back({{first(e0), n + 1, first(e2)}, f.id});
            newFaces.push_back({{second(e0), first(e1), n + 2}, (1 << s) + f.id});
            newFaces.push_back({{n, second(e1), second(e2)}, (2 << s) + f.id});
        } else {
            newEdges.push_back({m1, m2});
            newEdges.push_back({m2, m0});
            newEdges.push_back({m1, m0});
            newFaces.push_back({{n, n + 1, n + 2}, (3 << s) + f.id});
            newFaces.push_back({{second(e0), n + 1, second(e2)}, f.id});
            newFaces.push_back({{first(e0), second(e1), n + 2}, (1 << s) + f.id});
            newFaces.push_back({{n, first(e1), first(e2)}, (2 << s) + f.id});
        }
    }
    edges.swap(newEdges);
    faces.swap(newFaces);
}

} // namespace

void pmBuildAxes(float vertices[66][3], int32_t faceAxes[128][3]) {
    std::vector<float> vx = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::vector<Edge> edges = {{1, 0}, {1, 5}, {1, 3}, {1, 2}, {0, 5}, {5, 3},
                               {3, 2}, {2, 0}, {0, 4}, {5, 4}, {3, 4}, {2, 4}};
    std::vector<Face> faces = {{{0, 4, 1}, 3},  {{1, 5, 2}, 2},  {{2, 6, 3}, 6},
                               {{3, 7, 0}, 7},  {{9, 4, 8}, 1},  {{10, 5, 9}, 0},
                               {{11, 6, 10}, 4}, {{8, 7, 11}, 5}};
    halve(vx, edges, faces, 3);
    halve(vx, edges, faces, 5);
    // 66 vertices, 192 edges, 128 faces with every id once.
    for (int v = 0; v < 66; v++)
        for (int k = 0; k < 3; k++) vertices[v][k] = vx[size_t(v) * 3 + size_t(k)];
    for (const Face& f : faces) {
        faceAxes[f.id][0] = edges[size_t(f.e[0])].a;
        faceAxes[f.id][1] = edges[size_t(f.e[1])].a;
        faceAxes[f.id][2] = edges[size_t(f.e[2])].b;
    }
}

const PmAxisTable& pmAxes() {
    // Built whole before any thread can read it (a function-local static is initialised
    // once, and other threads wait for it), and never written again.
    static const PmAxisTable table = [] {
        PmAxisTable t;
        float vx[66][3];
        pmBuildAxes(vx, t.faces);
        for (int v = 0; v < 66; v++) {
            const float len = std::sqrt(vx[v][0] * vx[v][0] + vx[v][1] * vx[v][1] +
                                        vx[v][2] * vx[v][2]);
            for (int k = 0; k < 3; k++) t.dir[v][k] = vx[v][k] / len;
        }
        return t;
    }();
    return table;
}

extern "C" void gen_axtable(void) {
    // Every build gives the same table, so the one made on first use serves every call.
    (void)pmAxes();
}
