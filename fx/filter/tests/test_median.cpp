// Median: the median of nine in every order, the vector paths of the plain median against
// it, the pixels against a median worked out here (plain, within and beyond a threshold) at
// every depth, the settings that change nothing, the threshold in code values, the identity
// and the saved form.
#include "ZuCpu.h"
#include "ZuiMedian.h"
#include "ZuiMedianRows.h"
#include "capture.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(MedianOfNine, EveryOrderOfOneToNineGivesFive) {
    int v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    long orders = 0, wrong = 0;
    do {
        orders++;
        if (zuiMedian9(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]) != 5) wrong++;
        const float f = zuiMedian9<float>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        if (f != 5.0f) wrong++;
    } while (std::next_permutation(v, v + 9));
    EXPECT_EQ(orders, 362880);
    EXPECT_EQ(wrong, 0);
    // Equal values count apart.
    EXPECT_EQ(zuiMedian9<uint8_t>(9, 9, 9, 9, 1, 1, 1, 1, 1), 1);
    EXPECT_EQ(zuiMedian9<uint16_t>(9, 9, 9, 9, 9, 1, 1, 1, 1), 9);
}

template <class T> class MedianRowsTest : public testing::Test {};
typedef testing::Types<uint8_t, uint16_t> IntegerDepths;
TYPED_TEST_SUITE(MedianRowsTest, IntegerDepths);

// Every vector path of the plain median against the network of nine, value by value: rows of
// every width from 1 to 33 (narrower than a vector, whole vectors, and ends that fill none),
// one row to a full batch, values of three levels (many ties) and of the whole range. A path
// does every pixel of rows at least a vector wide and none of narrower ones, and writes
// nothing past a row's end.
TYPED_TEST(MedianRowsTest, EveryPathGivesTheMedianOfNine) {
    typedef TypeParam T;
    typedef int (*Path)(T* const*, int, const T* const*, int);
    const struct {
        const char* name;
        Path path;
        int vectorBytes;
    } paths[] = {
        {"16-byte vectors", zuiMedianRowsVector<T>, 16},
#if defined(__GNUC__) && defined(__x86_64__)
        {"AVX2", zuHaveAvx2() ? zuiMedianRowsAvx2<T> : nullptr, 32},
        {"AVX-512", zuHaveAvx512() ? zuiMedianRowsAvx512<T> : nullptr, 64},
#endif
    };
    const T untouched = 77;
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& p : paths) {
        if (!p.path) continue;
        const int step = p.vectorBytes / (4 * int(sizeof(T)));
        for (int levels : {3, 0})
            for (int rows : {1, 2, 3, 5, 11, int(ZuiMLines::maxBatch)})
                for (int width = 1; width <= 33; width++) {
                    SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(rows) + " rows of " +
                                 std::to_string(width) + (levels ? ", ties" : ", any values"));
                    // Each line exactly as wide as the rows read, so that a read past it shows.
                    std::vector<std::vector<T>> lines(size_t(rows + 2),
                                                      std::vector<T>(size_t(width + 2) * 4));
                    for (auto& line : lines)
                        for (T& v : line)
                            v = levels ? T(next() % levels * (ZuiChannel<T>::full / 2)) : T(next());
                    std::vector<std::vector<T>> out(
                        size_t(rows), std::vector<T>(size_t(width + 1) * 4, untouched));
                    std::vector<const T*> in;
                    std::vector<T*> to;
                    for (auto& line : lines) in.push_back(line.data());
                    for (auto& row : out) to.push_back(row.data());
                    const int done = p.path(to.data(), rows, in.data(), width);
                    ASSERT_EQ(done, width < step ? 0 : width);
                    int wrong = 0;
                    for (int i = 0; i < rows; i++)
                        for (int x = 0; x <= width; x++)
                            for (int c = 0; c < 4; c++) {
                                auto at = [&](int k, int dx) {
                                    return lines[i + k][(x + dx) * 4 + c];
                                };
                                const T want = x < done ? zuiMedian9(at(0, 0), at(0, 1), at(0, 2),
                                                                     at(1, 0), at(1, 1), at(1, 2),
                                                                     at(2, 0), at(2, 1), at(2, 2))
                                                        : untouched;
                                if (out[i][x * 4 + c] != want) wrong++;
                            }
                    EXPECT_EQ(wrong, 0);
                }
    }
}

// Every vector path of the plain float median against the network of nine, bit for bit:
// rows of every width from 1 to 33, values with ties, NaN, infinities and zeros of both
// signs, whose order among the nine only the network's own exchanges settle. A path does the
// pixels of its whole vectors and writes nothing past them.
TEST(MedianFloatRows, EveryPathGivesTheNetworksBits) {
    typedef int (*Path)(float*, int, const float*, const float*, const float*);
    const struct {
        const char* name;
        Path path;
        int step; // pixels per vector
    } paths[] = {
        {"16-byte vectors", zuiMedianFloatsVector, 1},
#if defined(__GNUC__) && defined(__x86_64__)
        {"AVX2", zuHaveAvx2() ? zuiMedianFloatsAvx2 : nullptr, 2},
        {"AVX-512", zuHaveAvx512() ? zuiMedianFloatsAvx512 : nullptr, 4},
#endif
    };
    const float values[] = {0.25f,
                            0.5f,
                            0.5f,
                            -0.0f,
                            0.0f,
                            1.0f,
                            -3.0f,
                            1e30f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    const float untouched = 77.0f;
    uint32_t seed = 11;
    for (const auto& p : paths) {
        if (!p.path) continue;
        for (int width = 1; width <= 33; width++) {
            SCOPED_TRACE(std::string(p.name) + ", a row of " + std::to_string(width));
            std::vector<float> lines[3];
            for (auto& line : lines) {
                line.resize(size_t(width + 2) * 4);
                for (float& v : line) {
                    seed = seed * 1664525u + 1013904223u;
                    v = values[(seed >> 8) % (sizeof values / sizeof values[0])];
                }
            }
            std::vector<float> out(size_t(width + 1) * 4, untouched);
            const int done =
                p.path(out.data(), width, lines[0].data(), lines[1].data(), lines[2].data());
            ASSERT_EQ(done, width / p.step * p.step);
            int wrong = 0;
            for (int x = 0; x <= width; x++)
                for (int c = 0; c < 4; c++) {
                    float want = untouched;
                    if (x < done) {
                        auto at = [&](int k, int dx) { return lines[k][size_t(x + dx) * 4 + c]; };
                        want = zuiMedian9(at(0, 0), at(0, 1), at(0, 2), at(1, 0), at(1, 1),
                                          at(1, 2), at(2, 0), at(2, 1), at(2, 2));
                    }
                    if (std::memcmp(&out[size_t(x) * 4 + c], &want, sizeof want) != 0) wrong++;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

class MedianTest : public ScriptFxTest {
protected:
    ZuiMedian* median(TestGen* g, const char* channels, const char* threshold, const char* type) {
        return dynamic_cast<ZuiMedian*>(Median(g->getOut(), channels, threshold, type)->getOwner());
    }
    // A flat image of `level` (in the depth's units) with some pixels set apart:
    // (x, y, level) in all four channels, depth 0.
    static GenParams flat(int bytes, double level, std::vector<std::vector<double>> spots) {
        GenParams g;
        g.width = 12;
        g.height = 9;
        g.bytes = bytes;
        g.dod = ZuiIRect(0, 0, 12, 9);
        g.pixels.assign(size_t(12 * 9 * 5), level);
        for (size_t i = 4; i < g.pixels.size(); i += 5) g.pixels[i] = 0;
        for (const auto& s : spots)
            for (int c = 0; c < 4; c++) g.pixels[size_t((int(s[1]) * 12 + int(s[0])) * 5 + c)] = s[2];
        return g;
    }
};

// Channel c of the median filter's output at (x, y): the fifth of the nine window values
// (sorted here), chosen by the form against the threshold in the depth's units.
template <class T>
double medianValue(const GenParams& g, int x, int y, int c, int form, double t) {
    std::vector<double> v;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) v.push_back(windowValue(g, 0, x + i, y + j, c));
    std::sort(v.begin(), v.end());
    const double m = v[4], centre = windowValue(g, 0, x, y, c);
    const double full = ZuiChannel<T>::isFloat ? 1.0 : double(ZuiChannel<T>::full);
    const double d = std::fabs(centre - m) * full; // code values, exact for integers
    if (form == 0) return m;
    if (form == 1) return d <= t ? m : centre;
    return d >= t ? m : centre;
}

template <class T> class MedianDepthTest : public MedianTest {};
TYPED_TEST_SUITE(MedianDepthTest, AllDepths);

TYPED_TEST(MedianDepthTest, PixelsAreTheMedianChosenByTheThreshold) {
    typedef TypeParam T;
    GenParams g;
    g.width = 23;
    g.height = 14;
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    g.dod = ZuiIRect(0, 0, 23, 14);
    g.seed = 3;
    const double full = ZuiChannel<T>::isFloat ? 1.0 : double(ZuiChannel<T>::full);
    const struct {
        const char *channels, *threshold, *type;
        int form; // 0 plain, 1 within, 2 beyond
        double t; // the threshold in code values
        int filtered;
    } cases[] = {
        {"rgba", "0", "1", 0, 0, 15},
        {"rgb", "0.25", "0", 1, ZuiChannel<T>::isFloat ? 0.25 : std::floor(0.25 * full + 0.5), 14},
        {"ga", "0.3", "1", 2, ZuiChannel<T>::isFloat ? 0.3f : std::floor(0.3 * full + 0.5), 5},
        {"a", "0", "7", 0, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.channels << " " << k.threshold << " " << k.type);
        ZuiMedian* m = this->median(this->makeGen(g), k.channels, k.threshold, k.type);
        Puller p(m->getOut());
        p.begin(ZuiIRect(0, 0, 23, 14), 31, 1, 3, 1);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            if (c == 4 || !(k.filtered & (1 << c))) return genValue(g, x, y, c);
            return medianValue<T>(g, x, y, c, k.form, k.t);
        }));
    }
}

TYPED_TEST(MedianDepthTest, ABrightPixelIsRemovedAndNothingElseChanges) {
    typedef TypeParam T;
    const double full = ZuiChannel<T>::isFloat ? 1.0 : double(ZuiChannel<T>::full);
    GenParams g = this->flat(Depth<T>::bytes, 0.25 * full, {{5, 4, full}, {0, 0, 0.5 * full}});
    ZuiMedian* m = this->median(this->makeGen(g), "rgba", "0", "1");
    Puller p(m->getOut());
    p.begin(ZuiIRect(0, 0, 12, 9), 15);
    ASSERT_TRUE(p.pullAll());
    // The corner's neighbourhood holds the corner four times: 0.5 four times against five
    // 0.25, so it goes too.
    EXPECT_TRUE(pixelsMatch<T>(p, 15, [&](int, int, int) { return 0.25; }));
}

TEST_F(MedianTest, ThresholdsInCodeValuesAndSettingsThatChangeNothing) {
    // 8-bit, beyond 0.1: T = 26; 20 above the median stays, 30 above goes.
    GenParams g = flat(1, 100, {{3, 3, 120}, {8, 5, 130}});
    TestGen* gen = makeGen(g);
    Puller p(median(gen, "rgba", "0.1", "1")->getOut());
    p.begin(ZuiIRect(0, 0, 12, 9), 15);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint8_t>(3, 3, 3), 120);
    EXPECT_EQ(p.at<uint8_t>(8, 5, 3), 100);

    const ZuiName in = gen->getOut()->getCacheId();
    const std::string text = in.expand().text();
    // No pixel can be replaced: the input passes through, under its own identity.
    EXPECT_EQ(median(gen, "rgba", "0", "0")->getOut()->getCacheId(), in);
    EXPECT_EQ(median(gen, "rgba", "1", "1")->getOut()->getCacheId(), in);
    EXPECT_EQ(median(gen, "rgba", "1.5", "1")->getOut()->getCacheId(), in);
    Puller same(median(gen, "rgba", "0", "0")->getOut());
    same.begin(ZuiIRect(0, 0, 12, 9), 15);
    ASSERT_TRUE(same.pullAll());
    EXPECT_EQ(same.at<uint8_t>(8, 5, 3), 130);
    // A negative threshold counts as 0.
    EXPECT_EQ(median(gen, "rgba", "-0.5", "0")->getOut()->getCacheId(), in);
    EXPECT_EQ(std::string(median(gen, "rgb", "-0.5", "1")->getOut()->getCacheId().expand().text()),
              "Median(" + text + ",\"rgb\",0,1)");
    EXPECT_EQ(std::string(median(gen, "bgr", "0.1", "1")->getOut()->getCacheId().expand().text()),
              "Median(" + text + ",\"rgb\",0.1,1)");

    // Threshold 1 at float filters: a pixel 1.5 above its median goes, one 0.5 above stays.
    GenParams f = flat(4, 0.25, {{3, 3, 1.75}, {8, 5, 0.75}});
    TestGen* fgen = makeGen(f);
    ZuiMedian* fm = median(fgen, "rgba", "1", "1");
    EXPECT_NE(fm->getOut()->getCacheId(), fgen->getOut()->getCacheId());
    Puller q(fm->getOut());
    q.begin(ZuiIRect(0, 0, 12, 9), 15);
    ASSERT_TRUE(q.pullAll());
    EXPECT_EQ(q.at<float>(3, 3, 3), 0.25f);
    EXPECT_EQ(q.at<float>(8, 5, 3), 0.75f);
}

TEST_F(MedianTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "M = Median(A, \"rgb\", \"0.1\", \"1\");\n");
    ZuiMedian* n = nodeOf<ZuiMedian>(doc, "M");
    ASSERT_NE(n, nullptr) << m.text();
    const std::string text = save(doc);
    EXPECT_NE(text.find("M = Median(A, \"rgb\", 0.1, 1);"), std::string::npos) << text;
    expectReloads(text, {"M"}, {n->getOut()->getCacheId()});
}

} // namespace
