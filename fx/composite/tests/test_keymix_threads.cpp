// KeyMix with one and eight workers: the same pixels at each depth, for strips of fewer rows
// than workers (split by columns) and of many rows, with a key covering part of the frame.
#include "ZuiKeyMix.h"
#include "compose_kit.h"

namespace {

class KeyMixThreadsTest : public ComposeTest {};

TEST_F(KeyMixThreadsTest, OneAndEightWorkersMakeTheSamePixels) {
    for (int bytes : {1, 2, 4})
        for (const char* invert : {"0", "1"}) {
            SCOPED_TRACE(testing::Message() << "depth " << bytes << " invert " << invert);
            GenParams g;
            g.width = 96;
            g.height = 40;
            g.bytes = bytes;
            g.active = 31;
            g.seed = 4;
            g.dod = ZuiIRect(0, 0, 96, 40);
            TestGen* f = makeGen(g);
            g.seed = 5;
            g.dod = ZuiIRect(8, 4, 80, 36);
            TestGen* b = makeGen(g);
            g.seed = 9;
            g.dod = ZuiIRect(20, 10, 90, 30);
            TestGen* k = makeGen(g);
            std::vector<unsigned char> images[3];
            std::vector<float> depths[3];
            const int runs[3][2] = {{1, 40}, {8, 3}, {8, 17}}; // workers, strip rows
            for (int i = 0; i < 3; i++) {
                ZuiThread::setMaxThread(runs[i][0]);
                ZuiIPlug* out = KeyMix(f->getOut(), b->getOut(), k->getOut(), "0", "g", "80", invert);
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 96, 40), 31, 1, 2, 1);
                ASSERT_TRUE(p.pullAll(runs[i][1]));
                EXPECT_TRUE(p.sparesUntouched());
                images[i] = p.color;
                depths[i] = p.depth;
            }
            EXPECT_EQ(images[0], images[1]);
            EXPECT_EQ(images[0], images[2]);
            EXPECT_EQ(depths[0], depths[1]);
            EXPECT_EQ(depths[0], depths[2]);
        }
}

} // namespace
