// Tests of the layout conversions between the internal channel order and the packed file
// layouts (RGBA, RGB, grey with alpha, grey) at the three depths: which channel goes where,
// row stepping by each buffer's own skip, conversion in place in both directions, and the
// byte order of 16-bit and float values.
#include "ZuiIBuf.h"
#include "strip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template <class T> class Layouts : public ::testing::Test {};
TYPED_TEST_SUITE(Layouts, AllDepths);

// A distinct value for every channel of every pixel.
template <class T> T sample(int x, int y, int c) {
    return unitValue<T>((1 + c + 4 * x + 40 * y) / 256.0);
}

// The layouts: channel count, the internal channel (0 a, 1 b, 2 g, 3 r) of each packed
// channel, and the conversions.
struct Layout {
    const char* name;
    int n;
    int internal[4];
    int (ZuiIBuf::*from)(const ZuiIBuf*, int, int, int);
    int (ZuiIBuf::*to)(ZuiIBuf*, int, int, int) const;
};
const Layout layouts[] = {
    {"RGBA", 4, {3, 2, 1, 0}, &ZuiIBuf::fromRGBA, &ZuiIBuf::toRGBA},
    {"RGB", 3, {3, 2, 1, -1}, &ZuiIBuf::fromRGB, &ZuiIBuf::toRGB},
    {"LA", 2, {2, 0, -1, -1}, &ZuiIBuf::fromLA, &ZuiIBuf::toLA},
    {"L", 1, {2, -1, -1, -1}, &ZuiIBuf::fromL, &ZuiIBuf::toL},
};

// Packed foreign rows of w pixels with `skip` spare elements each.
template <class T> struct Packed {
    int n, w, rows, skip;
    std::vector<T> data;
    Packed(int channels, int width, int nRows, int spare)
        : n(channels), w(width), rows(nRows), skip(spare),
          data(size_t((w * n + skip) * rows), T(99)) {}
    T& at(int x, int y, int k) { return data[size_t(y * (w * n + skip) + x * n + k)]; }
    ZuiIBuf buf() {
        ZuiIBuf b;
        b.colorPtr = data.data();
        b.colorSkip = skip;
        b.rowCount = rows;
        return b;
    }
};

TYPED_TEST(Layouts, ToPackedTakesTheLayoutsChannelsInOrder) {
    typedef TypeParam T;
    for (const Layout& l : layouts) {
        Strip<T> s(3, 2, 5);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                for (int c = 0; c < 4; c++) s.px(x, y)[c] = sample<T>(x, y, c);
        Packed<T> p(l.n, 3, 2, 2);
        const ZuiIBuf in = s.buf();
        ZuiIBuf out = p.buf();
        out.rowCount = 0; // the internal buffer's row count is the one used
        (in.*l.to)(&out, 3, Depth<T>::bytes, -1);
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 3; x++)
                for (int k = 0; k < l.n; k++)
                    EXPECT_EQ(p.at(x, y, k), sample<T>(x, y, l.internal[k]))
                        << l.name << " pixel " << x << "," << y << " channel " << k;
            for (int k = 0; k < 2; k++)
                EXPECT_EQ(p.data[size_t(y * (3 * l.n + 2) + 3 * l.n + k)], T(99));
        }
        EXPECT_TRUE(s.sparesUntouched());
    }
}

TYPED_TEST(Layouts, FromPackedFillsOnlyTheLayoutsChannels) {
    typedef TypeParam T;
    for (const Layout& l : layouts) {
        Packed<T> p(l.n, 4, 3, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < l.n; k++) p.at(x, y, k) = sample<T>(x, y, k);
        Strip<T> s(4, 3, 2);
        ZuiIBuf in = s.buf();
        in.rowCount = 0; // the packed buffer's row count is the one used
        const ZuiIBuf src = p.buf();
        (in.*l.from)(&src, 4, Depth<T>::bytes, 1);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++)
                for (int c = 0; c < 4; c++) {
                    T expected = Strip<T>::guard;
                    for (int k = 0; k < l.n; k++)
                        if (l.internal[k] == c) expected = sample<T>(x, y, k);
                    EXPECT_EQ(s.px(x, y)[c], expected) << l.name << " channel " << c;
                }
        EXPECT_TRUE(s.sparesUntouched());
    }
}

// Packed rows at the start of the memory that receives the internal rows: the narrower
// layouts walk backwards and convert in place; the channels they lack keep what the memory
// held.
TYPED_TEST(Layouts, FromPackedInPlace) {
    typedef TypeParam T;
    const int w = 5, rows = 3;
    for (const Layout& l : layouts) {
        std::vector<T> mem(size_t(w * 4 * rows));
        for (size_t i = 0; i < mem.size(); i++) mem[i] = unitValue<T>((i % 97) / 128.0);
        // the packed rows, one after the other without skip
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < l.n; k++)
                    mem[size_t((y * w + x) * l.n + k)] = sample<T>(x, y, k);
        const std::vector<T> before = mem;
        ZuiIBuf packed;
        packed.colorPtr = mem.data();
        packed.rowCount = rows;
        ZuiIBuf in = packed;
        (in.*l.from)(&packed, w, Depth<T>::bytes, -1);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) {
                    const size_t i = size_t((y * w + x) * 4 + c);
                    T expected = before[i];
                    for (int k = 0; k < l.n; k++)
                        if (l.internal[k] == c) expected = sample<T>(x, y, k);
                    EXPECT_EQ(mem[i], expected)
                        << l.name << " pixel " << x << "," << y << " channel " << c;
                }
    }
}

// Internal rows packed into the same memory, each packed row starting where its internal row
// started (the packed view's skip makes up the difference).
TYPED_TEST(Layouts, ToPackedInPlace) {
    typedef TypeParam T;
    const int w = 4, rows = 3;
    for (const Layout& l : layouts) {
        std::vector<T> mem(size_t(w * 4 * rows));
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) mem[size_t((y * w + x) * 4 + c)] = sample<T>(x, y, c);
        ZuiIBuf in;
        in.colorPtr = mem.data();
        in.rowCount = rows;
        ZuiIBuf packed = in;
        packed.colorSkip = (4 - l.n) * w;
        in.toRGBA(&in, 0, Depth<T>::bytes, -1); // no width: nothing happens
        (in.*l.to)(&packed, w, Depth<T>::bytes, -1);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < l.n; k++)
                    EXPECT_EQ(mem[size_t(y * w * 4 + x * l.n + k)], sample<T>(x, y, l.internal[k]))
                        << l.name << " pixel " << x << "," << y;
    }
}

template <class T> T swapped(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&v, b, sizeof(T));
    return v;
}

TYPED_TEST(Layouts, OtherByteOrderSwapsEachValue) {
    typedef TypeParam T;
    for (const Layout& l : layouts) {
        for (int native : {0, -1, 1, 7}) {
            Strip<T> s(2, 2);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    for (int c = 0; c < 4; c++) s.px(x, y)[c] = sample<T>(x, y, c);
            Packed<T> p(l.n, 2, 2, 0);
            ZuiIBuf out = p.buf();
            const ZuiIBuf in = s.buf();
            (in.*l.to)(&out, 2, Depth<T>::bytes, native);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    for (int k = 0; k < l.n; k++) {
                        T v = sample<T>(x, y, l.internal[k]);
                        EXPECT_EQ(p.at(x, y, k), native == 0 ? swapped(v) : v)
                            << l.name << " native " << native;
                    }
            // and back
            Strip<T> back(2, 2);
            ZuiIBuf b = back.buf();
            (b.*l.from)(&out, 2, Depth<T>::bytes, native);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    for (int k = 0; k < l.n; k++)
                        EXPECT_EQ(back.px(x, y)[l.internal[k]], sample<T>(x, y, l.internal[k]));
        }
    }
}

// RGBA rows wide enough for the vector loops and with every remainder after them, in both
// byte orders, both directions, apart and in place: each value lands, swapped or not, in its
// channel, and the spare elements after each row are left alone.
TYPED_TEST(Layouts, WideRGBARowsReverseEveryPixel) {
    typedef TypeParam T;
    const int rows = 2, skip = 3;
    for (int w : {1, 7, 8, 9, 16, 17, 33, 70}) {
        for (int native : {0, -1}) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " native " << native
                                                << (inPlace ? " in place" : ""));
                Strip<T> s(w, rows, skip);
                for (int y = 0; y < rows; y++)
                    for (int x = 0; x < w; x++)
                        for (int c = 0; c < 4; c++) s.px(x, y)[c] = sample<T>(x % 60, y, c);
                Packed<T> p(4, w, rows, skip);
                ZuiIBuf in = s.buf();
                ZuiIBuf out = inPlace ? s.buf() : p.buf();
                in.toRGBA(&out, w, Depth<T>::bytes, native);
                T* packed = inPlace ? s.color.data() : p.data.data();
                for (int y = 0; y < rows; y++) {
                    const T* row = packed + size_t(y) * size_t(4 * w + skip);
                    for (int x = 0; x < w; x++)
                        for (int k = 0; k < 4; k++) {
                            const T v = sample<T>(x % 60, y, 3 - k);
                            ASSERT_EQ(row[4 * x + k], native == 0 ? swapped(v) : v)
                                << "pixel " << x << "," << y << " channel " << k;
                        }
                    for (int k = 0; k < skip; k++)
                        EXPECT_EQ(row[4 * w + k], inPlace ? Strip<T>::guard : T(99));
                }
                // And back into the internal order, into the same memory.
                in = out;
                in.fromRGBA(&out, w, Depth<T>::bytes, native);
                for (int y = 0; y < rows; y++) {
                    const T* row = packed + size_t(y) * size_t(4 * w + skip);
                    for (int x = 0; x < w; x++)
                        for (int c = 0; c < 4; c++)
                            ASSERT_EQ(row[4 * x + c], sample<T>(x % 60, y, c))
                                << "back: pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST(Layouts16, SwappedValuesHaveTheirTwoBytesExchanged) {
    uint16_t internal[4] = {0x0102, 0x0304, 0x0506, 0x0708}; // a, b, g, r
    uint16_t out[4];
    ZuiIBuf in, dst;
    in.colorPtr = internal;
    in.rowCount = 1;
    dst.colorPtr = out;
    in.toRGBA(&dst, 1, 2, 0);
    EXPECT_EQ(out[0], 0x0807); // r
    EXPECT_EQ(out[1], 0x0605); // g
    EXPECT_EQ(out[2], 0x0403); // b
    EXPECT_EQ(out[3], 0x0201); // a
    in.toRGBA(&dst, 1, 2, -1);
    EXPECT_EQ(out[0], 0x0708);

    uint8_t bytes[4] = {1, 2, 3, 4}, packed[4];
    in.colorPtr = bytes;
    dst.colorPtr = packed;
    in.toRGBA(&dst, 1, 1, 0);
    EXPECT_EQ(packed[0], 4) << "8-bit values are never swapped";
    EXPECT_EQ(packed[3], 1);
}

TEST(Layouts, NothingHappensWithoutMemoryRowsOrWidth) {
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
    ZuiIBuf in, out;
    in.colorPtr = a;
    in.rowCount = 1;
    out.colorPtr = nullptr;
    in.toRGBA(&out, 2, 1, 1);
    in.toRGBA(nullptr, 2, 1, 1);
    out.colorPtr = b;
    in.rowCount = 0;
    in.toRGBA(&out, 2, 1, 1);
    in.rowCount = 1;
    in.toRGB(&out, -3, 1, 1);
    for (uint8_t v : b) EXPECT_EQ(v, 0);
}

// Every choice of four source channels (exchanges, copies, the same channel everywhere) at
// the three depths, over rows of every length past a couple of 32-byte steps: each pixel's
// channel c becomes its own channel pick[c], and nothing past the row is written.
TEST(Layouts, PickedChannelsComeFromTheirOwnPixel) {
    for (int bytes : {1, 2, 4})
        for (int code = 0; code < 256; code++) {
            const int pick[4] = {code & 3, (code >> 2) & 3, (code >> 4) & 3, (code >> 6) & 3};
            for (int w : {0, 1, 3, 7, 8, 9, 17, 33}) {
                const size_t pixel = 4 * size_t(bytes), n = size_t(w) * pixel;
                std::vector<unsigned char> row(n + 16), in;
                for (size_t i = 0; i < row.size(); i++) row[i] = (unsigned char)(i * 37 + 11);
                in = row;
                ZuiIBuf::pickChannels(row.data(), w, bytes, pick);
                for (size_t x = 0; x < size_t(w); x++)
                    for (int c = 0; c < 4; c++)
                        ASSERT_EQ(0, std::memcmp(&row[x * pixel + size_t(c * bytes)],
                                                 &in[x * pixel + size_t(pick[c] * bytes)],
                                                 size_t(bytes)))
                            << bytes << " bytes, pick " << pick[0] << pick[1] << pick[2] << pick[3]
                            << ", pixel " << x << " of " << w << ", channel " << c;
                ASSERT_EQ(0, std::memcmp(&row[n], &in[n], 16)) << "written past the row";
            }
        }
}

} // namespace
