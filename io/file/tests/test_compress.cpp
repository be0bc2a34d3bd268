// Tile compressors: the coded byte sequences worked out by hand, the plain fallback, round
// trips over every compressor, sample size, channel count, mask and tile shape, and corrupt
// or truncated payloads, which must fail (or decode to the tile's size) without reading past
// the payload (run under the sanitizer build).
#include "ILcompress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Comp = std::unique_ptr<ILcompressor>;

Comp make(int id, int channels, unsigned mask, int bytes) {
    Comp c(ILcompressor::find(id));
    if (c) c->init(channels, mask, bytes);
    return c;
}

Bytes code(ILcompressor& c, const Bytes& in, int w, int h, int stride = 0) {
    Bytes out(size_t(w) * h * c.channels() * c.getBytes() + 16);
    int n = c.deflate(out.data(), in.data(), w, h, stride, 0);
    EXPECT_GE(n, 0);
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

TEST(Compressors, Registry) {
    EXPECT_EQ(ILcompressor::find(4), nullptr);
    Comp a(ILcompressor::find(1)), b(ILcompressor::find(1));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    const char* names[] = {"Pack", "RLE", "QRL", "QR4"};
    for (int id = 0; id < 4; id++) {
        Comp c(ILcompressor::find(id));
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->name(), names[id]);
        EXPECT_EQ(c->getId(), id);
        Comp d(c->dup());
        EXPECT_STREQ(d->name(), names[id]);
    }
    // A compressor made with a registered id does not replace the prototype.
    Comp c = make(1, 3, 5, 2);
    EXPECT_EQ(c->selected(), 2);
    EXPECT_EQ(c->getBytes(), 2);
}

TEST(Compressors, CodedSequences) {
    struct Case {
        const char* what;
        int id, channels;
        unsigned mask;
        int bytes, w, h;
        Bytes in, coded;
    };
    Bytes equal130(130, 0x5A);
    Bytes row5;
    for (int i = 0; i < 5; i++) row5.insert(row5.end(), {1, 2, 3, 4});
    Bytes qrl4;
    for (int i = 0; i < 4; i++) qrl4.insert(qrl4.end(), {9, 1, 2, 3});
    Bytes cc(20, 0xCC);
    Bytes lit = {1, 2, 2, 3};
    lit.insert(lit.end(), cc.begin(), cc.end());
    // Rows of one repeated pixel: coded as the same samples one by one would be, a run
    // going on across rows and through the 128-sample packet limit.
    Bytes flat300(300, 0x5A);
    Bytes pairThenFlat = {1, 2, 3, 3, 3, 3, 3, 3};
    Bytes flatPixels, flatPixelsCoded;
    for (int i = 0; i < 2 * 65; i++) flatPixels.insert(flatPixels.end(), {7, 9});
    for (int plane = 0; plane < 2; plane++)
        flatPixelsCoded.insert(flatPixelsCoded.end(), {0xFF, uint8_t(plane ? 9 : 7), 0x81, uint8_t(plane ? 9 : 7)});
    Bytes flatAfterLiteral = {4, 5, 6, 7, 8, 8, 8, 8, 8, 9, 9, 9};
    const Case cases[] = {
        {"RLE runs and a literal", 1, 1, 1, 1, 9, 1, {1, 1, 1, 2, 3, 4, 4, 4, 4}, {0x82, 1, 1, 2, 3, 0x83, 4}},
        {"RLE two equal bytes at the start", 1, 1, 1, 1, 10, 1, {0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB},
         {0x81, 0xAA, 0x87, 0xBB}},
        {"RLE pair inside a literal, third byte ends it", 1, 1, 1, 1, 24, 1, lit, {3, 1, 2, 2, 3, 0x93, 0xCC}},
        {"RLE 130 equal bytes", 1, 1, 1, 1, 130, 1, equal130, {0xFF, 0x5A, 0x81, 0x5A}},
        {"RLE planes from the high byte", 1, 1, 1, 2, 4, 1, {0x00, 0x12, 0x00, 0x12, 0x00, 0x12, 0x00, 0x12},
         {0x83, 0x12, 0x83, 0x00}},
        {"RLE planes per selected channel", 1, 3, 5, 1, 3, 1, {7, 0, 8, 7, 0, 8, 7, 0, 8}, {0x82, 7, 0x82, 8}},
        {"RLE flat rows across rows and packets", 1, 1, 1, 1, 100, 3, flat300, {0xFF, 0x5A, 0xFF, 0x5A, 0xAB, 0x5A}},
        {"RLE flat row after a literal ending in a pair", 1, 1, 1, 1, 4, 2, pairThenFlat, {1, 1, 2, 0x85, 3}},
        {"RLE flat rows of two-channel pixels", 1, 2, 3, 1, 65, 2, flatPixels, flatPixelsCoded},
        {"RLE flat rows between literal and varied rows", 1, 1, 1, 1, 3, 4, flatAfterLiteral,
         {3, 4, 5, 6, 7, 0x84, 8, 0x82, 9}},
        {"Pack 16-bit big-endian", 0, 1, 1, 2, 1, 1, {0x34, 0x12}, {0x12, 0x34}},
        {"Pack selected channels", 0, 4, 5, 1, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 5, 7}},
        {"Pack float reversed", 0, 1, 1, 4, 1, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"QR4 five equal pixels", 3, 4, 15, 1, 5, 1, row5, {0x84, 1, 2, 3, 4}},
        {"QRL colour then alpha", 2, 4, 15, 1, 4, 1, qrl4, {0x83, 1, 2, 3, 0x83, 9}},
        {"QRL colour only", 2, 4, 14, 1, 4, 1, qrl4, {0x83, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Comp k = make(c.id, c.channels, c.mask, c.bytes);
        EXPECT_EQ(code(*k, c.in, c.w, c.h), c.coded);
    }
}

TEST(Compressors, IncompressibleTilesAreStoredPlain) {
    // Every byte differs from the one before: no coder gains anything.
    Bytes in(64);
    for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t(i * 37 + 11);
    for (int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        Comp k = make(id, 4, 15, 1);
        Bytes coded = code(*k, in, 4, 4);
        EXPECT_EQ(coded, in); // Pack of 1-byte samples, all channels: the bytes as they are
        Bytes back(in.size());
        EXPECT_EQ(k->inflate(back.data(), coded.data(), int(coded.size()), 4, 4, 0, 0), 64);
        EXPECT_EQ(back, in);
    }
    // Little-endian samples (flag set) are left in their stored order.
    Comp p = make(0, 1, 1, 2);
    Bytes stored = {0x12, 0x34};
    uint16_t v = 0;
    ASSERT_EQ(p->inflate(&v, stored.data(), 2, 1, 1, 0, 1), 2);
    EXPECT_EQ(v, 0x3412);
    ASSERT_EQ(p->inflate(&v, stored.data(), 2, 1, 1, 0, 0), 2);
    EXPECT_EQ(v, 0x1234);
    // A bad sample size is refused.
    Comp bad = make(1, 1, 1, 3);
    Bytes out(16);
    EXPECT_EQ(bad->deflate(out.data(), in.data(), 2, 2, 0, 0), -1);
}

// Tile content of a kind: noise, flat, or runs with some noise.
Bytes content(int kind, size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        if (kind == 0)
            b[i] = uint8_t(rng());
        else if (kind == 1)
            b[i] = 0x40;
        else
            b[i] = (i / 37) % 3 == 0 ? uint8_t(rng()) : uint8_t(i / 50);
    }
    return b;
}

TEST(Compressors, RoundTripEveryCase) {
    std::mt19937 rng(7);
    struct Shape {
        int w, h, stride;
    };
    const Shape shapes[] = {{1, 1, 0}, {7, 3, 9}, {130, 2, 0}, {64, 64, 64}};
    for (int id = 0; id < 4; id++)
        for (int bytes : {1, 2, 4})
            for (int channels : {1, 2, 3, 4, 5})
                for (unsigned mask = 1; mask < (1u << channels); mask++)
                    for (const Shape& s : shapes)
                        for (int kind = 0; kind < 3; kind++) {
                            Comp k = make(id, channels, mask, bytes);
                            size_t pixel = size_t(channels) * bytes;
                            int stride = s.stride > 0 ? s.stride : s.w;
                            Bytes in = content(kind, size_t(stride) * s.h * pixel, rng);
                            Bytes coded = code(*k, in, s.w, s.h, s.stride);
                            long plain = long(s.w) * s.h * k->selected() * bytes;
                            ASSERT_LE(long(coded.size()), plain);
                            Bytes out(in.size(), 0xEE);
                            int n = k->inflate(out.data(), coded.data(), int(coded.size()), s.w, s.h, s.stride, 0);
                            ASSERT_EQ(n, long(s.w) * s.h * long(pixel))
                                << "id " << id << " bytes " << bytes << " channels " << channels << " mask " << mask;
                            for (int y = 0; y < s.h; y++)
                                for (int x = 0; x < s.w; x++)
                                    for (int c = 0; c < channels; c++) {
                                        if (!(mask & (1u << c))) continue;
                                        size_t at = (size_t(y) * stride + x) * pixel + size_t(c) * bytes;
                                        ASSERT_EQ(std::memcmp(&out[at], &in[at], size_t(bytes)), 0)
                                            << "id " << id << " bytes " << bytes << " channels " << channels
                                            << " mask " << mask << " at " << x << "," << y << " channel " << c;
                                    }
                        }
}

TEST(Compressors, CorruptAndTruncatedPayloadsNeverOverrun) {
    std::mt19937 rng(11);
    // Tiles of odd shapes too, with rows wider than the tile: the output block is exactly
    // the tile, so a sample written past a row's end or the last row is caught.
    struct Shape {
        int w, h, stride;
    };
    const Shape shapes[] = {{40, 6, 0}, {7, 5, 9}, {1, 9, 0}, {129, 1, 0}};
    for (const Shape& s : shapes)
        for (int id = 1; id < 4; id++)
            for (int bytes : {1, 2}) {
                SCOPED_TRACE("shape " + std::to_string(s.w) + "x" + std::to_string(s.h) + " id " + std::to_string(id));
                Comp k = make(id, 4, 15, bytes);
                const int w = s.w, h = s.h, stride = s.stride > 0 ? s.stride : s.w;
                Bytes in = content(1 + (w + id) % 2, size_t(stride) * h * 4 * bytes, rng);
                Bytes coded = code(*k, in, w, h, s.stride);
                const int whole = w * h * 4 * bytes;
                Bytes out(in.size());
                // Every shorter payload, each in a block of exactly its size. RLE leaves the
                // samples decoded before the cut in place: a longer payload, never fewer, and
                // no sample but the right one.
                long kept = 0;
                for (size_t n = 0; n < coded.size(); n++) {
                    std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
                    std::memcpy(cut.get(), coded.data(), n);
                    if (id == 1) std::fill(out.begin(), out.end(), uint8_t(~in[0]));
                    int r = k->inflate(out.data(), cut.get(), int(n), w, h, s.stride, 0);
                    EXPECT_TRUE(r == -1 || r == whole) << n;
                    if (id != 1 || r != -1) continue;
                    long right = 0;
                    for (int y = 0; y < h; y++)
                        for (long b = 0; b < long(w) * 4 * bytes; b++) {
                            const size_t at = size_t(y) * size_t(stride) * 4 * size_t(bytes) + size_t(b);
                            if (out[at] == in[at]) right++;
                            else EXPECT_EQ(out[at], uint8_t(~in[0])) << "cut " << n << " byte " << at;
                        }
                    EXPECT_GE(right, kept) << "cut " << n;
                    if (n >= coded.size() / 2) {
                        EXPECT_GE(right, long(w) * h) << "cut " << n;
                    }
                    kept = right;
                }
                // Random damage: counts that run past the row or the payload.
                for (int trial = 0; trial < 300 && !coded.empty(); trial++) {
                    std::unique_ptr<uint8_t[]> bad(new uint8_t[coded.size()]);
                    std::memcpy(bad.get(), coded.data(), coded.size());
                    for (int j = 0; j < 3; j++) bad[rng() % coded.size()] = uint8_t(rng());
                    int r = k->inflate(out.data(), bad.get(), int(coded.size()), w, h, s.stride, 0);
                    EXPECT_TRUE(r == -1 || r == whole);
                }
            }
    // A QR4 repeat longer than the row is refused.
    Comp q = make(3, 4, 15, 1);
    Bytes bad = {0x85, 1, 2, 3, 4};
    Bytes out(16);
    EXPECT_EQ(q->inflate(out.data(), bad.data(), 5, 4, 1, 0, 0), -1);
    // A Pack payload of the wrong length is refused.
    Comp p = make(0, 4, 15, 1);
    EXPECT_EQ(p->inflate(out.data(), bad.data(), 5, 4, 1, 0, 0), -1);
}

} // namespace
