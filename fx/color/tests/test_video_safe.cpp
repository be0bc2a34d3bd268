// Video-legal limiting: the script function, the identity with its corrected values and its
// pass-through for an image lacking a colour channel, the channels asked of the input, and
// the pixels of a row of colours at the three depths under each kind of setting, against
// the definition worked out here in double precision.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiVideoSafe.h"
#include "fx_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct VideoSettings {
    const char* video;
    const char* processing;
    const char* chroma;
    const char* composite;
    const char* gamma;
};

// The definition on one 0..1 pixel (r, g, b): unchanged within both limits, else scaled by
// one factor or desaturated towards its luma (which it keeps), in double precision.
void videoLimited(const VideoSettings& s, const double in[3], double out[3], bool& changed) {
    const bool pal = std::atoi(s.video) != 0, desaturate = std::atoi(s.processing) != 0;
    const double chroma = std::max(0.0, std::atof(s.chroma));
    const double composite = std::max(0.0, std::atof(s.composite));
    const double gamma = std::max(0.01, std::atof(s.gamma));
    const double setup = pal ? 0 : 7.5, span = 100 - setup;
    const double L = (composite - setup) / span, K = chroma / span, e = 1 / gamma;
    double p[3];
    for (int k = 0; k < 3; k++) p[k] = std::pow(in[k], e);
    const double y = 0.2989 * p[0] + 0.5866 * p[1] + 0.1145 * p[2];
    const double i = 0.5959 * p[0] - 0.2741 * p[1] - 0.3218 * p[2];
    const double q = 0.2113 * p[0] - 0.5227 * p[1] + 0.3113 * p[2];
    const double c = std::sqrt(i * i + q * q), h = std::max(0.0, L - y);
    changed = c > K || c > h;
    for (int k = 0; k < 3; k++) out[k] = in[k];
    if (!changed) return;
    if (!desaturate) {
        const double f = std::min(L / (y + c), K / c);
        for (int k = 0; k < 3; k++) out[k] = in[k] * f;
    } else {
        const double f = std::min(h, K) / c;
        for (int k = 0; k < 3; k++) out[k] = std::pow(y + f * (p[k] - y), gamma);
    }
}

// The colours of the test row (r, g, b on the 0..1 scale): black, saturated red, yellow, a
// light cyan, a dark blue-green, a near-white pink, mid grey, a saturated blue.
const double rowColours[][3] = {{0, 0, 0},        {1, 0, 0},        {1, 1, 0},       {0.25, 1, 1},
                                {0, 0.25, 0.125}, {1, 0.75, 0.875}, {0.5, 0.5, 0.5}, {0, 0, 1}};
const int rowCount = int(sizeof rowColours / sizeof rowColours[0]);

ZuiVideoSafe* videoSafeOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiVideoSafe*>(out->getOwner());
}

ZuiIPlug* makeVideoSafe(ZuiPlug* in, const VideoSettings& s) {
    return VideoSafe(in, s.video, s.processing, s.chroma, s.composite, s.gamma);
}

template <class T> class VideoSafeTest : public FxDepthTest<T> {
protected:
    // The colours in one row, alpha 0.5 and depth 7, at the test's depth.
    GenParams rowParams() {
        GenParams g;
        g.width = rowCount;
        g.height = 1;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(0, 0, rowCount, 1);
        const double full = Depth<T>::bytes == 4 ? 1 : Depth<T>::bytes == 2 ? 65535 : 255;
        for (const auto& c : rowColours)
            for (double v : {0.5, c[2], c[1], c[0], 7.0})
                g.pixels.push_back(v == 7.0 ? v : v * full);
        return g;
    }
};
TYPED_TEST_SUITE(VideoSafeTest, AllDepths);

TYPED_TEST(VideoSafeTest, LimitsEachKindOfSetting) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    const GenParams g = this->rowParams();
    TestGen* gen = this->makeGen(g);
    const VideoSettings table[] = {
        {"0", "0", "100", "100", "1"}, // NTSC: Y + C above 1 scaled down
        {"0", "1", "100", "100", "1"}, // the same, desaturated
        {"0", "1", "100", "50", "1"},  // a composite limit below the luma of bright pixels
        {"0", "0", "50", "100", "1"},  // a chroma limit, NTSC
        {"1", "0", "50", "100", "1"},  // the same under PAL
        {"1", "1", "40", "90", "2.2"}, // desaturated under a gamma
        {"0", "0", "-5", "100", "1"},  // a chroma limit below 0: 0
        {"0", "0", "100", "100", "0"}, // a gamma of 0: 0.01
    };
    for (const VideoSettings& s : table) {
        SCOPED_TRACE(std::string(s.video) + "," + s.processing + "," + s.chroma + "," +
                     s.composite + "," + s.gamma);
        ZuiIPlug* out = makeVideoSafe(gen->getOut(), s);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, rowCount, 1), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(p.sparesUntouched());
        const double full = isFloat ? 1 : Depth<T>::bytes == 2 ? 65535 : 255;
        for (int x = 0; x < rowCount; x++) {
            double in[3], want[3];
            for (int k = 0; k < 3; k++) in[k] = genValue(g, x, 0, 3 - k);
            bool changed = false;
            videoLimited(s, in, want, changed);
            for (int k = 0; k < 3; k++) {
                const double got = double(p.at<T>(x, 0, 3 - k)) / full;
                if (!changed)
                    EXPECT_EQ(got, in[k]) << "pixel " << x << " is legal: untouched";
                else
                    EXPECT_NEAR(got, isFloat ? want[k] : std::min(1.0, std::max(0.0, want[k])),
                                isFloat ? 2e-5 : 1.01 / full)
                        << "pixel " << x << " channel " << k;
            }
            EXPECT_EQ(p.at<T>(x, 0, 0), unitValue<T>(genValue(g, x, 0, 0))) << "alpha passes";
            EXPECT_EQ(p.z(x, 0), 7.0f) << "depth passes";
        }
    }

    // Points worked out by hand, where the float image shows them whole.
    if (isFloat) {
        auto pixel = [&](const VideoSettings& s, int x, int c) {
            Puller& p = *new Puller(makeVideoSafe(gen->getOut(), s));
            p.begin(ZuiIRect(0, 0, rowCount, 1), 15);
            EXPECT_TRUE(p.pullAll());
            return double(p.at<float>(x, 0, c));
        };
        // Yellow: Y 0.8855, C 0.4478, Y + C 1.3333: scaled by 0.75 under NTSC 100/100.
        EXPECT_NEAR(pixel({"0", "0", "100", "100", "1"}, 2, 3), 0.75, 1e-4);
        EXPECT_NEAR(pixel({"0", "0", "100", "100", "1"}, 2, 2), 0.75, 1e-4);
        // Red (Y + C 0.9311) is legal there; with chroma 50 it is limited further under PAL
        // (0.5 / C) than under NTSC (0.5405 / C).
        EXPECT_EQ(pixel({"0", "0", "100", "100", "1"}, 1, 3), 1.0);
        const double ntsc = pixel({"0", "0", "50", "100", "1"}, 1, 3);
        const double pal = pixel({"1", "0", "50", "100", "1"}, 1, 3);
        EXPECT_NEAR(ntsc, 0.85495, 1e-4);
        EXPECT_NEAR(pal, 0.79083, 1e-4);
        // Desaturated with the luma above the composite limit: grey at the luma.
        for (int c = 1; c < 4; c++)
            EXPECT_NEAR(pixel({"0", "1", "100", "50", "1"}, 2, c), 0.8855, 1e-4);
        // Black stays black when no chroma at all is allowed (C² = K² = 0: at the limit).
        EXPECT_EQ(pixel({"0", "0", "0", "100", "1"}, 0, 3), 0.0);
    }
}

TYPED_TEST(VideoSafeTest, AnyColourRequestAsksForAllThreeAndLimits) {
    typedef TypeParam T;
    const GenParams g = this->rowParams();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* out = VideoSafe(gen->getOut(), "0", "0", "100", "100", "1");
    ZuiIPlug* all = VideoSafe(gen->getOut(), "0", "0", "100", "100", "1");
    Puller& whole = *new Puller(all);
    whole.begin(ZuiIRect(0, 0, rowCount, 1), 15);
    ASSERT_TRUE(whole.pullAll());
    for (int mask : {8, 2, 4, 8 | 1}) {
        SCOPED_TRACE(mask);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, rowCount, 1), mask);
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(gen->masks.back() & 14, 14) << "the input gives all three colour channels";
        for (int x = 0; x < rowCount; x++)
            for (int c = 1; c < 4; c++)
                if (mask & (1 << c)) {
                    EXPECT_EQ(p.at<T>(x, 0, c), whole.at<T>(x, 0, c)) << x;
                }
    }
}

class VideoSafeIdentity : public FxTest {};

TEST_F(VideoSafeIdentity, CorrectedValuesAndPassThrough) {
    TestGen* gen = makeGen(GenParams());
    const std::string in = gen->getOut()->getCacheId().text();
    ZuiIPlug* out = VideoSafe(gen->getOut(), "0", "0", "100", "100", "1");
    ZuiVideoSafe* v = videoSafeOf(out);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("VideoSafe")), ZuiName("ZuiMonadic"));
    ASSERT_EQ(v->getArguments().getCount(), 5u);
    EXPECT_EQ(std::string(ZuiName::fromAtom(out->getCacheId()).text()),
              "VideoSafe(" + in + ",0,0,100,100,1)");
    // Any video or processing type other than 0, limits below 0, a gamma below 0.01 and
    // values beyond 3 decimals are named as they act.
    v->getVideoType()->set(5);
    v->getProcessingType()->set(2);
    v->getChromaRange()->set(-5.0f);
    v->getCompositeRange()->set(99.12345f);
    v->getVideoGamma()->set(0.0f);
    EXPECT_EQ(std::string(ZuiName::fromAtom(out->getCacheId()).text()),
              "VideoSafe(" + in + ",1,1,0,99.123,0.01)");
    EXPECT_EQ(out->getCacheId(),
              VideoSafe(gen->getOut(), "1", "1", "0", "99.123", "0.01")->getCacheId());

    // An image lacking a colour channel passes through, identity and pixels.
    GenParams grey;
    grey.width = 6;
    grey.height = 2;
    grey.dod = ZuiIRect(0, 0, 6, 2);
    for (int active : {4 | 1, 8 | 4 | 1, 2 | 4 | 16}) {
        grey.active = active;
        TestGen* g = makeGen(grey);
        ZuiIPlug* o = VideoSafe(g->getOut(), "0", "0", "0", "0", "1");
        EXPECT_EQ(o->getCacheId(), g->getOut()->getCacheId()) << active;
        Puller& p = *new Puller(o);
        p.begin(ZuiIRect(0, 0, 6, 2), active);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(
            p, active, [&](int x, int y, int c) { return genValue(grey, x, y, c); }));
    }
}

} // namespace
