// The 4:2:2 line coder by value: rows encoded with the fixed-point conversion, its carried
// fractions and chroma filter, and the verbatim copy; lines decoded with the black level,
// white and the verbatim placement; and both pixel layouts (four channels A, B, G, R, and
// packed B, G, R) giving the same samples.
#include "FLyuvcodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

typedef std::array<int, 3> YuvRgb;

// A row of pixels from red, green, blue triples in the given layout (alpha 255 when the
// layout has a fourth channel).
std::vector<uint8_t> yuvRow(const std::vector<YuvRgb>& rgb, FLyuvcodec::Layout l) {
    std::vector<uint8_t> px(rgb.size() * size_t(l.step), 255);
    for (size_t i = 0; i < rgb.size(); i++) {
        uint8_t* p = px.data() + i * size_t(l.step);
        p[l.red] = uint8_t(rgb[i][0]), p[l.green] = uint8_t(rgb[i][1]), p[l.blue] = uint8_t(rgb[i][2]);
    }
    return px;
}

std::vector<int> yuvEncoded(const std::vector<YuvRgb>& rgb, bool verbatim,
                            FLyuvcodec::Layout l = FLyuvcodec::ABGR) {
    const std::vector<uint8_t> px = yuvRow(rgb, l);
    std::vector<uint8_t> line(rgb.size() * 2, 0xEE);
    FLyuvcodec::encode(px.data(), int(rgb.size()), verbatim, line.data(), l);
    return std::vector<int>(line.begin(), line.end());
}

std::vector<YuvRgb> yuvRepeat(const std::vector<YuvRgb>& pattern, size_t n) {
    std::vector<YuvRgb> out;
    while (out.size() < n) out.insert(out.end(), pattern.begin(), pattern.end());
    out.resize(n);
    return out;
}

// Red, green, blue of each pixel decoded from 8-bit samples in the given layout.
std::vector<YuvRgb> yuvDecoded(const std::vector<uint8_t>& samples, bool verbatim, FLyuvcodec::Layout l) {
    const int width = int(samples.size() / 2);
    std::vector<uint8_t> px(size_t(width) * size_t(l.step), 0xEE);
    FLyuvcodec::decode(samples.data(), width, verbatim, px.data(), l);
    std::vector<YuvRgb> rgb;
    for (int i = 0; i < width; i++) {
        const uint8_t* p = px.data() + size_t(i) * size_t(l.step);
        rgb.push_back({p[l.red], p[l.green], p[l.blue]});
        if (l.step == 4) {
            EXPECT_EQ(p[0], 0xEE) << "alpha is never written";
        }
    }
    return rgb;
}

} // namespace

// Rows encoded by value: samples Cb Y0 Cr Y1 per pair.
TEST(YuvEncoding, RowsByValue) {
    const YuvRgb k = {0, 0, 0}, r = {255, 0, 0}, g = {0, 255, 0}, b = {0, 0, 255}, w = {255, 255, 255};
    struct Case {
        const char* what;
        std::vector<YuvRgb> pixels;
        bool verbatim;
        std::vector<int> samples;
    } cases[] = {
        {"black", yuvRepeat({k}, 8), false, {128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16}},
        {"white", yuvRepeat({w}, 8), false, {128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235}},
        // The first pair's chroma lacks its left neighbour; fractions carry on.
        {"red", yuvRepeat({r}, 8), false, {99, 81, 211, 81, 90, 82, 240, 81, 91, 82, 240, 81, 90, 82, 240, 81}},
        {"green", yuvRepeat({g}, 8), false, {72, 144, 57, 145, 54, 144, 34, 145, 54, 144, 35, 145, 53, 144, 34, 145}},
        {"blue", yuvRepeat({b}, 8), false, {211, 40, 114, 41, 240, 41, 110, 41, 240, 41, 109, 41, 240, 41, 110, 41}},
        {"white black", yuvRepeat({w, k}, 8), false, {128, 235, 128, 16, 128, 235, 128, 16, 128, 235, 128, 16, 128, 235, 128, 16}},
        // A left pixel weighs a half in its own pair; a right pixel a quarter in its own
        // pair and a quarter in the next.
        {"red left", {k, k, r, k, k, k, k, k}, false, {128, 16, 128, 16, 109, 81, 183, 16, 128, 16, 128, 16, 128, 16, 128, 16}},
        {"red right", {k, k, k, r, k, k, k, k}, false, {128, 16, 128, 16, 118, 16, 155, 81, 119, 16, 156, 16, 128, 16, 128, 16}},
        {"mixed", {{10, 20, 30}, {40, 50, 60}, k, k}, false, {132, 31, 124, 57, 129, 16, 126, 16}},
        // Verbatim: red is luma, green and blue averaged over the pair.
        {"verbatim", {{10, 20, 30}, {40, 51, 61}, {255, 254, 255}, {0, 255, 0}}, true, {35, 10, 45, 40, 254, 255, 127, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yuvEncoded(c.pixels, c.verbatim), c.samples) << c.what;
        // Packed blue, green, red pixels code to the same samples.
        EXPECT_EQ(yuvEncoded(c.pixels, c.verbatim, FLyuvcodec::BGR), c.samples) << c.what << " (BGR)";
    }

    // White: 36/65536 of a level carried from sample to sample adds up to a whole level once
    // in 1821 samples, so only a 1920-pixel row has one luma sample lifted to 236.
    for (int width : {720, 1920}) {
        const std::vector<int> s = yuvEncoded(yuvRepeat({w}, size_t(width)), false);
        int lifted = -1, others = 0;
        for (size_t i = 0; i < s.size(); i++) {
            if (i % 2 == 0) others += s[i] != 128;
            else if (s[i] == 236 && lifted < 0) lifted = int(i / 2);
            else others += s[i] != 235;
        }
        EXPECT_EQ(others, 0) << width;
        EXPECT_EQ(lifted, width == 1920 ? 1820 : -1) << width;
    }
}

// Lines decoded by value, in both layouts: luma under 16 is black, 235 with neutral chroma
// white, the fixed-point sums cut to a byte; verbatim puts Y in red, Cb in green, Cr in blue.
TEST(YuvDecoding, LinesByValue) {
    struct Case {
        const char* what;
        std::vector<uint8_t> samples;
        bool verbatim;
        std::vector<YuvRgb> pixels;
    } cases[] = {
        {"under black", {128, 0, 128, 15}, false, {{0, 0, 0}, {0, 0, 0}}},
        {"black and white", {128, 16, 128, 235}, false, {{0, 0, 0}, {255, 255, 255}}},
        // t = 76310 * 110; red = t + 104635 * 40, green = t - 25690 * -20 - 53294 * 40,
        // blue = t + 132278 * -20, each >> 16.
        {"a colour", {108, 126, 168, 126}, false, {{191, 103, 87}, {191, 103, 87}}},
        {"saturated", {255, 235, 255, 16}, false, {{255, 101, 255}, {202, 0, 255}}},
        {"verbatim", {10, 20, 30, 40}, true, {{20, 10, 30}, {40, 10, 30}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yuvDecoded(c.samples, c.verbatim, FLyuvcodec::ABGR), c.pixels) << c.what;
        EXPECT_EQ(yuvDecoded(c.samples, c.verbatim, FLyuvcodec::BGR), c.pixels) << c.what << " (BGR)";
    }
}
