// What channel values become between depths, worked out in the tests from the definitions of
// the conversions (never from the converter's own code), and the name "bytes" of the
// converters' defaults for the stand-in expression compiler.
#pragma once

#include "fx_kit.h"

#include <cmath>

// As the script language resolves "bytes" in a plug expression: the sub-plug of the node's
// input image plug.
inline void defineBytesName(StandInCompiler& compiler) {
    compiler.functions["bytes"] = [](ZuiPlug* u) {
        ZuiPlug::ZuiVPtr::Value v;
        v.bits = 0;
        ZuiIPlug* in = ZuiFx::findImagePlug(u->getOwner(), 0, ZuiPlug::Input);
        if (!in) return v;
        u->addDependency(in->bytes());
        v.i = in->getBytes();
        return v;
    };
}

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

// A curve's value v as a lookup's table at 8 or 16 bits holds it: the image core's
// normalised conversion, in single precision: 0 at or below 0, full at or above 1, else
// v x full + 0.5 truncated, the product and the sum in float.
template <class T> double tableLevel(double v) {
    const float f = float(v), full = float(Depth<T>::full);
    if (!(f > 0.0f)) return 0;
    if (f >= 1.0f) return full;
    return std::trunc(f * full + 0.5f);
}

// The same back on the 0..1 scale; float keeps v.
template <class T> double tableUnit(double v) {
    return Depth<T>::bytes == 4 ? v : tableLevel<T>(v) / Depth<T>::full;
}
