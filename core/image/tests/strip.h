// A strip of pixels for the image tests: colour rows of w pixels in the internal channel
// order followed by `skip` spare channel elements, and depth rows with their own skip, in
// vectors the test owns. Spare elements are filled with a guard value so that tests can check
// that nothing outside the pixels was written.
#pragma once

#include "ZuiIBuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// What a depth is to the tests: its `bytes` argument and its full scale.
template <class T> struct Depth;
template <> struct Depth<uint8_t> {
    static constexpr int bytes = 1;
    static constexpr double full = 255;
};
template <> struct Depth<uint16_t> {
    static constexpr int bytes = 2;
    static constexpr double full = 65535;
};
template <> struct Depth<float> {
    static constexpr int bytes = 4;
    static constexpr double full = 1;
};

typedef ::testing::Types<uint8_t, uint16_t, float> AllDepths;

// A 0..1 value as a channel of depth T, rounded to nearest (worked out here, independently
// of the library's conversions).
template <class T> T unitValue(double v) {
    if (Depth<T>::bytes == 4) return T(v);
    double s = std::floor(v * Depth<T>::full + 0.5);
    return T(s < 0 ? 0 : s > Depth<T>::full ? Depth<T>::full : s);
}

template <class T> struct Strip {
    static constexpr T guard = T(77);

    int w, rows, skip, zskip;
    std::vector<T> color;
    std::vector<float> depth;

    Strip(int width, int nRows, int colorSkip = 0, int depthSkip = 0)
        : w(width), rows(nRows), skip(colorSkip), zskip(depthSkip),
          color(size_t((w * 4 + skip) * rows), guard), depth(size_t((w + zskip) * rows), 77.0f) {}

    ZuiIBuf buf(bool withDepth = true) {
        ZuiIBuf b;
        b.colorPtr = color.data();
        b.depthPtr = withDepth ? depth.data() : nullptr;
        b.colorSkip = skip;
        b.depthSkip = zskip;
        b.firstRow = 0;
        b.rowCount = rows;
        return b;
    }

    T* px(int x, int y) { return &color[size_t(y * (w * 4 + skip) + x * 4)]; }
    float& z(int x, int y) { return depth[size_t(y * (w + zskip) + x)]; }

    // Sets every pixel to (a, b, g, r) given on the 0..1 scale.
    void set(double a, double b, double g, double r) {
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++) {
                T* p = px(x, y);
                p[0] = unitValue<T>(a);
                p[1] = unitValue<T>(b);
                p[2] = unitValue<T>(g);
                p[3] = unitValue<T>(r);
            }
    }

    // True when no spare element of the colour or depth rows changed.
    bool sparesUntouched() const {
        for (int y = 0; y < rows; y++) {
            for (int i = 0; i < skip; i++)
                if (color[size_t(y * (w * 4 + skip) + w * 4 + i)] != guard) return false;
            for (int i = 0; i < zskip; i++)
                if (depth[size_t(y * (w + zskip) + w + i)] != 77.0f) return false;
        }
        return true;
    }
};
