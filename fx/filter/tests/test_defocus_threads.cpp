// Defocus on the worker pool: the same image with one worker and with eight at every depth,
// and the workers' kernel copies following a kernel changed between two strips of one
// execution.
#include "ZuiDefocus.h"
#include "ZuiDefocusKernel.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <functional>
#include <vector>

namespace {

// The compound blur of the fast modes needs the script compiler: the script kit's fixture
// over the worker pool.
class DefocusWorkers : public ScriptThreadTest {
protected:
    ZuiDefocusKernel* kernelFilterOf(TestGen* gen, const char* x) {
        ZuiDefocusKernel* k = new ZuiDefocusKernel;
        k->setParent(ZuiNode::getRoot());
        k->getIn()->connect(gen->getOut());
        ZuiFx::setFromTexts({k->getXPixels(), k->getYPixels(), k->getChannels(), k->getPercent(),
                             k->getShape(), k->getBoostPoint(), k->getSuperWhite()},
                            {x, "7", "rgba", "100", "circle", "0.5", "2"});
        return k;
    }
};

TEST_F(DefocusWorkers, SameImageForAnyWorkerCount) {
    const struct {
        const char* what;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    } cases[] = {
        {"circle", [](ZuiPlug* in) { return Defocus(in, "7", "7", "rgba", "100", "circle", "0.6", "2"); }},
        {"octagon, some channels",
         [](ZuiPlug* in) { return Defocus(in, "9", "5", "rb", "70", "octagon", "1", "1"); }},
        {"fast gaussian",
         [](ZuiPlug* in) { return Defocus(in, "6", "4", "rgba", "100", "fast gaussian", "0.5", "3"); }},
    };
    for (const auto& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << bytes << " bytes");
            GenParams g;
            g.width = 67;
            g.height = 23;
            g.bytes = bytes;
            g.active = 31;
            g.dod = ZuiIRect(4, 2, 60, 21);
            g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
            ZuiIPlug* out = c.make(makeGen(g)->getOut());
            std::vector<unsigned char> color[3];
            std::vector<float> depth[3];
            const int strips[3] = {23, 3, 1};
            for (int k = 0; k < 3; k++) {
                ZuiThread::setMaxThread(k == 0 ? 1 : 8);
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 67, 23), 31, 1, 2, 1);
                ASSERT_TRUE(p.pullAll(strips[k]));
                color[k] = p.color;
                depth[k] = p.depth;
            }
            for (int k = 1; k < 3; k++) {
                EXPECT_EQ(color[k], color[0]) << "strips of " << strips[k];
                EXPECT_EQ(depth[k], depth[0]) << "strips of " << strips[k];
            }
        }
}

// The steps that take sixteen, eight and four columns in wide vectors give the plain steps'
// values exactly, at every depth, on rows of several sliding blocks split over eight workers
// (segments that start inside a block and widths that are not a multiple of four), with
// highlights lifted.
TEST_F(DefocusWorkers, VectorStepsGiveThePlainStepsValues) {
    ZuiThread::setMaxThread(8);
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        GenParams g;
        g.width = 203;
        g.height = 17;
        g.bytes = bytes;
        g.active = 31;
        g.dod = ZuiIRect(3, 1, 199, 16);
        TestGen* gen = makeGen(g);
        std::vector<unsigned char> color[2];
        for (int vector : {1, 0}) {
            ZuiDefocusKernel* k = kernelFilterOf(gen, "11");
            k->vectorSteps = vector;
            Puller p;
            driveResult(p, k);
            p.begin(ZuiIRect(0, 0, 203, 17), 31, 1, 2, 1);
            ASSERT_TRUE(p.pullAll(3));
            color[vector] = p.color;
            k->endExec();
        }
        EXPECT_EQ(color[1], color[0]);
    }
}

TEST_F(DefocusWorkers, KernelCopiesFollowAKernelChangedWithinOneExecution) {
    GenParams g;
    g.width = 57;
    g.height = 20;
    g.bytes = 4;
    g.active = 15;
    g.dod = ZuiIRect(0, 0, 57, 20);
    for (int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        ZuiThread::setMaxThread(workers);
        TestGen* gen = makeGen(g);
        // Rows 0 to 9 with a kernel of 5, then rows 10 to 19 with one of 9, no end of
        // execution between them.
        ZuiDefocusKernel* k = kernelFilterOf(gen, "5");
        Puller p;
        driveResult(p, k);
        p.begin(ZuiIRect(0, 0, 57, 20), 15);
        ASSERT_EQ(p.pull(0, 10), &p.req);
        k->getXPixels()->set(9.0f);
        ZuiNode::clearInterrupt(); // raised by the change, as for an interactive edit
        ASSERT_EQ(p.pull(10, 10), &p.req);
        // The same rows from a filter made with 9.
        ZuiDefocusKernel* fresh = kernelFilterOf(gen, "9");
        Puller q;
        driveResult(q, fresh);
        q.begin(ZuiIRect(0, 0, 57, 20), 15);
        ASSERT_TRUE(q.pullAll());
        for (int y = 10; y < 20; y++)
            for (int x = 0; x < 57; x++)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(p.at<float>(x, y, c), q.at<float>(x, y, c)) << x << ", " << y;
        k->endExec();
    }
}

} // namespace
