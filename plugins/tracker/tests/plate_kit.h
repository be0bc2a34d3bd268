// The plates of the tracker tests: float images (alpha, blue, green, red per pixel) served
// from memory through a memory input, the blurred seeded noise the trackers follow, the
// centroid of a bright feature in a float pull, and a pass's bytes as values 0..1.
#pragma once

#include "ZuiBlur.h"
#include "ZuiMDA.h"
#include "ZuiMemIn.h"
#include "fx_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

// Serves the W x H float pixels at `pixels`, which must outlive the node, through a memory
// input made under the current root.
inline ZuiIPlug* memoryPlate(const float* pixels, int W, int H) {
    ZuiMemIn* in = new ZuiMemIn;
    in->setParent(ZuiNode::getRoot());
    in->getCMemPtr()->set(static_cast<void*>(const_cast<float*>(pixels)));
    in->getWidth()->set(W);
    in->getHeight()->set(H);
    in->getBytes()->set(4);
    in->getActive()->set(15);
    in->getPacked()->set(0);
    return in->getOut();
}

// The same for pixels moved into `store` (a list, so that the pixels of earlier plates stay
// where they are), which keeps them as long as it lives.
inline ZuiIPlug* memoryPlate(std::list<std::vector<float>>& store, std::vector<float> pixels,
                             int W, int H) {
    store.push_back(std::move(pixels));
    return memoryPlate(store.back().data(), W, H);
}

// Pixels kept for the whole program, for plates that nodes of a test's document still read
// after the test's own variables are gone.
inline std::vector<float>& keptForProgram(std::vector<float> pixels) {
    static std::list<std::vector<float>> kept;
    kept.push_back(std::move(pixels));
    return kept.back();
}

// A W x H plate of pixels kept for the whole program.
inline ZuiIPlug* programPlate(std::vector<float> pixels, int W, int H) {
    return memoryPlate(keptForProgram(std::move(pixels)).data(), W, H);
}

// The same with pixels fill(x, y, p) gives: the four values p of the pixel centred at (x, y).
template <class F> ZuiIPlug* filledPlate(int W, int H, F&& fill) {
    std::vector<float> px(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) fill(x + 0.5, y + 0.5, &px[(size_t(y) * W + x) * 4]);
    return programPlate(std::move(px), W, H);
}

// Opaque grey noise from `seed`, mid-grey on average, reaching past black and white.
inline std::vector<float> noisePixels(uint32_t seed, int W, int H) {
    ZuiRand rand(seed);
    std::vector<float> px(size_t(W) * H * 4);
    for (size_t i = 0; i < size_t(W) * H; i++) {
        px[i * 4] = 1;
        px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] =
            float(0.5 + 2.75 * (rand.sample() / 4294967296.0 - 0.5));
    }
    return px;
}

// Opaque soft dots over a flat 0.1 grey: Gaussians 0.8 high, of sigma `sigma` pixels, centred
// at continuous points (pixel j covers [j, j + 1)).
inline std::vector<float> softDotPixels(int W, int H,
                                        const std::vector<std::pair<double, double>>& dots,
                                        double sigma) {
    std::vector<float> px(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double v = 0.1;
            for (const auto& d : dots) {
                const double dx = x + 0.5 - d.first, dy = y + 0.5 - d.second;
                v += 0.8 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
            float* p = &px[(size_t(y) * W + x) * 4];
            p[0] = 1;
            p[1] = p[2] = p[3] = float(v);
        }
    return px;
}

// The whole W x H frame of `out` in float.
inline std::vector<float> pullFloat(ZuiIPlug* out, int W, int H) {
    Puller p(out);
    p.begin(ZuiIRect(0, 0, W, H), 15);
    EXPECT_TRUE(p.pullAll());
    std::vector<float> v(size_t(W) * H * 4);
    std::memcpy(v.data(), p.color.data(), v.size() * sizeof(float));
    return v;
}

// The noise of `seed` blurred to a correlation length of about two pixels, pulled once and
// served from memory (kept in `store`), so that every frame reads the same still pixels.
inline ZuiIPlug* blurredNoisePlate(std::list<std::vector<float>>& store, uint32_t seed, int W,
                                   int H) {
    ZuiIPlug* blurred = Blur(memoryPlate(store, noisePixels(seed, W, H), W, H), "7.5", "7.5",
                             "1", "gauss", "gauss", "rgba");
    return memoryPlate(store, pullFloat(blurred, W, H), W, H);
}

// The centroid, within `r` pixels of (x, y), of what channel `channel` of a float pull of width
// W holds above a flat 0.1; (-1, -1) when nothing there does.
inline std::pair<double, double> centroidAboveGrey(const Puller& p, int W, int channel, double x,
                                                   double y, double r) {
    const float* v = reinterpret_cast<const float*>(p.color.data());
    const int H = int(p.color.size() / (size_t(W) * 16));
    double sw = 0, sx = 0, sy = 0;
    for (int j = 0; j < H; j++)
        for (int i = 0; i < W; i++) {
            const double dx = i + 0.5 - x, dy = j + 0.5 - y;
            if (dx * dx + dy * dy > r * r) continue;
            const double w = std::max(0.0, double(v[(size_t(j) * W + i) * 4 + channel]) - 0.1);
            sw += w;
            sx += w * (i + 0.5);
            sy += w * (j + 0.5);
        }
    return sw > 0 ? std::make_pair(sx / sw, sy / sw) : std::make_pair(-1.0, -1.0);
}

// The colour bytes of a W x H pass at `bytes` per sample with three samples left after every
// row (the row skip of pullWithWorkers), as values 0..1 (float samples as they are).
inline std::vector<double> passValues(const std::vector<unsigned char>& color, int W, int H,
                                      int bytes) {
    std::vector<double> values(size_t(W) * H * 4);
    for (size_t i = 0; i < values.size(); i++) {
        const size_t at = (i / (W * 4) * (W * 4 + 3) + i % (W * 4)) * size_t(bytes);
        if (bytes == 1) {
            values[i] = color[at] / 255.0;
        } else if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, &color[at], 2);
            values[i] = v / 65535.0;
        } else {
            float v;
            std::memcpy(&v, &color[at], 4);
            values[i] = v;
        }
    }
    return values;
}

// The largest difference between two lists of values of the same length.
inline double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double apart = 0;
    for (size_t i = 0; i < a.size(); i++) apart = std::max(apart, std::fabs(a[i] - b[i]));
    return apart;
}
