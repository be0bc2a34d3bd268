// Channel values on the 0..1 scale for the colour nodes' pixel passes: the value divided by
// the full scale of its type (float values as they are). 8-bit values come from a table of
// the 256 quotients, the same floats without a division per channel.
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
