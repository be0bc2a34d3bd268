// Pixel reordering helpers: each family on a few pixels, the unrolled passes with their
// remainders, and n of 0.
#include "FLreorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes count up from 1, so byte i holds i + 1. The longest row asked for is (9 + 1) * 16 = 160
// bytes, below the wrap at 256, so values stay distinct and a misplaced byte shows.
Bytes seq(int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) b[size_t(i)] = uint8_t(i + 1);
    return b;
}

// Reversing whole pixels of `span` bytes, or samples of `size` bytes within pixels of `count`.
Bytes reversed(const Bytes& in, int span) {
    Bytes out = in;
    // Stops before a span that would run past the end, so an incomplete last pixel keeps its
    // copied bytes and empty input gives empty output.
    for (size_t i = 0; i + span <= out.size(); i += span) std::reverse(out.begin() + long(i), out.begin() + long(i) + span);
    return out;
}
// Sample order turns round while the bytes inside each sample keep theirs: with count 4 and size
// 2, bytes 1 2 3 4 5 6 7 8 become 7 8 5 6 3 4 1 2. Reading from `in` and writing to `out` keeps a
// sample from being overwritten before it is fetched.
Bytes samplesReversed(const Bytes& in, int count, int size) {
    Bytes out = in;
    int pixel = count * size;
    for (size_t p = 0; p + pixel <= in.size(); p += pixel)
        for (int s = 0; s < count; s++)
            std::memcpy(&out[p + size_t(s * size)], &in[p + size_t((count - 1 - s) * size)], size_t(size));
    return out;
}

TEST(Reorder, Reversals) {
    struct Case {
        const char* name;
        void (*fn)(void*, int);
        int pixelBytes;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        Bytes (*expect)(const Bytes&);
    };
    // The ns rows expect only the sample order to change, so with one sample per pixel (a2a16ns,
    // a2a32ns) the data must come back as it was. The other rows expect the bytes of the whole
    // pixel reversed.
    const Case cases[] = {
        {"rgba2abgr", FLrgba2abgr, 4, [](const Bytes& b) { return reversed(b, 4); }},
        {"rgba2abgr16s", FLrgba2abgr16s, 8, [](const Bytes& b) { return reversed(b, 8); }},
        {"rgba2abgr16", FLrgba2abgr16, 8, [](const Bytes& b) { return reversed(b, 8); }},
        {"rgba2abgr16ns", FLrgba2abgr16ns, 8, [](const Bytes& b) { return samplesReversed(b, 4, 2); }},
        {"rgba2abgr32s", FLrgba2abgr32s, 16, [](const Bytes& b) { return reversed(b, 16); }},
        {"rgba2abgr32", FLrgba2abgr32, 16, [](const Bytes& b) { return reversed(b, 16); }},
        {"rgba2abgr32ns", FLrgba2abgr32ns, 16, [](const Bytes& b) { return samplesReversed(b, 4, 4); }},
        {"rgb2bgr", FLrgb2bgr, 3, [](const Bytes& b) { return reversed(b, 3); }},
        {"rgb2bgr16s", FLrgb2bgr16s, 6, [](const Bytes& b) { return reversed(b, 6); }},
        {"rgb2bgr16", FLrgb2bgr16, 6, [](const Bytes& b) { return reversed(b, 6); }},
        {"rgb2bgr16ns", FLrgb2bgr16ns, 6, [](const Bytes& b) { return samplesReversed(b, 3, 2); }},
        {"rgb2bgr32s", FLrgb2bgr32s, 12, [](const Bytes& b) { return reversed(b, 12); }},
        {"rgb2bgr32", FLrgb2bgr32, 12, [](const Bytes& b) { return reversed(b, 12); }},
        {"rgb2bgr32ns", FLrgb2bgr32ns, 12, [](const Bytes& b) { return samplesReversed(b, 3, 4); }},
        {"ab2ba", FLab2ba, 2, [](const Bytes& b) { return reversed(b, 2); }},
        {"ab2ba16s", FLab2ba16s, 4, [](const Bytes& b) { return reversed(b, 4); }},
        {"ab2ba16", FLab2ba16, 4, [](const Bytes& b) { return reversed(b, 4); }},
        {"ab2ba16ns", FLab2ba16ns, 4, [](const Bytes& b) { return samplesReversed(b, 2, 2); }},
        {"ab2ba32s", FLab2ba32s, 8, [](const Bytes& b) { return reversed(b, 8); }},
        {"ab2ba32", FLab2ba32, 8, [](const Bytes& b) { return reversed(b, 8); }},
        {"ab2ba32ns", FLab2ba32ns, 8, [](const Bytes& b) { return samplesReversed(b, 2, 4); }},
        {"a2a16s", FLa2a16s, 2, [](const Bytes& b) { return reversed(b, 2); }},
        {"a2a16", FLa2a16, 2, [](const Bytes& b) { return reversed(b, 2); }},
        {"a2a16ns", FLa2a16ns, 2, [](const Bytes& b) { return b; }},
        {"a2a32s", FLa2a32s, 4, [](const Bytes& b) { return reversed(b, 4); }},
        {"a2a32", FLa2a32, 4, [](const Bytes& b) { return reversed(b, 4); }},
        {"a2a32ns", FLa2a32ns, 4, [](const Bytes& b) { return b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9 pixels: a whole unrolled pass plus a remainder for every unrolling; one pixel more
        // past n stays untouched.
        for (int n : {0, 1, 9}) {
            Bytes in = seq((n + 1) * c.pixelBytes);
            // The functions work in place, so `in` is kept as the source for the expected bytes.
            Bytes out = in;
            c.fn(out.data(), n);
            Bytes head(in.begin(), in.begin() + n * c.pixelBytes);
            Bytes want = c.expect(head);
            // The spare pixel is appended unchanged, so a write beyond n pixels makes the
            // comparison fail; with n of 0 the whole buffer must equal the input.
            want.insert(want.end(), in.begin() + n * c.pixelBytes, in.end());
            EXPECT_EQ(out, want) << "n = " << n;
        }
    }
}

TEST(Reorder, GivenExamples) {
    Bytes b = seq(8);
    FLrgba2abgr(b.data(), 2);
    EXPECT_EQ(b, (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));

    // Compared as 16-bit values: reversing the whole pixel's bytes would give 0x0807 in s[0], not
    // 0x0708.
    uint16_t s[4] = {0x0102, 0x0304, 0x0506, 0x0708};
    FLrgba2abgr16ns(s, 1);
    EXPECT_EQ(s[0], 0x0708);
    EXPECT_EQ(s[1], 0x0506);
    EXPECT_EQ(s[2], 0x0304);
    EXPECT_EQ(s[3], 0x0102);

    // Each result is 255 minus an input: 0xFF - 0x20, 0xFF - 0x30, 0xFF - 0x10. The fourth byte,
    // 0x40, does not enter into them.
    Bytes c = {0x10, 0x20, 0x30, 0x40};
    FLcmyk2bgr(c.data(), 1);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 3), (Bytes{0xDF, 0xCF, 0xEF}));
}

TEST(Reorder, Reductions) {
    // rgba2bgr with n = 9: an unrolled pass of 8 and one pixel more; 27 bytes result.
    Bytes b = seq(36);
    // Four bytes shrink to three in the same buffer, dropping the first of each pixel: for i = 1,
    // bytes 5 6 7 8 leave 8 7 6 at offsets 3 to 5.
    FLrgba2bgr(b.data(), 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(b[size_t(3 * i)], 4 * i + 4);
        EXPECT_EQ(b[size_t(3 * i + 1)], 4 * i + 3);
        EXPECT_EQ(b[size_t(3 * i + 2)], 4 * i + 2);
    }
    EXPECT_EQ(b[27], 28); // input bytes past the output stay

    // Keeps the second byte of each pair, packed at the front.
    Bytes ab = seq(6);
    FLab2b(ab.data(), 3);
    EXPECT_EQ(Bytes(ab.begin(), ab.begin() + 3), (Bytes{2, 4, 6}));

    Bytes inv = {0, 1, 128, 255, 7, 200, 3};
    FLinvert(inv.data(), 7);
    EXPECT_EQ(inv, (Bytes{255, 254, 127, 0, 248, 55, 252}));
    uint16_t i16[3] = {0, 1000, 65535};
    FLinvert16(i16, 3);
    EXPECT_EQ(i16[0], 65535);
    EXPECT_EQ(i16[1], 64535);
    EXPECT_EQ(i16[2], 0);
    float f[2] = {0.25f, 1.0f};
    // The second argument is the value subtracted from: 2.0 - 0.25 = 1.75.
    FLinvert32(f, 2.0f, 2);
    EXPECT_FLOAT_EQ(f[0], 1.75f);
    EXPECT_FLOAT_EQ(f[1], 1.0f);

    // CMYK with alpha: c4, m - c1, m - c2, m - c0, at every depth.
    Bytes k8 = {10, 20, 30, 40, 50, 1, 2, 3, 4, 5};
    // The fourth sample of each pixel (40, then 4) is dropped, so five bytes pack into four and
    // the second pixel's result starts at offset 4, though its input starts at 5.
    FLcmyka2abgr(k8.data(), 2);
    EXPECT_EQ(Bytes(k8.begin(), k8.begin() + 8), (Bytes{50, 235, 225, 245, 5, 253, 252, 254}));
    uint16_t k16[5] = {10, 20, 30, 40, 50};
    FLcmyka2abgr16(k16, 1);
    EXPECT_EQ(k16[0], 50);
    EXPECT_EQ(k16[1], 65515);
    EXPECT_EQ(k16[2], 65505);
    EXPECT_EQ(k16[3], 65525);
    float k32[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Float samples take their maximum m as an argument, here 1.0, while the 16-bit calls subtract
    // from 65535.
    FLcmyk2bgr32(k32, 1.0f, 1);
    EXPECT_FLOAT_EQ(k32[0], 0.8f);
    EXPECT_FLOAT_EQ(k32[1], 0.7f);
    EXPECT_FLOAT_EQ(k32[2], 0.9f);
    uint16_t c16[4] = {1, 2, 3, 4};
    FLcmyk2bgr16(c16, 1);
    EXPECT_EQ(c16[0], 65533);
    EXPECT_EQ(c16[1], 65532);
    EXPECT_EQ(c16[2], 65534);
    float a32[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    FLcmyka2abgr32(a32, 1.0f, 1);
    // Checks the two ends: the fifth sample moves to the front unchanged, and 1.0 - 0.1 comes
    // last.
    EXPECT_FLOAT_EQ(a32[0], 0.5f);
    EXPECT_FLOAT_EQ(a32[3], 0.9f);
}

} // namespace
