// Channel values on the 0..1 scale for the colour nodes' pixel passes: the value divided by
// the full scale of its type (float values as they are). 8-bit values come from a table of
// the 256 quotients, the same floats without a division per channel. Also the weight of
// such a pass when a strip is shared among the workers.
#pragma once

#include "ZuiPixels.h"

#include <array>
#include <cstdint>

inline const std::array<float, 256> zuitpUnit8 = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; i++) t[size_t(i)] = float(i) / 255.0f;
    return t;
}();

template <class T> inline float zuitpUnit(T v) {
    if constexpr (sizeof(T) == 1)
        return zuitpUnit8[v];
    else
        return float(v) / ZuiChannel<T>::full;
}

// The work of a colour node's pixel pass (a hue, a few divisions and table reads a pixel) per
// byte of a strip of `bytes` a channel, counted in copies of that byte: the weight that lets
// zuiForkPixels give a strip to as many workers as its pixels repay, where a copy's weight
// would leave half of them idle. Measured as about 16 copies of an 8-bit pixel's bytes and
// 3 of a float pixel's.
inline double zuitpPassCost(int bytes) {
    return bytes == 1 ? 16.0 : bytes == 2 ? 8.0 : 4.0;
}
