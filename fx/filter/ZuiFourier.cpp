// The row transform of Hartley, radix 4.
#include "ZuiFourier.h"

#include <cmath>
#include <utility>

namespace {

const double pi = 3.14159265358979323846;
const float sqrt2 = 1.4142135f;

} // namespace

void zuiFht(float* x, unsigned n) {
    if (n < 2) return;
    if (n == 2) {
        const float x0 = x[0], x1 = x[1];
        x[0] = x0 + x1;
        x[1] = x0 - x1;
        return;
    }
    // Bit-reversal reordering, the reversed counter kept by exclusive-or: the bits flipped
    // from the top down to the first one that becomes set.
    for (unsigned i = 1, j = 0; i < n; i++) {
        unsigned k = n >> 1;
        while (!((j ^= k) & k)) k >>= 1;
        if (i > j) std::swap(x[i], x[j]);
    }
    unsigned bits = 0;
    while ((1u << bits) < n) bits++;

    // First pass: transforms of length 4, or of length 8 when log2 n is odd, so that the
    // radix-4 stages that follow end on n.
    unsigned shift = bits & 1;
    if (shift == 0) {
        for (float* f = x; f < x + n; f += 4) {
            const float s0 = f[0] + f[1], d0 = f[0] - f[1];
            const float s1 = f[2] + f[3], d1 = f[2] - f[3];
            f[0] = s0 + s1;
            f[2] = s0 - s1;
            f[1] = d0 + d1;
            f[3] = d0 - d1;
        }
    } else {
        for (float* f = x; f < x + n; f += 8) {
            const float s0 = f[0] + f[1], d0 = f[0] - f[1];
            const float s1 = f[2] + f[3], d1 = f[2] - f[3];
            const float s2 = f[4] + f[5], d2 = f[4] - f[5];
            const float s3 = f[6] + f[7], d3 = f[6] - f[7];
            const float e0 = s0 + s1, e1 = s0 - s1;
            const float o0 = d0 + d1, o1 = d0 - d1;
            const float e2 = s2 + s3, e3 = s2 - s3;
            const float o2 = sqrt2 * d2, o3 = sqrt2 * d3;
            f[0] = e0 + e2;
            f[4] = e0 - e2;
            f[2] = e1 + e3;
            f[6] = e1 - e3;
            f[1] = o0 + o2;
            f[5] = o0 - o2;
            f[3] = o1 + o3;
            f[7] = o1 - o3;
        }
    }
    if (n < 16) return;

    // Radix-4 stages of length L = 4 q: four transforms of length q, at offsets 0, q, 2q and
    // 3q, become one. Offsets 0 and L/8 need no rotation but 1 and sqrt 2; offsets i and
    // q - i (i = 1 .. L/8 - 1) are rotated together by the angle i s and its double.
    do {
        shift += 2;
        const unsigned q = 1u << shift, q2 = q << 1, q3 = q2 + q, len = q2 << 1, eighth = q >> 1;
        for (float *f = x, *g = x + eighth; f < x + n; f += len, g += len) {
            const float f1 = f[0] - f[q], f0 = f[0] + f[q];
            const float f3 = f[q2] - f[q3], f2 = f[q2] + f[q3];
            f[q2] = f0 - f2;
            f[0] = f0 + f2;
            f[q3] = f1 - f3;
            f[q] = f1 + f3;
            const float g1 = g[0] - g[q], g0 = g[0] + g[q];
            const float g3 = sqrt2 * g[q3], g2 = sqrt2 * g[q2];
            g[q2] = g0 - g2;
            g[0] = g0 + g2;
            g[q3] = g1 - g3;
            g[q] = g1 + g3;
        }
        const float step = float(pi / 4 / eighth);
        for (unsigned i = 1; i < eighth; i++) {
            const float c1 = float(std::cos(double(step) * i));
            const float s1 = float(std::sin(double(step) * i));
            const float c2 = c1 * c1 - s1 * s1;
            const float s2 = 2 * (c1 * s1);
            for (float *f = x + i, *g = x + q - i; f < x + n; f += len, g += len) {
                float b = s2 * f[q] - c2 * g[q];
                float a = c2 * f[q] + s2 * g[q];
                const float f1 = f[0] - a, f0 = f[0] + a;
                const float g1 = g[0] - b, g0 = g[0] + b;
                b = s2 * f[q3] - c2 * g[q3];
                a = c2 * f[q3] + s2 * g[q3];
                const float f3 = f[q2] - a, f2 = f[q2] + a;
                const float g3 = g[q2] - b, g2 = g[q2] + b;
                b = s1 * f2 - c1 * g3;
                a = c1 * f2 + s1 * g3;
                f[q2] = f0 - a;
                f[0] = f0 + a;
                g[q3] = g1 - b;
                g[q] = g1 + b;
                b = c1 * g2 - s1 * f3;
                a = s1 * g2 + c1 * f3;
                g[q2] = g0 - a;
                g[0] = g0 + a;
                f[q3] = f1 - b;
                f[q] = f1 + b;
            }
        }
    } while (4u << shift < n);
}
