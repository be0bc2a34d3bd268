// The pan and scale inner nodes and the pre-filter make the same image with one worker and
// with eight, at the three depths and for strips of several heights.
#include "ZuiMovePan.h"
#include "ZuiMoveScale.h"
#include "ZuiPreFilter.h"
#include "script_kit.h"

#include <functional>

namespace {

class InnerMoveThreads : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        // Small images: every strip is worth every worker.
        ZuiThread::setForkGrain(1);
    }
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        ScriptFxTest::TearDown();
    }

public:
    template <class T> T* inner(ZuiIPlug* in) {
        T* n = new T;
        n->setParent(top);
        n->getSettings()->xPixelUnit()->set(1.0f);
        n->getSettings()->yPixelUnit()->set(1.0f);
        n->getIn()->connect(in);
        return n;
    }
};

TEST_F(InnerMoveThreads, SameImageForAnyWorkerCount) {
    const struct {
        const char* name;
        std::function<ZuiIPlug*(InnerMoveThreads*, ZuiIPlug*)> make;
    } cases[] = {
        {"pan 2.3, -1.7",
         [](InnerMoveThreads* t, ZuiIPlug* in) {
             ZuiMovePan* n = t->inner<ZuiMovePan>(in);
             n->getXPan()->set(2.3f);
             n->getYPan()->set(-1.7f);
             return n->getOut();
         }},
        {"scale 0.6 x 0.8 from 3.25, 1.5",
         [](InnerMoveThreads* t, ZuiIPlug* in) {
             ZuiMoveScale* n = t->inner<ZuiMoveScale>(in);
             n->getXPan()->set(3.25f);
             n->getYPan()->set(1.5f);
             n->getXScale()->set(0.6f);
             n->getYScale()->set(0.8f);
             return n->getOut();
         }},
        {"pre-filter 0.45 x 0.7",
         [](InnerMoveThreads* t, ZuiIPlug* in) {
             ZuiPreFilter* n = t->inner<ZuiPreFilter>(in);
             n->getXScale()->set(0.45f);
             n->getYScale()->set(0.7f);
             return n->getOut();
         }},
    };
    for (const auto& row : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(bytes) + " bytes");
            GenParams g;
            g.width = 97;
            g.height = 33;
            g.bytes = bytes;
            g.active = 31;
            g.seed = 7;
            g.dod = ZuiIRect(5, 3, 90, 30);
            g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
            ZuiIPlug* out = row.make(this, makeGen(g)->getOut());
            std::vector<unsigned char> color[4];
            std::vector<float> depth[4];
            const int strips[4] = {33, 33, 5, 1};
            for (int k = 0; k < 4; k++) {
                ZuiThread::setMaxThread(k == 0 ? 1 : 8);
                out->getOwner()->bgnExec();
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 97, 33), 31, 1, 2, 1);
                ASSERT_TRUE(p.pullAll(strips[k]));
                EXPECT_TRUE(p.sparesUntouched());
                color[k] = p.color;
                depth[k] = p.depth;
                out->getOwner()->endExec();
            }
            for (int k = 1; k < 4; k++) {
                EXPECT_EQ(color[k], color[0]) << "strips of " << strips[k];
                EXPECT_EQ(depth[k], depth[0]) << "strips of " << strips[k];
            }
        }
}

} // namespace
