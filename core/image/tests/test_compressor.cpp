// Tests of the memory compressor: the copy method, the predictor coder's stream (worked out by
// hand for small blocks, round trips for random ones, counts of one, two and four bytes),
// zlib at level 9, unknown methods, and packed input that is truncated or hostile, which must
// fail without reading or writing outside the buffers.
#include "ZuiCompressor.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Packs with a destination of `room` bytes followed by a guard that must stay untouched.
int pack(int method, const Bytes& in, Bytes& out, int room) {
    Bytes buf(size_t(room) + 64, 0xEE);
    int n = room;
    int r = ZuiCompressor::deflate(method, buf.data(), &n, in.data(), int(in.size()), 0);
    for (size_t i = size_t(room); i < buf.size(); i++)
        EXPECT_EQ(buf[i], 0xEE) << "written past the room at " << i;
    if (r >= 0) {
        EXPECT_EQ(n, r);
        out.assign(buf.begin(), buf.begin() + r);
    }
    return r;
}

int unpack(int method, const Bytes& in, Bytes& out, int room) {
    Bytes buf(size_t(room) + 64, 0xEE);
    int n = room;
    int r = ZuiCompressor::inflate(method, buf.data(), &n, in.data(), int(in.size()));
    for (size_t i = size_t(room); i < buf.size(); i++)
        EXPECT_EQ(buf[i], 0xEE) << "written past the room at " << i;
    if (r >= 0) {
        EXPECT_EQ(n, r);
        out.assign(buf.begin(), buf.begin() + r);
    }
    return r;
}

TEST(Compressor, MethodNames) {
    const char* const expected[] = {"No compression", "Oracle", "Deflate", "Burrows Wheeler"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(ZuiCompressor::compressorNames[i], expected[i]);
    EXPECT_EQ(ZuiCompressor::compressorNames[4], nullptr);
}

TEST(Compressor, CopyTakesTheSmallerLength) {
    Bytes in = {1, 2, 3, 4, 5}, out;
    EXPECT_EQ(pack(0, in, out, 3), 3);
    EXPECT_EQ(out, Bytes({1, 2, 3}));
    EXPECT_EQ(pack(0, in, out, 10), 5);
    EXPECT_EQ(out, in);
    EXPECT_EQ(unpack(0, in, out, 2), 2);
    EXPECT_EQ(out, Bytes({1, 2}));
}

TEST(Compressor, PredictorStreamsWorkedOutByHand) {
    struct Case {
        Bytes in, packed;
    } cases[] = {
        {Bytes(100, 0), {0x00, 0x63}},                     // one guessed run of 100
        {{'a', 'b', 'c'}, {0x01, 0x02, 'a', 'b', 'c'}},    // one unguessed run of 3
        {{0, 0, 5}, {0x00, 0x01, 0x00, 0x05}},             // guessed 2, then unguessed 1
        {Bytes(200, 0), {0x00, 0x81, 0x47}},               // 199 in two bytes
        {Bytes(20000, 0), {0x00, 0x80, 0x80, 0x4E, 0x1F}}, // 19999 = 0x4E1F in four bytes
        {{}, {0x00}},                                      // the mode byte alone
    };
    for (const Case& c : cases) {
        Bytes packed, back;
        ASSERT_EQ(pack(1, c.in, packed, int(c.in.size()) + 16), int(c.packed.size()));
        EXPECT_EQ(packed, c.packed);
        ASSERT_EQ(unpack(1, packed, back, int(c.in.size())), int(c.in.size()));
        EXPECT_EQ(back, c.in);
    }
}

TEST(Compressor, PredictorRoundTrips) {
    std::mt19937 rng(11);
    for (int size : {1, 2, 17, 1000, 70000}) {
        for (int kind = 0; kind < 3; kind++) {
            Bytes in(static_cast<size_t>(size));
            for (size_t i = 0; i < in.size(); i++) {
                if (kind == 0) in[i] = uint8_t(rng()); // noise: mostly unguessed
                if (kind == 1) in[i] = uint8_t(i / 300 % 2 ? 0 : rng() % 4); // long runs
                if (kind == 2) in[i] = uint8_t("abcdefg"[i % 7]); // a pattern the table learns
            }
            Bytes packed, back;
            const int room = size + size / 64 + 16;
            const int n = pack(1, in, packed, room);
            ASSERT_GT(n, 0) << size << " kind " << kind;
            ASSERT_EQ(unpack(1, packed, back, size), size) << size << " kind " << kind;
            EXPECT_EQ(back, in) << size << " kind " << kind;
            if (kind == 2 && size >= 1000) {
                // A guess depends on the last four bytes, so the first 11 (a period, and four
                // whose history still holds the start's zeros) are unguessed; the rest is one
                // guessed run.
                EXPECT_EQ(n, 1 + 1 + 11 + (size - 12 < 16384 ? 2 : 4)) << size;
            }
        }
    }
}

TEST(Compressor, PredictorChecksTheRoomOnBothSides) {
    Bytes in = {'a', 'b', 'c'}, out;
    for (int room = 0; room < 5; room++) EXPECT_EQ(pack(1, in, out, room), -1) << room;
    EXPECT_EQ(pack(1, in, out, 5), 5);
    Bytes packed = {0x00, 0x63}; // 100 guessed bytes
    EXPECT_EQ(unpack(1, packed, out, 99), -1);
    EXPECT_EQ(unpack(1, packed, out, 100), 100);
}

TEST(Compressor, TruncatedOrHostilePackedInputFails) {
    const Bytes cases[] = {
        {},                                  // not even the mode byte
        {0x01, 0x05, 'a', 'b'},              // an unguessed run longer than the input
        {0x00, 0x81},                        // a two-byte count cut short
        {0x00, 0x80, 0x80, 0x4E},            // a four-byte count cut short
        {0x00, 0xFF, 0xFF, 0xFF, 0xFF},      // a guessed run of 2^30 bytes
        {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, // an unguessed run of 2^30 bytes
        {0x00, 0x10, 0x7F, 'a'},             // 17 guessed, then 128 unguessed of 1
    };
    for (const Bytes& c : cases) {
        Bytes out;
        EXPECT_EQ(unpack(1, c, out, 64), -1) << "case of " << c.size() << " bytes";
    }
    // Every prefix of a real stream either fails or yields a prefix of the data.
    Bytes in(300);
    for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t(i % 7 == 0 ? 0 : i * 37);
    Bytes packed;
    ASSERT_GT(pack(1, in, packed, 400), 0);
    for (size_t cut = 0; cut < packed.size(); cut++) {
        Bytes part(packed.begin(), packed.begin() + long(cut)), out;
        const int n = unpack(1, part, out, 300);
        if (n >= 0) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << cut;
        }
    }
}

TEST(Compressor, DeflateIsZlibAtLevelNine) {
    Bytes in(5000);
    for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t((i * i) % 13);
    Bytes packed, back;
    const int n = pack(2, in, packed, 6000);
    ASSERT_GT(n, 0);
    EXPECT_LT(n, 1000);
    Bytes expected(6000);
    uLongf len = expected.size();
    ASSERT_EQ(compress2(expected.data(), &len, in.data(), in.size(), 9), Z_OK);
    expected.resize(len);
    EXPECT_EQ(packed, expected);
    ASSERT_EQ(unpack(2, packed, back, 5000), 5000);
    EXPECT_EQ(back, in);

    EXPECT_EQ(pack(2, in, packed, 10), -1) << "no room";
    EXPECT_EQ(unpack(2, packed, back, 100), -1) << "no room";
    Bytes broken = expected;
    broken[broken.size() / 2] ^= 0x55;
    broken.resize(broken.size() - 3);
    EXPECT_EQ(unpack(2, broken, back, 5000), -1);
}

TEST(Compressor, UnknownMethodsFailAndWriteNothing) {
    Bytes in = {1, 2, 3};
    for (int method : {3, 4, 9, -1}) {
        uint8_t buf[8] = {};
        int n = 8;
        EXPECT_EQ(ZuiCompressor::deflate(method, buf, &n, in.data(), 3, 0), -1) << method;
        EXPECT_EQ(ZuiCompressor::inflate(method, buf, &n, in.data(), 3), -1) << method;
        EXPECT_EQ(n, 8);
        for (uint8_t b : buf) EXPECT_EQ(b, 0);
    }
}

TEST(Compressor, BadLengthsFail) {
    uint8_t buf[8] = {};
    int n = -1;
    EXPECT_EQ(ZuiCompressor::deflate(0, buf, &n, buf, 4, 0), -1);
    n = 8;
    EXPECT_EQ(ZuiCompressor::deflate(1, buf, &n, buf, -4, 0), -1);
    EXPECT_EQ(ZuiCompressor::inflate(1, buf, nullptr, buf, 4), -1);
}

} // namespace
