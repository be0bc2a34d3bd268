// The paint node's stroke plugs and point edits: connecting and disconnecting a stroke,
// keying its parameters, the temporary plugs of the saved form, inserting, deleting and
// dragging points with the damage they cause, keys at a frame, and the repair of only the
// damaged box matching a full repaint.
#include "paint_kit.h"

#include "ZuiCurveManager.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The strokes here are mostly ready-made by addPaintStroke rather than drawn, so a test fixes
// points, size, tool and key itself. The node starts without strokes, with its output at frame 1.
class PaintEdit : public PaintKitTest {
protected:
    ZuiRetoucher* node = nullptr;
    void SetUp() override {
        PaintKitTest::SetUp();
        node = paintOn(flatGen(200, 150, 2, 0));
        node->pOut()->time()->set(1.0f);
    }
    // The result is a flat run of x, y, pressure triples, so point i starts at index 3 * i.
    std::vector<float> pointsOf(ZuiRStroke* s, float t = 1) {
        ZuiIArray<float> v;
        s->get(t, 3, v);
        return std::vector<float>(v.begin(), v.end());
    }
};

TEST_F(PaintEdit, ConnectingAndDisconnecting) {
    ZuiRStroke* a = addPaintStroke(node, {10, 10, 1, 20, 10, 1}, 12);
    a->addTime(5, 0);
    ZuiRStroke* b = addPaintStroke(node, {30, 30, 1}, 7);
    b->makeOwnPlug(ZuiRStroke::Opacity)->set(ZuiName("script.time/10"));
    ZuiPlug* plugs[13];
    node->strokePlugs(plugs);
    ZuiPlug* outId = node->pOut()->cacheId();
    // connectStroke counts strokes from 1 while connectedStroke counts from 0 with -1 for none.
    // With two strokes, 0 and 3 are both out of range and must leave the plugs hidden.
    EXPECT_EQ(node->connectStroke(0), 0);
    EXPECT_EQ(node->connectStroke(3), 0);
    EXPECT_EQ(node->connectedStroke, -1);
    EXPECT_TRUE(plugs[0]->getFlag(ZuiPlug::Hidden)) << "nothing changed";

    ASSERT_EQ(node->connectStroke(2), 1);
    EXPECT_EQ(node->connectedStroke, 1);
    EXPECT_EQ(node->strokeSize->asFloat(), 7);
    EXPECT_STREQ(node->strokeOpacity->asExpr().text(), "script.time/10");
    EXPECT_EQ(node->strokeTool->asInt(), 1);
    // Being shown is not enough: the plug must notify, so that an edit reaches the stroke, and the
    // output's cache id must depend on it, so that the edit also changes what the output is known
    // by.
    for (ZuiPlug* q : plugs) {
        EXPECT_FALSE(q->getFlag(ZuiPlug::Hidden)) << q->getName().text();
        EXPECT_TRUE(q->getFlag(ZuiPlug::Notify));
        EXPECT_GE(outId->getDependencies().index(q), 0);
    }
    ASSERT_EQ(node->connectStroke(1), 1);
    EXPECT_EQ(node->strokeSize->asFloat(), 12);
    // Loading the values of a into the shared plugs must not be taken for an edit of b. Its
    // opacity field is still 1 and no size plug has appeared on it.
    EXPECT_EQ(b->opacity, 1) << "the stroke shown before keeps its values";
    EXPECT_EQ(b->ownPlug(ZuiRStroke::Size), nullptr);
    ZuiCurve* keys = ZuiCurveManager::getCurve(node->keyFrames, 0);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getNbCVs(), 2) << "the stroke's key times";
    EXPECT_EQ(node->connectStroke(1), 1) << "connected already";

    node->disconnectStroke();
    EXPECT_EQ(node->connectedStroke, -1);
    for (ZuiPlug* q : plugs) {
        EXPECT_TRUE(q->getFlag(ZuiPlug::Hidden));
        EXPECT_FALSE(q->getFlag(ZuiPlug::Notify));
        EXPECT_EQ(outId->getDependencies().index(q), -1);
    }
    // The curve object outlives the connection, so the pointer taken above is still usable. Only
    // its points are removed.
    EXPECT_EQ(keys->getNbCVs(), 0);
    node->disconnectStroke();
    EXPECT_EQ(node->connectedStroke, -1);

    // Tool 0 connects the stroke strokeIndex names (5 with two strokes becomes 2); another
    // tool disconnects; strokeIndex in tool 0 moves the connection.
    node->strokeIndex->set(5);
    node->setCurrentTool(0);
    EXPECT_EQ(node->strokeIndex->asInt(), 2);
    EXPECT_EQ(node->connectedStroke, 1);
    node->strokeIndex->set(1);
    EXPECT_EQ(node->connectedStroke, 0);
    EXPECT_EQ(node->strokeSize->asFloat(), 12);
    // With tool 0 the index is kept between 0 and the stroke count. Here -5 becomes 0, which names
    // no stroke and so disconnects, and 9 becomes 2, the last stroke.
    node->strokeIndex->set(-5);
    EXPECT_EQ(node->strokeIndex->asInt(), 0);
    EXPECT_EQ(node->connectedStroke, -1);
    node->strokeIndex->set(9);
    EXPECT_EQ(node->strokeIndex->asInt(), 2);
    node->setCurrentTool(1);
    EXPECT_EQ(node->connectedStroke, -1);
    EXPECT_TRUE(plugs[0]->getFlag(ZuiPlug::Hidden));
}

TEST_F(PaintEdit, KeyingParametersAndTemporaryPlugs) {
    ZuiRStroke* s = addPaintStroke(node, {10, 10, 1}, 30);
    s->addTime(4, 0);
    node->pOut()->time()->set(8.0f);
    // Keys are made at the output's time, frame 8. The stroke's size and brushSize are both 30
    // here, so there is nothing to key and no plug is made.
    node->addStrokePlugCVs(s);
    EXPECT_EQ(s->ownPlug(ZuiRStroke::Size), nullptr) << "the size equals brushSize";
    node->brushSize->set(50.0f);
    node->strokeXOff->set(3.0f);
    node->addStrokePlugCVs(s);
    ZuiPlug* own = s->ownPlug(ZuiRStroke::Size);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->getName().text(), "brushSize");
    // The new plug holds the old 30 at the stroke's earlier keys, frames 1 and 4, and 50 at frame
    // 8. Without a value at frame 4 the change could begin to show before the new key.
    EXPECT_EQ(own->asFloat(1), 30);
    EXPECT_EQ(own->asFloat(4), 30);
    EXPECT_EQ(own->asFloat(8), 50);
    EXPECT_EQ(s->ownPlug(ZuiRStroke::XOff), nullptr) << "offsets only for clone strokes";
    ZuiRStroke* clone = addPaintStroke(node, {10, 10, 1}, 50, ZuiRStroke::Clone);
    node->addStrokePlugCVs(clone);
    ASSERT_NE(clone->ownPlug(ZuiRStroke::XOff), nullptr);
    EXPECT_EQ(clone->ownPlug(ZuiRStroke::XOff)->asFloat(8), 3);

    const int before = node->getNbPlugs();
    // The plugs are appended to the node's list in a fixed order, each name ending in the number
    // passed, so position before + k must match names[k]. Only index 5, the spray, is an integer.
    EXPECT_EQ(node->createTempStrokePlugs(s, 3), 12);
    const char* names[] = {"_QPStart3", "_QPEnd3",  "_QPSize3", "_QPAspect3", "_QPOpacity3", "_QPSpray3",
                           "_QPRed3",   "_QPGreen3", "_QPBlue3", "_QPAlpha3",  "_QPXOff3",    "_QPYOff3"};
    ASSERT_EQ(node->getNbPlugs(), before + 12);
    for (int k = 0; k < 12; k++) {
        ZuiPlug* p = node->getNthPlug(before + k);
        EXPECT_STREQ(p->getName().text(), names[k]);
        EXPECT_FALSE(p->getFlag(ZuiPlug::Hidden));
        EXPECT_EQ(p->getType(), k == 5 ? ZuiPlug::IntType : ZuiPlug::FloatType);
    }
    // A parameter with an own plug passes on its expression text, so its keys survive. One
    // without, such as the end, passes on its plain value, 100.
    EXPECT_EQ(node->getPlug("_QPSize3")->asExpr(), own->asExpr()) << "an own plug's text";
    EXPECT_EQ(node->getPlug("_QPEnd3")->asFloat(), 100);
}

TEST_F(PaintEdit, AddingAndDeletingPoints) {
    ZuiRStroke* s = addPaintStroke(node, {60, 50, 1, 70, 50, 1}, 30);
    // An index may be at most the point count, where it appends. With two points 3 is refused, but
    // the same index works below once the insertion at 0 has made three.
    node->addPoint(0, 3, 1, 1, 1, 1);
    EXPECT_EQ(s->numPoints(1), 2) << "past the count: nothing";
    node->addPoint(0, 0, 1, 50, 50, 1);
    // Size 30 means a radius of 15. The new point (50, 50) and the old first point (60, 50) give x
    // from 50 - 15 = 35 to 60 + 15 = 75 and y from 35 to 65.
    EXPECT_EQ(node->damageRect, ZuiIRect(35, 35, 75, 65)) << "the new and the old first point";
    EXPECT_EQ(node->editDamage, 1);
    node->addPoint(0, 3, 1, 80, 52, 1);
    EXPECT_EQ(pointsOf(s), (std::vector<float>{50, 50, 1, 60, 50, 1, 70, 50, 1, 80, 52, 1}));
    // The damage adds up until it is dealt with: the appended point (80, 52) stretches the box to
    // 80 + 15 = 95 and 52 + 15 = 67, while the earlier left and top edges stay.
    EXPECT_EQ(node->damageRect, ZuiIRect(35, 35, 95, 67));

    // An interpolated stroke loses the point at the current key only (a flag-4 key made).
    ZuiRStroke* animated = addPaintStroke(node, {10, 10, 1, 20, 10, 1, 30, 10, 1}, 10, 1, 15, 0, 1);
    ASSERT_NE(animated->getKey(0), nullptr); // keyed at frame 0
    const_cast<ZuiAnimKey*>(animated->getKey(0))->flag = 4;
    animated->addTime(10, 0);
    const_cast<ZuiAnimKey*>(animated->getKey(1))->flag = 4;
    node->pOut()->time()->set(5.0f);
    ZuiRetoucher::scriptTime()->set(5.0f);
    // Frame 5 lies between the keys at 0 and 10. The deletion makes a key there with two points, 6
    // values, and the key at 0 keeps its three points, 9 values.
    node->deletePoint(1, 1);
    EXPECT_EQ(animated->numTimes(), 3);
    EXPECT_EQ(animated->getTimeFlag(5), 4);
    EXPECT_EQ(animated->getKey(1)->values.getCount(), 6u);
    EXPECT_EQ(animated->getKey(0)->values.getCount(), 9u);
    node->pOut()->time()->set(1.0f);
    ZuiRetoucher::scriptTime()->set(1.0f);
    // Otherwise from every key; a key left empty goes, then the stroke.
    ZuiRStroke* reveal = addPaintStroke(node, {40, 40, 1}, 8, ZuiRStroke::Reveal);
    EXPECT_EQ(node->revealCount, 1);
    // The only point of the only key goes, so the empty key and then the stroke go with it. That
    // must also take the reveal stroke out of revealCount and bring strokeIndex back to 2.
    node->deletePoint(2, 0);
    EXPECT_EQ(node->numStrokes(), 2) << "a stroke left without points is deleted";
    EXPECT_EQ(node->strokeIndex->asInt(), 2);
    EXPECT_EQ(node->revealCount, 0);
    EXPECT_EQ(node->editDamage, 0);
    (void)reveal;
}

TEST_F(PaintEdit, DraggingPoints) {
    struct Row {
        const char* what;
        float weight;
        int moveNeighbours;
        float neighbourShift; // of the drag (10 in x)
    };
    // The middle point is dragged by 10 and both neighbours lie 100 pixels away, so they must
    // shift alike. Weight 1 carries them the full 10, weight 0 not at all, and 0.2 gives 10 *
    // exp(-1), about 3.68.
    const Row rows[] = {
        {"rigid neighbours", 1, 1, 10},
        {"no weight", 0, 1, 0},
        {"not asked", 1, 0, 0},
        {"the default fall-off at 100 pixels", 0.2f, 1, float(10 * std::exp(-1.0))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ZuiRetoucher* n = paintOn(flatGen(400, 100, 2, 0));
        n->pOut()->time()->set(1.0f);
        ZuiRStroke* s = addPaintStroke(n, {100, 50, 0.5f, 200, 50, 0.5f, 300, 50, 0.25f}, 10);
        n->groupWeight->set(r.weight);
        n->changeStroke(0, 1, 210, 50, r.moveNeighbours, 0);
        const std::vector<float> p = pointsOf(s);
        EXPECT_EQ(p[3], 210);
        EXPECT_EQ(p[5], 1.0f) << "the moved point's pressure";
        EXPECT_NEAR(p[0], 100 + r.neighbourShift, 1e-4);
        EXPECT_NEAR(p[6], 300 + r.neighbourShift, 1e-4);
        EXPECT_EQ(p[8], 0.25f) << "neighbours keep theirs";
        n->endEdit();
    }
    // The selection form puts the triple stored at (x0, y0) exactly on (x1, y1).
    ZuiRStroke* s = addPaintStroke(node, {10.5f, 20.25f, 1, 40, 20, 1}, 10);
    ZuiIArray<float> sel;
    for (float v : {10.5f, 20.25f, 0.0f}) sel.append(v);
    // The coordinates are multiples of a quarter, which a float holds exactly, so the comparisons
    // can ask for equality and would catch a rounding error in the move.
    node->changeStroke(0, 10.5f, 20.25f, 13.75f, 27.5f, sel, 0, 0);
    EXPECT_EQ(pointsOf(s)[0], 13.75f);
    EXPECT_EQ(pointsOf(s)[1], 27.5f);
    node->updateSelectedPoints(0, 99, sel);
    EXPECT_EQ(sel[0], 13.75f);
    EXPECT_EQ(sel[2], 0.0f);
    ZuiIArray<float> samples;
    // Two points give 6 values, a triple each. A stroke index that does not exist gives 0.
    EXPECT_EQ(node->getStrokeSamples(0, samples), 6);
    EXPECT_EQ(node->getStrokeSamples(7, samples), 0);
}

TEST_F(PaintEdit, DamageReachesLaterCloneAndSmudgeStrokesAndTrims) {
    ZuiRStroke* s = addPaintStroke(node, {50, 50, 1, 60, 50, 1}, 10);
    ZuiRStroke* clone = addPaintStroke(node, {100, 100, 1}, 10, ZuiRStroke::Clone);
    // The offset counts in whole pixels and without its sign: -30.7 widens the damage by 30 on
    // both sides. That gives x from 50 - 5 - 30 = 15 to 60 + 5 + 30 = 95, and y from 50 - 5 - 12 =
    // 33 to 52 + 5 + 12 = 69.
    clone->xOff = -30.7f;
    clone->yOff = 12;
    node->changeStroke(0, 0, 50, 52, 0, 0);
    // Radii 5 grown by 30 and 12: from the old (50, 50) and new (50, 52) positions.
    EXPECT_EQ(node->damageRect.x1, 15);
    EXPECT_EQ(node->damageRect.x2, 95) << "the neighbour at 60 too";
    EXPECT_EQ(node->damageRect.y1, 33);
    EXPECT_EQ(node->damageRect.y2, 69);
    node->editDamage = 0;
    s->outPt = 50;
    node->endEdit();
    node->changeStroke(1, 0, 100, 100, 0, 0);
    ZuiIRect whole;
    clone->getRect(1, whole);
    EXPECT_EQ(node->damageRect, whole) << "a trimmed stroke damages its rectangle first";

    // addToDamage grows both sides of an axis when the box is wider.
    node->damageRect = ZuiIRect(10, 10, 20, 20);
    // The box reaches 20 to each side in x, from -5 to 35, and 2 in y, from 13 to 17. The y range
    // already lies within 10 to 20, so only x grows.
    node->addToDamage(15, 15, 20, 2);
    EXPECT_EQ(node->damageRect, ZuiIRect(-5, 10, 35, 20));
}

TEST_F(PaintEdit, KeysAtAFrame) {
    ZuiRStroke* s = addPaintStroke(node, {10, 10, 1}, 10, 1, 15, 1, 1);
    node->addKey(6, 0, 1);
    EXPECT_EQ(ZuiCurveManager::getCurve(node->red, 0), nullptr) << "add 0: nothing";
    node->pFrame->set(1);
    node->addKey(6, 1, 1);
    for (ZuiPlug* p : {node->red, node->green, node->blue, node->alpha, node->brushSize,
                       node->xCloneOffset, node->yCloneOffset}) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 0);
        ASSERT_NE(c, nullptr) << p->getName().text();
        EXPECT_NE(c->getCV(6), nullptr);
    }
    EXPECT_EQ(s->numTimes(), 1) << "pFrame 1 adds no stroke key";
    node->pFrame->set(0);
    node->addKey(7, 1, 1);
    EXPECT_EQ(s->getTimeFlag(7), 0);
    // A buffer and a nonzero identity count are planted so that the checks after deleteKey can see
    // both being cleared.
    node->paintBuffer.allocate(16);
    node->identityCount = 5;
    node->deleteKey(7);
    EXPECT_EQ(s->getTimeFlag(7), -1);
    EXPECT_EQ(ZuiCurveManager::getCurve(node->red, 0)->getCV(7), nullptr);
    EXPECT_EQ(node->paintBuffer.getData(), nullptr);
    EXPECT_EQ(node->identityCount, 0) << "the first stroke: never -1";
}

TEST_F(PaintEdit, PointEditsRepairOnlyTheDamageAndMatchAFullRepaint) {
    for (int bytes : {2, 4}) {
        SCOPED_TRACE(bytes);
        // The three strokes differ in what a repair must respect: one in all channels, one limited
        // by mask 8, and a smudge, whose result depends on the picture already painted under it.
        auto build = [&](ZuiRetoucher* n) {
            addPaintStroke(n, {20, 20, 1, 40, 25, 0.5f, 60, 30, 1, 80, 20, 1}, 9);
            addPaintStroke(n, {30, 60, 1, 50, 40, 1}, 13, ZuiRStroke::Paint, 8);
            addPaintStroke(n, {70, 50, 1, 72, 53, 1}, 7, ZuiRStroke::Smudge);
        };
        ZuiRetoucher* n = paintOn(flatGen(100, 80, bytes, 0, 4));
        n->pOut()->time()->set(1.0f);
        build(n);
        paintedAt(n);
        const long long first = n->samplesPainted;
        // No paint runs between these three edits, so a single repair has to cover the damage of
        // all of them.
        n->changeStroke(0, 1, 45, 35, 1, 0);
        n->endEdit();
        n->addPoint(1, 1, 1, 42, 48, 1);
        n->deletePoint(0, 3);
        ASSERT_NE(n->paintBuffer.getData(), nullptr) << "point edits keep the paint buffer";
        const PulledFrame repaired = paintedAt(n);
        EXPECT_LT(n->samplesPainted - first, first) << "not every sample again";

        // The comparison node gets the points as they stand after the edits and has painted
        // nothing yet, so its picture is a full paint of the same strokes.
        ZuiRetoucher* fresh = paintOn(flatGen(100, 80, bytes, 0, 4));
        for (int i = 0; i < n->numStrokes(); i++) {
            ZuiRStroke* from = n->getStroke(i);
            ZuiIArray<float> pts;
            from->get(1, 3, pts);
            ZuiRStroke* to = addPaintStroke(fresh, {}, from->size, from->tool, from->mask);
            for (unsigned k = 0; k + 2 < pts.getCount(); k += 3)
                to->addPointValues(int(k / 3), 1, pts[k], pts[k + 1], pts[k + 2], 0, 0, 0);
        }
        // The points were added on the strokes directly and not by the node's own edits, so the
        // output's cache id is dropped before the frame is pulled.
        fresh->pOut()->cacheId()->unset();
        const PulledFrame full = paintedAt(fresh);
        ASSERT_EQ(full.v.size(), repaired.v.size());
        int differ = 0;
        // Values must match exactly. Every mismatch is counted, but only the first five are
        // reported, with the position worked out from 4 channels per pixel and a width of 100.
        for (size_t i = 0; i < full.v.size(); i++)
            if (full.v[i] != repaired.v[i] && differ++ < 5)
                ADD_FAILURE() << "pixel " << (i / 4) % 100 << ", " << (i / 4) / 100 << " channel " << i % 4;
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
