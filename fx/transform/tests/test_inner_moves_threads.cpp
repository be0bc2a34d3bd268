// The pan and scale inner nodes, the pre-filter and Fit (a scale node) make the same image
// with one worker and with eight, at the three depths and for strips of several heights.
#include "ZuiFit.h"
#include "ZuiMove.h"
#include "ZuiMovePan.h"
#include "ZuiMoveScale.h"
#include "ZuiPreFilter.h"
#include "inner_move_kit.h"
#include "script_kit.h"

#include <functional>

namespace {

// Renders node outputs through expectSameOnOneAndEightWorkers, which gets the output plug, the
// window to render and the strip heights. The first test builds the inner nodes directly and sets
// their plugs. The other two go through ZuiMove, which picks its own inner node, and they check
// that choice after rendering so that a row cannot pass on the wrong route. Generators and nodes
// are made anew for each row and depth.
class InnerMoveThreads : public ScriptThreadTest {
public:
    // Public because the table's lambdas capture nothing and reach the fixture only through the
    // pointer they are given.
    template <class T> T* inner(ZuiIPlug* in) { return innerAtUnitPixels<T>(top, in); }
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
             // Both pans have a fractional part, so samples fall between pixels on both axes.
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
        {"fit into 80 x 33",
         [](InnerMoveThreads* t, ZuiIPlug* in) {
             ZuiFit* n = t->inner<ZuiFit>(in);
             // The window rendered below is 97 wide, 17 columns more than this width.
             n->getXSize()->set(80);
             n->getYSize()->set(33);
             return n->getOut();
         }},
    };
    for (const auto& row : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(bytes) + " bytes");
            GenParams g = workerGenParams(bytes, 31);
            g.seed = 7;
            ZuiIPlug* out = row.make(this, makeGen(g)->getOut());
            // Over 33 rows, a height of 33 is a single strip, 5 gives six strips and a last one of
            // 3 rows, and 1 gives a strip for each row.
            expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 97, 33), {33, 33, 5, 1}, true);
        }
}

// A matrix transform with every plug shown, for the routes of a script's matrix.
class ThreadsKitMove : public ZuiMove {
public:
    ThreadsKitMove() {
        // Stops before Matrix, so that plug itself is not shown by this loop.
        for (int k = 0; k < Matrix; k++) show(k);
    }
    ZuiName className() const override { return ZuiName("ThreadsKitMove"); }
};

// The matrix transform's routes, motion blur included, make the same image on 1 and 8
// workers; the shutter's samples and the route are worked out on the evaluating thread.
TEST_F(InnerMoveThreads, MoveRoutesAreTheSameForAnyWorkerCount) {
    const struct {
        const char* name;
        // Text, so that a row can give an expression of time as well as a constant.
        const char* xPan;
        float angle, motionBlur;
    } cases[] = {{"rotation", "3.5", 20, 0}, {"blurred pan", "time*12", 0, 1},
                 {"blurred rotation", "2", 15, 1}};
    for (const auto& c : cases)
        for (int bytes : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bytes) + " bytes");
            GenParams g;
            g.width = 61;
            g.height = 29;
            g.bytes = bytes;
            g.seed = 3;
            g.dod = ZuiIRect(0, 0, 61, 29);
            ThreadsKitMove* m = new ThreadsKitMove;
            m->setParent(top);
            m->getIn()->connect(makeGen(g)->getOut());
            m->getXPan()->set(c.xPan);
            m->getAngle()->set(c.angle);
            // The blurred rotation has a constant pan, so its angle must change with time: with
            // nothing moving during the shutter the blur node would not be chosen. The row's 15
            // then only marks that there is an angle.
            if (c.motionBlur && c.angle) m->getAngle()->set("time*15");
            m->getMotionBlur()->set(c.motionBlur);
            // 29 rows in strips of 7 leave a last strip of one row.
            expectSameOnOneAndEightWorkers(m->getOut(), ZuiIRect(0, 0, 61, 29), {7, 7}, true, 15);
            if (c.motionBlur) {
                ASSERT_NE(m->getInner(), nullptr);
                EXPECT_EQ(m->getInner()->className(), ZuiName("ZuiMotion2D"));
            }
        }
}

// Corner pins routed through each kind of inner node: a fractional pan, a scale, a
// perspective.
TEST_F(InnerMoveThreads, CornerPinRoutesAreTheSameForAnyWorkerCount) {
    // Corners are x, y pairs for the frame's (0, 0), (61, 0), (61, 29) and (0, 29). The first quad
    // is still 61 x 29, moved by 2.5, 1; the second scales by 40/61 and 20/29; the third has
    // opposite sides that are not parallel, which needs perspective.
    const struct {
        const char* corners[8];
        const char* inner;
    } quads[] = {{{"2.5", "1", "63.5", "1", "63.5", "30", "2.5", "30"}, "ZuiMovePan"},
                 {{"0", "0", "40", "0", "40", "20", "0", "20"}, "ZuiMoveScale"},
                 {{"5", "2", "50", "8", "55", "26", "3", "25"}, "ZuiMoveCornerPin"}};
    for (const auto& q : quads)
        for (int bytes : {2, 4}) {
            SCOPED_TRACE(std::string(q.inner) + " at " + std::to_string(bytes) + " bytes");
            GenParams g;
            // The quads are laid out for this size: with another width or height the first would
            // no longer be a pure pan.
            g.width = 61;
            g.height = 29;
            g.bytes = bytes;
            g.seed = 4;
            g.dod = ZuiIRect(0, 0, 61, 29);
            const char* const* c = q.corners;
            // After the corners and the two filters, inverse and motion blur are 0, so the corners
            // alone decide the route.
            ZuiIPlug* out = CornerPin(makeGen(g)->getOut(), c[0], c[1], c[2], c[3], c[4], c[5],
                                      c[6], c[7], "default", "default", "0", "1", "0", "1", "0",
                                      "0", "time");
            ZuiMove* m = dynamic_cast<ZuiMove*>(out->getOwner());
            ASSERT_NE(m, nullptr);
            expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 61, 29), {6, 6}, true, 15);
            ASSERT_NE(m->getInner(), nullptr);
            EXPECT_EQ(m->getInner()->className(), ZuiName(q.inner));
        }
}

} // namespace
