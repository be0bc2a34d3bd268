// Twirl: the node its script function makes, angles that change nothing, the rigid quarter
// turn, the angle law of the bias, radii that round to 0, the pre-scale of the antialiasing,
// the regions bounded by the outline walk or the disc, and the identity. (Renders in small
// strips and with several workers: test_warps.cpp, test_warps_threads.cpp.)
#include "ZuiClassName.h"
#include "ZuiOrient.h"
#include "ZuiTwirl.h"
#include "warps_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double turnPi = 3.14159265358979323846;

class TwirlTest : public FxTest {
protected:
    static GenParams square(int bytes = 1) {
        GenParams g;
        g.width = g.height = 32;
        g.dod = ZuiIRect(0, 0, 32, 32);
        g.bytes = bytes;
        g.active = 31;
        g.seed = 6;
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
        return g;
    }
    // A twirl about the centre of the 32 x 32 square, radius 16.
    static ZuiTwirl* twirlOf(TestGen* gen, const char* start, const char* end,
                             const char* bias = "1", const char* aa = "0") {
        return dynamic_cast<ZuiTwirl*>(
            Twirl(gen->getOut(), start, end, "1", "16", "16", "16", "16", bias, aa)->getOwner());
    }
    static std::pair<float, float> twirlSource(ZuiTwirl* t, float x, float y) {
        t->getOut()->getCacheId();
        float s[2];
        EXPECT_EQ(t->warp(s, x, y, 0, 0, nullptr), 1);
        return {s[0], s[1]};
    }
    // (x, y) turned by `degrees` about (16, 16) as the twirl turns (counterclockwise in
    // x right, y up, for the source).
    static std::pair<float, float> turned(float x, float y, double degrees) {
        const double a = degrees * turnPi / 180, dx = x - 16.0, dy = y - 16.0;
        return {float(16 + dx * std::cos(a) + dy * std::sin(a)),
                float(16 + dy * std::cos(a) - dx * std::sin(a))};
    }
};

::testing::AssertionResult near(std::pair<float, float> got, std::pair<float, float> want) {
    // The angles are rounded to 3 decimals of a radian: a few thousandths of a pixel here.
    if (std::fabs(got.first - want.first) < 1e-2 && std::fabs(got.second - want.second) < 1e-2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << got.first << ", " << got.second << ") instead of (" << want.first << ", "
           << want.second << ")";
}

TEST_F(TwirlTest, ScriptFunctionMakesTheNode) {
    TestGen* gen = makeGen(square());
    ZuiIPlug* out = Twirl(gen->getOut(), "10", "20", "1.5", "4", "5", "6", "7", "0.5", "0.25");
    ZuiTwirl* t = dynamic_cast<ZuiTwirl*>(out->getOwner());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getParent(), top);
    EXPECT_EQ(t->className(), ZuiName("Twirl"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Twirl")), ZuiName("ZuiWarp"));
    EXPECT_EQ(t->getIn()->getInput(), gen->getOut());
    const char* names[] = {"startAngle", "endAngle", "aspectRatio", "xCenter",     "yCenter",
                           "xRadius",    "yRadius",  "bias",        "antialiasing"};
    const float values[] = {10, 20, 1.5f, 4, 5, 6, 7, 0.5f, 0.25f};
    const ZuiPArray<ZuiPlug> args = t->getArguments();
    ASSERT_EQ(args.getCount(), 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(args[i]->getName(), ZuiName(names[i]));
        EXPECT_EQ(args[i]->asFloat(), values[i]) << names[i];
    }
    EXPECT_EQ(t->overSampling(), 1);
    EXPECT_EQ(t->maxSamples(), 1);
}

template <class T> class TwirlDepthTest : public TwirlTest {};
TYPED_TEST_SUITE(TwirlDepthTest, AllDepths);

// Equal angles of whole turns change nothing: the input passes through with its identity.
TYPED_TEST(TwirlDepthTest, WholeTurnsPassTheInputThrough) {
    typedef TypeParam T;
    const GenParams g = this->square(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    for (const char* a : {"0", "360", "-720"}) {
        SCOPED_TRACE(a);
        ZuiTwirl* t = this->twirlOf(gen, a, a);
        EXPECT_EQ(t->hasEffect(), 0);
        EXPECT_EQ(t->getOut()->getCacheId(), gen->getOut()->getCacheId());
        Puller p(t->getOut());
        p.begin(ZuiIRect(0, 0, 32, 32), 31, 1, 2, 1);
        ASSERT_TRUE(p.pullAll(5));
        EXPECT_TRUE(
            pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
        EXPECT_EQ(t->fillCount(), 0);
    }
    EXPECT_EQ(this->twirlOf(gen, "360", "0")->hasEffect(), 1);
}

// Both angles 90: a rigid quarter turn about the centre with no linger; at quality 0 pixel
// (x, y) is the input's (y, 31 - x), as Orient's quarter turn of the square makes it.
TYPED_TEST(TwirlDepthTest, EqualAnglesTurnRigidly) {
    typedef TypeParam T;
    const GenParams g = this->square(Depth<T>::bytes);
    TestGen* gen = this->makeGen(g);
    ZuiTwirl* t = this->twirlOf(gen, "90", "90");
    t->getSettings()->quality()->set(0);
    Puller p(t->getOut());
    p.begin(ZuiIRect(0, 0, 32, 32), 31);
    ASSERT_TRUE(p.pullAll(3));
    EXPECT_EQ(t->getLinger(), 0);
    EXPECT_TRUE(
        pixelsMatch<T>(p, 31, [&](int x, int y, int c) { return genValue(g, y, 31 - x, c); }));
    Puller o(Orient(gen->getOut(), "1", "0", "0"));
    o.begin(ZuiIRect(0, 0, 32, 32), 31);
    ASSERT_TRUE(o.pullAll(5));
    EXPECT_EQ(p.color, o.color);
    EXPECT_EQ(p.depth, o.depth);
}

// The angle at normalised radius r is start + (end - start) r^bias (bias 1: the square root
// of the squared radius); a negative bias uses its size and mirrors the start angle about the
// end angle.
TEST_F(TwirlTest, TheBiasShapesTheAngle) {
    TestGen* gen = makeGen(square());
    const struct {
        const char *start, *end, *bias;
        float x, y;
        double degrees; // the turn at (x, y)
    } cases[] = {
        {"0", "90", "1", 20, 16, 90 * 0.25},       // r 1/4
        {"0", "90", "1", 32, 16, 90},              // on the radius
        {"10", "90", "2", 24, 16, 10 + 80 * 0.25}, // r 1/2, squared
        {"0", "90", "0", 17, 16, 90},              // bias 0: rigid by the end angle
        {"0", "90", "0", 3, 29, 90},
        {"0", "90", "-1", 16.001f, 16, 180}, // the centre: 180
        {"0", "90", "-1", 32, 16, 90},       // the radius: 90
        {"0", "90", "1", 40, 16, 90 * 1.5},  // beyond the radius the law goes on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " bias " << c.bias << " at "
                                        << c.x << "," << c.y);
        ZuiTwirl* t = twirlOf(gen, c.start, c.end, c.bias);
        EXPECT_TRUE(near(twirlSource(t, c.x, c.y), turned(c.x, c.y, c.degrees))) << c.degrees;
    }
}

// Radii that round to 0 at 2 decimals count as 1 pixel: the same mapping and identity as 1.
TEST_F(TwirlTest, RadiiBelowTheRoundingAreOnePixel) {
    TestGen* gen = makeGen(square());
    ZuiIPlug* small = Twirl(gen->getOut(), "0", "90", "1", "16", "16", "0.004", "-0.001", "1", "0");
    ZuiIPlug* one = Twirl(gen->getOut(), "0", "90", "1", "16", "16", "1", "1", "1", "0");
    EXPECT_EQ(small->getCacheId(), one->getCacheId());
    ZuiTwirl* a = dynamic_cast<ZuiTwirl*>(small->getOwner());
    ZuiTwirl* b = dynamic_cast<ZuiTwirl*>(one->getOwner());
    EXPECT_EQ(twirlSource(a, 16.5f, 16.25f), twirlSource(b, 16.5f, 16.25f));
    // The identity: class, input, start angle and range in radians (3 decimals), aspect,
    // centre, radii, bias, overlap and antialiasing; no sampling count.
    EXPECT_EQ(one->getCacheId(), ZuiFx::makeIdentity("Twirl(%s,%g,%g,1,16,16,1,1,0.5,1,0)",
                                                     gen->getOut()->getCacheId().text(), 0.0,
                                                     ZuiRound(turnPi / 2, 3u)));
}

// Antialiasing 0 keeps the input's size; 1 shrinks it by the largest stretch at its corners,
// sqrt(1 + (2 b da p)^2) with p the normalised radius to the power b.
TEST_F(TwirlTest, AntialiasingShrinksByTheStrongestStretch) {
    TestGen* gen = makeGen(square(4));
    ZuiTwirl* none = twirlOf(gen, "0", "90", "1", "0");
    none->getOut()->getCacheId();
    EXPECT_EQ(none->xPreScale(), 1.0f);
    EXPECT_EQ(none->yPreScale(), 1.0f);
    for (const char* aa : {"1", "7"}) {
        SCOPED_TRACE(aa);
        ZuiTwirl* t = twirlOf(gen, "0", "90", "1", aa);
        t->getOut()->getCacheId();
        // At a corner q = 2, p = sqrt 2.
        const double g = 2 * 0.5 * ZuiRound(turnPi / 2, 3u) * std::sqrt(2.0);
        const double want = 1 / std::sqrt(1 + g * g);
        // The pre-filter applies a factor of whole output pixels.
        EXPECT_NEAR(t->xPreScale(), want, 1.0 / 32);
        EXPECT_LT(t->xPreScale(), 1.0f);
        EXPECT_EQ(t->yPreScale(), t->xPreScale());
        Puller p(t->getOut());
        p.begin(ZuiIRect(0, 0, 32, 32), 31);
        ASSERT_TRUE(p.pullAll(8));
        // The region read is in the shrunken image's pixels, within its domain.
        const ZuiIRect r = t->getPrescaleIn()->getRoi();
        EXPECT_EQ(r.intersect(t->getPrescaleIn()->getDod()), r);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) ASSERT_TRUE(std::isfinite(p.at<float>(x, y, 3)));
    }
}

// Fewer than four turns across a box: the box's image is bounded by 1024 points of its
// outline; more: by the disc through its farthest corner. The region read never leaves the
// input's domain.
TEST_F(TwirlTest, RegionsFromTheOutlineOrTheDisc) {
    GenParams g = square();
    g.width = g.height = 64;
    g.dod = ZuiIRect(0, 0, 64, 64);
    TestGen* gen = makeGen(g);
    // Centre (16, 16), radius 16; the box's far corner (30, 30) is at radius 1.237.
    const ZuiIRect box(20, 20, 30, 30);
    const ZuiIRect disc(-4, -4, 36, 36); // 16 -+ hypot(14, 14) = 19.8
    ZuiTwirl* three = twirlOf(gen, "0", "1080");
    three->getOut()->getCacheId();
    EXPECT_LT(three->maxDAngle(box), 8 * turnPi);
    ZuiIRect walked = box;
    three->warpRect(walked, 1);
    EXPECT_EQ(walked.intersect(disc), walked);
    EXPECT_NE(walked, disc);
    // Every source of the box's outline lies in the walked box.
    for (int k = 0; k <= 40; k++) {
        const float f = float(k) / 40;
        for (auto pt : {std::make_pair(20 + 10 * f, 20.0f), std::make_pair(30.0f, 20 + 10 * f)}) {
            const auto s = twirlSource(three, pt.first, pt.second);
            EXPECT_GE(s.first, float(walked.x1) - 0.05f);
            EXPECT_LE(s.first, float(walked.x2) + 0.05f);
            EXPECT_GE(s.second, float(walked.y1) - 0.05f);
            EXPECT_LE(s.second, float(walked.y2) + 0.05f);
        }
    }
    ZuiTwirl* ten = twirlOf(gen, "0", "3600");
    ten->getOut()->getCacheId();
    EXPECT_GE(ten->maxDAngle(box), 8 * turnPi);
    ZuiIRect whole = box;
    ten->warpRect(whole, 1);
    EXPECT_EQ(whole, disc);
    whole = box;
    ten->warpRect(whole, 0);
    EXPECT_EQ(whole, disc);

    // Regions of interest stay within the input's domain, a pixel wider than the box's image.
    for (ZuiTwirl* t : {three, ten}) {
        Puller p(t->getOut());
        p.begin(ZuiIRect(-20, -10, 90, 80), 15);
        const ZuiIRect r = t->getPrescaleIn()->getRoi();
        EXPECT_EQ(r.intersect(g.dod), r);
    }
    Puller p(three->getOut());
    p.begin(box, 15);
    EXPECT_EQ(
        three->getPrescaleIn()->getRoi(),
        ZuiIRect(walked.x1 - 1, walked.y1 - 1, walked.x2 + 1, walked.y2 + 1).intersect(g.dod));
    // The domain of a quarter turn of a box about its centre is the box (up to a pixel of
    // float rounding).
    ZuiTwirl* quarter = dynamic_cast<ZuiTwirl*>(
        Twirl(gen->getOut(), "90", "90", "1", "32", "32", "16", "16", "1", "0")->getOwner());
    const ZuiIRect d = quarter->getOut()->getDod();
    EXPECT_EQ(d.intersect(g.dod), g.dod);
    EXPECT_EQ(d.intersect(ZuiIRect(-1, -1, 65, 65)), d);
}

} // namespace
