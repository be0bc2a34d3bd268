// The chroma keyer: the mattes of the cases that define it (the key colour, a pixel outside
// every band, hue wrapping, a window without width, linear and clamped sharpness, two bands at
// once), then a table of settings, input channels and requests checked at the three depths
// against a model of the keyer worked out here in double precision; the keyed background, the
// identity text, the channels asked of the input, failures, and one worker against eight.
#include "ZuiChromaKey.h"
#include "fx_kit.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fourteen argument texts of a keyer, in table order.
typedef std::vector<std::string> ChromaKeyArgs;

// A blue-screen key: hue window 0.6167..0.7167 with a band of 0.1 (sharpness 0.5), saturation
// 0.6..1 with a band of 0.2 (sharpness 0.3), value 0.4..1 with a band of 0.2 (sharpness 0.7).
ChromaKeyArgs chromaKeyBlue(const char* matteMult = "0", const char* arithmetic = "0") {
    return {"0.6666667", "0.05", "0.1", "0.5", "0.8", "0.2",     "0.2",
            "0.3",       "0.7",  "0.3", "0.2", "0.7", matteMult, arithmetic};
}

// The settings as numbers.
struct ChromaKeyModelSettings {
    double centre[3], range[3], falloff[3], sharp[3];
    int matteMult, arithmetic;
    explicit ChromaKeyModelSettings(const ChromaKeyArgs& a) {
        for (int c = 0; c < 3; c++) {
            centre[c] = std::stod(a[size_t(4 * c)]);
            range[c] = std::stod(a[size_t(4 * c + 1)]);
            falloff[c] = std::stod(a[size_t(4 * c + 2)]);
            sharp[c] = std::stod(a[size_t(4 * c + 3)]);
        }
        matteMult = std::stoi(a[12]);
        arithmetic = std::stoi(a[13]);
    }
};

// The band profile: the biased gain curve through (bias, bias) with the gain made from the
// sharpness, written out from its definition.
double chromaKeyProfile(double t, double sharpness) {
    const double x = std::min(std::max(sharpness, 0.000001), 0.999999);
    const double g = x < 0.5 ? 1 / (2 * x) : 0.5 / (1 - x), b = x;
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    if (t <= b) return t * t / ((g - 1) * b + (2 - g) * t);
    return 1 - (1 - t) * (1 - t) / ((g - 1) * (1 - b) + (2 - g) * (1 - t));
}

// The matte of distances from the centres (on the 0..1 scale) of the components `use`.
double chromaKeyMatte(const ChromaKeyModelSettings& k, const double d[3], int first) {
    bool inside = true, outside = false;
    double sum = 0;
    for (int c = first; c < 3; c++) {
        inside = inside && d[c] <= k.range[c];
        outside = outside || d[c] > k.range[c] + k.falloff[c];
        const double t = k.falloff[c] > 0 ? (d[c] - k.range[c]) / k.falloff[c] : 0;
        const double g = chromaKeyProfile(t, k.sharp[c]);
        sum += g * g;
    }
    return inside ? 0 : outside ? 1 : std::sqrt(sum);
}

// A 0..1 value at depth T rounded and clamped as a stored level; a float is kept.
template <class T> double chromaKeyStore(double v) {
    if (Depth<T>::bytes == 4) return v;
    return double(unitValue<T>(v)) / Depth<T>::full;
}

// What the keyer makes of one pixel of an input with channels `have` asked for `want`: px
// is the pixel as the input delivers it (0..1, channels the input lacks already completed),
// changed in place. `noneAlpha` is the alpha of an input that no variant keys. The
// background pixel is keyed without the rule of a window without width.
template <class T>
void chromaKeyModel(const ChromaKeyModelSettings& k, int have, int want, double px[4],
                    double noneAlpha, bool background = false) {
    if (!(want & 15) || (!(want & 1) && !k.matteMult)) return;
    for (int c = 0; c < 3 && !background; c++)
        if (k.range[c] == 0 && k.falloff[c] == 0) {
            px[0] = 1;
            return;
        }
    const bool colour = (have & 14) == 14, grey = !colour && (have & 4);
    if (!colour && !grey) {
        if ((have & ~1) == 0) {
            const double d[3] = {0, k.centre[1], k.centre[2]};
            px[0] = chromaKeyStore<T>(chromaKeyMatte(k, d, 1));
        } else if (!(have & 1) && (want & 1)) {
            px[0] = noneAlpha;
        }
        return;
    }
    double d[3] = {0, 0, 0};
    int first = 2;
    if (colour) {
        // Hue, saturation and value as the image core converts the pixel at its depth.
        T in[4], hsv[4];
        for (int c = 0; c < 4; c++) in[c] = unitValue<T>(px[c]);
        ZuiIBuf::rgbToHsv(in, hsv, 1);
        double h = double(hsv[3]) / Depth<T>::full;
        if (h == 1) h = 0;
        double dh = std::fabs(h - k.centre[0]);
        dh -= std::floor(dh);
        d[0] = dh > 0.5 ? 1 - dh : dh;
        d[1] = std::fabs(double(hsv[2]) / Depth<T>::full - k.centre[1]);
        d[2] = std::fabs(double(hsv[1]) / Depth<T>::full - k.centre[2]);
        first = 0;
    } else {
        d[2] = std::fabs(px[2] - k.centre[2]);
    }
    const double m = chromaKeyMatte(k, d, first);
    const int arith = (have & 1) ? k.arithmetic : 0;
    const double a = px[0];
    px[0] = arith == 0   ? chromaKeyStore<T>(m)
            : arith == 1 ? chromaKeyStore<T>(a + m)
            : arith == 2 ? chromaKeyStore<T>(a - m)
            : arith == 3 ? chromaKeyStore<T>(a * m)
                         : a;
    if (!k.matteMult) return;
    for (int c = 1; c < 4; c++)
        if (colour || c == 2 || !(have & (1 << c))) px[c] = chromaKeyStore<T>(px[c] * px[0]);
}

// The palette the table keys: red, green, blue and alpha on the 0..1 scale.
const double chromaKeyPalette[][4] = {
    {0.0, 0.0, 1.0, 0.5},    // the key colour itself
    {1.0, 0.0, 0.0, 1.0},    // red, outside every band
    {0.2, 0.3, 0.9, 0.75},   // near the key, in the saturation band
    {0.1, 0.2, 0.6, 0.25},   // bluish, darker
    {0.5, 0.5, 0.5, 1.0},    // grey
    {0.0, 0.0, 0.0, 0.5},    // black
    {0.9, 0.1, 0.3, 1.0},    // a red hue near the wrap
    {0.3, 0.35, 0.8, 0.6},   // in the hue and saturation bands
    {0.25, 0.1, 0.85, 0.4},  // a violet blue
    {0.05, 0.45, 0.7, 0.9},  // a cyan blue
    {0.4, 0.4, 0.95, 0.125}, // a pale blue, in the saturation band
    {0.0, 0.2, 0.75, 1.0},   // in the value band
};
const int chromaKeyPaletteSize = int(sizeof chromaKeyPalette / sizeof chromaKeyPalette[0]);

// Explicit generator pixels of the palette at depth T (levels at 8 and 16 bits), with a depth.
template <class T> std::vector<double> chromaKeyPixels() {
    std::vector<double> v;
    for (int i = 0; i < chromaKeyPaletteSize; i++) {
        const double* p = chromaKeyPalette[i];
        for (double x : {p[3], p[2], p[1], p[0]}) v.push_back(x * Depth<T>::full);
        v.push_back(10.0 + i);
    }
    return v;
}

template <class T> class ChromaKeyTest : public FxDepthTest<T> {
protected:
    GenParams params(int active) {
        GenParams g;
        g.width = 12;
        g.height = 5;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, 12, 5);
        g.bg = ZuiBPixel(0.5f, 0.9f, 0.1f, 0.2f, 3.0f);
        g.pixels = chromaKeyPixels<T>();
        return g;
    }
    ZuiChromaKey* key(TestGen* gen, const ChromaKeyArgs& a) {
        ZuiChromaKey* k = this->template make<ZuiChromaKey>();
        k->getIn()->connect(gen->getOut());
        const ZuiPArray<ZuiPlug> args = k->getArguments();
        for (unsigned i = 0; i < args.getCount(); i++) args[i]->set(a[i].c_str());
        return k;
    }
    // The keyer's output pulled whole, asked for `want`, in strips of two rows with row skips.
    std::unique_ptr<Puller> pull(ZuiChromaKey* k, int want) {
        std::unique_ptr<Puller> p(new Puller(k->getOut()));
        p->begin(ZuiIRect(0, 0, 12, 5), want, 1, 3, 2);
        EXPECT_TRUE(p->pullAll(2));
        EXPECT_TRUE(p->sparesUntouched());
        return p;
    }
    double at(const Puller& p, int x, int y, int c) {
        return double(p.at<T>(x, y, c)) / Depth<T>::full;
    }
};
TYPED_TEST_SUITE(ChromaKeyTest, AllDepths);

// Two values of a channel agree: within a level at 8 and 16 bits (the model rounds in double
// what the keyer rounds in single precision), closely in float.
template <class T> bool chromaKeyClose(double got, double want) {
    const double tol =
        Depth<T>::bytes == 4 ? 1e-5 * std::max(1.0, std::fabs(want)) : 1.0001 / Depth<T>::full;
    return std::fabs(got - want) <= tol;
}

TYPED_TEST(ChromaKeyTest, TheCasesThatDefineTheMatte) {
    typedef TypeParam T;
    // Each keyer reads a generator of its own: a puller gone leaves no request behind on a
    // shared input.
    auto alphaOf = [&](const ChromaKeyArgs& a, int pixel) {
        std::unique_ptr<Puller> p = this->pull(this->key(this->makeGen(this->params(15)), a), 15);
        return this->at(*p, pixel, 0, 0);
    };
    // The key colour is transparent; red, outside every band, opaque.
    EXPECT_EQ(alphaOf(chromaKeyBlue(), 0), 0.0);
    EXPECT_EQ(alphaOf(chromaKeyBlue(), 1), 1.0);
    // Hue wraps: 0.95 +- 0.1 holds the hue 0.0 of red (distance 0.05).
    ChromaKeyArgs wrap = {"0.95", "0.1", "0", "0.5", "1",   "0", "0.1",
                          "0.5",  "1",   "0", "0.1", "0.5", "0", "0"};
    EXPECT_EQ(alphaOf(wrap, 1), 0.0);
    wrap[0] = "0.85"; // 0.15 away: outside
    EXPECT_EQ(alphaOf(wrap, 1), 1.0);
    // A component without range and falloff makes everything opaque, whatever arithmetic.
    for (const char* arith : {"0", "2", "3"}) {
        ChromaKeyArgs zero = chromaKeyBlue("1", arith);
        zero[9] = "0";
        zero[10] = "0";
        EXPECT_EQ(alphaOf(zero, 0), 1.0) << arith;
    }
    // Sharpness 0.5 is a linear band. Pixel 4 is grey (hue 0, saturation 0, value 0.5):
    // inside the hue and value windows, and halfway across the saturation band of 0.8 +- 0.4
    // (band 0.8 wide).
    ChromaKeyArgs linear = {"0",   "0.5", "0",   "0.5", "0.8", "0.4", "0.8",
                            "0.5", "0.5", "0.5", "0",   "0.5", "0",   "0"};
    EXPECT_TRUE(chromaKeyClose<T>(alphaOf(linear, 4), 0.5)) << alphaOf(linear, 4);
    // Sharpness 0 and 1 act as 0.000001 and 0.999999 (0.6 across a band of 1).
    for (int s = 0; s < 2; s++) {
        ChromaKeyArgs a = linear, b = linear;
        a[5] = b[5] = "0.2";
        a[6] = b[6] = "1";
        a[7] = s ? "1" : "0";
        b[7] = s ? "0.999999" : "0.000001";
        EXPECT_EQ(alphaOf(a, 4), alphaOf(b, 4)) << s;
        EXPECT_NE(alphaOf(a, 4), alphaOf(linear, 4)) << s;
    }
    // Two components in their bands: the length of their band values. Pixel 10 (0.4, 0.4,
    // 0.95) has hue 2/3 (the centre), saturation 1 - 0.4 / 0.95 and value 0.95: 0.42 across a
    // saturation band of 1 from 1, and 0.225 across a value band of 2 from 0.5.
    const ChromaKeyArgs two = {"0.6666667", "0",   "0.5", "0.5", "1",   "0", "1",
                               "0.5",       "0.5", "0",   "2",   "0.5", "0", "0"};
    const double s10 = 0.4 / 0.95, both = std::sqrt(s10 * s10 + 0.225 * 0.225);
    EXPECT_NEAR(alphaOf(two, 10), both, 3 / 255.0);
    // Pixel 6 (0.9, 0.1, 0.3) lies far across three bands: its matte passes 1 in float; the
    // integer depths clamp it.
    ChromaKeyArgs over = {"0.6666667", "0", "1", "0.5", "0",   "0", "1",
                          "0.5",       "0", "0", "1",   "0.5", "0", "0"};
    const double a6 = alphaOf(over, 6);
    if (Depth<T>::bytes == 4)
        EXPECT_GT(a6, 1.0);
    else
        EXPECT_EQ(a6, 1.0);
}

// The table: each row a setting, the input's channels and the channels asked for.
struct ChromaKeyRow {
    const char* name;
    ChromaKeyArgs args;
    int have, want;
};

std::vector<ChromaKeyRow> chromaKeyRows() {
    ChromaKeyArgs wrap = {"0.95", "0.1", "0.05", "0.2", "0.5", "0.5", "0.3",
                          "0.6",  "0.5", "0.2",  "0.4", "0.4", "1",   "0"};
    ChromaKeyArgs zero = chromaKeyBlue("1", "3");
    zero[1] = "0";
    zero[2] = "0";
    return {
        {"colour, replace", chromaKeyBlue(), 15, 31},
        {"colour, add, matte multiplied", chromaKeyBlue("1", "1"), 15, 15},
        {"colour, subtract", chromaKeyBlue("0", "2"), 15, 15},
        {"colour, multiply, matte multiplied", chromaKeyBlue("1", "3"), 15, 15},
        {"colour, an unknown arithmetic keeps alpha", chromaKeyBlue("1", "7"), 15, 15},
        {"colour without alpha: subtract replaces", chromaKeyBlue("0", "2"), 14, 15},
        {"colour, hue wrapping", wrap, 31, 15},
        {"colour, matte multiplied, alpha not asked", chromaKeyBlue("1", "0"), 15, 14},
        {"colour, alpha not asked: unchanged", chromaKeyBlue("0", "1"), 15, 14},
        {"colour, a window without width", zero, 15, 15},
        {"grey, keyed on its value", chromaKeyBlue("1", "0"), 4, 15},
        {"grey with alpha, multiply", chromaKeyBlue("1", "3"), 5, 15},
        {"alpha only: one alpha", chromaKeyBlue("1", "1"), 1, 15},
        {"nothing: one alpha", chromaKeyBlue(), 0, 31},
        {"alpha and depth: unchanged", chromaKeyBlue("1", "2"), 17, 31},
        {"red alone: the keyed background's alpha", chromaKeyBlue("1", "0"), 8, 15},
        {"red and blue: the keyed background's alpha", chromaKeyBlue("0", "0"), 10, 15},
        {"depth alone: the keyed background's alpha", chromaKeyBlue("1", "0"), 16, 31},
    };
}

TYPED_TEST(ChromaKeyTest, EveryVariantAgainstTheModel) {
    typedef TypeParam T;
    for (const ChromaKeyRow& row : chromaKeyRows()) {
        SCOPED_TRACE(row.name);
        const GenParams g = this->params(row.have);
        TestGen* gen = this->makeGen(g);
        ZuiChromaKey* k = this->key(gen, row.args);
        const ChromaKeyModelSettings model(row.args);
        EXPECT_EQ(k->getOut()->getActive(), row.have | 1);
        // The background: the float colour variant with alpha, whatever the input's channels.
        double bg[4] = {g.bg.a, g.bg.b, g.bg.g, g.bg.r};
        chromaKeyModel<float>(model, 15, 15, bg, 0, true);
        const ZuiBPixel keyed = k->getOut()->getBPixel();
        EXPECT_NEAR(keyed.a, bg[0], 1e-5);
        EXPECT_NEAR(keyed.r, bg[3], 1e-5);
        EXPECT_EQ(keyed.z, g.bg.z);

        std::unique_ptr<Puller> p = this->pull(k, row.want);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 12; x++) {
                // The pixel as the input delivers it, missing channels completed.
                double px[4];
                for (int c = 0; c < 4; c++) {
                    const bool fromGreen = (c == 1 || c == 3) && (row.have & 4);
                    px[c] = (row.have & (1 << c)) || !fromGreen ? genValue(g, x, y, c)
                                                                : genValue(g, x, y, 2);
                }
                chromaKeyModel<T>(model, row.have, row.want, px, chromaKeyStore<T>(keyed.a));
                for (int c = 0; c < 4; c++) {
                    if (!(row.want & (1 << c))) continue;
                    ASSERT_TRUE(chromaKeyClose<T>(this->at(*p, x, y, c), px[c]))
                        << "pixel " << x << "," << y << " channel " << c << ": "
                        << this->at(*p, x, y, c) << " instead of " << px[c];
                }
                if (row.want & 16) {
                    EXPECT_EQ(p->z(x, y), float(genValue(g, x, y, 4)));
                }
            }
    }
}

TYPED_TEST(ChromaKeyTest, IdentityChannelsAskedAndFailures) {
    TestGen* gen = this->makeGen(this->params(15));
    ZuiChromaKey* k = this->key(gen, {"0.95", "0.1", "0.123456789012", "0.5", "1e-7", "0.2", "0.2",
                                      "0.5", "3", "0.25", "0.5", "0.75", "1", "2"});
    EXPECT_EQ(ZuiName::fromAtom(k->getOut()->getCacheId()).text(),
              "ChromaKey(" + std::string(gen->getOut()->getCacheId().text()) +
                  ",0.9499999881,0.1000000015,0.123456791,0.5,1.000000012e-07,0.200000003,"
                  "0.200000003,0.5,3,0.25,0.5,0.75,1,2)");
    // Asked for any colour or alpha, the input gives every colour channel it has; depth
    // only when asked for.
    struct {
        int have, arith, want, asked;
    } const cases[] = {
        {15, 0, 8, 15}, {31, 0, 1, 15}, {31, 0, 16, 16}, {31, 2, 16, 17},
        {14, 1, 8, 14}, {4, 0, 31, 4},  {1, 0, 2, 1},    {16, 0, 15, 0},
    };
    for (const auto& c : cases) {
        GenParams g = this->params(c.have);
        TestGen* src = this->makeGen(g);
        ChromaKeyArgs a = chromaKeyBlue("0", std::to_string(c.arith).c_str());
        ZuiChromaKey* n = this->key(src, a);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 12, 5), c.want);
        ASSERT_TRUE(p.pullAll(5));
        // A request for no channels is not recorded.
        EXPECT_EQ(src->masks.empty() ? 0 : src->masks.back(), c.asked)
            << c.have << " " << c.arith << " " << c.want;
    }
    // Asked for depth alone, the keyer leaves the colour memory alone, even multiplying.
    {
        ZuiChromaKey* n = this->key(this->makeGen(this->params(31)), chromaKeyBlue("1", "0"));
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 12, 5), 16);
        ASSERT_TRUE(p.pullAll(5));
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 12; x++) ASSERT_TRUE(p.untouched(x, y)) << x << "," << y;
    }
    // A failed input answers null.
    gen->failFrom = 1;
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 12, 5), 15);
    EXPECT_NE(p.pull(0, 2), nullptr);
    EXPECT_EQ(p.pull(2, 2), nullptr);
}

// Outside the domain the output is the keyed background pixel, as a pixel of that colour
// inside the domain is keyed: with the matte replacing alpha, an empty (transparent black)
// area keys as black, opaque for a blue key, exactly as a black pixel of the plate does;
// multiplying the input's alpha keeps it transparent.
TYPED_TEST(ChromaKeyTest, TheEmptyAreaIsKeyedAsItsColourIsInside) {
    typedef TypeParam T;
    for (const char* arith : {"0", "3"}) {
        SCOPED_TRACE(arith);
        GenParams g = this->params(15);
        g.dod = ZuiIRect(2, 1, 10, 4);
        g.bg = ZuiBPixel();
        ZuiChromaKey* k = this->key(this->makeGen(g), chromaKeyBlue("0", arith));
        std::unique_ptr<Puller> p = this->pull(k, 15);
        // Pixel 5 of the palette, black with alpha 0.5, lies at (7, 1).
        const double outside = this->at(*p, 0, 0, 0), black = this->at(*p, 7, 1, 0);
        EXPECT_EQ(outside, double(k->getOut()->getBPixel().a));
        if (arith[0] == '0') {
            EXPECT_EQ(outside, 1.0);
            EXPECT_EQ(outside, black);
        } else {
            EXPECT_EQ(outside, 0.0);
            EXPECT_TRUE(chromaKeyClose<T>(black, 0.5)) << black;
        }
        for (int c = 1; c < 4; c++) EXPECT_EQ(this->at(*p, 11, 4, c), 0.0) << c;
    }
}

TYPED_TEST(ChromaKeyTest, OneWorkerOrEightMakeTheSameImage) {
    GenParams g = this->params(15);
    g.width = 64;
    g.height = 40;
    g.dod = ZuiIRect(0, 0, 64, 40);
    g.pixels.clear(); // the kit's pattern: every hue of its sixteenths
    TestGen* gen = this->makeGen(g);
    ZuiChromaKey* k = this->key(gen, chromaKeyBlue("1", "3"));
    std::vector<unsigned char> images[2];
    for (int i = 0; i < 2; i++) {
        ZuiThread::setMaxThread(i == 0 ? 1 : 8);
        Puller p(k->getOut());
        p.begin(ZuiIRect(0, 0, 64, 40), 15);
        ASSERT_TRUE(p.pullAll(17));
        images[i] = p.color;
    }
    EXPECT_EQ(images[0], images[1]);
}

} // namespace
