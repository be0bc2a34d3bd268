// The matrix transform base and the corner pin: the matrix from the plugs (orders, clamps,
// aspect, reference, pixel units), the route the chain's matrix takes (none, pan, scale, 2-D,
// perspective) with the values handed to the inner node, folding, and the corner pin's plugs,
// corners, routes and saved statement.
#include "ZuiClassName.h"
#include "ZuiMove.h"
#include "ZuiMoveCornerPin.h"
#include "ZuiMoveMove2D.h"
#include "ZuiMovePan.h"
#include "ZuiGlobals.h"
#include "ZuiMotion.h"
#include "ZuiMoveScale.h"
#include "script_kit.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

// A Move that shows every transform plug.
class KitMove : public ZuiMove {
public:
    KitMove() {
        for (int k = 0; k < Matrix; k++) show(k);
    }
    ZuiName className() const override { return ZuiName("KitMove"); }
};

class MoveTest : public ScriptFxTest {
protected:
    KitMove* moveOf(ZuiIPlug* in) {
        KitMove* m = new KitMove;
        m->setParent(top);
        m->getIn()->connect(in);
        return m;
    }
    static ZuiM4d matrixOf(ZuiMove* m) {
        ZuiM4d r;
        m->evalMatrix(r, 0, 0);
        return r;
    }
    static bool near(const ZuiM4d& a, const ZuiM4d& b, double e = 1e-6) {
        for (int i = 0; i < 16; i++)
            if (!(std::fabs(a[i] - b[i]) <= e)) return false;
        return true;
    }
};

TEST_F(MoveTest, MatricesFromThePlugs) {
    TestGen* gen = makeGen(GenParams()); // 64 x 48
    const ZuiM4d id = ZuiM4d::identity;
    KitMove* m = moveOf(gen->getOut());
    EXPECT_TRUE(near(matrixOf(m), id)) << "defaults";

    m->getXPan()->set(10.0f);
    m->getYPan()->set(10.0f);
    m->getXShear()->set(0.5f);
    m->getTransformationOrder()->set("xt");
    const ZuiM4d xt = matrixOf(m);
    m->getTransformationOrder()->set("tx");
    EXPECT_FALSE(near(matrixOf(m), xt)) << "xt and tx";
    for (const char* none : {"", "q"}) {
        m->getTransformationOrder()->set(none);
        EXPECT_TRUE(near(matrixOf(m), id)) << '"' << none << '"';
    }
    m->getTransformationOrder()->set("TT");
    EXPECT_DOUBLE_EQ(matrixOf(m)[3], 20.0);

    m->getTransformationOrder()->set("trsx");
    m->getXShear()->set(0.0f);
    m->getXPan()->set(0.0f);
    m->getYPan()->set(0.0f);
    m->getXScale()->set(0.0f);
    EXPECT_DOUBLE_EQ(matrixOf(m)[0], double(1e-6f));
    m->getInverseTransform()->set(1);
    EXPECT_NEAR(matrixOf(m)[0], 1e6, 1);
    m->getInverseTransform()->set(0);
    m->getXScale()->set(1.0f);

    // An aspect of 0 acts as 0.001 in rotations.
    m->getAngle()->set(30.0f);
    m->getAspectRatio()->set(0.0f);
    const ZuiM4d zero = matrixOf(m);
    m->getAspectRatio()->set(0.001f);
    EXPECT_TRUE(near(matrixOf(m), zero));
    m->getAspectRatio()->set(1.0f);

    // Relative to a reference frame that is the current one: nothing moves.
    m->getXPan()->set(10.0f);
    m->getUseReference()->set(1);
    EXPECT_TRUE(near(matrixOf(m), id, 1e-5));
    m->getUseReference()->set(0);
    m->getAngle()->set(0.0f);

    // At half resolution a pan of 100 is 50 pixels.
    m->getSettings()->xPixelUnit()->set(0.5f);
    m->getXPan()->set(100.0f);
    EXPECT_DOUBLE_EQ(matrixOf(m)[3], 50.0);
}

TEST_F(MoveTest, RoutesByTheKindOfMatrix) {
    const struct {
        const char* what;
        std::function<void(KitMove*)> set;
        const char* inner; // null: no inner node
    } cases[] = {
        {"defaults", [](KitMove*) {}, nullptr},
        {"pan", [](KitMove* m) { m->getXPan()->set(10.0f); }, "ZuiMovePan"},
        {"pan and an angle that rounds to 0",
         [](KitMove* m) {
             m->getXPan()->set(10.0f);
             m->getAngle()->set(0.0004f);
         },
         "ZuiMovePan"},
        {"angle 0.001", [](KitMove* m) { m->getAngle()->set(0.001f); }, "ZuiMoveMove2D"},
        {"scale and pan",
         [](KitMove* m) {
             m->getXScale()->set(2.0f);
             m->getXPan()->set(5.0f);
         },
         "ZuiMoveScale"},
        {"mirror", [](KitMove* m) { m->getXScale()->set(-1.0f); }, "ZuiMoveMove2D"},
        {"perspective",
         [](KitMove* m) {
             m->getFieldOfView()->set(45.0f);
             m->getAngleX()->set(20.0f);
         },
         "ZuiMoveCornerPin"},
    };
    TestGen* gen = makeGen(GenParams());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KitMove* m = moveOf(gen->getOut());
        c.set(m);
        const ZuiName id = m->getOut()->getCacheId();
        if (!c.inner) {
            EXPECT_EQ(m->getInner(), nullptr);
            EXPECT_EQ(id, gen->getOut()->getCacheId());
            continue;
        }
        ASSERT_NE(m->getInner(), nullptr);
        EXPECT_EQ(m->getInner()->className(), ZuiName(c.inner));
        EXPECT_EQ(id, m->getInner()->getOut()->getCacheId());
        EXPECT_EQ(m->getInner()->getSettings()->xPixelUnit()->asFloat(), 1.0f);
    }
    // The pan node gets the pan; the scale node the scales and the pan.
    KitMove* m = moveOf(gen->getOut());
    m->getXPan()->set(10.0f);
    m->getOut()->getCacheId();
    EXPECT_EQ(static_cast<ZuiMovePan*>(m->getInner())->getXPan()->asFloat(), 10.0f);
    m->getXScale()->set(2.0f);
    m->getXCenter()->set(0.0f);
    m->getOut()->getCacheId();
    ZuiMoveScale* s = dynamic_cast<ZuiMoveScale*>(m->getInner());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getXScale()->asFloat(), 2.0f);
    EXPECT_EQ(s->getXPan()->asFloat(), 10.0f);
    // A new kernel re-renders through the same node, without a new classification.
    ZuiFx* inner = m->getInner();
    const ZuiName before = m->getOut()->getCacheId();
    m->getXFilter()->set("box");
    EXPECT_NE(m->getOut()->getCacheId(), before);
    EXPECT_TRUE(m->getMatrix()->isValid());
    EXPECT_EQ(m->getInner(), inner);
    EXPECT_EQ(s->getXFilter()->asString(), ZuiName("box"));
}

TEST_F(MoveTest, FoldedMovesRenderAsOne) {
    TestGen* gen = makeGen(GenParams());
    KitMove* a = moveOf(gen->getOut());
    a->getXPan()->set(10.0f);
    KitMove* b = moveOf(a->getOut());
    b->getXPan()->set(10.0f);
    b->bgnExec();
    ZuiMovePan* pan = dynamic_cast<ZuiMovePan*>(b->getInner());
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->getXPan()->asFloat(), 20.0f);
    EXPECT_EQ(pan->getIn()->getInput(), b->getScIn());
    Puller p(b->getOut());
    GenParams g;
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p.pullAll(16));
    EXPECT_TRUE(pixelsMatch<uint8_t>(
        p, 15, [&](int x, int y, int c) { return genValue(g, x - 20, y, c); }));
}

// A part of a transformed frame has the pixels of the whole frame there: the samples' blocks
// and weights do not depend on the region of the input that the region asked reaches (which
// starts the tile cache's frame elsewhere). Turned, turned and enlarged, and pinned, at 8 and
// 16 bits, for regions inside, along an edge and of one pixel, on noise.
TEST_F(MoveTest, ARegionHasThePixelsOfTheWholeFrame) {
    const struct {
        const char* name;
        std::function<ZuiIPlug*(ZuiIPlug*)> make;
    } transforms[] = {
        {"turned by 23.7 degrees",
         [this](ZuiIPlug* in) {
             KitMove* m = moveOf(in);
             m->getAngle()->set(23.7f);
             return m->getOut();
         }},
        {"turned by 12 degrees and enlarged by 1.1",
         [this](ZuiIPlug* in) {
             KitMove* m = moveOf(in);
             m->getXPan()->set(3.3f);
             m->getYPan()->set(2.1f);
             m->getAngle()->set(12.0f);
             m->getXScale()->set(1.1f);
             m->getYScale()->set(1.1f);
             return m->getOut();
         }},
        {"pinned",
         [](ZuiIPlug* in) {
             return CornerPin(in, "20", "10", "280", "4", "260", "190", "10", "180", "default",
                              "default", "0", "1", "0", "1", "0", "0", "time");
         }},
    };
    const ZuiIRect whole(0, 0, 300, 200);
    const ZuiIRect parts[] = {ZuiIRect(37, 51, 263, 149), ZuiIRect(0, 193, 300, 200),
                              ZuiIRect(211, 17, 212, 18)};
    for (int bytes : {1, 2}) {
        GenParams g;
        g.width = 300;
        g.height = 200;
        g.bytes = bytes;
        g.dod = whole;
        // Noise: neighbours far apart, so that a weight one step off shows. 997 pixels, opaque,
        // then again.
        const double full = bytes == 1 ? 255 : 65535;
        uint32_t seed = 11;
        for (int i = 0; i < 997; i++) {
            g.pixels.push_back(full);
            for (int c = 0; c < 3; c++) {
                seed = seed * 1664525u + 1013904223u;
                g.pixels.push_back(double(seed >> 16) / 65535.0 * full);
            }
            g.pixels.push_back(0);
        }
        TestGen* gen = makeGen(g);
        for (const auto& t : transforms) {
            SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(8 * bytes) + " bits");
            // Each region through a node of its own, whose cache holds what that region reaches.
            auto pull = [&](const ZuiIRect& r) {
                ZuiIPlug* out = t.make(gen->getOut());
                out->getOwner()->bgnExec();
                auto p = std::make_unique<Puller>(out);
                p->begin(r, 15);
                EXPECT_TRUE(p->pullAll(16));
                out->getOwner()->endExec();
                return p;
            };
            const std::unique_ptr<Puller> all = pull(whole);
            for (const ZuiIRect& r : parts) {
                const std::unique_ptr<Puller> part = pull(r);
                const size_t pixel = size_t(4 * bytes);
                int differ = 0;
                for (int y = r.y1; y < r.y2; y++)
                    for (int x = r.x1; x < r.x2; x++) {
                        const unsigned char* a = all->color.data() +
                                                 size_t(y) * size_t(all->rowBytes()) +
                                                 size_t(x) * pixel;
                        const unsigned char* b = part->color.data() +
                                                 size_t(y - r.y1) * size_t(part->rowBytes()) +
                                                 size_t(x - r.x1) * pixel;
                        differ += std::memcmp(a, b, pixel) != 0;
                    }
                EXPECT_EQ(differ, 0) << "pixels of (" << r.x1 << ", " << r.y1 << ", " << r.x2
                                     << ", " << r.y2 << ") unlike the whole frame's";
            }
        }
    }
}

// Three moves in a row render as one pan of their sum, whichever of them starts its pass
// first; a move added in front later joins the chain on the next pass.
TEST_F(MoveTest, AChainOfThreeFoldsInAnyPassOrder) {
    GenParams g;
    for (bool downstreamFirst : {false, true}) {
        SCOPED_TRACE(downstreamFirst ? "downstream first" : "upstream first");
        TestGen* gen = makeGen(g);
        KitMove* a = moveOf(gen->getOut());
        KitMove* b = moveOf(a->getOut());
        KitMove* c = moveOf(b->getOut());
        a->getXPan()->set(3.0f);
        b->getXPan()->set(5.0f);
        c->getXPan()->set(7.0f);
        std::vector<KitMove*> pass = {a, b, c};
        if (downstreamFirst) pass = {c, b, a};
        for (KitMove* m : pass) m->bgnExec();
        Puller p(c->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        ASSERT_TRUE(p.pullAll(16));
        EXPECT_TRUE(pixelsMatch<uint8_t>(
            p, 15, [&](int x, int y, int k) { return genValue(g, x - 15, y, k); }));
        ZuiMovePan* pan = dynamic_cast<ZuiMovePan*>(c->getInner());
        ASSERT_NE(pan, nullptr);
        EXPECT_EQ(pan->getXPan()->asFloat(), 15.0f);
        for (KitMove* m : pass) m->endExec();

        KitMove* d = moveOf(gen->getOut());
        d->getXPan()->set(2.0f);
        a->getIn()->connect(d->getOut());
        pass.push_back(d);
        for (KitMove* m : pass) m->bgnExec();
        Puller q(c->getOut());
        q.begin(ZuiIRect(0, 0, 64, 48), 15);
        ASSERT_TRUE(q.pullAll(16));
        EXPECT_TRUE(pixelsMatch<uint8_t>(
            q, 15, [&](int x, int y, int k) { return genValue(g, x - 17, y, k); }));
        for (KitMove* m : pass) m->endExec();
    }
}

// ---------------------------------------------------------------------------------------
// Corner pin

TEST_F(MoveTest, CornerPinPlugsCornersAndRoutes) {
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("CornerPin")), ZuiName("ZuiMove"));
    GenParams g;
    g.width = 720;
    g.height = 486;
    g.dod = ZuiIRect(0, 0, 720, 486);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = CornerPin(gen->getOut(), "10", "20", "700", "40", "650", "500", "30", "460",
                              "default", "default", "0", "1", "0", "1", "0", "0", "time");
    ZuiCornerPin* c = dynamic_cast<ZuiCornerPin*>(out->getOwner());
    ASSERT_NE(c, nullptr);
    std::string names;
    for (ZuiPlug* p : c->getArguments())
        names += std::string(names.empty() ? "" : ",") + p->getName().text();
    EXPECT_EQ(names, "x0,y0,x1,y1,x2,y2,x3,y3,xFilter,yFilter,inverseTransform,antialiasing,"
                     "motionBlur,shutterTiming,shutterOffset,useReference,referenceFrame");
    // The frame's corners land on the points.
    ZuiM4d m;
    c->evalMatrix(m, 0, 0);
    ZuiM3f m3;
    m.mk3x3(m3);
    const float frame[4][2] = {{0, 0}, {720, 0}, {720, 486}, {0, 486}};
    const float pins[4][2] = {{10, 20}, {700, 40}, {650, 500}, {30, 460}};
    for (int i = 0; i < 4; i++) {
        ZuiV2<float> p{frame[i][0], frame[i][1]};
        m3.transform(p);
        EXPECT_NEAR(p.x, pins[i][0], 1e-2) << i;
        EXPECT_NEAR(p.y, pins[i][1], 1e-2) << i;
    }
    // Inverted, the points go back onto the frame's corners.
    c->getInverseTransform()->set(1);
    c->evalMatrix(m, 0, 0);
    m.mk3x3(m3);
    for (int i = 0; i < 4; i++) {
        ZuiV2<float> p{pins[i][0], pins[i][1]};
        m3.transform(p);
        EXPECT_NEAR(p.x, frame[i][0], 1e-2) << i;
        EXPECT_NEAR(p.y, frame[i][1], 1e-2) << i;
    }
    c->getInverseTransform()->set(0);
    out->getCacheId();
    ASSERT_NE(c->getInner(), nullptr);
    EXPECT_EQ(c->getInner()->className(), ZuiName("ZuiMoveCornerPin"));
    // The order and the field of view are not read.
    const ZuiName id = out->getCacheId();
    c->plugAt(ZuiMove::TransformationOrder)->set("q");
    c->plugAt(ZuiMove::FieldOfView)->set(45.0f);
    EXPECT_EQ(out->getCacheId(), id);

    // The frame itself passes through; half of it about the origin is a scale.
    const char* const onFrame[8] = {"0", "0", "720", "0", "720", "486", "0", "486"};
    for (int i = 0; i < 8; i++) c->plugAt(i)->set(onFrame[i]);
    EXPECT_EQ(out->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(c->getInner(), nullptr);
    const char* const half[8] = {"0", "0", "360", "0", "360", "243", "0", "243"};
    for (int i = 0; i < 8; i++) c->plugAt(i)->set(half[i]);
    out->getCacheId();
    ASSERT_NE(c->getInner(), nullptr);
    EXPECT_EQ(c->getInner()->className(), ZuiName("ZuiMoveScale"));
    // At half resolution a corner x of 100 is 50 working pixels.
    c->getSettings()->xPixelUnit()->set(0.5f);
    c->plugAt(0)->set(100.0f);
    c->evalMatrix(m, 0, 0);
    EXPECT_DOUBLE_EQ(m[3], 50.0);

    // A node made by instantiate has the degenerate corners.
    ZuiCornerPin* fresh = dynamic_cast<ZuiCornerPin*>(c->instantiate());
    ASSERT_NE(fresh, nullptr);
    fresh->setParent(top);
    const float corners[8] = {0, 0, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(fresh->plugAt(i)->asFloat(), corners[i]) << i;
    // The degenerate quadrilateral renders.
    fresh->getIn()->connect(gen->getOut());
    fresh->bgnExec();
    Puller p(fresh->getOut());
    p.begin(ZuiIRect(0, 0, 16, 8), 15);
    ASSERT_TRUE(p.pullAll(8));
    // Everything lands at the first point: what is left is a few pixels about the origin.
    const ZuiIRect dod = fresh->getOut()->getDod();
    EXPECT_LE(dod.width(), 8);
    EXPECT_LE(dod.height(), 8);
    fresh->endExec();
}

TEST_F(MoveTest, CornerPinSavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"64\", \"48\", \"1\", \"15\");\n"
              "C = CornerPin(A, 2, 3, 60, 1, 62, 45, 1, 40);\n");
    ZuiIPlug* c = outOf(doc, "C");
    ASSERT_NE(c, nullptr) << m.text();
    const ZuiName id = c->getCacheId();
    EXPECT_NE(id, outOf(doc, "A")->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("C=CornerPin(A,2,3,60,1,62,45,1,40,\"default\",\"default\",0,1,0,"
                                  "1,0,0,time);"),
              std::string::npos)
        << text;
    expectReloads(text, {"C"}, {id});
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Motion blur

class MotionTest : public MoveTest {
protected:
    // A move whose pan is animated by `speed` pixels a frame, at frame 1.
    KitMove* moving(TestGen* gen, const char* speed, float timing = 1) {
        KitMove* m = moveOf(gen->getOut());
        m->getXPan()->set((std::string("time*") + speed).c_str());
        m->getMotionBlur()->set(1.0f);
        m->getShutterTiming()->set(timing);
        m->getOut()->time()->set(1.0f);
        return m;
    }
};

TEST_F(MotionTest, RoutesAndSlices) {
    TestGen* gen = makeGen(GenParams()); // 64 x 48
    // No animation: nothing moves during the shutter.
    KitMove* still = moveOf(gen->getOut());
    still->getXPan()->set(10.0f);
    still->getMotionBlur()->set(1.0f);
    still->getOut()->getCacheId();
    EXPECT_EQ(still->getInner()->className(), ZuiName("ZuiMovePan"));
    // A closed shutter never blurs.
    KitMove* closed = moving(gen, "100", 0);
    closed->getOut()->getCacheId();
    EXPECT_EQ(closed->getInner()->className(), ZuiName("ZuiMovePan"));

    const struct {
        const char* speed;
        int slices;
    } cases[] = {{"1", 3}, {"100", 30}, {"10000", 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        KitMove* m = moving(gen, c.speed);
        m->getOut()->getCacheId();
        ZuiMotion* mo = dynamic_cast<ZuiMotion*>(m->getInner());
        ASSERT_NE(mo, nullptr);
        EXPECT_EQ(mo->className(), ZuiName("ZuiMotion2D"));
        EXPECT_EQ(mo->getMaxSamples()->asInt(), c.slices);
        mo->getMatrices()->asVoid();
        EXPECT_EQ(mo->sliceCount(), c.slices);
        EXPECT_EQ(mo->table().size(), size_t(32 * c.slices));
    }
    // The blurred domain spans the shutter's path: the pan goes from 100 to 200.
    KitMove* m = moving(gen, "100");
    EXPECT_EQ(m->getOut()->getDod(), ZuiIRect(100, 0, 264, 48));
    // Out of the blur route and back, rendering each time.
    for (float blur : {0.0f, 1.0f}) {
        m->getMotionBlur()->set(blur);
        m->bgnExec();
        Puller p(m->getOut());
        p.begin(ZuiIRect(90, 0, 270, 48), 15);
        ASSERT_TRUE(p.pullAll(16));
        m->endExec();
        EXPECT_EQ(m->getInner()->className(), ZuiName(blur ? "ZuiMotion2D" : "ZuiMovePan"));
        EXPECT_EQ(m->getOut()->getDod(),
                  blur ? ZuiIRect(100, 0, 264, 48) : ZuiIRect(100, 0, 164, 48));
    }
}

// A blurred pan of a flat image: where the input covers the whole shutter's path the colour
// is the input's, where it covers part of it the coverage fades, and beyond it nothing.
TEST_F(MotionTest, BlurredPanAveragesAlongThePath) {
    GenParams g; // 64 x 48, float, one colour
    g.bytes = 4;
    g.pixels = {1, 0.25, 0.5, 0.75, 0};
    TestGen* gen = makeGen(g);
    KitMove* m = moving(gen, "20"); // the pan goes from 20 to 40 while the shutter is open
    Puller p(m->getOut());
    p.begin(ZuiIRect(0, 10, 120, 11), 15);
    ASSERT_TRUE(p.pullAll(1));
    ASSERT_NE(dynamic_cast<ZuiMotion*>(m->getInner()), nullptr);
    const float colour[4] = {1, 0.25f, 0.5f, 0.75f};
    for (int x : {45, 50, 60, 75})
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(p.at<float>(x, 10, c), colour[c], 1e-4) << x << ' ' << c;
    // Half of the path on the input at both ends of the streak.
    EXPECT_NEAR(p.at<float>(30, 10, 0), 0.5f, 0.15f);
    EXPECT_NEAR(p.at<float>(94, 10, 0), 0.5f, 0.15f);
    for (int x : {5, 15, 110}) EXPECT_EQ(p.at<float>(x, 10, 0), 0.0f) << x;
}

// The table follows the slice count: a faster pan on the same node renders with the larger
// table, and a travel that overflows to infinity or NaN still gives a slice count in 1..256.
TEST_F(MotionTest, TheTableFollowsTheSliceCount) {
    TestGen* gen = makeGen(GenParams()); // 64 x 48
    KitMove* m = moving(gen, "1");
    const struct {
        const char* pan;
        int slices;
    } cases[] = {{"time*1", 3},
                 {"time*100", 30},
                 {"time*4", 6},
                 {"time*1e39", -1},
                 {"time*1e39-time*1e39", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        m->getXPan()->set(c.pan);
        Puller p(m->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        ASSERT_TRUE(p.pullAll(16));
        ZuiMotion* mo = dynamic_cast<ZuiMotion*>(m->getInner());
        if (!mo) {
            EXPECT_LT(c.slices, 0) << "left the blur route";
            continue;
        }
        const int n = mo->getMaxSamples()->asInt();
        if (c.slices > 0) {
            EXPECT_EQ(n, c.slices);
        }
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 256);
        EXPECT_EQ(mo->sliceCount(), n);
        EXPECT_EQ(mo->table().size(), size_t(32 * n));
    }
}

// The slice count reads the blur node's own pixel units: a proxy resolution set on it
// doubles the slices, and the table and the render follow.
TEST_F(MotionTest, SlicesFollowTheBlurNodesPixelUnits) {
    TestGen* gen = makeGen(GenParams()); // 64 x 48
    KitMove* m = moving(gen, "100");
    m->getOut()->getCacheId();
    ZuiMotion* mo = dynamic_cast<ZuiMotion*>(m->getInner());
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->getMaxSamples()->asInt(), 30);
    mo->getSettings()->xPixelUnit()->set(0.5f);
    Puller p(m->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p.pullAll(16));
    ASSERT_EQ(m->getInner(), mo);
    EXPECT_EQ(mo->getMaxSamples()->asInt(), 60);
    EXPECT_EQ(mo->sliceCount(), 60);
}

TEST_F(MotionTest, SharpeningAndRepeatableIdentities) {
    TestGen* gen = makeGen(GenParams());
    ZuiGlobals::ref(ZuiName("script.motionSharpness"), ZuiPlug::FloatType, 1)->set(0.8f);
    const struct {
        const char* speed;
        float times;
    } cases[] = {{"2", 0.5f}, {"10", 0.75f}, {"20", 0.5f}, {"30", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        KitMove* a = moving(gen, c.speed);
        KitMove* b = moving(gen, c.speed);
        const ZuiName id = a->getOut()->getCacheId();
        EXPECT_EQ(b->getOut()->getCacheId(), id);
        ZuiMotion* mo = dynamic_cast<ZuiMotion*>(a->getInner());
        ASSERT_NE(mo, nullptr);
        EXPECT_NEAR(mo->sharpen, 0.8f * c.times, 1e-3);
        // The same moments in both.
        static_cast<ZuiMotion*>(b->getInner())->getMatrices()->asVoid();
        mo->getMatrices()->asVoid();
        EXPECT_EQ(std::memcmp(mo->table().data(),
                              static_cast<ZuiMotion*>(b->getInner())->table().data(),
                              mo->table().size() * sizeof(ZuiM3f)),
                  0);
    }
    ZuiGlobals::ref(ZuiName("script.motionSharpness"), ZuiPlug::FloatType, 1)->set(0.0f);
}

// Moves by script values far beyond any image (whole-pixel parts past the int range, domains
// that saturate) render their frame: the window and the domain's moves are held to bounds
// rather than overflowing, and every pixel read is the input's or its background.
TEST_F(MoveTest, HugeScriptValuesRenderTheFrame) {
    const char* const calls[] = {
        "Scale(A, \"1e9\", \"1e9\")",
        "Move2D(A, \"0\", \"0\", \"0\", \"1\", \"1e9\")",
        "Move2D(A, \"1e9\", \"1e9\", \"1e9\", \"1\", \"1e9\", \"1e9\", \"1e9\")",
        "Move2D(A, \"-1e30\", \"1e30\")",
        "Rotate(A, \"1e9\", \"1e9\")",
    };
    std::string text = "A = KitGen(\"16\", \"12\", \"4\", \"15\");\n";
    for (size_t i = 0; i < std::size(calls); i++)
        text += "M" + std::to_string(i) + " = " + calls[i] + ";\n";
    MessageCapture m;
    load(doc, text);
    for (size_t i = 0; i < std::size(calls); i++) {
        SCOPED_TRACE(calls[i]);
        ZuiIPlug* out = outOf(doc, ("M" + std::to_string(i)).c_str());
        ASSERT_NE(out, nullptr) << m.text();
        out->getDod();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 16, 12), 15);
        ASSERT_TRUE(p.pullAll(5));
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) ASSERT_TRUE(std::isfinite(p.at<float>(x, y, 0)));
    }
}

} // namespace
