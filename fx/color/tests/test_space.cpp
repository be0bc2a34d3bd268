// The colour-space converter: the ten script functions and their registration, the
// description (identity, channels, background pixel), and the converted pixels at the three
// depths over strips with row skips, inside and outside the domain.
#include "ZuiClassName.h"
#include "ZuiSpace.h"
#include "fx_kit.h"

#include <functional>
#include <string>

namespace {

struct SpaceCreator {
    const char* name;
    int from, to;
    std::function<ZuiIPlug*(ZuiPlug*)> make;
};

const SpaceCreator spaceCreators[] = {
    {"RGBToCMY", 0, 1, [](ZuiPlug* i) { return RGBToCMY(i); }},
    {"CMYToRGB", 1, 0, [](ZuiPlug* i) { return CMYToRGB(i); }},
    {"RGBToHSV", 0, 3, [](ZuiPlug* i) { return RGBToHSV(i); }},
    {"HSVToRGB", 3, 0, [](ZuiPlug* i) { return HSVToRGB(i); }},
    {"RGBToHLS", 0, 2, [](ZuiPlug* i) { return RGBToHLS(i, "0.2", "0.7", "0.1"); }},
    {"HLSToRGB", 2, 0, [](ZuiPlug* i) { return HLSToRGB(i, "0.2", "0.7", "0.1"); }},
    {"RGBToYUV", 0, 4, [](ZuiPlug* i) { return RGBToYUV(i); }},
    {"YUVToRGB", 4, 0, [](ZuiPlug* i) { return YUVToRGB(i); }},
    {"RGBToYIQ", 0, 5, [](ZuiPlug* i) { return RGBToYIQ(i); }},
    {"YIQToRGB", 5, 0, [](ZuiPlug* i) { return YIQToRGB(i); }},
};

// The image core's conversion of n pixels in place: the definition of each command.
template <class T> void spaceReference(int from, int to, T* px, int n) {
    const float wr = 0.2f, wg = 0.7f, wb = 0.1f;
    switch (from * 10 + to) {
    case 1: ZuiIBuf::rgbToCmy(px, px, n); break;
    case 10: ZuiIBuf::cmyToRgb(px, px, n); break;
    case 3: ZuiIBuf::rgbToHsv(px, px, n); break;
    case 30: ZuiIBuf::hsvToRgb(px, px, n); break;
    case 2: ZuiIBuf::rgbToHls(px, px, n, wr, wg, wb); break;
    case 20: ZuiIBuf::hlsToRgb(px, px, n, wr, wg, wb); break;
    case 4: ZuiIBuf::rgbToYuv(px, px, n); break;
    case 40: ZuiIBuf::yuvToRgb(px, px, n); break;
    case 5: ZuiIBuf::rgbToYiq(px, px, n); break;
    case 50: ZuiIBuf::yiqToRgb(px, px, n); break;
    default: break;
    }
}

ZuiSpace* spaceOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiSpace*>(out->getOwner());
}

std::string spaceIdText(ZuiIPlug* p) {
    return ZuiName::fromAtom(p->getCacheId()).text();
}

class SpaceTest : public FxTest {};

TEST_F(SpaceTest, TenNamesOfOneClass) {
    ZuiPArray<ZuiName> children;
    ZuiClassName::findChildren(ZuiName("ZuiMonadic"), children);
    TestGen* gen = makeGen(GenParams());
    for (const SpaceCreator& c : spaceCreators) {
        SCOPED_TRACE(c.name);
        ZuiSpace* s = spaceOf(c.make(gen->getOut()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(s->className(), ZuiName(c.name));
        EXPECT_EQ(s->from(), c.from);
        EXPECT_EQ(s->to(), c.to);
        EXPECT_EQ(s->getIn()->getLogicalInput(), gen->getOut());
        EXPECT_EQ(ZuiClassName::findEquiv(ZuiName(c.name)), ZuiName("Space"));
        bool child = false;
        for (size_t i = 0; i < children.getCount(); i++) child |= *children[i] == ZuiName(c.name);
        EXPECT_TRUE(child) << "under ZuiMonadic";
        const bool hls = c.from == 2 || c.to == 2;
        ASSERT_EQ(s->getArguments().getCount(), hls ? 3u : 0u);
        if (hls) {
            EXPECT_EQ(s->getArguments()[0]->getName(), ZuiName("rWeight"));
            EXPECT_EQ(s->getArguments()[1]->getName(), ZuiName("gWeight"));
            EXPECT_EQ(s->getArguments()[2]->getName(), ZuiName("bWeight"));
        }
        ZuiNode* copy = s->instantiate();
        ZuiSpace* again = dynamic_cast<ZuiSpace*>(copy);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->className(), ZuiName(c.name));
        EXPECT_EQ(again->from(), c.from);
        EXPECT_EQ(again->to(), c.to);
        delete copy;
    }
    for (size_t i = 0; i < children.getCount(); i++) delete children[i];
}

// The identity: the command's name, the input's, the two space numbers and the weights of
// the HLS conversions.
TEST_F(SpaceTest, IdentityCarriesTheSpacesAndTheWeights) {
    TestGen* gen = makeGen(GenParams());
    const std::string in = gen->getOut()->getCacheId().text();
    EXPECT_EQ(spaceIdText(RGBToHSV(gen->getOut())), "RGBToHSV(" + in + ",0,3)");
    EXPECT_EQ(spaceIdText(YIQToRGB(gen->getOut())), "YIQToRGB(" + in + ",5,0)");
    ZuiIPlug* hls = RGBToHLS(gen->getOut(), "0.3", "0.59", "0.11");
    EXPECT_EQ(spaceIdText(hls), "RGBToHLS(" + in + ",0,2,0.3,0.59,0.11)");
    const ZuiName before = hls->getCacheId();
    spaceOf(hls)->getGWeight()->set(0.6f);
    EXPECT_NE(hls->getCacheId(), before);
    EXPECT_EQ(spaceIdText(hls), "RGBToHLS(" + in + ",0,2,0.3,0.6,0.11)");
}

// The channels: colour or grey input comes out in colour, one or two colour channels other
// than green alone come out without colour; alpha and depth pass.
TEST_F(SpaceTest, ActiveChannels) {
    const int table[][2] = {{15, 15}, {31, 31}, {4 | 1, 15}, {4, 14}, {8 | 1, 1},
                            {8 | 4, 0}, {2 | 16, 16}, {1, 1}, {0, 0}};
    for (const auto& row : table) {
        GenParams g;
        g.active = row[0];
        EXPECT_EQ(RGBToHSV(makeGen(g)->getOut())->getActive(), row[1]) << "input " << row[0];
    }
}

// The background pixel converts like the pixels, all of it then held to the image's depth.
TEST_F(SpaceTest, BackgroundConvertsAtTheImagesDepth) {
    const struct {
        int bytes;
        ZuiBPixel bg;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
        ZuiBPixel want;
    } table[] = {
        {1, ZuiBPixel(0.5f, 0, 0, 0, 3), [](ZuiPlug* i) { return RGBToCMY(i); },
         ZuiBPixel(128 / 255.0f, 1, 1, 1, 3)},
        {4, ZuiBPixel(0, 0, 0, 0, 0), [](ZuiPlug* i) { return RGBToYUV(i); },
         ZuiBPixel(0, 0.5f, 0.5f, 0, 0)},
        {1, ZuiBPixel(0, 0, 0, 0, 0), [](ZuiPlug* i) { return RGBToYUV(i); },
         ZuiBPixel(0, 128 / 255.0f, 128 / 255.0f, 0, 0)},
        {2, ZuiBPixel(1, 0.25f, 0.25f, 0.25f, 0), [](ZuiPlug* i) { return RGBToHSV(i); },
         ZuiBPixel(1, 16384 / 65535.0f, 0, 0, 0)},
    };
    for (const auto& row : table) {
        GenParams g;
        g.bytes = row.bytes;
        g.bg = row.bg;
        const ZuiBPixel bg = row.make(makeGen(g)->getOut())->getBPixel();
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(bg.channel(c), row.want.channel(c), 1e-6) << "channel " << c;
        EXPECT_EQ(bg.z, row.want.z);
    }
}

template <class T> class SpacePixelsTest : public FxDepthTest<T> {
protected:
    GenParams spaceParams(int active, const ZuiBPixel& bg) {
        GenParams g;
        g.width = 31;
        g.height = 19;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(3, 2, 27, 15);
        g.bg = bg;
        return g;
    }
    // The generator's pixels over the region, at depth T.
    Puller* source(ZuiPlug* out, const ZuiIRect& r, int mask) {
        Puller* p = this->template make<Puller>(out);
        p->begin(r, mask);
        EXPECT_TRUE(p->pullAll(r.height()));
        return p;
    }
};
TYPED_TEST_SUITE(SpacePixelsTest, AllDepths);

// Every command over strips of five rows with row skips, straddling the domain, against the
// image core's conversion of the input's pixels; a black background (which changes under
// CMY, YUV and YIQ) and a grey one.
TYPED_TEST(SpacePixelsTest, EveryConversionOfEveryPixel) {
    typedef TypeParam T;
    const ZuiIRect region(1, 0, 30, 19);
    for (const ZuiBPixel& bg : {ZuiBPixel(0, 0, 0, 0, 0), ZuiBPixel(0.5f, 0.25f, 0.5f, 0.75f, 2)})
        for (const SpaceCreator& c : spaceCreators) {
            SCOPED_TRACE(std::string(c.name) + " background blue " + std::to_string(bg.b));
            const GenParams g = this->spaceParams(31, bg);
            TestGen* gen = this->makeGen(g);
            ZuiIPlug* out = c.make(gen->getOut());
            EXPECT_EQ(out->getActive(), 31);
            Puller* in = this->source(gen->getOut(), region, 31);
            Puller p(out);
            p.begin(region, 31, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(5));
            EXPECT_TRUE(p.sparesUntouched());
            for (int y = region.y1; y < region.y2; y++)
                for (int x = region.x1; x < region.x2; x++) {
                    T px[4];
                    for (int k = 0; k < 4; k++) px[k] = in->template at<T>(x, y, k);
                    spaceReference(c.from, c.to, px, 1);
                    for (int k = 0; k < 4; k++)
                        ASSERT_EQ(p.template at<T>(x, y, k), px[k])
                            << "pixel (" << x << ", " << y << ") channel " << k;
                    ASSERT_EQ(p.z(x, y), in->z(x, y));
                }
        }
}

// CMY is the complement at every depth, undone exactly, inside and outside the domain (a
// black background becomes white).
TYPED_TEST(SpacePixelsTest, CmyIsTheComplementAndComesBack) {
    typedef TypeParam T;
    const GenParams g = this->spaceParams(15, ZuiBPixel(0.25f, 0, 0, 0, 0));
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* cmy = RGBToCMY(gen->getOut());
    ZuiIPlug* back = CMYToRGB(cmy);
    Puller p(cmy);
    p.begin(ZuiIRect(0, 0, 31, 19), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_TRUE(pixelsMatch<T>(p, 15, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c == 0 ? v : inverted<T>(v);
    }));
    Puller q(back);
    q.begin(ZuiIRect(0, 0, 31, 19), 15);
    ASSERT_TRUE(q.pullAll(7));
    EXPECT_TRUE(pixelsMatch<T>(q, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

// A grey image converts as the colour whose red and blue are its green; a request without
// colour leaves the input's rows as they are; a failed input answers null.
TYPED_TEST(SpacePixelsTest, GreyInputsAlphaRequestsAndFailures) {
    typedef TypeParam T;
    const GenParams g = this->spaceParams(4 | 1, ZuiBPixel(0, 0, 0.5f, 0, 0));
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* hsv = RGBToHSV(gen->getOut());
    EXPECT_EQ(hsv->getActive(), 15);
    Puller p(hsv);
    p.begin(ZuiIRect(0, 0, 31, 19), 14);
    ASSERT_TRUE(p.pullAll(6));
    for (int y = 0; y < 19; y++)
        for (int x = 0; x < 31; x++) {
            T px[4] = {0, 0, 0, 0};
            px[1] = px[2] = px[3] = unitValue<T>(genValue(g, x, y, 2));
            spaceReference(0, 3, px, 1);
            for (int k = 1; k < 4; k++) ASSERT_EQ(p.template at<T>(x, y, k), px[k]) << x << "," << y;
        }

    const GenParams colour = this->spaceParams(15, ZuiBPixel());
    ZuiIPlug* yiq = RGBToYIQ(this->makeGen(colour)->getOut());
    Puller a(yiq);
    a.begin(ZuiIRect(0, 0, 31, 19), 1);
    ASSERT_TRUE(a.pullAll(19));
    EXPECT_TRUE(pixelsMatch<T>(a, 1, [&](int x, int y, int c) { return genValue(colour, x, y, c); }));
    // Nothing wrote the colour channels: they still hold the guard bytes.
    for (size_t i = 0; i < a.color.size(); i += 4 * sizeof(T))
        for (size_t k = sizeof(T); k < 4 * sizeof(T); k++) ASSERT_EQ(a.color[i + k], Puller::guard);

    TestGen* failing = this->makeGen(colour);
    failing->failFrom = 1;
    Puller f(RGBToYUV(failing->getOut()));
    f.begin(ZuiIRect(0, 0, 31, 19), 15);
    EXPECT_FALSE(f.pullAll(5));
}

} // namespace
