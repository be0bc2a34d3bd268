// The sample conversions every reader and writer shares at the file boundary (ZuSamples.h):
// bit fields widened to 8 bits, and colour multiplied by alpha on reading a straight file and
// divided by it on writing one, at every sample type, with their rounding and their edges.
#include "ZuSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

TEST(FileSamples, FieldsWidenByRepeatingTheirBitsAndNarrowByRounding) {
    const struct {
        uint32_t v;
        int bits;
        int want;
    } cases[] = {
        {31, 5, 255}, {30, 5, 247}, {17, 5, 140}, {1, 5, 8},   {0, 5, 0},   {34, 6, 138},
        {63, 6, 255}, {1, 1, 255},  {5, 3, 182},  {1, 2, 85},  {15, 4, 255}, {200, 8, 200},
        {3, 10, 1},   {1020, 10, 254}, {512, 10, 128}, {1023, 10, 255}, {65535, 16, 255},
        {0xFFFFFFFFu, 32, 255}, {0x80, 5, 0}, // bits above the field are not the field's
    };
    for (const auto& c : cases) EXPECT_EQ(zuWidenTo8(c.v, c.bits), c.want) << c.v << " of " << c.bits;
}

// Pixels alpha first. Premultiplying rounds to the nearest value; unpremultiplying rounds too,
// holds integers to full scale (colour above its alpha) and gives colour 0 where alpha is 0;
// a premultiplied pixel divided and multiplied again comes back within one code, and exactly
// at 8 bits where its colour is at most its alpha.
template <class T> struct Scale;
template <> struct Scale<uint8_t> { static constexpr double full = 255; };
template <> struct Scale<uint16_t> { static constexpr double full = 65535; };
template <> struct Scale<float> { static constexpr double full = 1; };

template <class T> class AlphaAssociation : public ::testing::Test {};
typedef ::testing::Types<uint8_t, uint16_t, float> SampleTypes;
TYPED_TEST_SUITE(AlphaAssociation, SampleTypes);

TYPED_TEST(AlphaAssociation, MultipliedOnReadingDividedOnWriting) {
    typedef TypeParam T;
    const double full = Scale<T>::full;
    auto at = [&](double unit) { return std::is_floating_point<T>::value ? T(unit) : T(std::lround(unit * full)); };
    // Alpha, blue, green, red; grey with alpha is alpha, grey.
    std::vector<T> rgba = {at(0.5), at(1.0), at(0.2), at(0.0), at(0.0), at(0.7), at(0.3), at(1.0),
                           at(1.0), at(0.6), at(0.4), at(0.25)};
    const std::vector<T> straight = rgba;
    zuPremultiply(rgba.data(), 3, 4, 1, 4);
    for (size_t i = 0; i < rgba.size(); i++) {
        const double a = double(straight[i / 4 * 4]) / full, want = i % 4 == 0 ? a : double(straight[i]) / full * a;
        EXPECT_NEAR(double(rgba[i]) / full, want, std::is_floating_point<T>::value ? 1e-7 : 0.5 / full) << i;
    }
    // Alpha 0 took the colour to 0; dividing gives 0 there and the straight colour elsewhere.
    EXPECT_EQ(rgba[5], T(0));
    std::vector<T> back = rgba;
    zuUnpremultiply(back.data(), 3, 4, 1, 4);
    for (size_t i = 0; i < back.size(); i++) {
        if (i / 4 == 1 && i % 4) {
            EXPECT_EQ(back[i], T(0)) << i;
            continue;
        }
        EXPECT_NEAR(double(back[i]), double(straight[i]), std::is_floating_point<T>::value ? 1e-6 : 1.0) << i;
    }
    // Grey with alpha: only the grey moves.
    std::vector<T> grey = {at(0.5), at(0.5), at(1.0), at(0.2)};
    zuPremultiply(grey.data(), 2, 2, 1, 2);
    EXPECT_EQ(grey[0], at(0.5));
    EXPECT_EQ(grey[2], at(1.0));
    EXPECT_NEAR(double(grey[1]) / full, 0.25, 0.5 / full + 1e-7);
    EXPECT_NEAR(double(grey[3]) / full, 0.2, 0.5 / full + 1e-7);
    // A colour above its alpha (not premultiplied) is held to full scale when divided.
    std::vector<T> over = {at(0.25), at(0.5), at(0.5), at(0.5)};
    zuUnpremultiply(over.data(), 1, 4, 1, 4);
    if (!std::is_floating_point<T>::value) {
        EXPECT_EQ(over[1], at(1.0));
    }
}

// Rows of 16-bit pixels of four samples are multiplied several pixels at a time where the
// processor allows: every alpha, with colours at the rounding edges and around the alpha, in
// rows whose lengths leave every tail, gives what one pixel at a time gives.
TEST(FileSamples, SixteenBitRowsMultiplyAsSinglePixelsDo) {
    const int rowPixels = 11; // two runs of four and a tail of three
    std::vector<uint16_t> row(4 * rowPixels), one(4 * rowPixels);
    int off = 0;
    for (uint32_t a = 0; a < 65536; a++) {
        const uint32_t colours[] = {0,     1,     2, 32767, 32768,         32769,
                                    65534, 65535, a, a / 2, a ? a - 1 : 1, a < 65535 ? a + 1 : 3};
        for (int i = 0; i < rowPixels; i++) {
            row[4 * i] = uint16_t(a);
            for (int c = 1; c < 4; c++) row[4 * i + c] = uint16_t(colours[(3 * i + c) % 12]);
        }
        one = row;
        for (int i = 0; i < rowPixels; i++) zuPremultiply(&one[4 * i], 1, 4, 1, 4);
        for (size_t start = 0; start < 2; start++) {
            std::vector<uint16_t> r = row;
            zuPremultiply(&r[4 * start], size_t(rowPixels) - start, 4, 1, 4);
            for (size_t k = 4 * start; k < r.size(); k++)
                if (r[k] != one[k] && off++ < 5)
                    ADD_FAILURE() << "alpha " << a << " sample " << k << " from pixel " << start
                                  << ": " << r[k] << " instead of " << one[k];
        }
    }
}

// Rows mixing opaque pixels with others, at 8 and 16 bits: a run of pixels all opaque keeps
// its colour, and a run holding one pixel that is not (alpha one below full, or only one of
// its bytes full) is multiplied, each pixel as it would be alone. Reordered straight from a
// file's RGBA as well, where the processor allows.
template <class T> void mixedOpacityRowsMultiplyAsSinglePixelsDo() {
    const T full = T(~T(0));
    const T alphas[] = {full, full, full, T(full - 1), T(full & 0xFF00u), T(0xFF), 0, T(full / 3)};
    const int rowPixels = 37; // runs of eight and four pixels, and a tail
    uint32_t seed = 7;
    int off = 0;
    for (int turn = 0; turn < 400; turn++) {
        std::vector<T> row(4 * size_t(rowPixels));
        for (size_t k = 0; k < row.size(); k++) {
            seed = seed * 1664525u + 1013904223u;
            // Most rows all opaque but a pixel or two; colours anywhere, full included.
            row[k] = k % 4 ? T(seed >> 13) : (seed >> 28) < 13 ? full : alphas[(seed >> 8) % 8];
        }
        std::vector<T> one = row, many = row;
        for (int i = 0; i < rowPixels; i++) zuPremultiply(&one[4 * size_t(i)], 1, 4, 1, 4);
        zuPremultiply(many.data(), size_t(rowPixels), 4, 1, 4);
        // The pixels the vector steps reorder from the file's order (red, green, blue, alpha)
        // and multiply; none without AVX2.
        std::vector<T> fromFile;
#if ZU_AVX2_PREMULTIPLY
        if (zuHaveAvx2()) {
            std::vector<T> rgba(row.size());
            for (size_t i = 0; i < row.size(); i += 4)
                for (int c = 0; c < 4; c++) rgba[i + size_t(c)] = row[i + 3 - size_t(c)];
            fromFile.resize(row.size());
            const size_t done =
                zuPremultiplyAvx2<T, true>(fromFile.data(), rgba.data(), size_t(rowPixels));
            fromFile.resize(4 * done);
        }
#endif
        for (size_t k = 0; k < row.size(); k++) {
            if (many[k] != one[k] && off++ < 5)
                ADD_FAILURE() << sizeof(T) * 8 << "-bit turn " << turn << " sample " << k << ": "
                              << +many[k] << " instead of " << +one[k];
            if (k < fromFile.size() && fromFile[k] != one[k] && off++ < 5)
                ADD_FAILURE() << sizeof(T) * 8 << "-bit from the file's order, turn " << turn
                              << " sample " << k << ": " << +fromFile[k] << " instead of "
                              << +one[k];
        }
    }
}

TEST(FileSamples, RowsMixingOpaquePixelsMultiplyAsSinglePixelsDo) {
    mixedOpacityRowsMultiplyAsSinglePixelsDo<uint8_t>();
    mixedOpacityRowsMultiplyAsSinglePixelsDo<uint16_t>();
}

TEST(FileSamples, EveryEightBitPremultipliedPixelSurvivesTheStraightFile) {
    int off = 0;
    for (int a = 0; a < 256; a++)
        for (int c = 0; c <= a; c++) {
            uint8_t p[2] = {uint8_t(a), uint8_t(c)};
            zuUnpremultiply(p, 1, 2, 1, 2);
            zuPremultiply(p, 1, 2, 1, 2);
            if (p[1] != c && off++ < 5) ADD_FAILURE() << "alpha " << a << " colour " << c << " came back " << int(p[1]);
        }
}

} // namespace
