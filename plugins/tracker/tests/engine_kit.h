// The kit of the correlation engine's tests: frames in memory as the engine reads them, and an
// engine record with its arena, guarded past its end so that a test sees any write beyond
// what cor::needMem counted.
#pragma once

#include "cor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// An 8-bit frame of grey or 4-byte pixels (byte 0 unused, then blue, green, red).
struct EngineFrame {
    int width = 0, height = 0, depth = 1;
    std::vector<unsigned char> pixels;

    EngineFrame(int w, int h, int d, unsigned char fill = 0)
        : width(w), height(h), depth(d), pixels(size_t(w) * size_t(h) * size_t(d), fill) {}
    unsigned char* at(int x, int y) { return pixels.data() + (size_t(y) * width + x) * depth; }
    // Sets every colour byte of pixel (x, y) to v.
    void set(int x, int y, unsigned char v) {
        unsigned char* p = at(x, y);
        for (int c = depth == 1 ? 0 : 1; c < depth; c++) p[c] = v;
    }
    void setRGB(int x, int y, int r, int g, int b) {
        unsigned char* p = at(x, y);
        p[1] = (unsigned char)b;
        p[2] = (unsigned char)g;
        p[3] = (unsigned char)r;
    }
    // Copies the w x h block at (sx, sy) to (dx, dy).
    void copyBlock(int sx, int sy, int w, int h, int dx, int dy) {
        std::vector<unsigned char> block;
        for (int y = 0; y < h; y++)
            block.insert(block.end(), at(sx, sy + y), at(sx, sy + y) + size_t(w) * depth);
        for (int y = 0; y < h; y++)
            std::memcpy(at(dx, dy + y), block.data() + size_t(y) * w * depth, size_t(w) * depth);
    }
    corImage view() const {
        corImage v;
        v.width = width;
        v.height = height;
        v.depth = depth;
        v.rowBytes = long(width) * depth;
        v.pixels = pixels.data();
        return v;
    }
};

// A frame of seeded noise, every colour byte of a pixel alike.
inline EngineFrame noiseFrame(int w, int h, int depth, unsigned seed) {
    EngineFrame f(w, h, depth);
    uint32_t s = seed * 2654435761u + 12345u;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            s = s * 1664525u + 1013904223u;
            f.set(x, y, (unsigned char)(s >> 24));
        }
    return f;
}

// Soft dots: Gaussians of sigma `sigma` pixels centred at continuous points (pixel j covers
// [j, j + 1)), on black.
struct Dot {
    double x, y;
};
inline EngineFrame dotFrame(int w, int h, int depth, const std::vector<Dot>& dots,
                            double sigma = 3) {
    EngineFrame f(w, h, depth);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double v = 0;
            for (const Dot& d : dots) {
                const double dx = x + 0.5 - d.x, dy = y + 0.5 - d.y;
                v += std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
            f.set(x, y, (unsigned char)std::lround(std::min(1.0, v) * 250));
        }
    return f;
}

// An engine record with an arena of exactly cor::needMem bytes, followed by guard bytes.
struct Engine {
    static constexpr size_t guardBytes = 256;
    static constexpr unsigned char guard = 0xA7;
    cor c;
    std::vector<double> store; // 8-aligned
    int64_t size = 0;

    // Sets up on `ref`; false when the set-up failed.
    bool init(const EngineFrame& ref, const corBox& pat, const corBox& search, float step,
              int useFft, int space = 0) {
        size = cor::needMem(&search, useFft);
        store.assign(size_t(size + int64_t(guardBytes)) / 8 + 1, 0.0);
        std::memset(store.data(), guard, store.size() * 8);
        const corImage v = ref.view();
        cor::init(&c, &v, pat, search, step, useFft, store.data(), space);
        return !c.error;
    }
    corMatch correlate(const corBox& box, const EngineFrame& f) {
        const corImage v = f.view();
        return cor::correlate(&c, &box, &v);
    }
    // Nothing past the arena was written, the blocks' guard words are intact, and the arena's
    // trailer holds its mark.
    void expectIntact() const {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(store.data());
        for (size_t i = 0; i < guardBytes; i++)
            ASSERT_EQ(b[size_t(size) + i], guard) << "byte " << i << " past the arena";
        EXPECT_EQ(b[size - 4], 'r');
        EXPECT_EQ(b[size - 3], 's');
        EXPECT_EQ(cor::finit(&c), 0);
    }
};
