// DepthKey: a table of depths and settings against the alpha each gives, at the three colour
// depths; an image without depth passing through, a request without a depth plane keyed
// through a lent one, the colour multiplied when only colour is asked, the keyed background,
// the identity and a failed input.
#include "ZuiDepthKey.h"
#include "fx_kit.h"

#include <cmath>

namespace {

struct DepthKeyCase {
    const char *lo, *hi, *loSmooth, *hiSmooth;
    float z;
    double want;   // the ramp's value, worked out by hand, before quantising
    bool inverted; // the alpha is then full scale minus the quantised value
};

const DepthKeyCase depthKeyCases[] = {
    {"10", "20", "0", "0", 15.0f, 0.5, false},
    {"10", "20", "0", "0", 25.0f, 1.5, false},
    {"10", "20", "0", "0", 5.0f, -0.5, false},
    {"20", "10", "0", "0", 12.0f, 0.2, true}, // 0.8
    {"20", "10", "0", "0", 15.0f, 0.5, true},
    // The upper blend starts at 17.5 and ends at depth 1: past 17.5 the alpha is 1.
    {"10", "20", "0", "0.5", 17.5f, 0.75, false},
    {"10", "20", "0", "0.5", 17.6f, 1.0, false},
    // The lower blend ends at depth 0: from L = 0.5 (lo 0, hi 2, loSmooth 0.5) down to 0,
    // a (z / L)^P with a = 0.25, P = 1.
    {"0", "2", "0.5", "0", 0.25f, 0.125, false},
    {"0", "2", "0.5", "0", -3.0f, 0.0, false},
};

template <class T> class DepthKeyTest : public FxDepthTest<T> {
protected:
    // One row of pixels of the given depths: colour 0.5, alpha 0.25.
    TestGen* depthKeyGen(const std::vector<float>& z, int active = 31) {
        GenParams g;
        g.width = int(z.size());
        g.height = 2;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, g.height);
        g.bg = ZuiBPixel(1.0f, 0.5f, 0.5f, 0.5f, 15.0f);
        const double f = Depth<T>::bytes == 4 ? 1.0 : Depth<T>::full;
        for (float d : z)
            for (double v : {0.25 * f, 0.5 * f, 0.5 * f, 0.5 * f, double(d)}) g.pixels.push_back(v);
        return this->makeGen(g);
    }
    ZuiDepthKey* depthKey(TestGen* gen, const char* lo, const char* hi, const char* sl,
                          const char* sh, const char* mm) {
        ZuiDepthKey* k = this->template make<ZuiDepthKey>();
        k->getIn()->connect(gen->getOut());
        ZuiFx::setFromTexts({k->getLoVal(), k->getHiVal(), k->getLoSmooth(), k->getHiSmooth(),
                             k->getMatteMult()},
                            {lo, hi, sl, sh, mm});
        return k;
    }
};
TYPED_TEST_SUITE(DepthKeyTest, AllDepths);

TYPED_TEST(DepthKeyTest, ATableOfDepthsAndSettings) {
    typedef TypeParam T;
    for (const DepthKeyCase& c : depthKeyCases) {
        SCOPED_TRACE(std::string(c.lo) + " " + c.hi + " " + c.loSmooth + " " + c.hiSmooth +
                     " z " + std::to_string(c.z));
        // With and without a depth plane in the request.
        for (int mask : {31, 15}) {
            TestGen* gen = this->depthKeyGen({c.z, 0.0f});
            ZuiDepthKey* k = this->depthKey(gen, c.lo, c.hi, c.loSmooth, c.hiSmooth, "0");
            Puller p(k->getOut());
            p.begin(ZuiIRect(0, 0, 2, 2), mask);
            ASSERT_TRUE(p.pullAll(1));
            EXPECT_EQ(gen->masks.back(), 30) << "depth and colour, never alpha";
            if (Depth<T>::bytes == 4)
                EXPECT_NEAR(double(p.at<T>(0, 1, 0)), c.inverted ? 1 - c.want : c.want, 1e-6);
            else
                EXPECT_EQ(p.at<T>(0, 1, 0), c.inverted ? T(Depth<T>::full - unitValue<T>(c.want))
                                                       : unitValue<T>(c.want));
            EXPECT_EQ(p.at<T>(0, 1, 3), unitValue<T>(0.5));
            if (mask & 16) {
                EXPECT_EQ(p.z(0, 1), c.z);
            } else {
                EXPECT_EQ(p.req.depthPtr, nullptr) << "the caller's request keeps no plane";
                EXPECT_EQ(p.depth[0], Puller::guardDepth());
            }
        }
    }
}

TYPED_TEST(DepthKeyTest, WithoutDepthThePixelsPass) {
    typedef TypeParam T;
    TestGen* gen = this->depthKeyGen({12.0f}, 15);
    ZuiDepthKey* k = this->depthKey(gen, "10", "20", "0", "0", "1");
    EXPECT_EQ(k->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(k->getOut()->getBPixel(), gen->getOut()->getBPixel());
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 1, 2), 15);
    ASSERT_TRUE(p.pullAll(2));
    EXPECT_EQ(p.at<T>(0, 0, 0), unitValue<T>(0.25));
    EXPECT_EQ(p.at<T>(0, 0, 1), unitValue<T>(0.5));
}

TYPED_TEST(DepthKeyTest, TheMatteMultipliedWhenOnlyColourIsAsked) {
    typedef TypeParam T;
    TestGen* gen = this->depthKeyGen({15.0f, 30.0f});
    ZuiDepthKey* k = this->depthKey(gen, "10", "20", "0", "0", "1");
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 2, 2), ZuiIBuf::RGB);
    ASSERT_TRUE(p.pullAll(2));
    EXPECT_EQ(gen->masks.back(), int(ZuiIBuf::RGB | ZuiIBuf::Depth));
    const T half = unitValue<T>(0.5);
    // Alpha 0.5 at depth 15; at depth 30 alpha 2 in float, full at the integer depths.
    EXPECT_EQ(p.at<T>(0, 0, 3), ZuiSoftRamp::multiplied(half, unitValue<T>(0.5)));
    EXPECT_EQ(p.at<T>(1, 0, 3), Depth<T>::bytes == 4 ? T(1.0) : half);
    EXPECT_EQ(ZuiName::fromAtom(k->getOut()->getCacheId()).text(),
              "DepthKey(" + std::string(gen->getOut()->getCacheId().text()) + ",10,20,0,0,1)");
    // The background keyed at its depth (15: alpha 0.5), its colour multiplied.
    const ZuiBPixel bg = k->getOut()->getBPixel();
    EXPECT_EQ(bg.a, float(double(unitValue<T>(0.5)) / Depth<T>::full));
    EXPECT_EQ(bg.g, float(double(unitValue<T>(0.25)) / Depth<T>::full));
}

TYPED_TEST(DepthKeyTest, AFailedInputAnswersNull) {
    TestGen* gen = this->depthKeyGen({15.0f, 30.0f});
    gen->failFrom = 1;
    ZuiDepthKey* k = this->depthKey(gen, "10", "20", "0", "0", "0");
    Puller p(k->getOut());
    p.begin(ZuiIRect(0, 0, 2, 2), 15);
    EXPECT_EQ(p.pull(0, 1), &p.req);
    EXPECT_EQ(p.pull(1, 1), nullptr);
}

} // namespace
