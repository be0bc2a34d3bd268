// What channel values become between depths, worked out in the tests from the definitions of
// the conversions (never from the converter's own code).
#pragma once

#include <cmath>

// A raw value at inB bytes per channel (a level for 8-bit and 16-bit, the value for float)
// as a raw value at outB: 16-bit to 8-bit keeps the high byte, 8-bit to 16-bit repeats the
// byte, float to an integer depth scales, rounds and clamps, an integer depth to float divides
// by the full scale.
inline double convertedRaw(double v, int inB, int outB) {
    if (inB == outB) return v;
    auto scaled = [](double x, double full) {
        if (!(x > 0)) return 0.0;
        if (x >= 1) return full;
        return double(std::floor(float(x * full + 0.5)));
    };
    if (outB == 1) return inB == 2 ? std::floor(v / 256) : scaled(v, 255);
    if (outB == 2) return inB == 1 ? v * 257 : scaled(v, 65535);
    return float(v / (inB == 1 ? 255.0 : 65535.0));
}

// A 0..1 value held at depth inB, then converted to outB, on the 0..1 scale.
inline double through(double v, int inB, int outB) {
    double raw = v;
    if (inB != 4) {
        const double full = inB == 2 ? 65535 : 255;
        raw = std::floor(v * full + 0.5);
        raw = raw < 0 ? 0 : raw > full ? full : raw;
    } else {
        raw = float(v);
    }
    const double out = convertedRaw(raw, inB, outB);
    return outB == 4 ? out : out / (outB == 2 ? 65535 : 255);
}
