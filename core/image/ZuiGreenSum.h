// The weighted sum of red, green and blue written into green, one pixel at a time: the
// luminance of ZuiIBuf::luminance and of the Monochrome operator.
#pragma once

#include "ZuiPixels.h"

#include <cstdint>

// A pixel is alpha, blue, green, red. Integer depths use weights with 15 fraction bits, green's
// taking what the others leave of one, so that the three sum to exactly one and full white
// stays full white; weights that sum above one or are negative would make a weight negative,
// so the sum is signed and clamped to the channel's range. Floats are weighed as they are.
struct ZuiGreenSum {
    ZuiGreenSum(float wr, float wg, float wb);
    template <class T> void operator()(T* px) const {
        if constexpr (ZuiChannel<T>::isFloat) {
            px[2] = px[3] * r + px[2] * g + px[1] * b;
        } else {
            int64_t s = px[3] * fixedR + px[2] * fixedG + px[1] * fixedB;
            s = s < 0 ? 0 : s >> 15;
            const int64_t full = int64_t(ZuiChannel<T>::full);
            px[2] = T(s > full ? full : s);
        }
    }
    float r, g, b;
    int64_t fixedR, fixedG, fixedB;
};
