// Reorder: the script function, the parse of the channel string into identities, channels
// and background pixels, the reordered pixels at the three depths over strips with row skips,
// the channels asked of the input, the memory it takes for sources the caller has no room
// for, and failures.
#include "ZuiClassName.h"
#include "ZuiReorder.h"
#include "fx_kit.h"

#include <string>

namespace {

// The luminance of 0..1 red, green and blue held at depth T, on the 0..1 scale: weights of
// 15 fraction bits on integer levels, float weights summed in double on floats.
template <class T> double reorderLum(double r, double g, double b) {
    if (Depth<T>::bytes == 4)
        return float(double(float(r)) * 0.3f + double(float(g)) * 0.59f + double(float(b)) * 0.11f);
    const unsigned s = unsigned(unitValue<T>(r)) * 9830u + unsigned(unitValue<T>(g)) * 19334u +
                       unsigned(unitValue<T>(b)) * 3604u;
    return double(s >> 15) / Depth<T>::full;
}

// A 0..1 colour value held at depth T as a depth value.
template <class T> double reorderToDepth(double v) {
    if (Depth<T>::bytes == 4) return float(v);
    return double(float(unitValue<T>(v)) * (1.0f / float(Depth<T>::full)));
}

// A depth value as a 0..1 colour value: clamped, held at the depth by the test's rounding.
double reorderFromDepth(double z) {
    return z < 0 ? 0 : z > 1 ? 1 : z;
}

template <class T> class ReorderTest : public FxDepthTest<T> {
protected:
    GenParams params(int active, const ZuiBPixel& bg) {
        GenParams g;
        g.width = 29;
        g.height = 17;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(2, 3, 25, 14);
        g.bg = bg;
        return g;
    }
    ZuiReorder* reorder(ZuiPlug* image, const char* channels) {
        return dynamic_cast<ZuiReorder*>(ZuiIPlug::cast(Reorder(image, channels))->getOwner());
    }
    static std::string text(ZuiIPlug* p) { return ZuiName::fromAtom(p->getCacheId()).text(); }
};
TYPED_TEST_SUITE(ReorderTest, AllDepths);

TYPED_TEST(ReorderTest, ScriptFunctionAndPassThroughStrings) {
    TestGen* gen = this->makeGen(this->params(31, ZuiBPixel()));
    ZuiReorder* r = this->reorder(gen->getOut(), "bgraz");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(r->className(), ZuiName("Reorder"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Reorder")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(r->getIn()->getLogicalInput(), gen->getOut());
    ASSERT_EQ(r->getArguments().getCount(), 1u);
    EXPECT_EQ(r->getArguments()[0]->getName(), ZuiName("channels"));
    const ZuiName id = gen->getOut()->getCacheId();
    for (const char* same : std::initializer_list<const char*>{"rgbaz", "", "xxxxx", "rgb", "RGBAZ", "r?b", nullptr}) {
        ZuiReorder* n = this->reorder(gen->getOut(), same);
        EXPECT_EQ(n->getOut()->getCacheId(), id) << (same ? same : "null");
        EXPECT_EQ(n->getOut()->getActive(), 31);
        EXPECT_EQ(n->getOut()->getBPixel(), gen->getOut()->getBPixel());
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 29, 17), 31);
        ASSERT_TRUE(p.pullAll(5));
        const GenParams g = this->params(31, ZuiBPixel());
        EXPECT_TRUE(pixelsMatch<TypeParam>(p, 31, [&](int x, int y, int c) {
            return genValue(g, x, y, c);
        }));
    }
}

// Each string against the input's channels and background: the identity, the channels, the
// background pixel and every pixel of the frame (inside and outside the domain).
TYPED_TEST(ReorderTest, ChannelsIdentityBackgroundAndPixels) {
    typedef TypeParam T;
    const ZuiBPixel bg(0.0f, 0.25f, 0.5f, 0.75f, 0.5f);
    const ZuiBPixel bgAlpha1(1.0f, 0.25f, 0.5f, 0.75f, 0.5f);
    typedef double (*Want)(const GenParams&, int, int, int);
    const struct {
        const char* channels;
        int active;
        ZuiBPixel bg;
        const char* letters; // null: the input's identity
        int outActive;
        ZuiBPixel outBg;
        Want want;
    } table[] = {
        // Red and blue exchanged in place.
        {"bgraz", 31, bg, "bgraz", 31, ZuiBPixel(0.0f, 0.75f, 0.5f, 0.25f, 0.5f),
         [](const GenParams& g, int x, int y, int c) {
             return genValue(g, x, y, c == 1 ? 3 : c == 3 ? 1 : c);
         }},
        // Upper case alike; characters after the fifth ignored.
        {"GBRAZbb", 15, bg, "gbraz", 15, ZuiBPixel(0.0f, 0.75f, 0.25f, 0.5f, 0.5f),
         [](const GenParams& g, int x, int y, int c) {
             return genValue(g, x, y, c == 1 ? 3 : c == 2 ? 1 : c == 3 ? 2 : c);
         }},
        // Constant 1 for alpha on a background alpha of 0: alpha inactive, read as 1.
        {"rgb1z", 14, bg, "rgb1z", 14, ZuiBPixel(1.0f, 0.25f, 0.5f, 0.75f, 0.5f),
         [](const GenParams& g, int x, int y, int c) { return c == 0 ? 1.0 : genValue(g, x, y, c); }},
        // Constant 0 there is the background itself: nothing changes but the identity.
        {"rgb0z", 14, bg, "rgbxz", 14, bg,
         [](const GenParams& g, int x, int y, int c) { return genValue(g, x, y, c); }},
        {"rgb1z", 14, bgAlpha1, "rgbxz", 14, bgAlpha1,
         [](const GenParams& g, int x, int y, int c) { return genValue(g, x, y, c); }},
        // Luminance in the three: a grey result.
        {"lllaz", 15, bg, "lllaz", 5,
         ZuiBPixel(0.0f, 0.0f, 0.0f, 0.0f, 0.5f), // colour checked below
         [](const GenParams& g, int x, int y, int c) {
             if (c == 0 || c == 4) return genValue(g, x, y, c);
             return reorderLum<T>(genValue(g, x, y, 3), genValue(g, x, y, 2), genValue(g, x, y, 1));
         }},
        // On a grey input the luminance is the grey: nothing changes.
        {"lllaz", 4 | 1, bg, nullptr, 5, bg,
         [](const GenParams& g, int x, int y, int c) {
             return genValue(g, x, y, c == 1 || c == 3 ? 2 : c);
         }},
        // Depth as colour, colour as depth.
        {"zzzaz", 31, bg, "zzzaz", 21, ZuiBPixel(0.0f, 0.5f, 0.5f, 0.5f, 0.5f),
         [](const GenParams& g, int x, int y, int c) {
             return c < 4 && c > 0 ? reorderFromDepth(genValue(g, x, y, 4)) : genValue(g, x, y, c);
         }},
        {"rgbar", 31, bg, "rgbar", 31, ZuiBPixel(0.0f, 0.25f, 0.5f, 0.75f, 0.75f),
         [](const GenParams& g, int x, int y, int c) {
             return c == 4 ? reorderToDepth<T>(genValue(g, x, y, 3)) : genValue(g, x, y, c);
         }},
        // A constant red beside an active green: all three active, red written.
        {"1gbaz", 15, bg, "1gbaz", 15, ZuiBPixel(0.0f, 0.25f, 0.5f, 1.0f, 0.5f),
         [](const GenParams& g, int x, int y, int c) { return c == 3 ? 1.0 : genValue(g, x, y, c); }},
        // No colour: the background's everywhere (a pixel outside the domain has it).
        {"nnnaz", 15, bg, "xxxaz", 1, bg,
         [](const GenParams& g, int x, int y, int c) {
             return genValue(g, c == 0 ? x : -1, c == 0 ? y : -1, c);
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.channels) + " on channels " + std::to_string(row.active));
        GenParams g = this->params(row.active, row.bg);
        // Depths of 0..1, so that depth as colour is in range; sixteenths everywhere.
        g.pixels = {0.5, 0.25, 0.125, 1.0, 0.5, 1.0, 0.0625, 0.75, 0.375, 0.25,
                    0.25, 1.0, 0.0, 0.5625, 1.0, 0.0, 0.9375, 0.5, 0.25, 0.0};
        TestGen* gen = this->makeGen(g);
        ZuiReorder* r = this->reorder(gen->getOut(), row.channels);
        const std::string in = gen->getOut()->getCacheId().text();
        if (row.letters)
            EXPECT_EQ(this->text(r->getOut()), "Reorder(" + in + ",\"" + row.letters + "\")");
        else
            EXPECT_EQ(r->getOut()->getCacheId(), gen->getOut()->getCacheId());
        EXPECT_EQ(r->getOut()->getActive(), row.outActive);
        const ZuiBPixel b = r->getOut()->getBPixel();
        EXPECT_EQ(b.a, row.outBg.a);
        EXPECT_EQ(b.z, row.outBg.z);
        if (std::string(row.channels) != "lllaz") {
            EXPECT_EQ(b.r, row.outBg.r);
            EXPECT_EQ(b.g, row.outBg.g);
            EXPECT_EQ(b.b, row.outBg.b);
        } else if (row.letters) {
            const float lum = float(0.75 * double(0.3f) + 0.5 * double(0.59f) + 0.25 * double(0.11f));
            EXPECT_EQ(b.g, lum);
            EXPECT_EQ(b.r, lum);
        }
        for (int strip : {1, 4, 17}) {
            Puller p(r->getOut());
            p.begin(ZuiIRect(0, 0, 29, 17), 31, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(strip));
            EXPECT_TRUE(p.sparesUntouched());
            EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return row.want(g, x, y, c); }))
                << "strips of " << strip;
        }
    }
}

// Pure red's luminance and a depth of one half as colour, in levels of each depth.
class ReorderLevels : public FxTest {};

TEST_F(ReorderLevels, LuminanceOfPureRedAndDepthAsColour) {
    const struct {
        int bytes;
        double red;  // full red in the depth's units
        double lum;  // its luminance in those units
        double half; // depth 0.5 as colour
    } table[] = {{1, 255, 76, 128}, {2, 65535, 19659, 32768}, {4, 1, double(0.3f), 0.5}};
    for (const auto& row : table) {
        GenParams g;
        g.width = 2;
        g.height = 1;
        g.bytes = row.bytes;
        g.active = 31;
        g.dod = ZuiIRect(0, 0, 2, 1);
        g.pixels = {0, 0, 0, row.red, 0.5};
        TestGen* gen = makeGen(g);
        for (const char* channels : {"lllaz", "zzzaz"}) {
            Puller p(Reorder(gen->getOut(), channels));
            p.begin(ZuiIRect(0, 0, 2, 1), 15);
            ASSERT_TRUE(p.pullAll());
            const double want = channels[0] == 'l' ? row.lum : row.half;
            const double got = row.bytes == 1   ? p.at<uint8_t>(1, 0, 2)
                               : row.bytes == 2 ? p.at<uint16_t>(1, 0, 2)
                                                : p.at<float>(1, 0, 2);
            EXPECT_EQ(got, want) << channels << " at " << row.bytes << " bytes";
        }
    }
}

TYPED_TEST(ReorderTest, AsksTheInputForTheSourcesOfTheRequest) {
    const struct {
        const char* channels;
        int active, mask, asked;
    } table[] = {
        {"bgraz", 31, ZuiIBuf::Red, ZuiIBuf::Blue},
        {"lllaz", 31, ZuiIBuf::Green, ZuiIBuf::RGB},
        {"rgb1z", 31, ZuiIBuf::Alpha, 0},
        {"zzzaz", 31, ZuiIBuf::Red | ZuiIBuf::Alpha, ZuiIBuf::Depth | ZuiIBuf::Alpha},
        {"rgbar", 4 | 16, ZuiIBuf::Depth, ZuiIBuf::Green}, // grey: red is green
    };
    for (const auto& row : table) {
        TestGen* gen = this->makeGen(this->params(row.active, ZuiBPixel()));
        ZuiReorder* r = this->reorder(gen->getOut(), row.channels);
        Puller p(r->getOut());
        p.begin(ZuiIRect(0, 0, 29, 17), row.mask);
        ASSERT_TRUE(p.pullAll(17));
        if (row.asked)
            EXPECT_EQ(gen->masks.back(), row.asked) << row.channels;
        else
            EXPECT_TRUE(gen->masks.empty()) << row.channels;
    }
}

// Depth made of red for a caller with no colour memory: the red comes through memory of the
// node's own, released whether or not the input answers.
TYPED_TEST(ReorderTest, SourcesTheCallerHasNoRoomFor) {
    typedef TypeParam T;
    const GenParams g = this->params(15, ZuiBPixel(0, 0, 0, 0.5f, 0));
    TestGen* gen = this->makeGen(g);
    ZuiReorder* r = this->reorder(gen->getOut(), "rgbar");
    ZuiIPlug* out = r->getOut();
    ZuiIRect roi(0, 0, 29, 17);
    out->time()->set(1.0f);
    out->mask()->set(ZuiIBuf::Depth);
    out->roi()->set(static_cast<void*>(&roi));
    std::vector<float> depth(29 * 17, -1.0f);
    ZuiIBuf req;
    req.depthPtr = depth.data();
    req.rowCount = 17;
    out->iBuf()->set(static_cast<void*>(&req));
    ASSERT_EQ(out->getOBuf(), &req);
    EXPECT_EQ(gen->masks.back(), ZuiIBuf::Red);
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 29; x++)
            ASSERT_EQ(depth[size_t(y * 29 + x)], float(reorderToDepth<T>(genValue(g, x, y, 3))))
                << x << ", " << y;
    gen->failFrom = 0;
    ZuiIBuf again = req;
    out->iBuf()->set(static_cast<void*>(&again));
    EXPECT_EQ(out->getOBuf(), nullptr);
}

TYPED_TEST(ReorderTest, AFailedInputAnswersNull) {
    TestGen* gen = this->makeGen(this->params(15, ZuiBPixel()));
    gen->failFrom = 1;
    ZuiReorder* r = this->reorder(gen->getOut(), "bgraz");
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 29, 17), 15);
    EXPECT_NE(p.pull(0, 4), nullptr);
    EXPECT_EQ(p.pull(4, 4), nullptr);
    ZuiReorder* same = this->reorder(gen->getOut(), "rgbaz");
    Puller q(same->getOut());
    q.begin(ZuiIRect(0, 0, 29, 17), 15);
    EXPECT_EQ(q.pull(0, 4), nullptr);
}

} // namespace
