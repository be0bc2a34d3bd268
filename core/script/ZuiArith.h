// Arithmetic of the script language with a defined result where C leaves it undefined or
// traps: integer operations wrap, the smallest integer divided by -1 is itself and its
// remainder 0, a zero divisor gives 0 (floating too), shift counts are masked to the width
// of the operation (5 bits for 32-bit operations, 6 for 64-bit ones, so negative counts are
// defined), and floating values converted to integers truncate toward zero and saturate at
// the ends of the range, NaN giving 0. The interpreter and the compiler's constant folding
// share these, so that a constant expression folds to what it computes at run time.
#pragma once

#include "ZuiMath.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ZuiArith {

// Integer operations: T is int32_t or int64_t (char and short are computed as int32_t and
// narrowed by the caller, which keeps the low bits).
template <class T> T add(T a, T b) {
    typedef typename std::make_unsigned<T>::type U;
    return T(U(a) + U(b));
}
template <class T> T sub(T a, T b) {
    typedef typename std::make_unsigned<T>::type U;
    return T(U(a) - U(b));
}
template <class T> T mul(T a, T b) {
    typedef typename std::make_unsigned<T>::type U;
    return T(U(a) * U(b));
}
template <class T> T neg(T a) {
    typedef typename std::make_unsigned<T>::type U;
    return T(U(0) - U(a));
}
template <class T> T div(T a, T b) {
    if (b == 0) return 0;
    if (b == -1) return neg(a);
    return a / b;
}
template <class T> T mod(T a, T b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}
template <class T> T shl(T a, T count) {
    typedef typename std::make_unsigned<T>::type U;
    return T(U(a) << (U(count) & (sizeof(T) * 8 - 1)));
}
// Arithmetic shift: the sign is kept.
template <class T> T shr(T a, T count) {
    typedef typename std::make_unsigned<T>::type U;
    unsigned n = unsigned(U(count) & (sizeof(T) * 8 - 1));
    return a < 0 ? T(~(~U(a) >> n)) : T(U(a) >> n);
}

// Floating operations.
template <class T> T fdiv(T a, T b) {
    return b == 0 ? T(0) : a / b;
}
template <class T> T fmod(T a, T b) {
    return b == 0 ? T(0) : T(std::fmod(double(a), double(b)));
}

// A floating value as an integer of type T: truncated toward zero, saturated, NaN 0 (the
// system's one saturating conversion, ZuiMath.h).
template <class T> T toInt(double v) {
    static_assert(std::is_signed<T>::value, "signed targets");
    return zuiToInt<T>(v);
}

} // namespace ZuiArith
