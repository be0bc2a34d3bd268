// The one dispatcher from a pixel depth to its sample type, for every library: each pixel
// loop is written once as a template over the sample type (uint8_t, uint16_t or float) and
// reached through zuWithDepth, called once per strip, line or row, never per pixel. The image
// core names it zuiWithChannel (core/image/ZuiPixels.h), the line pipeline and the native
// image stream ILbydepth (io/file/ILdepth.h). Header only: libzucc and libzuio both see this
// folder and link nothing of each other.
#pragma once

#include <cstdint>

// Calls f with a value of the sample type of a depth in bytes (1: uint8_t, 2: uint16_t,
// 4: float); the value is not meant to be used: it carries the type into a generic lambda.
// False, without calling f, for any other depth.
template <class F> [[nodiscard]] inline bool zuWithDepth(int bytes, F&& f) {
    if (bytes == 1)
        f(uint8_t());
    else if (bytes == 2)
        f(uint16_t());
    else if (bytes == 4)
        f(float());
    else
        return false;
    return true;
}
