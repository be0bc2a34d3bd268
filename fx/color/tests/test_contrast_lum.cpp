// ContrastLum: the script function, the curve (line, bends, upside down), the identity with
// its pass-through and clamped soft clip, the channels and background, and the pixels: float
// computed per pixel, 8-bit and 16-bit through the gain table with its integer luminance
// index, including full white.
#include "ZuiClassName.h"
#include "ZuiContrastLum.h"
#include "ZuCpu.h"
#include "fx_kit.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <string>

namespace {

std::string contrastIdText(ZuiIPlug* p) {
    return ZuiName::fromAtom(p->getCacheId()).text();
}

ZuiContrastLum* contrastOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiContrastLum*>(out->getOwner());
}

// The straight curve (no soft clip) of the definition: y = c x + (1 - c) m, or 1 - y for a
// negative value; the table's entry i is y(x) / x at x = i / 65535 in single precision.
float contrastLineGain(float value, float center, int i) {
    const float x = float(i) * 1.5259022e-05f, c = std::fabs(value);
    const float y = c * x + (1.0f - c) * center;
    return (value < 0 ? 1.0f - y : y) / x;
}

class ContrastLumTest : public FxTest {
protected:
    // A one-row image of the pixels given (levels at its depth), colour or grey.
    GenParams contrastParams(int bytes, int active, const std::vector<double>& rgbs) {
        GenParams g;
        g.width = int(rgbs.size() / 3);
        g.height = 1;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, 1);
        for (size_t i = 0; i < rgbs.size(); i += 3)
            for (double v : {0.0, rgbs[i + 2], rgbs[i + 1], rgbs[i], 0.0}) g.pixels.push_back(v);
        return g;
    }
    Puller* contrastPull(ZuiIPlug* out, int width, int mask = 15) {
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, width, 1), mask);
        EXPECT_TRUE(p->pullAll());
        return p;
    }
};

TEST_F(ContrastLumTest, ScriptFunctionIdentityAndChannels) {
    TestGen* gen = makeGen(GenParams());
    const std::string in = gen->getOut()->getCacheId().text();
    ZuiIPlug* out = ContrastLum(gen->getOut(), "2", "0.5", "0");
    ZuiContrastLum* n = contrastOf(out);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(n->className(), ZuiName("ContrastLum"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ContrastLum")), ZuiName("ZuiMonadic"));
    ASSERT_EQ(n->getArguments().getCount(), 3u);
    EXPECT_EQ(contrastIdText(out), "ContrastLum(" + in + ",2,0.5,0)");
    const struct {
        const char *value, *center, *soft, *id;
    } table[] = {
        {"-1", "0.5", "0", ",-1,0.5,0)"},
        {"0.5", "0.25", "-3", ",0.5,0.25,0)"},
        {"3", "0.5", "7", ",3,0.5,1)"},
        {"0", "0.4", "0.5", ",0,0.400000006,0.5)"},
    };
    for (const auto& row : table)
        EXPECT_EQ(contrastIdText(ContrastLum(gen->getOut(), row.value, row.center, row.soft)),
                  "ContrastLum(" + in + row.id);
    for (const char* soft : {"0", "1", "0.5"})
        EXPECT_EQ(ContrastLum(gen->getOut(), "1", "0.3", soft)->getCacheId(),
                  gen->getOut()->getCacheId())
            << "1 passes whatever the soft clip";

    // 0: a flat grey of the center, the colour inactive.
    GenParams g;
    g.active = 31;
    g.bg = ZuiBPixel(0.5f, 0.1f, 0.2f, 0.3f, 2);
    ZuiIPlug* flat = ContrastLum(makeGen(g)->getOut(), "0", "0.4", "0");
    EXPECT_EQ(flat->getActive(), 1 | 16);
    EXPECT_EQ(flat->getBPixel(), ZuiBPixel(0.5f, 0.4f, 0.4f, 0.4f, 2));
    EXPECT_EQ(ContrastLum(makeGen(g)->getOut(), "2", "0.4", "0")->getActive(), 31);
}

// The curve worked by hand: the line 2x - 0.5, its two bends meeting at the pivot with soft
// clip 1, and the line 1 - x.
TEST_F(ContrastLumTest, CurveFigures) {
    const struct {
        const char *value, *soft;
        double x, y;
    } table[] = {
        {"2", "0", 0.75, 1.0}, {"2", "0", 0.2, -0.1}, {"2", "1", 0.25, 0.125},
        {"2", "1", 0.75, 0.875}, {"-1", "0", 0.2, 0.8}, {"-1", "0", 1.0, 0.0},
    };
    TestGen* gen = makeGen(GenParams());
    for (const auto& row : table) {
        ZuiIPlug* out = ContrastLum(gen->getOut(), row.value, "0.5", row.soft);
        out->getCacheId();
        EXPECT_NEAR(contrastOf(out)->curve().at(float(row.x)), row.y, 1e-6)
            << row.value << " soft " << row.soft << " at " << row.x;
    }
}

// Float pixels per pixel, grey (luminance = green) and colour; no clamp; a luminance of 0,
// or below 0 with a soft clip, leaves the pixel as it is.
TEST_F(ContrastLumTest, FloatPixels) {
    const struct {
        int active;
        const char *value, *soft;
        double in[3], out[3];
    } table[] = {
        {4, "2", "0", {0, 0.75, 0}, {1.0, 1.0, 1.0}},
        {4, "2", "0", {0, 0.2, 0}, {-0.1, -0.1, -0.1}},
        {4, "2", "1", {0, 0.25, 0}, {0.125, 0.125, 0.125}},
        {4, "-1", "0", {0, 0.2, 0}, {0.8, 0.8, 0.8}},
        // L = 0.12 + 0.354 + 0.022 = 0.496, y = 0.492, gain 0.492 / 0.496.
        {14, "2", "0", {0.4, 0.6, 0.2}, {0.4 * 0.492 / 0.496, 0.6 * 0.492 / 0.496, 0.2 * 0.492 / 0.496}},
        {14, "2", "0.5", {-0.5, 0.1, -0.5}, {-0.5, 0.1, -0.5}},
        {14, "2", "0", {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.value) + " soft " + row.soft + " red " + std::to_string(row.in[0]));
        const GenParams g = contrastParams(4, row.active | 1, {row.in[0], row.in[1], row.in[2]});
        Puller* p = contrastPull(ContrastLum(makeGen(g)->getOut(), row.value, "0.5", row.soft), 1);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(p->at<float>(0, 0, 3 - c), row.out[c], 1e-5) << c;
    }
}

// 8-bit and 16-bit pixels through the table: the index 77 r + 151 g + 28 b (shifted by 8 at
// 16 bits; green times 257, or green, for a grey image), each channel times the entry,
// rounded and held to the range. Full white reads the last entry, the curve's gain at 1: the
// inverted curve turns it black.
TEST_F(ContrastLumTest, IntegerPixelsThroughTheTable) {
    const struct {
        int bytes, active;
        const char* value;
        std::vector<double> rgbs;
    } table[] = {
        {1, 14, "2", {200, 100, 50, 10, 20, 30, 255, 255, 255, 0, 0, 0, 128, 128, 128}},
        {1, 4, "0.5", {0, 77, 0, 0, 255, 0, 0, 1, 0}},
        {1, 14, "-1", {255, 255, 255, 1, 2, 3, 100, 50, 200}},
        {1, 4, "-1", {0, 255, 0}},
        {2, 14, "1.5", {40000, 20000, 10000, 65534, 65534, 65534, 65535, 65535, 65535}},
        {2, 4, "-1", {0, 65535, 0, 0, 30000, 0}},
        {2, 14, "-0.5", {65535, 65535, 65535, 300, 200, 100}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes, value " + row.value + " active " +
                     std::to_string(row.active));
        const GenParams g = contrastParams(row.bytes, row.active | 1, row.rgbs);
        const int n = g.width;
        Puller* p = contrastPull(ContrastLum(makeGen(g)->getOut(), row.value, "0.5", "0"), n);
        const float value = float(std::atof(row.value));
        const double full = row.bytes == 1 ? 255 : 65535;
        for (int x = 0; x < n; x++) {
            const unsigned r = unsigned(row.rgbs[size_t(3 * x)]), gr = unsigned(row.rgbs[size_t(3 * x + 1)]),
                           b = unsigned(row.rgbs[size_t(3 * x + 2)]);
            const bool grey = row.active == 4;
            unsigned index = grey ? gr : 77 * r + 151 * gr + 28 * b;
            if (row.bytes == 1 && grey) index *= 257;
            if (row.bytes == 2 && !grey) index >>= 8;
            const float gain = index == 0 ? 0.0f : contrastLineGain(value, 0.5f, int(index));
            const unsigned levels[3] = {grey ? gr : r, gr, grey ? gr : b};
            for (int c = 0; c < 3; c++) {
                const double v = std::floor(double(float(levels[c]) * gain) + 0.5);
                const double want = v < 0 ? 0 : v > full ? full : v;
                const double got = row.bytes == 1 ? p->at<uint8_t>(x, 0, 3 - c) : p->at<uint16_t>(x, 0, 3 - c);
                EXPECT_EQ(got, want) << "pixel " << x << " channel " << c;
            }
        }
    }
    // Worked by hand: 16-bit white through -1 is black; 8-bit grey 255 likewise.
    const GenParams w = contrastParams(2, 15, {65535, 65535, 65535});
    Puller* p = contrastPull(ContrastLum(makeGen(w)->getOut(), "-1", "0.5", "0"), 1);
    EXPECT_EQ(p->at<uint16_t>(0, 0, 3), 0);
    EXPECT_EQ(p->at<uint16_t>(0, 0, 2), 0);
}

// One colour channel asked for: only it is written, the index still from all three.
TEST_F(ContrastLumTest, OneChannelAskedForAndRowsLeftAlone) {
    const GenParams g = contrastParams(1, 15, {200, 100, 50});
    Puller* p = contrastPull(ContrastLum(makeGen(g)->getOut(), "2", "0.5", "0"), 1, 8 | 1);
    const unsigned index = 77 * 200 + 151 * 100 + 28 * 50;
    const double v = std::floor(double(200.0f * contrastLineGain(2, 0.5f, int(index))) + 0.5);
    EXPECT_EQ(p->at<uint8_t>(0, 0, 3), v > 255 ? 255 : v);
    // Green and blue came from the input for the index and stay as it gave them.
    EXPECT_EQ(p->at<uint8_t>(0, 0, 2), 100);
    EXPECT_EQ(p->at<uint8_t>(0, 0, 1), 50);

    GenParams big;
    big.width = 9;
    big.height = 5;
    for (const char* value : {"1", "3"}) {
        ZuiIPlug* out = ContrastLum(makeGen(big)->getOut(), value, "0.2", "0.5");
        const int mask = value[0] == '1' ? 15 : 1;
        Puller q(out);
        q.begin(ZuiIRect(0, 0, 9, 5), mask);
        ASSERT_TRUE(q.pullAll(2));
        EXPECT_TRUE(pixelsMatch<uint8_t>(q, mask, [&](int x, int y, int c) { return genValue(big, x, y, c); }))
            << value;
    }
    TestGen* failing = makeGen(big);
    failing->failFrom = 0;
    Puller f(ContrastLum(failing->getOut(), "2", "0.5", "0"));
    f.begin(ZuiIRect(0, 0, 9, 5), 15);
    EXPECT_FALSE(f.pullAll(2));
}

// The rows that take four pixels at a time against the kernel's pixel-by-pixel steps, at 8
// and 16 bits, colour and grey: every channel or one asked for, gains of all sizes (NaN, 0,
// below 1, far above it) at every index, pixels at the ends and the middle of the range and
// random ones, rows of every length past a few steps, and nothing written past them.
template <class T> void checkContrastRows() {
    const uint32_t full = uint32_t(ZuiChannel<T>::full);
    std::vector<float> gains(65536);
    uint32_t seed = 31;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f, 1.0f, 7.0f};
    for (float& g : gains)
        g = next() % 8 == 0 ? specials[next() % 5] : float(next() % 30000) / 10000.0f;
    std::vector<T> pixels;
    const uint32_t edges[] = {0, 1, full / 2, full - 1, full};
    for (uint32_t a : edges)
        for (uint32_t b : edges)
            for (uint32_t g : edges)
                for (uint32_t r : edges) pixels.insert(pixels.end(), {T(a), T(b), T(g), T(r)});
    for (int k = 0; k < 4 * 20000; k++) pixels.push_back(T((next() >> 8) % (full + 1)));
    const int count = int(pixels.size() / 4);
    for (bool grey : {false, true})
        for (int mask : {15, 14, 8, 4, 2}) {
            SCOPED_TRACE(testing::Message()
                         << 8 * sizeof(T) << " bits, mask " << mask << (grey ? ", grey" : ""));
            const ZuiContrastKernel k{gains.data(), ZuiContrastCurve(), grey};
            std::vector<T> want = pixels, got = pixels;
            got.resize(pixels.size() + 16, T(77));
            for (int x = 0; x < count; x++) k.pixel(&want[size_t(4 * x)], mask);
            int at = 0;
            for (int len = 1; at < count; len = len < 13 ? len + 1 : count) {
                const int n = std::min(len, count - at);
                const int done = zuiContrastRow(&got[size_t(4 * at)], n, mask, gains.data(), grey);
                ASSERT_EQ(done, n / 4 * 4);
                for (int x = at + done; x < at + n; x++) k.pixel(&got[size_t(4 * x)], mask);
                at += n;
            }
            for (int x = 0; x < count; x++)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(uint32_t(got[size_t(4 * x + c)]), uint32_t(want[size_t(4 * x + c)]))
                        << "pixel " << x << ", channel " << c;
            for (size_t i = pixels.size(); i < got.size(); i++) ASSERT_EQ(got[i], T(77));
        }
}

TEST(ContrastRows, FourPixelsAtATimeAreThePixelsOneByOne) {
    if (!zuHaveAvx2()) GTEST_SKIP() << "no AVX2";
    checkContrastRows<uint8_t>();
    checkContrastRows<uint16_t>();
}

} // namespace
