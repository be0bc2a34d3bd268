// Scan conversion of the rasteriser context (ZuiGLContext.h): the exact area of every pixel
// that a primitive covers, without sub-samples.
//
// Polygons carry the anti-aliasing of everything but points: lines become rectangles and
// Bezier outlines are flattened into polygons. A polygon is swept from bottom to top in
// bands: a band ends at the next vertex height, at the next pixel row, or where two edges
// cross, so that inside a band no two edges cross and their order from left to right is
// fixed. By the even-odd rule the first and second edge of a band bound filled area, the
// third and fourth, and so on. The area of a pixel that lies between such a pair is the
// area right of the left edge minus the area right of the right edge; each edge adds the
// area right of it to a row of differences (a column's own share where the edge passes
// through it, the rest to the next column), whose running sum is the coverage of the row.
// Clamping an edge's x to the surface keeps those areas exact for the surface's columns, so
// a shape past the left edge gives column 0 exactly its part inside column 0.
#include "ZuiGLContext.h"

#include "ZuiMath.h"
#include "ZuiMemPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An edge of a polygon, cut to the surface's rows, upper end first; the vertices it joins
// (for interpolated colours).
struct Edge {
    double xTop, yTop, xBot, yBot, dxdy;
    unsigned a, b;
};

// An edge crossing the band being swept, with its x at the band's bottom and top.
struct Active {
    const Edge* e;
    double x0, x1;
};

inline double edgeX(const Edge& e, double y) {
    return e.xTop + (y - e.yTop) * e.dxdy;
}

// Bezier subdivision stops here whatever the tolerance: at most 2^16 chords per segment.
const int maxBezierDepth = 16;

template <class T> T* grow(void*& block, unsigned& cap, unsigned need) {
    if (need > cap) {
        unsigned n = std::max(need, cap + 128);
        block = block ? ZuiMemPool::p_realloc(block, sizeof(T) * size_t(n))
                      : ZuiMemPool::p_malloc(sizeof(T) * size_t(n));
        cap = n;
    }
    return static_cast<T*>(block);
}

} // namespace

// ---- Points -------------------------------------------------------------------------------

void ZuiGLContext::scanPoints(int transformed) {
    if (!m_nv) return;
    if (!transformed && !runPipeline(XGL_POINTS)) return;
    if (!m_surface || !(m_hx > 0 && m_hy > 0)) return;
    m_fragType &= ~XGL_FRAG_RESET;
    const double W = m_width, H = m_height;
    for (unsigned i = 0; i < m_nv; i++) {
        const ZuiGLVertex& v = m_v[i];
        double left = double(v.win[0]) - m_hx, right = double(v.win[0]) + m_hx;
        double bottom = double(v.win[1]) - m_hy, top = double(v.win[1]) + m_hy;
        if (!(left < W && right > 0 && bottom < H && top > 0)) continue; // NaN too
        // First and end (exclusive) column and row, with the fractions left uncovered.
        int c0 = 0, c1 = int(W), r0 = 0, r1 = int(H);
        double lf = 0, rf = 0, bf = 0, tf = 0;
        if (left > 0) c0 = int(std::floor(left)), lf = left - std::floor(left);
        if (right < W) c1 = int(std::ceil(right)), rf = std::ceil(right) - right;
        if (bottom > 0) r0 = int(std::floor(bottom)), bf = bottom - std::floor(bottom);
        if (top < H) r1 = int(std::ceil(top)), tf = std::ceil(top) - top;
        for (int r = r0; r < r1; r++) {
            double vs = 1 - (r == r0 ? bf : 0) - (r == r1 - 1 ? tf : 0);
            ZuiGLFragment* f = requestFragments(c1 - c0);
            for (int c = c0; c < c1; c++, f++) {
                double hs = 1 - (c == c0 ? lf : 0) - (c == c1 - 1 ? rf : 0);
                std::memcpy(f->color, v.color, sizeof f->color);
                f->x = c;
                f->y = r;
                f->z = v.win[2];
                f->coverage = float(hs * vs);
                f->tag = 0xFFFFFFFFu;
            }
        }
    }
}

// ---- Lines --------------------------------------------------------------------------------

void ZuiGLContext::scanLines(int transformed) {
    if (m_nv < 2) return;
    if (!transformed && !runPipeline(XGL_LINES)) return;
    if (!m_surface || !(m_hx > 0 && m_hy > 0)) return;
    moveToSecond();
    m_contours.resize(0);
    m_contours.append(4);
    m_contours.append(0);
    for (unsigned i = 0; i + 1 < m_nv2; i += 2) {
        const ZuiGLVertex& p0 = m_v2[i];
        const ZuiGLVertex& p1 = m_v2[i + 1];
        float dx = p1.win[0] - p0.win[0], dy = p1.win[1] - p0.win[1];
        float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            dx /= len;
            dy /= len;
        } else {
            dx = 1;
            dy = 0;
        }
        // Along the line h*d, across it h*n with n = (d.y, -d.x).
        const float ax = m_hx * dx, ay = m_hy * dy, nx = m_hx * dy, ny = -m_hy * dx;
        m_nv = 0;
        ZuiGLVertex* q = newVertices(4);
        q[0] = p0, q[1] = p0, q[2] = p1, q[3] = p1;
        q[0].win[0] = p0.win[0] - ax - nx, q[0].win[1] = p0.win[1] - ay - ny;
        q[1].win[0] = p0.win[0] - ax + nx, q[1].win[1] = p0.win[1] - ay + ny;
        q[2].win[0] = p1.win[0] + ax + nx, q[2].win[1] = p1.win[1] + ay + ny;
        q[3].win[0] = p1.win[0] + ax - nx, q[3].win[1] = p1.win[1] + ay - ny;
        scanPolygon(1);
    }
}

// ---- Bezier outlines ----------------------------------------------------------------------

void ZuiGLContext::subdBezier(const ZuiGLVertex& p0, const ZuiGLVertex& p1,
                              const ZuiGLVertex& p2, const ZuiGLVertex& p3, bool emitFirst,
                              int depth) {
    if (emitFirst) *newVertices(1) = p0;
    auto dist = [](const ZuiGLVertex& a, const ZuiGLVertex& b) {
        double dx = double(b.obj[0]) - a.obj[0], dy = double(b.obj[1]) - a.obj[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    double chord = dist(p0, p3);
    double polygon = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
    if (!(depth < maxBezierDepth && chord > 0 && polygon - chord > m_curveTolerance)) return;
    // de Casteljau at t = 0.5 in x, y and z.
    auto mid = [](ZuiGLVertex& out, const ZuiGLVertex& a, const ZuiGLVertex& b) {
        out = a;
        for (int k = 0; k < 3; k++) out.obj[k] = (a.obj[k] + b.obj[k]) * 0.5f;
        out.obj[3] = 1;
    };
    ZuiGLVertex p01, p12, p23, p012, p123, m;
    mid(p01, p0, p1);
    mid(p12, p1, p2);
    mid(p23, p2, p3);
    mid(p012, p01, p12);
    mid(p123, p12, p23);
    mid(m, p012, p123);
    for (int k = 0; k < 4; k++) m.color[k] = (p0.color[k] + p3.color[k]) * 0.5f;
    subdBezier(p0, p01, p012, m, false, depth + 1);
    subdBezier(m, p123, p23, p3, true, depth + 1);
}

void ZuiGLContext::scanBezier(int transformed) {
    if (!m_nv) return;
    moveToSecond();
    ZuiVIArray flat;
    for (unsigned k = 0; k + 1 < m_contours.getCount(); k += 2) {
        unsigned n = m_contours[k], start = m_contours[k + 1];
        unsigned first = m_nv;
        for (unsigned g = 0; g + 3 < n; g += 3) {
            const ZuiGLVertex* p = m_v2 + start + g;
            subdBezier(p[0], p[1], p[2], p[3], true, 0);
        }
        *newVertices(1) = m_v2[start + n - 1];
        flat.append(m_nv - first);
        flat.append(first);
    }
    m_contours = flat;
    scanPolygon(transformed);
}

// ---- Polygons -----------------------------------------------------------------------------

void ZuiGLContext::scanPolygon(int transformed) {
    if (!m_nv) return;
    if (!transformed && !runPipeline(XGL_POLYGON)) return;
    if (!m_surface || !m_acc) return;
    m_fragType &= ~XGL_FRAG_RESET;
    const double W = m_width, H = m_height;

    // Edges cut to 0 <= y <= H; horizontal ones and those outside are left out. The fill
    // rule is even-odd, so an edge's direction is not kept.
    unsigned nEdges = 0;
    for (unsigned k = 0; k + 1 < m_contours.getCount(); k += 2) {
        unsigned n = m_contours[k], start = m_contours[k + 1];
        Edge* edges = grow<Edge>(m_segs, m_capSegs, nEdges + n);
        for (unsigned j = 0; j < n; j++) {
            unsigned ia = start + (j + n - 1) % n, ib = start + j;
            double xa = m_v[ia].win[0], ya = m_v[ia].win[1];
            double xb = m_v[ib].win[0], yb = m_v[ib].win[1];
            if (!(std::isfinite(xa) && std::isfinite(ya) && std::isfinite(xb) &&
                  std::isfinite(yb)))
                continue;
            if (ya == yb) continue;
            if (ya > yb) std::swap(xa, xb), std::swap(ya, yb), std::swap(ia, ib);
            if (!(yb > 0 && ya < H)) continue;
            Edge& e = edges[nEdges];
            e.dxdy = (xb - xa) / (yb - ya);
            e.xTop = ya < 0 ? xa + (0 - ya) * e.dxdy : xa;
            e.yTop = std::max(ya, 0.0);
            e.xBot = yb > H ? xa + (H - ya) * e.dxdy : xb;
            e.yBot = std::min(yb, H);
            e.a = ia;
            e.b = ib;
            if (e.yTop < e.yBot) nEdges++;
        }
    }
    if (nEdges < 2) return;
    Edge* edges = static_cast<Edge*>(m_segs);
    std::sort(edges, edges + nEdges,
              [](const Edge& p, const Edge& q) { return p.yTop < q.yTop; });
    Active* active = grow<Active>(m_active, m_capActive, nEdges);

    const bool uniform = (m_fragType & XGL_FRAG_UNIFORM) || !m_colorVaries;
    const float* uniformColor = m_v[edges[0].a].color;
    // Colours of a row when they vary: a, b, g, r per column.
    float* rowColor = nullptr;
    if (!uniform) rowColor = static_cast<float*>(ZuiMemPool::t_malloc(sizeof(float) * 4 * m_width));
    auto colorAt = [this](const Edge& e, double y, float* out) {
        const ZuiGLVertex& a = m_v[e.a];
        const ZuiGLVertex& b = m_v[e.b];
        double span = double(b.win[1]) - a.win[1];
        float t = span != 0 ? float((y - a.win[1]) / span) : 0;
        t = std::min(1.0f, std::max(0.0f, t));
        for (int k = 0; k < 4; k++) out[k] = a.color[k] + t * (b.color[k] - a.color[k]);
    };

    double* acc = m_acc;
    // Adds sign times the area right of the piece (x0, y0)-(x1, y1) of an edge, within the
    // band y0..y1 of the row, to the differences of the columns 0 .. W-1.
    auto addEdge = [acc, W](double x0, double x1, double dy, double sign) {
        double lo = std::min(x0, x1), hi = std::max(x0, x1);
        double h = sign * dy;
        if (!(hi > lo)) {
            double x = std::min(std::max(lo, 0.0), W);
            int c = int(x);
            if (c >= int(W)) return;
            double f = x - c;
            acc[c] += h * (1 - f);
            acc[c + 1] += h * f;
            return;
        }
        double len = hi - lo;
        if (lo < 0) acc[0] += h * (std::min(hi, 0.0) - lo) / len;
        double p = std::max(lo, 0.0), q = std::min(hi, W);
        if (!(q > p)) return;
        int c = int(p), cEnd = std::min(int(std::ceil(q)), int(W));
        for (; c < cEnd; c++) {
            double s = std::max(p, double(c)), t = std::min(q, double(c + 1));
            if (t <= s) continue;
            double piece = h * (t - s) / len;
            double xm = (s + t) * 0.5 - c;
            acc[c] += piece * (1 - xm);
            acc[c + 1] += piece * xm;
        }
    };

    int row = -1;           // the row whose differences are being gathered
    double spanLo = 0, spanHi = 0; // smallest and largest x touched in it
    bool touched = false;
    auto emitRow = [&]() {
        if (!touched) return;
        touched = false;
        int c0 = int(std::max(0.0, std::floor(std::max(spanLo, -1.0))));
        int c1 = int(std::min(W, spanHi) + 1);
        c1 = std::min(c1 + 1, int(W) + 2);
        if (spanHi > 0 && spanLo < W) {
            int x0 = c0, x1 = int(std::min(std::floor(spanHi), W - 1));
            if (x1 >= x0) {
                ZuiGLFragment* f = requestFragments(x1 - x0 + 1);
                double sum = 0;
                for (int c = x0; c <= x1; c++, f++) {
                    sum += acc[c];
                    double cov = sum > 1 ? 1 : sum > 1e-9 ? sum : 0;
                    std::memcpy(f->color, uniform ? uniformColor : rowColor + 4 * c,
                                sizeof f->color);
                    f->x = c;
                    f->y = row;
                    f->z = 0;
                    f->coverage = float(cov);
                    f->tag = 0;
                }
            }
        }
        std::memset(acc + c0, 0, sizeof(double) * size_t(c1 - c0));
    };

    unsigned next = 0, nActive = 0;
    double y = edges[0].yTop;
    // Splits where edges cross, per row; past the bound a row keeps its order (only a
    // degenerate outline gets there).
    int crossingBudget = 0;
    while (true) {
        // Edges that end here leave, those that start here join.
        unsigned k = 0;
        for (unsigned i = 0; i < nActive; i++)
            if (active[i].e->yBot > y) active[k++] = active[i];
        nActive = k;
        while (next < nEdges && edges[next].yTop <= y) {
            if (edges[next].yBot > y) active[nActive++] = {&edges[next], 0, 0};
            next++;
        }
        if (nActive == 0) {
            if (next == nEdges) break;
            y = edges[next].yTop;
            continue;
        }
        // The band ends at the next vertex height or row boundary.
        double rowBase = std::floor(y);
        double yEnd = rowBase + 1;
        if (next < nEdges) yEnd = std::min(yEnd, edges[next].yTop);
        for (unsigned i = 0; i < nActive; i++) yEnd = std::min(yEnd, active[i].e->yBot);
        if (int(rowBase) != row) {
            emitRow();
            row = int(rowBase);
            crossingBudget = 4096;
        }
        for (unsigned i = 0; i < nActive; i++) {
            active[i].x0 = edgeX(*active[i].e, y);
            active[i].x1 = edgeX(*active[i].e, yEnd);
        }
        auto byBottom = [](const Active& p, const Active& q) {
            return p.x0 < q.x0 || (p.x0 == q.x0 && p.x1 < q.x1);
        };
        // Mostly in order from the band before: insertion sort.
        for (unsigned i = 1; i < nActive; i++) {
            Active t = active[i];
            unsigned j = i;
            while (j > 0 && byBottom(t, active[j - 1])) active[j] = active[j - 1], j--;
            active[j] = t;
        }
        // The first crossing of two neighbours ends the band early.
        if (crossingBudget > 0) {
            double yCross = yEnd;
            for (unsigned i = 0; i + 1 < nActive; i++) {
                double d0 = active[i + 1].x0 - active[i].x0;
                double d1 = active[i + 1].x1 - active[i].x1;
                if (d1 < -1e-9 * (1 + std::fabs(active[i].x1))) {
                    double t = d0 / (d0 - d1);
                    double yc = y + t * (yEnd - y);
                    if (yc > y && yc < yCross) yCross = yc;
                }
            }
            if (yCross < yEnd) {
                crossingBudget--;
                yEnd = yCross;
                for (unsigned i = 0; i < nActive; i++) active[i].x1 = edgeX(*active[i].e, yEnd);
            }
        }
        const double dy = yEnd - y;
        for (unsigned i = 0; i + 1 < nActive; i += 2) {
            const Active& l = active[i];
            const Active& r = active[i + 1];
            // The span takes all four ends: where the order check lets two nearly touching
            // edges swap, or its budget ran out, the right edge may reach left of the left
            // one, and the row clean-up must still clear every column the pair wrote.
            double lo = std::min(std::min(l.x0, l.x1), std::min(r.x0, r.x1));
            double hi = std::max(std::max(l.x0, l.x1), std::max(r.x0, r.x1));
            if (!(lo < W && hi > 0)) continue;
            addEdge(l.x0, l.x1, dy, 1);
            addEdge(r.x0, r.x1, dy, -1);
            if (!touched) spanLo = lo, spanHi = hi, touched = true;
            spanLo = std::min(spanLo, lo);
            spanHi = std::max(spanHi, hi);
            if (!uniform) {
                // Left and right colours at the middle of the band, in between linearly.
                float cl[4], cr[4];
                double ym = (y + yEnd) * 0.5;
                colorAt(*l.e, ym, cl);
                colorAt(*r.e, ym, cr);
                int c0 = int(std::max(0.0, std::floor(lo)));
                int c1 = int(std::min(W - 1, std::floor(hi)));
                double width = hi - lo;
                for (int c = c0; c <= c1; c++) {
                    float t = width > 0 ? float(std::min(1.0, std::max(0.0, (c + 0.5 - lo) / width)))
                                        : 0.0f;
                    for (int q = 0; q < 4; q++) rowColor[4 * c + q] = cl[q] + t * (cr[q] - cl[q]);
                }
            }
        }
        y = yEnd;
    }
    emitRow();
    if (rowColor) ZuiMemPool::t_free(rowColor);
}
