// The composites and the arithmetic operators with one and eight workers: the same pixels at each
// depth, with strips of fewer rows than workers (split by columns, or for Constraint, whose
// kernel places pixels by image columns, on fewer workers by rows) and of many rows.
#include "ZuiAtop.h"
#include "ZuiCommon.h"
#include "ZuiConstraint.h"
#include "ZuiIAddSub.h"
#include "ZuiIMultDiv.h"
#include "ZuiInside.h"
#include "ZuiMaxMin.h"
#include "ZuiMix.h"
#include "ZuiOutside.h"
#include "ZuiOver.h"
#include "ZuiScreen.h"
#include "ZuiSwitchMatte.h"
#include "ZuiXor.h"
#include "ZuiZCompose.h"
#include "compose_kit.h"

namespace {

// Small images still spread over every worker, as a frame's strips would.
class ComposeThreadsTest : public ComposeTest {
protected:
    void SetUp() override {
        ComposeTest::SetUp();
        // The setting is shared by the whole process rather than held by the fixture, so TearDown
        // has to set it again, or tests that run later would inherit a grain of 1.
        ZuiThread::setForkGrain(1);
    }
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        ComposeTest::TearDown();
    }
};

// Each operator is built and pulled three times over one pair of generated inputs, and the
// single-worker run serves as the reference. No expected pixel values are computed here, so a
// result that is wrong in the same way for every split still passes.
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
        {"IAdd", [](ZuiPlug* f, ZuiPlug* b) { return IAdd(f, b, "0", "70"); }},
        {"ISub", [](ZuiPlug* f, ZuiPlug* b) { return ISub(f, b, "0", "100"); }},
        {"ISubA", [](ZuiPlug* f, ZuiPlug* b) { return ISubA(f, b, "0", "100"); }},
        {"IMult", [](ZuiPlug* f, ZuiPlug* b) { return IMult(f, b, "0", "80", "0"); }},
        {"IMult zero", [](ZuiPlug* f, ZuiPlug* b) { return IMult(f, b, "0", "100", "1"); }},
        {"IDiv", [](ZuiPlug* f, ZuiPlug* b) { return IDiv(f, b, "0", "100", "1"); }},
        {"Max", [](ZuiPlug* f, ZuiPlug* b) { return Max(f, b, "0", "50"); }},
        {"Min", [](ZuiPlug* f, ZuiPlug* b) { return Min(f, b, "0", "100"); }},
        {"Mix", [](ZuiPlug* f, ZuiPlug* b) { return Mix(f, b, "0", "30", "rgba"); }},
        {"Common",
         [](ZuiPlug* f, ZuiPlug* b) { return Common(f, b, "0", "4", "0.3", "0.3", "0.3", "0.3"); }},
        {"ZCompose", [](ZuiPlug* f, ZuiPlug* b) { return ZCompose(f, b, "0", "0", "300"); }},
        {"SwitchMatte", [](ZuiPlug* f, ZuiPlug* b) { return SwitchMatte(f, b, "0", "g", "1", "1"); }},
        {"Constraint",
         [](ZuiPlug* f, ZuiPlug* b) {
             // Type 11 is 1 + 2 + 8: box, tolerances and field act together. The box takes columns
             // 5 to 89 and rows 2 to 32, so its edges fall inside strips and column ranges.
             return Constraint(f, b, "0", "11", "5", "90", "2", "33", "0.3", "0.3", "0.3", "0.3",
                               "0", "0", "", "1", "0");
         }},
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
            // Size, depth and channels carry over from the first input. The smaller domain puts
            // the second input's edges inside the image, at columns 8 and 80 and rows 4 and 36.
            g.dod = ZuiIRect(8, 4, 80, 36);
            TestGen* b = makeGen(g);
            std::vector<unsigned char> images[3];
            // The first run takes all 40 rows as one strip. Three rows cannot give eight workers a
            // row each, while 17 can.
            const int runs[3][2] = {{1, 40}, {8, 3}, {8, 17}}; // workers, strip rows
            for (int i = 0; i < 3; i++) {
                ZuiThread::setMaxThread(runs[i][0]);
                ZuiIPlug* out = op.make(f->getOut(), b->getOut());
                Puller p(out);
                // Mask 15 pulls the four colour and alpha channels; depth (16) is generated but
                // not compared.
                p.begin(ZuiIRect(0, 0, 96, 40), 15, 1, 2);
                ASSERT_TRUE(p.pullAll(runs[i][1]));
                EXPECT_TRUE(p.sparesUntouched());
                // The puller ends with this iteration, so its pixels are copied out for the
                // comparison.
                images[i] = p.color;
            }
            // The comparison is byte for byte, so float results must match exactly, without a
            // tolerance.
            EXPECT_EQ(images[0], images[1]);
            EXPECT_EQ(images[0], images[2]);
        }
}

} // namespace
