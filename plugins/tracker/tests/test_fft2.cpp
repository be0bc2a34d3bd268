// The engine's numerical machinery: padded sizes and arena budgets, the 1-D transform against
// known spectra and a direct DFT, the 2-D correlation surface against direct sums,
// normalisation and the summed-area tables.
#include "engine_kit.h"

#include <complex>

namespace {

// A scratch engine record whose arena holds work records of any box a test asks for.
struct Scratch {
    cor c;
    std::vector<double> store;
    explicit Scratch(int64_t bytes) : store(size_t(bytes) / 8 + 1) {
        c.mem = reinterpret_cast<unsigned char*>(store.data());
        c.memSize = bytes;
    }
    fft2* record(const corBox& b) {
        fft2* f = nullptr;
        EXPECT_TRUE(fft2::init(&f, &c, &b, &b));
        if (f) fft2::clear(f);
        return f;
    }
};

TEST(Fft2Sizes, PowersOfTwoAndArenaBudgets) {
    const struct {
        int n, po2;
    } po2Cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {50, 6}, {64, 6}, {65, 7}};
    for (const auto& t : po2Cases) EXPECT_EQ(fft2::po2(t.n), t.po2) << t.n;
    EXPECT_EQ(fft2::ipower(2, 0), 1);
    EXPECT_EQ(fft2::ipower(2, -1), 1);
    EXPECT_EQ(fft2::ipower(3, 4), 81);
    const corBox b5040(0, 0, 49, 39), b64(10, 20, 73, 83);
    EXPECT_EQ(fft2::po2xysize(&b5040), 4096);

    // A request takes its size rounded up to 8, plus 16 bytes of guards.
    EXPECT_EQ(cor::needBytes(1), 24);
    EXPECT_EQ(cor::needBytes(8), 24);
    EXPECT_EQ(cor::needBytes(9), 32);
    // One work record: its header block holds the record as it is (two pointers and six
    // sizes), and two buffers of 4096 floats.
    const int64_t header = cor::needBytes(int64_t(sizeof(fft2)));
    EXPECT_GE(header, int64_t(sizeof(fft2)) + 16);
    const int64_t F = header + 2 * (4 * 4096 + 16);
    const int64_t T = 8 * 4096 + 16;
    EXPECT_EQ(fft2::needBytes(&b5040), F);
    for (const corBox* b : {&b5040, &b64}) {
        EXPECT_EQ(cor::needMem(b, 1), 2 * (T + 2 * F) + 4);
        EXPECT_EQ(cor::needMem(b, 0), 2 * F + 4);
    }
    // Sizes are 64-bit: a search box whose padded sample count no arena could hold is refused.
    const corBox huge(0, 0, 1 << 30, 1 << 30);
    EXPECT_EQ(cor::needMem(&huge, 1), -1);
    const corBox wide(0, 0, 1 << 24, 15);
    EXPECT_GT(cor::needMem(&wide, 1), int64_t(1) << 32);
}

TEST(Fft2Transform, KnownSpectra) {
    const float pi = 3.14159265358979f;
    for (int k : {0, 1, 3, 5}) {
        const int n = 1 << k;
        SCOPED_TRACE(n);
        // A unit impulse at 0: all ones.
        std::vector<float> re(n, 0.0f), im(n, 0.0f);
        re[0] = 1;
        fft(re.data(), im.data(), k);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(re[i], 1, 1e-5);
            EXPECT_NEAR(im[i], 0, 1e-5);
        }
        // A constant c: n c at 0, zeros elsewhere.
        std::fill(re.begin(), re.end(), 2.5f);
        std::fill(im.begin(), im.end(), 0.0f);
        fft(re.data(), im.data(), k);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(re[i], i == 0 ? 2.5 * n : 0, 1e-4 * n);
            EXPECT_NEAR(im[i], 0, 1e-4 * n);
        }
        // e^(2 pi i t / n): n at index 1 (for n of one point, the point itself).
        for (int t = 0; t < n; t++) {
            re[t] = std::cos(2 * pi * t / n);
            im[t] = std::sin(2 * pi * t / n);
        }
        fft(re.data(), im.data(), k);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(re[i], i == (n > 1 ? 1 : 0) ? n : 0, 1e-4 * n) << i;
            EXPECT_NEAR(im[i], 0, 1e-4 * n) << i;
        }
    }
}

TEST(Fft2Transform, MatchesTheDirectSumOfAnyData) {
    for (int k : {2, 4, 7, 9}) {
        const int n = 1 << k;
        SCOPED_TRACE(n);
        std::vector<float> re(n), im(n);
        uint32_t s = 99u + unsigned(k);
        for (int t = 0; t < n; t++) {
            s = s * 1664525u + 1013904223u;
            re[t] = float(s >> 20) / 4096.0f - 0.5f;
            s = s * 1664525u + 1013904223u;
            im[t] = float(s >> 20) / 4096.0f - 0.5f;
        }
        std::vector<std::complex<double>> direct(n);
        for (int m = 0; m < n; m++)
            for (int t = 0; t < n; t++)
                direct[m] += std::complex<double>(re[t], im[t]) *
                             std::polar(1.0, -2 * 3.14159265358979323846 * m * t / n);
        fft(re.data(), im.data(), k);
        double worst = 0;
        for (int m = 0; m < n; m++)
            worst = std::max(worst, std::abs(direct[m] - std::complex<double>(re[m], im[m])));
        EXPECT_LT(worst, 2e-4 * n);
    }
}

// The conjugated spectrum of a pattern times the spectrum of a window, transformed again,
// holds xySize times the direct correlation at every offset whose window lies inside the
// padded buffer.
TEST(Fft2Transform, CorrelationSurfaceEqualsDirectSums) {
    Scratch sc(1 << 20);
    const corBox search(0, 0, 19, 12); // pads to 32 x 16
    const int pw = 5, ph = 4;
    fft2* p = sc.record(search);
    fft2* w = sc.record(search);
    fft2* r = sc.record(search);
    ASSERT_TRUE(p && w && r);
    ASSERT_EQ(p->xSize, 32);
    ASSERT_EQ(p->ySize, 16);
    uint32_t s = 7;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 24) - 127.5f;
    };
    for (int y = 0; y < ph; y++)
        for (int x = 0; x < pw; x++) p->re[y * p->xSize + x] = next();
    for (int y = 0; y < search.height(); y++)
        for (int x = 0; x < search.width(); x++) w->re[y * w->xSize + x] = next();
    const corBox patBox(0, 0, pw - 1, ph - 1);
    fft2::normalize(p->re, &patBox, p);
    fft2::normalize(w->re, &search, w);
    std::vector<float> pat(p->re, p->re + p->xySize), win(w->re, w->re + w->xySize);
    EXPECT_TRUE(fft2::assertCompatible(p, w));
    fft2::xform(p, p);
    fft2::conjugate(p);
    fft2::xform(w, r);
    fft2::crosscor(p, r, r);
    fft2::xform(r, r);
    const int64_t xs = p->xSize;
    for (int j = 0; j + ph <= int(p->ySize); j++)
        for (int i = 0; i + pw <= int(xs); i++) {
            double sum = 0;
            for (int v = 0; v < ph; v++)
                for (int u = 0; u < pw; u++) sum += double(pat[v * xs + u]) * win[(v + j) * xs + u + i];
            EXPECT_NEAR(r->re[j * xs + i] / float(p->xySize), sum, 2e-5) << i << "," << j;
        }
}

TEST(Fft2Records, NormalizeOverTheBoxAtTheOrigin) {
    Scratch sc(1 << 16);
    const corBox four(0, 0, 3, 3);
    fft2* f = sc.record(four);
    ASSERT_TRUE(f);
    const float values[4] = {1, 2, 3, 4};
    f->re[0] = values[0];
    f->re[1] = values[1];
    f->re[4] = values[2];
    f->re[5] = values[3];
    f->re[2] = 9; // outside the 2 x 2 region: left alone
    const corBox two(7, 7, 8, 8); // only the size counts
    fft2::normalize(f->re, &two, f);
    const float expected[4] = {-3, -1, 1, 3};
    const int at[4] = {0, 1, 4, 5};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(f->re[at[k]], expected[k] / std::sqrt(20.0f), 1e-6);
    EXPECT_EQ(f->re[2], 9.0f);
    // A constant region becomes zeros and stays so.
    for (int k : at) f->re[k] = 6;
    fft2::normalize(f->re, &two, f);
    for (int k : at) EXPECT_EQ(f->re[k], 0.0f);
    fft2::normalize(f->re, &two, f);
    for (int k : at) EXPECT_EQ(f->re[k], 0.0f);
}

TEST(Fft2Records, SummedAreaTablesGiveWindowSums) {
    Scratch sc(1 << 18);
    const corBox four(0, 0, 3, 3);
    fft2* f = sc.record(four);
    ASSERT_TRUE(f);
    cor& c = sc.c;
    c.satStride = f->xSize;
    c.satSum = static_cast<double*>(cor::alloc(&c, 8 * f->xySize, "satsum"));
    c.satSq = static_cast<double*>(cor::alloc(&c, 8 * f->xySize, "satdev"));
    c.patW = c.patH = 2;
    for (int k = 0; k < 16; k++) f->re[k] = 1;
    cor::satBuild(&c, f);
    for (int j = 0; j <= 2; j++)
        for (int i = 0; i <= 2; i++) {
            EXPECT_EQ(c.satsum(c.satSum, i, j), 4);
            EXPECT_EQ(c.satsum(c.satSq, i, j), 4);
        }
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) f->re[y * 4 + x] = float(x + 4 * y);
    cor::satBuild(&c, f);
    EXPECT_EQ(c.satsum(c.satSum, 0, 0), 10);
    // Any window of any data: the tables agree with the direct sums.
    const corBox big(0, 0, 15, 7);
    fft2* g = sc.record(big);
    ASSERT_TRUE(g);
    c.satStride = g->xSize;
    c.satSum = static_cast<double*>(cor::alloc(&c, 8 * g->xySize, "satsum"));
    c.satSq = static_cast<double*>(cor::alloc(&c, 8 * g->xySize, "satdev"));
    ASSERT_TRUE(c.satSq);
    c.patW = 5;
    c.patH = 3;
    for (int k = 0; k < g->xySize; k++) g->re[k] = float((k * 37) % 23) - 11.5f;
    cor::satBuild(&c, g);
    for (int j = 0; j + c.patH <= 8; j++)
        for (int i = 0; i + c.patW <= 16; i++) {
            EXPECT_NEAR(c.satsum(c.satSum, i, j), cor::winsum(&c, g, i, j), 1e-9);
            EXPECT_NEAR(c.satsum(c.satSq, i, j), cor::windev(&c, g, i, j), 1e-9);
        }
}

} // namespace
