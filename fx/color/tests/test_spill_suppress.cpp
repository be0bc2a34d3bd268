// Spill suppression (both methods) and blue-screen spill removal: the luminance coefficients
// and the rounding of integer limits on hand-worked pixels, then a table of settings, input
// channels and requests checked at the three depths against a model worked out here in
// double precision; the background processed in float, the identities and the name of the
// second gain, the channels asked of the input, and one worker against eight.
#include "ZuiBSRemove.h"
#include "ZuiSpillSuppress.h"
#include "fx_kit.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Which node a case makes: SpillSuppress, its second method, or BSRemove.
enum SpillKind { SpillMethod0, SpillMethod1, SpillBSRemove };

struct SpillSetup {
    SpillKind kind;
    double rGain, gGain, lumGain;
    int screen;
};

// Rounds and clamps a level of depth T (halves up); a float is kept.
template <class T> double spillStore(double level) {
    if (Depth<T>::bytes == 4) return level;
    const double r = std::floor(level + 0.5);
    return r < 0 ? 0 : r > Depth<T>::full ? Depth<T>::full : r;
}

// The luminance coefficients onto red and the partner, from the weights 0.3, 0.59, 0.11.
void spillCoefficients(const SpillSetup& k, double& cR, double& cP) {
    const double wr = 0.3, wg = 0.59, wb = 0.11;
    if (k.screen == 0) {
        cR = wb / wr, cP = wb / wg;
    } else if (k.kind == SpillMethod0) {
        cR = wr / wg, cP = wb / wg;
    } else {
        cR = wg / wr, cP = wg / wb;
    }
}

// The rule on one pixel of levels at depth T (alpha, blue, green, red), in place.
template <class T> void spillModel(const SpillSetup& k, double px[4]) {
    const int sc = k.kind == SpillBSRemove || k.screen == 0 ? 1 : 2, pc = 3 - sc;
    const double red = px[3], partner = px[pc], spill = px[sc];
    double now;
    if (k.kind == SpillMethod1) {
        if (!(spill > partner)) return;
        now = spillStore<T>(partner > red ? partner + k.rGain * (partner - red)
                                          : partner + k.gGain * (red - partner));
    } else {
        now = spillStore<T>(std::min(k.rGain * red, k.gGain * partner));
        if (!(spill > now)) return;
    }
    px[sc] = now;
    const double d = spill - now;
    if (k.kind == SpillBSRemove || k.lumGain == 0 || d == 0) return;
    double cR, cP;
    spillCoefficients(k, cR, cP);
    px[3] = spillStore<T>(red + cR * d);
    px[pc] = spillStore<T>(partner + cP * d);
}

// The palette: red, green, blue and alpha on the 0..1 scale.
const double spillPalette[][4] = {
    {0.2, 0.3, 0.9, 1.0},  {0.5, 0.4, 0.3, 0.5},   {0.1, 0.8, 0.3, 0.25}, {0.9, 0.2, 0.6, 1.0},
    {0.3, 0.3, 0.3, 0.0},  {0.05, 0.6, 0.95, 0.5}, {0.6, 0.5, 0.55, 1.0}, {1.0, 1.0, 1.0, 1.0},
    {0.7, 0.9, 0.85, 0.3}, {0.0, 0.45, 0.2, 0.6},
};
const int spillPaletteSize = int(sizeof spillPalette / sizeof spillPalette[0]);

template <class T> std::vector<double> spillPixels() {
    std::vector<double> v;
    for (int i = 0; i < spillPaletteSize; i++) {
        const double* p = spillPalette[i];
        for (double x : {p[3], p[2], p[1], p[0]}) v.push_back(x * Depth<T>::full);
        v.push_back(1.0 + i);
    }
    return v;
}

template <class T> class SpillSuppressTest : public FxDepthTest<T> {
protected:
    GenParams params(int active) {
        GenParams g;
        g.width = 10;
        g.height = 4;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, 10, 4);
        g.bg = ZuiBPixel(0.25f, 0.123f, 0.6f, 0.3f, 2.0f);
        g.pixels = spillPixels<T>();
        return g;
    }
    // A node of the kind reading `gen`, its arguments set from the setup.
    ZuiMonadic* node(TestGen* gen, const SpillSetup& k) {
        ZuiMonadic* n;
        if (k.kind == SpillBSRemove) {
            ZuiBSRemove* b = this->template make<ZuiBSRemove>();
            b->getRGain()->set(float(k.rGain));
            b->getGGain()->set(float(k.gGain));
            n = b;
        } else {
            ZuiSpillSuppress* s = k.kind == SpillMethod0
                                      ? this->template make<ZuiSpillSuppress>()
                                      : this->template make<ZuiSpillSuppressII>();
            s->getRGain()->set(float(k.rGain));
            s->getGGain()->set(float(k.gGain));
            s->getLumGain()->set(float(k.lumGain));
            s->getScreenColor()->set(k.screen);
            n = s;
        }
        n->getIn()->connect(gen->getOut());
        return n;
    }
    std::unique_ptr<Puller> pull(ZuiMonadic* n, int want) {
        std::unique_ptr<Puller> p(new Puller(n->getOut()));
        p->begin(ZuiIRect(0, 0, 10, 4), want, 1, 5, 1);
        EXPECT_TRUE(p->pullAll(3));
        EXPECT_TRUE(p->sparesUntouched());
        return p;
    }
    // Pixel x of row 0 of a fresh full-colour input through a node, on the 0..1 scale.
    std::vector<double> through(const SpillSetup& k, int x) {
        std::unique_ptr<Puller> p = pull(node(this->makeGen(params(15)), k), 15);
        std::vector<double> v(4);
        for (int c = 0; c < 4; c++) v[size_t(c)] = double(p->at<T>(x, 0, c)) / Depth<T>::full;
        return v;
    }
};
TYPED_TEST_SUITE(SpillSuppressTest, AllDepths);

// Two levels agree: within one level at 8 and 16 bits (the model rounds in double what the
// node rounds in single precision), closely in float.
template <class T> bool spillClose(double got, double want) {
    const double tol = Depth<T>::bytes == 4 ? 2e-6 * std::max(1.0, std::fabs(want)) : 1.0;
    return std::fabs(got - want) <= tol;
}

TYPED_TEST(SpillSuppressTest, LimitsAndCoefficientsOnWorkedPixels) {
    typedef TypeParam T;
    const double tol = Depth<T>::bytes == 4 ? 1e-6 : 1 / Depth<T>::full;
    // Blue screen, gains 1, no compensation: blue becomes the smallest of the three.
    for (int x = 0; x < spillPaletteSize; x++) {
        const std::vector<double> v = this->through({SpillMethod0, 1, 1, 0, 0}, x);
        const double* p = spillPalette[x];
        EXPECT_NEAR(v[1], std::min({p[0], p[1], p[2]}), tol) << x;
        EXPECT_NEAR(v[3], p[0], tol) << x;
        const std::vector<double> b = this->through({SpillBSRemove, 1, 1, 0, 0}, x);
        EXPECT_EQ(b, v) << x;
    }
    // lumGain only switches the compensation on.
    for (int x = 0; x < spillPaletteSize; x++)
        EXPECT_EQ(this->through({SpillMethod0, 1, 1, 1, 0}, x),
                  this->through({SpillMethod0, 1, 1, 5, 0}, x))
            << x;
    if (Depth<T>::bytes != 4) return;
    // The coefficients, worked by hand in float (unclamped).
    struct {
        SpillSetup k;
        int x;
        double r, g, b;
    } const worked[] = {
        // (0.2, 0.3, 0.9), blue screen: 0.7 of blue taken, 0.11/0.3 and 0.11/0.59 of it given.
        {{SpillMethod0, 1, 1, 1, 0}, 0, 0.2 + 0.7 * 0.3666667, 0.3 + 0.7 * 0.1864407, 0.2},
        // (0.1, 0.8, 0.3), green screen: 0.7 of green taken, 0.3/0.59 and 0.11/0.59 given.
        {{SpillMethod0, 1, 1, 1, 1}, 2, 0.1 + 0.7 * 0.5084746, 0.1, 0.3 + 0.7 * 0.1864407},
        // The second method on a green screen: green 0.3 + 1 * (0.3 - 0.1), 0.3 taken,
        // 0.59/0.3 and 0.59/0.11 of it given.
        {{SpillMethod1, 1, 1, 1, 2}, 2, 0.1 + 0.3 * 1.966667, 0.5, 0.3 + 0.3 * 5.363636},
        // (0.5, 0.4, 0.3): blue not above green is left alone.
        {{SpillMethod1, 1, 2, 1, 0}, 1, 0.5, 0.4, 0.3},
        // (0.9, 0.2, 0.6): red above green, so blue becomes 0.2 + 2 * (0.9 - 0.2) = 1.6, a
        // rise of 1.0, and the compensation lowers red and green.
        {{SpillMethod1, 0, 2, 1, 0}, 3, 0.9 - 1.0 * 0.3666667, 0.2 - 1.0 * 0.1864407, 1.6},
    };
    for (const auto& w : worked) {
        const std::vector<double> v = this->through(w.k, w.x);
        EXPECT_NEAR(v[3], w.r, 1e-6) << w.x;
        EXPECT_NEAR(v[2], w.g, 1e-6) << w.x;
        EXPECT_NEAR(v[1], w.b, 1e-6) << w.x;
    }
}

// At 8 bits the limit is rounded to a level before it is compared: 0.504 x 100 is 50.4, held
// at 50, so green 51 loses one whole level and red gains 0.508 of it (rounded up to 101),
// where the unrounded difference 0.6 would give it 0.305 (rounded down).
class SpillSuppressRounding : public FxTest {};

TEST_F(SpillSuppressRounding, EightBitLimitsAreRoundedBeforeComparing) {
    GenParams g;
    g.width = 2;
    g.height = 1;
    g.dod = ZuiIRect(0, 0, 2, 1);
    g.pixels = {255, 200, 51, 100, 0};
    ZuiSpillSuppress* s = make<ZuiSpillSuppress>();
    s->getIn()->connect(makeGen(g)->getOut());
    s->getRGain()->set(0.504f);
    s->getLumGain()->set(1.0f);
    s->getScreenColor()->set(1);
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 2, 1), 15);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint8_t>(0, 0, 2), 50);
    EXPECT_EQ(p.at<uint8_t>(0, 0, 3), 101);
    EXPECT_EQ(p.at<uint8_t>(0, 0, 1), 200);
}

// The table: each row a node and setting, the input's channels and the channels asked for.
struct SpillRow {
    const char* name;
    SpillSetup k;
    int have, want;
};

const SpillRow spillRows[] = {
    {"blue screen, gains 1", {SpillMethod0, 1, 1, 0, 0}, 15, 15},
    {"blue screen, gains 0.8 and 1.2, compensated", {SpillMethod0, 0.8, 1.2, 1, 0}, 31, 31},
    {"green screen, rGain 1, bGain 0", {SpillMethod0, 1, 0, 0, 1}, 15, 15},
    {"green screen 2, compensated", {SpillMethod0, 0.9, 1.1, 2, 2}, 14, 14},
    {"red alone asked, compensated: as a full request", {SpillMethod0, 1, 1, 1, 0}, 15, 8},
    {"partner alone asked, compensated", {SpillMethod0, 1, 1, 1, 1}, 15, 2},
    {"red alone asked, no compensation: unchanged", {SpillMethod0, 1, 1, 0, 0}, 15, 8},
    {"alpha alone asked: unchanged", {SpillMethod0, 0.5, 0.5, 1, 0}, 15, 1},
    {"grey input completed", {SpillMethod0, 0.5, 0.7, 1, 0}, 4, 15},
    {"red only: the rest from the background", {SpillMethod0, 1, 1, 1, 1}, 8, 15},
    {"grey input, green asked on a green screen", {SpillMethod0, 0.5, 0.7, 0, 1}, 4, 4},
    {"blue and alpha, blue asked", {SpillMethod0, 0.5, 1, 0, 0}, 3, 2},
    {"second method, blue screen", {SpillMethod1, 0.5, 0.25, 0, 0}, 15, 15},
    {"second method, blue screen, compensated", {SpillMethod1, 0.5, 0.25, 1, 0}, 15, 15},
    {"second method, green screen, compensated", {SpillMethod1, 3, 2, 1, 1}, 15, 15},
    {"second method, rGain 0: the spill becomes the partner", {SpillMethod1, 0, 1, 0, 0}, 15, 15},
    {"BSRemove, gains 1", {SpillBSRemove, 1, 1, 0, 0}, 15, 15},
    {"BSRemove, rGain 0", {SpillBSRemove, 0, 1, 0, 0}, 15, 15},
    {"BSRemove, gains 1.5 and 2", {SpillBSRemove, 1.5, 2, 0, 0}, 31, 31},
    {"BSRemove, green asked: unchanged", {SpillBSRemove, 0.5, 0.5, 0, 0}, 15, 4},
    {"BSRemove, blue only: red and green from the background", {SpillBSRemove, 1, 0.5, 0, 0}, 2, 2},
    {"BSRemove, grey input", {SpillBSRemove, 0.5, 1, 0, 0}, 4, 14},
};

TYPED_TEST(SpillSuppressTest, EveryCaseAgainstTheModel) {
    typedef TypeParam T;
    const double full = Depth<T>::full;
    for (const SpillRow& row : spillRows) {
        SCOPED_TRACE(row.name);
        const GenParams g = this->params(row.have);
        ZuiMonadic* n = this->node(this->makeGen(g), row.k);
        EXPECT_EQ(n->getOut()->getActive(), row.have | 14);
        // The background in float, not rounded to the depth.
        double bg[4] = {g.bg.a, g.bg.b, g.bg.g, g.bg.r};
        spillModel<float>(row.k, bg);
        const ZuiBPixel b = n->getOut()->getBPixel();
        const double got[4] = {b.a, b.b, b.g, b.r};
        for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], bg[c], 1e-6) << c;

        const int sc = row.k.kind == SpillBSRemove || row.k.screen == 0 ? 2 : 4;
        const int changes =
            row.k.kind == SpillBSRemove || row.k.lumGain == 0 ? sc : sc | 8 | (6 ^ sc);
        std::unique_ptr<Puller> p = this->pull(n, row.want);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 10; x++) {
                // The pixel as delivered: red and blue a grey input lacks copy green, other
                // missing channels are the background's.
                double px[4];
                for (int c = 0; c < 4; c++) {
                    const bool fromGreen = (c == 1 || c == 3) && (row.have & 4);
                    px[c] = ((row.have & (1 << c)) || !fromGreen ? genValue(g, x, y, c)
                                                                 : genValue(g, x, y, 2)) *
                            full;
                }
                if (row.want & changes) spillModel<T>(row.k, px);
                for (int c = 0; c < 4; c++) {
                    if (!(row.want & (1 << c))) continue;
                    const double v = double(p->at<T>(x, y, c));
                    ASSERT_TRUE(spillClose<T>(v, px[c]))
                        << "pixel " << x << "," << y << " channel " << c << ": " << v
                        << " instead of " << px[c];
                }
                if (row.want & 16) {
                    EXPECT_EQ(p->z(x, y), float(genValue(g, x, y, 4)));
                }
            }
    }
}

TYPED_TEST(SpillSuppressTest, IdentitiesNamesAndChannelsAsked) {
    TestGen* gen = this->makeGen(this->params(15));
    const std::string in = gen->getOut()->getCacheId().text();
    ZuiSpillSuppress* s =
        static_cast<ZuiSpillSuppress*>(this->node(gen, {SpillMethod0, 1, 1, 0, 0}));
    EXPECT_EQ(ZuiName::fromAtom(s->getOut()->getCacheId()).text(),
              "SpillSuppress(" + in + ",1,1,0,0,0)");
    // The second gain is named after the channel it weighs once the identity is computed.
    s->getScreenColor()->set(1);
    EXPECT_EQ(s->getGGain()->getName(), ZuiName("gGain"));
    s->getOut()->getCacheId();
    EXPECT_EQ(s->getGGain()->getName(), ZuiName("bGain"));
    s->getScreenColor()->set(0);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->getGGain()->getName(), ZuiName("gGain"));

    // The second method, made from its class, keeps its name and says so.
    ZuiSpillSuppressII proto;
    ZuiSpillSuppress* two = dynamic_cast<ZuiSpillSuppress*>(proto.instantiate());
    ASSERT_NE(two, nullptr);
    two->setParent(ZuiNode::getRoot());
    two->getIn()->connect(gen->getOut());
    two->getRGain()->set(0.1f);
    two->getGGain()->set(2.5f);
    two->getLumGain()->set(1.0f);
    two->getScreenColor()->set(1);
    EXPECT_EQ(ZuiName::fromAtom(two->getOut()->getCacheId()).text(),
              "SuppressII(" + in + ",0.1000000015,2.5,1,1,1)");
    EXPECT_EQ(two->getGGain()->getName(), ZuiName("gGain"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("SuppressII")), ZuiName("SpillSuppress"));

    // BSRemove always names its gains, with %g.
    ZuiBSRemove* b = static_cast<ZuiBSRemove*>(this->node(gen, {SpillBSRemove, 1, 0.1, 0, 0}));
    EXPECT_EQ(ZuiName::fromAtom(b->getOut()->getCacheId()).text(), "BSRemove(" + in + ",1,0.1)");

    // Every colour channel the input has is asked for, whatever the request.
    struct {
        int have, want, asked;
    } const cases[] = {{15, 8, 14}, {31, 1, 15}, {31, 16, 30}, {4, 15, 4}, {9, 2, 8}};
    for (SpillKind kind : {SpillMethod0, SpillBSRemove})
        for (const auto& c : cases) {
            TestGen* src = this->makeGen(this->params(c.have));
            Puller p(this->node(src, {kind, 1, 1, 1, 0})->getOut());
            p.begin(ZuiIRect(0, 0, 10, 4), c.want);
            ASSERT_TRUE(p.pullAll(4));
            ASSERT_FALSE(src->masks.empty());
            EXPECT_EQ(src->masks.back(), c.asked) << kind << " " << c.have << " " << c.want;
        }

    // A failed input answers null.
    gen->failFrom = 1;
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 10, 4), 15);
    EXPECT_NE(p.pull(0, 2), nullptr);
    EXPECT_EQ(p.pull(2, 2), nullptr);
}

TYPED_TEST(SpillSuppressTest, OneWorkerOrEightMakeTheSameImage) {
    GenParams g = this->params(15);
    g.width = 64;
    g.height = 40;
    g.dod = ZuiIRect(0, 0, 64, 40);
    g.pixels.clear(); // the kit's pattern
    for (const SpillSetup& k :
         {SpillSetup{SpillMethod0, 0.9, 1.1, 1, 0}, SpillSetup{SpillMethod1, 0.5, 0.5, 1, 1},
          SpillSetup{SpillBSRemove, 0.8, 1, 0, 0}}) {
        ZuiMonadic* n = this->node(this->makeGen(g), k);
        std::vector<unsigned char> images[2];
        for (int i = 0; i < 2; i++) {
            ZuiThread::setMaxThread(i == 0 ? 1 : 8);
            Puller p(n->getOut());
            p.begin(ZuiIRect(0, 0, 64, 40), 15);
            ASSERT_TRUE(p.pullAll(17));
            images[i] = p.color;
        }
        EXPECT_EQ(images[0], images[1]) << k.kind;
    }
}

} // namespace
