// Numeric helpers shared by the whole system: the one saturating conversion of a floating
// value to an integer (zuiToInt, with its floor, ceiling and rounding forms), conversions of
// float channel values to 8-, 16- and 32-bit unsigned integers (plain, and scaled from the
// 0..1 range), rounding to a number of decimals, and the gain and biased-gain contrast
// curves. The conversions are inline because every pixel loop of the image operators uses
// them.
//
// The maths functions that scripts call by name (deg, rad, clamp, max3 ...) are exported C
// functions of ZuiMath.cpp; scripts declare them and the compiler finds them by name.
#pragma once

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// The saturating conversion of a floating value to an integer type T: truncated toward zero,
// clamped to T's range (+inf and values past the top give T's largest value, -inf and values
// past the bottom its smallest), NaN converts to 0. Every float-to-int conversion of the
// system that must not overflow goes through it; the forms below choose the rounding first.
template <class T = int> inline T zuiToInt(double v) {
    static_assert(std::is_integral<T>::value, "an integer target");
    typedef std::numeric_limits<T> L;
    // 2^digits is T's largest value plus one, exact in a double for every integer type.
    const double top = std::ldexp(1.0, L::digits);
    if (!(v == v)) return 0;
    if (v >= top) return L::max();
    // T's smallest value (-2^digits, or 0) is exact; anything at or below it saturates there
    // (for an unsigned T, -0.5 too, which would truncate to 0 anyway).
    if (v <= double(L::min())) return L::min();
    return T(v);
}

// The largest integer at most v, saturated.
template <class T = int> inline T zuiFloorToInt(double v) {
    return zuiToInt<T>(std::floor(v));
}

// The smallest integer at least v, saturated.
template <class T = int> inline T zuiCeilToInt(double v) {
    return zuiToInt<T>(std::ceil(v));
}

// v rounded to the nearest integer, halves up (floor(v + 0.5): -2.5 gives -2), saturated.
template <class T = int> inline T zuiRoundToInt(double v) {
    return zuiToInt<T>(std::floor(v + 0.5));
}

// Plain conversions: the value rounded to the nearest integer (halves up), clamped to the
// type's range. The sum with 0.5 is formed in single precision. NaN converts to 0. The 8-bit
// and 16-bit ones choose between values both worked out (no branch), so that loops over
// channels can be vectorised: v + 0.5 held to the largest level is that level from
// full - 0.5 on, else its truncation is the rounding; below 0.5 (or NaN) the answer is 0.
inline uint8_t ZuiF2B(float v) {
    const float held = std::min(v + 0.5f, 255.0f);
    return uint8_t(v >= 0.5f ? held : 0.0f);
}

inline uint16_t ZuiF2S(float v) {
    const float held = std::min(v + 0.5f, 65535.0f);
    return uint16_t(v >= 0.5f ? held : 0.0f);
}

inline uint32_t ZuiF2L(float v) {
    if (!(v >= 0.5f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return uint32_t(v + 0.5f);
}

// Normalised conversions: a value of 0..1 scaled to the full range of the type and rounded.
inline uint8_t ZuiF2Bn(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

inline uint16_t ZuiF2Sn(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return uint16_t(v * 65535.0f + 0.5f);
}

inline uint32_t ZuiF2Ln(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 0xFFFFFFFFu;
    return uint32_t(v * 4294967296.0f + 0.5f);
}

// The value rounded to n decimals, halves toward plus infinity (-2.5 to 0 decimals is -2).
double ZuiRound(double v, unsigned int n);
float ZuiRound(float v, unsigned int n);

// The contrast curve through (0, 0), (0.5, 0.5) and (1, 1): gain 1 is the identity, a gain
// above 1 steepens the middle, below 1 flattens it; gain 0 is a step.
float ZuiGain(float x, float g);
// The same curve with its fixed point moved from 0.5 to the pivot p; 0 below 0, 1 above 1.
float ZuiBiasedGain(float x, float g, float p);
