// The blurs on the fork-join pool: a blur small enough for one full-size pass, one large
// enough to shrink the image and enlarge it back, and a kernel filter give the same bytes with
// one worker and with eight, at every depth, in strips shorter and taller than the workers.
#include "ZuiApplyFilter.h"
#include "ZuiBlur.h"
#include "script_kit.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

template <class T> class BlurWorkers : public ScriptFxTest {
protected:
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        ScriptFxTest::TearDown();
    }
};
TYPED_TEST_SUITE(BlurWorkers, AllDepths);

TYPED_TEST(BlurWorkers, OneWorkerAndEightGiveTheSameBytes) {
    typedef TypeParam T;
    // The test image is small: every strip is worth every worker.
    ZuiThread::setForkGrain(1);
    GenParams g;
    g.width = 97;
    g.height = 61;
    g.dod = ZuiIRect(3, 2, 90, 58);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    g.active = 31;
    g.bytes = Depth<T>::bytes;
    const struct Case {
        const char* what;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    } cases[] = {
        {"blur 5 x 4, one pass",
         [](ZuiPlug* in) { return Blur(in, "5", "4", "1", "gauss", "gauss", "rgbaz"); }},
        {"blur 30 x 24, shrunk and enlarged",
         [](ZuiPlug* in) { return Blur(in, "30", "24", "1", "gauss", "gauss", "rgbaz"); }},
        {"blur 40 x 40 inside the frame, mitchell enlarging",
         [](ZuiPlug* in) { return Blur(in, "40", "40", "0", "mitchell", "mitchell", "rgba"); }},
        {"kernel filter",
         [](ZuiPlug* in) { return ApplyFilter(in, "gauss", "quad", "3", "2.5", "1"); }},
    };
    for (const Case& c : cases)
        for (int strip : {3, 20}) {
            std::vector<unsigned char> color[2];
            std::vector<float> depth[2];
            for (int i = 0; i < 2; i++) {
                ZuiThread::setMaxThread(i ? 8 : 1);
                TestGen* gen = this->makeGen(g);
                Puller p(c.make(gen->getOut()));
                p.begin(ZuiIRect(-4, -3, g.width + 5, g.height + 2), 31);
                ASSERT_TRUE(p.pullAll(strip)) << c.what;
                color[i] = p.color;
                depth[i] = p.depth;
            }
            EXPECT_TRUE(color[0] == color[1]) << c.what << ", strips of " << strip;
            EXPECT_EQ(
                std::memcmp(depth[0].data(), depth[1].data(), depth[0].size() * sizeof(float)), 0)
                << c.what << ", strips of " << strip;
        }
}

} // namespace
