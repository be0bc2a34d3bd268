// DepthSlice: a table of depths and slabs (hard, mirrored, ramps, empty) against the value
// each gives, at the three colour depths; the colour multiplied (black outside, only green on
// a grey image), the identity, an image without depth sliced at its background depth, and a
// failed input.
#include "ZuiDepthSlice.h"
#include "fx_kit.h"

namespace {

struct DepthSliceCase {
    const char *center, *lo, *hi, *grad, *mirror;
    std::vector<float> z;
    std::vector<double> want;
};

const DepthSliceCase depthSliceCases[] = {
    {"10", "-1", "1", "0", "0", {8.9f, 9, 10, 11, 11.1f}, {0, 1, 1, 1, 0}},
    {"10", "1", "-1", "0", "0", {8.9f, 9, 11, 11.1f}, {0, 1, 1, 0}},
    {"10", "2", "4", "0", "1", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0}},
    {"10", "-1", "1", "1", "0", {10.5f, 9, 11, 12}, {0.75, 0, 1, 0}},
    {"10", "-1", "1", "-1", "0", {10.5f, 9, 11, 8}, {0.25, 1, 0, 0}},
    // The ramp mirrored: 0 at A' = 8 to 1 at B' = 6.
    {"10", "2", "4", "1", "1", {7.5f, 12.5f}, {0.25, 0.25}},
    // lo = hi: the hard slab is empty; the ramp is 1 at that depth alone.
    {"10", "1", "1", "0", "0", {11, 10}, {0, 0}},
    {"10", "1", "1", "1", "0", {11, 11.5f}, {1, 0}},
};

template <class T> class DepthSliceTest : public FxDepthTest<T> {
protected:
    TestGen* depthSliceGen(const std::vector<float>& z, int active = 31, float bgZ = 10.0f) {
        GenParams g;
        g.width = int(z.size());
        g.height = 2;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, g.height);
        g.bg = ZuiBPixel(0.0f, 0.5f, 0.5f, 0.5f, bgZ);
        const double f = Depth<T>::bytes == 4 ? 1.0 : Depth<T>::full;
        for (float d : z)
            for (double v : {0.25 * f, 0.5 * f, 0.75 * f, 1.0 * f, double(d)}) g.pixels.push_back(v);
        return this->makeGen(g);
    }
    ZuiDepthSlice* depthSlice(TestGen* gen, const char* c, const char* lo, const char* hi,
                              const char* grad, const char* mirror, const char* mm) {
        ZuiDepthSlice* s = this->template make<ZuiDepthSlice>();
        s->getIn()->connect(gen->getOut());
        ZuiFx::setFromTexts({s->getCenter(), s->getLo(), s->getHi(), s->getGrad(),
                             s->getMirror(), s->getMatteMult()},
                            {c, lo, hi, grad, mirror, mm});
        return s;
    }
};
TYPED_TEST_SUITE(DepthSliceTest, AllDepths);

TYPED_TEST(DepthSliceTest, ATableOfDepthsAndSlabs) {
    typedef TypeParam T;
    for (const DepthSliceCase& c : depthSliceCases) {
        SCOPED_TRACE(std::string(c.center) + " " + c.lo + " " + c.hi + " " + c.grad + " " +
                     c.mirror);
        for (int mask : {31, 15}) {
            TestGen* gen = this->depthSliceGen(c.z);
            ZuiDepthSlice* s = this->depthSlice(gen, c.center, c.lo, c.hi, c.grad, c.mirror, "0");
            Puller p(s->getOut());
            p.begin(ZuiIRect(0, 0, int(c.z.size()), 2), mask);
            ASSERT_TRUE(p.pullAll(1));
            EXPECT_EQ(gen->masks.back(), 30);
            for (size_t i = 0; i < c.z.size(); i++) {
                EXPECT_EQ(p.at<T>(int(i), 1, 0), unitValue<T>(c.want[i])) << c.z[i];
                EXPECT_EQ(p.at<T>(int(i), 1, 3), unitValue<T>(1.0)) << "colour kept";
            }
            if (!(mask & 16)) {
                EXPECT_EQ(p.req.depthPtr, nullptr);
            }
        }
    }
}

TYPED_TEST(DepthSliceTest, TheColourMultiplied) {
    typedef TypeParam T;
    // Outside: black with alpha 0; inside: kept with full alpha; on the ramp: multiplied.
    TestGen* gen = this->depthSliceGen({5, 10, 10.5f});
    ZuiDepthSlice* s = this->depthSlice(gen, "10", "-1", "1", "1", "0", "1");
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 3, 2), 15);
    ASSERT_TRUE(p.pullAll(2));
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(p.at<T>(0, 0, ch), T(0)) << ch;
    EXPECT_EQ(p.at<T>(1, 0, 0), unitValue<T>(0.5));
    EXPECT_EQ(p.at<T>(1, 0, 1), ZuiChannel<T>::fromScaled(float(unitValue<T>(0.5)) * 0.5f));
    EXPECT_EQ(p.at<T>(2, 0, 3), ZuiChannel<T>::fromScaled(float(unitValue<T>(1.0)) * 0.75f));
    EXPECT_EQ(ZuiName::fromAtom(s->getOut()->getCacheId()).text(),
              "DepthSlice(" + std::string(gen->getOut()->getCacheId().text()) + ",10,9,11,1,0,1)");

    // A hard slab: full alpha keeps the colour.
    TestGen* hard = this->depthSliceGen({10});
    ZuiDepthSlice* h = this->depthSlice(hard, "10", "-1", "1", "0", "0", "1");
    Puller q(h->getOut());
    q.begin(ZuiIRect(0, 0, 1, 2), 15);
    ASSERT_TRUE(q.pullAll(2));
    EXPECT_EQ(q.at<T>(0, 0, 0), unitValue<T>(1.0));
    EXPECT_EQ(q.at<T>(0, 0, 2), unitValue<T>(0.75));

    // A grey image outside the slab: only green is cleared.
    TestGen* grey = this->depthSliceGen({5}, ZuiIBuf::Green | ZuiIBuf::Depth);
    ZuiDepthSlice* g = this->depthSlice(grey, "10", "-1", "1", "0", "0", "1");
    Puller r(g->getOut());
    r.begin(ZuiIRect(0, 0, 1, 2), ZuiIBuf::Green | ZuiIBuf::Alpha);
    ASSERT_TRUE(r.pullAll(2));
    EXPECT_EQ(r.at<T>(0, 0, 2), T(0));
    // Red, neither asked nor in the image, is left as it was.
    for (size_t i = 3 * sizeof(T); i < 4 * sizeof(T); i++)
        EXPECT_EQ(r.color[i], Puller::guard) << "red, not asked, untouched";
}

TYPED_TEST(DepthSliceTest, WithoutDepthEveryPixelTakesTheBackgroundDepthsValue) {
    typedef TypeParam T;
    // The background depth 10 lies in the slab 9..11: alpha 1 everywhere, which the
    // background carries (the output has no alpha channel).
    TestGen* in = this->depthSliceGen({3, 30}, 15, 10.0f);
    ZuiDepthSlice* s = this->depthSlice(in, "10", "-1", "1", "0", "0", "0");
    EXPECT_EQ(s->getOut()->getActive(), int(ZuiIBuf::RGB));
    EXPECT_EQ(s->getOut()->getBPixel().a, 1.0f);
    EXPECT_NE(s->getOut()->getCacheId(), in->getOut()->getCacheId());
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 2, 2), 15);
    ASSERT_TRUE(p.pullAll(2));
    EXPECT_EQ(p.at<T>(1, 1, 0), unitValue<T>(1.0));

    // Outside the slab with matteMult: every pixel black.
    TestGen* out = this->depthSliceGen({3, 30}, 14, 20.0f);
    ZuiDepthSlice* b = this->depthSlice(out, "10", "-1", "1", "0", "0", "1");
    EXPECT_NE(b->getOut()->getCacheId(), out->getOut()->getCacheId());
    Puller q(b->getOut());
    q.begin(ZuiIRect(0, 0, 2, 2), 14);
    ASSERT_TRUE(q.pullAll(2));
    EXPECT_EQ(q.at<T>(0, 1, 3), T(0));
    EXPECT_EQ(b->getOut()->getBPixel(), ZuiBPixel(0.0f, 0.0f, 0.0f, 0.0f, 20.0f));

    // Outside the slab without matteMult, on an image without alpha whose background alpha
    // is already 0: nothing changes, and the identity is the input's.
    TestGen* same = this->depthSliceGen({3}, 14, 20.0f);
    ZuiDepthSlice* n = this->depthSlice(same, "10", "-1", "1", "0", "0", "0");
    EXPECT_EQ(n->getOut()->getCacheId(), same->getOut()->getCacheId());
}

TYPED_TEST(DepthSliceTest, AFailedInputAnswersNull) {
    TestGen* gen = this->depthSliceGen({10, 30});
    gen->failFrom = 1;
    ZuiDepthSlice* s = this->depthSlice(gen, "10", "-1", "1", "0", "0", "0");
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 2, 2), 15);
    EXPECT_EQ(p.pull(0, 1), &p.req);
    EXPECT_EQ(p.pull(1, 1), nullptr);
}

} // namespace
