// The one dispatcher of the line operators' pixel loops: calls f with a value of the sample
// type of a depth in bytes (1: uint8_t, 2: uint16_t, 4: float), once per line, so that each
// loop is written once as a template over the sample type.
#pragma once

#include <cstdint>

template <class F> void ILbydepth(int bytes, F&& f) {
    if (bytes == 1)
        f(uint8_t{});
    else if (bytes == 2)
        f(uint16_t{});
    else
        f(float{});
}
