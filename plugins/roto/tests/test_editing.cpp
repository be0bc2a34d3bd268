// The RotoShape node's editing operations on a few small shapes: shape keys, inserting
// vertices, control-point moves and tangents, deletions and the drawing order, checked
// through vertex values, keys and samples.
#include "ZuiAnim.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "script_kit.h"

#include <cmath>
#include <cstring>

namespace {

class RotoEditTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        node = new ZuitpRotoShape;
        node->setParent(ZuiNode::getRoot());
    }
    static ZuitpVertex::VData data(float x, float y, float length = 1) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        for (int r = 0; r < 3; r++) {
            float* v = d.values() + 8 * r;
            v[0] = x, v[1] = y, v[2] = 1, v[4] = 1, v[6] = length, v[7] = length;
        }
        d.values()[24] = 1;
        return d;
    }
    // A new shape of the points (the current shape), unkeyed; its index.
    int shape(const std::vector<ZuiV2<float>>& points, float length = 1) {
        node->createShape();
        const int s = node->getNbShapes() - 1;
        node->setCurrentShape(s);
        for (const ZuiV2<float>& p : points)
            node->createVertex(unsigned(node->getNbVertices(s)))->setKey(0, data(p.x, p.y, length), 0);
        for (int i = 0; i < node->getNbVertices(s); i++) node->getVertex(unsigned(i), s)->keySet(0);
        return s;
    }
    ZuitpVertex* vertex(int s, unsigned i) { return node->getVertex(i, s); }
    static int keys(ZuitpVertex* v) {
        ZuiIArray<float> times;
        return v->getNBkeys(times);
    }
    static float keyValue(ZuitpVertex* v, float t, int i) {
        ZuiIArray<float> out;
        v->keys().get(t, 25, out);
        return out[unsigned(i)];
    }

    ZuitpRotoShape* node = nullptr;
};

TEST_F(RotoEditTest, ShapeKeys) {
    const int s = shape({{0, 0}, {10, 0}, {10, 10}});
    node->moveVertex(1, s, 10, 12, 0, 0, -1, 0);
    node->setTKey(10, s, 0, 0); // key 0: nothing
    EXPECT_EQ(keys(vertex(s, 1)), 0);
    node->setTKey(10, s, 1, 1);
    EXPECT_EQ(keys(vertex(s, 1)), 1);
    EXPECT_EQ(keys(vertex(s, 0)), 0); // not moved, not keyed
    EXPECT_EQ(vertex(s, 1)->keySet(), 0);

    // Shape keys at 0 and 20; the vertex keyed at 0 only; a move at 10 keys 10 and 20, the
    // key at 20 holding what the vertex showed at 10 before the move.
    const int t = shape({{0, 0}, {10, 0}, {10, 10}});
    ZuitpRSList* e = node->getShape(t);
    e->setCenterX(100, 0, 1);
    e->setCenterX(100, 20, 1);
    vertex(t, 1)->setKey(0, data(10, 0), 1);
    vertex(t, 1)->keySet(0);
    node->moveVertex(1, t, 10, 15, 5, 0, -1, 0);
    node->setTKey(10, t, 1, 1);
    ZuiIArray<float> times;
    ASSERT_EQ(vertex(t, 1)->getNBkeys(times), 3);
    EXPECT_EQ(times[1], 10.0f);
    EXPECT_EQ(times[2], 20.0f);
    EXPECT_EQ(keyValue(vertex(t, 1), 10, 0), 15.0f);
    EXPECT_EQ(keyValue(vertex(t, 1), 20, 0), 10.0f);

    // A parent keys its children's changed vertices and centres.
    node->getShape(s)->tpaddChild(e, 0);
    node->moveVertex(2, t, 30, 11, 11, 0, -1, 0);
    node->setTKey(30, s, 1, 1);
    EXPECT_EQ(vertex(t, 2)->getNBkeys(times), 1);
    EXPECT_EQ(e->centerKeys(0).getTimes(times), 4); // 0, 10, 20 and 30

    // delTKey: every shape's keys at 10 and the transform plugs' but aspectRatio's.
    ZuiPlug* const plugs[] = {node->getXPan(), node->getAspectRatio()};
    for (ZuiPlug* p : plugs) ZuiCurveManager::getCurve(p, 1)->addCV(10, 1, 1u);
    node->getQsShape()->asInt();
    node->delTKey(10);
    EXPECT_EQ(vertex(t, 1)->getNBkeys(times), 2);
    EXPECT_EQ(vertex(s, 1)->getNBkeys(times), 0);
    EXPECT_EQ(ZuiCurveManager::getCurve(plugs[0], 1)->getCV(10), nullptr);
    EXPECT_NE(ZuiCurveManager::getCurve(plugs[1], 1)->getCV(10), nullptr);
    EXPECT_FALSE(node->getQsShape()->isValid());

    // updateShapeKey shows the key times of keyShape once per change; writing shapeKeys
    // conforms the current shape's centre keys.
    node->setKeyShape(t);
    node->updateShapeKey();
    ZuiCurve* curve = ZuiCurveManager::getCurve(node->getShapeKeys(), 1);
    EXPECT_EQ(curve->getCVs().getCount(), e->centerKeys(0).numTimes() + 0u);
}

TEST_F(RotoEditTest, InsertingVertices) {
    // On the curve at u = 0.5 of a straight segment (lengths 0): the middle; the curve stays.
    const int s = shape({{0, 0}, {20, 0}, {20, 20}}, 0);
    unsigned count = 0;
    std::vector<float> before;
    const float* samples = vertex(s, 0)->getSamples(count, 0);
    before.assign(samples, samples + 2 * (count + 1));
    ZuitpVertex* v = node->createVertex(1, 0, 0.5f, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(node->getNbVertices(s), 4);
    EXPECT_NEAR(v->getCvs(0)->f[0], 10.0f, 1e-5);
    EXPECT_NEAR(v->getCvs(0)->f[1], 0.0f, 1e-5);
    const float* first = vertex(s, 0)->getSamples(count, 0);
    EXPECT_NEAR(first[2 * count], 10.0f, 1e-4); // the first half ends at the new point
    EXPECT_NEAR(before[2 * 16], first[2 * count], 1e-4);

    // At a point with key 0 beside a keyed vertex: keyed anyway, at the neighbours' key
    // times keeping its offset along and across the chord.
    const int t = shape({{0, 0}, {10, 0}, {10, 10}});
    vertex(t, 0)->setKey(0, data(0, 0), 1);
    vertex(t, 0)->setKey(5, data(0, 10), 1);
    vertex(t, 1)->setKey(0, data(10, 0), 1);
    vertex(t, 1)->setKey(5, data(10, 10), 1);
    vertex(t, 0)->keySet(0); // keyed: the keys are in force at every time
    vertex(t, 1)->keySet(0);
    ZuitpVertex* w = node->createVertex(1, 0, 5, 1, 0);
    ASSERT_NE(w, nullptr);
    ZuiIArray<float> times;
    EXPECT_EQ(w->getNBkeys(times), 2);
    EXPECT_EQ(vertex(t, 0)->isAnimated(), 1);
    EXPECT_NEAR(keyValue(w, 0, 0), 5.0f, 1e-5);
    EXPECT_NEAR(keyValue(w, 0, 1), 1.0f, 1e-5);
    EXPECT_NEAR(keyValue(w, 5, 0), 5.0f, 1e-5);
    EXPECT_NEAR(keyValue(w, 5, 1), 11.0f, 1e-5);

    // In line mode its six lengths are 0.
    node->getTangentMode()->set(1);
    const int u = shape({{0, 0}, {10, 0}, {10, 10}});
    ZuitpVertex* line = node->createVertex(1, 0, 5, 0, 0);
    for (int i : {6, 7, 14, 15, 22, 23}) {
        EXPECT_EQ(line->currentValues()[i], 0.0f) << i;
    }
    EXPECT_EQ(node->getNbVertices(u), 4);
    // Deleting renames the vertices after it and keeps the ring closed.
    node->getQsShape()->asInt();
    node->deleteVertex(5, u); // 5 modulo 4: the second
    ASSERT_EQ(node->getNbVertices(u), 3);
    EXPECT_FALSE(node->getQsShape()->isValid());
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(vertex(u, i)->getName(), ZuiName(("cv" + std::to_string(i + 1)).c_str()));
        EXPECT_EQ(vertex(u, i)->getNext(), vertex(u, (i + 1) % 3));
    }
    EXPECT_EQ(vertex(u, 1)->currentValues()[0], 10.0f);
}

TEST_F(RotoEditTest, ControlPointsAndTangents) {
    const int s = shape({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Whether the opposite control point turns: 1 yes, 0 no, -1 not checked (mode 2 sets it
    // from the moved side's values instead).
    struct Case {
        int mode;
        int oppositeTurns;
        bool symmetric;
    } cases[] = {{1, 1, false}, {3, 0, false}, {2, -1, true}};
    for (const Case& c : cases) {
        ZuitpVertex* v = vertex(s, 1);
        v->setKey(0, data(10, 0), 0);
        const ZuitpVertex::VData before = *v->getCvs(0);
        // The left control point turned by 90 degrees about the point.
        const float lx = before.f[2] - 10, ly = before.f[3];
        node->moveTangent(1, s, 0, 10 - ly, lx, 0, c.mode, 0, -1);
        const ZuitpVertex::VData after = *v->getCvs(0);
        EXPECT_NEAR(after.f[2], 10 - ly, 1e-4) << c.mode;
        const float rx = before.f[4] - 10, ry = before.f[5];
        const bool turned = std::fabs(after.f[4] - (10 - ry)) < 1e-3f && std::fabs(after.f[5] - rx) < 1e-3f;
        if (c.oppositeTurns >= 0) {
            EXPECT_EQ(turned, c.oppositeTurns == 1) << c.mode;
        }
        if (c.mode == 3) {
            EXPECT_NEAR(after.f[4], before.f[4], 1e-4);
        }
        if (c.symmetric) {
            EXPECT_EQ(after.values()[4], after.values()[2]);
            EXPECT_EQ(after.values()[7], after.values()[6]);
        }
    }
    // setTangents on the selected vertex: mode 0 gives directions (1, 0) for (0, 0) and
    // lengths 1; mode 1 lengths 0; with key the shape is keyed.
    ZuitpVertex* v = vertex(s, 2);
    ZuitpVertex::VData flat = data(10, 10, 0);
    flat.values()[2] = flat.values()[3] = 0;
    v->setKey(0, flat, 0);
    v->select(1);
    node->setTangents(0, 0);
    EXPECT_EQ(v->currentValues()[2], 1.0f);
    EXPECT_EQ(v->currentValues()[3], 0.0f);
    EXPECT_EQ(v->currentValues()[6], 1.0f);
    EXPECT_EQ(v->currentValues()[23], 1.0f);
    node->setTangents(1, 1);
    EXPECT_EQ(v->currentValues()[7], 0.0f);
    ZuiIArray<float> times;
    EXPECT_EQ(v->getNBkeys(times), 1);
    EXPECT_EQ(node->getShape(s)->centerKeys(0).numTimes(), 1);
}

TEST_F(RotoEditTest, ShapesAndDrawingOrder) {
    node->createShape();
    node->createShape();
    EXPECT_EQ(node->getNbShapes(), 1); // the last shape is still empty
    const int a = shape({{0, 0}, {10, 0}, {10, 10}});
    const int b = shape({{20, 0}, {30, 0}, {30, 10}});
    const int c = shape({{40, 0}, {50, 0}, {50, 10}}, 0); // straight edges
    node->moveBack(a);
    node->moveFront(c);
    EXPECT_EQ(node->getLayerOrder(), (std::vector<int>{0, 1, 2}));
    node->moveBack(b);
    EXPECT_EQ(node->getLayerOrder(), (std::vector<int>{1, 0, 2}));
    node->moveFront(b);
    EXPECT_EQ(node->getLayerOrder(), (std::vector<int>{0, 1, 2}));
    for (int s = 0; s < 3; s++) {
        EXPECT_EQ(node->getShape(s)->layer, s);
    }
    node->movetoFront(a);
    EXPECT_EQ(node->getLayerOrder(), (std::vector<int>{1, 2, 0}));

    // A shape with a child stays; a deleted one leaves a permutation.
    node->getShape(b)->tpaddChild(node->getShape(c), 0);
    node->deleteShape(b);
    EXPECT_EQ(node->getNbShapes(), 3);
    node->getShape(c)->tpremoveBone();
    node->getXPan()->set(5.0f);
    node->deleteShape(b);
    ASSERT_EQ(node->getNbShapes(), 2);
    EXPECT_EQ(node->getLayerOrder(), (std::vector<int>{1, 0}));
    EXPECT_EQ(node->getShape(0)->layer, 1);
    EXPECT_EQ(node->getShape(1)->shapeId, 1);
    EXPECT_EQ(node->getXPan()->asFloat(), 5.0f); // other shapes keep vertices: no reset
    node->updateShapeKey(); // keyShape one past the last: clamped
    EXPECT_NE(node->createVertex(0, 0, 1, 1, 0), nullptr); // so is the current shape
    node->deleteVertex(0, 1);
    node->findBbox();
    EXPECT_EQ(node->getShape(1)->boxCopy[2], 50.0f);
    node->deleteShape(0);
    node->deleteShape(0);
    ASSERT_EQ(node->getNbShapes(), 1);
    EXPECT_STREQ(node->getShape(0)->getName().text(), "shape1");
    EXPECT_EQ(node->getShapeMode()->asInt(), 1);
    EXPECT_EQ(node->getXPan()->asFloat(), 0.0f);
    EXPECT_EQ(node->getLayerOrder(), std::vector<int>{0});
    node->getShape(0)->boxCopy[0] = 7;
    node->findBbox();
    EXPECT_EQ(node->getShape(0)->boxCopy[0], 7.0f);
}

} // namespace
