// Rows of 8-bit and 16-bit pixels multiplied or divided by their own alpha in 32-byte vectors,
// each colour channel as ZuiMatteMult::multiplied and ZuiMatteDiv::divided work it out: the
// quotient a / full scale and the product or quotient in double precision, rounded to single
// precision, then to the nearest level and clamped (ZuiChannel::fromScaled), alpha 0 and
// full scale as there. Each answers how many of the n pixels it did, four at a time (none on
// processors without AVX2); the caller does the rest pixel by pixel.
#pragma once

#include <cstdint>

// The channels of `mask` (colour channels only: alpha is never changed) of n pixels in the
// internal order, alpha first. `ignore`: alpha 0 keeps the colour (else the product is 0 and
// the quotient full scale).
template <class T> int zuiMultiplyRowByAlpha(T* px, int n, int mask, bool ignore);
template <class T> int zuiDivideRowByAlpha(T* px, int n, int mask, bool ignore);
