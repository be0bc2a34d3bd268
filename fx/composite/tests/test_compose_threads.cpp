// The six composites with one and eight workers: the same pixels at each depth, with strips of
// fewer rows than workers (split by columns) and of many rows.
#include "ZuiAtop.h"
#include "ZuiInside.h"
#include "ZuiOutside.h"
#include "ZuiOver.h"
#include "ZuiScreen.h"
#include "ZuiXor.h"
#include "compose_kit.h"

namespace {

class ComposeThreadsTest : public ComposeTest {};

TEST_F(ComposeThreadsTest, OneAndEightWorkersMakeTheSamePixels) {
    const struct {
        const char* name;
        ComposeMaker make;
    } ops[] = {
        {"Over", [](ZuiPlug* f, ZuiPlug* b) { return Over(f, b, "0", "1", "0"); }},
        {"Atop", [](ZuiPlug* f, ZuiPlug* b) { return Atop(f, b, "0"); }},
        {"Inside", [](ZuiPlug* f, ZuiPlug* b) { return Inside(f, b, "0"); }},
        {"Outside", [](ZuiPlug* f, ZuiPlug* b) { return Outside(f, b, "0"); }},
        {"Xor", [](ZuiPlug* f, ZuiPlug* b) { return Xor(f, b, "0", "1"); }},
        {"Screen", [](ZuiPlug* f, ZuiPlug* b) { return Screen(f, b, "0"); }},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& op : ops) {
            SCOPED_TRACE(testing::Message() << op.name << " at " << bytes);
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
            std::vector<unsigned char> images[3];
            const int runs[3][2] = {{1, 40}, {8, 3}, {8, 17}}; // workers, strip rows
            for (int i = 0; i < 3; i++) {
                ZuiThread::setMaxThread(runs[i][0]);
                ZuiIPlug* out = op.make(f->getOut(), b->getOut());
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 96, 40), 15, 1, 2);
                ASSERT_TRUE(p.pullAll(runs[i][1]));
                EXPECT_TRUE(p.sparesUntouched());
                images[i] = p.color;
            }
            EXPECT_EQ(images[0], images[1]);
            EXPECT_EQ(images[0], images[2]);
        }
}

} // namespace
