// The blend of two keys of different point counts. Both polylines (value 0 as x, value 1 as
// y) are walked together by the fraction of their length: every point of one gets a partner
// placed at the same fraction along the other, so both become lists of as many points. The
// blend then moves each list toward the other and mixes the two results, which keeps every
// inserted point on the segment between its own neighbours. A polyline of length 0 (or a
// store without a y value) is matched by point index instead of by length.
#include "ZuiAnim.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The length of a key's polyline; 0 without a y value.
double lineLength(const ZuiAnimKey& k, unsigned s) {
    if (s < 2) return 0;
    const float* v = k.values.begin();
    double l = 0;
    for (unsigned p = 1; p < k.values.getCount() / s; p++) {
        double dx = double(v[p * s]) - v[(p - 1) * s];
        double dy = double(v[p * s + 1]) - v[(p - 1) * s + 1];
        l += std::sqrt(dx * dx + dy * dy);
    }
    return l;
}

// One key seen as a polyline: its points, and each point's position as a fraction of the
// whole, by arc length (the length walked to it over the total) or by index.
struct Line {
    const float* v;
    unsigned points;
    std::vector<double> at;

    Line(const ZuiAnimKey& k, unsigned s, double total) : v(k.values.begin()) {
        points = k.values.getCount() / s;
        at.resize(points);
        double walked = 0;
        for (unsigned p = 0; p < points; p++) {
            if (total > 0 && p > 0) {
                double dx = double(v[p * s]) - v[(p - 1) * s];
                double dy = double(v[p * s + 1]) - v[(p - 1) * s + 1];
                walked += std::sqrt(dx * dx + dy * dy);
            }
            at[p] = total > 0 ? walked / total : points > 1 ? double(p) / (points - 1) : 1.0;
        }
    }
};

// The work lists: s values and a marker per point, -1 for a point of the key itself, else
// the fraction along its own segment of a point placed there for the other key.
struct Work {
    unsigned w;
    std::vector<float> data;
    void push(const float* values, unsigned s, float marker) {
        data.insert(data.end(), values, values + s);
        data.push_back(marker);
    }
    unsigned count() const { return unsigned(data.size()) / w; }
    float* at(unsigned i) { return data.data() + i * w; }
};

// Appends to `to` the point at fraction f on the segment of `line` that ends at point `next`
// (the line's current segment), marked with its place on that segment.
void placeOn(Work& to, const Line& line, unsigned next, double f, unsigned s, float* scratch) {
    if (line.points == 1) {
        to.push(line.v, s, 0.0f);
        return;
    }
    const unsigned e = std::min(next, line.points - 1), b = e - 1;
    const double span = line.at[e] - line.at[b];
    double u = span > 0 ? (f - line.at[b]) / span : 0.0;
    u = std::min(1.0, std::max(0.0, u));
    const float* p = line.v + b * s;
    const float* q = line.v + e * s;
    for (unsigned j = 0; j < s; j++) scratch[j] = float(p[j] + (double(q[j]) - p[j]) * u);
    to.push(scratch, s, float(u));
}

// Moves the list's own points toward the other list's by g, then places its other points
// between their own neighbours by their markers.
void moveToward(Work& own, Work& other, float g, std::vector<float>& out, unsigned s) {
    const unsigned n = own.count();
    out.assign(size_t(n) * s, 0.0f);
    for (unsigned i = 0; i < n; i++) {
        const float* a = own.at(i);
        if (a[s] != -1.0f) continue;
        const float* b = other.at(i);
        for (unsigned j = 0; j < s; j++) out[i * s + j] = a[j] + (b[j] - a[j]) * g;
    }
    unsigned before = 0;
    for (unsigned i = 1; i + 1 < n; i++) {
        const float u = own.at(i)[s];
        if (u == -1.0f) {
            before = i;
            continue;
        }
        unsigned after = i + 1;
        while (own.at(after)[s] != -1.0f) after++; // the last point is always its own
        for (unsigned j = 0; j < s; j++) {
            const float pv = out[before * s + j], qv = out[after * s + j];
            out[i * s + j] = pv + (qv - pv) * u;
        }
    }
}

} // namespace

void ZuiAnim::blendUnequal(const ZuiAnimKey& a, const ZuiAnimKey& b, float f) {
    const unsigned s = unsigned(m_valid);
    const unsigned pa = a.values.getCount() / s, pb = b.values.getCount() / s;
    if (pa == 0 || pb == 0) {
        // Nothing to match an empty key with: the other key holds.
        const ZuiAnimKey& held = pa ? a : b;
        m_cache.resize(held.values.getCount());
        std::copy(held.values.begin(), held.values.end(), m_cache.begin());
        return;
    }
    double La = lineLength(a, s), Lb = lineLength(b, s);
    if (!(La > 0 && Lb > 0)) La = Lb = 0; // matched by point index
    Line la(a, s, La), lb(b, s, Lb);

    Work A{s + 1, {}}, B{s + 1, {}};
    A.data.reserve(size_t(pa + pb) * (s + 1));
    B.data.reserve(size_t(pa + pb) * (s + 1));
    std::vector<float> scratch(s);
    A.push(a.values.begin(), s, -1.0f);
    B.push(b.values.begin(), s, -1.0f);
    unsigned ja = 1, jb = 1; // the next candidate of each
    while (ja + 1 < pa || jb + 1 < pb) {
        const bool aLeft = ja + 1 < pa, bLeft = jb + 1 < pb;
        const double fa = aLeft ? la.at[ja] : 0.0, fb = bLeft ? lb.at[jb] : 0.0;
        if ((fa < fb && aLeft) || !bLeft) {
            A.push(la.v + ja * s, s, -1.0f);
            placeOn(B, lb, jb, fa, s, scratch.data());
            ja++;
        } else {
            B.push(lb.v + jb * s, s, -1.0f);
            placeOn(A, la, ja, fb, s, scratch.data());
            jb++;
        }
    }
    A.push(la.v + (pa - 1) * s, s, -1.0f);
    B.push(lb.v + (pb - 1) * s, s, -1.0f);

    std::vector<float> C, D;
    moveToward(A, B, f, C, s);
    moveToward(B, A, 1.0f - f, D, s);
    m_cache.resize(unsigned(C.size()));
    for (size_t i = 0; i < C.size(); i++) m_cache[unsigned(i)] = C[i] + (D[i] - C[i]) * f;
}
