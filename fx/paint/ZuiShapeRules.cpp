// The rules of keyframed Bezier shapes (ZuiShapeRules.h).
#include "ZuiShapeRules.h"

#include "ZuiMath.h"

#include <cmath>

namespace {

// Places the control vertices of a Bezier vertex from its tangent description, recovers that
// description from placed vertices, cuts a cubic segment into points and chooses a motion-blur
// sample count. The first two are inverses and build on the same automatic direction, one
// neighbour's offset minus the other's scaled to equal length, so a change to one needs its mirror
// in the other. No state is kept between calls.
const float third = 1.0f / 3.0f; // 0.33333334

inline float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// One control vertex: the direction d turned by the rotation (rx, ry), at distance
// la * len / 3 from p; p itself when the rotation or the direction is zero.
ZuiV2<float> controlVertex(const ZuiV2<float>& p, float dx, float dy, float rx, float ry,
                           float la, float len) {
    // Dividing by both lengths leaves only the angles of the rotation and the direction; the
    // distance comes from la and len alone.
    const float norms = length(rx, ry) * length(dx, dy);
    if (norms == 0) return p;
    const float k = la * (len * third) / norms;
    return {p.x + (rx * dx - ry * dy) * k, p.y + (rx * dy + ry * dx) * k};
}

} // namespace

void zuiShapeControlVertices(const ZuiV2<float>& p, const ZuiV2<float>& prev,
                             const ZuiV2<float>& next, const ZuiShapeTangents& t,
                             ZuiV2<float>& left, ZuiV2<float>& right) {
    const float ax = prev.x - p.x, ay = prev.y - p.y, bx = next.x - p.x, by = next.y - p.y;
    const float la = length(ax, ay), lb = length(bx, by);
    // With p (0, 0), prev (-3, 0) and next (0, 6), r1 is 0.5 and r2 is 2, giving the opposite
    // directions (-3, -3) and (6, 6): a smooth tangent. The zero tests avoid dividing by the
    // distance of a neighbour that lies on p.
    const float r1 = lb == 0 ? 0 : la / lb, r2 = la == 0 ? 0 : lb / la;
    const float lX = ax - r1 * bx, lY = ay - r1 * by;
    const float rX = bx - r2 * ax, rY = by - r2 * ay;
    left = controlVertex(p, lX, lY, t.lx, t.ly, la, t.ll);
    right = controlVertex(p, rX, rY, t.rx, t.ry, lb, t.rl);
}

ZuiShapeTangents zuiShapeRelativeTangents(const ZuiV2<float>& p, const ZuiV2<float>& prev,
                                          const ZuiV2<float>& next, const ZuiV2<float>& left,
                                          const ZuiV2<float>& right) {
    ZuiShapeTangents t{1, 0, 1, 0, 1, 1};
    const float ax = prev.x - p.x, ay = prev.y - p.y, bx = next.x - p.x, by = next.y - p.y;
    const float la = length(ax, ay), lb = length(bx, by);
    if (la == 0 || lb == 0) return t;
    // One side: the control vertex's offset divided by the automatic direction, as complex
    // numbers, made a unit rotation; the length in thirds of the neighbour's distance.
    auto side = [](float dx, float dy, float tx, float ty, float l, float& rx, float& ry,
                   float& len) {
        // Multiplying by the conjugate of the automatic direction and dividing by its squared
        // length undoes the turn made in controlVertex.
        const float n2 = tx * tx + ty * ty;
        if (n2 == 0) {
            rx = 1, ry = 0;
        } else {
            rx = (dx * tx + dy * ty) / n2;
            ry = (dy * tx - dx * ty) / n2;
        }
        const float m = length(rx, ry);
        // A control vertex lying on p gives m = 0; its rotation stays (0, 0) and its length 0,
        // which controlVertex maps back to p.
        if (m != 0 && m != 1) rx /= m, ry /= m;
        len = (length(dx, dy) / l) / third;
    };
    side(left.x - p.x, left.y - p.y, (ax - (la / lb) * bx) * third, (ay - (la / lb) * by) * third,
         la, t.lx, t.ly, t.ll);
    side(right.x - p.x, right.y - p.y, (bx - (lb / la) * ax) * third,
         (by - (lb / la) * ay) * third, lb, t.rx, t.ry, t.rl);
    return t;
}

unsigned zuiShapeSegmentSamples(const ZuiV2<float>& p0, const ZuiV2<float>& c1,
                                const ZuiV2<float>& c2, const ZuiV2<float>& p3, bool straight,
                                ZuiV2<float> out[33]) {
    out[0] = p0;
    if (straight) {
        out[1] = p3;
        return 1;
    }
    // Power basis a t^3 + b t^2 + c t + p0, differences of step h = 1/32.
    const float h = 1.0f / 32, h2 = h * h, h3 = h2 * h;
    // For each axis: the current value, then its first, second and third differences.
    float v[2][4];
    const float xs[4][2] = {{p0.x, p0.y}, {c1.x, c1.y}, {c2.x, c2.y}, {p3.x, p3.y}};
    for (int k = 0; k < 2; k++) {
        const float P0 = xs[0][k], P1 = xs[1][k], P2 = xs[2][k], P3 = xs[3][k];
        const float a = -P0 + 3 * P1 - 3 * P2 + P3, b = 3 * P0 - 6 * P1 + 3 * P2,
                    c = -3 * P0 + 3 * P1;
        v[k][0] = P0;
        v[k][1] = a * h3 + b * h2 + c * h; // first difference
        v[k][2] = 6 * a * h3 + 2 * b * h2; // second
        v[k][3] = 6 * a * h3;              // third
    }
    // Each entry adds the next one before that one is itself advanced, so the order matters. For
    // control values 0, 0, 0, 1 the differences start at 1, 6 and 6 in units of h3, and the values
    // run 1, 8, 27, the cubes expected.
    for (int i = 1; i < 32; i++) {
        for (int k = 0; k < 2; k++) {
            v[k][0] += v[k][1];
            v[k][1] += v[k][2];
            v[k][2] += v[k][3];
        }
        out[i] = {v[0][0], v[1][0]};
    }
    // Set directly so that rounding gathered over the additions cannot open a gap to the next
    // segment.
    out[32] = p3;
    return 32;
}

unsigned zuiMotionBlurSamples(float d, float blur, int bytes) {
    const float v = 2 * std::sqrt(d * blur) + 0.5f;
    const unsigned cap = bytes == 1 ? 32 : 64;
    // A product d * blur of 4 gives v = 4.5 and so 4 samples. Comparing with the cap first keeps
    // large values out of the cast.
    unsigned n = v <= 1 ? 1 : v >= float(cap) ? cap : unsigned(v);
    // Stops once n quantized shares reach at least 255, or at 32 samples.
    if (bytes == 1)
        while (n <= 31 && unsigned(ZuiF2Bn(1.0f / float(n))) * n <= 254) n++;
    else if (bytes == 2)
        while (n <= 63 && unsigned(ZuiF2Sn(1.0f / float(n))) * n <= 65534) n++;
    return n;
}
