// The noise built-ins: lattice values, the four interpolation kernels applied axis by axis,
// and the fractal sums. Nothing here keeps state; everything is computed in float.
#include "ZuiNoise.h"

#include "ZuiMDA.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

enum Kernel { C, G, L, S };

uint32_t bits(float v) {
    uint32_t w;
    memcpy(&w, &v, sizeof w);
    return w;
}

float scaled(uint32_t h) {
    return float(h) * (1.0f / 4294967296.0f);
}

// The value of the lattice point whose words are w.
float latticeValue(const uint32_t w[4]) {
    return scaled(ZuiMDA::teaHash32(w[0], w[1], w[2], w[3], 0x5AFF0155u, 0xC143B2A7u));
}

// The words of the lattice points and the coordinates of one evaluation; kernel[i] is the
// kernel along axis i.
struct Lattice {
    uint32_t w[4];
    float u[4];
    Kernel kernel[4];
};

// The value interpolated over the first n axes, the words of the others fixed.
float interpolate(Lattice& p, int n) {
    if (n == 0) return latticeValue(p.w);
    const int axis = n - 1;
    const float u = p.u[axis];
    const float f = std::floor(u);
    const float t = u - f;
    const bool whole = u == f;
    auto at = [&p, axis, n](float point) {
        p.w[axis] = bits(point);
        return interpolate(p, n - 1);
    };
    switch (p.kernel[axis]) {
    case C: {
        if (whole) return at(f);
        float pm = at(f - 1.0f), p0 = at(f), p1 = at(f + 1.0f), p2 = at(f + 2.0f);
        return p0 + 0.5f * t *
                        ((p1 - pm) + t * ((2.0f * pm - 5.0f * p0 + 4.0f * p1 - p2) +
                                          t * (3.0f * (p0 - p1) + p2 - pm)));
    }
    case G: {
        float sum = 0.0f, weights = 0.0f;
        for (float point : {f - 1.0f, f, f + 1.0f, f + 2.0f}) {
            float d = std::fabs(u - point);
            float v = at(point);
            if (d >= 2.0f) continue;
            float s = 1.0f - d * d / 4.0f;
            float w = s * s * s;
            sum += w * v;
            weights += w;
        }
        return ZuiBiasedGain(sum / weights, 1.5f, 0.5f);
    }
    case L: {
        float p0 = at(f);
        if (whole) return p0;
        return p0 + t * (at(f + 1.0f) - p0);
    }
    case S: {
        float p0 = at(f);
        if (whole) return p0;
        return p0 + (at(f + 1.0f) - p0) * (t * t * (3.0f - 2.0f * t));
    }
    }
    return 0.0f;
}

// The fixed words of the dimensions a function does not use.
const uint32_t fixedWords[4] = {0, 0x278C463Du, 0xA37258B4u, 0x98765432u};

float value(int dims, const float* coords, Kernel inner, Kernel outer) {
    Lattice p;
    for (int i = 0; i < 4; i++) {
        p.w[i] = fixedWords[i];
        p.u[i] = i < dims ? coords[i] : 0.0f;
        p.kernel[i] = inner;
    }
    p.kernel[dims - 1] = outer;
    return interpolate(p, dims);
}

float value(int dims, const float* coords, Kernel k) {
    return value(dims, coords, k, k);
}

// Octaves of one kernel: every size at least 1, each octave at (coordinate / size), sizes of
// 2 and more halved with the amplitude until every size is below 2. An infinite size counts
// as the largest float, so that halving ends there too (an octave count from a script would
// otherwise bound the loop alone).
float fractal(int dims, const float* coords, const float* sizes, Kernel k, int octaves) {
    float size[3], at[3];
    for (int i = 0; i < dims; i++)
        size[i] = sizes[i] < 1.0f ? 1.0f : std::min(sizes[i], std::numeric_limits<float>::max());
    float a = 1.0f, sum = 0.0f, total = 0.0f;
    for (int octave = 0; octave < octaves; octave++) {
        for (int i = 0; i < dims; i++) at[i] = coords[i] / size[i];
        sum += value(dims, at, k) * a;
        total += a;
        bool more = false;
        for (int i = 0; i < dims; i++)
            if (size[i] >= 2.0f) {
                size[i] /= 2.0f;
                more = true;
            }
        if (!more) break;
        a /= 2.0f;
    }
    return sum / total;
}

double cubic(int dims, const float* coords) {
    return (value(dims, coords, C) + 0.125f) / 1.25f;
}

double hashed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t w[4] = {a, b, c, d};
    return latticeValue(w);
}

} // namespace

extern "C" {

double cnoise(float x) {
    return cubic(1, &x);
}

double cnoise2d(float x, float y) {
    const float c[] = {x, y};
    return cubic(2, c);
}

double cnoise3d(float x, float y, float z) {
    const float c[] = {x, y, z};
    return cubic(3, c);
}

double cnoise4d(float x, float y, float z, float w) {
    const float c[] = {x, y, z, w};
    return cubic(4, c);
}

double gnoise(float x) {
    return value(1, &x, G);
}

double gnoise2d(float x, float y) {
    const float c[] = {x, y};
    return value(2, c, G);
}

double gnoise3d(float x, float y, float z) {
    const float c[] = {x, y, z};
    return value(3, c, G);
}

double gnoise4d(float x, float y, float z, float w) {
    const float c[] = {x, y, z, w};
    return value(4, c, G);
}

double noise(float x) {
    return gnoise(x);
}

double noise2d(float x, float y) {
    return gnoise2d(x, y);
}

double noise3d(float x, float y, float z) {
    return gnoise3d(x, y, z);
}

double noise4d(float x, float y, float z, float w) {
    return gnoise4d(x, y, z, w);
}

double lnoise(float x) {
    return value(1, &x, L);
}

double lnoise2d(float x, float y) {
    const float c[] = {x, y};
    return value(2, c, L);
}

double lnoise3d(float x, float y, float z) {
    const float c[] = {x, y, z};
    return value(3, c, L);
}

double lnoise4d(float x, float y, float z, float w) {
    const float c[] = {x, y, z, w};
    return value(4, c, S, L);
}

double fnoise(float x, float size) {
    return fractal(1, &x, &size, G, 10);
}

double fnoise2d(float x, float y, float xSize, float ySize) {
    const float c[] = {x, y}, s[] = {xSize, ySize};
    return fractal(2, c, s, G, 10);
}

double fnoise3d(float x, float y, float z, float xSize, float ySize, float zSize) {
    const float c[] = {x, y, z}, s[] = {xSize, ySize, zSize};
    return fractal(3, c, s, G, 10);
}

double vfnoise3d(int octaves, float x, float y, float z, float xSize, float ySize, float zSize) {
    const float c[] = {x, y, z}, s[] = {xSize, ySize, zSize};
    return fractal(3, c, s, G, octaves < 1 ? 1 : octaves);
}

double turbulence(float x, float size) {
    return fractal(1, &x, &size, S, 10);
}

double turbulence2d(float x, float y, float xSize, float ySize) {
    const float c[] = {x, y}, s[] = {xSize, ySize};
    return fractal(2, c, s, S, 10);
}

double turbulence3d(float x, float y, float z, float xSize, float ySize, float zSize) {
    const float c[] = {x, y, z}, s[] = {xSize, ySize, zSize};
    return fractal(3, c, s, S, 10);
}

double rnd(float a) {
    return hashed(bits(a), fixedWords[1], fixedWords[2], fixedWords[3]);
}

double rnd1d(float a, float b) {
    return hashed(bits(a), bits(b), fixedWords[2], fixedWords[3]);
}

double rnd2d(float a, float b, float c) {
    return hashed(bits(a), bits(b), bits(c), fixedWords[3]);
}

double rnd3d(float a, float b, float c, float d) {
    return hashed(bits(a), bits(b), bits(c), bits(d));
}

double rnd4d(float a, float b, float c, float d, float e) {
    return scaled(ZuiMDA::teaHash32(bits(a), bits(b), bits(c), bits(d), bits(e), 0xC143B2A7u));
}
}
