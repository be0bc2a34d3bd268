// What the tests of the expression lookups and of LookupFile share: a frame pulled whole at
// its own depth as 0..1 values, and the level a curve's value becomes at a depth.
#pragma once

#include "fx_kit.h"

#include <vector>

// The colour of every pixel of a plug's frame (channels in the internal order alpha, blue,
// green, red, four values a pixel, row after row), scaled to 0..1 (float values as they are),
// and its depth when the mask asks for it.
struct PulledFrame {
    int width = 0, height = 0, bytes = 1;
    std::vector<double> v;
    std::vector<float> z;
    double at(int x, int y, int c) const {
        if (c == 4) return z[size_t(y) * size_t(width) + size_t(x)];
        return v[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
    }
};

inline PulledFrame pullFrame(ZuiIPlug* out, int mask = 15) {
    PulledFrame f;
    f.width = out->getWidth();
    f.height = out->getHeight();
    f.bytes = out->getBytes();
    Puller p(out);
    p.begin(ZuiIRect(0, 0, f.width, f.height), mask);
    if (!p.pullAll()) return f;
    if (mask & 16) f.z = p.depth;
    f.v.resize(size_t(f.width) * size_t(f.height) * 4);
    (void)zuiWithChannel(f.bytes, [&](auto tag) {
        typedef decltype(tag) T;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++)
                for (int c = 0; c < 4; c++)
                    f.v[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + size_t(c)] =
                        double(p.at<T>(x, y, c)) / ZuiChannel<T>::full;
    });
    return f;
}

// The value a lookup table holds for a curve's result v at a depth: levels rounded and
// limited to the range at 8 and 16 bits, the float itself at float depth.
inline double storedAt(int bytes, double v) {
    if (bytes == 4) return float(v);
    const double full = bytes == 1 ? 255 : 65535;
    const double q = std::floor(v * full + 0.5);
    return (q < 0 ? 0 : q > full ? full : q) / full;
}
