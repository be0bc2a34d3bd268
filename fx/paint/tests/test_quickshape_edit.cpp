// QuickShape editing: indices and names, splitting a segment (the outline kept at every key
// frame), inserting at a point (the place kept relative to the neighbours), moving vertices
// with their keys carried forward or back, moving tangents in each mode, deleting, and
// degenerate shapes (one or two vertices, coincident vertices, tangents of no length) that
// never get a value that is not finite.
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiQuickShape.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

typedef ZuiQSVertex::VData VData;

// The settings of a closed 100 x 80 shape without transform, and a vertex's eight texts.
std::string editSettings() {
    return "100, 80, 1, 0, 0, 0, 1, 1, 1, 50, 40, 0, 0.5, 0, 128";
}
std::string editVertex(float x, float y, float len = 1) {
    char t[160];
    std::snprintf(t, sizeof t, ", %g, %g, 1, 0, 1, 0, %g, %g", double(x), double(y), double(len),
                  double(len));
    return t;
}

struct Point {
    float x, y;
};

// The point at s of the drawn segment from a to b.
Point segmentAt(const VData& a, const VData& b, float s) {
    const float u = 1 - s;
    const float w0 = u * u * u, w1 = 3 * u * u * s, w2 = 3 * u * s * s, w3 = s * s * s;
    return {w0 * a.px + w1 * a.rcx + w2 * b.lcx + w3 * b.px,
            w0 * a.py + w1 * a.rcy + w2 * b.lcy + w3 * b.py};
}

bool allFinite(ZuiQuickShape* q, float frame) {
    for (unsigned i = 0; i < q->getNbVertices(); i++) {
        VData d;
        q->getVertex(i)->getData(frame, d);
        for (const float* v = &d.px; v <= &d.rl; v++)
            if (!std::isfinite(*v)) return false;
    }
    return true;
}

int keysOf(ZuiQSVertex* v) {
    ZuiCurve* c = v->getCurves()[ZuiQSVertex::VX];
    return c ? c->getNbCVs() : 0;
}
bool keyedAt(ZuiQSVertex* v, float frame) {
    ZuiCurve* c = v->getCurves()[ZuiQSVertex::VX];
    return c && c->getCV(frame);
}

class ShapeEditTest : public ScriptFxTest {
protected:
    ZuiQuickShape* makeShape(const std::string& vertices) {
        load(doc, "Q = QuickShape(" + editSettings() + vertices + ");\n");
        ZuiIPlug* o = outOf(doc, "Q");
        return o ? dynamic_cast<ZuiQuickShape*>(o->getOwner()) : nullptr;
    }
    // A square of four vertices, its first and second keyed (whole shape) at frames 1 and 10
    // with the second moved at 10.
    ZuiQuickShape* keyedSquare() {
        ZuiQuickShape* q = makeShape(editVertex(20, 20) + editVertex(80, 20) +
                                     editVertex(80, 60) + editVertex(20, 60));
        q->setTKey(1, 1, 1);
        q->setTKey(10, 1, 1);
        VData d;
        q->getVertex(1)->getData(10, d);
        d.vx = 90, d.vy = 10;
        q->getVertex(1)->setKey(10, d, 1, 1);
        return q;
    }
    static std::vector<std::string> names(ZuiQuickShape* q) {
        std::vector<std::string> n;
        for (unsigned i = 0; i < q->getNbVertices(); i++)
            n.push_back(q->getVertex(i)->getName().text());
        return n;
    }
};

TEST_F(ShapeEditTest, IndicesNamesAndTheEmptyShape) {
    ZuiQuickShape* q = makeShape("");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getVertex(0), nullptr);
    q->moveVertex(0, 1, 5, 5, 0, 0, 0);
    q->moveTangent(0, 1, 5, 5, 0, 0, 0, 0);
    q->deleteVertex(3);
    EXPECT_EQ(q->getNbVertices(), 0u);

    ZuiQSVertex* a = q->createVertex(7, 1, 10.0f, 12.0f, 0);
    EXPECT_EQ(q->getNbVertices(), 1u);
    VData d;
    a->getData(1, d);
    EXPECT_EQ(d.vx, 10);
    EXPECT_EQ(d.vy, 12);
    EXPECT_EQ(keysOf(a), 0) << "nothing animated: plain values";
    q->createVertex(9, 1, 50.0f, 12.0f, 0);
    q->createVertex(9, 1, 30.0f, 40.0f, 0);
    ZuiQSVertex* first = q->createVertex(0, 1, 0.5f, 0);
    EXPECT_EQ(names(q), (std::vector<std::string>{"cv1", "cv2", "cv3", "cv4"}));
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(keysOf(q->getVertex(i)), 0) << "still plain";
    EXPECT_EQ(q->getVertex(0), first);
    EXPECT_EQ(q->getVertex(1), a);
    EXPECT_EQ(q->getVertex(5), a) << "getting wraps around";
    // The plug order is the ring order.
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(q->getVertex(i)->getNext(), q->getVertex(i + 1));
    EXPECT_TRUE(allFinite(q, 1));
}

// Splitting at a curve parameter keeps the drawn outline at the frame and at every key frame
// of the two end vertices; the three vertices and the whole shape are keyed there.
TEST_F(ShapeEditTest, SplittingKeepsTheOutlineAtEveryKeyFrame) {
    for (int tangentMode : {0, 1}) {
        SCOPED_TRACE(tangentMode);
        ZuiQuickShape* q = keyedSquare();
        q->getTangentMode()->set(tangentMode);
        const float frames[3] = {5, 1, 10};
        const float u = 0.3f;
        VData before[3][4];
        for (int f = 0; f < 3; f++)
            for (unsigned i = 0; i < 4; i++) q->getVertex(i)->getData(frames[f], before[f][i]);
        ZuiQSVertex* v = q->createVertex(2, 5, u, 0);
        ASSERT_EQ(q->getVertex(2), v);
        for (int f = 0; f < 3; f++) {
            SCOPED_TRACE(frames[f]);
            VData a, n, b, pp, nn;
            q->getVertex(1)->getData(frames[f], a);
            v->getData(frames[f], n);
            q->getVertex(3)->getData(frames[f], b);
            q->getVertex(0)->getData(frames[f], pp);
            q->getVertex(4)->getData(frames[f], nn);
            EXPECT_TRUE(keyedAt(v, frames[f]));
            EXPECT_TRUE(keyedAt(q->getVertex(1), frames[f]));
            EXPECT_TRUE(keyedAt(q->getVertex(4), frames[f])) << "the whole shape";
            if (tangentMode == 1) {
                EXPECT_EQ(n.ll, 0);
                EXPECT_EQ(n.rl, 0);
                continue;
            }
            for (float s : {0.0f, 0.25f, 0.5f, 1.0f}) {
                const Point o1 = segmentAt(before[f][1], before[f][2], u * s);
                const Point h1 = segmentAt(a, n, s);
                EXPECT_NEAR(h1.x, o1.x, 2e-3) << s;
                EXPECT_NEAR(h1.y, o1.y, 2e-3) << s;
                const Point o2 = segmentAt(before[f][1], before[f][2], u + (1 - u) * s);
                const Point h2 = segmentAt(n, b, s);
                EXPECT_NEAR(h2.x, o2.x, 2e-3) << s;
                EXPECT_NEAR(h2.y, o2.y, 2e-3) << s;
                // The neighbouring segments keep their shape.
                const Point p0 = segmentAt(before[f][0], before[f][1], s), p1 = segmentAt(pp, a, s);
                EXPECT_NEAR(p1.x, p0.x, 2e-3);
                const Point q0 = segmentAt(before[f][2], before[f][3], s), q1 = segmentAt(b, nn, s);
                EXPECT_NEAR(q1.y, q0.y, 2e-3);
            }
        }
        EXPECT_TRUE(allFinite(q, 5));
        delete doc;
        doc = new ZuiScript;
    }
}

// Inserting at a point between neighbours keyed at 1 and 10: keys at 5, 1 and 10 for the three
// vertices and the shape; the new vertex keeps its place relative to its neighbours.
TEST_F(ShapeEditTest, InsertingAtAPointKeepsItsPlaceRelativeToTheNeighbours) {
    const struct {
        int tangentMode, shapeMode;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tangentMode << " " << c.shapeMode);
        ZuiQuickShape* q = keyedSquare();
        q->getTangentMode()->set(c.tangentMode);
        VData a5, b5;
        q->getVertex(0)->getData(5, a5);
        q->getVertex(1)->getData(5, b5);
        // A point off the segment: a quarter along it and a tenth of it to the side.
        const float dx = b5.vx - a5.vx, dy = b5.vy - a5.vy;
        const float x = a5.vx + 0.25f * dx - 0.1f * dy, y = a5.vy + 0.25f * dy + 0.1f * dx;
        q->getShapeMode()->set(c.shapeMode);
        ZuiQSVertex* v = q->createVertex(1, 5, x, y, 0);
        q->getShapeMode()->set(0);
        for (float f : {5.0f, 1.0f, 10.0f}) {
            SCOPED_TRACE(f);
            VData a, n, b;
            q->getVertex(0)->getData(f, a);
            v->getData(f, n);
            q->getVertex(2)->getData(f, b);
            const float ex = b.vx - a.vx, ey = b.vy - a.vy;
            EXPECT_NEAR(n.vx, a.vx + 0.25f * ex - 0.1f * ey, 1e-3);
            EXPECT_NEAR(n.vy, a.vy + 0.25f * ey + 0.1f * ex, 1e-3);
            for (unsigned i = 0; i < 5; i++) EXPECT_TRUE(keyedAt(q->getVertex(i), f)) << i;
            if (c.tangentMode == 1) {
                EXPECT_EQ(n.ll, 0);
                EXPECT_EQ(n.rl, 0);
            } else if (c.shapeMode == 1) {
                for (const VData* d : {&a, &n, &b}) {
                    EXPECT_EQ(d->lx, 1);
                    EXPECT_EQ(d->ry, 0);
                    EXPECT_EQ(d->rl, 1);
                }
            }
        }
        EXPECT_NE(ZuiCurveManager::getCurve(q->getXPan(), 0), nullptr);
        EXPECT_TRUE(allFinite(q, 10));
        delete doc;
        doc = new ZuiScript;
    }
}

// Moving a vertex reaches its later key frames (propagate bit 0), its earlier ones (bit 1),
// or as pForward and pBackward say (-1), by the same amount relative to its neighbours.
TEST_F(ShapeEditTest, MovesReachTheKeyFramesTheyPropagateTo) {
    const struct {
        int propagate, pForward, pBackward;
        bool at1, at10;
    } cases[] = {{0, 0, 0, false, false}, {1, 0, 0, false, true}, {2, 0, 0, true, false},
                 {3, 0, 0, true, true},   {-1, 1, 0, false, true}, {-1, 0, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.propagate);
        ZuiQuickShape* q = keyedSquare();
        q->setTKey(5, 1, 1);
        q->getPForward()->set(c.pForward);
        q->getPBackward()->set(c.pBackward);
        VData before[3][3];
        const float frames[3] = {1, 5, 10};
        for (int f = 0; f < 3; f++)
            for (unsigned i = 0; i < 3; i++) q->getVertex(i)->getData(frames[f], before[f][i]);
        // At 5, 3 pixels along the neighbours' span and 2 across it.
        const VData& a = before[1][0];
        const VData& b = before[1][2];
        const float dx = b.vx - a.vx, dy = b.vy - a.vy, len2 = dx * dx + dy * dy;
        const float alpha = 3 / std::sqrt(len2), beta = 2 / std::sqrt(len2);
        q->moveVertex(1, 5, before[1][1].vx + alpha * dx - beta * dy,
                      before[1][1].vy + alpha * dy + beta * dx, 0, c.propagate, 0);
        const bool moved[3] = {c.at1, true, c.at10};
        for (int f = 0; f < 3; f++) {
            SCOPED_TRACE(frames[f]);
            VData v, pa, pb;
            q->getVertex(1)->getData(frames[f], v);
            q->getVertex(0)->getData(frames[f], pa);
            q->getVertex(2)->getData(frames[f], pb);
            const float ex = pb.vx - pa.vx, ey = pb.vy - pa.vy;
            const float mx = moved[f] ? alpha * ex - beta * ey : 0;
            const float my = moved[f] ? alpha * ey + beta * ex : 0;
            EXPECT_NEAR(v.vx, before[f][1].vx + mx, 1e-3);
            EXPECT_NEAR(v.vy, before[f][1].vy + my, 1e-3);
            EXPECT_EQ(pa.vx, before[f][0].vx) << "the neighbours stay";
        }
        delete doc;
        doc = new ZuiScript;
    }
}

// With tangentLock the vertex carries its control vertices and the neighbours' absolute control
// vertices stay; keyShape keys the whole shape; a shape nothing animates gets plain values.
TEST_F(ShapeEditTest, TangentLockAndKeyShape) {
    ZuiQuickShape* q = makeShape(editVertex(20, 20) + editVertex(80, 20) + editVertex(80, 60) +
                                 editVertex(20, 60));
    VData v0, a0, b0;
    q->getVertex(1)->getData(1, v0);
    q->getVertex(0)->getData(1, a0);
    q->getVertex(2)->getData(1, b0);
    q->moveVertex(1, 1, 85, 15, 0, 0, 0);
    EXPECT_EQ(keysOf(q->getVertex(1)), 0);
    VData v1;
    q->getVertex(1)->getData(1, v1);
    EXPECT_EQ(v1.vx, 85);
    EXPECT_EQ(v1.lx, v0.lx) << "without the lock the relative values stay";

    q->getTangentLock()->set(1);
    VData a1, b1;
    q->getVertex(0)->getData(1, a1);
    q->getVertex(2)->getData(1, b1);
    q->moveVertex(1, 3, 90, 10, 1, 0, 1);
    VData v2, a2, b2;
    q->getVertex(1)->getData(3, v2);
    q->getVertex(0)->getData(3, a2);
    q->getVertex(2)->getData(3, b2);
    EXPECT_NEAR(v2.lcx - v2.px, v1.lcx - v1.px, 1e-3) << "the control vertices move along";
    EXPECT_NEAR(v2.rcy - v2.py, v1.rcy - v1.py, 1e-3);
    // Keys hold 4 decimals of the relative values: the absolute positions within 5e-3.
    EXPECT_NEAR(a2.rcx, a1.rcx, 5e-3);
    EXPECT_NEAR(a2.rcy, a1.rcy, 5e-3);
    EXPECT_NEAR(b2.lcx, b1.lcx, 5e-3);
    EXPECT_NEAR(b2.lcy, b1.lcy, 5e-3);
    EXPECT_TRUE(keyedAt(q->getVertex(3), 3)) << "keyShape";
    EXPECT_NE(ZuiCurveManager::getCurve(q->getXPan(), 0), nullptr);
}

// The opposite tangent of a smooth vertex in each mode; tangents not in line move alone; a
// tangent of no length leaves the other one.
TEST_F(ShapeEditTest, MovingTangentsInEachMode) {
    auto length = [](float x, float y) { return std::hypot(x, y); };
    const struct {
        int mode;
        const char* what;
    } cases[] = {{0, "proportional"}, {1, "same length"}, {2, "mirror"}, {3, "independent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiQuickShape* q = makeShape(editVertex(20, 20) + editVertex(80, 20, 1.5f) +
                                     editVertex(80, 60) + editVertex(20, 60));
        ZuiQSVertex* v = q->getVertex(1);
        VData o;
        v->getData(1, o);
        const float lox = o.lcx - o.px, loy = o.lcy - o.py, rox = o.rcx - o.px, roy = o.rcy - o.py;
        ASSERT_NEAR(lox * roy - loy * rox, 0, 1e-2) << "a smooth vertex";
        // The left control vertex turned and made twice as long.
        const float x = o.px + 2 * (lox * 0.8f - loy * 0.6f), y = o.py + 2 * (loy * 0.8f + lox * 0.6f);
        q->moveTangent(1, 1, x, y, 0, c.mode, 0, 0);
        VData n;
        v->getData(1, n);
        EXPECT_NEAR(n.lcx, x, 1e-3);
        EXPECT_NEAR(n.lcy, y, 1e-3);
        const float lx = n.lcx - n.px, ly = n.lcy - n.py, rx = n.rcx - n.px, ry = n.rcy - n.py;
        if (c.mode == 0 || c.mode == 1) {
            EXPECT_NEAR(lx * ry - ly * rx, 0, 1e-2 * length(lx, ly) * length(rx, ry)) << "in line";
            EXPECT_LT(lx * rx + ly * ry, 0) << "opposite";
            const float want = c.mode == 1 ? length(rox, roy) : length(rox, roy) * 2;
            EXPECT_NEAR(length(rx, ry), want, 1e-2);
        } else if (c.mode == 2) {
            EXPECT_EQ(n.rx, n.lx);
            EXPECT_EQ(n.ry, n.ly);
            EXPECT_EQ(n.rl, n.ll);
        } else {
            EXPECT_NEAR(n.rcx, o.rcx, 1e-3);
            EXPECT_NEAR(n.rcy, o.rcy, 1e-3);
        }
        // Tangents not in line: the left one turned a right angle away independently, then
        // the right one moved in this mode moves alone (a mirror still copies its values).
        q->moveTangent(1, 1, n.px - ly, n.py + lx, 0, 3, 0, 0);
        VData bent, m;
        v->getData(1, bent);
        q->moveTangent(1, 1, bent.rcx + 3, bent.rcy - 4, 1, c.mode, 0, 0);
        v->getData(1, m);
        EXPECT_NEAR(m.rcx, bent.rcx + 3, 1e-3);
        if (c.mode != 2) {
            EXPECT_NEAR(m.lcx, bent.lcx, 1e-3);
            EXPECT_NEAR(m.lcy, bent.lcy, 1e-3);
        }
        delete doc;
        doc = new ZuiScript;
    }
    // A left tangent of no length: moving the right one leaves it on the vertex.
    ZuiQuickShape* q = makeShape(editVertex(20, 20) + editVertex(80, 20) + editVertex(80, 60) +
                                 editVertex(20, 60));
    VData d;
    q->getVertex(1)->getData(1, d);
    d.ll = 0;
    q->getVertex(1)->setKey(1, d, 0, 0);
    for (int mode : {0, 1}) {
        q->moveTangent(1, 1, d.px + 5, d.py - 5, 1, mode, 0, 0);
        VData n;
        q->getVertex(1)->getData(1, n);
        EXPECT_EQ(n.lcx, n.px);
        EXPECT_EQ(n.lcy, n.py);
        EXPECT_TRUE(allFinite(q, 1));
        // And moving the tangent of no length onto its vertex changes nothing else.
        q->moveTangent(1, 1, n.px, n.py, 0, mode, 0, 0);
        EXPECT_TRUE(allFinite(q, 1));
    }
}

TEST_F(ShapeEditTest, DeletingRenamesAndTheLastResetsTheTransform) {
    ZuiQuickShape* q = makeShape(editVertex(20, 20) + editVertex(80, 20) + editVertex(80, 60));
    for (ZuiPlug* p : {q->getXPan(), q->getYPan(), q->getAngle()}) p->set(5.0f);
    q->getAspectRatio()->set(2.0f);
    q->getXScale()->set(3.0f);
    ZuiQSVertex* last = q->getVertex(2);
    q->deleteVertex(4); // 4 mod 3: the second
    EXPECT_EQ(q->getNbVertices(), 2u);
    EXPECT_EQ(q->getVertex(1), last);
    EXPECT_EQ(names(q), (std::vector<std::string>{"cv1", "cv2"}));
    EXPECT_EQ(q->getVertex(0)->getNext(), last);
    EXPECT_EQ(last->getNext(), q->getVertex(0));
    EXPECT_EQ(q->getXPan()->asFloat(), 5.0f);
    q->deleteVertex(0);
    q->deleteVertex(0);
    EXPECT_EQ(q->getNbVertices(), 0u);
    EXPECT_EQ(q->getXPan()->asFloat(), 0.0f);
    EXPECT_EQ(q->getYPan()->asFloat(), 0.0f);
    EXPECT_EQ(q->getAngle()->asFloat(), 0.0f);
    EXPECT_EQ(q->getXScale()->asFloat(), 1.0f);
    EXPECT_EQ(q->getYScale()->asFloat(), 1.0f);
    EXPECT_EQ(std::string(q->getXCenter()->asExpr().text()), "width/2");
    EXPECT_EQ(std::string(q->getYCenter()->asExpr().text()), "height/2");
    EXPECT_EQ(q->getXCenter()->asFloat(), 50.0f);
    EXPECT_EQ(q->getAspectRatio()->asFloat(), 2.0f) << "kept";
    q->deleteVertex(0);
}

// Shapes of one and two vertices and coincident vertices: every edit leaves finite values.
TEST_F(ShapeEditTest, DegenerateShapesStayFinite) {
    const std::string shapes[] = {editVertex(30, 30), editVertex(30, 30) + editVertex(60, 40),
                                  editVertex(30, 30) + editVertex(30, 30) + editVertex(30, 30),
                                  editVertex(30, 30, 0) + editVertex(70, 30, 0) +
                                      editVertex(50, 60, 0)};
    for (const std::string& s : shapes) {
        SCOPED_TRACE(s);
        ZuiQuickShape* q = makeShape(s);
        const unsigned n = q->getNbVertices();
        q->createVertex(1, 1, 0.5f, 1);
        q->createVertex(0, 1, 30.0f, 30.0f, 1);
        q->moveVertex(0, 1, 31, 29, 1, 3, 1);
        q->getTangentLock()->set(1);
        q->moveVertex(1, 1, 30, 30, 1, 3, 1);
        for (int mode : {0, 1, 2, 3}) {
            q->moveTangent(0, 1, 30, 30, 0, mode, 1, 3);
            q->moveTangent(1, 1, 35, 25, 1, mode, 1, 3);
        }
        EXPECT_EQ(q->getNbVertices(), n + 2);
        EXPECT_TRUE(allFinite(q, 1));
        unsigned steps = 0;
        for (unsigned i = 0; i < q->getNbVertices(); i++) {
            const ZuiV2<float>* pts = q->getVertex(i)->getSamples(steps);
            for (unsigned k = 0; k <= steps; k++) {
                EXPECT_TRUE(std::isfinite(pts[k].x) && std::isfinite(pts[k].y));
            }
        }
        delete doc;
        doc = new ZuiScript;
    }
}

} // namespace
