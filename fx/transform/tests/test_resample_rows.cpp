// The row loops of the resampler's horizontal pass against the sum they must give: each
// output pixel's taps added one product after the other in tap order, its share of the
// background added last, and the result rounded and clamped as a channel of its depth stores
// it. Whatever steps the processor chooses (four pixels at a time, two to a vector), every
// byte must be that of the plain sum: the warps' pre-filter and the resizes rely on the same
// image at any instruction set.
#include "ZuiResampleRows.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A reproducible sequence of numbers.
struct Sequence {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A value in [lo, hi).
    float in(float lo, float hi) { return lo + (hi - lo) * float(next() % 100000) / 100000.0f; }
};

template <class T> class ResampleRows : public ::testing::Test {};

// Pixel x's plain sum: its taps added one product after the other in tap order, its share of
// the background last.
void plainSum(const std::vector<ZuiResampler::Taps>& taps, const std::vector<int>& offsets,
              const std::vector<float>& weights, const std::vector<float>& src, const float* bg,
              int x, float* v) {
    const ZuiResampler::Taps& t = taps[size_t(x)];
    for (int ch = 0; ch < 4; ch++) v[ch] = 0;
    for (int k = 0; k < t.count; k++)
        for (int ch = 0; ch < 4; ch++)
            v[ch] +=
                weights[size_t(offsets[size_t(x)] + k)] * src[size_t(t.first + k) * 4 + size_t(ch)];
    if (t.background != 0)
        for (int ch = 0; ch < 4; ch++) v[ch] += t.background * bg[ch];
}

// Whether pixels from .. width - 1 of `got` hold their plain sums in every channel, each as a
// channel of T stores it; a failure names the first pixel and channel that does not.
template <class T>
::testing::AssertionResult
storesPlainSums(const std::vector<T>& got, const std::vector<ZuiResampler::Taps>& taps,
                const std::vector<int>& offsets, const std::vector<float>& weights,
                const std::vector<float>& src, const float* bg, int from, int width) {
    for (int x = from; x < width; x++) {
        float v[4];
        plainSum(taps, offsets, weights, src, bg, x, v);
        for (int ch = 0; ch < 4; ch++) {
            const int stored = int(got[size_t(x) * 4 + size_t(ch)]);
            const int want = int(ZuiChannel<T>::fromScaled(v[ch]));
            if (stored != want)
                return ::testing::AssertionFailure()
                       << "pixel " << x << " channel " << ch << ": stored " << stored << ", sum "
                       << v[ch] << " stores as " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// Sources a stored channel must take as the plain sum does: NaN, the infinities, the
// rounding edges of a channel whose largest level is `full`, a negative zero and values far
// past the top.
std::array<float, 10> specialValues(float full) {
    return {std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            0.5f,
            0.49999997f,
            full - 0.5f,
            full - 0.50000006f,
            -0.0f,
            2.5f,
            full * 4};
}

typedef ::testing::Types<uint8_t, uint16_t> IntegerDepths;
TYPED_TEST_SUITE(ResampleRows, IntegerDepths);

TYPED_TEST(ResampleRows, EachPixelIsItsTapsSummedInOrder) {
    typedef TypeParam T;
    const float full = ZuiChannel<T>::full;
    const float bg[4] = {0.25f * full, 0.5f * full, full, 7.5f};
    const struct Case {
        const char* what;
        int width;     // output pixels: past the four-pixel steps, and a tail of each length
        int maxTaps;   // taps of a pixel from 0 to this
        bool edges;    // sources of NaN, infinities and the rounding edges
        int mask;      // the channels stored
        float bgShare; // the most background a pixel takes (some pixels take none)
    } cases[] = {
        {"one pixel", 1, 5, false, 15, 0},
        {"a tail of three", 7, 5, false, 15, 0},
        {"uneven taps and background", 70, 9, false, 15, 0.4f},
        {"edges", 64, 4, true, 15, 0.2f},
        {"enlarging: four or five taps", 133, 5, false, 15, 0},
        {"three channels", 37, 6, true, 7, 0.3f},
    };
    for (const Case& c : cases) {
        Sequence seq{uint32_t(c.width * 7919 + c.maxTaps)};
        const int srcPixels = c.width + 16;
        std::vector<float> src(size_t(srcPixels) * 4);
        for (float& v : src) v = seq.in(-0.1f * full, 1.1f * full);
        if (c.edges) {
            const std::array<float, 10> special = specialValues(full);
            for (size_t i = 0; i < src.size(); i += 3) src[i] = special[seq.next() % 10];
        }
        std::vector<ZuiResampler::Taps> taps(c.width);
        std::vector<int> offsets(c.width);
        std::vector<float> weights;
        for (int x = 0; x < c.width; x++) {
            ZuiResampler::Taps& t = taps[x];
            t.count = int(seq.next() % uint32_t(c.maxTaps + 1));
            t.first = int(seq.next() % uint32_t(srcPixels - t.count + 1));
            t.background = seq.next() % 3 == 0 ? seq.in(0, c.bgShare) : 0.0f;
            offsets[x] = int(weights.size());
            for (int k = 0; k < t.count; k++) weights.push_back(seq.in(-0.3f, 1.1f));
        }
        // The weights read pixel by pixel, and by pairs as the resampler lays them out: padded
        // where the row is finite, as the resampler's rows are.
        ZuiResampler::PairTable plain, padded;
        makePairTable(plain, taps.data(), offsets.data(), weights.data(), c.width, false);
        makePairTable(padded, taps.data(), offsets.data(), weights.data(), c.width, true);
        const T sentinel = T(123);
        for (int byPairs : {0, 1, 2}) {
            if (byPairs == 2 && c.edges) continue;
            const PairWeights pairs = byPairs == 0   ? PairWeights()
                                      : byPairs == 1 ? pairsFrom(plain, 0)
                                                     : pairsFrom(padded, 0);
            std::vector<T> got(size_t(c.width) * 4, sentinel);
            sumRow<T, 4>(taps.data(), offsets.data(), weights.data(), false, c.width, src.data(),
                         got.data(), bg, c.mask, pairs);
            for (int x = 0; x < c.width; x++) {
                float v[4];
                plainSum(taps, offsets, weights, src, bg, x, v);
                for (int ch = 0; ch < 4; ch++) {
                    const T want = (c.mask >> ch) & 1 ? ZuiChannel<T>::fromScaled(v[ch]) : sentinel;
                    ASSERT_EQ(int(got[size_t(x) * 4 + ch]), int(want))
                        << c.what
                        << (byPairs == 1 ? ", by pairs"
                            : byPairs    ? ", padded"
                                         : "")
                        << ": pixel " << x << " channel " << ch << ", sum " << v[ch];
                }
            }
        }
    }
}

// Pairs whose pixels have all their taps in the pair table and no background (as an
// enlargement's are, but at the image's edges) store their sums as they stand: the same bytes
// as the plain sums, beside pairs that are not whole, over values that include NaN, the
// infinities, the signed zeros and the rounding edges.
TYPED_TEST(ResampleRows, WholePairsAreTheirTapsSummedInOrder) {
    typedef TypeParam T;
    const float full = ZuiChannel<T>::full;
    const float bg[4] = {0.25f * full, 0.5f * full, full, 7.5f};
    for (int width : {4, 9, 66, 135}) {
        Sequence seq{uint32_t(width * 31 + 5)};
        const int srcPixels = width + 16;
        std::vector<float> src(size_t(srcPixels) * 4);
        const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 0.5f,
                                 0.49999997f,
                                 full - 0.5f,
                                 -0.0f,
                                 0.0f};
        for (float& v : src)
            v = seq.next() % 5 == 0 ? special[seq.next() % 8] : seq.in(-0.1f * full, 1.1f * full);
        std::vector<ZuiResampler::Taps> taps(static_cast<size_t>(width));
        std::vector<int> offsets(static_cast<size_t>(width));
        std::vector<float> weights;
        for (int x = 0; x < width; x++) {
            ZuiResampler::Taps& t = taps[size_t(x)];
            // Most pairs whole (four or five taps for both, no background), some not.
            const bool whole = (x / 2) % 4 != 3;
            t.count = whole && x % 2 ? taps[size_t(x - 1)].count : 4 + int(seq.next() % 2);
            t.first = int(seq.next() % uint32_t(srcPixels - t.count + 1));
            t.background = !whole && seq.next() % 2 ? seq.in(0, 0.4f) : 0.0f;
            offsets[size_t(x)] = int(weights.size());
            for (int k = 0; k < t.count; k++)
                weights.push_back(seq.next() % 9 == 0 ? 0.0f : seq.in(-0.3f, 1.1f));
        }
        ZuiResampler::PairTable table;
        makePairTable(table, taps.data(), offsets.data(), weights.data(), width, false);
        const PairWeights pairs = pairsFrom(table, 0);
        std::vector<T> got(size_t(width) * 4);
        sumRow<T, 4>(taps.data(), offsets.data(), weights.data(), false, width, src.data(),
                     got.data(), bg, 15, pairs);
        ASSERT_TRUE(storesPlainSums(got, taps, offsets, weights, src, bg, 0, width))
            << "width " << width;
    }
}

// A blur's run of pairs that share their weights is summed many pixels at a time (32 where the
// processor has AVX-512, 16 where it has AVX2) while its pixels read one stretch of the row: a run
// long enough for several such steps, over the rounding edges, NaN and the infinities, its
// pixels' reads jumping ahead in its middle (the wide steps stop there and the others take
// over), must store the plain sums at both depths.
TYPED_TEST(ResampleRows, LongRunsOfSharedPairsStoreThePlainSums) {
    typedef TypeParam T;
    const float full = ZuiChannel<T>::full;
    const float bg[4] = {0, 0, 0, 0};
    const std::array<float, 10> special = specialValues(full);
    for (int jumpAt : {-1, 72, 150}) {
        const int width = 230, n = 7, jump = 3;
        Sequence seq{uint32_t(width + jumpAt)};
        std::vector<float> src(size_t(width + n + jump) * 4);
        for (float& v : src)
            v = seq.next() % 7 == 0 ? special[seq.next() % 10] : seq.in(-0.1f * full, 1.1f * full);
        std::vector<float> kernel(n);
        for (float& w : kernel) w = seq.in(-0.2f, 0.9f);
        std::vector<ZuiResampler::Taps> taps(static_cast<size_t>(width));
        std::vector<int> offsets(static_cast<size_t>(width));
        std::vector<float> weights;
        for (int x = 0; x < width; x++) {
            taps[size_t(x)].count = n;
            taps[size_t(x)].first = x + (jumpAt >= 0 && x >= jumpAt ? jump : 0);
            taps[size_t(x)].background = 0;
            offsets[size_t(x)] = int(weights.size());
            weights.insert(weights.end(), kernel.begin(), kernel.end());
        }
        for (const bool unmixed : {false, true}) {
            // Then every weight 0 but one of 1: the special values reach the stores unmixed.
            if (unmixed) {
                std::fill(weights.begin(), weights.end(), 0.0f);
                for (int x = 0; x < width; x++) weights[size_t(x * n + 2)] = 1.0f;
            }
            ZuiResampler::PairTable table;
            makePairTable(table, taps.data(), offsets.data(), weights.data(), width, true);
            std::vector<T> got(size_t(width) * 4);
            sumRow<T, 4>(taps.data(), offsets.data(), weights.data(), false, width, src.data(),
                         got.data(), bg, 15, pairsFrom(table, 0));
            ASSERT_TRUE(storesPlainSums(got, taps, offsets, weights, src, bg, 0, width))
                << "jump at " << jumpAt << (unmixed ? ", unmixed" : "");
        }
    }
}

// A padded table makes every pair with no background whole, the shorter pixel's taps set among
// taps of weight 0, each pixel reading only columns its pair reads: pixels on a scale's steps
// of tap counts that differ within a pair, pixels that start together, pixels with no taps.
// The columns outside the row's taps hold NaN, as a scratch row's columns that nothing
// converted may, so that a read past them shows; the sums must stay the plain ones.
TYPED_TEST(ResampleRows, PaddedPairsAreWholeAndReadWithinTheirColumns) {
    typedef TypeParam T;
    const float full = ZuiChannel<T>::full;
    const float bg[4] = {0.25f * full, 0.5f * full, full, 7.5f};
    const struct Case {
        const char* what;
        double step; // source pixels from one output pixel to the next
        int width;
        int minTaps, maxTaps;
    } cases[] = {
        {"enlarging by 1.1", 1 / 1.1, 97, 5, 5},
        {"reducing by 0.85: five or six taps", 1 / 0.85, 120, 5, 6},
        {"enlarging by 3: pixels that start together", 1 / 3.0, 64, 3, 5},
        {"reducing by 0.4", 2.5, 41, 9, 12},
        {"pixels with no taps", 1.0, 30, 0, 3},
    };
    for (const Case& c : cases) {
        Sequence seq{uint32_t(c.width * 101 + c.maxTaps)};
        std::vector<ZuiResampler::Taps> taps(size_t(c.width));
        std::vector<int> offsets(size_t(c.width));
        std::vector<float> weights;
        int lo = 1 << 30, hi = 0;
        for (int x = 0; x < c.width; x++) {
            ZuiResampler::Taps& t = taps[size_t(x)];
            t.count = c.minTaps + int(seq.next() % uint32_t(c.maxTaps - c.minTaps + 1));
            t.first = 8 + int(std::floor(x * c.step)) - t.count / 2;
            // The pixels at the ends take a share of the background, as at an image's edges.
            t.background = x < 2 || x >= c.width - 2 ? 0.3f : 0.0f;
            offsets[size_t(x)] = int(weights.size());
            for (int k = 0; k < t.count; k++) weights.push_back(seq.in(-0.3f, 1.1f));
            if (t.count > 0) {
                lo = std::min(lo, t.first);
                hi = std::max(hi, t.first + t.count);
            }
        }
        const int srcPixels = hi + 8;
        std::vector<float> src(size_t(srcPixels) * 4, std::numeric_limits<float>::quiet_NaN());
        const float edges[] = {0.5f, 0.49999997f, full - 0.5f, -0.0f, 0.0f};
        for (int i = lo * 4; i < hi * 4; i++)
            src[size_t(i)] =
                seq.next() % 6 == 0 ? edges[seq.next() % 5] : seq.in(-0.1f * full, 1.1f * full);
        ZuiResampler::PairTable table;
        makePairTable(table, taps.data(), offsets.data(), weights.data(), c.width, true);
        for (int j = 0; j < c.width / 2; j++) {
            const ZuiResampler::Taps &a = taps[size_t(2 * j)], &b = taps[size_t(2 * j + 1)];
            if (a.background != 0 || b.background != 0) continue;
            EXPECT_TRUE(table.whole[size_t(j)]) << c.what << ": pair " << j;
            const int n = table.taps[size_t(j)];
            int pairLo = 1 << 30, pairHi = 0;
            for (const ZuiResampler::Taps* t : {&a, &b})
                if (t->count > 0) {
                    pairLo = std::min(pairLo, t->first);
                    pairHi = std::max(pairHi, t->first + t->count);
                }
            for (int i = 0; i < 2; i++) {
                const ZuiResampler::Taps& t = taps[size_t(2 * j + i)];
                const int from = table.start[size_t(2 * j + i)];
                if (n == 0) continue;
                EXPECT_TRUE(from >= pairLo && from + n <= pairHi)
                    << c.what << ": pixel " << 2 * j + i << " reads past its pair's columns";
                if (t.count > 0) {
                    EXPECT_TRUE(from <= t.first && t.first + t.count <= from + n)
                        << c.what << ": pixel " << 2 * j + i << " misses its own taps";
                }
            }
        }
        std::vector<T> got(size_t(c.width) * 4);
        sumRow<T, 4>(taps.data(), offsets.data(), weights.data(), false, c.width, src.data(),
                     got.data(), bg, 15, pairsFrom(table, 0));
        ASSERT_TRUE(storesPlainSums(got, taps, offsets, weights, src, bg, 0, c.width)) << c.what;
    }
}

// Pixels whose weights repeat (a blur's, or a scale's by a ratio of small numbers) share
// their pairs' place in the pair table with the last few pairs that have the same weights
// (a run of them is summed eight pixels at a time);
// a pair that differs in one weight has its own, and so does a pair whose like lies further
// back than the pairs kept. Every sum stays the plain one, and the table holds the distinct
// pairs alone where they repeat close together.
TEST(ResampleRows, PairsWithTheSameWeightsShareThemAndKeepTheirSums) {
    typedef uint16_t T;
    const float bg[4] = {0, 0, 0, 0};
    const struct Case {
        const char* what;
        int period;  // pixels after which the weights repeat
        int changed; // a pixel whose last weight is changed (-1: none)
        float by;    // added to that weight (0: the next float up)
        int width, taps;
        size_t floats; // the floats of the pair table
    } cases[] = {
        {"a blur: every pixel alike", 1, -1, 0, 96, 9, size_t(9) * 8},
        {"a scale by 3/2: pairs repeat every three", 6, -1, 0, 90, 5, size_t(3) * 5 * 8},
        {"one weight nudged", 1, 41, 0, 96, 9, size_t(2) * 9 * 8},
        {"one weight changed past the longest run", 1, 60, 0.25f, 96, 9, size_t(2) * 9 * 8},
        {"a period longer than the pairs kept", 40, -1, 0, 120, 4, size_t(60) * 4 * 8},
    };
    for (const Case& c : cases) {
        Sequence seq{uint32_t(c.width * 13 + c.period)};
        const int srcPixels = c.width + c.taps;
        std::vector<float> src(size_t(srcPixels) * 4);
        for (float& v : src) v = seq.in(0.0f, 65535.0f);
        std::vector<float> kernel(size_t(c.period * c.taps));
        for (float& w : kernel) w = seq.in(-0.2f, 0.9f);
        std::vector<ZuiResampler::Taps> taps(size_t(c.width));
        std::vector<int> offsets(size_t(c.width));
        std::vector<float> weights;
        for (int x = 0; x < c.width; x++) {
            taps[size_t(x)].count = c.taps;
            taps[size_t(x)].first = x;
            taps[size_t(x)].background = 0;
            offsets[size_t(x)] = int(weights.size());
            for (int k = 0; k < c.taps; k++)
                weights.push_back(kernel[size_t((x % c.period) * c.taps + k)]);
            if (x == c.changed)
                weights.back() =
                    c.by != 0 ? weights.back() + c.by : std::nextafter(weights.back(), 2.0f);
        }
        ZuiResampler::PairTable table;
        makePairTable(table, taps.data(), offsets.data(), weights.data(), c.width, true);
        EXPECT_EQ(table.w.size(), c.floats) << c.what;
        // The whole row, and rows of only the pixels from a later one on, as a strip whose
        // reads reach part of the row asks for them: runs of pairs sharing their weights are
        // then met from another place.
        for (int from : {0, 6, 10}) {
            std::vector<T> got(size_t(c.width) * 4);
            sumRow<T, 4>(taps.data() + from, offsets.data() + from, weights.data(), false,
                         c.width - from, src.data(), got.data() + size_t(from) * 4, bg, 15,
                         pairsFrom(table, from));
            ASSERT_TRUE(storesPlainSums(got, taps, offsets, weights, src, bg, from, c.width))
                << c.what << ", from " << from;
        }
    }
}

} // namespace

namespace {

// The vertical pass of integer rows divides each sum by the row's divisor; through the
// reciprocal where that rounds as the quotient does. Each element must be the float of the
// quotient itself (double division, then float), over the whole 32-bit range of the sums, at
// divisors near the fixed point's one and far from it, and at sums whose quotient is a float
// midpoint (1143768535 / 49 = 23342215, between the floats 23342214 and 23342216), where a
// reciprocal may round the other way.
TEST(ResampleRows, FixedSumsDivideAsTheQuotient) {
    const int64_t divisors[] = {16381, 16382, 16383,  16384,   16385,        16386,
                                16387, 65535, 65537,  3,       49,           98,
                                784,   255,   -16383, 1 << 20, (1 << 20) + 1};
    const int count = 4 * 64;
    Sequence seq{12345};
    for (int64_t d : divisors) {
        for (int pass = 0; pass < 40; pass++) {
            // One row of weight 1: each sum is the background's term and the row's value.
            std::vector<uint16_t> row(count);
            for (uint16_t& v : row) v = uint16_t(seq.next());
            int64_t bg[4];
            for (int c = 0; c < 4; c++)
                bg[c] = int64_t(seq.next() % 2147000000u) - (pass % 2 ? 1073741824 : 0);
            if ((d == 49 || d == 98 || d == 784) && pass == 0) {
                for (int c = 0; c < 4; c++) bg[c] = 1143768535;
                for (uint16_t& v : row) v = 0;
            }
            const void* rows[1] = {row.data()};
            const int64_t w[1] = {1};
            std::vector<float> got(count);
            sumFixedRow<uint16_t, 4>(rows, w, 1, bg, d, false, got.data(), count, 15);
            for (int i = 0; i < count; i++) {
                const int64_t sum = bg[i % 4] + row[size_t(i)];
                const float want = float(double(sum) / double(d));
                ASSERT_EQ(got[size_t(i)], want) << "divisor " << d << ", sum " << sum;
            }
        }
    }
}

// The vertical pass's sums of windows of 8-bit and 16-bit rows: each element the float of the
// exact sum of the background's term and the rows' products, divided by the divisor, for
// windows of one to nine rows (nine: past the 16-bit steps that hold a window in registers; to
// twelve at 8 bits, three of the four-row steps), weights of a mitchell's window with
// negative lobes and, at 8 bits (whose weights have 16 bits of fraction), weights past the
// 16-bit multiply-add, and rows of every length the steps leave differently: a whole number
// of thirty-two elements, sixteen more, a tail after either, and fewer than thirty-two.
template <class T>
void checkFixedWindows(uint32_t seed, int most, std::initializer_list<int64_t> mosts) {
    Sequence seq{seed};
    for (int n = 1; n <= most; n++)
        for (int64_t most : mosts)
            for (int count : {28, 48, 64, 4 * 37, 4 * 64 + 12, 4 * 512 + 12}) {
                SCOPED_TRACE(std::to_string(8 * sizeof(T)) + "-bit rows, " + std::to_string(n) +
                             " rows, weights to " + std::to_string(most / 9) + ", " +
                             std::to_string(count) + " elements");
                std::vector<std::vector<T>> data(static_cast<size_t>(n),
                                                 std::vector<T>(static_cast<size_t>(count)));
                std::vector<const void*> rows(static_cast<size_t>(n));
                std::vector<int64_t> w(static_cast<size_t>(n));
                int64_t divisor = 0;
                for (int k = 0; k < n; k++) {
                    for (T& v : data[size_t(k)]) v = T(seq.next());
                    rows[size_t(k)] = data[size_t(k)].data();
                    // A lobe below zero every third row.
                    w[size_t(k)] = int64_t(seq.next() % uint32_t(most)) * (k % 3 == 2 ? -1 : 1) / 9;
                    divisor += w[size_t(k)];
                }
                if (divisor <= 0) divisor = 16384;
                int64_t bg[4];
                for (int c = 0; c < 4; c++) bg[c] = int64_t(seq.next() % 100000u) - 50000;
                std::vector<float> got(static_cast<size_t>(count));
                sumFixedRow<T, 4>(rows.data(), w.data(), n, bg, divisor, false, got.data(), count,
                                  15);
                for (int i = 0; i < count; i++) {
                    int64_t sum = bg[i % 4];
                    for (int k = 0; k < n; k++) sum += w[size_t(k)] * data[size_t(k)][size_t(i)];
                    ASSERT_EQ(got[size_t(i)], float(double(sum) / double(divisor)))
                        << "element " << i;
                }
            }
}

TEST(ResampleRows, FixedSumsOfWindowsAreTheExactSums) {
    checkFixedWindows<uint16_t>(777, 9, {9000, 40000});
    checkFixedWindows<uint8_t>(778, 12, {9000, 600000});
}

#if ZU_AVX2_LOOPS
// Two neighbouring rows of the vertical pass summed at once, reading the rows their windows
// share once for both: each row's values must be those it has summed alone, as floats (before
// a horizontal pass) and as values of its depth, at 8 and 16 bits, for windows of 3 (8-bit) or
// 9 to 66 rows that start together or a few rows apart (either first), weights of both signs
// (one to the 16-bit limit), background terms of either sign, and rows of every length the
// sixteen-element steps and the chunks leave differently. Where a weight does not fit the
// 16-bit multiply-add, or the rows are too many, the pair is refused and nothing written.
template <class T> void checkTwoWindows(uint32_t seed) {
    Sequence seq{seed};
    for (int n : {3, 9, 14, 33, 65, 66}) {
        if (n < 9 && sizeof(T) == 2) continue;
        for (int shift : {0, 1, 3, -2})
            for (int count : {16, 28, 4 * 37, 4 * 512, 4 * 512 + 12, 4 * 2048 + 20}) {
                SCOPED_TRACE(std::to_string(8 * sizeof(T)) + "-bit rows, " + std::to_string(n) +
                             " rows, the second window " + std::to_string(shift) + " rows on, " +
                             std::to_string(count) + " elements");
                const int firstA = shift < 0 ? -shift : 0, firstB = shift < 0 ? 0 : shift;
                const int total = n + std::abs(shift);
                std::vector<std::vector<T>> data(static_cast<size_t>(total),
                                                 std::vector<T>(static_cast<size_t>(count)));
                std::vector<const void*> rows(static_cast<size_t>(total));
                for (int k = 0; k < total; k++) {
                    for (T& v : data[size_t(k)]) v = T(seq.next());
                    rows[size_t(k)] = data[size_t(k)].data();
                }
                // Each window's weights, and the same set in the rows both span.
                std::vector<int64_t> own[2], spread[2];
                int64_t divisor[2] = {0, 0}, bg[2][4];
                // The weights' magnitudes sum to less than 32768 with the background's terms
                // within 60000, so that every partial sum of 16-bit values stays within 32 bits,
                // as it does for the rows the pass sums in 32 bits; a first window of nine rows
                // puts all its weight, to the 16-bit limit, on one row.
                for (int j = 0; j < 2; j++) {
                    own[j].resize(size_t(n));
                    spread[j].assign(size_t(total), 0);
                    for (int k = 0; k < n; k++) {
                        own[j][size_t(k)] =
                            n == 9 && j == 0
                                ? (k == 4 ? 32767 : 0)
                                : int64_t(seq.next() % uint32_t(32000 / n)) * (k % 4 == 3 ? -1 : 1);
                        divisor[j] += own[j][size_t(k)];
                        spread[j][size_t((j ? firstB : firstA) + k)] = own[j][size_t(k)];
                    }
                    if (divisor[j] <= 0) divisor[j] = 16384;
                    for (int c = 0; c < 4; c++) bg[j][c] = int64_t(seq.next() % 120000u) - 60000;
                }
                // Each row alone, through the row-by-row steps.
                std::vector<float> wantF[2];
                std::vector<T> wantT[2];
                for (int j = 0; j < 2; j++) {
                    const void* const* window = rows.data() + (j ? firstB : firstA);
                    wantF[j].resize(static_cast<size_t>(count));
                    wantT[j].resize(static_cast<size_t>(count));
                    sumFixedRow<T, 4>(window, own[j].data(), n, bg[j], divisor[j], false,
                                      wantF[j].data(), count, 15);
                    sumFixedRow<T, 4>(window, own[j].data(), n, bg[j], divisor[j], false,
                                      wantT[j].data(), count, 15);
                }
                std::vector<float> gotA(static_cast<size_t>(count)),
                    gotB(static_cast<size_t>(count));
                ASSERT_TRUE((sumFixedPair<T, float>(rows.data(), total, spread[0].data(),
                                                    spread[1].data(), bg[0], bg[1], divisor[0],
                                                    divisor[1], gotA.data(), gotB.data(), count)));
                ASSERT_EQ(gotA, wantF[0]);
                ASSERT_EQ(gotB, wantF[1]);
                std::vector<T> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
                ASSERT_TRUE((sumFixedPair<T, T>(rows.data(), total, spread[0].data(),
                                                spread[1].data(), bg[0], bg[1], divisor[0],
                                                divisor[1], a.data(), b.data(), count)));
                ASSERT_EQ(a, wantT[0]);
                ASSERT_EQ(b, wantT[1]);
            }
    }
    // Refused: a weight past 16 bits, and more rows than a pair takes.
    std::vector<T> row(64, 7);
    std::vector<const void*> rows(size_t(pairRowsMost) + 1, row.data());
    std::vector<int64_t> w(size_t(pairRowsMost) + 1, 100), big(16, 100);
    big[5] = 40000;
    const int64_t bg[4] = {0, 0, 0, 0};
    std::vector<float> a(64, -1.0f), b(64, -1.0f);
    EXPECT_FALSE((sumFixedPair<T, float>(rows.data(), 16, big.data(), w.data(), bg, bg, 1000, 1000,
                                         a.data(), b.data(), 64)));
    EXPECT_FALSE((sumFixedPair<T, float>(rows.data(), 16, w.data(), big.data(), bg, bg, 1000, 1000,
                                         a.data(), b.data(), 64)));
    EXPECT_FALSE((sumFixedPair<T, float>(rows.data(), pairRowsMost + 1, w.data(), w.data(), bg, bg,
                                         1000, 1000, a.data(), b.data(), 64)));
    EXPECT_EQ(a, std::vector<float>(64, -1.0f));
    EXPECT_EQ(b, std::vector<float>(64, -1.0f));
}

TEST(ResampleRows, TwoWindowsSummedAtOnceAreEachSummedAlone) {
    if (!zuHaveAvx2()) GTEST_SKIP() << "no AVX2";
    checkTwoWindows<uint16_t>(4242);
    checkTwoWindows<uint8_t>(4343);
}
#endif

// Whether two float sums are the same: the same bits, a NaN matching any NaN.
bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A float row keeps its sums as they are, so every pixel summed by pairs must have the bits of
// its plain sum, over rows holding NaN, the infinities and both zeros: from a table that is not
// padded, whose pairs may be whole or not, take different tap counts, a share of the background
// or no taps at all, and whose blur-like runs of shared pairs are long enough for the many-pixel
// steps and jump ahead in their middle. A padded table (whose taps of weight 0 would turn an
// infinity into NaN and -0 into +0) must leave the row to the steps pixel by pixel.
TEST(ResampleRows, FloatRowsByPairsAreThePlainSumsBitForBit) {
    const float bg[4] = {0.25f, -0.0f, 1.0f, 7.5f};
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -0.0f,
                             0.0f,
                             3e38f};
    const struct Case {
        const char* what;
        int width, maxTaps;
        bool blur;     // every pixel the same taps from its own column on, one jump ahead
        bool mixed;    // tap counts that differ within pairs
        float bgShare; // the most background such pairs' pixels take (0: none)
    } cases[] = {
        {"whole pairs", 66, 5, false, false, 0},
        {"mixed pairs", 135, 9, false, true, 0.4f},
        {"tap counts that differ within pairs", 135, 9, false, true, 0},
        {"a blur's shared run", 230, 7, true, false, 0},
    };
    for (const Case& c : cases) {
        Sequence seq{uint32_t(c.width * 13 + c.maxTaps)};
        const int srcPixels = c.width + c.maxTaps + 8;
        std::vector<float> src(size_t(srcPixels) * 4);
        for (float& v : src)
            v = seq.next() % 16 == 0 ? special[seq.next() % 6] : seq.in(-0.5f, 1.5f);
        std::vector<ZuiResampler::Taps> taps(static_cast<size_t>(c.width));
        std::vector<int> offsets(static_cast<size_t>(c.width));
        std::vector<float> weights, kernel;
        for (int k = 0; k < c.maxTaps; k++) kernel.push_back(seq.in(-0.2f, 0.9f));
        for (int x = 0; x < c.width; x++) {
            ZuiResampler::Taps& t = taps[size_t(x)];
            if (c.blur) {
                t.count = c.maxTaps;
                t.first = x + (x >= 150 ? 3 : 0);
            } else {
                const bool whole = !c.mixed || (x / 2) % 3 != 2;
                t.count = whole && x % 2 ? taps[size_t(x - 1)].count
                                         : int(seq.next() % uint32_t(c.maxTaps + 1));
                t.first = int(seq.next() % uint32_t(srcPixels - t.count + 1));
                t.background = !whole && seq.next() % 2 ? seq.in(0, c.bgShare) : 0.0f;
            }
            offsets[size_t(x)] = int(weights.size());
            for (int k = 0; k < t.count; k++)
                weights.push_back(c.blur                ? kernel[size_t(k)]
                                  : seq.next() % 7 == 0 ? -0.0f
                                                        : seq.in(-0.3f, 1.1f));
        }
        for (const bool padded : {false, true}) {
            ZuiResampler::PairTable table;
            makePairTable(table, taps.data(), offsets.data(), weights.data(), c.width, padded);
            std::vector<float> got(size_t(c.width) * 4, 123.0f);
            sumRow<float, 4>(taps.data(), offsets.data(), weights.data(), false, c.width,
                             src.data(), got.data(), bg, 15, pairsFrom(table, 0));
            for (int x = 0; x < c.width; x++) {
                float v[4];
                plainSum(taps, offsets, weights, src, bg, x, v);
                for (int ch = 0; ch < 4; ch++)
                    ASSERT_TRUE(sameFloat(got[size_t(x) * 4 + size_t(ch)], v[ch]))
                        << c.what << (padded ? ", padded table" : "") << ": pixel " << x
                        << " channel " << ch << ": " << got[size_t(x) * 4 + size_t(ch)]
                        << " for the sum " << v[ch];
            }
        }
    }
}

// Two neighbouring rows of the vertical pass over float rows, summed at once: each must have
// the bits it has summed alone (its background term first, then its rows in order), for
// windows that start together or apart (either first, so that one has leading rows and either
// trailing ones), share all but one of their rows or about half, over rows holding NaN, the
// infinities and both zeros, of lengths that the eight-element steps and the chunks leave
// differently.
TEST(ResampleRows, TwoFloatWindowsSummedAtOnceAreEachSummedAlone) {
    Sequence seq{777};
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.0f, 0.0f};
    const struct {
        int na, nb, shift; // the windows' rows, and where the second starts from the first
    } windows[] = {{2, 2, 1},   {5, 5, 0},   {5, 4, 1},   {9, 9, -1}, {13, 7, 3},
                   {7, 13, -5}, {65, 65, 1}, {66, 65, 0}, {30, 24, 9}};
    for (const auto& w : windows)
        for (int count : {8, 20, 4 * 37, 4 * 2048 + 12}) {
            SCOPED_TRACE(testing::Message() << w.na << " and " << w.nb << " rows, " << w.shift
                                            << " apart, " << count << " elements");
            const int fa = w.shift < 0 ? -w.shift : 0, fb = w.shift < 0 ? 0 : w.shift;
            const int total = std::max(fa + w.na, fb + w.nb);
            std::vector<std::vector<float>> data(static_cast<size_t>(total),
                                                 std::vector<float>(static_cast<size_t>(count)));
            std::vector<const void*> rows(static_cast<size_t>(total));
            for (int k = 0; k < total; k++) {
                for (float& v : data[size_t(k)])
                    v = seq.next() % 9 == 0 ? special[seq.next() % 5] : seq.in(-2.0f, 2.0f);
                rows[size_t(k)] = data[size_t(k)].data();
            }
            std::vector<float> wa, wb;
            for (int k = 0; k < w.na; k++)
                wa.push_back(seq.next() % 8 == 0 ? -0.0f : seq.in(-0.3f, 1.0f));
            for (int k = 0; k < w.nb; k++) wb.push_back(seq.in(-0.3f, 1.0f));
            const float bgA[4] = {0.0f, -0.0f, 0.5f, -1.25f}, bgB[4] = {-0.0f, 0.25f, 0.0f, 3.0f};
            std::vector<float> wantA(static_cast<size_t>(count)), wantB(static_cast<size_t>(count));
            sumFloat<4>(rows.data() + fa, wa.data(), w.na, bgA, wantA.data(), count, 15);
            sumFloat<4>(rows.data() + fb, wb.data(), w.nb, bgB, wantB.data(), count, 15);
            std::vector<float> gotA(size_t(count), 9.0f), gotB(size_t(count), 9.0f);
            sumFloatPair<4>(rows.data(), fa, w.na, fb, w.nb, wa.data(), wb.data(), bgA, bgB,
                            gotA.data(), gotB.data(), count);
            for (int i = 0; i < count; i++) {
                ASSERT_TRUE(sameFloat(gotA[size_t(i)], wantA[size_t(i)]))
                    << "first row, element " << i << ": " << gotA[size_t(i)] << " for "
                    << wantA[size_t(i)];
                ASSERT_TRUE(sameFloat(gotB[size_t(i)], wantB[size_t(i)]))
                    << "second row, element " << i << ": " << gotB[size_t(i)] << " for "
                    << wantB[size_t(i)];
            }
        }
}

} // namespace
