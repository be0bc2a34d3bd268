// The interpolators and their 24 exported C functions. Every family but the natural spline
// shares the cycle pre-processing and the scan for the segment; they differ in the segment
// rule and in the end slope that KeepSlope extends.
#include "ZuiInterpolators.h"

#include "ZuiCurveType.h"

#include <cmath>
#include <cstdarg>
#include <vector>

namespace {

// Tangents run from -100 to 100 in proportion to the angle, not the slope: 50 is 45 degrees (slope
// 1) and 100 is vertical.
const double toSlope = 0.015707963267948967; // pi/200
const double toTangent = 63.66197723675813;  // 200/pi

// A key is an array of floats with the frame at [0] and the value at [1]. Hermite alone also reads
// [2], the tangent on the side before the key, and [3], the one after it.
float F(const float* k) {
    return k[0];
}
float V(const float* k) {
    return k[1];
}

// The natural spline is missing here because its segments depend on a whole run of keys, not on a
// few neighbours.
enum Family { Linear, Step, Hermite, CSpline, JSpline };

// A slope counts only toward a neighbour that is present and strictly ordered.
template <class T> bool before(const T* a, const T* b) {
    return a && b && a[0] < b[0];
}
// Divides by the frame distance without a check, so callers first establish that the two frames
// differ, mostly through before().
template <class T> T slope(const T* a, const T* b) {
    return (b[1] - a[1]) / (b[0] - a[0]);
}

// Slope at key c from up to two neighbours on each side. Inside, it is the slope of the chord from
// p to n. At an end, twice the near slope minus the longer chord's slope: for (0,0), (1,1), (2,4)
// the start gets 2 * 1 - 2 = 0, which is the slope of the parabola through these evenly spaced
// keys. Without a usable neighbour the answer is 0.
template <class T> T bessel(const T* pp, const T* p, const T* c, const T* n, const T* nn) {
    bool hasP = before(p, c), hasN = before(c, n);
    if (hasP && hasN) return slope(p, n);
    if (hasN) return before(n, nn) ? 2 * slope(c, n) - slope(c, nn) : slope(c, n);
    if (hasP) return before(pp, p) ? 2 * slope(p, c) - slope(pp, c) : slope(p, c);
    return 0;
}

// Slope at key c as the harmonic mean of the slopes on both sides: 1 and 3 give 2 * 1 * 3 / 4 =
// 1.5. The result leans toward the flatter side, which restrains overshoot.
template <class T> T jeffress(const T* p, const T* c, const T* n) {
    bool hasP = before(p, c), hasN = before(c, n);
    if (hasP && hasN) {
        T s1 = slope(p, c), s2 = slope(c, n);
        // Slopes of opposite sign, or a flat one, mean a peak, a valley or a plateau, so the curve
        // goes level there. The test also keeps s1 + s2 from being zero in the division.
        return s1 * s2 > 0 ? 2 * s1 * s2 / (s1 + s2) : 0;
    }
    if (hasP) return slope(p, c);
    if (hasN) return slope(c, n);
    return 0;
}

// The value at an exact hit on key i: with several keys at that frame, the one that
// cvInstance selects.
float exactHit(const ZuiKey* k, int n, int i) {
    int c = ZuiCurveType::cvInstance;
    // The limit keeps k[i + 1] inside the list during the walk. i must be the first key at its
    // frame; a cvInstance beyond the last key there stops at that last key, and 0 or less takes
    // the first.
    if (c > n - 1 - i) c = n - 1 - i;
    while (c > 0 && k[i + 1][0] == k[i][0]) {
        i++;
        c--;
    }
    return V(k[i]);
}

// The keys as the CSpline and JSpline segment rules see them: one wrap-around slot before
// the first key and one after the last, which cycling modes fill so that the end tangents
// continue across the cycle.
struct Extended {
    float before[2], after[2];
    const float* slotBefore = nullptr;
    const float* slotAfter = nullptr;
    const ZuiKey* keys;
    int n;
    // Needs at least two keys, since k[1] and k[n - 2] are read at once. The slots point into the
    // object's own arrays, so a copy would still point into the original.
    Extended(const ZuiKey* k, int count, int cycle) : keys(k), n(count) {
        const float *first = k[0], *last = k[n - 1], *k1 = k[1], *kn2 = k[n - 2];
        bool place = false;
        float d = 0;
        switch (cycle) {
        case ZuiCurveType::RepeatValue:
            // With different end values a repeated cycle jumps at the seam, so there is no smooth
            // neighbour to borrow and the slots stay null.
            place = V(first) == V(last);
            break;
        case ZuiCurveType::OffsetValue:
            place = true;
            d = V(last) - V(first);
            break;
        case ZuiCurveType::MirrorValue:
            // The neighbour is reflected about the end key. Equal values at equal distances on
            // both sides give slope 0 at the turning point, under the Bessel rule as well as the
            // Jeffress one.
            before[0] = 2 * F(first) - F(k1);
            before[1] = V(k1);
            after[0] = 2 * F(last) - F(kn2);
            after[1] = V(kn2);
            if (before[0] != F(first)) slotBefore = before;
            if (after[0] != F(last)) slotAfter = after;
            return;
        default:
            return;
        }
        if (!place) return;
        // The last segment is laid before the first key and the first segment after the last key,
        // shifted by d in value. With keys (0,0), (10,5), (30,8) and OffsetValue, d is 8 and the
        // slots become (-20,-3) and (40,13).
        before[0] = F(first) - (F(last) - F(kn2));
        before[1] = V(kn2) - d;
        after[0] = F(last) + (F(k1) - F(first));
        after[1] = V(k1) + d;
        if (before[0] != F(first)) slotBefore = before;
        if (after[0] != F(last)) slotAfter = after;
    }
    // Key i of the list, the wrap-around slots at -1 and n, null beyond.
    const float* at(int i) const {
        if (i == -1) return slotBefore;
        if (i == n) return slotAfter;
        return i >= 0 && i < n ? keys[i] : nullptr;
    }
};

float hermiteSlope(float tangent) {
    return ZuiTangentToSlope(tangent);
}

// The end slope that KeepSlope extends, at the start or at the end; false when the family
// continues as for a position inside.
bool endSlope(Family f, const ZuiKey* k, int n, bool atEnd, float& s) {
    // a and b are the two keys at the chosen end, so n must be at least 2.
    const float* a = atEnd ? k[n - 2] : k[0];
    const float* b = atEnd ? k[n - 1] : k[1];
    switch (f) {
    case Linear:
        // Two end keys on one frame have no slope; the caller then goes on to its scan, which
        // answers the end value.
        if (!(F(b) - F(a) > 0)) return false;
        s = slope(a, b);
        return true;
    case Hermite:
        // The outward tangent is the one extended: [2] of the first key, [3] of the last.
        s = hermiteSlope(atEnd ? k[n - 1][3] : k[0][2]);
        return true;
    case CSpline:
        s = atEnd ? bessel<float>(n > 2 ? k[n - 3] : nullptr, k[n - 2], k[n - 1], nullptr, nullptr)
                  : bessel<float>(nullptr, nullptr, k[0], k[1], n > 2 ? k[2] : nullptr);
        return true;
    case JSpline:
        s = atEnd ? jeffress<float>(k[n - 2], k[n - 1], nullptr)
                  : jeffress<float>(nullptr, k[0], k[1]);
        return true;
    default:
        return false;
    }
}

// The segment rule between keys i - 1 and i.
float segment(Family f, float x, const ZuiKey* k, int n, int i, int cycle) {
    const float *k0 = k[i - 1], *k1 = k[i];
    switch (f) {
    case Linear:
        return V(k0) + (V(k1) - V(k0)) * ((x - F(k0)) / (F(k1) - F(k0)));
    case Step:
        return V(k0);
    case Hermite:
        // Inside a segment the facing tangents apply: [3] of the left key and [2] of the right
        // one.
        return ZuiHermite::eval_hermite(x, k0, k1, hermiteSlope(k0[3]), hermiteSlope(k1[2]));
    default: {
        Extended e(k, n, cycle);
        float m0, m1;
        if (f == CSpline) {
            // m0 is centred on key i - 1 and m1 on key i, so the window of five keys moves by one.
            // at() answers null past the slots, which the slope rules take as a missing neighbour.
            m0 = bessel<float>(e.at(i - 3), e.at(i - 2), k0, k1, e.at(i + 1));
            m1 = bessel<float>(e.at(i - 2), k0, k1, e.at(i + 1), e.at(i + 2));
        } else {
            m0 = jeffress<float>(e.at(i - 2), k0, k1);
            m1 = jeffress<float>(k0, k1, e.at(i + 1));
        }
        return ZuiHermite::eval_hermite(x, k0, k1, m0, m1);
    }
    }
}

// Keys must be in rising frame order; equal frames are allowed and make the curve jump. The
// position is first brought into the key range or answered directly from an end, then the scan
// finds the segment.
float evaluate(Family f, float x, int cycle, const ZuiKey* k, int n) {
    if (n <= 0) return 0;
    if (n == 1) return V(k[0]);
    // Hermite needs two keys, the splines three; below that Linear's rule holds.
    if ((f == CSpline || f == JSpline) && n < 3) f = Linear;
    const float *first = k[0], *last = k[n - 1];
    const float span = F(last) - F(first);
    const bool outside = x < F(first) || x > F(last);
    float offset = 0;
    switch (cycle) {
    case ZuiCurveType::RepeatValue:
    case ZuiCurveType::MirrorValue:
    case ZuiCurveType::OffsetValue:
        // A position exactly on the last key is not wrapped, so it yields the last value rather
        // than the first. A zero span skips the division and lets the scan choose an end value.
        if (outside && span > 0) {
            // Rounding down makes this work before the first key too. For frames 0 to 10, x = 23
            // gives 2 turns and x = 3, while x = -3 gives -1 turn and x = 7. Mirroring flips odd
            // turns, so that 7 becomes 3.
            double turns = std::floor((double(x) - F(first)) / span);
            x = float(x - turns * span);
            if (cycle == ZuiCurveType::MirrorValue && (long long)turns & 1)
                x = F(last) - (x - F(first));
            if (cycle == ZuiCurveType::OffsetValue) offset = float(turns * (V(last) - V(first)));
        }
        break;
    case ZuiCurveType::KeepSlope:
        // Step has no slope to extend, so it drops through to holding the end values.
        if (f != Step) {
            float s;
            if (x < F(first) && endSlope(f, k, n, false, s)) return V(first) + s * (x - F(first));
            if (x > F(last) && endSlope(f, k, n, true, s)) return V(last) + s * (x - F(last));
            break;
        }
        [[fallthrough]];
    default:
        if (x < F(first)) return V(first);
        if (x > F(last)) return V(last);
        break;
    }
    // The first key beyond x closes the segment, so after a shared frame the segment starts from
    // the last key there. The i == 0 case covers a position still before the first key, where k[i
    // - 1] would not exist.
    for (int i = 0; i < n; i++) {
        if (F(k[i]) == x) return exactHit(k, n, i) + offset;
        if (F(k[i]) > x) return (i == 0 ? V(k[0]) : segment(f, x, k, n, i, cycle)) + offset;
    }
    return V(last) + offset;
}

float clampTangent(double t) {
    return float(t > 100 ? 100 : t < -100 ? -100 : t);
}

float tangentOf(double slope) {
    return clampTangent(std::atan(slope) * toTangent);
}

// The keys of an exported function's argument list. Small lists stay on the stack.
struct KeyList {
    const float* small[16];
    std::vector<const float*> big;
    const float** keys = small;
    int n = 0;
    // Keeps what processKeys answers as the key count, which need not be the argument count. keys
    // may point at the object's own small array, so the object must not be copied. The caller
    // still has to end the argument list.
    KeyList(int count, va_list args) {
        if (count < 0) count = 0;
        if (count > 16) {
            big.resize(size_t(count));
            keys = big.data();
        }
        n = ZuiCurveType::processKeys(keys, count, args);
    }
};

} // namespace

float ZuiTangentToSlope(double tangent) {
    // The tangent function runs off to infinity at 100, so the limit caps the slope at about 63662
    // in either direction.
    if (tangent > 99.999) tangent = 99.999;
    if (tangent < -99.999) tangent = -99.999;
    return float(std::tan(tangent * toSlope));
}

double ZuiSlopeToTangent(double slope) {
    return clampTangent(std::atan(slope) * toTangent);
}

float ZuiLinear::eval_linear(float x, int cycle, const ZuiKey* keys, int n) {
    return evaluate(Linear, x, cycle, keys, n);
}

// Two keys on one frame are answered here as a vertical tangent, before slope() could divide by
// zero.
float ZuiLinear::linearTangent(const float* a, const float* b) {
    if (F(a) == F(b)) return V(a) < V(b) ? 100.0f : -100.0f;
    return tangentOf(double(slope(a, b)));
}

float ZuiStep::eval_step(float x, int cycle, const ZuiKey* keys, int n) {
    return evaluate(Step, x, cycle, keys, n);
}

float ZuiHermite::hermiteSpline(float x, int cycle, const ZuiKey* keys, int n) {
    return evaluate(Hermite, x, cycle, keys, n);
}

// With s running from 0 to 1 over the segment, the slopes are scaled by h to match. The cubic
// gives V(k0) at s = 0 and V(k1) at s = 1. The two frames must differ.
float ZuiHermite::eval_hermite(float x, const float* k0, const float* k1, float m0, float m1) {
    float h = F(k1) - F(k0);
    float s = (x - F(k0)) / h;
    float A = m0 * h, B = m1 * h, D = V(k1) - V(k0);
    return V(k0) + A * s + (3 * D - 2 * A - B) * s * s + (A + B - 2 * D) * s * s * s;
}

float ZuiCSpline::cJSpline(float x, int cycle, int jeffress, const ZuiKey* keys, int n) {
    return evaluate(jeffress ? JSpline : CSpline, x, cycle, keys, n);
}

// The answer is a slope in value per frame, not a tangent on the -100 to 100 scale; tangentOf
// makes that conversion. Neighbours may be null.
float ZuiCSpline::besselTangent(const float* pp, const float* p, const float* c, const float* n,
                                const float* nn) {
    return bessel(pp, p, c, n, nn);
}

double ZuiCSpline::besselTangent(const double* pp, const double* p, const double* c,
                                 const double* n, const double* nn) {
    return bessel(pp, p, c, n, nn);
}

float ZuiJSpline::jeffressTangent(const float* p, const float* c, const float* n) {
    return jeffress(p, c, n);
}

double ZuiJSpline::jeffressTangent(const double* p, const double* c, const double* n) {
    return jeffress(p, c, n);
}

float ZuiNSpline::naturalSpline(float x, int cycle, const ZuiKey* k, int n) {
    // With three or more keys cycle plays no part: positions outside the keys take the nearest end
    // value.
    if (n < 3) return evaluate(Linear, x, cycle, k, n);
    int hi = 0;
    for (; hi < n; hi++) {
        if (F(k[hi]) == x) return exactHit(k, n, hi);
        if (F(k[hi]) > x) break;
    }
    if (hi == 0) return V(k[0]);
    if (hi == n) return V(k[n - 1]);
    // Keys sharing a frame split the list into independent runs.
    int lo = hi - 1, start = lo, end = hi;
    while (start > 0 && F(k[start - 1]) != F(k[start])) start--;
    while (end + 1 < n && F(k[end + 1]) != F(k[end])) end++;
    // For frames 0, 10, 10, 20, 30 and x = 15 the run is the last three keys and the segment index
    // within it is 0. A run holds at least the two keys around x.
    return eval_nspline(x, k + start, end - start + 1, lo - start);
}

// Solves for the second derivatives at the run's keys, then evaluates the segment from lo to lo +
// 1. Frames within the run must all differ. The whole solution is redone on each call.
float ZuiNSpline::eval_nspline(float x, const ZuiKey* k, int m, int lo) {
    std::vector<float> y2(size_t(m), 0.0f), u(size_t(m), 0.0f);
    // Forward sweep of the tridiagonal system: y2 temporarily holds the elimination factors and u
    // the right-hand sides. sig lies between 0 and 1, which keeps p above 1. For (0,0), (1,1),
    // (2,0) the middle key gets y2 = -0.25 and u = -3.
    for (int i = 1; i < m - 1; i++) {
        float sig = (F(k[i]) - F(k[i - 1])) / (F(k[i + 1]) - F(k[i - 1]));
        float p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        u[i] = (6 * (slope(k[i], k[i + 1]) - slope(k[i - 1], k[i])) / (F(k[i + 1]) - F(k[i - 1])) -
                sig * u[i - 1]) /
               p;
    }
    // Zero curvature at both ends makes the spline natural; the start gets it from the zeros y2[0]
    // and u[0] were filled with.
    y2[m - 1] = 0;
    // Back substitution turns the factors into second derivatives and can stop at lo, as nothing
    // before it is used. A run of two keys ends up with zeros, hence a straight line.
    for (int i = m - 2; i >= lo; i--) y2[i] = y2[i] * y2[i + 1] + u[i];
    const float *a0 = k[lo], *a1 = k[lo + 1];
    float h = F(a1) - F(a0);
    float a = (F(a1) - x) / h, b = (x - F(a0)) / h;
    // A straight line plus a curvature term that vanishes at both keys. In the example above, x =
    // 0.5 gives 0.5 + 0.1875 = 0.6875.
    return a * V(a0) + b * V(a1) +
           ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[lo + 1]) * h * h / 6;
}

// The exported functions. {T} and {T}V are one function under two names; the tangent
// functions take the keys alone and answer the tangent at the first or the last key.
namespace {

typedef float (*Evaluator)(float x, int cycle, const ZuiKey* keys, int n);
typedef float (*EndTangent)(const ZuiKey* k, int n); // n >= 2

float run(Evaluator fn, int argc, double x, int cycle, va_list args) {
    // argc counts x and cycle as well as the keys, hence the 2 taken off; runTangent has no such
    // leading arguments.
    KeyList keys(argc - 2, args);
    return fn(float(x), cycle, keys.keys, keys.n);
}

float runTangent(EndTangent fn, int argc, va_list args) {
    KeyList keys(argc, args);
    return keys.n < 2 ? 0.0f : fn(keys.keys, keys.n);
}

float cspline(float x, int cycle, const ZuiKey* k, int n) {
    return ZuiCSpline::cJSpline(x, cycle, 0, k, n);
}
float jspline(float x, int cycle, const ZuiKey* k, int n) {
    return ZuiCSpline::cJSpline(x, cycle, 1, k, n);
}

float linearLeft(const ZuiKey* k, int) {
    return ZuiLinear::linearTangent(k[0], k[1]);
}
float linearRight(const ZuiKey* k, int n) {
    return ZuiLinear::linearTangent(k[n - 2], k[n - 1]);
}
float besselLeft(const ZuiKey* k, int n) {
    // The slope rules work in value per frame, so the result is converted to the tangent scale
    // before it is returned.
    return tangentOf(bessel<float>(nullptr, nullptr, k[0], k[1], n > 2 ? k[2] : nullptr));
}
float besselRight(const ZuiKey* k, int n) {
    return tangentOf(
        bessel<float>(n > 2 ? k[n - 3] : nullptr, k[n - 2], k[n - 1], nullptr, nullptr));
}
float jeffressLeft(const ZuiKey* k, int) {
    return tangentOf(jeffress<float>(nullptr, k[0], k[1]));
}
float jeffressRight(const ZuiKey* k, int n) {
    return tangentOf(jeffress<float>(k[n - 2], k[n - 1], nullptr));
}
float flat(const ZuiKey*, int) {
    return 0.0f;
}

} // namespace

// va_start needs the last named parameter, which is cycle here and argc in the tangent functions.
// The result is held in r so that va_end runs before the return.
#define ZU_EVAL_AS(Name, fn)                                                                       \
    extern "C" float Name(int argc, double x, int cycle, ...) {                                    \
        va_list args;                                                                              \
        va_start(args, cycle);                                                                     \
        float r = run(fn, argc, x, cycle, args);                                                   \
        va_end(args);                                                                              \
        return r;                                                                                  \
    }
#define ZU_TANGENT_AS(Name, fn)                                                                    \
    extern "C" float Name(int argc, ...) {                                                         \
        va_list args;                                                                              \
        va_start(args, argc);                                                                      \
        float r = runTangent(fn, argc, args);                                                      \
        va_end(args);                                                                              \
        return r;                                                                                  \
    }
#define ZU_CURVE_TYPE(T, eval, left, right)                                                        \
    ZU_EVAL_AS(T, eval)                                                                            \
    ZU_EVAL_AS(T##V, eval)                                                                         \
    ZU_TANGENT_AS(T##LTan, left)                                                                   \
    ZU_TANGENT_AS(T##RTan, right)

// These functions put names such as Linear and Step into the global scope, where the Family
// enumerators are visible too. Global code below this point could not use either name unqualified
// without ambiguity.
ZU_CURVE_TYPE(Linear, ZuiLinear::eval_linear, linearLeft, linearRight)
ZU_CURVE_TYPE(Step, ZuiStep::eval_step, flat, flat)
ZU_CURVE_TYPE(Hermite, ZuiHermite::hermiteSpline, linearLeft, linearRight)
ZU_CURVE_TYPE(CSpline, cspline, besselLeft, besselRight)
ZU_CURVE_TYPE(JSpline, jspline, jeffressLeft, jeffressRight)
ZU_CURVE_TYPE(NSpline, ZuiNSpline::naturalSpline, besselLeft, besselRight)
