// The fast transforms of one row of floats, for the row transform operators (ZuiFFT1D.h):
// the complex Fourier transform and the Hartley transform of n values, n a power of two,
// in place and unscaled. Both work in single precision, as the rows they transform are
// floats.
#pragma once

// The Fourier transform, zuFft, is the system's one (common/ZuFourier.h), shared with the
// tracker's correlation engine.
#include "ZuFourier.h"

// H[k] = sum over t of x[t] (cos(2 pi k t / n) + sin(2 pi k t / n)): a radix-4 fast Hartley
// transform (a radix-8 first pass when log2 n is odd) after a bit-reversal reordering.
void zuiFht(float* x, unsigned n);
