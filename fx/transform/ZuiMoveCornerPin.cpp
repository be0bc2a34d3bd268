// The perspective warp inner node: the corner-pin matrix, the shrink measure, the forward and
// sampling matrices and the pre-scale, the projected domain clipped in front of the eye, the
// input region behind an output region, and the identity.
#include "ZuiMoveCornerPin.h"

#include "ZuiClip.h"
#include "ZuiMath.h"
#include "ZuiPreFilter.h"

#include <algorithm>
#include <cmath>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// Warps an image through a 3x3 projective matrix. Evaluating the matrix plug settles the forward
// matrix, measures how far it shrinks the picture, sets the pre-scale and derives the inverse used
// for sampling. The output domain is the projected input rectangle cut in front of the eye, and
// its outline is kept so that the input region can be found by clipping it to the requested output
// and mapping it back. These results travel in member fields, so a step first pulls the plug
// before it: matrix, cache identity, domain, region.
ZUI_DEFINE_NODE_CLASS(ZuiMoveCornerPin, "ZuiMoveCornerPin", ZuiWarp);

namespace {

// Nothing is kept where w is below this (a single-precision 0.001, widened).
const double nearW = double(0.001f);
// Points cut close to the eye are divided by a tiny w and can land very far out; clamping before
// the conversion keeps them within int range. A cut point with x = 500 projects to about 500000
// and is stored as 32000.
const int maxCoordinate = 32000;

int clampCoordinate(double v) {
    return zuiToInt(std::min(std::max(v, double(-maxCoordinate)), double(maxCoordinate)));
}

} // namespace

#if defined(__GNUC__) && defined(__x86_64__)
// Maps pixel centres of one row to input positions, eight at a time, and returns how many it did;
// the caller must finish the rest. With n = 20 it fills 16 and returns 16. It does not test the
// processor, so it may run only where AVX2 exists.
__attribute__((target("avx2"))) int ZuiMoveCornerPin::warpEight(float* xs, float* ys, int n, int x,
                                                                float fy) const {
    const ZuiM3f& s = m_sampling;
    // The row's terms, each the product warp makes.
    const __m256 ty0 = _mm256_set1_ps(s[1] * fy), ty1 = _mm256_set1_ps(s[4] * fy),
                 ty2 = _mm256_set1_ps(s[7] * fy);
    const __m256 a0 = _mm256_set1_ps(s[0]), a1 = _mm256_set1_ps(s[3]), a2 = _mm256_set1_ps(s[6]);
    const __m256 c0 = _mm256_set1_ps(s[2]), c1 = _mm256_set1_ps(s[5]), c2 = _mm256_set1_ps(s[8]);
    const __m256 half = _mm256_set1_ps(0.5f), far = _mm256_set1_ps(-10000.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 fx = _mm256_add_ps(
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x + k), lanes)), half);
        // Multiply and add stay separate and in this order; fusing or regrouping them would change
        // the rounding of the coordinates.
        const __m256 X = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, fx), ty0), c0);
        const __m256 Y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a1, fx), ty1), c1);
        const __m256 W = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a2, fx), ty2), c2);
        const __m256 front = _mm256_cmp_ps(W, _mm256_setzero_ps(), _CMP_GT_OQ); // NaN: behind
        // Where w is not positive the division is meaningless, so the blend discards it and stores
        // -10000 instead.
        _mm256_storeu_ps(xs + k, _mm256_blendv_ps(far, _mm256_div_ps(X, W), front));
        _mm256_storeu_ps(ys + k, _mm256_blendv_ps(far, _mm256_div_ps(Y, W), front));
    }
    return k;
}
#else
// Returning 0 leaves the whole row to the caller.
int ZuiMoveCornerPin::warpEight(float*, float*, int, int, float) const {
    return 0;
}
#endif

ZuiMoveCornerPin::ZuiMoveCornerPin() {
    addPlugs();
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    getZMatrix()->addDependencies({getMatrix(), getInverseTransform(), getAntialiasing(),
                                   m_in->cacheId(), m_in->dod()});
    r->cacheId()->addDependencies({pi->cacheId(), getZMatrix(), getOverlap()});
    r->dod()->addDependencies({r->cacheId(), pi->dod()});
    pi->roi()->addDependencies({r->dod(), r->roi(), getOverlap()});
}

ZuiMoveCornerPin::~ZuiMoveCornerPin() {}

// Solves for the matrix taking the frame's corners to c[0] ... c[3], in the order (0, 0), (W, 0),
// (W, H), (0, H). Elements are row by row, with the last fixed at 1, so the origin lands exactly
// on c[0]. An empty or NaN frame size leaves the default matrix.
void ZuiMoveCornerPin::pinMatrix(ZuiM3f& m, const ZuiV2<float>* c, float width, float height) {
    m = ZuiM3f();
    if (!(width > 0) || !(height > 0)) return;
    const double w = width, h = height;
    double x[4], y[4];
    for (int i = 0; i < 4; i++) {
        x[i] = c[i].x / w;
        y[i] = c[i].y / h;
    }
    const double D = (x[3] - x[2]) * y[1] + (x[2] - x[1]) * y[3] + (x[1] - x[3]) * y[2];
    const double r = D == 0 ? 1e10 : 1 / D;
    m[0] = float(((x[1] * y[0] - x[0] * y[1]) * (x[3] - x[2]) +
                  (x[2] * y[3] - x[3] * y[2]) * (x[1] - x[0])) *
                 r);
    m[1] = float((w / h) *
                 ((x[1] * y[2] - x[2] * y[1]) * (x[3] - x[0]) +
                  (x[3] * y[0] - x[0] * y[3]) * (x[2] - x[1])) *
                 r);
    m[2] = c[0].x;
    m[3] = float((h / w) *
                 (((x[3] - x[1]) * y[0] + (x[0] - x[3]) * y[1]) * y[2] +
                  ((x[1] - x[2]) * y[0] + (x[2] - x[0]) * y[1]) * y[3]) *
                 r);
    m[4] = float((((x[2] - x[3]) * y[1] + (x[3] - x[1]) * y[2]) * y[0] +
                  ((x[0] - x[2]) * y[1] + (x[1] - x[0]) * y[2]) * y[3]) *
                 r);
    m[5] = c[0].y;
    m[6] = float(((y[0] - y[1]) * (x[3] - x[2]) + (y[3] - y[2]) * (x[1] - x[0])) * r / w);
    m[7] = float(((y[2] - y[1]) * (x[3] - x[0]) + (y[0] - y[3]) * (x[2] - x[1])) * r / h);
    m[8] = 1;
}

// Estimates the scale along each input axis near the middle of the visible part of rect. It stays
// 1 when rect is empty, flat after the transform or wholly behind the eye.
void ZuiMoveCornerPin::matrixScale(const ZuiIRect& rect, const ZuiM3f& m, double& xScale,
                                   double& yScale) {
    xScale = yScale = 1;
    if (rect.isEmpty()) return;
    const double cx[4] = {double(rect.x1), double(rect.x2), double(rect.x2), double(rect.x1)};
    const double cy[4] = {double(rect.y1), double(rect.y1), double(rect.y2), double(rect.y2)};
    ZuiV3<double> pts[16];
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i < 4; i++) {
        ZuiV3<double> v{cx[i], cy[i], 1};
        m.transform(v);
        pts[i] = v;
        const double c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    // Keeps the clip box in front of the eye and at least 0.01 deep, even when all corners have
    // negative w.
    lo[2] = std::max(lo[2], 0.01);
    hi[2] = std::max(hi[2], lo[2] + 0.01);
    if (lo[0] == hi[0] || lo[1] == hi[1]) return;
    // The part in front of the eye: the box's bounds enclose x and y, so only w cuts.
    const int n = ZuiClip(pts, pts, 4, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], 16);
    if (n <= 0) return;
    ZuiM3f inv = m;
    if (inv.invert()) inv = m;
    // Takes the visible vertices back to input space and averages them, giving a point to measure
    // at that is in view.
    double sx = 0, sy = 0;
    for (int i = 0; i < n; i++) {
        ZuiV3<double> v = pts[i];
        inv.transform(v);
        sx += v.x / v.z;
        sy += v.y / v.z;
    }
    const ZuiV2<double> c{sx / n, sy / n};
    const double d = 1.0 / 64;
    const double steps[4][2] = {{d, d}, {-d, d}, {-d, -d}, {d, -d}};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const auto& s : steps) {
        ZuiV2<double> q0 = c, q1{c.x + s[0], c.y}, q2{c.x, c.y + s[1]};
        m.transform(q0);
        m.transform(q1);
        m.transform(q2);
        const double ux = q1.x - q0.x, uy = q1.y - q0.y, vx = q2.x - q0.x, vy = q2.y - q0.y;
        const double area = std::fabs(ux * vy - uy * vx);
        // The parallelogram's area over one side is its width across that side, so shear does not
        // hide shrinking. Halving x only gives ax = 0.5 and ay = 1.
        const double ax = area / (d * std::max(std::hypot(vx, vy), 1e-6));
        const double ay = area / (d * std::max(std::hypot(ux, uy), 1e-6));
        minX = std::min(minX, ax);
        maxX = std::max(maxX, ax);
        minY = std::min(minY, ay);
        maxY = std::max(maxY, ay);
    }
    // Uses the smallest scale found, but not less than a tenth of the largest (itself capped at
    // 1): a range of 0.05 to 2 gives 0.2.
    xScale = std::max(std::min(maxX / 10, 1.0), minX);
    yScale = std::max(std::min(maxY / 10, 1.0), minY);
    // Limits the two scales to a ratio of 2.5 by lowering the larger: 0.1 and 1 become 0.1 and
    // 0.25.
    if (xScale < yScale)
        yScale = std::min(yScale, 2.5 * xScale);
    else
        xScale = std::min(xScale, 2.5 * yScale);
}

void ZuiMoveCornerPin::computeMatrix() {
    m_in->cacheId()->asVoid();
    const ZuiM3f* given = static_cast<const ZuiM3f*>(getMatrix()->asPtr());
    m_forward = given ? *given : ZuiM3f();
    if (getInverseTransform()->asInt() && m_forward.invert()) m_forward = ZuiM3f();
    double sx, sy;
    matrixScale(m_in->getDod(), m_forward, sx, sy);
    float a = getAntialiasing()->asFloat();
    a = a > 1 ? 1 : a > 0 ? a : 0; // NaN: 0
    // Antialiasing blends between no pre-scale (0) and the measured one (1): a scale of 0.2 at 0.5
    // gives 0.6. The floor keeps the scale above zero after rounding.
    sx = std::max(ZuiRound(1 - a * (1 - sx), 2), 0.001);
    sy = std::max(ZuiRound(1 - a * (1 - sy), 2), 0.001);
    double ox, oy;
    setPreScale(sx, sy, ox, oy);
    m_sampling = m_forward;
    // invert() returns nonzero on failure, so a singular matrix, like the default one, makes the
    // node inactive. On success m_sampling now holds the inverse.
    m_active = !(m_forward == ZuiM3f()) && m_sampling.invert() == 0;
    if (m_active) {
        // Sampling reads the pre-scaled image, so the inverse must also carry its scale and
        // offset.
        m_sampling.scale(float(sx), float(sy));
        m_sampling.translate(float(ox), float(oy));
    } else {
        m_sampling = ZuiM3f();
    }
}

void ZuiMoveCornerPin::computeDod() {
    // Pulls the matrix through the cache identity, so m_active and m_forward are current below.
    m_cacheOut->cacheId()->asVoid();
    getPrescaleIn()->dod()->asVoid();
    const ZuiIRect D = m_in->getDod();
    // Cleared before the early returns, so computeRoi never clips an outline left from an earlier
    // matrix.
    m_nOutline = 0;
    if (!m_active) {
        m_dod = ZuiIRect::nullIRect;
        return;
    }
    if (D.isEmpty()) {
        m_dod = D;
        return;
    }
    const double cx[4] = {double(D.x1), double(D.x2), double(D.x2), double(D.x1)};
    const double cy[4] = {double(D.y1), double(D.y1), double(D.y2), double(D.y2)};
    ZuiV3<double> p[4];
    bool any = false;
    for (int i = 0; i < 4; i++) {
        p[i] = ZuiV3<double>{cx[i], cy[i], 1};
        m_forward.transform(p[i]);
        any = any || p[i].z > nearW;
    }
    if (!any) {
        m_dod = ZuiIRect::nullIRect;
        return;
    }
    // The quadrilateral cut to w >= e, edge by edge.
    for (int i = 0; i < 4; i++) {
        const ZuiV3<double>& a = p[i];
        const ZuiV3<double>& b = p[(i + 1) % 4];
        if (a.z >= nearW) m_outline[m_nOutline++] = ZuiV2<double>{a.x / a.z, a.y / a.z};
        if ((a.z < nearW) != (b.z < nearW)) {
            // Interpolates before dividing, where edges are still linear. With w going from 1 to
            // -1, t is about 0.4995; w at the cut is nearW, hence the divisor.
            const double t = (a.z - nearW) / (a.z - b.z);
            m_outline[m_nOutline++] =
                ZuiV2<double>{(a.x + t * (b.x - a.x)) / nearW, (a.y + t * (b.y - a.y)) / nearW};
        }
    }
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int i = 0; i < m_nOutline; i++) {
        x1 = std::min(x1, m_outline[i].x);
        y1 = std::min(y1, m_outline[i].y);
        x2 = std::max(x2, m_outline[i].x);
        y2 = std::max(y2, m_outline[i].y);
    }
    m_dod = ZuiIRect(clampCoordinate(std::floor(x1)), clampCoordinate(std::floor(y1)),
                     clampCoordinate(std::ceil(x2)), clampCoordinate(std::ceil(y2)));
    if (m_dod.isEmpty()) m_dod = ZuiIRect::nullIRect;
}

void ZuiMoveCornerPin::computeRoi() {
    m_cacheOut->dod()->asVoid();
    const ZuiIRect R = m_cacheOut->getRoi();
    const int ov = getOverlap()->asInt();
    if (!m_active) {
        m_roi = ZuiIRect::nullIRect;
        return;
    }
    if (R.isEmpty()) {
        m_roi = R;
        return;
    }
    // The outline has at most 8 points, two per edge, and clipping a convex shape to four sides
    // adds at most 4.
    ZuiV2<double> cut[8 + 4];
    const int n = m_nOutline > 0 ? ZuiClip(cut, m_outline, m_nOutline, R.x1, R.y1, R.x2, R.y2, 12)
                                 : 0;
    if (n <= 0) {
        m_roi = ZuiIRect(0, 0, 0, 0);
        return;
    }
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int i = 0; i < n; i++) {
        ZuiV2<double> q = cut[i];
        // The outline lies wholly in front of the eye, so straight edges stay straight and the
        // mapped vertices bound the whole region.
        m_sampling.transform(q);
        x1 = std::min(x1, q.x);
        y1 = std::min(y1, q.y);
        x2 = std::max(x2, q.x);
        y2 = std::max(y2, q.y);
    }
    const ZuiIRect D = getPrescaleIn()->getDod();
    // Clamps to the pre-scaled input's domain; max(a, b) keeps the range valid if that domain is
    // inverted. With overlap 2, a left edge at -3.2 becomes -6 and is then clamped to D.x1.
    auto into = [](double v, int a, int b) {
        return zuiToInt(std::min(std::max(v, double(a)), double(std::max(a, b))));
    };
    m_roi = ZuiIRect(into(std::floor(x1) - ov, D.x1, D.x2), into(std::floor(y1) - ov, D.y1, D.y2),
                     into(std::ceil(x2) + ov, D.x1, D.x2), into(std::ceil(y2) + ov, D.y1, D.y2));
}

int ZuiMoveCornerPin::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == getZMatrix()) {
        computeMatrix();
        p->set(static_cast<void*>(&m_forward));
    } else if (p == r->dod()) {
        computeDod();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == pi->roi()) {
        computeRoi();
        p->set(static_cast<void*>(&m_roi));
    } else if (p == r->cacheId()) {
        // Must run before the name is built, since it fills m_forward and sets the pre-scale
        // behind the input's identity.
        getZMatrix()->asVoid();
        const float* f = &m_forward[0];
        // Named by the matrix the corners make and the overlap, not the arguments: pins making one
        // matrix share the image.
        p->set(makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%d)",
                            className().text(), pi->getCacheId().text(), f[0], f[1], f[2], f[3],
                            f[4], f[5], f[6], f[7], f[8], getOverlap()->asInt() != 0));
    }
    return ZuiWarpOp<ZuiMoveCornerPin>::eval(p);
}
