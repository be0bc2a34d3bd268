// QuickShape: the vertex rules, the ring's caches, the transform, the creator's texts, the
// drawn matte and its identity, motion-blur sample counts, and the saved form.
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiQuickShape.h"
#include "ZuiShapeRules.h"
#include "path_fill_kit.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Shapes come from script text rather than setters, so a test's numbers pass through the creator's
// argument parsing before the vertex rules, caches and drawing see them. A test then reads the
// shape back through its plugs, its cache identity or a pulled frame.
class QuickShapeTest : public ScriptFxTest {
protected:
    // A shape of the document from a creator call's texts after "QuickShape(".
    ZuiQuickShape* shape(const std::string& args, const char* name = "Q") {
        // The name is the script variable the plug is looked up by. A test that keeps two shapes
        // side by side gives the second its own name, such as "U" or "S". The result is null when
        // the plug is not found or its owner is another type, hence the ASSERT_NE in most callers.
        load(doc, std::string(name) + " = QuickShape(" + args + ");\n");
        ZuiIPlug* o = outOf(doc, name);
        return o ? dynamic_cast<ZuiQuickShape*>(o->getOwner()) : nullptr;
    }
    // Asking for the identity also evaluates the shape: the motion-blur test calls this and drops
    // the text just to bring getSampleCount up to date.
    static std::string id(ZuiQuickShape* q) { return q->getPublicOut()->getCacheId().expand().text(); }
};

// The 14 settings and flags for a w x h shape without transform.
std::string settings(int w, int h, int bytes, const char* flags = "128") {
    // Fifteen texts: width, height, bytes, then pan x and y, angle, aspect ratio, scale x and y,
    // centre x and y, motion blur, shutter 0.5 and one more setting, then the flags. The order has
    // to match the creator's, since nothing but position tells the texts apart.
    return std::to_string(w) + ", " + std::to_string(h) + ", " + std::to_string(bytes) +
           ", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0.5, 0, " + flags;
}

// A vertex's eight texts.
std::string vertex(float x, float y, float rot = 1, float len = 1) {
    // The text starts with a comma, so vertices can be appended straight after settings(). The
    // order is x, y, left direction, right direction, left length, right length. With rot 0 both
    // directions are (0, 0), which puts the control vertices on the vertex and makes the segments
    // straight.
    char t[160];
    std::snprintf(t, sizeof t, ", %g, %g, %g, 0, %g, 0, %g, %g", double(x), double(y), double(rot),
                  double(rot), double(len), double(len));
    return t;
}

TEST(ShapeRules, ControlVerticesAndTheirInverse) {
    ZuiV2<float> left, right;
    const ZuiShapeTangents unit{1, 0, 1, 0, 1, 1};
    // The arguments are the vertex, its previous and its next neighbour. With unit tangents the
    // control vertices lie along the line from previous to next, here (0.707, -0.707), at a third
    // of the distance to the neighbour: 100 / 3 * 0.707 = 23.57.
    zuiShapeControlVertices({0, 0}, {0, 100}, {100, 0}, unit, left, right);
    EXPECT_NEAR(left.x, -23.57, 5e-3);
    EXPECT_NEAR(left.y, 23.57, 5e-3);
    EXPECT_NEAR(right.x, 23.57, 5e-3);
    EXPECT_NEAR(right.y, -23.57, 5e-3);
    // The inverse must return the relative values that were put in, because edits read absolute
    // control positions and store relative ones.
    const ZuiShapeTangents back = zuiShapeRelativeTangents({0, 0}, {0, 100}, {100, 0}, left, right);
    EXPECT_NEAR(back.lx, 1, 1e-6);
    EXPECT_NEAR(back.ly, 0, 1e-6);
    EXPECT_NEAR(back.ll, 1, 1e-5);
    EXPECT_NEAR(back.rx, 1, 1e-6);
    EXPECT_NEAR(back.rl, 1, 1e-5);
    // A neighbour on top: that side collapses onto the vertex, the other still points.
    zuiShapeControlVertices({0, 0}, {0, 0}, {90, 0}, unit, left, right);
    // Compared exactly: with no distance to the neighbour the control vertex has to be the vertex
    // itself, not merely close to it. The right side still gets 90 / 3 = 30.
    EXPECT_EQ(left.x, 0);
    EXPECT_EQ(left.y, 0);
    EXPECT_NEAR(right.x, 30, 1e-4);
    // A collapsed side has no direction to recover, so the inverse gives the unit direction
    // instead of dividing by a zero distance. The right length comes back as 30 / (90 / 3) = 1.
    const ZuiShapeTangents fallback = zuiShapeRelativeTangents({0, 0}, {0, 0}, {90, 0}, left, right);
    EXPECT_EQ(fallback.lx, 1);
    EXPECT_EQ(fallback.rl, 1);
    // A zero rotation or length: on the vertex.
    zuiShapeControlVertices({5, 5}, {0, 100}, {100, 0}, ZuiShapeTangents{0, 0, 1, 0, 1, 0}, left, right);
    // The left side has a zero direction and the right side a zero length; either one alone is
    // enough to collapse a control vertex.
    EXPECT_EQ(left.x, 5);
    EXPECT_EQ(right.x, 5);

    // The return value counts steps, not points: 32 steps write 33 points, start and end included,
    // so a smaller buffer would be overrun.
    ZuiV2<float> pts[33];
    EXPECT_EQ(zuiShapeSegmentSamples({0, 0}, {1, 0}, {2, 0}, {3, 0}, true, pts), 1u);
    EXPECT_EQ(pts[1].x, 3);
    EXPECT_EQ(zuiShapeSegmentSamples({0, 0}, {0, 30}, {30, 30}, {30.1f, 0}, false, pts), 32u);
    // The last sample must equal the end point exactly, so that the next segment starts where this
    // one stopped and the outline has no gap.
    EXPECT_EQ(pts[32].x, 30.1f);
    EXPECT_EQ(pts[32].y, 0);
    EXPECT_NEAR(pts[16].y, 22.5, 1e-3); // the middle of the cubic: (0 + 3*30 + 3*30 + 0)/8
}

TEST(ShapeRules, MotionBlurSamples) {
    // Integer work may raise the estimate (7 to 8 and 11 to 13 at 8 bits, 12 to 15 at 16 bits),
    // while float work keeps it. The count stops at 32 for 8 bits and at 64 for 16 bits and float,
    // and never falls below one sample.
    struct Case {
        float estimate;
        int bytes;
        unsigned samples;
    } cases[] = {{7, 1, 8},   {11, 1, 13}, {31, 1, 32}, {40, 1, 32}, {12, 2, 15}, {60, 2, 64},
                 {90, 2, 64}, {7, 4, 7},   {11, 4, 11}, {90, 4, 64}, {0.5f, 1, 1}};
    for (const Case& c : cases) {
        // d blur chosen so that 2 sqrt(d blur) + 0.5 is the estimate plus a little.
        const float v = c.estimate + 0.25f - 0.5f;
        // For estimate 7, v is 6.75 and the distance 6.75 * 6.75 / 4 = 11.39, so the formula gives
        // 7.25, which truncates to 7. The extra quarter keeps float rounding from landing just
        // under the whole number. For 0.5 it gives 0.75, which truncates to 0 and must still yield
        // one sample.
        EXPECT_EQ(zuiMotionBlurSamples(v * v / 4, 1, c.bytes), c.samples) << c.estimate;
    }
}

TEST_F(QuickShapeTest, TheCreatorsTexts) {
    ZuiQuickShape* open = shape(settings(40, 30, 1));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getNbVertices(), 0u);
    EXPECT_EQ(open->getShapeMode()->asInt(), 1);
    EXPECT_EQ(open->getXFormShow()->asInt(), 1);
    // The comment inside the identity holds the digest of the drawn data; it is empty here because
    // there are no vertices to draw.
    EXPECT_EQ(id(open), "QuickShape(40,30,1,0 /**/)");

    ZuiQuickShape* q = shape(settings(40, 30, 1, "0") + vertex(1, 1) + vertex(9, 1) + vertex(9, 9));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->packedState(), 0);
    ASSERT_EQ(q->getNbVertices(), 3u);
    // Names count from one while indices count from zero, so index 2 is "cv3".
    EXPECT_STREQ(q->getVertex(2)->getName().text(), "cv3");
    // The vertices form a closed ring: the first one's previous is the last, and the last one's
    // next is the first.
    EXPECT_EQ(q->getVertex(0)->getPrev(), q->getVertex(2));
    EXPECT_EQ(q->getVertex(2)->getNext(), q->getVertex(0));
    ZuiQuickShape* unfilled = shape(settings(40, 30, 1, "12") + vertex(1, 1) + vertex(9, 1) + vertex(9, 9), "U");
    EXPECT_EQ(unfilled->getShapeMode()->asInt(), 1);
    EXPECT_EQ(unfilled->getFillMode()->asInt(), 1);
    EXPECT_EQ(unfilled->getPForward()->asInt(), 0);
}

// A vertex's control vertices depend on both neighbours, and a segment depends on the control
// vertices at both its ends. Moving index 2 therefore changes the control vertices of 1, 2 and 3,
// and with them the segments that start at 0, 1, 2 and 3. Vertices 4 and 5 must keep their caches.
TEST_F(QuickShapeTest, AChangeInvalidatesFourVertices) {
    std::string v;
    for (int i = 0; i < 6; i++) v += vertex(float(10 * i), float(i % 2 ? 10 : 0));
    ZuiQuickShape* q = shape(settings(80, 30, 1, "0") + v);
    ASSERT_NE(q, nullptr);
    q->getQsShape()->asVoid();
    // Fills the caches first; a flag that was never set would look the same as one the change had
    // cleared.
    for (unsigned i = 0; i < 6; i++) q->getVertex(i)->getCvs();
    for (unsigned i = 0; i < 6; i++) EXPECT_TRUE(q->getVertex(i)->getCacheFlags() & ZuiQSVertex::DataValid);
    q->getVertex(2)->child(ZuiQSVertex::VX)->set(25.0f);
    // Pulls the changed vertex's data before the flags are read. Calling getCvs here instead would
    // fill caches again and hide what was cleared.
    q->getVertex(2)->getDataPlug()->asVoid();
    const bool cleared[6] = {true, true, true, true, false, false};
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ(!(q->getVertex(i)->getCacheFlags() & ZuiQSVertex::DataValid), cleared[i]) << i;
    // The square's corner, and a straight segment of two points.
    ZuiQuickShape* sq = shape(settings(120, 120, 1, "0") + vertex(0, 0) + vertex(100, 0) +
                                  vertex(100, 100) + vertex(0, 100), "S");
    // The corner's neighbours are (0, 100) and (100, 0), the same case as in the rules test, so
    // the node must reach the same 23.57 through its own ring.
    const ZuiQSVertex::VData& d = sq->getVertex(0)->getCvs();
    EXPECT_NEAR(d.lcx, -23.57, 5e-3);
    EXPECT_NEAR(d.rcy, -23.57, 5e-3);
    unsigned n;
    sq->getVertex(0)->getSamples(n);
    EXPECT_EQ(n, 32u);
    ZuiQuickShape* flat = shape(settings(120, 120, 1, "0") + vertex(0, 0, 0) + vertex(100, 0, 0) +
                                    vertex(100, 100, 0), "F");
    flat->getVertex(0)->getSamples(n);
    EXPECT_EQ(n, 1u);
}

// The aspect ratio is taken out before the rotation and put back after it. With ratio 2 and 90
// degrees, (1, 0) becomes (0.5, 0), turns to (0, 0.5) and stays there, while (0, 1) turns to (-1,
// 0) and widens to (-2, 0).
TEST_F(QuickShapeTest, TheTransform) {
    ZuiQuickShape* q = shape("40, 30, 1, 0, 0, 90, 2, 1, 1, 0, 0, 0, 0.5, 0, 0" + vertex(1, 1) +
                             vertex(9, 1) + vertex(9, 9));
    ASSERT_NE(q, nullptr);
    ZuiM4f m;
    q->getMatrix(m, 1, 1, q->getResult()->time()->asFloat());
    ZuiV2<float> a{1, 0}, b{0, 1};
    m.transform(a);
    m.transform(b);
    EXPECT_NEAR(a.x, 0, 1e-6);
    EXPECT_NEAR(a.y, 0.5, 1e-6);
    EXPECT_NEAR(b.x, -2, 1e-6);
    EXPECT_NEAR(b.y, 0, 1e-6);
    // Scale about the centre, then the pan.
    ZuiQuickShape* s = shape("40, 30, 1, 5, 7, 0, 1, 2, 3, 10, 10, 0, 0.5, 0, 0" + vertex(1, 1) +
                                 vertex(9, 1) + vertex(9, 9), "T");
    s->getMatrix(m, 1, 1, s->getResult()->time()->asFloat());
    // The point is one pixel from the centre (10, 10) on each axis: 10 + 1 * 2 + 5 = 17 and 10 + 1
    // * 3 + 7 = 20. Panning before scaling would give 22 for x.
    ZuiV2<float> c{11, 11};
    m.transform(c);
    EXPECT_NEAR(c.x, 17, 1e-5);
    EXPECT_NEAR(c.y, 20, 1e-5);
}

TEST_F(QuickShapeTest, AStraightSquareIsAWhiteMatte) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        ZuiQuickShape* q = shape(settings(20, 20, bytes, "0") + vertex(4, 4, 0) + vertex(14, 4, 0) +
                                 vertex(14, 14, 0) + vertex(4, 14, 0));
        ASSERT_NE(q, nullptr);
        ZuiIPlug* out = q->getPublicOut();
        // The right and top bounds are exclusive: 4 to 14 is 10 pixels a side. The edges lie on
        // pixel boundaries, so there is no partial coverage and the sum below is exactly 10 * 10 =
        // 100 at each depth.
        EXPECT_EQ(out->getDod(), ZuiIRect(4, 4, 14, 14));
        EXPECT_EQ(out->getActive(), 5);
        PulledFrame f = pullFrame(out);
        double sum = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                sum += f.at(x, y, 0);
                EXPECT_EQ(f.at(x, y, 2), f.at(x, y, 0));
            }
        EXPECT_NEAR(sum, 100, 1e-6);
        EXPECT_EQ(f.at(4, 4, 0), 1);
    }
}

TEST_F(QuickShapeTest, ACurvedShapeCoversItsArea) {
    ZuiQuickShape* q = shape(settings(64, 64, 4, "0") + vertex(10, 10) + vertex(50, 12) +
                             vertex(54, 50) + vertex(14, 46));
    ASSERT_NE(q, nullptr);
    PulledFrame f = pullFrame(q->getPublicOut());
    double sum = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) sum += f.at(x, y, 0);
    // The outline's area by Green's theorem over finely sampled segments.
    double area = 0;
    // Following getNext brings the last segment back to the first vertex; the area formula holds
    // only for a closed outline.
    for (unsigned i = 0; i < 4; i++) {
        const ZuiQSVertex::VData& a = q->getVertex(i)->getCvs();
        const ZuiQSVertex::VData& b = q->getVertex(i)->getNext()->getCvs();
        // A segment's cubic uses the right control vertex of its start and the left one of its
        // end.
        const double px[4] = {a.px, a.rcx, b.lcx, b.px}, py[4] = {a.py, a.rcy, b.lcy, b.py};
        double x0 = px[0], y0 = py[0];
        // 4000 chords per segment against the 32 steps of a curved segment's samples, so the
        // reference's own error is negligible beside the 0.5 % allowed.
        for (int k = 1; k <= 4000; k++) {
            const double t = k / 4000.0, u = 1 - t;
            const double x = u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] + t * t * t * px[3];
            const double y = u * u * u * py[0] + 3 * u * u * t * py[1] + 3 * u * t * t * py[2] + t * t * t * py[3];
            // Each term is twice the signed area of the triangle formed by the origin and one
            // chord, hence the division by two at the end. The sign depends on the ring's
            // direction, so the absolute value is taken.
            area += x0 * y - x * y0;
            x0 = x, y0 = y;
        }
    }
    area = std::fabs(area) / 2;
    EXPECT_NEAR(sum, area, 0.005 * area);
}

TEST_F(QuickShapeTest, WhatIsNotDrawnAndTheIdentity) {
    ZuiQuickShape* two = shape(settings(20, 20, 1, "0") + vertex(1, 1) + vertex(9, 9));
    // Two vertices enclose no area: the digest is empty and no channel is active, although the
    // fourth number stays 1. An unfilled shape has 0 there.
    EXPECT_EQ(id(two), "QuickShape(20,20,1,1 /**/)");
    EXPECT_EQ(two->getPublicOut()->getActive(), 0);
    ZuiQuickShape* unfilled = shape(settings(20, 20, 1, "8") + vertex(4, 4) + vertex(14, 4) +
                                    vertex(14, 14), "U");
    EXPECT_EQ(id(unfilled), "QuickShape(20,20,1,0 /**/)");
    PulledFrame f = pullFrame(unfilled->getPublicOut());
    EXPECT_EQ(f.at(10, 6, 0), 1); // the background's alpha
    // The digest follows the drawn data only.
    ZuiQuickShape* q = shape(settings(20, 20, 1, "0") + vertex(4, 4) + vertex(14, 4) + vertex(14, 14), "Q");
    const std::string first = id(q);
    EXPECT_EQ(first.find("QuickShape(20,20,1,1 /*"), 0u);
    // With an empty digest this text would be 26 characters long, so more than 30 means that a
    // digest is really present.
    EXPECT_GT(first.size(), 30u);
    q->getResult()->time()->set(7.0f);
    // Nothing is animated, so another frame draws the same matte and must keep the same identity;
    // otherwise a cached result could not be reused across frames.
    EXPECT_EQ(id(q), first);
    q->getVertex(1)->child(ZuiQSVertex::VY)->set(5.0f);
    EXPECT_NE(id(q), first);
}

TEST_F(QuickShapeTest, SavedStatementsReload) {
    ZuiQuickShape* q = shape("40, 30, 2, 1, 2, 0, 1, 1, 1, 20, 15, 0, 0.5, 0, 0" + vertex(4, 4) +
                             vertex(14, 4) + vertex(14, 14));
    ASSERT_NE(q, nullptr);
    // Taken before saving, so that the reloaded shape is compared with the identity of the
    // original one.
    const ZuiName before = q->getPublicOut()->getCacheId();
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find(squeezed(
                  "Q = QuickShape(40, 30, 2, 1, 2, 0, 1, 1, 1, 20, 15, 0, 0.5, 0, 0, 4, 4, 1, 0, "
                  "1, 0, 1, 1, 14, 4, 1, 0, 1, 0, 1, 1, 14, 14, 1, 0, 1, 0, 1, 1);")),
              std::string::npos)
        << text;
    EXPECT_EQ(q->getEditState()->asInt(), 0);
    EXPECT_TRUE(q->getEditState()->getFlag(ZuiPlug::Hidden));
    expectReloads(text, {"Q"}, {before});
}

} // namespace

namespace {

TEST_F(QuickShapeTest, KeysOfTheWholeShape) {
    ZuiQuickShape* q = shape("40, 30, 1, 0, 0, 0, 1, 1, 1, 20, 15, 0, 0.5, 0, 0" + vertex(4, 4) +
                             vertex(14, 4) + vertex(14, 14));
    ASSERT_NE(q, nullptr);
    q->setTKey(1, 0, 1);
    EXPECT_EQ(ZuiCurveManager::getCurve(q->getXPan(), 0), nullptr) << "animate 0 keys nothing";
    q->setTKey(1, 1, 1);
    ZuiQSVertex::VData d;
    // Reads the full set of values before changing one, since setKey stores the whole structure
    // and an unfilled field would be keyed as well.
    q->getVertex(0)->getData(1, d);
    d.vx = 10;
    q->getVertex(0)->setKey(10, d, 1, 1);
    ZuiQSVertex::VData at1, at10;
    q->getVertex(0)->getData(1, at1);
    q->getVertex(0)->getData(10, at10);
    EXPECT_FLOAT_EQ(at1.vx, 4);
    EXPECT_FLOAT_EQ(at10.vx, 10);
    // Has to stop the test on failure, because the following lines dereference this curve.
    ASSERT_NE(ZuiCurveManager::getCurve(q->getXPan(), 0), nullptr);
    EXPECT_NE(ZuiCurveManager::getCurve(q->getXPan(), 0)->getCV(1), nullptr);
    EXPECT_EQ(ZuiCurveManager::getCurve(q->getAspectRatio(), 0), nullptr) << "never keyed";
    // Removes the keys at frame 1 from the transform and the vertices but leaves the curves
    // themselves in place; the checks below still call getCV on them.
    q->delTKey(1);
    EXPECT_EQ(ZuiCurveManager::getCurve(q->getXPan(), 0)->getCV(1), nullptr);
    EXPECT_EQ(q->getVertex(0)->getCurves()[ZuiQSVertex::VX]->getCV(1), nullptr);
    EXPECT_EQ(ZuiCurveManager::getCurve(q->getAspectRatio(), 0), nullptr);

    // Corners and back, on the selected vertex only.
    q->getVertex(1)->select(1);
    // Corner mode sets both tangent lengths to 0, which draws the control vertices onto the
    // vertex. Vertex 2 is not selected and keeps its length of 1.
    q->setTangents(1, 1);
    const float now = q->getResult()->time()->asFloat();
    q->getVertex(1)->getData(now, d);
    EXPECT_EQ(d.ll, 0);
    EXPECT_EQ(d.rl, 0);
    q->getVertex(2)->getData(now, d);
    EXPECT_EQ(d.ll, 1);
    q->setTangents(0, 1);
    q->getVertex(1)->getData(now, d);
    EXPECT_EQ(d.ll, 1);
    EXPECT_EQ(d.rl, 1);
    EXPECT_EQ(d.lx, 1);
}

} // namespace

namespace {

TEST_F(QuickShapeTest, MotionBlurSamplesFollowTheMotion) {
    // The pan moves 10 pixels a frame; a shutter of 0.5 frame moves every point 5 pixels:
    // 2 sqrt(5) + 0.5 = 4.97, 4 samples (at 8 bits 4 x 64 already passes 254).
    ZuiQuickShape* q = shape("40, 30, 1, time*10, 0, 0, 1, 1, 1, 20, 15, 1, 0.5, 0, 0" +
                             vertex(4, 4) + vertex(14, 4) + vertex(14, 14));
    ASSERT_NE(q, nullptr);
    q->getResult()->time()->set(3.0f);
    // The identity is asked for before the count, because the count belongs to the latest
    // evaluation. The same order is kept after each change below.
    const std::string blurred = id(q);
    EXPECT_EQ(q->getSampleCount(), 4u);
    // No blur: one sample, the current frame.
    q->getMotionBlur()->set(0.0f);
    id(q);
    EXPECT_EQ(q->getSampleCount(), 1u);
    // The script's amount multiplies the node's.
    q->getMotionBlur()->set(1.0f);
    ZuiPlug* scriptBlur = ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1);
    // The variable is global to the process, so its value is put back afterwards; otherwise later
    // tests would run with blur switched off.
    const float was = scriptBlur->asFloat();
    scriptBlur->set(0.0f);
    id(q);
    EXPECT_EQ(q->getSampleCount(), 1u);
    scriptBlur->set(was);
    // Restoring the amount must bring back the very same identity, which shows that it depends on
    // the current values and not on the changes made in between.
    EXPECT_EQ(id(q), blurred);
}

TEST_F(QuickShapeTest, TheDamagedRegionCoversTheChangedSegments) {
    ZuiQuickShape* q = shape(settings(400, 300, 1, "0") + vertex(10, 10, 0) + vertex(20, 11, 0) +
                             vertex(30, 13, 0) + vertex(40, 10, 0) + vertex(50, 14, 0) +
                             vertex(300, 250, 0));
    ASSERT_NE(q, nullptr);
    // Reading the region also starts a new count, so the next read covers only what changed after
    // this one. Without it the far cv6 from building the shape would still be included.
    q->getDamagedRegion()->asPtr(); // everything counted
    q->getVertex(2)->child(ZuiQSVertex::VX)->set(32.0f);
    // Copied at once, since the pointer refers to a rectangle that the node owns.
    const ZuiIRect r = *static_cast<ZuiIRect*>(q->getDamagedRegion()->asPtr());
    // Segments from cv1 to cv5 (straight: their ends), never the far cv6. (A level straight
    // segment's box is empty: it covers no pixel row.)
    EXPECT_EQ(r, ZuiIRect(10, 10, 50, 14));
}

TEST_F(QuickShapeTest, TooFewTextsAreReported) {
    MessageCapture m;
    // The first argument is the number of texts that follow. Fifteen is the settings and flags
    // with no vertex at all. Too few is reported but not fatal: the shape is still made, and the
    // width that was given is used.
    ZuiIPlug* out = QuickShape(3, "40", "30", "2");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(m.text(), "error: QuickShape: 3 arguments where 15 or more are needed\n");
    ZuiQuickShape* q = dynamic_cast<ZuiQuickShape*>(out->getOwner());
    EXPECT_EQ(q->getWidth()->asInt(), 40);
    EXPECT_EQ(q->getNbVertices(), 0u);
}

// ImageMagick fills the same cubic path: the coverages agree within 1 % of the area. (Its
// fill covers about a third of a pixel more along the outline; on a shape this large that is
// well inside the bound.)
TEST_F(QuickShapeTest, ImageMagicksFillOfTheSamePath) {
    const int W = 512, H = 512;
    ZuiQuickShape* q = shape(settings(W, H, 1, "0") + vertex(80, 80) + vertex(400, 96) +
                             vertex(432, 400) + vertex(112, 368));
    ASSERT_NE(q, nullptr);
    PulledFrame f = pullFrame(q->getPublicOut());
    double ours = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) ours += f.at(x, y, 0);
    std::vector<PathVertex> path;
    for (unsigned i = 0; i < q->getNbVertices(); i++) {
        // Takes the control vertices that the node itself uses, so the comparison tests the fill
        // alone and not the tangent rules.
        const ZuiQSVertex::VData& c = q->getVertex(i)->getCvs();
        path.push_back({c.px, c.py, c.lcx, c.lcy, c.rcx, c.rcy});
    }
    const double theirs = convertPathCoverage(path, W, H);
    // A negative coverage means that the external program gave no result; stopping here keeps that
    // from being reported as a difference in area.
    ASSERT_GE(theirs, 0) << "ImageMagick's convert (imagemagick) is needed";
    EXPECT_NEAR(ours, theirs, 0.01 * theirs);
}

} // namespace
