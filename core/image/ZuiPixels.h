// The channel types of image buffers and the one dispatcher from a depth to a channel type.
// Every pixel loop of the image core is written once as a template over the channel type
// (uint8_t, uint16_t or float) and reached through zuiWithChannel, which is called once per
// strip or row, never per pixel. ZuiChannel<T> gives each type's full scale and conversions.
#pragma once

#include "ZuiMath.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The channel type of a depth given in bytes per channel: 2 is 16-bit, 4 float and every
// other value 8-bit. f is called with a value of that type (its value is not meant to be
// used: it carries the type into a generic lambda).
template <class F> inline void zuiWithChannel(int bytes, F&& f) {
    if (bytes == 2)
        f(uint16_t());
    else if (bytes == 4)
        f(float());
    else
        f(uint8_t());
}

// The bytes of one channel of a depth under the same rule.
inline int zuiChannelSize(int bytes) {
    return bytes == 2 || bytes == 4 ? bytes : 1;
}

template <class T> struct ZuiChannel;

template <> struct ZuiChannel<uint8_t> {
    static constexpr bool isFloat = false;
    static constexpr float full = 255.0f;      // the value of full scale
    static constexpr double halfRange = 127.5; // the offset of signed components
    static uint8_t fromUnit(float v) { return ZuiF2Bn(v); }
    static uint8_t fromScaled(float v) { return ZuiF2B(v); }
};

template <> struct ZuiChannel<uint16_t> {
    static constexpr bool isFloat = false;
    static constexpr float full = 65535.0f;
    static constexpr double halfRange = 32767.5;
    static uint16_t fromUnit(float v) { return ZuiF2Sn(v); }
    static uint16_t fromScaled(float v) { return ZuiF2S(v); }
};

template <> struct ZuiChannel<float> {
    static constexpr bool isFloat = true;
    static constexpr float full = 1.0f;
    static constexpr double halfRange = 0.5;
    static float fromUnit(float v) { return v; }
    static float fromScaled(float v) { return v; }
};

// A channel value with its bytes in the other order (8-bit values have only one).
template <class T> inline T zuiSwapped(T v) {
    if constexpr (sizeof(T) == 1) {
        return v;
    } else if constexpr (sizeof(T) == 2) {
        return T(__builtin_bswap16(v));
    } else {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
        return v;
    }
}
