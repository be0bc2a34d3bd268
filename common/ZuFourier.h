// The one complex Fourier transform of the system, for every library that needs one: the row
// transform operator (fx/filter/ZuiFFT1D.h) and the tracker's correlation engine
// (plugins/tracker/cor.h). Header only, on nothing of the system's own, so that the tracker's
// engine stays plain C++.
//
// X[k] = sum over t of (re[t] + i im[t]) e^(-2 pi i k t / n), n a power of two, in place and
// unscaled, in single precision: a radix-2 transform after a bit-reversal reordering, its
// twiddle factors carried by a recurrence from one butterfly column to the next. n = 1 leaves
// the values as they are.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>

namespace zuFourier {

// The transform of `lanes` sequences at once: point t of sequence l is at [t * stride + l].
// With one lane it walks one sequence of points `stride` apart; with a lane per column of a
// buffer of `stride` floats a row, every column at once, each step over contiguous samples.
// Every lane gets the same arithmetic in the same order, so a column transformed among others
// equals the same column transformed alone.
template <bool OneLane>
void transform(float* re, float* im, std::ptrdiff_t n, std::ptrdiff_t stride, std::ptrdiff_t lanes) {
    if (n < 2) return;
    const std::ptrdiff_t width = OneLane ? 1 : lanes;
    // Bit-reversal reordering: j is i with its bits reversed, counted from the top bit down.
    std::ptrdiff_t j = 0;
    for (std::ptrdiff_t i = 1; i < n; i++) {
        std::ptrdiff_t m = n >> 1;
        while (m + j > n - 1) m >>= 1;
        j = m + ((m - 1) & j);
        if (j > i)
            for (std::ptrdiff_t x = 0; x < width; x++) {
                std::swap(re[i * stride + x], re[j * stride + x]);
                std::swap(im[i * stride + x], im[j * stride + x]);
            }
    }
    // Butterflies of half-size h. The twiddle (wr, wi) = (cos m theta, -sin m theta) advances
    // by the second-order recurrence w(m+1) = w(m) + d(m+1), d(m+1) = d(m) - 4 sin^2(theta/2)
    // w(m), which keeps its rounding small without a sine per column; the recurrence's
    // constants are taken in double precision.
    const double pi = 3.14159265358979323846;
    for (std::ptrdiff_t h = 1; h < n; h <<= 1) {
        const double theta = pi / double(h);
        const double half = std::sin(theta / 2);
        float a = float(2 * half * half);
        const float c = -2 * a;
        float b = float(-std::sin(theta));
        float wr = 1, wi = 0;
        for (std::ptrdiff_t m = 0; m < h; m++) {
            for (std::ptrdiff_t i = m; i < n; i += 2 * h) {
                float* __restrict ar = re + i * stride;
                float* __restrict ai = im + i * stride;
                float* __restrict br = re + (i + h) * stride;
                float* __restrict bi = im + (i + h) * stride;
                for (std::ptrdiff_t x = 0; x < width; x++) {
                    const float tr = wr * br[x] - wi * bi[x];
                    const float ti = wr * bi[x] + wi * br[x];
                    br[x] = ar[x] - tr;
                    bi[x] = ai[x] - ti;
                    ar[x] += tr;
                    ai[x] += ti;
                }
            }
            a += c * wr;
            wr += a;
            b += c * wi;
            wi += b;
        }
    }
}

} // namespace zuFourier

// The transform of n points spaced `stride` floats apart (1: one contiguous row).
inline void zuFft(float* re, float* im, std::ptrdiff_t n, std::ptrdiff_t stride = 1) {
    zuFourier::transform<true>(re, im, n, stride, 1);
}

// The transform of every column of a buffer of n rows, `width` samples each.
inline void zuFftColumns(float* re, float* im, std::ptrdiff_t n, std::ptrdiff_t width) {
    zuFourier::transform<false>(re, im, n, width, width);
}
