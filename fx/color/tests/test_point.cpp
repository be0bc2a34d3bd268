// The point-operator base through Clamp, the kit's test operator (red, green and blue held to
// [lo, hi]), and a per-pixel leaf: the pixels and the background pixel at the three depths,
// the pass-through decided with the input's depth, the identity text, the channels asked of
// the input, failures, and the same image with one worker and eight.
#include "ZuiPoint.h"
#include "fx_kit.h"

#include <algorithm>
#include <limits>

namespace {

// Clamp: the point base's own test operator.
#define TEST_CLAMP_PLUGS(P) P(Lo, "lo", Float, "0", Id) P(Hi, "hi", Float, "1", Id)

class TestClamp : public ZuiPointOp<TestClamp> {
public:
    ZUI_PLUG_TABLE(TEST_CLAMP_PLUGS)
    TestClamp() { addPlugs(); }
    ZuiName className() const override { return ZuiName("Clamp"); }

    template <class T> T lo() const { return ZuiChannel<T>::fromUnit(getLo()->asFloat()); }
    template <class T> T hi() const { return ZuiChannel<T>::fromUnit(getHi()->asFloat()); }
    template <class T> bool isIdentity() const {
        return lo<T>() <= std::numeric_limits<T>::lowest() &&
               hi<T>() >= std::numeric_limits<T>::max();
    }
    template <class T> auto kernel() const {
        return [lo = lo<T>(), hi = hi<T>()](T v, int) { return v < lo ? lo : v > hi ? hi : v; };
    }
};

// A per-pixel leaf: red, green and blue all become the largest of the three.
class TestMaxRGB : public ZuiPointOp<TestMaxRGB> {
public:
    ZuiName className() const override { return ZuiName("MaxRGB"); }
    template <class T> bool isIdentity() const { return false; }
    template <class T> auto kernel() const {
        return [](T* px) { px[1] = px[2] = px[3] = std::max(px[1], std::max(px[2], px[3])); };
    }
};

// What Clamp makes of a 0..1 value at depth T, worked out on levels.
template <class T> double clamped(double v, float lo, float hi) {
    const double l = double(unitValue<T>(lo)), h = double(unitValue<T>(hi));
    const double x = double(unitValue<T>(v));
    return std::min(std::max(x, l), h) / Depth<T>::full;
}

template <class T> class PointTest : public FxDepthTest<T> {
protected:
    GenParams params() {
        GenParams g;
        g.width = 37;
        g.height = 23;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(3, 2, 30, 20);
        g.bg = ZuiBPixel(0.5f, 0.125f, 0.9f, 0.0625f, 7.0f);
        return g;
    }
    TestClamp* clamp(TestGen* gen, const char* lo, const char* hi) {
        TestClamp* c = this->template make<TestClamp>();
        c->getIn()->connect(gen->getOut());
        c->getLo()->set(lo);
        c->getHi()->set(hi);
        return c;
    }
};
TYPED_TEST_SUITE(PointTest, AllDepths);

TYPED_TEST(PointTest, ClampsColourChannelsAndTheBackground) {
    typedef TypeParam T;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    TestClamp* c = this->clamp(gen, "0.25", "0.75");
    EXPECT_FALSE(c->getOut()->getCacheId() == gen->getOut()->getCacheId());
    EXPECT_EQ(ZuiName::fromAtom(c->getOut()->getCacheId()).text(),
              "Clamp(" + std::string(gen->getOut()->getCacheId().text()) + ",0.25,0.75)");
    for (int strip : {1, 5, 23}) {
        Puller p(c->getOut());
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(strip));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int ch) {
            const double v = genValue(g, x, y, ch);
            return ch == 0 || ch == 4 ? v : clamped<T>(v, 0.25f, 0.75f);
        })) << strip;
    }
    // The background through the same kernel at the image's depth: 0.9 holds at 0.75.
    const ZuiBPixel bg = c->getOut()->getBPixel();
    EXPECT_EQ(bg.a, 0.5f);
    EXPECT_EQ(bg.g, float(unitValue<T>(0.75) / Depth<T>::full));
    EXPECT_EQ(bg.r, float(unitValue<T>(0.25) / Depth<T>::full));
    EXPECT_EQ(bg.z, 7.0f);
}

TYPED_TEST(PointTest, PassesThroughWhenNothingChangesAtTheInputsDepth) {
    typedef TypeParam T;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    // [0, 1] holds every level of an integer depth but not a float, which may pass 1.
    TestClamp* c = this->clamp(gen, "0", "1");
    const bool integer = Depth<T>::bytes != 4;
    EXPECT_EQ(c->getOut()->getCacheId() == gen->getOut()->getCacheId(), integer);
    EXPECT_EQ(c->isPassingThrough(), integer);
    TestClamp* wide = this->clamp(gen, "-1e39", "1e39");
    EXPECT_EQ(wide->getOut()->getCacheId(), gen->getOut()->getCacheId());
    Puller p(wide->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
    ASSERT_TRUE(p.pullAll(7));
    EXPECT_TRUE(pixelsMatch<T>(p, 15, [&](int x, int y, int ch) { return genValue(g, x, y, ch); }));
    EXPECT_EQ(wide->getOut()->getBPixel(), gen->getOut()->getBPixel());
}

TYPED_TEST(PointTest, APerPixelKernelAsksForTheChannelsItReads) {
    typedef TypeParam T;
    GenParams g = this->params();
    g.active = 15;
    TestGen* gen = this->makeGen(g);
    TestMaxRGB* m = this->template make<TestMaxRGB>();
    m->getIn()->connect(gen->getOut());
    Puller p(m->getOut());
    p.begin(ZuiIRect(0, 0, g.width, g.height), ZuiIBuf::Red);
    ASSERT_TRUE(p.pullAll(6));
    EXPECT_EQ(gen->masks.back(), int(ZuiIBuf::RGB)) << "red needs green and blue";
    EXPECT_TRUE(pixelsMatch<T>(p, ZuiIBuf::Red, [&](int x, int y, int) {
        return std::max({genValue(g, x, y, 1), genValue(g, x, y, 2), genValue(g, x, y, 3)});
    }));

    // A per-channel kernel asks for what it is asked.
    TestGen* other = this->makeGen(g);
    TestClamp* c = this->clamp(other, "0.25", "0.75");
    Puller q(c->getOut());
    q.begin(ZuiIRect(0, 0, g.width, g.height), ZuiIBuf::Red);
    ASSERT_TRUE(q.pullAll(6));
    EXPECT_EQ(other->masks.back(), int(ZuiIBuf::Red));
}

TYPED_TEST(PointTest, AFailedInputAnswersNull) {
    TestGen* gen = this->makeGen(this->params());
    gen->failFrom = 1;
    TestClamp* c = this->clamp(gen, "0.25", "0.75");
    Puller p(c->getOut());
    p.begin(ZuiIRect(0, 0, 37, 23), 15);
    EXPECT_NE(p.pull(0, 4), nullptr);
    EXPECT_EQ(p.pull(4, 4), nullptr);
}

TYPED_TEST(PointTest, OneWorkerOrEightMakeTheSameImage) {
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    TestClamp* c = this->clamp(gen, "0.3", "0.6");
    std::vector<unsigned char> images[2];
    for (int i = 0; i < 2; i++) {
        ZuiThread::setMaxThread(i == 0 ? 1 : 8);
        Puller p(c->getOut());
        p.begin(ZuiIRect(0, 0, g.width, g.height), 15);
        ASSERT_TRUE(p.pullAll(23));
        images[i] = p.color;
    }
    EXPECT_EQ(images[0], images[1]);
}

} // namespace
