// Orient: its plugs and orientation code, the turned size, domain, identity and transform
// record, and the pixels of every orientation at the three depths (colour, colour and depth,
// depth alone), for regions reaching past the image.
#include "ZuiClassName.h"
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "ZuiOrient.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using P = ZuiPlug;

// Adds nothing to FxTest; it names the suite and serves as the base of the typed fixture
// OrientDepth.
class Orienting : public FxTest {};

// Orient hands back an output plug, so the node is reached through the plug's owner, and the cast
// is asserted before anything is read from it. The null flip argument leaves that plug at 0, so
// one turn and a flop give code 1 + 2 = 3.
TEST_F(Orienting, PlugsAndOrientationCode) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* out = Orient(gen->getOut(), "1", "1", nullptr);
    ZuiOrient* o = dynamic_cast<ZuiOrient*>(out->getOwner());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->className(), ZuiName("Orient"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Orient")), ZuiName("ZuiTCache"));
    EXPECT_EQ(o->getParent(), top);
    std::string inputs;
    // Joining the visible input plugs into one string checks their names, their number and their
    // order at once.
    for (ZuiPlug* p : o->getPlugs())
        if (p->getIO() == P::Input && !p->getFlag(P::Hidden))
            inputs += (inputs.empty() ? "" : ",") + std::string(p->getName().text());
    EXPECT_EQ(inputs, "In,nTurn,flop,flip");
    EXPECT_EQ(o->getIn()->getInput(), gen->getOut());
    EXPECT_EQ(o->getNTurn()->asInt(), 1);
    EXPECT_EQ(o->getFlop()->asInt(), 1);
    EXPECT_EQ(o->getFlip()->asInt(), 0);
    EXPECT_EQ(o->getOrientation(), 3);
    // Bit 0 of the code is a quarter turn, bit 1 the flop, bit 2 the flip. Turns count modulo 4,
    // negative ones too, and a half turn toggles both mirror bits: 3 turns are 1 + 6 = 7, -3 turns
    // are 1, and 2 turns with both mirrors set cancel to 0. A mirror plug counts as set at any
    // value but 0, so flop 5 and flip -2 give 6.
    struct Case {
        int nTurn, flop, flip, code;
    } cases[] = {{0, 0, 0, 0}, {4, 0, 0, 0},  {8, 0, 0, 0},  {-4, 0, 0, 0}, {1, 0, 0, 1},
                 {2, 0, 0, 6}, {2, 1, 1, 0},  {3, 0, 0, 7},  {-1, 0, 0, 7}, {0, 1, 0, 2},
                 {0, 0, 1, 4}, {0, 5, -2, 6}, {-3, 0, 0, 1}, {1, 0, 1, 5}};
    const ZuiName in = gen->getOut()->getCacheId();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nTurn << " " << c.flop << " " << c.flip);
        // The same node takes the cases one after another, so a code or identity left over from
        // the previous case would fail here.
        o->getNTurn()->set(c.nTurn);
        o->getFlop()->set(c.flop);
        o->getFlip()->set(c.flip);
        EXPECT_EQ(o->getOrientation(), c.code);
        // No change keeps the input's identity; any other names the three bits.
        EXPECT_EQ(out->getCacheId(),
                  c.code == 0 ? in
                              : ZuiFx::makeIdentity("Orient(%s,%d,%d,%d)", in.text(), c.code & 1,
                                                    (c.code >> 1) & 1, (c.code >> 2) & 1));
    }
}

// A 100 by 50 frame turned once becomes 50 by 100, and its domain turns with it.
TEST_F(Orienting, TurnedSizeDomainAndTransform) {
    GenParams g;
    g.width = 100;
    g.height = 50;
    g.dod = ZuiIRect(0, 0, 100, 50);
    TestGen* gen = makeGen(g);
    ZuiOrient* o = dynamic_cast<ZuiOrient*>(Orient(gen->getOut(), "1", "0", "0")->getOwner());
    EXPECT_EQ(o->getOut()->getWidth(), 50);
    EXPECT_EQ(o->getOut()->getHeight(), 100);
    EXPECT_EQ(o->getOut()->getDod(), ZuiIRect(0, 0, 50, 100));
    // One turn takes the point (x, y) to (50 - y, x), so (10, 20) lands on (30, 10). These are
    // positions on the plane, not pixel indices, hence 50 - y and not 49 - y.
    const struct {
        float x, y, tx, ty;
    } points[] = {{0, 0, 50, 0}, {100, 0, 50, 100}, {0, 50, 0, 0}, {10, 20, 30, 10}};
    for (const auto& p : points) {
        ZuiV2<float> v{p.x, p.y};
        // The matrix changes v in place, so the expectations read the moved point from v itself.
        static_cast<const ZuiM4f*>(o->getTransform()->asPtr())->transform(v);
        EXPECT_NEAR(v.x, p.tx, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(v.y, p.ty, 1e-4) << p.x << "," << p.y;
    }
    // A domain inside the frame, turned, flipped and flopped.
    gen->dod[0]->set(10);
    gen->dod[1]->set(5);
    gen->dod[2]->set(60);
    gen->dod[3]->set(45);
    // The turn makes x from the old y, mirrored in the old height, and y from the old x: 50 - 45 =
    // 5 to 50 - 5 = 45 across, 10 to 60 down.
    EXPECT_EQ(o->getOut()->getDod(), ZuiIRect(5, 10, 45, 60));
    o->getFlip()->set(1);
    // The flip mirrors in the turned height of 100: 100 - 60 = 40 to 100 - 10 = 90.
    EXPECT_EQ(o->getOut()->getDod(), ZuiIRect(5, 40, 45, 90));
    o->getFlop()->set(1);
    EXPECT_EQ(o->getOut()->getDod(), ZuiIRect(5, 40, 45, 90)); // (50 - 45, ..., 50 - 5)
    // Four turns are none: the input passes through.
    o->getNTurn()->set(4);
    // Both mirrors are still set from the steps above and must be cleared too, or the code would
    // be 6 and not 0.
    o->getFlop()->set(0);
    o->getFlip()->set(0);
    EXPECT_EQ(o->getOut()->getWidth(), 100);
    EXPECT_EQ(o->getOut()->getCacheId(), gen->getOut()->getCacheId());
}

// The transform record maps every pixel's centre where the pixels go, for every orientation.
TEST_F(Orienting, TransformRecordFollowsThePixels) {
    GenParams g;
    g.width = 100;
    g.height = 50;
    g.dod = ZuiIRect(0, 0, 100, 50);
    TestGen* gen = makeGen(g);
    ZuiOrient* o = dynamic_cast<ZuiOrient*>(Orient(gen->getOut(), "0", "0", "0")->getOwner());
    const int W = 100, H = 50;
    for (int code = 0; code < 8; code++) {
        SCOPED_TRACE(code);
        // With nTurn held to 0 or 1, no half turn toggles the mirror bits, so the three plugs
        // spell the code directly.
        o->getNTurn()->set(code & 1);
        o->getFlop()->set((code >> 1) & 1);
        o->getFlip()->set((code >> 2) & 1);
        ASSERT_EQ(o->getOrientation(), code);
        const ZuiM4f* m = static_cast<const ZuiM4f*>(o->getTransform()->asPtr());
        // The flip and flop below act after the turn, so they mirror within the turned size.
        const int w = code & 1 ? H : W, h = code & 1 ? W : H;
        for (const auto& xy : {std::make_pair(0, 0), std::make_pair(99, 0), std::make_pair(0, 49),
                               std::make_pair(37, 11)}) {
            // The expected pixel is worked out in whole indices: turn, then flip, then flop. For
            // code 7, pixel (37, 11) turns to (38, 37), flips to (38, 62) and flops to (11, 62).
            int x = xy.first, y = xy.second;
            if (code & 1) {
                const int t = x;
                x = H - 1 - y;
                y = t;
            }
            if (code & 4) y = h - 1 - y;
            if (code & 2) x = w - 1 - x;
            // An index mirrors as H - 1 - y but a position as H - y; the two agree at pixel
            // centres. For y = 11, 50 - 11.5 = 38.5, the centre of pixel 38.
            ZuiV2<float> v{xy.first + 0.5f, xy.second + 0.5f};
            m->transform(v);
            EXPECT_NEAR(v.x, x + 0.5f, 1e-4) << xy.first << "," << xy.second;
            EXPECT_NEAR(v.y, y + 0.5f, 1e-4) << xy.first << "," << xy.second;
        }
    }
}

// A domain reaching to the ends of the integers (one set by hand) stays a box holding the
// frame in every orientation.
TEST_F(Orienting, DomainsAtTheEndsOfTheIntegersStayBoxes) {
    GenParams g;
    g.width = 100;
    g.height = 50;
    g.dod = ZuiIRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    TestGen* gen = makeGen(g);
    ZuiOrient* o = dynamic_cast<ZuiOrient*>(Orient(gen->getOut(), "0", "0", "0")->getOwner());
    for (int code = 0; code < 8; code++) {
        SCOPED_TRACE(code);
        o->getNTurn()->set(code & 1);
        o->getFlop()->set((code >> 1) & 1);
        o->getFlip()->set((code >> 2) & 1);
        const ZuiIRect d = o->getOut()->getDod();
        // Only containment of the frame is asked, not exact ends: mirroring INT_MIN in a width of
        // 100 gives a value past INT_MAX, which an int cannot hold.
        EXPECT_LE(d.x1, 0);
        EXPECT_LE(d.y1, 0);
        EXPECT_GE(d.x2, o->getOut()->getWidth());
        EXPECT_GE(d.y2, o->getOut()->getHeight());
    }
    // The mirrors alone too.
    for (ZuiIPlug* out : {Flip(gen->getOut()), Flop(gen->getOut())}) {
        const ZuiIRect d = out->getDod();
        EXPECT_LE(d.x1, 0);
        EXPECT_LE(d.y1, 0);
        EXPECT_GE(d.x2, 100);
        EXPECT_GE(d.y2, 50);
    }
}

// Carries the depth as a type parameter, so the test body is built once for each type in
// AllDepths. The base then depends on that type, which is why makeGen is called through this.
template <class T> class OrientDepth : public Orienting {};
TYPED_TEST_SUITE(OrientDepth, AllDepths);

// Output pixel (X, Y) of each orientation is the input pixel found by undoing the flop, then
// the flip, then the turn ((x, y) goes to (H - 1 - y, x)); outside the input, the background.
TYPED_TEST(OrientDepth, EveryOrientationMovesWholePixels) {
    typedef TypeParam T;
    GenParams g;
    // Unequal sides make a mix-up of width and height show in the turned cases.
    g.width = 37;
    g.height = 23;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.seed = 6;
    g.dod = ZuiIRect(2, 1, 35, 20);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
    TestGen* gen = this->makeGen(g);
    // Together these give all eight codes; 6 and 7 come from turns alone, "2" and "-1".
    const struct {
        const char *nTurn, *flop, *flip;
    } orientations[] = {{"0", "0", "0"}, {"1", "0", "0"}, {"0", "1", "0"}, {"1", "1", "0"},
                        {"0", "0", "1"}, {"1", "0", "1"}, {"2", "0", "0"}, {"-1", "0", "0"}};
    for (const auto& o : orientations) {
        ZuiIPlug* out = Orient(gen->getOut(), o.nTurn, o.flop, o.flip);
        const int code = dynamic_cast<ZuiOrient*>(out->getOwner())->getOrientation();
        const bool turned = code & 1;
        const int W = turned ? 23 : 37, H = turned ? 37 : 23;
        EXPECT_EQ(out->getWidth(), W);
        EXPECT_EQ(out->getHeight(), H);
        // Takes X and Y by value, so the mirrors can be undone in place before the turn. With code
        // 1, output (0, 0) comes from input (0, 22), which the turn sends to (23 - 1 - 22, 0).
        auto source = [&](int X, int Y, int& x, int& y) {
            if (code & 2) X = W - 1 - X;
            if (code & 4) Y = H - 1 - Y;
            if (turned) {
                x = Y;
                y = 23 - 1 - X;
            } else {
                x = X;
                y = Y;
            }
        };
        // Mask 15 takes the colour channels, 16 the depth, and 31 both.
        for (int mask : {31, 15, 16})
            for (int strip : {5, 40}) {
                SCOPED_TRACE(testing::Message() << "code " << code << " mask " << mask
                                                << " strips of " << strip);
                Puller p(out);
                // A region reaching past the image on every side.
                p.begin(ZuiIRect(-3, -2, W + 4, H + 3), mask, 1, 2, 1);
                // The region has H + 5 rows: 42 when turned, so strips of 40 leave a short last
                // one, and 28 otherwise, which a single strip covers.
                ASSERT_TRUE(p.pullAll(strip));
                EXPECT_TRUE(p.sparesUntouched());
                EXPECT_TRUE(pixelsMatch<T>(p, mask, [&](int X, int Y, int c) {
                    int x, y;
                    source(X, Y, x, y);
                    return genValue(g, x, y, c);
                }));
                out->getOwner()->bgnExec();
            }
    }
}

// A half turn is both mirrors; a turn with a flop transposes.
TEST_F(Orienting, HalfTurnsAndTransposes) {
    GenParams g;
    g.width = 20;
    g.height = 12;
    g.dod = ZuiIRect(0, 0, 20, 12);
    g.seed = 2;
    TestGen* gen = makeGen(g);
    Puller half(Orient(gen->getOut(), "2", "0", "0"));
    Puller both(Orient(gen->getOut(), "0", "1", "1"));
    // Both pullers take the same region, so their colour buffers can be compared whole.
    half.begin(ZuiIRect(0, 0, 20, 12));
    both.begin(ZuiIRect(0, 0, 20, 12));
    ASSERT_TRUE(half.pullAll(5));
    ASSERT_TRUE(both.pullAll(5));
    EXPECT_EQ(half.color, both.color);
    // The turn sends (x, y) to (11 - y, x) and the flop then sends that to (y, x), so the output
    // is 12 by 20 and its pixel (x, y) is the input's (y, x).
    Puller t(Orient(gen->getOut(), "1", "1", "0"));
    t.begin(ZuiIRect(0, 0, 12, 20));
    ASSERT_TRUE(t.pullAll(7));
    EXPECT_TRUE(pixelsMatch<uint8_t>(t, 15, [&](int x, int y, int c) { return genValue(g, y, x, c); }));
}

TEST_F(Orienting, AFailingInputFailsTheStrip) {
    GenParams g;
    g.dod = ZuiIRect(0, 0, 64, 48);
    // One orientation swaps the axes and the other only mirrors; a failed input must give a null
    // strip in both.
    for (const char* turn : {"1", "2"}) {
        TestGen* gen = makeGen(g);
        gen->failFrom = 0;
        Puller p(Orient(gen->getOut(), turn, "0", "0"));
        // The region is sized from the plug being pulled, so it covers the whole output whether or
        // not the sides were swapped.
        p.begin(ZuiIRect(0, 0, p.in->getWidth(), p.in->getHeight()));
        EXPECT_EQ(p.pull(0, 4), nullptr) << turn;
        // The interrupt is cleared on the class and not on one node, so that the next turn and
        // later tests start without it.
        ZuiNode::clearInterrupt();
    }
}

} // namespace
