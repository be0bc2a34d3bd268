// The channel types of image buffers and the one dispatcher from a depth to a channel type.
// Every pixel loop of the image core is written once as a template over the channel type
// (uint8_t, uint16_t or float) and reached through zuiWithChannel, which is called once per
// strip or row, never per pixel, and refuses a depth that is none of the three. ZuiChannel<T>
// gives each type's full scale and conversions.
#pragma once

#include "ZuDepth.h"
#include "ZuiMath.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Whether a depth given in bytes per channel is one that pixels have: 1 (8-bit), 2 (16-bit)
// or 4 (float). Any other value is an unknown depth: nothing reads or writes pixels of it,
// and whoever meets it fails.
inline bool zuiIsDepth(int bytes) {
    return bytes == 1 || bytes == 2 || bytes == 4;
}

// zuiIsDepth, reporting an unknown depth as an error of the node whose strip it is.
inline bool zuiCheckDepth(const void* node, int bytes) {
    if (zuiIsDepth(bytes)) return true;
    ZuiSys::error("%E%N: unknown depth of %d bytes per channel\n", node, bytes);
    return false;
}

// Calls f with a value of the channel type of a depth (its value is not meant to be used: it
// carries the type into a generic lambda). False, without calling f, for an unknown depth.
// The image core's name for the dispatcher every library shares (common/ZuDepth.h).
template <class F> [[nodiscard]] inline bool zuiWithChannel(int bytes, F&& f) {
    return zuWithDepth(bytes, f);
}

// The bytes of one channel of a depth; 0 for an unknown depth.
inline int zuiChannelSize(int bytes) {
    return zuiIsDepth(bytes) ? bytes : 0;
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
