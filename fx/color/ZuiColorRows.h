// Rows of 8-bit and 16-bit pixels of colour operators in 32-byte vectors, each channel worked
// out as the operator's own per-pixel code works it out, in the same operations and order, so
// the same levels. Each answers how many of the n pixels (in the internal order, alpha first)
// it did, four at a time (none on processors without AVX2); the caller does the rest pixel by
// pixel.
#pragma once

#include <cstdint>

// Multiplied or divided by their own alpha, as ZuiMatteMult::multiplied and
// ZuiMatteDiv::divided work it out: the quotient a / full scale and the product or quotient
// in double precision, rounded to single precision, then to the nearest level and clamped
// (ZuiChannel::fromScaled), alpha 0 and full scale as there; the channels of `mask` (colour
// channels only: alpha is never changed). `ignore`: alpha 0 keeps the colour (else the
// product is 0 and the quotient full scale).
template <class T> int zuiMultiplyRowByAlpha(T* px, int n, int mask, bool ignore);
template <class T> int zuiDivideRowByAlpha(T* px, int n, int mask, bool ignore);
// Saturated by the factor s, as ZuiSaturation::saturate works it out.
template <class T> int zuiSaturateRow(T* px, int n, float s);
// Each pixel's colour (the one channel of `mask` when it is one, else all three) multiplied by
// the gain of its luminance, as ZuiContrastKernel works it out at 8 and 16 bits: gains[i] the
// gain at the integer luminance i (77 r + 151 g + 28 b, shifted by 8 at 16 bits; with `grey`
// green, times 257 at 8 bits).
template <class T> int zuiContrastRow(T* px, int n, int mask, const float* gains, bool grey);
